# The Debian package of a station: the programs in one station folder, bin/ and Log/ beside
# them writable by the station group, a start at every desktop log-on and a menu entry.
# `cpack -G DEB` in a release build makes build/.../veskstation_<version>_<arch>.deb.

set(VESK_STATION_DIR /opt/veskStation)
set(VESK_STATION_GROUP veskstation)
set(package_in ${PROJECT_SOURCE_DIR}/packaging/linux)
set(package_out ${PROJECT_BINARY_DIR}/packaging)

configure_file(${package_in}/autostart.desktop.in ${package_out}/autostart/veskCommStartup.desktop
               @ONLY)
configure_file(${package_in}/menu.desktop.in ${package_out}/menu/veskCommStartup.desktop @ONLY)
configure_file(${package_in}/README.Debian.in ${package_out}/README.Debian @ONLY)
foreach(script postinst postrm)
    configure_file(${package_in}/${script}.in ${package_out}/control/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

# Files outside the station folder only go into the package, never into a plain
# `cmake --install --prefix DIR`.
install(FILES ${package_out}/autostart/veskCommStartup.desktop DESTINATION /etc/xdg/autostart
        COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${package_out}/menu/veskCommStartup.desktop DESTINATION /usr/share/applications
        COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${package_out}/README.Debian DESTINATION /usr/share/doc/veskstation
        COMPONENT desktop EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veskstation)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Weighbridge station supervisor and communication service")
set(CPACK_PACKAGE_DESCRIPTION
    "veskCommStartup keeps a truck weighbridge station's communication service veskComm.exe and its companion programs running, shows the live weight in a tray window and logs everything beside itself. veskComm.exe reads the weighing indicator on a serial port and serves the weight on http://127.0.0.1:44444/getdata.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${VESK_STATION_DIR})
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};desktop;/")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Weighbridge station team <station@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_out}/control/postinst
                                       ${package_out}/control/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
