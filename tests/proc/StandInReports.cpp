#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/FileSystem.h"
#include "proc/StandIns.h"
#include "support/WaitFor.h"

namespace vesk::test {
namespace {

// A stand-in writes "<its path>.ran": its id, its working folder, its argument count and then
// one argument a line (the program's own name not among them). Nothing when the report cannot
// be read whole.
std::optional<StandInReport> readReport(const std::filesystem::path& reportPath) {
    std::ifstream in(reportPath);
    StandInReport report;
    std::string pid, argc;
    if (!std::getline(in, pid) || !std::getline(in, report.workFolder) || !std::getline(in, argc))
        return std::nullopt;
    const auto parse = [](const std::string& text, auto& number) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        return error == std::errc() && end == text.data() + text.size();
    };
    if (!parse(pid, report.pid) || !parse(argc, report.argc) || report.argc < 1)
        return std::nullopt;
    std::string line;
    while (std::getline(in, line))
        report.arguments.push_back(line);
    if (report.arguments.size() != static_cast<std::size_t>(report.argc - 1))
        return std::nullopt;
    return report;
}

}  // namespace

std::optional<StandInReport> waitForReport(const std::string& path) {
    return waitForReport(path, kPatience);
}

// The stand-in renames a finished report into place, yet a reader can still come upon it while
// the system has it open (seen under Wine): it tries again until the report reads whole.
std::optional<StandInReport> waitForReport(const std::string& path, std::chrono::seconds patience) {
    const std::filesystem::path reportPath = toFsPath(path + ".ran");
    std::optional<StandInReport> report;
    waitFor(
        [&] {
            if (std::filesystem::exists(reportPath))
                report = readReport(reportPath);
            return report.has_value();
        },
        patience);
    return report;
}

}  // namespace vesk::test
