/*
 * Tests IniFile, which rereads its file on every call and edits it in place. Reads follow profile
 * rules: names match regardless of case, values are trimmed and unquoted, the first of duplicate
 * sections wins, and values are cut at 2047 bytes. Writes change only the lines they must and keep
 * every other byte and line end. The file is replaced whole, so a failed write leaves it intact
 * with nothing beside it. Errors come as IniWriteError naming the path; StationIni works on a copy
 * of a hand-edited data file.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Text.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Returns text with the first occurrence of from swapped for to, so expected content can be built
// from the original; if from is missing, the current test fails and the text comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Counts the entries in folder; tests use it to show that a write left no temporary file behind.
std::size_t entriesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// A hand-edited station file: BOM, CR LF, comments, a line without '=', odd spacing, quotes,
// empty values, a section spelled in capitals and a duplicate of the first section.
class StationIni : public ::testing::Test {
  protected:
    // Each test edits its own copy in a fresh TempDir, never the data file; the assertion stops
    // the test when the copy would be empty.
    void SetUp() override {
        original = readFile(std::string(VESK_TEST_DATA_DIR) + "/ini/station.ini");
        ASSERT_FALSE(original.empty());
        writeFile(path, original);
    }

    TempDir dir;
    std::string path = dir.file("station.ini");
    std::string original;
    // Members are initialized in declaration order, so path is set before ini takes it; ini exists
    // before SetUp writes the file, which works because each call rereads it.
    IniFile ini{path};
};

TEST_F(StationIni, ReadsByTheProfileRules) {
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // A "<default>" expectation means the key counts as absent, unlike Empty and Blank, whose
    // empty values are returned as empty strings.
    const Case cases[] = {
        {"veskComm", "CommEnable", "1"},        // blanks around the value dropped
        {"VESKCOMM", "COMMTIMER", "0"},         // names match without regard to case
        {"veskComm", "CommHost", "127.0.0.1"},  // outer double quotes removed
        {"veskAutoWeight", "AutoWeightPath",    // outer single quotes removed
         "C:\\Program Files\\vesk\\veskAutoWeight.exe"},
        {"veskAutoWeight", "Empty", ""},  // empty value is not the default
        {"veskAutoWeight", "Blank", ""},
        {"veskAutoDoor", "AutoDoorEnable", "1"},
        {"veskComm", "CommExtra", "<default>"},  // only the first duplicate section counts
        {"veskComm", "Note line without equals", "<default>"},
        {"nosuch", "CommEnable", "<default>"},
        {"veskComm", "nosuch", "<default>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected)
            << c.section << "/" << c.key;
    }
    // sectionExists ignores case as readString does; valueExists is true for a key with an empty
    // value and false for a key found only in the duplicate section.
    EXPECT_TRUE(ini.sectionExists("VeskAutoDoor"));
    EXPECT_FALSE(ini.sectionExists("carCamera"));
    EXPECT_TRUE(ini.valueExists("veskautoweight", "empty"));
    EXPECT_FALSE(ini.valueExists("veskComm", "CommExtra"));
}

TEST_F(StationIni, ReplacingAValueChangesOnlyThatLine) {
    // The differently cased names still find the key, and the old value's trailing blank is not
    // kept on the rewritten line.
    ini.writeString("VESKCOMM", "commenable", "0");
    // The key keeps its spelling and spacing; the first duplicate is the one written.
    EXPECT_EQ(readFile(path), replaced(original, "CommEnable = 1 \r\n", "CommEnable = 0\r\n"));

    // A second edit in another section, read back together with the first, shows that both persist
    // and that an empty value can be filled.
    ini.writeString("veskautoweight", "empty", "filled");
    EXPECT_EQ(ini.readString("veskAutoWeight", "Empty", ""), "filled");
    EXPECT_EQ(ini.readString("veskComm", "CommEnable", ""), "0");
}

TEST_F(StationIni, NewKeyGoesAfterTheLastKeyOfItsSection) {
    // The new key goes right after Unknown, the section's last key line, ahead of the blank line
    // and comment that come before the next header.
    ini.writeString("veskAutoWeight", "AutoWeightEnable", "1");
    EXPECT_EQ(readFile(path), replaced(original, "Unknown=keep me\r\n",
                                       "Unknown=keep me\r\nAutoWeightEnable=1\r\n"));
}

TEST_F(StationIni, NewSectionGoesAtTheEndWithTheFilesLineEnds) {
    // The section is added after the last line, its lines ending in CR LF like the file's own.
    ini.writeString("carCamera", "CarCameraEnable", "1");
    EXPECT_EQ(readFile(path), original + "[carCamera]\r\nCarCameraEnable=1\r\n");
}

TEST_F(StationIni, EraseAndDeleteTouchOnlyTheFirstMatch) {
    // Deleting by a differently cased name removes the whole line, its leading blanks included.
    ini.deleteKey("VESKCOMM", "CommTimer");
    EXPECT_EQ(readFile(path), replaced(original, "  commtimer=0\r\n", ""));

    // Erasing removes the header and every line up to the next header, including the blank line
    // and comment just before it.
    ini.eraseSection("veskautoweight");
    const std::string block =
        "[veskAutoWeight]\r\nAutoWeightPath = 'C:\\Program Files\\vesk\\veskAutoWeight.exe'\r\n"
        "Empty=\r\nBlank=   \r\nUnknown=keep me\r\n\r\n; the gate follows\r\n";
    // The expectation builds on the earlier deletion, since the file keeps it.
    EXPECT_EQ(readFile(path), replaced(replaced(original, "  commtimer=0\r\n", ""), block, ""));

    // The duplicate section comes into view once the first one is gone.
    ini.eraseSection("veskComm");
    EXPECT_EQ(ini.readString("veskComm", "CommExtra", ""), "from the duplicate");
}

TEST_F(StationIni, RemovingWhatIsAbsentLeavesTheFileAlone) {
    // Removing a missing key, a key of a missing section or a missing section must leave the
    // content exactly as it was.
    ini.deleteKey("veskComm", "nosuch");
    ini.deleteKey("nosuch", "CommEnable");
    ini.eraseSection("nosuch");
    EXPECT_EQ(readFile(path), original);
}

// Whoever runs the station (the administrator included) must not overwrite a file made
// read-only; the error names it and the file stays as it was.
TEST_F(StationIni, AFileWithoutWritePermissionIsRefusedAndKeptWhole) {
    namespace fs = std::filesystem;
    // The four changes cover a replaced value, a new section, a deleted key and an erased section.
    const std::function<void(IniFile&)> changes[] = {
        [](IniFile& file) { file.writeString("veskComm", "CommEnable", "0"); },
        [](IniFile& file) { file.writeString("new", "key", "value"); },
        [](IniFile& file) { file.deleteKey("veskComm", "CommHost"); },
        [](IniFile& file) { file.eraseSection("veskAutoWeight"); },
    };
    // Two read-only modes: readable by everyone, and readable by the owner alone.
    const fs::perms readOnlyModes[] = {
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
        fs::perms::owner_read,
    };
    for (const fs::perms mode : readOnlyModes) {
        fs::permissions(path, mode);
        // Windows keeps only a read-only attribute, so read back what the system made of it.
        const fs::perms asSet = fs::status(path).permissions();
        // After each refused change, the content, the permissions as stored and the single
        // directory entry must all be unchanged.
        for (const auto& change : changes) {
            try {
                change(ini);
                ADD_FAILURE() << "no error for mode " << static_cast<int>(mode);
            } catch (const IniWriteError& e) {
                EXPECT_EQ(e.path(), path);
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            EXPECT_EQ(readFile(path), original);
            EXPECT_EQ(fs::status(path).permissions(), asSet);
            EXPECT_EQ(entriesIn(dir.path()), 1u);
        }
    }
    // Writable again: rewritten atomically as ever.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // Once owner write is back, the same IniFile writes successfully, and still only one entry
    // remains.
    ini.writeString("veskComm", "CommEnable", "0");
    EXPECT_EQ(ini.readString("veskComm", "CommEnable", ""), "0");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(IniFile, LfFilesStayLfAndALastLineGetsItsEnd) {
    TempDir dir;
    const std::string path = dir.file("lf.ini");
    // The last line has no end, so the new key is placed after an LF added to x=1; every new line
    // ends in LF like the file's own.
    writeFile(path, "[a]\nx=1");
    IniFile ini(path);
    ini.writeString("a", "y", "2");
    EXPECT_EQ(readFile(path), "[a]\nx=1\ny=2\n");
    ini.writeString("b", "z", "3");
    EXPECT_EQ(readFile(path), "[a]\nx=1\ny=2\n[b]\nz=3\n");
}

// A bare CR ends a line as CR LF and LF do; a write touches only its own line and keeps every
// other line's bytes, line ends included.
TEST(IniFile, ABareCrEndsALine) {
    TempDir dir;
    const std::string path = dir.file("cr.ini");
    // Lines end in CR LF, LF and bare CR in turn, and the file itself ends in a bare CR.
    const std::string mixed = "[s]\r\nk=1\n[t]\r\nm=2\r[u]\rz=3\r";
    struct Read {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Read reads[] = {{"s", "k", "1"}, {"t", "m", "2"}, {"u", "z", "3"}, {"t", "z", "<none>"}};
    writeFile(path, mixed);
    for (const auto& r : reads) {
        EXPECT_EQ(IniFile(path).readString(r.section, r.key, "<none>"), r.expected)
            << r.section << "/" << r.key;
    }

    struct Write {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    // A new key in t goes after m=2, which keeps its bare CR, and the key ends in CR LF; a new
    // section at the end also uses CR LF.
    const Write writes[] = {
        {"t", "m", "22", "[s]\r\nk=1\n[t]\r\nm=22\r[u]\rz=3\r"},
        {"u", "z", "", "[s]\r\nk=1\n[t]\r\nm=2\r[u]\rz=\r"},
        {"t", "n", "4", "[s]\r\nk=1\n[t]\r\nm=2\rn=4\r\n[u]\rz=3\r"},
        {"v", "w", "5", mixed + "[v]\r\nw=5\r\n"},
    };
    for (const auto& w : writes) {
        writeFile(path, mixed);
        IniFile(path).writeString(w.section, w.key, w.value);
        EXPECT_EQ(readFile(path), w.expected) << w.section << "/" << w.key;
    }
    writeFile(path, mixed);
    // Deleting m drops its line with its bare CR; erasing t drops the header and m, leaving [u]
    // right after k=1's LF.
    IniFile(path).deleteKey("t", "m");
    EXPECT_EQ(readFile(path), "[s]\r\nk=1\n[t]\r\n[u]\rz=3\r");
    writeFile(path, mixed);
    IniFile(path).eraseSection("t");
    EXPECT_EQ(readFile(path), "[s]\r\nk=1\n[u]\rz=3\r");
}

TEST(IniFile, EmptySectionAtTheEndWithoutLineEnd) {
    TempDir dir;
    const std::string path = dir.file("a.ini");
    // [b] is the last line and has no end, so it gets CR LF before the new key is added; the
    // section is found despite the upper-case name.
    writeFile(path, "[a]\r\nx=1\r\n[b]");
    IniFile(path).writeString("B", "k", "v");
    EXPECT_EQ(readFile(path), "[a]\r\nx=1\r\n[b]\r\nk=v\r\n");
}

TEST(IniFile, MissingFileReadsEmptyAndAWriteCreatesIt) {
    TempDir dir;
    const std::string path = dir.file("new.ini");
    // With no file yet, reads give the default and removals do nothing, so no file is created.
    IniFile ini(path);
    EXPECT_EQ(ini.readString("s", "k", "dflt"), "dflt");
    EXPECT_FALSE(ini.sectionExists("s"));
    ini.eraseSection("s");
    ini.deleteKey("s", "k");
    EXPECT_FALSE(std::filesystem::exists(path));

    // The UTF-8 value is stored as the narrow code page's bytes produced by utf8ToNarrow, and
    // reading converts it back to UTF-8.
    ini.writeString("s", "k", "计量服务");
    // An empty value is written as k2= and read back as empty, not as the default.
    ini.writeString("s", "k2", "");
    EXPECT_EQ(readFile(path), "[s]\r\nk=" + utf8ToNarrow("计量服务") + "\r\nk2=\r\n");
    EXPECT_EQ(ini.readString("s", "k", ""), "计量服务");
    EXPECT_EQ(ini.readString("s", "k2", "dflt"), "");
}

TEST(IniFile, EveryCallSeesTheFileAsItIsNow) {
    TempDir dir;
    const std::string path = dir.file("a.ini");
    // reader exists before the file does and sees each later change, so nothing is cached between
    // calls.
    IniFile reader(path);
    writeFile(path, "[s]\nk=1\n");
    EXPECT_EQ(reader.readString("s", "k", ""), "1");
    writeFile(path, "[s]\nk=2\n");
    EXPECT_EQ(reader.readString("s", "k", ""), "2");
    IniFile(path).writeString("s", "k", "3");
    EXPECT_EQ(reader.readString("s", "k", ""), "3");
}

TEST(IniFile, ValuesReadQuotesOffAndCutAt2047) {
    TempDir dir;
    const std::string path = dir.file("v.ini");
    IniFile ini(path);
    // The quoted 2100 x's come back as 2047 x's; a cut made before unquoting would leave the
    // opening quote unmatched and kept, so the cut follows unquoting.
    const std::string x2100(2100, 'x');
    // The file holds the code page's bytes; a character may take more than one of them.
    const std::string wide = utf8ToNarrow("中");
    struct Case {
        std::string stored;
        std::string expected;
    };
    // Quotes are removed only when the same quote character opens and closes the trimmed value,
    // and only that outer pair; a lone quote is kept.
    const Case cases[] = {
        {"\"quoted\"", "quoted"},
        {"'single'", "single"},
        {"  \" inner blanks kept \"  ", " inner blanks kept "},
        {"\"\"", ""},
        {"\"mismatched'", "\"mismatched'"},
        {"\"", "\""},
        {"\"a\"b\"", "a\"b"},  // one pair only
        {std::string(2047, 'a'), std::string(2047, 'a')},
        {std::string(2048, 'a'), std::string(2047, 'a')},
        {"\"" + x2100 + "\"", std::string(2047, 'x')},
        // A cut inside a character drops the whole character.
        {std::string(2048 - wide.size(), 'a') + wide, std::string(2048 - wide.size(), 'a')},
        {std::string(2047 - wide.size(), 'a') + wide, std::string(2047 - wide.size(), 'a') + "中"},
    };
    // If the character takes n bytes, 2048-n a's plus it reach 2048 bytes, one past the limit, so
    // it is dropped; 2047-n a's plus it fit exactly and it reads back as UTF-8.
    for (const auto& c : cases) {
        writeFile(path, "[s]\r\nk=" + c.stored + "\r\n");
        EXPECT_EQ(ini.readString("s", "k", "<default>"), c.expected) << c.stored.substr(0, 40);
    }
}

TEST(IniFile, OddLinesDoNotDisturbReading) {
    TempDir dir;
    const std::string path = dir.file("odd.ini");
    const std::string content =
        "orphan=before any section\n"
        "[broken\n"
        "garbage without equals\n"
        "=no key\n"
        "\t[ spaced ]  \n"
        ";k=commented\n"
        "k=real\n";
    // The orphan key, the header without ], the line without =, the empty key and the line
    // starting with ; are all skipped; the indented, padded header still names section spaced.
    writeFile(path, content);
    IniFile ini(path);
    EXPECT_EQ(ini.readString("spaced", "k", ""), "real");
    EXPECT_EQ(ini.readString("broken", "k", "<default>"), "<default>");
    EXPECT_EQ(ini.readString("spaced", ";k", "<default>"), "<default>");
    // The write touches only k=real and keeps every odd line byte for byte.
    ini.writeString("spaced", "k", "new");
    EXPECT_EQ(readFile(path), replaced(content, "k=real\n", "k=new\n"));
}

TEST(IniFile, WriteRefusesWhatWouldBreakTheLines) {
    TempDir dir;
    const std::string path = dir.file("a.ini");
    writeFile(path, "[s]\r\nk=1\r\n");
    IniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each case would put a line break into the file, a ] into a header, an = into a key, or an
    // empty name; every one throws, and the file keeps its content.
    const Case cases[] = {
        {"s", "k", "1\r\n[veskComm]\r\nCommEnable=1"},
        {"s", "k", "a\nb"},
        {"s\nx", "k", "v"},
        {"s]x", "k", "v"},
        {"s", "a=b", "v"},
        {"s", "", "v"},
        {"", "k", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ini.writeString(c.section, c.key, c.value), IniWriteError) << c.value;
    }
    EXPECT_EQ(readFile(path), "[s]\r\nk=1\r\n");
}

TEST(IniFile, FailedWritesNameTheFileAndKeepItWhole) {
    TempDir dir;
    // A folder named folder.ini stands where the file is expected.
    std::filesystem::create_directories(dir.file("folder.ini"));
    const std::string paths[] = {
        dir.file("missing/a.ini"),  // folder not created for the file
        dir.file("folder.ini"),     // a folder stands where the file must go
        "/proc/vesk-ini-test.ini",  // a place nobody may create files, root included
    };
    for (const auto& path : paths) {
        try {
            IniFile(path).writeString("s", "k", "v");
            ADD_FAILURE() << "no error for " << path;
        } catch (const IniWriteError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    // A failed write does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_EQ(entriesIn(dir.path()), 1u);  // no temporary file left behind
    EXPECT_EQ(entriesIn(dir.file("folder.ini")), 0u);
    // Erasing on a path that is a folder throws even with nothing to erase, while reading it just
    // gives the default.
    EXPECT_THROW(IniFile(dir.file("folder.ini")).eraseSection("s"), IniWriteError);
    EXPECT_EQ(IniFile(dir.file("folder.ini")).readString("s", "k", "d"), "d");
}

TEST(IniFile, RewriteLeavesNoTemporaryAndKeepsPermissions) {
    TempDir dir;
    const std::string path = dir.file("a.ini");
    writeFile(path, "[s]\r\nk=1\r\n");
    namespace fs = std::filesystem;
    // Setting owner read and write explicitly makes the mode independent of the umask; the
    // rewritten file must keep exactly that mode.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    const fs::perms before = fs::status(path).permissions();
    IniFile(path).writeString("s", "k", "2");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_EQ(fs::status(path).permissions(), before);
}

}  // namespace
}  // namespace vesk
