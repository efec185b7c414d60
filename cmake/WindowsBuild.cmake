# What the Windows cross build takes from the Linux machine it is built on.
#
# Debian's header-only and source packages serve both builds, but their
# folders may not go on the cross compiler's include path as they are:
# /usr/include is glibc's, and MinGW would pick up its C headers. What is
# needed is copied into the build tree and used from there.

set(WINDOWS_DEPS_DIR ${CMAKE_BINARY_DIR}/_deps)

# nlohmann/json (Debian: nlohmann-json3-dev).
set(TARVO_NLOHMANN_JSON_DIR "/usr/include/nlohmann" CACHE PATH "Folder holding nlohmann/json.hpp")
file(STRINGS ${TARVO_NLOHMANN_JSON_DIR}/detail/abi_macros.hpp _json_version
     REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR) ")
string(REGEX REPLACE ".*MAJOR ([0-9]+).*MINOR ([0-9]+).*" "\\1.\\2" _json_version "${_json_version}")
if(_json_version VERSION_LESS 3.11)
  message(FATAL_ERROR "nlohmann/json 3.11 or later is needed; ${TARVO_NLOHMANN_JSON_DIR} has ${_json_version}")
endif()
file(COPY ${TARVO_NLOHMANN_JSON_DIR} DESTINATION ${WINDOWS_DEPS_DIR}/include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${WINDOWS_DEPS_DIR}/include)

# GoogleTest and GoogleMock from Debian's source copy (libgtest-dev, libgmock-dev),
# compiled by the cross compiler. It makes the GTest:: targets the tests link.
if(BUILD_TESTING)
  set(TARVO_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest's source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TARVO_GOOGLETEST_SOURCE_DIR} ${WINDOWS_DEPS_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Dear ImGui for the editor. Debian ships the Linux build only as a prebuilt
# libimgui.a, so the Windows build compiles the same release from Debian's
# source package (fetched with `apt-get source`, which needs the deb-src line
# scripts/install-deps.sh adds), in the configuration Debian builds it with.
set(IMGUI_SOURCE_DIR "" CACHE PATH
    "Dear ImGui's source tree for the Windows build; empty: Debian's source package of the installed libimgui-dev")
if(NOT IMGUI_SOURCE_DIR)
  execute_process(COMMAND dpkg-query -W -f=\${Version} libimgui-dev
                  OUTPUT_VARIABLE _imgui_version RESULT_VARIABLE _rc ERROR_QUIET)
  if(NOT _rc EQUAL 0 OR NOT _imgui_version)
    message(FATAL_ERROR "libimgui-dev is not installed (scripts/install-deps.sh installs it)")
  endif()
  # A binary rebuild (+b1) has no source package of its own.
  string(REGEX REPLACE "\\+b[0-9]+$" "" _imgui_version "${_imgui_version}")
  set(_imgui_fetch ${WINDOWS_DEPS_DIR}/imgui-${_imgui_version})
  if(NOT EXISTS ${_imgui_fetch}/tree/imgui.cpp)
    message(STATUS "Fetching Debian's imgui ${_imgui_version} source package")
    file(REMOVE_RECURSE ${_imgui_fetch})
    file(MAKE_DIRECTORY ${_imgui_fetch})
    execute_process(COMMAND apt-get source --only-source imgui=${_imgui_version}
                    WORKING_DIRECTORY ${_imgui_fetch} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    file(GLOB _unpacked LIST_DIRECTORIES true ${_imgui_fetch}/imgui-*)
    list(FILTER _unpacked EXCLUDE REGEX "\\.(tar\\..*|dsc)$")
    if(NOT _rc EQUAL 0 OR NOT _unpacked)
      message(FATAL_ERROR "apt-get source imgui=${_imgui_version} failed (is there a deb-src line? "
                          "scripts/install-deps.sh adds one):\n${_err}")
    endif()
    file(RENAME ${_unpacked} ${_imgui_fetch}/tree)
  endif()
  set(IMGUI_SOURCE_DIR ${_imgui_fetch}/tree)
endif()

# stb (Debian: libstb-dev), whose font packer Debian's imgui uses instead of its own copy.
set(STB_DIR "/usr/include/stb" CACHE PATH "Folder holding stb_truetype.h and stb_rect_pack.h")
file(COPY ${STB_DIR} DESTINATION ${WINDOWS_DEPS_DIR}/include)
