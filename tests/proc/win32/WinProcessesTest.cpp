// What only the Windows process port does; the contract every port keeps is tested apart.
#include <gtest/gtest.h>

#include "platform/Processes.h"
#include "proc/StandIns.h"

namespace vesk {
namespace {

// A missing file is a refused open, reported to the caller, never a dialog of the shell.
TEST(ShellOpenPort, RefusesAFileThatIsNotThere) {
    test::StandInFolder station;
    EXPECT_FALSE(systemProcesses().shellOpen(station.file("missing.exe")).started);
}

}  // namespace
}  // namespace vesk
