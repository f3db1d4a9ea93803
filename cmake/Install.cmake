# Installation and the Debian package: the program and its viewer in bin/,
# the program's plugin for archives in lib/<triplet>/darudazo/ (the library
# directory of GNUInstallDirs), their manual pages (gzipped) in
# share/man/man1/ and that of the configuration file in share/man/man5/, and under
# share/doc/darudazo/ the copyright and changelog, the sample setup in
# examples/ and the weekly run for systemd and cron in examples/weekly/.
#
#   cmake --install build                  # into CMAKE_INSTALL_PREFIX (/usr/local)
#   cmake --install build --prefix DIR     # elsewhere
#   cd build && cpack -G DEB               # darudazo_VERSION-RELEASE_ARCH.deb, for /usr

include(GNUInstallDirs)

install(TARGETS darudazo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The plugin that reads archives, private to the program, which finds it
# from its own place (see CMakeLists.txt); a shared object is not executable.
# A build without libarchive has none.
if(TARGET darudazo_unpack)
  install(TARGETS darudazo_unpack LIBRARY DESTINATION ${darudazo_unpack_installed_dir}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
if(TARGET bbslist)
  install(TARGETS bbslist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages and the changelog are installed gzipped, as Debian wants
# them; -n keeps the name and time out of the archive, so that two builds
# give the same bytes.
find_program(DARUDAZO_GZIP gzip REQUIRED)
function(darudazo_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${DARUDAZO_GZIP} -9 -n -c ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${source}"
                     VERBATIM)
endfunction()
# Each page goes into the directory of its section: the programs into man1,
# the configuration file's format into man5.
set(darudazo_gzipped_pages)
foreach(page darudazo.1 bbslist.1 darudazo.cfg.5)
  darudazo_gzip(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz)
  list(APPEND darudazo_gzipped_pages ${PROJECT_BINARY_DIR}/man/${page}.gz)
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
set(darudazo_changelog ${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz)
darudazo_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${darudazo_changelog})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/doc)
add_custom_target(darudazo_gzipped_docs ALL DEPENDS ${darudazo_gzipped_pages} ${darudazo_changelog})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${darudazo_changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME darudazo)

# The sample files are DOS files and are copied byte for byte; what the
# generator scripts leave behind when they run is not part of the sample.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN "__pycache__" EXCLUDE
        PATTERN "*.pyc" EXCLUDE
        PATTERN ".*" EXCLUDE)

# The weekly run names the installed program by its full path, which is
# known only when installing: cmake --install --prefix and cpack choose it
# then, so the templates are filled in straight into the destination. The
# template units, one instance per board, go where the user manager and the
# system manager look for the units of packages; the examples for a unit of
# one's own and for cron go with the documentation.
set(darudazo_weekly_source ${PROJECT_SOURCE_DIR}/packaging/weekly)
set(darudazo_weekly_destination ${CMAKE_INSTALL_DOCDIR}/examples/weekly)
set(DARUDAZO_SYSTEMD_UNIT_DIR "lib/systemd" CACHE PATH
    "Where the user/ and system/ directories of the weekly template units go, under the prefix")
install(FILES ${darudazo_weekly_source}/darudazo.timer ${darudazo_weekly_source}/darudazo.env
        DESTINATION ${darudazo_weekly_destination})
install(FILES ${darudazo_weekly_source}/darudazo@.timer DESTINATION ${DARUDAZO_SYSTEMD_UNIT_DIR}/user)
install(FILES ${darudazo_weekly_source}/darudazo@.timer DESTINATION ${DARUDAZO_SYSTEMD_UNIT_DIR}/system)
install(CODE "
  set(DARUDAZO_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/darudazo\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(DARUDAZO_BINARY \"${CMAKE_INSTALL_BINDIR}/darudazo\")
  endif()
  set(darudazo_unit_root \"${DARUDAZO_SYSTEMD_UNIT_DIR}\")
  if(NOT IS_ABSOLUTE \"\${darudazo_unit_root}\")
    set(darudazo_unit_root \"\${CMAKE_INSTALL_PREFIX}/\${darudazo_unit_root}\")
  endif()
  foreach(darudazo_unit
          \"darudazo.service;\${CMAKE_INSTALL_PREFIX}/${darudazo_weekly_destination}/darudazo.service\"
          \"darudazo.crontab;\${CMAKE_INSTALL_PREFIX}/${darudazo_weekly_destination}/darudazo.crontab\"
          \"user/darudazo@.service;\${darudazo_unit_root}/user/darudazo@.service\"
          \"system/darudazo@.service;\${darudazo_unit_root}/system/darudazo@.service\")
    list(GET darudazo_unit 0 darudazo_source)
    list(GET darudazo_unit 1 darudazo_target)
    set(darudazo_target \"\$ENV{DESTDIR}\${darudazo_target}\")
    message(STATUS \"Installing: \${darudazo_target}\")
    configure_file(\"${darudazo_weekly_source}/\${darudazo_source}.in\" \"\${darudazo_target}\" @ONLY)
  endforeach()
")

# The maintainer is whoever builds the package: DEBFULLNAME and DEBEMAIL,
# as the Debian tools read them, unless the cache variable is given.
set(darudazo_default_maintainer "The Darudazo developers <darudazo@example.org>")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(darudazo_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(darudazo_default_maintainer "$ENV{DEBEMAIL}")
  endif()
endif()
set(DARUDAZO_PACKAGE_MAINTAINER "${darudazo_default_maintainer}"
    CACHE STRING "The Maintainer field of the Debian package")

# The package's version is the program's and the revision of its packaging;
# the top entry of the changelog must name both.
set(darudazo_package_release 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog darudazo_changelog_top LIMIT_COUNT 1)
if(NOT darudazo_changelog_top MATCHES "^darudazo \\(${PROJECT_VERSION}-${darudazo_package_release}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with '${darudazo_changelog_top}', "
                      "not with an entry for ${PROJECT_VERSION}-${darudazo_package_release}")
endif()

set(CPACK_PACKAGE_NAME darudazo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Darudazo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "adds the BBS systems of a FidoNet net to a Varnholt BBS list")
set(CPACK_PACKAGE_DESCRIPTION
    "darudazo reads the weekly FidoNet nodelist, picks out the nodes of the\n\
sysop's own net and appends them to bbslist.bbs, the BBS list of the\n\
Varnholt BBS package, and writes ANSI and plain text display lists of the\n\
systems added. It runs unattended, once a week from a systemd timer or\n\
from cron; examples of both are included.\n\
.\n\
The package also holds bbslist, which shows the BBS list file as a table\n\
and the display lists as a caller of the BBS sees them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${darudazo_package_release})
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
# The package reads archives: a build without libarchive makes none.
if(TARGET darudazo_unpack)
  include(CPack)
endif()

if(DARUDAZO_TESTS)
  # Exit code 77 marks a test that cannot run here (a tool is missing).
  add_test(NAME install_layout
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install_layout.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${darudazo_unpack_installed_dir})
  add_test(NAME man_pages
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/man_pages.sh ${PROJECT_SOURCE_DIR}/man)
  add_test(NAME deb_package
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/deb_package.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${darudazo_unpack_installed_dir})
  add_test(NAME weekly_units
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/weekly_units.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  # A build without libarchive and without the test framework, in a build
  # directory of its own.
  add_test(NAME build_prerequisites
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/build_prerequisites.sh
                   ${PROJECT_BINARY_DIR}/no-archives ${PROJECT_SOURCE_DIR} ${CMAKE_COMMAND})
  # Lints the package a user builds: from a Release build of its own.
  add_test(NAME lintian_package
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/lintian_package.sh
                   ${PROJECT_BINARY_DIR}/lintian-release ${PROJECT_SOURCE_DIR} ${CMAKE_COMMAND})
  # The label lets the quick run leave them out: ctest -LE package.
  set_tests_properties(install_layout man_pages deb_package weekly_units lintian_package build_prerequisites PROPERTIES
                       SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS package)
  set_tests_properties(lintian_package PROPERTIES TIMEOUT 900)
endif()
