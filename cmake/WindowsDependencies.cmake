# The libraries of a Windows build, under the names the Linux build gets from its packages.
# Debian ships nlohmann/json as a header for the host; the header alone is copied into the build
# tree, so the cross compiler never sees the host's other headers. Debian's cpp-httplib header
# leaves the implementation to a Linux library: scripts/install-cross-httplib.sh places the whole
# header of the same Debian source package.
set(VESK_HOST_INCLUDE /usr/include)
set(VESK_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
set(VESK_CROSS_HTTPLIB_HEADER /usr/local/share/vesk-cross/httplib.h
    CACHE FILEPATH "The whole cpp-httplib header for the Windows build")
if(NOT EXISTS ${VESK_CROSS_HTTPLIB_HEADER})
    message(FATAL_ERROR "${VESK_CROSS_HTTPLIB_HEADER} is missing: run scripts/install-deps.sh")
endif()
file(COPY ${VESK_HOST_INCLUDE}/nlohmann DESTINATION ${VESK_CROSS_INCLUDE})
file(COPY ${VESK_CROSS_HTTPLIB_HEADER} DESTINATION ${VESK_CROSS_INCLUDE})

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${VESK_CROSS_INCLUDE})

# cpp-httplib header-only over Winsock.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${VESK_CROSS_INCLUDE})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32 crypt32)

# PCRE2 (the service's frame patterns), linked statically from scripts/install-cross-pcre2.sh.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
    set(VESK_PCRE2_ARCH x86_64)
else()
    set(VESK_PCRE2_ARCH i686)
endif()
set(VESK_CROSS_PCRE2_DIR /usr/local/share/vesk-cross/pcre2-${VESK_PCRE2_ARCH}
    CACHE PATH "PCRE2 built for this Windows architecture")
if(NOT EXISTS ${VESK_CROSS_PCRE2_DIR}/lib/libpcre2-8.a)
    message(FATAL_ERROR "${VESK_CROSS_PCRE2_DIR} is missing: run scripts/install-deps.sh")
endif()
add_library(PkgConfig::PCRE2 STATIC IMPORTED)
set_target_properties(PkgConfig::PCRE2 PROPERTIES
    IMPORTED_LOCATION ${VESK_CROSS_PCRE2_DIR}/lib/libpcre2-8.a)
target_include_directories(PkgConfig::PCRE2 SYSTEM INTERFACE ${VESK_CROSS_PCRE2_DIR}/include)
target_compile_definitions(PkgConfig::PCRE2 INTERFACE PCRE2_STATIC)

# Windows 7 is the oldest station system: nothing newer is called unless loaded at run time.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)
# Each executable needs only the system's own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

# GoogleTest from Debian's source package, built with the cross compiler.
if(VESK_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # GoogleTest's own build already names its targets GTest::gtest, GTest::gmock and so on.
endif()

# GCC 12 at -O3 reports a memcpy overlap inside std::string that cannot happen (GCC bug
# 105329); it would stop every Release build that inserts into a string.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
endif()
