# The Python package kesto (kesto.devpath: libkesto-devpath through ctypes).
# It goes where Debian's Python looks for the modules of /usr, so the .deb
# needs no path set; under another prefix, PYTHONPATH names the folder.
include(GNUInstallDirs)
set(KESTO_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
  "Where cmake --install puts the Python package kesto, relative to the prefix")
# The installed package finds the installed library from its own place, as an
# rpath of $ORIGIN would.
file(RELATIVE_PATH KESTO_PYTHON_LIBRARY_FOLDER /prefix/${KESTO_PYTHON_INSTALL_DIR}/kesto
  /prefix/${CMAKE_INSTALL_LIBDIR})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/kesto/_paths.py CONTENT
  "\"\"\"Where cmake --install put the library, from this folder.\"\"\"\n\nLIBRARY_FOLDER = \"${KESTO_PYTHON_LIBRARY_FOLDER}\"\n")
if(KESTO_INSTALL)
  install(FILES ${PROJECT_SOURCE_DIR}/python/kesto/__init__.py
    ${PROJECT_SOURCE_DIR}/python/kesto/devpath.py ${PROJECT_SOURCE_DIR}/python/kesto/py.typed
    ${PROJECT_BINARY_DIR}/python/kesto/_paths.py
    DESTINATION ${KESTO_PYTHON_INSTALL_DIR}/kesto)
endif()

if(NOT BUILD_TESTING)
  return()
endif()
# Debian's interpreter, whose python3-pytest the tests use, before any other
# python3 on PATH.
find_program(KESTO_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(KESTO_SYSTEM_PYTHON NAMES python3)
add_executable(kesto_capi_driver ${PROJECT_SOURCE_DIR}/python/tests/capi_driver.c)
target_link_libraries(kesto_capi_driver PRIVATE kesto-devpath kesto_flags)
# The library is C++: linked as such, a sanitized driver gets the C++ parts of
# the sanitizer runtime the library needs.
set_target_properties(kesto_capi_driver PROPERTIES LINKER_LANGUAGE CXX)
set(KESTO_PYTHON_TEST_ENVIRONMENT
  PYTHONPATH=${PROJECT_SOURCE_DIR}/python PYTHONDONTWRITEBYTECODE=1
  LD_LIBRARY_PATH=$<TARGET_FILE_DIR:kesto-devpath>
  KESTO_CAPI_DRIVER=$<TARGET_FILE:kesto_capi_driver>)
if(KESTO_SANITIZERS MATCHES "address")
  # The interpreter is not built with the sanitizers: their runtime is loaded
  # first, and the interpreter's own lasting allocations are not leaks.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
    OUTPUT_VARIABLE KESTO_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND KESTO_PYTHON_TEST_ENVIRONMENT
    LD_PRELOAD=${KESTO_ASAN_RUNTIME} ASAN_OPTIONS=detect_leaks=0)
endif()
add_test(NAME python_devpath
  COMMAND ${KESTO_SYSTEM_PYTHON} -m pytest -q -p no:cacheprovider --doctest-modules
          ${PROJECT_SOURCE_DIR}/python/tests ${PROJECT_SOURCE_DIR}/python/kesto)
set_tests_properties(python_devpath PROPERTIES LABELS python
  ENVIRONMENT "${KESTO_PYTHON_TEST_ENVIRONMENT}")
