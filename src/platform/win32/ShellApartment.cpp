#include "platform/win32/ShellApartment.h"

#include <objbase.h>

namespace vesk::win32 {

void enterShellApartment() {
    // Kept for the thread's life: leaving it would pull the apartment from under extensions the
    // shell may still be running. A thread that chose another apartment itself keeps it.
    thread_local const HRESULT entered =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    static_cast<void>(entered);
}

}  // namespace vesk::win32
