# Warning flags, sanitizers and the test helper shared by every target.

add_library(project_warnings INTERFACE)
# C and C++ only: the Windows .clap also compiles a resource script.
target_compile_options(project_warnings INTERFACE "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra>")
# Off unless asked for (the presets and CI ask): a newer compiler's new warnings
# must not stop someone who only builds the sources.
if(TARVO_WERROR)
  target_compile_options(project_warnings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
endif()
# GCC 12's -Wrestrict misfires inside libstdc++ when a string literal is joined to a
# std::string ("'" + path.string()) and inlined at -O3: it reports a memcpy of
# 2^63 bytes overlapping at a negative offset (GCC bugs 105329 and 105651, fixed in
# GCC 13). The pattern is everywhere in error messages, so the check is off for
# that compiler alone; every other compiler keeps it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(project_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()

if(TARVO_SANITIZE)
  list(JOIN TARVO_SANITIZE "," _tarvo_san)
  add_compile_options(-fsanitize=${_tarvo_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_tarvo_san})
endif()

# add_gtest(<name> SOURCES ... LIBS ... [PROPERTIES <test property> <value> ...])
# One GoogleTest executable whose cases ctest lists one by one.
function(add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} project_warnings GTest::gtest GTest::gtest_main)
  # Parsing GoogleTest's headers and the standard library's is a good part of compiling
  # a test; every test file takes them from one precompiled copy, made by a small test
  # program of its own (an executable, so that it is compiled with the tests' flags).
  # Debug builds only: in optimised ones GCC 12 inlines differently through a precompiled
  # header and reports -Warray-bounds false positives inside std::string.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    if(NOT TARGET gtest_precompiled)
      file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/gtest_precompiled.cpp
           CONTENT "// Holds the tests' precompiled GoogleTest headers.\n")
      add_executable(gtest_precompiled ${CMAKE_BINARY_DIR}/gtest_precompiled.cpp)
      target_link_libraries(gtest_precompiled PRIVATE project_warnings GTest::gtest GTest::gtest_main)
      target_precompile_headers(gtest_precompiled PRIVATE
        <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <filesystem> <functional> <map> <memory>
        <optional> <sstream> <string> <string_view> <vector>)
    endif()
    target_precompile_headers(${name} REUSE_FROM gtest_precompiled)
  endif()
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# The audio path's libraries are built at -O3 in optimised builds: the tap
# reads and filter chains gain a good tenth from it (bench/). A packager who
# wants their distribution's flags alone turns TARVO_AUDIO_PATH_O3 off.
function(audio_path_target target)
  if(TARVO_AUDIO_PATH_O3)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O3>)
  endif()
endfunction()
