// The tests' main: the system's serial devices open as in the programs (pseudo-terminals by
// path or through KOVRIN_COMn); "loop:" lines register themselves when a test makes one.
#include <gtest/gtest.h>

#include "platform/devices.h"

int main(int argc, char** argv) {
    kovrin::RegisterSystemDevices();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
