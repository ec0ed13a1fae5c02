# What the packages carry besides the programs (each program's CMakeLists.txt
# installs it into bin/), and the Debian package made by CPack:
#   cpack --config <build>/CPackConfig.cmake   (tools/package-deb.sh)
# The Windows installer and zip are made by tools/package-windows.sh.
include(GNUInstallDirs)

set(TAVEL_PUBLISHER "Tavel Tool maintainers" CACHE STRING "Who publishes the packages and the Windows executables")
set(TAVEL_CONTACT "maintainers@users.noreply.c-seed-b8421365.example" CACHE STRING "The packages' contact address")
set(TAVEL_COPYRIGHT_YEARS 2026)
set(TAVEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Installed files get these modes whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

if(UNIX AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING)
  install(FILES ${TAVEL_PACKAGING_DIR}/linux/tavel-tool.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TAVEL_PACKAGING_DIR}/icons/tavel-tool.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${TAVEL_PACKAGING_DIR}/icons/tavel-tool-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tavel-tool.png)
  endforeach()

  # Manual pages, gzipped as Debian wants them: tavel-tool's written, the
  # command line's and the simulator's made by help2man from their --help, so
  # that they never fall behind it.
  set(tavel_man ${CMAKE_BINARY_DIR}/man)
  set(tavel_man_pages ${tavel_man}/tavel-tool.1.gz)
  add_custom_command(OUTPUT ${tavel_man}/tavel-tool.1.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${tavel_man}
                     COMMAND gzip -9nc ${TAVEL_PACKAGING_DIR}/man/tavel-tool.1 > ${tavel_man}/tavel-tool.1.gz
                     DEPENDS ${TAVEL_PACKAGING_DIR}/man/tavel-tool.1 VERBATIM)
  find_program(TAVEL_HELP2MAN help2man)
  if(TAVEL_HELP2MAN)
    set(tavel_help2man ${TAVEL_HELP2MAN} --no-info --no-discard-stderr --section 1)
    add_custom_command(OUTPUT ${tavel_man}/tavel-cli.1.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${tavel_man}
                       COMMAND ${tavel_help2man} --name "command line of the Tavel sensors' service tool"
                               --include ${TAVEL_PACKAGING_DIR}/man/tavel-cli.h2m --output ${tavel_man}/tavel-cli.1
                               $<TARGET_FILE:tavel-cli>
                       COMMAND gzip -9nf ${tavel_man}/tavel-cli.1
                       DEPENDS tavel-cli ${TAVEL_PACKAGING_DIR}/man/tavel-cli.h2m VERBATIM)
    list(APPEND tavel_man_pages ${tavel_man}/tavel-cli.1.gz)
    if(TAVEL_BUILD_SIMULATOR)
      add_custom_command(OUTPUT ${tavel_man}/tavel-sensor-sim.1.gz
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${tavel_man}
                         COMMAND ${tavel_help2man} --name "simulator of a Tavel sensor's loader on a serial line"
                                 --version-string ${TAVEL_VERSION} --include
                                 ${TAVEL_PACKAGING_DIR}/man/tavel-sensor-sim.h2m --output
                                 ${tavel_man}/tavel-sensor-sim.1 $<TARGET_FILE:tavel-sensor-sim>
                         COMMAND gzip -9nf ${tavel_man}/tavel-sensor-sim.1
                         DEPENDS tavel-sensor-sim ${TAVEL_PACKAGING_DIR}/man/tavel-sensor-sim.h2m VERBATIM)
      list(APPEND tavel_man_pages ${tavel_man}/tavel-sensor-sim.1.gz)
    endif()
  else()
    message(STATUS "help2man not found: the package leaves out the manual pages of tavel-cli and tavel-sensor-sim")
  endif()
  add_custom_target(tavel_man_pages ALL DEPENDS ${tavel_man_pages})
  install(FILES ${tavel_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The documents: a native package's changelog is changelog.gz.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                     COMMAND gzip -9nc ${TAVEL_PACKAGING_DIR}/changelog > ${CMAKE_BINARY_DIR}/doc/changelog.gz
                     DEPENDS ${TAVEL_PACKAGING_DIR}/changelog VERBATIM)
  add_custom_target(tavel_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${TAVEL_PACKAGING_DIR}/linux/copyright
                ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavel-tool)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavel-tool)
set(CPACK_PACKAGE_VENDOR ${TAVEL_PUBLISHER})
set(CPACK_PACKAGE_VERSION ${TAVEL_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAVEL_PUBLISHER} <${TAVEL_CONTACT}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for Tavel field sensors on a serial line")
# Below the summary, laid out as dpkg shows it: short lines, paragraphs apart.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Tavel Tool configures Tavel field sensors wired to the PC over a"
       "half-duplex serial line while their loader is active: interval, FULL"
       "signal, reduced power, device ID, clock settings, extended parameters,"
       "link test and firmware upload."
       ""
       "This package holds the window (tavel-tool), the command line for"
       "scripts (tavel-cli) and a simulator of a sensor's loader on a"
       "pseudo-terminal (tavel-sensor-sim)."
       ""
       "Serial ports need membership of the dialout group:"
       "sudo usermod -aG dialout $USER, then log in again.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's font stands in for "MS Sans Serif"; without it DejaVu does.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TAVEL_PACKAGING_DIR}/linux/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(tavel_deb_arch amd64)
find_program(TAVEL_DPKG dpkg)
if(TAVEL_DPKG)
  execute_process(COMMAND ${TAVEL_DPKG} --print-architecture OUTPUT_VARIABLE tavel_deb_arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${tavel_deb_arch})
# Debian keeps the '+' of a version in the file name.
set(CPACK_DEBIAN_FILE_NAME "${CPACK_PACKAGE_NAME}_${TAVEL_VERSION}_${tavel_deb_arch}.deb")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
