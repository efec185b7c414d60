# Lists a release archive and fails unless it holds exactly the expected files,
# all inside one top-level folder.
# Usage: cmake -DARCHIVE=<.tar.gz or .zip> -DFOLDER=<top-level folder> "-DEXPECTED=a;docs/b" -P CheckArchive.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var ARCHIVE FOLDER EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckArchive.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${ARCHIVE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${ARCHIVE}")
endif()
message(STATUS "${ARCHIVE}:\n${listing}")

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ARCHIVE} OUTPUT_VARIABLE names RESULT_VARIABLE rc)
string(REGEX MATCHALL "[^\n]+" names "${names}")
set(found "")
set(outside "")
foreach(name IN LISTS names)
  if(name MATCHES "^${FOLDER}/(.+)$")
    list(APPEND found "${CMAKE_MATCH_1}")
  else()
    list(APPEND outside "${name}")
  endif()
endforeach()

set(missing ${EXPECTED})
list(REMOVE_ITEM missing ${found})
set(extra ${found})
list(REMOVE_ITEM extra ${EXPECTED})
if(missing OR extra OR outside)
  message(FATAL_ERROR "${ARCHIVE}: missing '${missing}', unexpected '${extra}', outside ${FOLDER}/: '${outside}'")
endif()
list(LENGTH found count)
message(STATUS "${ARCHIVE} holds the ${count} expected files in ${FOLDER}/")
