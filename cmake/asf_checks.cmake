# Checks around the ASF publisher: the IANA byte-order variant of the driver,
# the ACPI tool decode of asf-sim's tables, and the proof that the core needs
# nothing from outside itself.

# The asf/ sources once more, with a manufacturer ID whose four bytes differ,
# linked ahead of the core into their own test program.
set(KESTO_IANA_TEST_ID 0x12345678)
file(GLOB KESTO_ASF_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/asf/*.cpp)
if(TARGET asf_iana_tests)
  add_library(asf_iana_core OBJECT ${KESTO_ASF_SOURCES})
  target_include_directories(asf_iana_core PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_link_libraries(asf_iana_core PRIVATE kesto_freestanding)
  target_compile_definitions(asf_iana_core PRIVATE ASF_IANA_MANUFACTURER_ID=${KESTO_IANA_TEST_ID})
  target_link_libraries(asf_iana_tests PRIVATE asf_iana_core)
  target_compile_definitions(asf_iana_tests PRIVATE KESTO_EXPECTED_IANA=${KESTO_IANA_TEST_ID})
endif()

if(TARGET asf_tests)
  target_compile_definitions(asf_tests PRIVATE KESTO_EXPECTED_IANA=${ASF_IANA_MANUFACTURER_ID}
    ASF_SIM_PATH="$<TARGET_FILE:asf-sim>" KESTO_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
  if(TARGET asf-sim)
    add_dependencies(asf_tests asf-sim)
  endif()
endif()

if(NOT BUILD_TESTING)
  return()
endif()

if(TARGET asf-sim)
  add_test(NAME asf_iasl_decode
    COMMAND ${PROJECT_SOURCE_DIR}/tests/checks/iasl_decode.sh $<TARGET_FILE:asf-sim>
            ${PROJECT_BINARY_DIR}/iasl-decode)
  set_tests_properties(asf_iasl_decode PROPERTIES SKIP_RETURN_CODE 77 LABELS asf)
endif()

# Sanitizers add runtime references of their own, so only the plain build can
# prove this.
if(NOT KESTO_SANITIZERS)
  add_test(NAME core_undefined_symbols
    COMMAND ${PROJECT_SOURCE_DIR}/tests/checks/core_undefined_symbols.sh ${CMAKE_NM}
            $<TARGET_FILE:kesto_core>)
  set_tests_properties(core_undefined_symbols PROPERTIES LABELS base)
endif()
