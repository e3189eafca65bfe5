// qvdict run as the real program in a child process, for the benchmarks that
// set it beside its own build: a child's peak memory is its own.
#ifndef QORVAN_BENCH_QVDICT_CHILD_H
#define QORVAN_BENCH_QVDICT_CHILD_H

#include <functional>
#include <string>
#include <vector>

// Ends the benchmark, its name and what went wrong on standard error.
[[noreturn]] void Fail(const std::string& what);

struct QvdictFigures {
    double seconds;     // wall time
    double cpuSeconds;  // user and system: what the load of a shared machine changes least
    double peakMiB;
};

// One run of qvdict with these arguments, its output thrown away. A run that
// cannot start or ends with another status than expected ends the benchmark.
QvdictFigures RunQvdict(const std::vector<std::string>& args, int expectedStatus = 0);
// The same for another program, named by its path, for a yardstick.
QvdictFigures RunProgram(const std::string& program, const std::vector<std::string>& args, int expectedStatus = 0);

// Runs `work` in a child process and waits for it: a forked process's peak
// memory starts at its parent's, so what the benchmark generates for qvdict
// must never live in the benchmark's own. A child that fails ends the
// benchmark, naming `what`.
void RunInChild(const std::function<void()>& work, const std::string& what);

#endif
