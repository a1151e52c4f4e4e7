/*
 * Turns a LaunchRefusal into one line of operator text. wordsFor picks the phrase for the reason,
 * and describeLaunchRefusal joins it with the refusal's subject and detail, using its own layout
 * for a few reasons.
 */
#include <string>

#include "proc/ProcessUtils.h"

namespace vesk {
namespace {

using Reason = LaunchRefusal::Reason;

// What went wrong, in the operator's words; the subject follows.
std::string_view wordsFor(Reason reason) {
    switch (reason) {
        case Reason::None:
            return {};
        case Reason::EmptyPath:
        case Reason::NotFound:
            return "文件不存在";
        case Reason::NoWorkFolder:
            return "工作目录无法进入";
        case Reason::NoPermission:
            return "没有执行权限";
        case Reason::NotExecutable:
            return "不是可执行的程序";
        case Reason::BeingWritten:
            return "文件正在被写入";
        case Reason::CannotCreateProcess:
            return "无法创建进程";
        case Reason::CannotOpen:
            return "无法打开";
        case Reason::NeedsWine:
            return "需要Wine才能运行Windows程序";
        case Reason::NoDesktopOpener:
            return "找不到桌面打开程序";
        case Reason::Raised:
            return "启动时出错";
        // CannotRun breaks out to the shared fallback phrase below.
        case Reason::CannotRun:
            break;
    }
    return "无法执行";
}

// Example: words W, subject prog.exe and detail denied give "W prog.exe (denied)". An empty
// subject or detail leaves out its space or parentheses.
std::string joined(std::string_view words, const std::string& subject, const std::string& detail) {
    std::string text(words);
    if (!subject.empty())
        text += " " + subject;
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

}  // namespace

std::string describeLaunchRefusal(const LaunchRefusal& refusal) {
    const std::string_view words = wordsFor(refusal.reason);
    switch (refusal.reason) {
        case Reason::None:
            return {};
        case Reason::EmptyPath:
            // An empty path has no subject to show, so a fixed detail replaces refusal.detail.
            return joined(words, {}, "路径为空");
        case Reason::NeedsWine:
            return joined(words, refusal.subject, "找不到 wine: " + refusal.detail);
        case Reason::NoDesktopOpener:
            // Here the detail comes before the subject, without parentheses.
            return std::string(words) + " " + refusal.detail + "，无法打开 " + refusal.subject;
        default:
            return joined(words, refusal.subject, refusal.detail);
    }
}

}  // namespace vesk
