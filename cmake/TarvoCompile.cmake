# Warning flags, sanitizers and the test helper shared by every target.

add_library(tarvo_warnings INTERFACE)
target_compile_options(tarvo_warnings INTERFACE -Wall -Wextra)
if(TARVO_WERROR)
  target_compile_options(tarvo_warnings INTERFACE -Werror)
endif()

if(TARVO_SANITIZE)
  list(JOIN TARVO_SANITIZE "," _tarvo_san)
  add_compile_options(-fsanitize=${_tarvo_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_tarvo_san})
endif()

# tarvo_add_test(<name> SOURCES ... LIBS ... [PROPERTIES <test property> <value> ...])
# One GoogleTest executable whose cases ctest lists one by one.
function(tarvo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarvo_warnings GTest::gtest GTest::gtest_main)
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# The audio path's libraries are built at -O3 in optimised builds: the tap
# reads and filter chains gain a good tenth from it.
function(tarvo_audio_path_target target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O3>)
endfunction()
