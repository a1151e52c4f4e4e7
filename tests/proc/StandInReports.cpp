#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/FileSystem.h"
#include "proc/StandIns.h"

namespace vesk::test {
namespace {

constexpr std::chrono::seconds defaultPatience(10);

}  // namespace

std::optional<StandInReport> waitForReport(const std::string& path) {
    return waitForReport(path, defaultPatience);
}

// A stand-in writes "<its path>.ran": its id, its working folder, its argument count and then
// one argument a line.
std::optional<StandInReport> waitForReport(const std::string& path, std::chrono::seconds patience) {
    const std::filesystem::path reportPath = toFsPath(path + ".ran");
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!std::filesystem::exists(reportPath)) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::ifstream in(reportPath);
    StandInReport report;
    std::string line;
    std::getline(in, line);
    report.pid = std::stoll(line);
    std::getline(in, report.workFolder);
    std::getline(in, line);
    report.argc = std::stoi(line);
    while (std::getline(in, line))
        report.arguments.push_back(line);
    return report;
}

}  // namespace vesk::test
