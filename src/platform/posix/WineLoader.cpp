#include "platform/posix/WineLoader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/FileSystem.h"
#include "platform/posix/ProgramSearch.h"

namespace vesk::posix {
namespace {

// The machine a Windows program is built for, from the file header its DOS header points to;
// 0 when the file is no complete Windows program.
std::uint16_t windowsProgramMachine(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char header[0x40] = {};
    std::uint16_t machine = 0;
    if (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
        const std::uint32_t peOffset = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 |
                                       static_cast<std::uint32_t>(header[0x3F]) << 24;
        unsigned char peHeader[6] = {};
        if (pread(fd, peHeader, sizeof peHeader, static_cast<off_t>(peOffset)) ==
                static_cast<ssize_t>(sizeof peHeader) &&
            peHeader[0] == 'P' && peHeader[1] == 'E' && peHeader[2] == 0 && peHeader[3] == 0)
            machine = static_cast<std::uint16_t>(peHeader[4] | peHeader[5] << 8);
    }
    close(fd);
    return machine;
}

constexpr std::uint16_t kMachineAmd64 = 0x8664;

}  // namespace

// Windows executables begin with the "MZ" of their DOS header.
bool isWindowsProgram(const std::string& path) {
    if (!fileExists(path))
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[2] = {};
    ssize_t got;
    do {
        got = read(fd, magic, sizeof magic);
    } while (got < 0 && errno == EINTR);
    close(fd);
    return got == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// Where 32-bit Wine is installed, its launcher hands a 64-bit program to a new 64-bit process
// and ends: for a moment no process bears the program's name, and a companion pass then would
// start it a second time. Wine's 64-bit loader runs such a program in the process it starts.
std::string wineLoaderFor(const std::string& program, std::string_view wineFolders) {
    if (windowsProgramMachine(program) == kMachineAmd64) {
        for (const char* loader : {"wine64", "../lib/wine/wine64"}) {
            std::string found = findInFolders(wineFolders, loader);
            if (!found.empty())
                return found;
        }
    }
    return findInFolders(wineFolders, "wine");
}

}  // namespace vesk::posix
