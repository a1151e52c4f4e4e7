#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AppendFile.h"

namespace vesk {
namespace {

int openExisting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

}  // namespace

AppendFile::AppendFile(const std::string& path) {
    int fd = openExisting(path);
    if (fd < 0 && errno == ENOENT) {
        // Left to the umask, as any program's new file: on a station whose Log folder a group of
        // operators shares, the next operator must be able to append to today's file.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        createdNow_ = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = openExisting(path);  // another writer created it meanwhile
    }
    handle_ = fd;
}

std::optional<std::uint64_t> AppendFile::size() const {
    struct stat status {};
    if (!isOpen() || ::fstat(static_cast<int>(handle_), &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t AppendFile::writeSome(std::string_view data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t count =
            ::write(static_cast<int>(handle_), data.data() + written, data.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    return written;
}

bool AppendFile::truncateTo(std::uint64_t length) {
    return isOpen() && ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(length)) == 0;
}

bool AppendFile::close() {
    if (!isOpen())
        return false;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    return ::close(fd) == 0;
}

}  // namespace vesk
