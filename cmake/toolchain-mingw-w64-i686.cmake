# Cross build for 32-bit Windows (old Windows 7 stations) with Debian's MinGW-w64.
set(VESK_MINGW_TRIPLET i686-w64-mingw32)
set(VESK_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
