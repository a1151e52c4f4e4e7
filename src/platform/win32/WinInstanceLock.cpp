#include <windows.h>
// windows.h first: the shell header needs its types.
#include <shlobj.h>

#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/win32/WideText.h"

namespace vesk {
namespace {

// A named mutex: the system drops it with its last handle, so a copy that crashed never
// blocks the next one. Without the Global\ prefix it belongs to the log-on session.
class MutexInstanceLock final : public InstanceLock {
  public:
    explicit MutexInstanceLock(const std::string& name) {
        mutex_ = CreateMutexW(nullptr, TRUE, win32::toWide(name).c_str());
        const DWORD cause = GetLastError();
        if (mutex_ == nullptr) {
            // Access denied included: an elevated copy or another program may own the name with
            // rights of its own. Ending here would leave the station with no supervisor at all,
            // so the program runs as the first copy.
            state_ = InstanceLockState::Unavailable;
            error_ = name + ": " + win32::systemMessage(cause);
            return;
        }
        if (cause == ERROR_ALREADY_EXISTS) {
            CloseHandle(mutex_);
            mutex_ = nullptr;
            state_ = InstanceLockState::HeldByAnother;
            return;
        }
        state_ = InstanceLockState::Acquired;
    }

    ~MutexInstanceLock() override {
        if (mutex_ != nullptr) {
            ReleaseMutex(mutex_);
            CloseHandle(mutex_);
        }
    }

    InstanceLockState state() const override { return state_; }
    const std::string& error() const override { return error_; }

  private:
    HANDLE mutex_ = nullptr;
    InstanceLockState state_ = InstanceLockState::Unavailable;
    std::string error_;
};

}  // namespace

// The user's local application data: other users cannot enter it.
std::string userRuntimeFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, folder)))
        return {};
    const std::string own = joinPath(win32::fromWide(folder), "veskCommStartup");
    return forceFolders(own) ? own : std::string();
}

std::unique_ptr<InstanceLock> takeInstanceLock(const std::string& name) {
    return std::make_unique<MutexInstanceLock>(name);
}

}  // namespace vesk
