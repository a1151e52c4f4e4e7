/*
 * Checks the Windows serial helpers. Port names become device-namespace paths, and open failures
 * become messages that start by naming the port. applySerialSettings writes the framing from the
 * settings into a DCB and clears every line and character that could control the flow. Each test
 * walks a table of cases, so one failing case does not hide the others.
 */
#include "SerialDeviceSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vesk::Parity;
using vesk::SerialSettings;

TEST(SerialDevicePathTest, EveryPortNameOpensThroughTheDeviceNamespace) {
    const struct {
        const char* name;
        const wchar_t* path;
    } cases[] = {
        {"COM3", L"\\\\.\\COM3"},
        {"COM12", L"\\\\.\\COM12"},  // only reachable through the device namespace
        {"COM3:", L"\\\\.\\COM3"},
        {"\\\\.\\COM7", L"\\\\.\\COM7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk::serialDevicePath(c.name), c.path) << c.name;
    }
}

TEST(SerialOpenFailureTest, APortHeldElsewhereIsSaidSoAndOtherFailuresGiveTheSystemsReason) {
    const struct {
        DWORD error;
        const char* expected;
    } cases[] = {
        {ERROR_ACCESS_DENIED, "串口COM3已被其他程序占用"},
        {ERROR_SHARING_VIOLATION, "串口COM3已被其他程序占用"},
        {ERROR_FILE_NOT_FOUND, "串口COM3打开失败："},
    };
    for (const auto& c : cases) {
        const std::string text = vesk::describeOpenFailure("COM3", c.error);
        // rfind with position 0 can only match at the start, so this asserts that the text begins
        // with the expected prefix.
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
        if (c.error == ERROR_FILE_NOT_FOUND) {
            // For a missing port, the system's reason has to follow the prefix, so the text must
            // be longer than the prefix alone.
            EXPECT_GT(text.size(), std::string(c.expected).size()) << "the reason is missing";
        }
    }
}

// A driver's current state, with every switch on that the service must turn off.
DCB driverStateWithEverythingOn() {
    DCB dcb;
    // Every byte is set to 0xFF, so every one-bit flag starts on, and any flag the code fails to
    // clear shows up below.
    std::memset(&dcb, 0xFF, sizeof dcb);
    // The two line controls get explicit handshake modes, which are the values the service has to
    // replace with disable.
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    // A known value that applySerialSettings should leave alone, checked at the end of the loop.
    dcb.XonChar = 0x11;
    return dcb;
}

TEST(SerialDeviceSettingsTest, FramingComesFromTheSettingsAndNoLineControlsTheFlow) {
    const struct {
        SerialSettings settings;
        BYTE parity;
        BYTE stopBits;
    } cases[] = {
        {{"COM1", 9600, 8, Parity::None, 1}, NOPARITY, ONESTOPBIT},
        {{"COM1", 4800, 7, Parity::Even, 2}, EVENPARITY, TWOSTOPBITS},
        {{"COM1", 19200, 8, Parity::Odd, 1}, ODDPARITY, ONESTOPBIT},
        {{"COM1", 1200, 5, Parity::Mark, 2}, MARKPARITY, TWOSTOPBITS},
        {{"COM1", 115200, 6, Parity::Space, 1}, SPACEPARITY, ONESTOPBIT},
    };
    for (const auto& c : cases) {
        // Each case has a different baud rate, so the trace names the failing case.
        SCOPED_TRACE(c.settings.baudRate);
        DCB dcb = driverStateWithEverythingOn();
        vesk::applySerialSettings(dcb, c.settings);

        EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
        EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(c.settings.baudRate));
        EXPECT_EQ(dcb.ByteSize, c.settings.dataBits);
        EXPECT_EQ(dcb.Parity, c.parity);
        // Parity checking is on for every parity except None, including Mark and Space.
        EXPECT_EQ(dcb.fParity, c.settings.parity == Parity::None ? 0u : 1u);
        EXPECT_EQ(dcb.StopBits, c.stopBits);
        EXPECT_EQ(dcb.fBinary, 1u);

        // Many indicators reset when DTR toggles; nothing may hold back or alter the data.
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
        EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
        EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
        EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
        EXPECT_EQ(dcb.fDsrSensitivity, 0u);
        EXPECT_EQ(dcb.fOutX, 0u);
        EXPECT_EQ(dcb.fInX, 0u);
        EXPECT_EQ(dcb.fNull, 0u);
        EXPECT_EQ(dcb.fErrorChar, 0u);
        EXPECT_EQ(dcb.fAbortOnError, 0u);
        EXPECT_EQ(dcb.XonChar, 0x11) << "the driver's own fields are kept";
    }
}

}  // namespace
