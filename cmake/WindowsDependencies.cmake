# The libraries of a Windows build, under the names the Linux build gets from its packages.
# Debian ships nlohmann/json and cpp-httplib as headers for the host; the headers alone are
# copied into the build tree, so the cross compiler never sees the host's other headers.
set(VESK_HOST_INCLUDE /usr/include)
set(VESK_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
file(COPY ${VESK_HOST_INCLUDE}/nlohmann DESTINATION ${VESK_CROSS_INCLUDE})
file(COPY ${VESK_HOST_INCLUDE}/httplib.h DESTINATION ${VESK_CROSS_INCLUDE})

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${VESK_CROSS_INCLUDE})

# cpp-httplib header-only over Winsock.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${VESK_CROSS_INCLUDE})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32 crypt32)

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
