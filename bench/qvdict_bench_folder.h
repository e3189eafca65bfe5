// The game folder the qvdict benchmarks read, natively and under Wine alike:
// 200,000 pairs in 20 files with a 100,000-record journal (the generated
// folder's ordinary pairs laid out again), or the whole generated folder.
#ifndef QORVAN_BENCH_QVDICT_BENCH_FOLDER_H
#define QORVAN_BENCH_QVDICT_BENCH_FOLDER_H

#include <filesystem>
#include <string>

constexpr int kBenchPairs = 200000;
constexpr int kBenchFiles = 20;
constexpr int kBenchJournalRecords = 100000;

// Writes the folder at dir, which must not exist; false, with why, when the
// generated folder cannot give it.
bool WriteQvdictBenchFolder(const std::filesystem::path& dir, bool whole, std::string* why);

#endif
