# Benchmark programs, one per bench/<name>_bench.cpp, over the shared code in
# bench/support/. scripts/bench.sh runs them in full; ctest only smoke-runs
# each one briefly (its self-checks included), so they never rot. Built only
# with -DKESTO_BENCH=ON (scripts/bench.sh and scripts/test.sh turn it on).
if(NOT KESTO_BENCH)
  return()
endif()
find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
  message(FATAL_ERROR "KESTO_BENCH is on but Google Benchmark was not found "
    "(Debian: apt-get install libbenchmark-dev)")
endif()
find_library(KESTO_UUID_LIBRARY uuid)
find_path(KESTO_UUID_INCLUDE uuid/uuid.h)

file(GLOB KESTO_BENCH_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/support/*.cpp)
add_library(kesto_bench_support STATIC ${KESTO_BENCH_SUPPORT_SOURCES})
target_link_libraries(kesto_bench_support PUBLIC kesto_host kesto_flags benchmark::benchmark)

# Each program counts the bytes the core copies: MemCopy (its mangled name)
# goes through a counter in bench/support.
set(KESTO_BENCH_LINK_OPTIONS -Wl,--wrap=_Z7MemCopyPvPKvy)
# g++ would otherwise compute the result of a C library print whose length
# does not depend on its arguments ("%08X") at compile time, leaving nothing
# to measure.
set(KESTO_BENCH_COMPILE_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KESTO_BENCH_COMPILE_OPTIONS -fno-printf-return-value)
endif()

# What the smoke run of a program covers (a regex over benchmark names); the
# growth sizes beyond the smallest take seconds each, far more under sanitizers.
set(KESTO_BENCH_SMOKE_FILTER_growth "/(1024|1000|100)/")

file(GLOB KESTO_BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*_bench.cpp)
foreach(bench_source IN LISTS KESTO_BENCH_SOURCES)
  get_filename_component(bench_name ${bench_source} NAME_WE)
  add_executable(${bench_name} ${bench_source})
  target_link_libraries(${bench_name} PRIVATE kesto_bench_support)
  target_link_options(${bench_name} PRIVATE ${KESTO_BENCH_LINK_OPTIONS})
  target_compile_options(${bench_name} PRIVATE ${KESTO_BENCH_COMPILE_OPTIONS})
  string(REGEX REPLACE "_bench$" "" bench_short ${bench_name})
  set(smoke_filter ".")
  if(DEFINED KESTO_BENCH_SMOKE_FILTER_${bench_short})
    set(smoke_filter "${KESTO_BENCH_SMOKE_FILTER_${bench_short}}")
  endif()
  if(BUILD_TESTING)
    add_test(NAME bench_smoke_${bench_short}
      COMMAND ${bench_name} --benchmark_min_time=0.001 "--benchmark_filter=${smoke_filter}")
    set_tests_properties(bench_smoke_${bench_short} PROPERTIES LABELS bench)
  endif()
endforeach()

# The C library's uuid parser, the GUID reader's reference; only this program
# links it.
if(TARGET readers_bench)
  if(NOT KESTO_UUID_LIBRARY OR NOT KESTO_UUID_INCLUDE)
    message(FATAL_ERROR "libuuid not found (Debian: apt-get install uuid-dev)")
  endif()
  target_include_directories(readers_bench PRIVATE ${KESTO_UUID_INCLUDE})
  target_link_libraries(readers_bench PRIVATE ${KESTO_UUID_LIBRARY})
endif()

# The whole-tool benchmark's reference: a trivial line copier with the same
# input and output (scripts/bench.sh runs it beside devpath).
add_executable(line_copy ${PROJECT_SOURCE_DIR}/bench/line_copy.cpp)
