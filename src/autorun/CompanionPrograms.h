#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace vesk {

// The companion programs the station can start and keep running, in the order of their
// sections in AutoRunConfig.ini (which is not the order on the settings page).
enum class CompanionId { AutoWeight, AutoDoor, MonitorCentor, AutoBelt, Nginx, CarCamera };

// Each companion's switch and path, as the configuration stores them and the settings page
// shows them.
struct CompanionSwitches {
    bool autoWeightEnable = false;
    std::string autoWeightPath;
    bool autoDoorEnable = false;
    std::string autoDoorPath;
    bool monitorCentorEnable = false;
    std::string monitorCentorPath;
    bool autoBeltEnable = false;
    std::string autoBeltPath;
    bool nginxEnable = false;
    std::string nginxPath;
    bool carCameraEnable = false;
    std::string carCameraPath;
};

// Where a companion's row stands on the settings page, in the page's own units.
struct SettingsRowPlace {
    enum Group { Tools, Weighing } group;
    int checkLeft;
    int checkWidth;
    int top;
};

// Everything the station knows about one companion program.
struct CompanionProgram {
    CompanionId id;
    int code;  // selects the program in a read, write or start mode
    bool CompanionSwitches::*enabled;
    std::string CompanionSwitches::*path;

    // AutoRunConfig.ini: the section, and the prefix of its "Enable", "Path", "UpdateTime" keys.
    const char* section;
    const char* keyPrefix;

    // Looked for among the running processes whatever file the path names, so that a
    // companion started by hand from another folder is not started twice.
    const char* exeName;

    // How the configuration summaries name the program, and how the companion pass names it.
    const char* configFragment;
    const char* passFragment;

    // The Save's messages for a switched-on row whose path is blank or names no file.
    const char* emptyPathMessage;
    const char* missingPathMessage;

    // The settings page: the row's control name (its check box, edit, label and "选" button
    // append "Enable", "Path", "PathLabel", "PathBtn"), captions and place, and the button that
    // fills in the station's own folder (none for programs that do not ship with the station).
    const char* controlName;
    const char* enableCaption;
    const char* pathCaption;
    SettingsRowPlace place;
    const char* defaultPathButtonName;
    const char* defaultPathButtonCaption;
};

inline constexpr CompanionProgram kCompanionPrograms[] = {
    {CompanionId::AutoWeight,
     2,
     &CompanionSwitches::autoWeightEnable,
     &CompanionSwitches::autoWeightPath,
     "veskAutoWeight",
     "AutoWeight",
     "veskAutoWeight.exe",
     ",计量服务(veskAutoWeight)",
     ",计量服务(veskWeight)",
     "计量服务(veskAutoWeight)自启动，绝对路径不能为空！",
     "计量服务(veskAutoWeight)自启动，绝对路径不存在！错误",
     "edt_autoWeight",
     "过磅启动",
     "weight路径",
     {SettingsRowPlace::Weighing, 40, 88, 26},
     "BtnWeight",
     "同计量"},
    {CompanionId::AutoDoor,
     3,
     &CompanionSwitches::autoDoorEnable,
     &CompanionSwitches::autoDoorPath,
     "veskAutoDoor",
     "AutoDoor",
     "veskAutoDoor.exe",
     ",门禁服务(veskAutoDoor)",
     ",门禁服务(veskAutoDoor)",
     "门禁服务(veskAutoDoor)自启动，绝对路径不能为空！",
     "门禁服务(veskAutoDoor)自启动，绝对路径不存在！错误",
     "edt_autoDoor",
     "门禁启动",
     "door路径",
     {SettingsRowPlace::Weighing, 40, 100, 66},
     "BtnDoor",
     "同门禁"},
    {CompanionId::MonitorCentor,
     4,
     &CompanionSwitches::monitorCentorEnable,
     &CompanionSwitches::monitorCentorPath,
     "veskMonitorCentor",
     "MonitorCentor",
     "veskMonitorCentor.exe",
     ",监控中心服务(veskMonitorCentor)",
     ",监控中心服务(veskMonitorCentor)",
     "监控中心服务(veskMonitorCentor)自启动，绝对路径不能为空！",
     "监控中心服务(veskMonitorCentor)自启动，绝对路径不存在！错误",
     "edt_monitorCentor",
     "监控中心启动",
     "大厅路径",
     {SettingsRowPlace::Weighing, 40, 121, 106},
     "BtnMonitorCentor",
     "同监控厅"},
    {CompanionId::AutoBelt,
     5,
     &CompanionSwitches::autoBeltEnable,
     &CompanionSwitches::autoBeltPath,
     "veskAutoBelt",
     "AutoBelt",
     "veskAutoBelt.exe",
     ",流量秤服务(veskAutoBelt)",
     ",流量秤服务(veskAutoBelt)",
     "流量秤服务(veskAutoBelt)自启动，绝对路径不能为空！",
     "流量秤服务(veskAutoBelt)自启动，绝对路径不存在！错误",
     "edt_autoBelt",
     "流量秤启动",
     "belt路径",
     {SettingsRowPlace::Weighing, 40, 100, 146},
     "BtnBelt",
     "同流量秤"},
    {CompanionId::Nginx,
     11,
     &CompanionSwitches::nginxEnable,
     &CompanionSwitches::nginxPath,
     "nginx",
     "Nginx",
     "nginx.exe",
     ",Nginx",
     ",Nginx服务",
     "nginx自启动，绝对路径不能为空！",
     "nginx自启动，绝对路径不存在！错误",
     "edt_nginx",
     "Nginx启动",
     "Nginx路径",
     {SettingsRowPlace::Tools, 50, 100, 26},
     nullptr,
     nullptr},
    {CompanionId::CarCamera,
     99,
     &CompanionSwitches::carCameraEnable,
     &CompanionSwitches::carCameraPath,
     "carCamera",
     "CarCamera",
     "carCamera.exe",
     ",CarCamera",
     ",CarCamera服务",
     "抓拍服务自启动，绝对路径不能为空！",
     "抓拍服务自启动，绝对路径不存在！错误",
     "edt_carCamera",
     "抓拍启动",
     "抓拍路径",
     {SettingsRowPlace::Tools, 50, 100, 66},
     nullptr,
     nullptr},
};

inline constexpr std::size_t kCompanionCount = std::size(kCompanionPrograms);

constexpr bool companionsInIdOrder() {
    for (std::size_t i = 0; i < kCompanionCount; ++i) {
        if (static_cast<std::size_t>(kCompanionPrograms[i].id) != i)
            return false;
    }
    return true;
}
static_assert(companionsInIdOrder(), "companionProgram() indexes the table by id");

constexpr const CompanionProgram& companionProgram(CompanionId id) {
    return kCompanionPrograms[static_cast<std::size_t>(id)];
}

// The default-path button sits level with its row's check box.
constexpr int defaultPathButtonTop(const SettingsRowPlace& place) {
    return place.top + 4;
}

}  // namespace vesk
