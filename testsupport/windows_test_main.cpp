// GoogleTest's main for the Windows test programs.
#include <gtest/gtest.h>

#include "crash_report.h"

int main(int argc, char** argv) {
    ReportCrashesAndExit();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
