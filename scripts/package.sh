#!/usr/bin/env bash
# Builds both plug-ins as released (presets `release` and `windows`:
# optimised, without assertions, stripped) and writes the release files:
#
#   dist/Tarvo-<version>-windows-x64-setup.exe   the Windows installer (NSIS)
#   dist/tarvo_<version>_amd64.deb               the Debian package
#   dist/Tarvo-<version>-linux-x86_64.tar.gz     archives, for copying by hand
#   dist/Tarvo-<version>-windows-x64.zip
#   dist/SHA256SUMS
#
# Each archive holds one folder with the stripped plug-in in both formats
# (Tarvo.clap, and the Tarvo.vst3 bundle folder), an install note, the manual
# with its pictures, the changelog, the license and the third-party notices. The
# Linux plug-ins are the files `ctest --preset release` tests (the release
# preset points the plug-in's tests at the stripped copies). The installer
# carries the Windows archive's files (packaging/windows), the package what
# `cmake --install` of the release build gives, with Debian's documents
# (packaging/debian); scripts/test-packages.sh tests both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in release windows; do
  echo "== ${preset}"
  cmake --preset "${preset}" >/dev/null
  targets=(tarvo_clap_stripped tarvo_vst3_stripped)
  if [ "${preset}" = release ]; then
    # The Debian package installs tarvo-render too, and its manual page where the build makes one.
    targets+=(tarvo-render)
    if cmake --build --preset release --target help | grep -q '^tarvo_render_man_page:'; then
      targets+=(tarvo_render_man_page)
    fi
  fi
  cmake --build --preset "${preset}" -j "${jobs}" --target "${targets[@]}"
done
for tool in makensis dpkg-deb dpkg-shlibdeps; do
  if ! command -v "${tool}" >/dev/null; then
    echo "package.sh: ${tool} is missing (Debian packages nsis and dpkg-dev)" >&2
    exit 1
  fi
done

# The version the builds were configured with: project(... VERSION) in CMakeLists.txt.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
windows_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
if [ -z "${version}" ] || [ "${version}" != "${windows_version}" ]; then
  echo "package.sh: the builds disagree on the version ('${version}', '${windows_version}')" >&2
  exit 1
fi

# The manual and every picture it shows.
if [ ! -f docs/manual.md ]; then
  echo "package.sh: docs/manual.md is missing; the archives must carry the manual" >&2
  exit 1
fi
mapfile -t pictures < <(grep -o '](\([^)#:]*\.\(png\|jpg\|svg\)\))' docs/manual.md | sed 's/^](//; s/)$//' | sort -u)
for picture in "${pictures[@]}"; do
  if [ ! -f "docs/${picture}" ]; then
    echo "package.sh: docs/manual.md shows docs/${picture}, which is missing" >&2
    exit 1
  fi
done

# What the Linux plug-in needs from the system, read from the binaries themselves:
# the newest glibc and libstdc++ symbol versions either links against.
newest_version() {
  objdump -T "${@:2}" | grep -o "(${1}_[0-9.]*)" | tr -d '()' | sed "s/^${1}_//" | sort -V | tail -1
}
# The stripped plug-ins, and where each VST3 bundle keeps its module.
linux_stripped=build/release/stripped
windows_stripped=build/windows/stripped
linux_vst3_module=Tarvo.vst3/Contents/x86_64-linux/Tarvo.so
windows_vst3_module=Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3
glibc=$(newest_version GLIBC "${linux_stripped}/Tarvo.clap" "${linux_stripped}/${linux_vst3_module}")
glibcxx=$(newest_version GLIBCXX "${linux_stripped}/Tarvo.clap" "${linux_stripped}/${linux_vst3_module}")
# The README states them too; a change of compiler or code must not leave it wrong.
for symbol in "GLIBC_${glibc}" "GLIBCXX_${glibcxx}"; do
  if ! grep -q "\`${symbol}\`" README.md; then
    echo "package.sh: the Linux plug-in now needs ${symbol}; update the requirements in README.md" >&2
    exit 1
  fi
done

linux_note() {
  cat <<EOF
Tarvo ${version} for Linux (64-bit x86)

Tarvo is an audio effect for bass: it adds a detuned copy whose beating stays
on your project's tempo grid on every note. It comes in two plug-in formats,
CLAP (Tarvo.clap) and VST3 (the Tarvo.vst3 folder): install the one your host
loads, or both. docs/manual.md explains every control.

VST is a registered trademark of Steinberg Media Technologies GmbH.

Installing
  CLAP: copy Tarvo.clap into a folder where CLAP hosts look for plug-ins:
    ~/.clap          for you alone
    /usr/lib/clap    for every user of the machine (as root)
  VST3: copy the whole Tarvo.vst3 folder, not just the file inside it, into a
  folder where VST3 hosts look:
    ~/.vst3          for you alone
    /usr/lib/vst3    for every user of the machine (as root)
  Then let the host rescan. Bitwig Studio, REAPER and Qtractor load CLAP;
  Ardour loads VST3, and so do Bitwig Studio and REAPER.
  To remove Tarvo, delete what you copied.

Requirements
  - 64-bit x86 Linux with glibc ${glibc} or later and the C++ library of GCC 11
    or later (libstdc++ symbol version ${glibcxx}), for example Debian 12,
    Ubuntu 22.04, Fedora 35 or newer.
  - X11 for the editor's window (Wayland desktops run it through XWayland) and
    OpenGL 3.0 or later.
  - A 64-bit CLAP or VST3 host. The plug-in reports about 67 ms of latency,
    which hosts compensate.

License
  Tarvo is under the MIT License (LICENSE). THIRD_PARTY_NOTICES.md names the
  components built into the plug-in and their licenses.
EOF
}

windows_note() {
  cat <<EOF
Tarvo ${version} for Windows (64-bit)

Tarvo is an audio effect for bass: it adds a detuned copy whose beating stays
on your project's tempo grid on every note. It comes in two plug-in formats,
CLAP (Tarvo.clap) and VST3 (the Tarvo.vst3 folder): install the one your host
loads, or both. docs\\manual.md explains every control.

VST is a registered trademark of Steinberg Media Technologies GmbH.

Installing
  The installer Tarvo-${version}-windows-x64-setup.exe, beside this archive in a
  release, does the following for you and is removed again in Apps & features.
  By hand:
  CLAP: copy Tarvo.clap into a folder where CLAP hosts look for plug-ins:
    C:\\Program Files\\Common Files\\CLAP                for every user
    %LOCALAPPDATA%\\Programs\\Common\\CLAP               for you alone
  VST3: copy the whole Tarvo.vst3 folder, not just the file inside it, into
    C:\\Program Files\\Common Files\\VST3                for every user
  Then let the host rescan. Ableton Live, Cubase, Nuendo, FL Studio, Studio
  One and Ardour load VST3; Bitwig Studio and REAPER load CLAP, and VST3 too.
  To remove Tarvo, delete what you copied. Explorer's Properties > Details
  shows the installed version (of Tarvo.clap, or of the file inside
  Tarvo.vst3\\Contents\\x86_64-win).

Requirements
  - 64-bit Windows. The plug-in carries its C++ runtime inside and uses only
    Windows' own libraries; it is built for Windows 10 and 11 and tested
    under Wine, not on a Windows machine.
  - A graphics driver with OpenGL 3.0 or later for the editor.
  - A 64-bit CLAP or VST3 host. The plug-in reports about 67 ms of latency,
    which hosts compensate.

License
  Tarvo is under the MIT License (LICENSE.txt). THIRD_PARTY_NOTICES.md names
  the components built into the plug-in and their licenses.
EOF
}

# The archives' dates: the last commit's, so that the same sources give the same archives.
mtime=$(date -u -d "@$(git log -1 --format=%ct 2>/dev/null || date +%s)" '+%Y-%m-%d %H:%M:%S UTC')
stage=build/package
rm -rf "${stage}" dist
mkdir -p "${stage}" dist

# stage_folder NAME STRIPPED_DIR VST3_MODULE NOTE_FUNCTION LICENSE_NAME [crlf]
# The Tarvo.vst3 folder goes in whole: its module is the only file in it.
stage_folder() {
  local folder="${stage}/$1"
  mkdir -p "${folder}/docs"
  install -m 0644 "$2/Tarvo.clap" "${folder}/Tarvo.clap"
  install -D -m 0644 "$2/$3" "${folder}/$3"
  "$4" >"${folder}/INSTALL.txt"
  install -m 0644 LICENSE "${folder}/$5"
  install -m 0644 THIRD_PARTY_NOTICES.md CHANGELOG.md "${folder}/"
  install -m 0644 docs/manual.md "${folder}/docs/"
  for picture in "${pictures[@]}"; do
    install -m 0644 "docs/${picture}" "${folder}/docs/"
  done
  if [ "${6:-}" = crlf ]; then
    # Windows' own editors expect CRLF in plain text files.
    sed -i 's/$/\r/' "${folder}/INSTALL.txt" "${folder}/$5"
  fi
}

linux_name="Tarvo-${version}-linux-x86_64"
windows_name="Tarvo-${version}-windows-x64"
stage_folder "${linux_name}" "${linux_stripped}" "${linux_vst3_module}" linux_note LICENSE
stage_folder "${windows_name}" "${windows_stripped}" "${windows_vst3_module}" windows_note LICENSE.txt crlf

# Sorted lists, so that the archives' order does not depend on the file system.
(cd "${stage}" && find "${linux_name}" -type f | LC_ALL=C sort >linux.list &&
  cmake -E tar cfz "../../dist/${linux_name}.tar.gz" --mtime="${mtime}" --files-from=linux.list)
(cd "${stage}" && find "${windows_name}" -type f | LC_ALL=C sort >windows.list &&
  cmake -E tar cf "../../dist/${windows_name}.zip" --format=zip --mtime="${mtime}" --files-from=windows.list)

# The Windows installer, from the folder the zip was made of, and the Debian package.
echo "== installer"
bash packaging/windows/build-installer.sh "${stage}/${windows_name}" "${version}" \
  "dist/${windows_name}-setup.exe" "${stage}/installer"
echo "== Debian package"
bash packaging/debian/build-deb.sh build/release "${version}" "dist/tarvo_${version}_amd64.deb" "${stage}/deb"

(cd dist && sha256sum "${windows_name}-setup.exe" "tarvo_${version}_amd64.deb" "${linux_name}.tar.gz" \
  "${windows_name}.zip" >SHA256SUMS)

# Each archive lists what it must hold, and nothing else; unpacked, its plug-ins
# export their entry points alone (the Windows ones import only Windows' own DLLs)
# and no file holds a path of this machine.
expected() {
  printf '%s\n' Tarvo.clap "$1" INSTALL.txt "$2" THIRD_PARTY_NOTICES.md CHANGELOG.md docs/manual.md
  for picture in "${pictures[@]}"; do printf 'docs/%s\n' "${picture}"; done
}
cache_value() { sed -n "s/^${2}:[A-Z]*=//p" "build/$1/CMakeCache.txt"; }
forbidden="${PWD};$(pwd -P)"  # the sources' folder, and so the builds' inside it
cmake -DARCHIVE="dist/${linux_name}.tar.gz" -DFOLDER="${linux_name}" \
  -DEXPECTED="$(expected "${linux_vst3_module}" LICENSE | paste -sd';')" \
  -DSCRATCH="${stage}/check" -DCLAP=Tarvo.clap -DVST3="${linux_vst3_module}" \
  -DNM="$(cache_value release CMAKE_NM)" -DFORBIDDEN="${forbidden}" -P cmake/CheckArchive.cmake
cmake -DARCHIVE="dist/${windows_name}.zip" -DFOLDER="${windows_name}" \
  -DEXPECTED="$(expected "${windows_vst3_module}" LICENSE.txt | paste -sd';')" \
  -DSCRATCH="${stage}/check" -DCLAP=Tarvo.clap -DVST3="${windows_vst3_module}" \
  -DOBJDUMP="$(cache_value windows CMAKE_OBJDUMP)" \
  -DALLOWED_IMPORTS="KERNEL32.dll;msvcrt.dll;USER32.dll;GDI32.dll;OPENGL32.dll" \
  -DFORBIDDEN="${forbidden}" -P cmake/CheckArchive.cmake
(cd dist && sha256sum --check --quiet SHA256SUMS)

echo
ls -l dist
sizes() {
  echo "Tarvo.clap $(stat -c %s "$1/Tarvo.clap") bytes (Linux), $(stat -c %s "$2/Tarvo.clap") bytes (Windows);" \
    "Tarvo.vst3 $(stat -c %s "$1/${linux_vst3_module}") bytes (Linux), $(stat -c %s "$2/${windows_vst3_module}") bytes (Windows)"
}
echo "unstripped: $(sizes build/release build/windows)"
echo "stripped:   $(sizes "${linux_stripped}" "${windows_stripped}")"
echo "Linux plug-in needs glibc ${glibc} and libstdc++ ${glibcxx} symbols"
