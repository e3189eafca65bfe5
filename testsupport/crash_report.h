// A crash ends a Windows test program with a message: left unhandled, Wine
// starts its debugger, which waits for input that a test run never gives.
#ifndef QORVAN_TESTSUPPORT_CRASH_REPORT_H
#define QORVAN_TESTSUPPORT_CRASH_REPORT_H

// Installs a filter that prints the exception and exits with status 3.
void ReportCrashesAndExit();

#endif
