# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model, for std::thread).
set(VESK_MINGW_TRIPLET x86_64-w64-mingw32)
set(VESK_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
