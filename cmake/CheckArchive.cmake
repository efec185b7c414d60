# Lists a release archive and fails unless it holds exactly the expected files, all inside
# one top-level folder. With SCRATCH it also unpacks the archive there and checks what a user
# gets: the plug-ins export their entry points alone (CLAP, VST3: their paths in the folder;
# NM for Linux binaries, OBJDUMP and ALLOWED_IMPORTS for Windows ones), and no file holds a
# folder of FORBIDDEN (the build's and the sources' folders, paths a user's machine lacks).
# Usage: cmake -DARCHIVE=<.tar.gz or .zip> -DFOLDER=<top-level folder> "-DEXPECTED=a;docs/b"
#              [-DSCRATCH=<dir> -DCLAP=<path> -DVST3=<path> (-DNM=<nm> | -DOBJDUMP=<objdump>
#               "-DALLOWED_IMPORTS=A.dll;B.dll") "-DFORBIDDEN=<dir>;<dir>"] -P CheckArchive.cmake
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
  # Folder entries, where an archiver writes them, are not files.
  if(name MATCHES "/$")
    continue()
  elseif(name MATCHES "^${FOLDER}/(.+)$")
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

if(NOT DEFINED SCRATCH)
  return()
endif()
cmake_path(ABSOLUTE_PATH ARCHIVE OUTPUT_VARIABLE archive_path)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive_path} WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ARCHIVE}")
endif()

# Each plug-in as unpacked, through the same checks as the build's tests.
function(check_plugin path)
  set(library ${SCRATCH}/${FOLDER}/${path})
  if(DEFINED NM)
    execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} "-DEXPECTED=${ARGN}" -DNM=${NM}
                            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckExports.cmake
                    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  elseif(DEFINED OBJDUMP)
    execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} "-DEXPECTED=${ARGN}" -DOBJDUMP=${OBJDUMP}
                            "-DALLOWED_IMPORTS=${ALLOWED_IMPORTS}"
                            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckWindowsExports.cmake
                    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  else()
    message(FATAL_ERROR "CheckArchive.cmake needs -DNM=... or -DOBJDUMP=... to check ${path}")
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARCHIVE}: ${path}:\n${out}")
  endif()
  string(REGEX REPLACE "^-- |\n+$" "" out "${out}")
  message(STATUS "${path}: ${out}")
endfunction()
if(DEFINED CLAP)
  check_plugin(${CLAP} clap_entry)
endif()
if(DEFINED VST3 AND DEFINED NM)
  check_plugin(${VST3} GetPluginFactory ModuleEntry ModuleExit)
elseif(DEFINED VST3)
  check_plugin(${VST3} ExitDll GetPluginFactory InitDll)
endif()

# No path of the machine that built it, in any file.
list(REMOVE_DUPLICATES FORBIDDEN)
foreach(folder IN LISTS FORBIDDEN)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" pattern "${folder}")
  foreach(name IN LISTS found)
    file(STRINGS ${SCRATCH}/${FOLDER}/${name} hits REGEX "${pattern}")
    if(hits)
      list(GET hits 0 first)
      message(FATAL_ERROR "${ARCHIVE}: ${name} holds the path ${folder}: ${first}")
    endif()
  endforeach()
endforeach()
if(FORBIDDEN)
  message(STATUS "${ARCHIVE}: no file holds ${FORBIDDEN}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
