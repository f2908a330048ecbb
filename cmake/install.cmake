# What `cmake --install` puts in place (GNUInstallDirs), and the Debian
# package that `cpack -G DEB` makes of it. KESTO_INSTALL, KESTO_MAN_PAGES and
# KESTO_PACKAGE (on in a tree of its own, off as a subproject) choose.
if(NOT KESTO_INSTALL)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every program of tools/, with a man page that help2man makes from its
# --help and --version.
if(KESTO_MAN_PAGES)
  find_program(KESTO_HELP2MAN help2man DOC "help2man, which makes the tools' man pages")
endif()
if(KESTO_MAN_PAGES AND NOT KESTO_HELP2MAN)
  message(WARNING "help2man not found: the tools' man pages are not made "
    "(Debian: apt-get install help2man)")
endif()
# The pages' date: SOURCE_DATE_EPOCH when given, else the commit's time, so that
# the same sources give the same pages on any day.
set(KESTO_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT KESTO_SOURCE_DATE_EPOCH)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE KESTO_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
endif()
if(KESTO_HELP2MAN AND NOT KESTO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(WARNING "no SOURCE_DATE_EPOCH and no commit time: the man pages carry today's date")
  set(KESTO_SOURCE_DATE_EPOCH "")
endif()
# help2man's NAME line of each tool, and what it runs for the text: devpath's
# page holds every command in full, where --help lists them.
set(KESTO_MAN_HELP_devpath "help --all")
set(KESTO_MAN_NAME_devpath "convert UEFI device paths between binary and text, list boot entries")
set(KESTO_MAN_NAME_asf-sim "run the ASF! table driver on a simulated platform")
set(KESTO_MAN_NAME_asf-table "decode and check an ACPI ASF! table, from a running system or a dump")
# Debian wants pages compressed, without a name or time in the header.
find_program(KESTO_GZIP gzip REQUIRED)
set(KESTO_MAN_PAGES "")
foreach(tool_dir IN LISTS KESTO_TOOL_DIRS)
  get_filename_component(tool ${tool_dir} NAME)
  if(NOT TARGET ${tool})
    continue()
  endif()
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(KESTO_HELP2MAN)
    set(name "${KESTO_MAN_NAME_${tool}}")
    if(NOT name)
      set(name "a tool of Kesto")
    endif()
    set(help "${KESTO_MAN_HELP_${tool}}")
    if(NOT help)
      set(help "--help")
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${tool}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KESTO_SOURCE_DATE_EPOCH}
              ${KESTO_HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${name}
              --help-option=${help} --output=${page}
              $<TARGET_FILE:${tool}>
      COMMAND ${KESTO_GZIP} -9nkf ${page}
      DEPENDS ${tool}
      COMMENT "Making the man page ${tool}.1"
      VERBATIM)
    list(APPEND KESTO_MAN_PAGES ${page}.gz)
  endif()
endforeach()
if(KESTO_MAN_PAGES)
  add_custom_target(man_pages ALL DEPENDS ${KESTO_MAN_PAGES})
  install(FILES ${KESTO_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The driver image, where the installed asf-sim looks for it.
if(KESTO_IMAGE_BUILT)
  install(FILES ${KESTO_IMAGE_PATH} DESTINATION ${CMAKE_INSTALL_LIBDIR}/kesto)
endif()

# The C library: header, both libraries (the shared one with its links),
# pkg-config file and CMake package.
install(FILES ${PROJECT_SOURCE_DIR}/include/kesto/devpath.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kesto)
install(TARGETS kesto-devpath kesto-devpath-static EXPORT KestoDevpathTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The .pc file finds the prefix from its own place, so it stays right for any
# --prefix given at install time.
set(KESTO_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KESTO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH KESTO_PC_UP /root/${KESTO_PC_DIR} /root)
  string(REGEX REPLACE "/$" "" KESTO_PC_UP "${KESTO_PC_UP}")
  set(KESTO_PC_PREFIX "\${pcfiledir}/${KESTO_PC_UP}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kesto-devpath.pc.in
  ${PROJECT_BINARY_DIR}/kesto-devpath.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kesto-devpath.pc DESTINATION ${KESTO_PC_DIR})

set(KESTO_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KestoDevpath)
install(EXPORT KestoDevpathTargets NAMESPACE Kesto:: DESTINATION ${KESTO_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestoDevpathConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestoDevpathConfig.cmake INSTALL_DESTINATION ${KESTO_CMAKE_PACKAGE_DIR})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestoDevpathConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestoDevpathConfig.cmake
  ${PROJECT_BINARY_DIR}/KestoDevpathConfigVersion.cmake DESTINATION ${KESTO_CMAKE_PACKAGE_DIR})

# The licence under the name and in the place Debian gives it.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(KESTO_PACKAGE_MAINTAINER "The Kesto authors <kesto@example.org>" CACHE STRING
  "The Debian package's Maintainer and its changelog's signature: NAME <ADDRESS>")
# A native package's changelog, in Debian's form, pointing at CHANGELOG.md.
if(KESTO_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} ${KESTO_SOURCE_DATE_EPOCH})
endif()
string(TIMESTAMP KESTO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog CONTENT
  "kesto (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; CHANGELOG.md lists the changes.

 -- ${KESTO_PACKAGE_MAINTAINER}  ${KESTO_CHANGELOG_DATE}
")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${KESTO_GZIP} -9nkf changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT KESTO_PACKAGE)
  return()
endif()
# cpack -G DEB: kesto_VERSION_ARCH.deb, its dependencies found by
# dpkg-shlibdeps from what the programs and the library link.
set(CPACK_PACKAGE_NAME kesto)
set(CPACK_PACKAGE_VENDOR "The Kesto authors")
set(CPACK_PACKAGE_CONTACT "${KESTO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "ASF! table driver for UEFI, its simulator, and a device-path text library")
# Lines shorter than 80 characters, as lintian wants them.
set(CPACK_PACKAGE_DESCRIPTION
  "asf-sim runs the ASF! table driver image (asf-driver.efi, installed beside
it) on a simulated platform; devpath converts UEFI device paths between their
binary form and the text notation and lists boot entries; libkesto-devpath is
the same conversion as a C library, with its header, pkg-config file and CMake
package, and kesto.devpath the library from Python.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The shared library's cache is refreshed by dpkg's ldconfig trigger.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/triggers CONTENT "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
# kesto.devpath; dpkg-shlibdeps adds what the programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
set(CPACK_STRIP_FILES ON)
include(CPack)

# Installs into a fresh prefix and uses the result from outside the tree, then
# checks the package (tests/checks/install_consumer.sh). The sanitizer build's
# programs and libraries need their runtime, so only the plain build does it.
if(BUILD_TESTING AND NOT KESTO_SANITIZERS AND KESTO_MAN_PAGES)
  add_test(NAME install_consumer
    COMMAND ${PROJECT_SOURCE_DIR}/tests/checks/install_consumer.sh ${PROJECT_SOURCE_DIR}
            ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_COMMAND}
            ${CMAKE_CPACK_COMMAND} ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER}
            "${KESTO_SOURCE_DATE_EPOCH}")
  set_tests_properties(install_consumer PROPERTIES LABELS package)
endif()
