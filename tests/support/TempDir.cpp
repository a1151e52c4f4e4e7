/*
 * Provides the temporary test folder and whole-file helpers. The constructor claims a randomly
 * named folder below the system temporary folder, file maps '/'-separated relative paths into it,
 * and the destructor gives the owner full access throughout before deleting the tree. readFile and
 * writeFile move files as raw bytes, and writeFile creates missing parent folders first.
 */
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/FileSystem.h"

namespace vesk::test {

// create_directory reports whether it made the folder, so a name another test took is skipped.
TempDir::TempDir() {
    // thread_local gives every thread its own seeded generator; names run from vesk-test-0 to
    // vesk-test-999999999.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("vesk-test-" + std::to_string(generator() % 1000000000ull));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate.string();
            return;
        }
    }
    // Reached after 100 names that either existed already or could not be created.
    throw std::runtime_error("no fresh temporary folder could be made");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; give write access back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Every step reports through ec, so the destructor never throws and anything it cannot remove
    // stays behind.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const {
    std::string native = relative;
    for (char& c : native) {
        if (c == '/')
            c = pathSeparator();
    }
    return joinPath(path_, native);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace vesk::test
