# The C API of the device-path library (include/kesto/devpath.h), for programs
# outside the tree: libkesto-devpath.so.0 and libkesto-devpath.a. Both hold
# their own build of the core's text library, with the pool over malloc
# (capi/malloc_pool.cpp in place of base/boot_services_pool.cpp), and the
# converter's shared conversion code, so their results are the converter's.
# Everything is hidden but the API.
include(GNUInstallDirs)

set(KESTO_DEVPATH_CORE_SOURCES ${KESTO_CORE_SOURCES})
list(FILTER KESTO_DEVPATH_CORE_SOURCES EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/asf/|/base/boot_services_pool\\.cpp$")
set(KESTO_DEVPATH_HOST_SOURCES
  ${PROJECT_SOURCE_DIR}/capi/devpath.cpp
  ${PROJECT_SOURCE_DIR}/capi/malloc_pool.cpp
  ${PROJECT_SOURCE_DIR}/host/devpath/device_path_conversion.cpp
  ${PROJECT_SOURCE_DIR}/host/devpath/device_path_listing.cpp
  ${PROJECT_SOURCE_DIR}/host/text/text_encoding.cpp)

add_library(kesto_devpath_core OBJECT ${KESTO_DEVPATH_CORE_SOURCES})
target_link_libraries(kesto_devpath_core PRIVATE kesto_freestanding)
add_library(kesto_devpath_host OBJECT ${KESTO_DEVPATH_HOST_SOURCES})
target_link_libraries(kesto_devpath_host PRIVATE kesto_version kesto_flags)
foreach(part IN ITEMS kesto_devpath_core kesto_devpath_host)
  target_include_directories(${part} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  set_target_properties(${part} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endforeach()
set(KESTO_DEVPATH_OBJECTS $<TARGET_OBJECTS:kesto_devpath_core> $<TARGET_OBJECTS:kesto_devpath_host>)

add_library(kesto-devpath SHARED ${KESTO_DEVPATH_OBJECTS})
target_link_libraries(kesto-devpath PRIVATE kesto_flags)
set_target_properties(kesto-devpath PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  LINKER_LANGUAGE CXX EXPORT_NAME devpath
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/capi/kesto-devpath.map)
target_link_options(kesto-devpath PRIVATE
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/capi/kesto-devpath.map)
if(NOT KESTO_SANITIZERS)
  # Under the sanitizers their runtime comes with the program.
  target_link_options(kesto-devpath PRIVATE -Wl,-z,defs)
endif()

# The archive holds one relocatable object in which every hidden symbol is
# made local, so a program linking it statically sees only the API as well.
# Its COMDAT groups, of which the link kept one copy each, are dissolved: a
# localized copy left in a group loses to the program's own copy of the same
# inline function, and the references to it are then left dangling.
# Naming the object libraries orders them first; their objects, that a changed
# object links again.
set(KESTO_DEVPATH_PRELINKED ${PROJECT_BINARY_DIR}/capi/kesto-devpath.o)
add_custom_command(
  OUTPUT ${KESTO_DEVPATH_PRELINKED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/capi
  COMMAND ${CMAKE_LINKER} -r -o ${KESTO_DEVPATH_PRELINKED} ${KESTO_DEVPATH_OBJECTS}
  COMMAND ${CMAKE_OBJCOPY} --remove-section=.group --localize-hidden ${KESTO_DEVPATH_PRELINKED}
  DEPENDS kesto_devpath_core kesto_devpath_host ${KESTO_DEVPATH_OBJECTS}
  COMMENT "Linking the objects of libkesto-devpath.a into one"
  VERBATIM COMMAND_EXPAND_LISTS)
set_source_files_properties(${KESTO_DEVPATH_PRELINKED} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
add_library(kesto-devpath-static STATIC ${KESTO_DEVPATH_PRELINKED})
set_target_properties(kesto-devpath-static PROPERTIES
  OUTPUT_NAME kesto-devpath LINKER_LANGUAGE CXX EXPORT_NAME devpath-static)
# A C program linking the archive needs the C++ runtime as well.
target_link_libraries(kesto-devpath-static INTERFACE $<LINK_ONLY:stdc++> $<LINK_ONLY:m>)

# Users of the library see its header alone, in the build tree as installed:
# include/ holds the core's headers as well.
configure_file(${PROJECT_SOURCE_DIR}/include/kesto/devpath.h
  ${PROJECT_BINARY_DIR}/public/kesto/devpath.h COPYONLY)
foreach(library IN ITEMS kesto-devpath kesto-devpath-static)
  target_include_directories(${library} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/public> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
add_library(Kesto::devpath ALIAS kesto-devpath)
add_library(Kesto::devpath-static ALIAS kesto-devpath-static)

if(BUILD_TESTING)
  if(TARGET capi_tests)
    target_link_libraries(capi_tests PRIVATE Kesto::devpath)
    add_dependencies(capi_tests devpath)
    target_compile_definitions(capi_tests PRIVATE DEVPATH_PATH="$<TARGET_FILE:devpath>")
  endif()
  # The sanitizers add symbols and data of their own, so only the plain build
  # can prove this.
  if(NOT KESTO_SANITIZERS)
    add_test(NAME capi_symbols
      COMMAND ${PROJECT_SOURCE_DIR}/tests/checks/capi_symbols.sh ${CMAKE_NM} ${CMAKE_READELF}
              ${CMAKE_OBJDUMP} $<TARGET_FILE:kesto-devpath> $<TARGET_FILE:kesto-devpath-static>)
    set_tests_properties(capi_symbols PROPERTIES LABELS capi)
  endif()
endif()
