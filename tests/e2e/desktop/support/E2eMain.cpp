// Shared main for the desktop end-to-end programs: a private Xvfb for the whole run, or a
// clear skip where none can start. Listing the cases (how ctest learns them, one entry each)
// needs no display.
#include <gtest/gtest.h>

#include "XServer.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    const auto server = desktoptest::startTestDisplay(argv[0]);
    if (!server) return desktoptest::kSkipExitCode;
    return RUN_ALL_TESTS();
}
