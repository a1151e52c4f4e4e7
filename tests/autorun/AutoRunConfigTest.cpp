/*
 * Exercises TAutoRunConfig's handling of bin/AutoRunConfig.ini under a temporary station folder:
 * CreateAutoRunConfig and FreeAutoRunConfig manage the global AutoRunConfig, ReadConfig loads
 * enable flags and paths for the sections a mode selects, and WriteConfig rewrites those sections
 * with update times taken from the fake clock. After each read or write, msgInfo holds a summary
 * of the enabled programs, and lastWriteError holds the reason a write failed. The fixture builds
 * a TAutoRunConfig over the temporary folder, a fake clock and an empty process table. The
 * fixture's TearDown frees the global, so no test sees one created by another.
 */
#include "autorun/UnitAutoRunConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/IniFile.h"
#include "support/FakeClock.h"
#include "support/NoProcesses.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::FakeClock;
using test::NoProcesses;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Sets every section's enable key to 1 and gives each program a path, with CRLF line endings; the
// mode test reads it, and the save test uses it as one of its starting files.
const std::string kEverythingEnabled =
    "[veskComm]\r\nCommEnable=1\r\nCommTimer=1\r\n"
    "[veskAutoWeight]\r\nAutoWeightEnable=1\r\nAutoWeightPath=w.exe\r\n"
    "[veskAutoDoor]\r\nAutoDoorEnable=1\r\nAutoDoorPath=d.exe\r\n"
    "[veskMonitorCentor]\r\nMonitorCentorEnable=1\r\nMonitorCentorPath=m.exe\r\n"
    "[veskAutoBelt]\r\nAutoBeltEnable=1\r\nAutoBeltPath=b.exe\r\n"
    "[nginx]\r\nNginxEnable=1\r\nNginxPath=n.exe\r\n"
    "[carCamera]\r\nCarCameraEnable=1\r\nCarCameraPath=c.exe\r\n";

class AutoRunConfigFile : public ::testing::Test {
  protected:
    // Runs after every test, so a global made by CreateAutoRunConfig never carries into the next
    // one; the first test shows a second call on an already freed global is accepted.
    void TearDown() override { FreeAutoRunConfig(); }

    TempDir dir;
    // Depends on dir, which is declared above it; CreatedFromAMissingFile checks that iniPath()
    // reports exactly this path.
    std::string iniPath = dir.file("bin/AutoRunConfig.ini");
    // A fixed time, so every UpdateTime key WriteConfig stamps is the known string t used by later
    // tests ("YYYY-MM-DD hh:mm:ss").
    FakeClock clock{{2024, 9, 14, 8, 5, 9, 0}};
    NoProcesses processes;
    // Declared last because members are initialised in declaration order, and config takes
    // references to dir, clock and processes.
    TAutoRunConfig config{dir.path(), clock, processes};
};

// With no ini file, creation leaves every flag false and every path empty, and gives commHost and
// the weight fields their defaults; it makes the bin folder but writes no file.
TEST_F(AutoRunConfigFile, CreatedFromAMissingFile) {
    CreateAutoRunConfig(dir.path(), clock, processes);
    ASSERT_TRUE(AutoRunConfig);
    const TAutoRunConfig& c = *AutoRunConfig;
    EXPECT_EQ(c.iniPath(), iniPath);
    EXPECT_FALSE(c.commEnable || c.commTimer || c.autoWeightEnable || c.autoDoorEnable ||
                 c.monitorCentorEnable || c.autoBeltEnable || c.nginxEnable || c.carCameraEnable);
    EXPECT_EQ(c.autoWeightPath + c.autoDoorPath + c.monitorCentorPath + c.autoBeltPath +
                  c.nginxPath + c.carCameraPath,
              "");
    EXPECT_EQ(c.msgInfo(), "");
    EXPECT_EQ(c.commHost, "127.0.0.1");
    EXPECT_EQ(c.weightNow + c.weightPrev + c.weightPrev2, "000");
    EXPECT_TRUE(fs::is_directory(dir.file("bin")));
    EXPECT_FALSE(fs::exists(iniPath));

    // Freeing resets the global to null, and the second call on null must do nothing harmful.
    FreeAutoRunConfig();
    EXPECT_FALSE(AutoRunConfig);
    FreeAutoRunConfig();
}

TEST_F(AutoRunConfigFile, CreatingReadsTheFile) {
    // The stored path carries spaces on both sides; reading trims them off.
    writeFile(iniPath, "[veskAutoDoor]\r\nAutoDoorEnable=1\r\nAutoDoorPath=  D:\\door.exe \r\n");
    CreateAutoRunConfig(dir.path(), clock, processes);
    EXPECT_TRUE(AutoRunConfig->autoDoorEnable);
    EXPECT_EQ(AutoRunConfig->autoDoorPath, "D:\\door.exe");
    EXPECT_EQ(AutoRunConfig->msgInfo(), "门禁服务(veskAutoDoor) 等需要开机自启动!");
}

// Only a value that reads as 1 after trimming blanks or tabs, or removing double quotes, sets a
// flag; words, other numbers and an empty value give false. The file's section and key are written
// in other letter cases to show that names match regardless of case.
TEST_F(AutoRunConfigFile, OnlyAOneMakesAFlagTrue) {
    struct Case {
        const char* stored;
        bool expected;
    };
    const Case cases[] = {
        {"1", true},     {" 1 ", true},  {"\t1", true},  {"\"1\"", true},
        {"true", false}, {"yes", false}, {"01", false},  {"0", false},
        {"", false},     {"-1", false},  {"1.0", false},
    };
    for (const auto& c : cases) {
        writeFile(iniPath, std::string("[VESKCOMM]\r\ncommtimer=") + c.stored +
                               "\r\n[veskAutoBelt]\r\nAutoBeltEnable=" + c.stored + "\r\n");
        // Each flag is preset to the opposite of the expected value, so a pass proves ReadConfig
        // wrote the field rather than leaving it alone.
        config.commTimer = !c.expected;
        config.autoBeltEnable = !c.expected;
        EXPECT_TRUE(config.ReadConfig(0));
        EXPECT_EQ(config.commTimer, c.expected) << "[" << c.stored << "]";
        EXPECT_EQ(config.autoBeltEnable, c.expected) << "[" << c.stored << "]";
    }
}

// Paths are read whether or not their program is enabled, and are not checked for existence; the
// summary joins only the enabled programs, in the fixed section order, before a fixed suffix.
TEST_F(AutoRunConfigFile, ReadTakesPathsAsStoredAndSummarisesEnabledPrograms) {
    writeFile(iniPath,
              "[veskAutoWeight]\r\nAutoWeightEnable=1\r\nAutoWeightPath= C:\\vesk\\w.exe \r\n"
              "[veskAutoDoor]\r\nAutoDoorEnable=0\r\nAutoDoorPath=C:\\vesk\\d.exe\r\n"
              "[veskAutoBelt]\r\nAutoBeltEnable=1\r\n"
              "[nginx]\r\nNginxEnable=1\r\nNginxPath=C:\\nowhere\\nginx.exe\r\n");
    EXPECT_TRUE(config.ReadConfig(0));
    EXPECT_EQ(config.autoWeightPath, "C:\\vesk\\w.exe");
    EXPECT_FALSE(config.autoDoorEnable);
    EXPECT_EQ(config.autoDoorPath, "C:\\vesk\\d.exe");  // taken though disabled
    EXPECT_TRUE(config.autoBeltEnable);
    EXPECT_EQ(config.autoBeltPath, "");  // enabled with no path: read as it stands
    EXPECT_EQ(config.nginxPath, "C:\\nowhere\\nginx.exe");
    EXPECT_EQ(config.msgInfo(),
              "计量服务(veskAutoWeight),流量秤服务(veskAutoBelt),Nginx 等需要开机自启动!");
}

// Mode 0 and negative modes read every section; 1 reads only veskComm; 3, 11 and 99 each read one
// program's section; 6 reads none of these. The summary leaves out veskComm, so mode 1 gives "".
TEST_F(AutoRunConfigFile, ModeSelectsTheSectionsRead) {
    struct Case {
        int mode;
        const char* enabledFlags;  // comm, weight, door, monitor, belt, nginx, camera
        const char* summary;
    };
    const Case cases[] = {
        {0, "1111111",
         "计量服务(veskAutoWeight),门禁服务(veskAutoDoor),监控中心服务(veskMonitorCentor),"
         "流量秤服务(veskAutoBelt),Nginx,CarCamera 等需要开机自启动!"},
        {-3, "1111111", nullptr},
        {1, "1000000", ""},
        {3, "0010000", "门禁服务(veskAutoDoor) 等需要开机自启动!"},
        {11, "0000010", "Nginx 等需要开机自启动!"},
        {99, "0000001", "CarCamera 等需要开机自启动!"},
        {6, "0000000", ""},
    };
    writeFile(iniPath, kEverythingEnabled);
    for (const auto& c : cases) {
        // A fresh object per case, because a mode leaves the fields of unread sections as they
        // were, which would otherwise carry over from the previous case.
        TAutoRunConfig fresh(dir.path(), clock, processes);
        EXPECT_TRUE(fresh.ReadConfig(c.mode));
        const std::string flags = {
            fresh.commEnable ? '1' : '0',     fresh.autoWeightEnable ? '1' : '0',
            fresh.autoDoorEnable ? '1' : '0', fresh.monitorCentorEnable ? '1' : '0',
            fresh.autoBeltEnable ? '1' : '0', fresh.nginxEnable ? '1' : '0',
            fresh.carCameraEnable ? '1' : '0'};
        EXPECT_EQ(flags, c.enabledFlags) << c.mode;
        // No summary is fixed for the negative mode, so only its flags are checked.
        if (c.summary != nullptr) {
            EXPECT_EQ(fresh.msgInfo(), c.summary) << c.mode;
        }
    }
}

// Writing into a missing file creates all seven sections in order. veskComm gets CommEnable,
// CommTimer and CommUpdateTime, and each program gets Enable, a trimmed Path and UpdateTime, even
// when it is disabled and its path is empty.
TEST_F(AutoRunConfigFile, WriteCreatesEverySectionAndKeyInOrder) {
    config.commEnable = true;
    config.autoWeightEnable = true;
    config.autoWeightPath = " C:\\vesk\\veskAutoWeight.exe ";
    config.autoDoorPath = "C:\\vesk\\veskAutoDoor.exe";
    config.nginxEnable = true;
    config.nginxPath = "C:\\nginx\\nginx.exe";
    EXPECT_TRUE(config.WriteConfig(0));
    const std::string t = "2024-09-14 08:05:09";
    EXPECT_EQ(
        readFile(iniPath),
        "[veskComm]\r\nCommEnable=1\r\nCommTimer=0\r\nCommUpdateTime=" + t +
            "\r\n"
            "[veskAutoWeight]\r\nAutoWeightEnable=1\r\n"
            "AutoWeightPath=C:\\vesk\\veskAutoWeight.exe\r\nAutoWeightUpdateTime=" +
            t +
            "\r\n"
            "[veskAutoDoor]\r\nAutoDoorEnable=0\r\nAutoDoorPath=C:\\vesk\\veskAutoDoor.exe\r\n"
            "AutoDoorUpdateTime=" +
            t +
            "\r\n"
            "[veskMonitorCentor]\r\nMonitorCentorEnable=0\r\nMonitorCentorPath=\r\n"
            "MonitorCentorUpdateTime=" +
            t +
            "\r\n"
            "[veskAutoBelt]\r\nAutoBeltEnable=0\r\nAutoBeltPath=\r\nAutoBeltUpdateTime=" +
            t +
            "\r\n"
            "[nginx]\r\nNginxEnable=1\r\nNginxPath=C:\\nginx\\nginx.exe\r\nNginxUpdateTime=" +
            t +
            "\r\n"
            "[carCamera]\r\nCarCameraEnable=0\r\nCarCameraPath=\r\nCarCameraUpdateTime=" +
            t + "\r\n");
    // After a write the summary ends with a different suffix than after a read, while listing the
    // same enabled programs.
    EXPECT_EQ(config.msgInfo(), "计量服务(veskAutoWeight),Nginx 等实时监控服务!");
    EXPECT_EQ(config.lastWriteError(), "");

    // Reading the written file back into a new object gives the same flags and the trimmed path.
    TAutoRunConfig reread(dir.path(), clock, processes);
    reread.ReadConfig(0);
    EXPECT_TRUE(reread.commEnable && reread.autoWeightEnable && reread.nginxEnable);
    EXPECT_EQ(reread.autoWeightPath, "C:\\vesk\\veskAutoWeight.exe");
    EXPECT_EQ(reread.msgInfo(), "计量服务(veskAutoWeight),Nginx 等需要开机自启动!");
}

// Comments, unknown keys, blank lines and other sections survive. Existing keys change in place,
// and missing keys go at the end of their section, before its trailing blank line. Mode 1 touches
// only veskComm, so the nginx value stays 1 although nginxEnable is false.
TEST_F(AutoRunConfigFile, WriteKeepsWhatItDoesNotOwnAndModeOneWritesOnlyTheService) {
    writeFile(iniPath,
              "; hand notes\r\n[veskComm]\r\nCommTimer=1\r\nCommPort=COM3\r\n\r\n"
              "[nginx]\r\nNginxEnable=1\r\n[other]\r\nx=1\r\n");
    config.commEnable = true;
    config.nginxEnable = false;
    // Moves the clock so the new CommUpdateTime can be told apart from the fixture's time.
    clock.set({2024, 12, 31, 23, 59, 58, 0});
    EXPECT_TRUE(config.WriteConfig(1));
    EXPECT_EQ(readFile(iniPath),
              "; hand notes\r\n[veskComm]\r\nCommTimer=0\r\nCommPort=COM3\r\n"
              "CommEnable=1\r\nCommUpdateTime=2024-12-31 23:59:58\r\n\r\n"
              "[nginx]\r\nNginxEnable=1\r\n[other]\r\nx=1\r\n");
    EXPECT_EQ(config.msgInfo(), "");

    // Only commEnable is set here, and veskComm is not part of the summary, so the summary stays
    // empty while every key of every section is written.
    config.WriteConfig(0);  // nothing enabled: every key written, no summary
    EXPECT_EQ(config.msgInfo(), "");
    EXPECT_EQ(IniFile(iniPath).readString("nginx", "NginxEnable", ""), "0");
    EXPECT_EQ(IniFile(iniPath).readString("carCamera", "CarCameraPath", "absent"), "");
    EXPECT_EQ(IniFile(iniPath).readString("other", "x", ""), "1");
}

// A Save is one rewrite of the file, and it leaves the same bytes as writing its keys one by
// one in their order, whatever the file looked like.
TEST_F(AutoRunConfigFile, ASaveLeavesWhatKeyByKeyWritesWould) {
    // The starting files cover an empty file, a byte-order mark with LF endings and spaced keys,
    // two sections whose names differ only in case, bare CR line endings, and a file with no final
    // newline.
    const std::string existingFiles[] = {
        "",
        kEverythingEnabled,
        "\xEF\xBB\xBF; notes\n[veskComm]\nCommEnable = 1 \n\n[other]\nx=1",
        "[VESKAUTODOOR]\r\nautodoorpath = 'D:\\door.exe'\r\n[veskAutoDoor]\r\nAutoDoorEnable=1\r\n",
        "[veskComm]\rCommTimer=1\r[nginx]\r\nNginxPath=n.exe\n; end\r\n",
        "[carCamera]\r\nCarCameraUpdateTime=old\r\n[veskComm]\r\nCommEnable=0",
    };
    config.commTimer = true;
    config.autoDoorEnable = true;
    config.autoDoorPath = " D:\\door 2.exe ";
    config.carCameraPath = "C:\\cam.exe";
    const std::string t = "2024-09-14 08:05:09";
    const std::string copyPath = dir.file("copy.ini");
    for (const std::string& existing : existingFiles) {
        writeFile(copyPath, existing);
        IniFile copy(copyPath);
        // The copy is written in the order WriteConfig uses: the veskComm keys first, then each
        // program's Enable, Path and UpdateTime in section order.
        copy.writeString("veskComm", "CommEnable", "0");
        copy.writeString("veskComm", "CommTimer", "1");
        copy.writeString("veskComm", "CommUpdateTime", t);
        const struct {
            const char* section;
            const char* prefix;
            const char* enabled;
            const char* path;
        } programs[] = {
            {"veskAutoWeight", "AutoWeight", "0", ""},
            {"veskAutoDoor", "AutoDoor", "1", "D:\\door 2.exe"},
            {"veskMonitorCentor", "MonitorCentor", "0", ""},
            {"veskAutoBelt", "AutoBelt", "0", ""},
            {"nginx", "Nginx", "0", ""},
            {"carCamera", "CarCamera", "0", "C:\\cam.exe"},
        };
        for (const auto& p : programs) {
            copy.writeString(p.section, std::string(p.prefix) + "Enable", p.enabled);
            copy.writeString(p.section, std::string(p.prefix) + "Path", p.path);
            copy.writeString(p.section, std::string(p.prefix) + "UpdateTime", t);
        }

        // The real ini gets the same starting content on each pass, so both files start from
        // identical bytes.
        writeFile(iniPath, existing);
        EXPECT_TRUE(config.WriteConfig(0)) << config.lastWriteError();
        EXPECT_EQ(readFile(iniPath), readFile(copyPath)) << existing;
    }
}

// A path containing newlines cannot be stored as one value, so WriteConfig returns false and stops
// at that key. Everything written before it stays on disk: veskComm, the whole veskAutoWeight
// section and AutoDoorEnable. AutoDoorPath and all later sections are never written.
TEST_F(AutoRunConfigFile, FailedWriteStopsAtThatKey) {
    config.autoWeightEnable = true;
    config.autoDoorEnable = true;
    config.autoDoorPath = "C:\\door\n[veskComm]\nCommEnable=1";  // cannot be one line
    config.nginxEnable = true;
    EXPECT_FALSE(config.WriteConfig(0));
    // Only the weighing program, whose section was finished before the failure, appears in the
    // summary.
    EXPECT_EQ(config.msgInfo(), ",计量服务(veskAutoWeight)");
    EXPECT_NE(config.lastWriteError().find(iniPath), std::string::npos) << config.lastWriteError();
    IniFile ini(iniPath);
    EXPECT_EQ(ini.readString("veskComm", "CommEnable", ""), "0");
    EXPECT_TRUE(ini.valueExists("veskAutoWeight", "AutoWeightUpdateTime"));
    EXPECT_EQ(ini.readString("veskAutoDoor", "AutoDoorEnable", ""), "1");
    EXPECT_FALSE(ini.valueExists("veskAutoDoor", "AutoDoorPath"));
    EXPECT_FALSE(ini.sectionExists("nginx"));

    // With a storable path the next write succeeds, and lastWriteError is cleared.
    config.autoDoorPath = "C:\\door.exe";
    EXPECT_TRUE(config.WriteConfig(0));
    EXPECT_EQ(config.lastWriteError(), "");
}

// A folder at the ini path makes the write fail before any program is summarised, and the error
// text names the path.
TEST_F(AutoRunConfigFile, UnwritableFileGivesFalseNamingIt) {
    fs::create_directories(iniPath);  // a folder where the file belongs
    config.nginxEnable = true;
    EXPECT_FALSE(config.WriteConfig(0));
    EXPECT_EQ(config.msgInfo(), "");
    EXPECT_NE(config.lastWriteError().find(iniPath), std::string::npos);
}

// With a plain file where bin should be, OpenIni fails but CloseIni still returns true. ReadConfig
// still returns true, leaves the fields unchanged and gives an empty summary. WriteConfig fails
// and leaves the bin file's content untouched.
TEST_F(AutoRunConfigFile, MissingBinFolderThatCannotBeMade) {
    writeFile(dir.file("bin"), "a file where the folder belongs");
    config.nginxEnable = true;
    config.nginxPath = "n.exe";
    EXPECT_FALSE(config.OpenIni());
    EXPECT_TRUE(config.CloseIni());

    EXPECT_TRUE(config.ReadConfig(0));
    EXPECT_TRUE(config.nginxEnable);  // fields keep their values
    EXPECT_EQ(config.msgInfo(), "");

    // Nothing was saved, and the caller learns so.
    EXPECT_FALSE(config.WriteConfig(0));
    EXPECT_EQ(config.msgInfo(), "");
    EXPECT_NE(config.lastWriteError().find(iniPath), std::string::npos);
    EXPECT_EQ(readFile(dir.file("bin")), "a file where the folder belongs");
}

}  // namespace
}  // namespace vesk
