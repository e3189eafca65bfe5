/*
 * Writes a generated game folder to disk, whole or with its ordinary pairs regrouped. The journal
 * goes first; then the generator hands over each file through a callback, which writes it straight
 * out or, for the scene files of a regrouped folder, cuts it into script blocks held in memory.
 * Only after the generator returns are the blocks counted and joined in order into equal runs, one
 * per output file.
 */
#include "qvdict_bench_folder.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "dictionary_files.h"
#include "game_content.h"
#include "journal_core.h"

namespace fs = std::filesystem;

bool WriteQvdictBenchFolder(const fs::path& dir, bool whole, std::string* why) {
    const auto write = [&dir](const std::string& relative, const std::string& bytes) {
        const fs::path path = dir / fs::u8path(relative);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    write(kJournalFileName, JournalContent(kBenchJournalRecords));
    std::vector<std::string> scripts;  // each "; NAME" block, with its pairs
    WriteGameContent([&](const std::string& relative, const std::string& bytes) {
        const bool ordinary = !whole && relative.rfind(std::string(kComparisonFolder) + "/scene", 0) == 0;
        if (!ordinary) return write(relative, bytes);
        for (std::size_t at = bytes.find("\r\n; s"); at != std::string::npos;) {
            const std::size_t next = bytes.find("\r\n; s", at + 2);
            // With markers at 10 and 50 this takes 40 bytes from 12, so the block starts at its
            // ';' and keeps the line break before the next one.
            scripts.push_back(bytes.substr(at + 2, next == std::string::npos ? next : next - at));
            at = next;
        }
    });
    if (whole) return true;
    if (scripts.empty()) {
        *why = "no scripts in the generated folder";
        return false;
    }
    const std::size_t perScript = kComparisonPairs / scripts.size();
    const std::size_t wanted = kBenchPairs / perScript, perFile = wanted / kBenchFiles;
    if (scripts.size() < wanted) {
        *why = "the generated folder has too few pairs";
        return false;
    }
    for (int f = 0; f < kBenchFiles; ++f) {
        std::string bytes;
        for (std::size_t s = f * perFile; s < (f + 1) * perFile; ++s) bytes += scripts[s];
        char name[32];
        std::snprintf(name, sizeof name, "%s/part%02d.txt", kComparisonFolder, f + 1);
        write(name, bytes);
    }
    return true;
}
