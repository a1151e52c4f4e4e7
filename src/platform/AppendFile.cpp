/*
 * Closes on destruction and keeps each appended record whole.
 */
#include "platform/AppendFile.h"

namespace vesk {

AppendFile::~AppendFile() {
    close();
}

bool AppendFile::isOpen() const {
    return handle_ != -1;
}

bool AppendFile::appendWhole(std::string_view record) {
    if (!isOpen())
        return false;
    const std::optional<std::uint64_t> start = size();
    if (!start)
        return false;
    if (writeSome(record) == record.size())
        return true;
    // Cuts back to the length before the write, so no partial record is left.
    truncateTo(*start);
    return false;
}

}  // namespace vesk
