# Writes THIRD_PARTY_NOTICES.md from THIRD_PARTY_NOTICES.md.in, quoting the
# copyright and license files of the Debian packages the build uses. Run it in
# the source tree when a dependency changes, then review and commit the result:
#
#   cmake -P cmake/ThirdPartyNotices.cmake
#
# The template's placeholders, each alone on its line:
#   @copyright PACKAGE@            /usr/share/doc/PACKAGE/copyright, whole
#   @license NAME@                 /usr/share/common-licenses/NAME, whole
#   @excerpt PACKAGE|FIRST|LAST@   the part of PACKAGE's copyright file from the
#                                  first line holding FIRST to the line holding LAST
cmake_minimum_required(VERSION 3.25)

set(template ${CMAKE_CURRENT_LIST_DIR}/THIRD_PARTY_NOTICES.md.in)
set(output ${CMAKE_CURRENT_LIST_DIR}/../THIRD_PARTY_NOTICES.md)
cmake_path(NORMAL_PATH output)

# Quoted texts go in tilde fences: none of them holds a line of four tildes.
function(fenced text out_var)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out_var} "~~~~text\n${text}\n~~~~" PARENT_SCOPE)
endfunction()

function(package_version package out_var)
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                  OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT version)
    message(FATAL_ERROR "package ${package} is not installed (scripts/install-deps.sh installs it)")
  endif()
  set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

function(read_existing path out_var)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} not found")
  endif()
  file(READ ${path} text)
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${template} notices)
string(REGEX MATCHALL "\n@(copyright|license|excerpt) [^@\n]+@" placeholders "${notices}")
foreach(placeholder IN LISTS placeholders)
  string(REGEX MATCH "^\n@([a-z]+) ([^@]+)@$" _ "${placeholder}")
  set(kind ${CMAKE_MATCH_1})
  set(argument "${CMAKE_MATCH_2}")
  if(kind STREQUAL "copyright")
    package_version(${argument} version)
    read_existing(/usr/share/doc/${argument}/copyright text)
    fenced("${text}" text)
    set(text "From `/usr/share/doc/${argument}/copyright` (Debian package `${argument}` ${version}):\n\n${text}")
  elseif(kind STREQUAL "license")
    read_existing(/usr/share/common-licenses/${argument} text)
    fenced("${text}" text)
  else()
    string(REPLACE "|" ";" parts "${argument}")
    list(GET parts 0 package)
    list(GET parts 1 first)
    list(GET parts 2 last)
    read_existing(/usr/share/doc/${package}/copyright text)
    string(FIND "${text}" "${first}" start)
    if(start EQUAL -1)
      message(FATAL_ERROR "'${first}' is not in the copyright file of ${package}")
    endif()
    # From the start of FIRST's line to the end of LAST's.
    string(SUBSTRING "${text}" 0 ${start} before)
    string(FIND "${before}" "\n" line_start REVERSE)
    math(EXPR line_start "${line_start} + 1")
    string(SUBSTRING "${text}" ${line_start} -1 text)
    string(FIND "${text}" "${last}" stop)
    if(stop EQUAL -1)
      message(FATAL_ERROR "'${last}' does not follow '${first}' in the copyright file of ${package}")
    endif()
    string(LENGTH "${last}" last_length)
    math(EXPR stop "${stop} + ${last_length}")
    string(SUBSTRING "${text}" 0 ${stop} text)
    fenced("${text}" text)
  endif()
  string(REPLACE "${placeholder}" "\n${text}" notices "${notices}")
endforeach()

file(WRITE ${output} "${notices}")
message(STATUS "wrote ${output}")
