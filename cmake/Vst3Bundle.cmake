# add_vst3_bundle(<target> NAME <bundle name> SOURCES ... LIBS ... [OUTPUT_DIRECTORY <dir>])
# A plug-in's VST3 module, built from the same plug-in code as its CLAP one, inside the
# folder hosts expect: <dir>/<Name>.vst3/Contents/x86_64-linux/<Name>.so on Linux and
# <dir>/<Name>.vst3/Contents/x86_64-win/<Name>.vst3 on Windows. It exports the VST3 entry
# points and nothing else. The bundle's folder is the target's property VST3_BUNDLE_DIR.
function(add_vst3_bundle target)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  set(exports_map ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vst3_exports.map)
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(bundle ${ARG_OUTPUT_DIRECTORY}/${ARG_NAME}.vst3)
  if(WIN32)
    set(arch_dir ${bundle}/Contents/x86_64-win)
    set(suffix ".vst3")
  else()
    set(arch_dir ${bundle}/Contents/x86_64-linux)
    set(suffix ".so")
  endif()

  add_library(${target} MODULE ${ARG_SOURCES} $<TARGET_OBJECTS:plugfw_vst3_entry>)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} plugfw project_warnings)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_NAME}
    PREFIX ""
    SUFFIX ${suffix}
    LIBRARY_OUTPUT_DIRECTORY ${arch_dir}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VST3_BUNDLE_DIR ${bundle})
  if(WIN32)
    # Self-contained, like the .clap: a user's machine has no MinGW runtime DLLs. The entry
    # points are the only dllexports, which turns off MinGW's export of every other symbol.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-undefined)
  else()
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
                        -Wl,--version-script=${exports_map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports_map})
  endif()

  if(BUILD_TESTING)
    if(WIN32)
      add_test(NAME ${target}_exports_only_entry
               COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP}
                       "-DEXPECTED=ExitDll;GetPluginFactory;InitDll"
                       "-DALLOWED_IMPORTS=KERNEL32.dll;msvcrt.dll;USER32.dll;GDI32.dll;OPENGL32.dll"
                       -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsExports.cmake)
    else()
      add_test(NAME ${target}_exports_only_entry
               COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DNM=${CMAKE_NM}
                       "-DEXPECTED=GetPluginFactory;ModuleEntry;ModuleExit"
                       -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
    endif()
  endif()
endfunction()
