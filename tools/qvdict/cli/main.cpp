// qvdict's command line: the arguments in UTF-8, the output in UTF-8 (shown
// as written in a Windows console), every failure a message.
#include <exception>
#include <new>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "console_windows.h"
#endif

#include "base/command_status.h"
#include "cli/qvdict.h"

namespace {

// Windows hands main the arguments in the ANSI code page; TEXT must arrive as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(std::size_t(n > 0 ? n : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], n, nullptr, nullptr);
        arg.resize(arg.size() - 1);
        args.push_back(arg);
    }
    LocalFree(wide);
    return args;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    qvdict::cli::ConsoleBuffer outBuffer(STD_OUTPUT_HANDLE), errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer), err(&errBuffer);
    err.setf(std::ios::unitbuf);  // in order with the progress line, which goes to stderr directly
#else
    std::ostream& out = std::cout;
    std::ostream& err = std::cerr;
#endif
    try {
        return qvdict::cli::RunQvdict(Arguments(argc, argv), out, err);
    } catch (const std::bad_alloc&) {
        err << "qvdict: out of memory: the system gave no more room for this command\n";
        return qvdict::base::kExitCannotRun;
    } catch (const std::exception& error) {
        err << "qvdict: " << error.what() << "\n";
        return qvdict::base::kExitCannotRun;
    }
}
