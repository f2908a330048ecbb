# One GoogleTest program per folder of tests/ (tests/devpath/to_text becomes
# devpath_to_text_tests), so a suite builds and runs on its own. Only with
# BUILD_TESTING (CTest's option, ON by default).
if(NOT BUILD_TESTING)
  return()
endif()
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  message(FATAL_ERROR "GoogleTest (Debian package libgtest-dev) was not found; install it "
    "(scripts/install-deps.sh test) or configure with -DBUILD_TESTING=OFF")
endif()
include(GoogleTest)

file(GLOB_RECURSE KESTO_TEST_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*_test.cpp)
set(KESTO_TEST_DIRS "")
foreach(test_file IN LISTS KESTO_TEST_FILES)
  get_filename_component(test_dir ${test_file} DIRECTORY)
  list(APPEND KESTO_TEST_DIRS ${test_dir})
endforeach()
list(REMOVE_DUPLICATES KESTO_TEST_DIRS)

foreach(test_dir IN LISTS KESTO_TEST_DIRS)
  file(RELATIVE_PATH suite ${PROJECT_SOURCE_DIR}/tests ${test_dir})
  string(REPLACE "/" "_" suite "${suite}")
  file(GLOB suite_sources CONFIGURE_DEPENDS ${test_dir}/*.cpp)
  add_executable(${suite}_tests ${suite_sources})
  target_include_directories(${suite}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${suite}_tests PRIVATE kesto_host kesto_flags GTest::gtest
    GTest::gtest_main nlohmann_json::nlohmann_json)
  target_compile_definitions(${suite}_tests PRIVATE
    KESTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KESTO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # A suite's case files are read when it runs, and its cases are listed when
  # it is linked: a changed case file relinks it, so a new row is a new test.
  file(GLOB suite_case_files CONFIGURE_DEPENDS ${test_dir}/*.txt)
  set_source_files_properties(${suite_sources} PROPERTIES OBJECT_DEPENDS "${suite_case_files}")
  # Cases are named by their generators; the printed value (raw bytes and
  # heap addresses for most case records) stays out of the ctest name.
  gtest_discover_tests(${suite}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES LABELS ${suite})
endforeach()
