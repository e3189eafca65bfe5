// Arbitrary bytes as a CSV sheet and as a PO catalogue, which translators'
// tools write and import reads. Whatever the bytes, each reader ends without
// a fault; and every entry it gives survives a trip through the writer export
// uses and back, unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "csv_format.h"
#include "exchange_entry.h"
#include "po_format.h"

using namespace qvdict::exchange;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// What the writers take back out of an entry read; what they would lose of
// it (the line) is no part of it.
struct Kept {
    std::string context, source, translation;
    bool fuzzy;
    std::vector<std::string> notes;
    bool operator==(const Kept& other) const {
        return context == other.context && source == other.source && translation == other.translation &&
               fuzzy == other.fuzzy && notes == other.notes;
    }
};

using Reader = bool (*)(std::istream&, std::vector<Kept>*, int* lastLine);

bool ReadCsvEntries(std::istream& in, std::vector<Kept>* entries, int* lastLine) {
    std::vector<qvdict::base::Diagnostic> problems;
    bool broken = false;
    return ReadCsv(in, [&](const ExchangeEntry& entry) {
        Check(entry.line > *lastLine);
        *lastLine = entry.line;
        entries->push_back({entry.context, entry.source, entry.translation, entry.fuzzy, entry.translatorComments});
    }, &problems, &broken);
}

bool ReadPoEntries(std::istream& in, std::vector<Kept>* entries, int* lastLine) {
    std::vector<qvdict::base::Diagnostic> problems;
    return ReadPo(in, [&](const ExchangeEntry& entry) {
        Check(entry.line > *lastLine);
        *lastLine = entry.line;
        entries->push_back({entry.context, entry.source, entry.translation, entry.fuzzy, entry.translatorComments});
    }, &problems);
}

std::vector<Kept> Read(Reader reader, const std::string& bytes, bool* clean) {
    std::istringstream in(bytes);
    std::vector<Kept> entries;
    int lastLine = 0;
    *clean = reader(in, &entries, &lastLine);
    return entries;
}

// The entries written as export writes them.
template <class Writer>
void WriteAll(const std::vector<Kept>& entries, Writer* writer) {
    for (const Kept& kept : entries) {
        ExchangeEntryView view;
        view.context = kept.context;
        view.source = kept.source;
        view.translation = kept.translation;
        view.fuzzy = kept.fuzzy;
        view.translatorComments.assign(kept.notes.begin(), kept.notes.end());
        writer->Write(view);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    bool clean = false;

    const std::vector<Kept> sheet = Read(ReadCsvEntries, bytes, &clean);
    if (clean) {
        std::string written;
        CsvWriter writer(&written);
        WriteAll(sheet, &writer);
        bool again = false;
        Check(Read(ReadCsvEntries, written, &again) == sheet);
        Check(again);
    }

    const std::vector<Kept> catalogue = Read(ReadPoEntries, bytes, &clean);
    if (clean) {
        std::string written;
        PoWriter writer(PoHeader{"fuzz", "fuzz", "2026-01-01 00:00+0000", false}, &written);
        WriteAll(catalogue, &writer);
        bool again = false;
        Check(Read(ReadPoEntries, written, &again) == catalogue);
        Check(again);
    }
    return 0;
}
