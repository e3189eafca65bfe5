/*
 * Sets a process-wide last-chance handler that writes the exception's code and address to stderr,
 * flushes, and ends the process before Windows shows a crash dialog.
 */
#include "crash_report.h"

#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI ReportAndExit(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    std::fprintf(stderr, "unhandled exception 0x%08lx at %p\n", record->ExceptionCode, record->ExceptionAddress);
    std::fflush(stderr);
    ExitProcess(3);
}

}  // namespace

void ReportCrashesAndExit() {
    SetUnhandledExceptionFilter(ReportAndExit);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}
