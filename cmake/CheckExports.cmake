# ctest helper: fails unless the shared object's only exported definition is clap_entry.
# Usage: cmake -DLIBRARY=<path> -DNM=<nm> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  # Sanitizer builds add their own bookkeeping symbols; they are not ours.
  if(NOT name MATCHES "^__(odr_asan|asan|ubsan|tsan|sancov)")
    list(APPEND exported "${name}")
  endif()
endforeach()
if(NOT exported STREQUAL "clap_entry")
  message(FATAL_ERROR "${LIBRARY} exports: ${exported}")
endif()
message(STATUS "only clap_entry is exported")
