/*
 * Writes the page and reports only the changes between working and failing.
 */
#include "metrics/SupervisorTextfile.h"

#include <exception>

#include "platform/FileSystem.h"

namespace vesk {

std::optional<std::string> SupervisorTextfile::write(const std::string& folder,
                                                     const std::string& text) {
    const std::string path = joinPath(folder, kFileName);
    std::string failure;
    bool written = false;
    try {
        // replaceFileContent fills failure itself when it returns false.
        written = replaceFileContent(path, text, failure);
    } catch (const std::exception& e) {
        failure = e.what();  // a path the system cannot take, say
    }
    // No change of state: either written while not failing, or failing again; nothing is reported.
    if (written == !failing_)
        return std::nullopt;
    failing_ = !written;
    if (written)
        return "监控指标文件恢复写入：" + path;
    return "监控指标文件写入失败：" + path + "（" + failure + "），下次定时检查时再试";
}

}  // namespace vesk
