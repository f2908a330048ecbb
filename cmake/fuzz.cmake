# Coverage-guided fuzzers (libFuzzer), one program per fuzz/<name>_fuzzer.cpp.
# Built only when asked: clang, -DKESTO_FUZZ=ON (scripts/fuzz.sh does both).
# The fuzzers link their own copies of the core and host libraries, built with
# coverage instrumentation and AddressSanitizer + UndefinedBehaviorSanitizer,
# so the rest of the tree keeps its own flags.
option(KESTO_FUZZ "Build the libFuzzer programs in fuzz/ (clang only)" OFF)

if(KESTO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTO_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(KESTO_FUZZ_SANITIZERS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)

  add_library(kesto_core_fuzz STATIC ${KESTO_CORE_SOURCES})
  target_include_directories(kesto_core_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
  target_compile_options(kesto_core_fuzz PRIVATE ${KESTO_CORE_FLAGS}
    -fsanitize=fuzzer-no-link ${KESTO_FUZZ_SANITIZERS})
  target_compile_definitions(kesto_core_fuzz PRIVATE
    ASF_IANA_MANUFACTURER_ID=${ASF_IANA_MANUFACTURER_ID})

  add_library(kesto_host_fuzz STATIC ${KESTO_HOST_SOURCES})
  target_compile_options(kesto_host_fuzz PRIVATE -fsanitize=fuzzer-no-link ${KESTO_FUZZ_SANITIZERS})
  target_link_libraries(kesto_host_fuzz PUBLIC kesto_core_fuzz)
  target_include_directories(kesto_host_fuzz PUBLIC ${CMAKE_BINARY_DIR}/generated)

  file(GLOB KESTO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
  add_custom_target(fuzzers)
  foreach(fuzz_source IN LISTS KESTO_FUZZ_SOURCES)
    get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
    add_executable(${fuzz_name} ${fuzz_source})
    # tests/ for the one-way forms that the round-trip tests list.
    target_include_directories(${fuzz_name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(${fuzz_name} PRIVATE -fsanitize=fuzzer ${KESTO_FUZZ_SANITIZERS})
    target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer ${KESTO_FUZZ_SANITIZERS})
    target_link_libraries(${fuzz_name} PRIVATE kesto_host_fuzz nlohmann_json::nlohmann_json)
    set_target_properties(${fuzz_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${fuzz_name})
  endforeach()
endif()
