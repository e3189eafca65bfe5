// Arbitrary bytes as an existing journal file: priming must be idempotent, and
// keys the journal writes itself must prime back after a reopen.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "journal_core.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const char* NoScriptName(char*) { return nullptr; }

// What the journal's own record line can carry whole: no line ends or NULs, no
// trailing tab, and short enough for one read of the priming buffer.
bool RoundTrips(const std::string& key) {
    if (key.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    if (!key.empty() && key.back() == '\t') return false;
    return key.size() + 10 + 2 <= std::size_t(kJournalPrimeLineBytes - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // In memory where the system has a memory file system: each run writes
    // and reopens the file, and a disk makes that most of the run.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/qorvan-journal-fuzz-" + std::to_string(getpid()) + ".txt";
    std::remove(path.c_str());
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }

    JournalState journal = {};
    JournalOpen(&journal, path.c_str(), {2026, 1, 1, 0, 0, 0});
    Check(journal.file != nullptr && journal.seenKeys != nullptr);
    const int32_t primed = JournalKeyCount(journal);

    // Priming the same bytes again finds every key present already.
    std::FILE* again = std::fopen(path.c_str(), "rb");
    Check(again != nullptr);
    PrimeSeenKeys(again, journal.seenKeys.get());
    std::fclose(again);
    Check(JournalKeyCount(journal) == primed);

    // Keys cut from the input at every 0xFF byte, written, must survive a reopen.
    std::vector<std::string> written;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0xFF) continue;
        std::string key(reinterpret_cast<const char*>(data) + start, i - start);
        start = i + 1;
        key += "//" + std::string(64, '0');
        key.insert(0, "\xE3\x81\x82");
        std::size_t before = std::size_t(JournalKeyCount(journal));
        JournalWrite(&journal, key.data(), int32_t(key.size()), NoScriptName);
        if (std::size_t(JournalKeyCount(journal)) > before && RoundTrips(key)) written.push_back(key);
    }
    JournalOpen(&journal, path.c_str(), {2026, 1, 1, 0, 0, 1});
    for (const std::string& key : written) Check(journal.seenKeys->Contains(key.data(), key.size()));

    JournalClose(&journal);
    std::remove(path.c_str());
    return 0;
}
