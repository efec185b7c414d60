# ctest helper: fails unless every library and runtime object that went into a linked
# binary is named in THIRD_PARTY_NOTICES.md, in backquotes (`libimgui.a`).
#
# What went in is read from the build itself, not from a list kept by hand:
#   - static archives that gave the link at least one member (the linker map's
#     "Archive member included" section), outside the build tree;
#   - startup and runtime objects the compiler driver added (the map's LOAD lines
#     with absolute paths: crtbeginS.o, dllcrt2.o, ...);
#   - the shared libraries the binary needs at run time (objdump -p: NEEDED on
#     Linux, "DLL Name" on Windows) and, with -DLDD=ldd, every library the
#     dynamic loader brings in with them.
# The project's own archives and objects have relative paths in the map (the link
# runs in the build tree) and are left out.
#
# Usage: cmake -DMAP=<linker map> -DLIBRARY=<binary> -DOBJDUMP=<objdump> -DNOTICES=<md> [-DLDD=ldd]
#              -P CheckNotices.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var MAP LIBRARY OBJDUMP NOTICES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckNotices.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${MAP})
  message(FATAL_ERROR "no linker map at ${MAP}; it is written when the binary is linked")
endif()

set(linked "")      # one "name|origin" entry per input
# Brackets and semicolons would upset CMake's list splitting; neither is in a path.
file(READ ${MAP} map)
string(REPLACE ";" "," map "${map}")
string(REPLACE "[" "<" map "${map}")
string(REPLACE "]" ">" map "${map}")
string(REGEX MATCHALL "[^\n]+" map_lines "${map}")
set(section "")
foreach(line IN LISTS map_lines)
  if(line MATCHES "^Archive member included")
    set(section archives)
    continue()
  elseif(line MATCHES "^(As-needed library|Discarded input|Memory Configuration|Allocating common|Merging program)")
    set(section "")
    continue()
  elseif(line MATCHES "^Linker script and memory map")
    set(section loads)
    continue()
  endif()
  if(section STREQUAL "archives" AND line MATCHES "^(/[^ \t(]+\\.a)\\(")
    cmake_path(GET CMAKE_MATCH_1 FILENAME name)
    list(APPEND linked "${name}|static archive ${CMAKE_MATCH_1}")
  elseif(section STREQUAL "loads" AND line MATCHES "^LOAD (/[^ \t]+\\.o)$")
    cmake_path(GET CMAKE_MATCH_1 FILENAME name)
    list(APPEND linked "${name}|runtime object ${CMAKE_MATCH_1}")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" header_lines "${headers}")
foreach(line IN LISTS header_lines)
  if(line MATCHES "^[ \t]*NEEDED[ \t]+([^ \t]+)$")
    list(APPEND linked "${CMAKE_MATCH_1}|shared library needed at run time")
  elseif(line MATCHES "^[ \t]*DLL Name: ([^ \t]+)$")
    list(APPEND linked "${CMAKE_MATCH_1}|DLL imported at run time")
  endif()
endforeach()
# With LDD, also everything the dynamic loader brings in with those (libsndfile's codecs).
if(DEFINED LDD)
  execute_process(COMMAND ${LDD} ${LIBRARY} OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${LDD} failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" loaded_lines "${loaded}")
  foreach(line IN LISTS loaded_lines)
    # "name => path (address)", or "path (address)" for the loader itself.
    if(line MATCHES "^[ \t]*([^ \t]+)( => [^ \t]+)? \\(0x")
      cmake_path(GET CMAKE_MATCH_1 FILENAME name)
      # The kernel's virtual library has no file and no license of its own.
      if(NOT name MATCHES "^linux-vdso")
        list(APPEND linked "${name}|loaded at run time")
      endif()
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES linked)
if(NOT linked)
  message(FATAL_ERROR "found nothing linked into ${LIBRARY}: is ${MAP} a GNU ld map?")
endif()

# Windows compares DLL names without regard to case; so does this check, everywhere.
file(READ ${NOTICES} notices)
string(TOLOWER "${notices}" notices)
set(missing "")
set(checked "")
foreach(entry IN LISTS linked)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 origin)
  string(TOLOWER "${name}" lower)
  string(FIND "${notices}" "`${lower}`" at)
  if(at EQUAL -1)
    string(APPEND missing "\n  ${name} (${origin})")
  endif()
  list(APPEND checked "${name}")
endforeach()
if(missing)
  message(FATAL_ERROR "${LIBRARY} contains or needs libraries that ${NOTICES} does not name:${missing}\n"
                      "Add each to the component it belongs to, with that component's licence.")
endif()
list(REMOVE_DUPLICATES checked)
list(SORT checked)
list(JOIN checked ", " checked)
message(STATUS "every linked library is named in the notices: ${checked}")
