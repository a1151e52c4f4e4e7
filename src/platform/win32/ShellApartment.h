#pragma once

namespace vesk::win32 {

// Puts the calling thread in a single-threaded COM apartment, once per thread. The shell may
// hand an "open" to extensions that are COM objects, and those need the caller's apartment to
// exist before the call; every thread that opens anything through the shell comes here first.
void enterShellApartment();

}  // namespace vesk::win32
