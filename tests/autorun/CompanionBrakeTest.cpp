#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autorun/UnitAutoRunConfig.h"
#include "support/FakeClock.h"
#include "support/FormFakes.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

// Runs one pass per character of seen ('R': the weighing station is running when the pass
// starts, '.': it is not) and tells, per pass, whether it was launched ('L') or not ('-'),
// with the notices the passes left.
struct Passes {
    std::string launches;
    std::vector<std::string> notices;
};

Passes runPasses(const std::string& seen) {
    test::TempDir station;
    test::FakeClock clock;
    test::FakeProcesses processes;
    TAutoRunConfig config(station.path(), clock, processes);
    config.autoWeightEnable = true;
    config.autoWeightPath = station.file("programs/launcher.exe");
    test::writeFile(config.autoWeightPath, "stand-in launcher");
    Passes result;
    for (const char state : seen) {
        processes.table.clear();  // whatever a launch started is gone by the next pass
        if (state == 'R')
            processes.run("veskAutoWeight.exe");
        const std::size_t before = processes.launches.size();
        config.StartAll(0);
        result.launches += processes.launches.size() > before ? 'L' : '-';
        for (const std::string& notice : config.brakeNotices())
            result.notices.push_back(std::to_string(result.launches.size()) + ": " + notice);
    }
    return result;
}

TEST(CompanionLaunchBrake, AProgramNeverSeenRunningIsLaunchedOnlyEveryTenthPass) {
    const std::string notice =
        "11: 计量服务(veskWeight)启动后始终未见veskAutoWeight.exe运行，改为每5分钟启动一次!";
    const struct {
        const char* name;
        std::string seen;
        std::string launches;
        std::vector<std::string> notices;
    } rows[] = {
        {"a launcher, or a program that dies at once",
         std::string(31, '.'),
         "LLLLLLLLLL---------L---------L-",
         {notice}},
        {"seen running again: back to every pass, and told again when it brakes again",
         std::string(22, '.') + "R" + std::string(11, '.'),
         "LLLLLLLLLL---------L---LLLLLLLLLL-",
         {notice, "34: " + notice.substr(4)}},
        {"slow to come up but seen now and then",
         "....R....R....R....R....R",
         "LLLL-LLLL-LLLL-LLLL-LLLL-",
         {}},
        {"running all along", std::string(12, 'R'), std::string(12, '-'), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Passes passes = runPasses(row.seen);
        EXPECT_EQ(passes.launches, row.launches);
        EXPECT_EQ(passes.notices, row.notices);
    }
}

}  // namespace
}  // namespace vesk
