# The driver as a UEFI PE32+ image for x86-64: the same core sources, built with
# clang for an x86-64 Windows target and linked with lld-link, whatever compiler
# builds the host side. Output: bin/asf-driver.efi.
#
# Sets KESTO_IMAGE_BUILT (ON/OFF) and KESTO_IMAGE_PATH for the tests and tools.

find_program(KESTO_IMAGE_CLANG NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16
  clang++-15 clang++-14 DOC "clang++ that builds the PE image")
find_program(KESTO_IMAGE_LINKER NAMES lld-link lld-link-19 lld-link-18 lld-link-17
  lld-link-16 lld-link-15 lld-link-14 DOC "lld-link that links the PE image")

set(KESTO_IMAGE_PATH ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/asf-driver.efi)
set(KESTO_IMAGE_BUILT OFF)

# The device-path library's entry points: its three tables, always exported.
set(KESTO_IMAGE_EXPORTS NodeToTextTable NodeTypeNameTable TextToNodeTable)

# The test and tool targets are made later: order them after the image and tell
# the image tests where it is and whether it was built.
function(kesto_image_hook_targets)
  foreach(target IN ITEMS asf-sim image_tests)
    if(TARGET ${target} AND TARGET asf_driver_image)
      add_dependencies(${target} asf_driver_image)
    endif()
  endforeach()
  if(TARGET image_tests AND TARGET asf-sim)
    add_dependencies(image_tests asf-sim)  # the tests run it
  endif()
  if(TARGET image_tests)
    if(KESTO_IMAGE_BUILT)
      set(built 1)
    else()
      set(built 0)
    endif()
    target_compile_definitions(image_tests PRIVATE
      KESTO_IMAGE_PATH="${KESTO_IMAGE_PATH}" KESTO_IMAGE_BUILT=${built})
  endif()
endfunction()
cmake_language(DEFER CALL kesto_image_hook_targets)

set(kesto_image_missing "")
if(NOT KESTO_IMAGE_CLANG OR NOT EXISTS "${KESTO_IMAGE_CLANG}")
  list(APPEND kesto_image_missing "clang++ (${KESTO_IMAGE_CLANG})")
endif()
if(NOT KESTO_IMAGE_LINKER OR NOT EXISTS "${KESTO_IMAGE_LINKER}")
  list(APPEND kesto_image_missing "lld-link (${KESTO_IMAGE_LINKER})")
endif()
if(kesto_image_missing)
  list(JOIN kesto_image_missing " and " kesto_image_missing)
  message(WARNING
    "asf-driver.efi is NOT built: ${kesto_image_missing} not found. "
    "Install the clang and lld packages (Debian: apt-get install clang lld) and "
    "configure again. The image tests fail when CI is set.")
  return()
endif()

set(KESTO_IMAGE_SOURCES ${KESTO_CORE_SOURCES} ${PROJECT_SOURCE_DIR}/base/image_runtime.cpp)
list(REMOVE_DUPLICATES KESTO_IMAGE_SOURCES)

# The native build's warnings, without its sanitizer and host-only options.
set(kesto_image_warnings ${KESTO_WARNING_FLAGS})

# Built for size, as firmware is judged by its flash footprint: -Oz, and the
# objects as bitcode so that lld-link optimises the image as a whole (LTO).
# The native library stays at the build type's optimisation.
set(KESTO_IMAGE_COMPILE_FLAGS
  --target=x86_64-unknown-windows-msvc
  -std=c++20 -Oz -flto -fno-slp-vectorize
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -nostdlibinc
  -mno-red-zone -fno-stack-protector -mno-stack-arg-probe
  -fno-ms-compatibility
  ${kesto_image_warnings}
  -DASF_IANA_MANUFACTURER_ID=${ASF_IANA_MANUFACTURER_ID}
  -I${PROJECT_SOURCE_DIR}/include -I${PROJECT_SOURCE_DIR})

set(kesto_image_objects "")
foreach(source IN LISTS KESTO_IMAGE_SOURCES)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
  set(object ${PROJECT_BINARY_DIR}/image-objects/${relative}.obj)
  get_filename_component(object_dir ${object} DIRECTORY)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
    COMMAND ${KESTO_IMAGE_CLANG} ${KESTO_IMAGE_COMPILE_FLAGS} -MD -MF ${object}.d
            -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${relative} for the PE image"
    VERBATIM COMMAND_EXPAND_LISTS)
  list(APPEND kesto_image_objects ${object})
endforeach()

set(kesto_image_export_flags "")
foreach(table IN LISTS KESTO_IMAGE_EXPORTS)
  list(APPEND kesto_image_export_flags /export:${table},DATA)
endforeach()
message(STATUS "asf-driver.efi exports: ${KESTO_IMAGE_EXPORTS}")

# The objects go through an archive, as the native core does, so the image
# holds what its entry point and exports reach. Subsystem 11 is the EFI boot
# service driver (PE/COFF, "Windows Subsystem"). lld-link keeps base
# relocations (no /fixed); /nodefaultlib stands for -nostdlib. The import
# library that exports imply is not wanted.
set(kesto_image_archive ${PROJECT_BINARY_DIR}/image-objects/kesto-core.lib)
add_custom_command(
  OUTPUT ${kesto_image_archive}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${kesto_image_archive}
  COMMAND ${KESTO_IMAGE_LINKER} /lib /nologo /machine:x64 /out:${kesto_image_archive}
          ${kesto_image_objects}
  DEPENDS ${kesto_image_objects}
  COMMENT "Archiving the core for the PE image"
  VERBATIM COMMAND_EXPAND_LISTS)
add_custom_command(
  OUTPUT ${KESTO_IMAGE_PATH}
  COMMAND ${KESTO_IMAGE_LINKER} /nologo /machine:x64
          /subsystem:efi_boot_service_driver /entry:AsfDriverEntry
          /nodefaultlib /opt:ref /debug:none /Brepro
          ${kesto_image_export_flags}
          /implib:${PROJECT_BINARY_DIR}/image-objects/asf-driver.lib
          /out:${KESTO_IMAGE_PATH} ${kesto_image_archive}
  DEPENDS ${kesto_image_archive}
  COMMENT "Linking asf-driver.efi"
  VERBATIM COMMAND_EXPAND_LISTS)
add_custom_target(asf_driver_image ALL DEPENDS ${KESTO_IMAGE_PATH})
set(KESTO_IMAGE_BUILT ON)


# Signing with a throwaway key, and the image built once more elsewhere to the
# same bytes. The second build's cost counts on a small CI machine, so it is
# made by the plain tree only (the sanitizer tree's image is the same).
add_test(NAME image_signing
  COMMAND ${PROJECT_SOURCE_DIR}/tests/checks/sign_image.sh ${PROJECT_SOURCE_DIR}/scripts/sign-image.sh
          ${KESTO_IMAGE_PATH} ${PROJECT_BINARY_DIR}/image-signing)
set_tests_properties(image_signing PROPERTIES SKIP_RETURN_CODE 77 LABELS image)
# The flash budget: 36 KiB on disk, with the whole library inside.
add_test(NAME image_size
  COMMAND ${PROJECT_SOURCE_DIR}/tests/checks/image_size.sh ${KESTO_IMAGE_PATH} 36864
          ${PROJECT_SOURCE_DIR}/scripts/image-size.sh)
set_tests_properties(image_size PROPERTIES LABELS image)
if(NOT KESTO_SANITIZERS)
  add_test(NAME image_reproducible
    COMMAND ${PROJECT_SOURCE_DIR}/tests/checks/image_reproducible.sh ${PROJECT_SOURCE_DIR}
            ${KESTO_IMAGE_PATH} ${PROJECT_BINARY_DIR}/image-reproducible
            -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
            -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
            -DASF_IANA_MANUFACTURER_ID=${ASF_IANA_MANUFACTURER_ID}
            -DKESTO_IMAGE_CLANG=${KESTO_IMAGE_CLANG} -DKESTO_IMAGE_LINKER=${KESTO_IMAGE_LINKER})
  set_tests_properties(image_reproducible PROPERTIES LABELS image)
endif()
