# The devpath converter writes JSON through nlohmann/json (Debian
# nlohmann-json3-dev, installed by scripts/install-deps.sh).
find_package(nlohmann_json 3.2 QUIET)
if(NOT nlohmann_json_FOUND)
  message(FATAL_ERROR "nlohmann_json (Debian package nlohmann-json3-dev) was not found; "
                      "run scripts/install-deps.sh as root")
endif()

# One program per folder of tools/.
file(GLOB KESTO_TOOL_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
foreach(tool_dir IN LISTS KESTO_TOOL_DIRS)
  if(IS_DIRECTORY ${tool_dir})
    get_filename_component(tool_name ${tool_dir} NAME)
    file(GLOB tool_sources CONFIGURE_DEPENDS ${tool_dir}/*.cpp)
    if(tool_sources)
      add_executable(${tool_name} ${tool_sources})
      target_link_libraries(${tool_name} PRIVATE kesto_host nlohmann_json::nlohmann_json)
    endif()
  endif()
endforeach()

# An installed asf-sim finds the driver image in ../LIBDIR/kesto/ from its own
# folder, LIBDIR as GNUInstallDirs chooses it.
include(GNUInstallDirs)
if(TARGET asf-sim)
  target_compile_definitions(asf-sim PRIVATE KESTO_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
endif()
