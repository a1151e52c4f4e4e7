/*
 * Lists serial ports under a device folder on POSIX. It resolves the by-id links and lists them
 * first in name order. Then it scans each kernel name family in the order of kKernelNames,
 * skipping devices that a listed link already resolves to, and sorts each family by its number.
 * listSerialPorts applies this to /dev.
 */
#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "DeviceFolderPorts.h"
#include "SerialPortList.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKernelNames[] = {"ttyS", "ttyUSB", "ttyACM"};

// Errors end the scan without throwing, so a missing or unreadable folder gives an empty or
// partial list. The sort makes the result independent of directory order.
std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The number after the kernel name's prefix, or -1 when the name is not of that kind.
long kernelNumber(const std::string& name, std::string_view prefix) {
    // At least one character must follow the prefix. At most six digits keeps stol within range.
    // Example: "ttyUSB12" with "ttyUSB" gives 12; "ttyS" alone or "ttyS1a" gives -1.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return std::stol(digits);
}

}  // namespace

std::vector<std::string> listSerialPortsIn(const std::string& deviceFolder) {
    std::vector<std::string> ports;
    std::set<fs::path> named;
    for (const auto& link : entriesOf(fs::path(deviceFolder) / "serial" / "by-id")) {
        std::error_code error;
        // A link whose target cannot be resolved is left out, so a dangling by-id entry is never
        // listed.
        const fs::path target = fs::canonical(link, error);
        if (!error) {
            named.insert(target);
            ports.push_back(link.string());
        }
    }
    const auto entries = entriesOf(deviceFolder);
    for (const std::string_view prefix : kKernelNames) {
        std::vector<std::pair<long, fs::path>> numbered;
        for (const auto& entry : entries) {
            const long number = kernelNumber(entry.filename().string(), prefix);
            std::error_code error;
            if (number >= 0 && named.count(fs::canonical(entry, error)) == 0) {
                numbered.emplace_back(number, entry);
            }
        }
        // Pairs sort by number first, so ttyS2 comes before ttyS10, unlike in the name order of
        // entriesOf.
        std::sort(numbered.begin(), numbered.end());
        for (const auto& [number, path] : numbered) {
            ports.push_back(path.string());
        }
    }
    return ports;
}

std::vector<std::string> listSerialPorts() {
    return listSerialPortsIn("/dev");
}

}  // namespace vesk
