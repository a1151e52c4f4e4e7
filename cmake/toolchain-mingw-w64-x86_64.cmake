# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model, for std::thread).
set(VESK_MINGW_TRIPLET x86_64-w64-mingw32)
# The 64-bit loader itself: once 32-bit Wine is installed, the wine command starts the 32-bit
# loader first, which cannot use a prefix made before it was installed.
if(EXISTS /usr/lib/wine/wine64)
    set(VESK_WINE_LOADER /usr/lib/wine/wine64)
else()
    set(VESK_WINE_LOADER wine)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
