# The project's own compile and link flags, as interface targets that its
# targets link, so that a parent project and the imported libraries
# (GoogleTest, Google Benchmark) keep theirs.
#   kesto_flags        warnings, KESTO_WERROR, KESTO_SANITIZE: every target
#   kesto_freestanding kesto_flags and the firmware core's language subset

# KESTO_SANITIZE: a -fsanitize= list; commas or semicolons between the names,
# ON for the usual pair, empty or OFF for none. KESTO_SANITIZERS is the list
# the build uses (comma-separated, empty when off).
set(KESTO_SANITIZERS "${KESTO_SANITIZE}")
string(REPLACE ";" "," KESTO_SANITIZERS "${KESTO_SANITIZERS}")
string(TOUPPER "${KESTO_SANITIZERS}" kesto_sanitize_upper)
if(kesto_sanitize_upper MATCHES "^(ON|YES|TRUE|Y|1)$")
  set(KESTO_SANITIZERS address,undefined)
elseif(kesto_sanitize_upper MATCHES "^(|OFF|NO|FALSE|N|0)$")
  set(KESTO_SANITIZERS "")
elseif(NOT KESTO_SANITIZERS MATCHES "^[a-z-]+(,[a-z-]+)*$")
  message(FATAL_ERROR "KESTO_SANITIZE=${KESTO_SANITIZE}: expected sanitizer names such as "
    "address,undefined")
endif()

# A fuzzing tree (scripts/fuzz.sh) is a tree of its own: every target carries
# the coverage instrumentation, and the sanitizers unless others are chosen.
option(KESTO_FUZZ "Build the libFuzzer programs in fuzz/ (clang only)" OFF)
if(KESTO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTO_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(NOT KESTO_SANITIZERS)
    set(KESTO_SANITIZERS address,undefined)
  endif()
endif()
if(KESTO_SANITIZERS)
  message(STATUS "Sanitizers: ${KESTO_SANITIZERS}")
endif()

set(KESTO_WARNING_FLAGS -Wall -Wextra)
if(KESTO_WERROR)
  list(APPEND KESTO_WARNING_FLAGS -Werror)
endif()

add_library(kesto_flags INTERFACE)
target_compile_options(kesto_flags INTERFACE ${KESTO_WARNING_FLAGS})
if(KESTO_SANITIZERS)
  target_compile_options(kesto_flags INTERFACE -fsanitize=${KESTO_SANITIZERS}
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kesto_flags INTERFACE -fsanitize=${KESTO_SANITIZERS})
endif()
if(KESTO_FUZZ)
  target_compile_options(kesto_flags INTERFACE -fsanitize=fuzzer-no-link -g)
endif()

set(KESTO_CORE_FLAGS -ffreestanding -fno-exceptions -fno-rtti)
add_library(kesto_freestanding INTERFACE)
target_compile_options(kesto_freestanding INTERFACE ${KESTO_CORE_FLAGS})
target_link_libraries(kesto_freestanding INTERFACE kesto_flags)
# The hand-written memory helpers must not become calls of memcpy/memset, which
# the core does not have.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${PROJECT_SOURCE_DIR}/base/memory.cpp
    PROPERTIES COMPILE_OPTIONS -fno-tree-loop-distribute-patterns)
endif()
