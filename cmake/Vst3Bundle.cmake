# The test that the module exports the entry points alone and, on Windows, imports only
# Windows' own DLLs (the editor's among them).
function(_add_vst3_exports_test name library)
  if(WIN32)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DOBJDUMP=${CMAKE_OBJDUMP}
                     "-DEXPECTED=ExitDll;GetPluginFactory;InitDll"
                     "-DALLOWED_IMPORTS=KERNEL32.dll;msvcrt.dll;USER32.dll;GDI32.dll;OPENGL32.dll"
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsExports.cmake)
  else()
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DNM=${CMAKE_NM}
                     "-DEXPECTED=GetPluginFactory;ModuleEntry;ModuleExit"
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  endif()
endfunction()

# add_vst3_bundle(<target> NAME <bundle name> SOURCES ... LIBS ... [OUTPUT_DIRECTORY <dir>])
# A plug-in's VST3 module, built from the same plug-in code as its CLAP one, inside the
# folder hosts expect: <dir>/<Name>.vst3/Contents/x86_64-linux/<Name>.so on Linux and
# <dir>/<Name>.vst3/Contents/x86_64-win/<Name>.vst3 on Windows. It exports the VST3 entry
# points and nothing else. The target's properties VST3_BUNDLE_DIR and VST3_BINARY_SUBDIR name
# the bundle's folder and where the module lies in it (Contents/x86_64-linux).
function(add_vst3_bundle target)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  set(exports_map ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vst3_exports.map)
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(bundle ${ARG_OUTPUT_DIRECTORY}/${ARG_NAME}.vst3)
  if(WIN32)
    set(binary_subdir Contents/x86_64-win)
    set(suffix ".vst3")
  else()
    set(binary_subdir Contents/x86_64-linux)
    set(suffix ".so")
  endif()
  set(arch_dir ${bundle}/${binary_subdir})

  add_library(${target} MODULE ${ARG_SOURCES} $<TARGET_OBJECTS:plugfw_vst3_entry>)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} plugfw project_warnings)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_NAME}
    PREFIX ""
    SUFFIX ${suffix}
    LIBRARY_OUTPUT_DIRECTORY ${arch_dir}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VST3_BUNDLE_DIR ${bundle}
    VST3_BINARY_SUBDIR ${binary_subdir})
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
    _add_vst3_exports_test(${target}_exports_only_entry $<TARGET_FILE:${target}>)
  endif()
endfunction()

# add_stripped_vst3_bundle(<target> BUNDLE <bundle target> OUTPUT_DIRECTORY <dir> [TEST_LABELS ...])
# A copy of a bundle made by add_vst3_bundle in <dir>, its module stripped of symbols and debug
# information: the bundle a release carries. The target (built with ALL) has the properties
# VST3_BUNDLE_DIR and VST3_BINARY, the copy's folder and its module. Its exports are checked as
# the linked module's are, in the test <target>_exports_only_entry labelled TEST_LABELS.
function(add_stripped_vst3_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE;OUTPUT_DIRECTORY" "TEST_LABELS" ${ARGN})
  get_target_property(source_bundle ${ARG_BUNDLE} VST3_BUNDLE_DIR)
  get_target_property(binary_subdir ${ARG_BUNDLE} VST3_BINARY_SUBDIR)
  cmake_path(GET source_bundle FILENAME bundle_name)
  set(bundle ${ARG_OUTPUT_DIRECTORY}/${bundle_name})
  get_target_property(output_name ${ARG_BUNDLE} OUTPUT_NAME)
  get_target_property(suffix ${ARG_BUNDLE} SUFFIX)
  set(binary ${bundle}/${binary_subdir}/${output_name}${suffix})
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/${binary_subdir}
    COMMAND ${CMAKE_STRIP} --strip-all -o ${binary} $<TARGET_FILE:${ARG_BUNDLE}>
    DEPENDS ${ARG_BUNDLE}
    COMMENT "Stripping ${bundle_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${binary})
  set_target_properties(${target} PROPERTIES VST3_BUNDLE_DIR ${bundle} VST3_BINARY ${binary})
  if(BUILD_TESTING)
    _add_vst3_exports_test(${target}_exports_only_entry ${binary})
    if(ARG_TEST_LABELS)
      set_tests_properties(${target}_exports_only_entry PROPERTIES LABELS "${ARG_TEST_LABELS}")
    endif()
  endif()
endfunction()
