#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

namespace vesk {

char pathSeparator() {
    return '/';
}

bool flushToDisk(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = fsync(fd) == 0;
    close(fd);
    return flushed;
}

namespace {

// The owner first: changing it may clear the set-id bits that the mode then puts back. Only the
// administrator may give a file away; anyone may keep the group when they belong to it, and
// failing both the new file stays the writer's own.
void takeOverOwnerAndMode(const std::string& replacement, const struct stat& old) {
    [[maybe_unused]] const bool owned =
        chown(replacement.c_str(), old.st_uid, old.st_gid) == 0 ||
        chown(replacement.c_str(), static_cast<uid_t>(-1), old.st_gid) == 0;
    chmod(replacement.c_str(), old.st_mode & 07777);
}

}  // namespace

bool moveFileOver(const std::string& replacement, const std::string& target, std::string& failure) {
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        takeOverOwnerAndMode(replacement, old);
    if (rename(replacement.c_str(), target.c_str()) != 0) {
        failure = std::strerror(errno);
        unlink(replacement.c_str());
        return false;
    }
    const std::string folder = folderOf(target);
    flushToDisk(folder.empty() ? "." : folder);  // makes the rename itself durable
    return true;
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return ".";
    return folderOf(std::string(buffer, static_cast<std::size_t>(length)));
}

}  // namespace vesk
