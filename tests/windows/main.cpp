// The Windows-side tests run with the services set up as the launcher's process entry does:
// a console taken by InitConsole and the per-thread service state of the main thread.
#include <gtest/gtest.h>

#include "services/console/console_output.h"
#include "services/files/error_state.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    marklaunch::InitConsole();
    marklaunch::ServiceState serviceState;
    if (!serviceState.ready()) {
        return 255;
    }
    return RUN_ALL_TESTS();
}
