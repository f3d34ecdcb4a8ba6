# The Debian package: `cmake --build build --target package` writes
# ferroquill_<version>-<release>_<arch>.deb into the build folder. The runtime dependencies come
# from dpkg-shlibdeps (package dpkg-dev), so they follow the libraries the program links.
set(FQ_PACKAGE_MAINTAINER "Ferroquill maintainers <maintainers@users.noreply.c-seed-db6ea1c4.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(FQ_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package")

set(CPACK_PACKAGE_NAME ferroquill)
set(CPACK_PACKAGE_VENDOR Tarnwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FQ_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy MySQL and MariaDB tables into DBF files")
# Lines as the control file wants them: at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Ferroquill copies data from a MySQL or MariaDB server, directly or through an"
  "SSH tunnel, into DBF table files with their memo files: dBase III, IV, V and"
  "VII, FoxPro 2, Visual FoxPro, HiPerSix, Codebase and Clipper."
  "A conversion is described in a session file and runs from a wizard in the"
  "main window or unattended from the command line, a batch file or a cron job."
  "Rows that fail are counted, logged and kept in a bad-record file.")
set(CPACK_STRIP_FILES ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${FQ_PACKAGE_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # QtKeychain opens libsecret when the keyring is first asked, so dpkg-shlibdeps cannot see it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libsecret-1-0)
  # The Wayland platform plugin is a separate package; without it Qt runs through XWayland.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS qt6-wayland)
  # The Task Scheduler window edits the user's crontab; the rest of the program runs without cron.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cron)
else()
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)

# A light check of the package in every test run: build it (a few seconds once the program is
# built) and look into it. scripts/check-deb installs it on a clean Debian 12.
if(BUILD_TESTING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_test(NAME package_contents
           COMMAND sh -c "rm -f \"$1\"/ferroquill_*.deb; out=$(\"$0\" --config \"$2\" -B \"$1\" 2>&1) || { echo \"$out\"; exit 1; }; exec \"$3\" \"$1\"/ferroquill_*.deb"
                   ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}/package-check ${PROJECT_BINARY_DIR}/CPackConfig.cmake
                   ${PROJECT_SOURCE_DIR}/scripts/lib/check-deb-contents)
  set_tests_properties(package_contents PROPERTIES LABELS package TIMEOUT 300)
endif()

# Debian's own check of the package: no error (no missing copyright file, changelog or manual
# page); and the manual page renders.
if(BUILD_TESTING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_program(LINTIAN lintian)
  if(LINTIAN)
    add_test(NAME package_lintian
             COMMAND sh -c "exec \"$0\" --fail-on error --suppress-tags-from-file /dev/null \"$1\"/ferroquill_*.deb"
                     ${LINTIAN} ${PROJECT_BINARY_DIR}/package-check)
    set_tests_properties(package_contents PROPERTIES FIXTURES_SETUP package_built)
    set_tests_properties(package_lintian PROPERTIES LABELS package TIMEOUT 300 FIXTURES_REQUIRED package_built)
  endif()
  add_test(NAME manual_page
           COMMAND sh -c "\"$0\" --man >\"$1\" && MANPAGER=cat MANWIDTH=100 man -l \"$1\" >\"$1.txt\" 2>&1 && grep -q 'write_session' \"$1.txt\" && ! grep -q 'warning:' \"$1.txt\""
                   $<TARGET_FILE:ferroquill> ${PROJECT_BINARY_DIR}/ferroquill.1)
  set_tests_properties(manual_page PROPERTIES TIMEOUT 60)
endif()
