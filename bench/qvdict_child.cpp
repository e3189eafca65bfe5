/*
 * Runs work and programs in forked children and waits for each, so that memory and processor time
 * are counted per process. The argument array is built before the fork; the child then silences
 * its output and becomes the program, while the parent measures wall time around it and takes the
 * rest from the kernel's account.
 */
#include "qvdict_child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(EXIT_FAILURE);
}

namespace {

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

}  // namespace

void RunInChild(const std::function<void()>& work, const std::string& what) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        // _exit skips the static destructors and stdio buffers copied from the parent; exit would
        // run and flush them here too.
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail("cannot " + what);
    }
}

QvdictFigures RunQvdict(const std::vector<std::string>& args, int expectedStatus) {
    return RunProgram(QVDICT_BINARY, args, expectedStatus);
}

QvdictFigures RunProgram(const std::string& program, const std::vector<std::string>& args, int expectedStatus) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; the parent reports 127 as an unexpected status.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child alone, where RUSAGE_CHILDREN would mix in earlier runs.
    if (child < 0 || wait4(child, &status, 0, &usage) != child) Fail("cannot run " + program);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus) {
        Fail(program + " " + args[0] + " ended with status " + std::to_string(status));
    }
    // ru_maxrss is in KiB on Linux.
    return {seconds, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), double(usage.ru_maxrss) / 1024.0};
}
