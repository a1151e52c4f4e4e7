/*
 * Checks that listSerialPorts reads the system's serial device map and orders the ports by number,
 * not by text. MappedPorts writes test entries under the map's registry key for the life of the
 * test and deletes them when destroyed. positionOf locates each port in the returned list.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SerialPortList.h"

namespace vesk {
namespace {

constexpr wchar_t kDeviceMap[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Ports a driver made, entered in the system's serial device map for the test's span.
class MappedPorts {
  public:
    explicit MappedPorts(std::vector<std::pair<std::wstring, std::wstring>> ports)
        : ports_(std::move(ports)) {
        // REG_OPTION_VOLATILE applies only if this call creates the key. Writing under
        // HKEY_LOCAL_MACHINE needs rights, and ready reports whether key_ was set.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDeviceMap, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key_, nullptr);
        for (const auto& [device, name] : ports_) {
            // The byte count includes the terminating null, as REG_SZ data requires: COM212 is 7
            // wide characters.
            RegSetValueExW(key_, device.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(name.c_str()),
                           static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
        }
    }
    // Removes only the values this object added; the key itself is left in place.
    ~MappedPorts() {
        for (const auto& port : ports_) {
            RegDeleteValueW(key_, port.first.c_str());
        }
        RegCloseKey(key_);
    }
    MappedPorts(const MappedPorts&) = delete;
    MappedPorts& operator=(const MappedPorts&) = delete;

    bool ready() const { return key_ != nullptr; }

  private:
    std::vector<std::pair<std::wstring, std::wstring>> ports_;
    HKEY key_ = nullptr;
};

std::size_t positionOf(const std::vector<std::string>& ports, const std::string& name) {
    // Gives ports.size() when the name is absent, so absent ports compare as last.
    return static_cast<std::size_t>(std::find(ports.begin(), ports.end(), name) - ports.begin());
}

TEST(SerialPortListTest, ListsTheDeviceMapsPortsInNumberOrder) {
    // As text, COM1203 sorts before COM203, which sorts before COM212. By number the order is 203,
    // 212, 1203, so only ordering by number passes.
    const MappedPorts mapped({{L"\\Device\\VeskTestB", L"COM212"},
                              {L"\\Device\\VeskTestA", L"COM203"},
                              {L"\\Device\\VeskTestC", L"COM1203"}});
    ASSERT_TRUE(mapped.ready());
    const auto ports = listSerialPorts();
    const auto com203 = positionOf(ports, "COM203");
    const auto com212 = positionOf(ports, "COM212");
    const auto com1203 = positionOf(ports, "COM1203");
    // Only COM1203 is checked for presence. If COM203 or COM212 were absent, they would land at
    // ports.size() and fail the comparisons below.
    ASSERT_LT(com1203, ports.size()) << "a mapped port is missing";
    EXPECT_LT(com203, com212);
    EXPECT_LT(com212, com1203);
}

}  // namespace
}  // namespace vesk
