# What users read and type: the manual in docs/ (installed beside the
# changelog), the section 3 pages of the C library, and the shell
# completions. The manual's links and command examples, the pages and the
# completions are tests.
include(GNUInstallDirs)
if(KESTO_INSTALL)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
    FILES_MATCHING PATTERN "*.md" PATTERN man3 EXCLUDE)
endif()

# Section 3: one page per function, and a page per status, flag and second
# function that names the page describing it. Compressed as Debian wants them.
find_program(KESTO_GZIP gzip REQUIRED)
if(DEFINED KESTO_SOURCE_DATE_EPOCH AND KESTO_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} ${KESTO_SOURCE_DATE_EPOCH})
endif()
string(TIMESTAMP KESTO_MAN_DATE "%B %Y" UTC)
set(KESTO_MAN3_PAGES kesto-devpath kesto_devpath_to_text kesto_devpath_from_text
  kesto_devpath_free kesto_devpath_status kesto_devpath_status_text kesto_devpath_version)
set(KESTO_MAN3_ALIASES
  kesto_devpath_node_to_text:kesto_devpath_to_text
  KESTO_DEVPATH_DISPLAY_ONLY:kesto_devpath_to_text
  KESTO_DEVPATH_SHORTCUTS:kesto_devpath_to_text
  KESTO_DEVPATH_NO_OFFSET:kesto_devpath_to_text
  kesto_devpath_node_from_text:kesto_devpath_from_text
  KESTO_DEVPATH_OK:kesto_devpath_status
  KESTO_DEVPATH_MALFORMED:kesto_devpath_status
  KESTO_DEVPATH_BAD_TEXT:kesto_devpath_status
  KESTO_DEVPATH_TOO_LONG:kesto_devpath_status
  KESTO_DEVPATH_NO_MEMORY:kesto_devpath_status
  KESTO_DEVPATH_BAD_ARGUMENT:kesto_devpath_status)
set(KESTO_MAN3_DIR ${PROJECT_BINARY_DIR}/man/man3)
set(KESTO_MAN3_FILES "")
foreach(page IN LISTS KESTO_MAN3_PAGES)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man3/${page}.3.in ${KESTO_MAN3_DIR}/${page}.3 @ONLY)
  list(APPEND KESTO_MAN3_FILES ${page})
endforeach()
foreach(alias IN LISTS KESTO_MAN3_ALIASES)
  string(REPLACE ":" ";" alias "${alias}")
  list(GET alias 0 name)
  list(GET alias 1 target)
  file(CONFIGURE OUTPUT ${KESTO_MAN3_DIR}/${name}.3 CONTENT ".so man3/${target}.3\n")
  list(APPEND KESTO_MAN3_FILES ${name})
endforeach()
set(KESTO_MAN3_COMPRESSED "")
foreach(page IN LISTS KESTO_MAN3_FILES)
  add_custom_command(OUTPUT ${KESTO_MAN3_DIR}/${page}.3.gz
    COMMAND ${KESTO_GZIP} -9nkf ${page}.3
    DEPENDS ${KESTO_MAN3_DIR}/${page}.3
    WORKING_DIRECTORY ${KESTO_MAN3_DIR} VERBATIM)
  list(APPEND KESTO_MAN3_COMPRESSED ${KESTO_MAN3_DIR}/${page}.3.gz)
endforeach()
add_custom_target(man3_pages ALL DEPENDS ${KESTO_MAN3_COMPRESSED})

if(KESTO_INSTALL)
  install(FILES ${KESTO_MAN3_COMPRESSED} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
  # bash-completion loads a tool's file from share/bash-completion/completions
  # (of /usr, /usr/local, or a folder of XDG_DATA_DIRS); Debian's zsh reads
  # share/zsh/vendor-completions.
  install(FILES ${PROJECT_SOURCE_DIR}/completions/bash/devpath
    ${PROJECT_SOURCE_DIR}/completions/bash/asf-sim ${PROJECT_SOURCE_DIR}/completions/bash/asf-table
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/zsh/_kesto
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()

if(NOT BUILD_TESTING)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME docs_links
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/docs/check_links.py
          ${PROJECT_SOURCE_DIR})
add_test(NAME completions
  COMMAND ${PROJECT_SOURCE_DIR}/tests/completions/completion_test.sh ${PROJECT_SOURCE_DIR}
          $<TARGET_FILE_DIR:devpath>)
set_tests_properties(docs_links completions PROPERTIES LABELS docs)
# The examples build programs against the installed library, which the
# sanitizer build's runtime would have to follow into.
if(NOT KESTO_SANITIZERS)
  file(GLOB KESTO_DOC_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
  add_test(NAME docs_examples
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/docs/run_examples.py
            ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/README.md
            ${KESTO_DOC_FILES})
  set_tests_properties(docs_examples PROPERTIES LABELS docs)
endif()
