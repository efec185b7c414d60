# ctest helper: installs the build as a distribution's package script does
# (cmake --install with DESTDIR) and fails unless exactly EXPECTED appear, none of
# them holding the build's or the sources' folder (a path a user's machine lacks).
# Usage: cmake -DBUILD_DIR=<dir> -DSOURCE_DIR=<dir> -DSTAGE=<dir> "-DEXPECTED=<f>;<f>"
#        -P CheckInstall.cmake
file(REMOVE_RECURSE ${STAGE})
set(ENV{DESTDIR} ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
file(GLOB_RECURSE installed RELATIVE ${STAGE} ${STAGE}/*)
list(SORT installed)
list(SORT EXPECTED)
if(NOT installed STREQUAL EXPECTED)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${EXPECTED}")
endif()
foreach(file IN LISTS installed)
  foreach(folder IN ITEMS ${BUILD_DIR} ${SOURCE_DIR})
    file(STRINGS ${STAGE}/${file} hits REGEX "${folder}")
    if(hits)
      list(GET hits 0 first)
      message(FATAL_ERROR "${file} holds the path ${folder}: ${first}")
    endif()
  endforeach()
endforeach()
message(STATUS "installed ${installed}, no build or source path in them")
