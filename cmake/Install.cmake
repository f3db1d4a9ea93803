# Installation and the Debian package: the program and its viewer in bin/,
# their manual pages in share/man/man1/, and the sample setup under
# share/doc/darudazo/examples/.
#
#   cmake --install build                  # into CMAKE_INSTALL_PREFIX (/usr/local)
#   cmake --install build --prefix DIR     # elsewhere
#   cd build && cpack -G DEB               # darudazo_VERSION_ARCH.deb, for /usr

include(GNUInstallDirs)

install(TARGETS darudazo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET bbslist)
  install(TARGETS bbslist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/man/darudazo.1 ${PROJECT_SOURCE_DIR}/man/bbslist.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The sample files are DOS files and are copied byte for byte; what the
# generator scripts leave behind when they run is not part of the sample.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN "__pycache__" EXCLUDE
        PATTERN "*.pyc" EXCLUDE
        PATTERN ".*" EXCLUDE)

set(DARUDAZO_PACKAGE_MAINTAINER "Darudazo maintainers <darudazo@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME darudazo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Darudazo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "adds the BBS systems of a FidoNet net to a Varnholt BBS list")
set(CPACK_PACKAGE_DESCRIPTION
    "darudazo reads the weekly FidoNet nodelist, picks out the nodes of the\n\
sysop's own net and appends them to bbslist.bbs, the BBS list of the\n\
Varnholt BBS package, and writes ANSI and plain text display lists of the\n\
systems added. It runs unattended, from cron after the weekly nodelist has\n\
arrived. The package includes bbslist, a viewer for the list file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DARUDAZO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The C and C++ run-time libraries the binaries need, found from the binaries
# themselves where the Debian tool for it is at hand.
find_program(DARUDAZO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DARUDAZO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)

if(DARUDAZO_TESTS)
  # Exit code 77 marks a test that cannot run here (a tool is missing).
  add_test(NAME install_layout
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install_layout.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  add_test(NAME man_pages
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/man_pages.sh ${PROJECT_SOURCE_DIR}/man)
  add_test(NAME deb_package
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/deb_package.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set_tests_properties(install_layout man_pages deb_package PROPERTIES
                       SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
