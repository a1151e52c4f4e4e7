#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// A file opened for appending records that must never be left half written: a record the disk
// takes only in part is cut back off, so the file keeps ending where the last whole record
// ended. Other programs may read the file while it is open.
class AppendFile {
  public:
    // Opens the file at path for appending, creating it when it is missing.
    explicit AppendFile(const std::string& path);
    ~AppendFile();

    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool isOpen() const;
    // True when opening created the file.
    bool createdNow() const { return createdNow_; }

    // Appends the record whole, or cuts the file back to where the record began and returns
    // false.
    bool appendWhole(std::string_view record);
    // The file's length in bytes; nullopt when it cannot be told.
    std::optional<std::uint64_t> size() const;
    // Cuts the file back to length bytes. True on success.
    bool truncateTo(std::uint64_t length);
    // True when the file was open and closed cleanly.
    bool close();

  private:
    // Writes as much of data as the disk takes; the count written.
    std::size_t writeSome(std::string_view data);

    std::intptr_t handle_ = -1;
    bool createdNow_ = false;
};

}  // namespace vesk
