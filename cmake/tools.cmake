# One program per folder of tools/, linking the host libraries its sources
# include (a new tool links them all until it is listed here).
set(KESTO_TOOL_LIBRARIES_asf-sim kesto_host_asf_table kesto_host_cli kesto_host_firmware)
set(KESTO_TOOL_LIBRARIES_asf-table
  kesto_host_asf_table kesto_host_cli kesto_host_firmware kesto_host_text)
set(KESTO_TOOL_LIBRARIES_devpath
  kesto_host_boot kesto_host_cli kesto_host_devpath kesto_host_firmware kesto_host_report
  kesto_host_text)
file(GLOB KESTO_TOOL_DIRS LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tools/*)
foreach(tool_dir IN LISTS KESTO_TOOL_DIRS)
  if(IS_DIRECTORY ${tool_dir})
    get_filename_component(tool_name ${tool_dir} NAME)
    file(GLOB tool_sources CONFIGURE_DEPENDS ${tool_dir}/*.cpp)
    if(tool_sources)
      add_executable(${tool_name} ${tool_sources})
      set(libraries ${KESTO_TOOL_LIBRARIES_${tool_name}})
      if(NOT libraries)
        set(libraries kesto_host)
      endif()
      target_link_libraries(${tool_name} PRIVATE ${libraries} kesto_flags
        nlohmann_json::nlohmann_json)
    endif()
  endif()
endforeach()

# An installed asf-sim finds the driver image in ../LIBDIR/kesto/ from its own
# folder, LIBDIR as GNUInstallDirs chooses it.
include(GNUInstallDirs)
if(TARGET asf-sim)
  target_compile_definitions(asf-sim PRIVATE KESTO_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
endif()
