# Coverage-guided fuzzers (libFuzzer), one program per fuzz/<name>_fuzzer.cpp.
# Built only when asked: clang, -DKESTO_FUZZ=ON (scripts/fuzz.sh does both),
# which instruments the whole tree (cmake/flags.cmake).
if(NOT KESTO_FUZZ)
  return()
endif()

file(GLOB KESTO_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
add_custom_target(fuzzers)
foreach(fuzz_source IN LISTS KESTO_FUZZ_SOURCES)
  get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
  add_executable(${fuzz_name} ${fuzz_source})
  # tests/ for the one-way forms that the round-trip tests list.
  target_include_directories(${fuzz_name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${fuzz_name} PRIVATE kesto_host kesto_flags nlohmann_json::nlohmann_json)
  set_target_properties(${fuzz_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${fuzz_name})
endforeach()
