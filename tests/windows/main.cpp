// The Windows-side tests run with the services set up as the launcher's process entry does:
// a console taken by InitConsole and the per-thread service state of the main thread.
#include <gtest/gtest.h>

#include "services/console/console_output.h"
#include "services/files/error_state.h"
#include "test_support.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The listeners own what they are given.
    testing::UnitTest::GetInstance()->listeners().Append(testing_support::NotesAtEachTestsEnd());
    marklaunch::InitConsole();
    // The tests compare cells with the bytes they wrote: the console then reads bytes as the
    // launcher's texts are, in the ANSI code page. Wine's console starts with the OEM one (437).
    ::SetConsoleOutputCP(::GetACP());
    marklaunch::ServiceState serviceState;
    if (!serviceState.ready()) {
        return 255;
    }
    return RUN_ALL_TESTS();
}
