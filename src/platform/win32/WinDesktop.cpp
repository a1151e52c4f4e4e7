#include <windows.h>
// windows.h first: the shell header needs its types.
#include <shlobj.h>

#include "platform/Desktop.h"
#include "platform/win32/WideText.h"

namespace vesk {

std::string allUsersStartupFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(
            SHGetFolderPathW(nullptr, CSIDL_COMMON_STARTUP, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return win32::fromWide(folder);
}

}  // namespace vesk
