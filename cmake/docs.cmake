# The manual: docs/ is installed beside the changelog, and its links and
# command examples are tests.
include(GNUInstallDirs)
if(KESTO_INSTALL)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
    FILES_MATCHING PATTERN "*.md")
endif()

if(NOT BUILD_TESTING)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME docs_links
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/docs/check_links.py ${PROJECT_SOURCE_DIR})
set_tests_properties(docs_links PROPERTIES LABELS docs)
# The examples build programs against the installed library, which the
# sanitizer build's runtime would have to follow into.
if(NOT KESTO_SANITIZERS)
  file(GLOB KESTO_DOC_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
  add_test(NAME docs_examples
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/docs/run_examples.py
            ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/README.md ${KESTO_DOC_FILES})
  set_tests_properties(docs_examples PROPERTIES LABELS docs)
endif()
