# What `make install` puts below the prefix and what `make package` wraps into a Debian package:
# the door, the three tools under names of their own, the stand-ins, their manual pages, the
# README, the examples, and the package's copyright file and changelog. Included by the top CMakeLists.txt once every program is defined.

install(TARGETS boardkeep RUNTIME DESTINATION ${BK_INSTALL_BINDIR})
target_compile_definitions(boardkeep PRIVATE BK_BUILD_VERSION="${BK_BUILD_VERSION}")

# The tools keep their build names (the tests run them so); installed, each gets the door's name
# in front, so that nothing on the PATH can clash with them.
foreach(tool convmid convold listimport)
  if(TARGET ${tool})
    set(installed ${BK_INSTALL_BINDIR}/boardkeep-${tool})
    install(PROGRAMS $<TARGET_FILE:${tool}> DESTINATION ${BK_INSTALL_BINDIR}
            RENAME boardkeep-${tool})
    # install(TARGETS) strips its files for `cmake --install --strip` and the package; these are
    # installed under another name, so they are stripped here alike.
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
      endif()")
  endif()
endforeach()

foreach(stand_in dsz pkzip)
  if(TARGET ${stand_in})
    install(TARGETS ${stand_in} RUNTIME DESTINATION ${BK_INSTALL_STANDINDIR})
  endif()
endforeach()

# The manual pages of the door and the tools, compressed as Debian keeps manual pages (the web
# export installs its own).
find_program(BK_GZIP gzip REQUIRED)
set(man_pages "")
foreach(page boardkeep boardkeep-convmid boardkeep-convold boardkeep-listimport)
  set(man_page ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${man_page}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${BK_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/man/${page}.1 > ${man_page}
                     DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.1)
  list(APPEND man_pages ${man_page})
endforeach()
add_custom_target(man_page ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${BK_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${BK_INSTALL_DOCDIR})
# The copyright file (machine-readable form) and the changelog a Debian package carries; the
# changelog's entry names the build's version.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${BK_INSTALL_DOCDIR})
set(changelog_text ${CMAKE_BINARY_DIR}/generated/changelog)
set(changelog ${CMAKE_BINARY_DIR}/generated/changelog.gz)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${changelog_text} @ONLY)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${BK_GZIP} -9 -n -c ${changelog_text} > ${changelog}
                   DEPENDS ${changelog_text})
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${BK_INSTALL_DOCDIR})
# Whatever examples/ holds when the install runs.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples DESTINATION ${BK_INSTALL_DOCDIR} OPTIONAL
        USE_SOURCE_PERMISSIONS)

# `make package`: boardkeep_<version>_<arch>.deb in the build folder, installing to /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME boardkeep)
set(CPACK_PACKAGE_VERSION ${BK_BUILD_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "BoardKeep developers <boardkeep@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door keeping a shared list of bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION
    "BoardKeep is a door program for bulletin-board systems: started by the BBS
for one caller, it keeps a shared list of other BBSes that callers browse,
search, add to, edit and download as an archive over ZModem, YModem or
XModem, in ANSI colour or an art look, with a sysop's local screen, status
bar and setup menu. It reads the drop files of the common DOS and Linux
BBSes (DOOR.SYS, DOOR32.SYS, DORINFO1.DEF, CHAIN.TXT and others) and talks to
the caller on a serial port, on standard I/O or on a telnet socket. Also
included: the data converters, the text list importer, a checker of which
listed boards are up, and stand-ins for DSZ and PKZIP that run lrzsz and
zip.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries as dpkg-shlibdeps finds them, plus the programs the stand-ins run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lrzsz, zip, libsqlite3-0, libssh-4, libcurl4")
include(CPack)
