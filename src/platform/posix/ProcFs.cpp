#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/posix/ProcFs.h"

namespace vesk::posix {
namespace {

// Reads at most `limit` bytes of a small procfs file relative to an open folder.
std::string readSmallFile(int folderFd, const std::string& relative, std::size_t limit) {
    const int fd = openat(folderFd, relative.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = read(fd, content.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    content.resize(filled);
    return content;
}

std::string lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The kernel marks the link of an executable that was replaced or removed on disk; the
// program still runs under its name (a companion updated in place must not look stopped).
std::string exeLinkName(int folderFd, const std::string& pid) {
    char target[4096];
    const ssize_t length = readlinkat(folderFd, (pid + "/exe").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    std::string_view link(target, static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (link.size() > deleted.size() && link.ends_with(deleted))
        link.remove_suffix(deleted.size());
    return lastComponent(link);
}

// The arguments the process was started with; a program may blank out arguments it rewrote.
std::vector<std::string> commandLine(int folderFd, const std::string& pid) {
    const std::string text = readSmallFile(folderFd, pid + "/cmdline", 4096);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        if (end > start)
            arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

struct StatLine {
    bool readable = false;
    char state = '?';
    std::string shortName;
};

// "pid (comm) S ...": comm may itself hold blanks and parentheses, so the last ')' ends it.
StatLine readStat(int folderFd, const std::string& pid) {
    const std::string stat = readSmallFile(folderFd, pid + "/stat", 512);
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    StatLine line;
    if (open == std::string::npos || close == std::string::npos || close < open ||
        close + 2 >= stat.size()) {
        return line;
    }
    line.readable = true;
    line.shortName = stat.substr(open + 1, close - open - 1);
    line.state = stat[close + 2];
    return line;
}

bool isProcessFolderName(std::string_view name, std::int64_t& pid) {
    if (name.empty())
        return false;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    return error == std::errc() && end == name.data() + name.size() && pid > 0;
}

// The kernel keeps 15 bytes of the started file's name; a shorter one is the whole name.
constexpr std::size_t kShortNameLimit = 15;

std::string_view lastNamePart(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool isWineLoader(std::string_view fileName) {
    return fileName == "wine" || fileName == "wine64" || fileName == "wine-preloader" ||
           fileName == "wine64-preloader";
}

// While Wine starts a program (its launcher script, its loader, its preloader), the program
// is the first argument after the loader's own path that is no loader itself.
std::optional<std::string> programStartedByWine(const std::vector<std::string>& arguments) {
    const auto isLoaderPath = [](const std::string& argument) {
        return isWineLoader(lastNamePart(argument));
    };
    auto loader = std::find_if(arguments.begin(), arguments.end(), isLoaderPath);
    if (loader == arguments.end())
        return std::nullopt;
    const auto program = std::find_if_not(loader, arguments.end(), isLoaderPath);
    if (program == arguments.end())
        return std::nullopt;
    return *program;
}

// The arguments that name the program although the process runs another file. The kernel
// hands a script's own path to its interpreter and names the process after that file, as
// Wine does once it runs a Windows program: an argument whose file name goes on where the
// cut-short kernel name stops is the whole name.
std::vector<std::string> programArguments(const std::vector<std::string>& arguments,
                                          const std::string& exeName,
                                          const std::string& shortName) {
    std::vector<std::string> found;
    if (shortName.size() >= kShortNameLimit) {
        for (const std::string& argument : arguments) {
            const std::string_view name = lastNamePart(argument);
            if (name.size() > shortName.size() && name.starts_with(shortName))
                found.push_back(argument);
        }
    }
    if (isWineLoader(exeName) || isWineLoader(shortName)) {
        if (auto program = programStartedByWine(arguments))
            found.push_back(std::move(*program));
    }
    return found;
}

// Names the process by the best name that can be read (the executable link, else argv[0],
// else the kernel's short name) and keeps every other name it goes by.
ProcessEntry nameProcess(std::int64_t pid, const std::string& exeLink,
                         const std::vector<std::string>& arguments, const StatLine& stat) {
    std::vector<std::string> names;
    if (!exeLink.empty())
        names.push_back(exeLink);
    if (!arguments.empty())
        names.push_back(arguments.front());
    for (std::string& name : programArguments(arguments, exeLink, stat.shortName))
        names.push_back(std::move(name));
    if (names.empty() || stat.shortName.size() < kShortNameLimit)
        names.push_back(stat.shortName);

    ProcessEntry entry{pid, names.front()};
    for (std::size_t i = 1; i < names.size(); ++i) {
        const auto& kept = entry.otherNames;
        if (names[i] != entry.exeName &&
            std::find(kept.begin(), kept.end(), names[i]) == kept.end())
            entry.otherNames.push_back(std::move(names[i]));
    }
    return entry;
}

}  // namespace

std::vector<ProcessEntry> listProcesses(const std::string& procRoot) {
    std::vector<ProcessEntry> entries;
    DIR* folder = opendir(procRoot.c_str());
    if (folder == nullptr)
        return entries;
    const int folderFd = dirfd(folder);
    while (const dirent* item = readdir(folder)) {
        std::int64_t pid = 0;
        if (!isProcessFolderName(item->d_name, pid))
            continue;
        const std::string name = item->d_name;
        const StatLine stat = readStat(folderFd, name);
        if (!stat.readable || stat.state == 'Z' || stat.state == 'X' || stat.state == 'x')
            continue;  // gone meanwhile, or exited and not yet reaped
        entries.push_back(
            nameProcess(pid, exeLinkName(folderFd, name), commandLine(folderFd, name), stat));
    }
    closedir(folder);
    return entries;
}

}  // namespace vesk::posix
