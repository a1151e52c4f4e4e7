/*
 * Keeps station settings in bin/FormLayout.ini under a folder set once per process, which falls
 * back to the executable's folder on first use. ReadSiteValue upper-cases the section and key,
 * then reads, writes or deletes according to its mode. A delete leaves a marker in the section.
 * The next read of that section erases the whole section and reports nothing.
 */
#include "settings/UMyUtils.h"

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/IniFileEdit.h"
#include "platform/Text.h"

namespace vesk {
namespace {

constexpr const char* kSettingsFolder = "bin";
constexpr const char* kSettingsFile = "FormLayout.ini";
// This marker key and value mark a section as deleted, and readValue erases any section that holds
// the pair.
constexpr const char* kDeleteFlagKey = "!@#DelFlag";
constexpr const char* kDeleteFlagValue = "!@#123";

// The folder stays empty until InitSiteSettings runs, and siteSettingsPath fills it from the
// executable's folder on demand.
std::string& stationFolder() {
    static std::string folder;
    return folder;
}

bool readValue(IniFile& ini, const std::string& section, const std::string& key,
               std::string& value) {
    const std::string flag = trimText(ini.readString(section, kDeleteFlagKey, "0"));
    if (flag == kDeleteFlagValue) {
        ini.eraseSection(section);
        return false;
    }
    // Only an existing key is read, so on false the caller's value keeps the default it came with.
    if (!ini.valueExists(section, key))
        return false;
    value = trimText(ini.readString(section, key, value));
    return true;
}

// The key goes and the marker comes in one rewrite of the file.
bool deleteValue(IniFile& ini, const std::string& section, const std::string& key) {
    if (!ini.valueExists(section, key))
        return false;
    IniFileEdit edit(ini);
    edit.deleteKey(section, key);
    edit.writeString(section, kDeleteFlagKey, kDeleteFlagValue);
    edit.commit();
    return true;
}

}  // namespace

void InitSiteSettings(const std::string& exeFolder) {
    stationFolder() = exeFolder;
}

void InitSiteSettings() {
    InitSiteSettings(executableFolder());
}

std::string siteSettingsPath() {
    if (stationFolder().empty())
        InitSiteSettings();
    return joinPath(joinPath(stationFolder(), kSettingsFolder), kSettingsFile);
}

bool ReadSiteValue(std::string section, std::string key, std::string& value, int mode) {
    const std::string path = siteSettingsPath();
    if (!forceFolders(folderOf(path)) && mode == 0)
        return false;  // nothing to read; writes still go on to name the file in their error
    IniFile ini(path);
    // The section and key are upper-cased copies, so lookups ignore case: "Grid"/"Width" and
    // "GRID"/"WIDTH" name the same entry.
    section = toUpperAscii(section);
    key = toUpperAscii(key);
    switch (mode) {
        case 0:
            return readValue(ini, section, key, value);
        case 1:
            ini.writeString(section, key, value);
            return true;
        case 2:
            return deleteValue(ini, section, key);
        default:
            return false;
    }
}

}  // namespace vesk
