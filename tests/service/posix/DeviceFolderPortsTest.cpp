#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DeviceFolderPorts.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

// A device folder with the kinds of names /dev holds, the ports among them in scrambled order.
TEST(DeviceFolderPortsTest, ListsByIdNamesThenKernelNamesInNumberOrder) {
    test::TempDir dev;
    for (const char* name : {"ttyUSB10", "ttyS1", "tty0", "ttyS", "ttySx1", "ttyACM0", "ttyUSB2",
                             "ttyS0", "console", "ttyUSB3"}) {
        test::writeFile(dev.file(name), "");
    }
    std::filesystem::create_directories(dev.file("serial/by-id"));
    const std::string byId = dev.file("serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0");
    ASSERT_EQ(symlink("../../ttyUSB2", byId.c_str()), 0);
    // A link whose device has gone is no port.
    ASSERT_EQ(symlink("../../ttyUSB9", dev.file("serial/by-id/usb-gone-if00").c_str()), 0);

    EXPECT_EQ(
        listSerialPortsIn(dev.path()),
        (std::vector<std::string>{byId, dev.file("ttyS0"), dev.file("ttyS1"), dev.file("ttyUSB3"),
                                  dev.file("ttyUSB10"), dev.file("ttyACM0")}));
}

TEST(DeviceFolderPortsTest, AFolderWithoutPortsListsNone) {
    test::TempDir dev;
    EXPECT_TRUE(listSerialPortsIn(dev.path()).empty());
    EXPECT_TRUE(listSerialPortsIn(dev.file("absent")).empty());
}

}  // namespace
}  // namespace vesk
