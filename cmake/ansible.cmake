# The Ansible collection kesto.firmware (ansible/): installed where
# ansible-core looks for collections (for the /usr prefix of the .deb, its
# default path), and its tests run by ctest with the tools of this build.
include(GNUInstallDirs)
set(KESTO_ANSIBLE_COLLECTIONS_DIR ${CMAKE_INSTALL_DATADIR}/ansible/collections)
set(KESTO_ANSIBLE_DEST ${KESTO_ANSIBLE_COLLECTIONS_DIR}/ansible_collections/kesto/firmware)
if(KESTO_INSTALL)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/ansible/plugins ${PROJECT_SOURCE_DIR}/ansible/meta
    DESTINATION ${KESTO_ANSIBLE_DEST} COMPONENT ansible
    PATTERN __pycache__ EXCLUDE)
  install(FILES ${PROJECT_SOURCE_DIR}/ansible/galaxy.yml ${PROJECT_SOURCE_DIR}/ansible/README.md
    DESTINATION ${KESTO_ANSIBLE_DEST} COMPONENT ansible)
endif()

if(NOT BUILD_TESTING)
  return()
endif()
# The tests run the tools, so the sanitizer build (whose tools the plain
# build's tests already cover) leaves them out: the Python is the same.
if(KESTO_SANITIZERS)
  return()
endif()
find_program(KESTO_PYTEST NAMES pytest-3 pytest DOC "pytest, for the Ansible collection's tests")
find_program(KESTO_ANSIBLE_PLAYBOOK ansible-playbook DOC "ansible-playbook, for the collection's tests")
find_program(KESTO_ANSIBLE_GALAXY ansible-galaxy DOC "ansible-galaxy, to build the collection")
if(NOT KESTO_PYTEST OR NOT KESTO_ANSIBLE_PLAYBOOK OR NOT KESTO_ANSIBLE_GALAXY)
  # One clear failure rather than tests quietly left out.
  add_test(NAME ansible_missing COMMAND ${CMAKE_COMMAND} -E echo
    "the collection's tests need ansible-core and python3-pytest (scripts/install-deps.sh test)")
  set_tests_properties(ansible_missing PROPERTIES WILL_FAIL TRUE LABELS ansible)
  return()
endif()

set(KESTO_ANSIBLE_TEST_ENV
  KESTO_BIN_DIR=$<TARGET_FILE_DIR:devpath>
  KESTO_BUILD_DIR=${PROJECT_BINARY_DIR}
  KESTO_ANSIBLE_WORK=${PROJECT_BINARY_DIR}/ansible-tests
  PYTHONDONTWRITEBYTECODE=1)
foreach(part IN ITEMS unit integration packaging)
  add_test(NAME ansible_${part}
    COMMAND ${KESTO_PYTEST} -q -p no:cacheprovider --basetemp=${PROJECT_BINARY_DIR}/ansible-tests/${part}
            ${PROJECT_SOURCE_DIR}/ansible/tests/${part}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ansible/tests)
  set_tests_properties(ansible_${part} PROPERTIES LABELS ansible
    ENVIRONMENT "${KESTO_ANSIBLE_TEST_ENV}")
endforeach()
