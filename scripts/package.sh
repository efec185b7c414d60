#!/usr/bin/env bash
# Builds both plug-ins as released (presets `release` and `windows`:
# optimised, without assertions, stripped) and writes the release archives:
#
#   dist/Tarvo-<version>-linux-x86_64.tar.gz
#   dist/Tarvo-<version>-windows-x64.zip
#   dist/SHA256SUMS
#
# Each archive holds one folder with the stripped Tarvo.clap, an install note,
# the manual with its pictures, the changelog, the license and the third-party
# notices. The Linux .clap is the file `ctest --preset release` tests (the
# release preset points the plug-in's tests at the stripped copy).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in release windows; do
  echo "== ${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}" --target tarvo_clap_stripped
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

# What the Linux plug-in needs from the system, read from the binary itself: the
# newest glibc and libstdc++ symbol versions it links against.
newest_version() {
  objdump -T "$1" | grep -o "(${2}_[0-9.]*)" | tr -d '()' | sed "s/^${2}_//" | sort -V | tail -1
}
linux_clap=build/release/stripped/Tarvo.clap
glibc=$(newest_version "${linux_clap}" GLIBC)
glibcxx=$(newest_version "${linux_clap}" GLIBCXX)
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

Tarvo is a CLAP audio effect for bass: it adds a detuned copy whose beating
stays on your project's tempo grid on every note. docs/manual.md explains every
control.

Installing
  Copy Tarvo.clap into a folder where CLAP hosts look for plug-ins, then let the
  host rescan:
    ~/.clap          for you alone
    /usr/lib/clap    for every user of the machine (as root)
  To remove Tarvo, delete the file again.

Requirements
  - 64-bit x86 Linux with glibc ${glibc} or later and the C++ library of GCC 11
    or later (libstdc++ symbol version ${glibcxx}), for example Debian 12,
    Ubuntu 22.04, Fedora 35 or newer.
  - X11 for the editor's window (Wayland desktops run it through XWayland) and
    OpenGL 3.0 or later.
  - A CLAP host. The plug-in reports about 67 ms of latency, which hosts
    compensate.

License
  Tarvo is under the MIT License (LICENSE). THIRD_PARTY_NOTICES.md names the
  components built into the plug-in and their licenses.
EOF
}

windows_note() {
  cat <<EOF
Tarvo ${version} for Windows (64-bit)

Tarvo is a CLAP audio effect for bass: it adds a detuned copy whose beating
stays on your project's tempo grid on every note. docs\\manual.md explains every
control.

Installing
  Copy Tarvo.clap into a folder where CLAP hosts look for plug-ins, then let the
  host rescan:
    C:\\Program Files\\Common Files\\CLAP                for every user
    %LOCALAPPDATA%\\Programs\\Common\\CLAP               for you alone
  To remove Tarvo, delete the file again. Explorer's Properties > Details shows
  the installed version.

Requirements
  - 64-bit Windows. The plug-in carries its C++ runtime inside and uses only
    Windows' own libraries; it is built and tested for Windows 10 and 11.
  - A graphics driver with OpenGL 3.0 or later for the editor.
  - A 64-bit CLAP host. The plug-in reports about 67 ms of latency, which
    hosts compensate.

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

# stage_folder NAME CLAP NOTE_FUNCTION LICENSE_NAME [crlf]
stage_folder() {
  local folder="${stage}/$1"
  mkdir -p "${folder}/docs"
  install -m 0644 "$2" "${folder}/Tarvo.clap"
  "$3" >"${folder}/INSTALL.txt"
  install -m 0644 LICENSE "${folder}/$4"
  install -m 0644 THIRD_PARTY_NOTICES.md CHANGELOG.md "${folder}/"
  install -m 0644 docs/manual.md "${folder}/docs/"
  for picture in "${pictures[@]}"; do
    install -m 0644 "docs/${picture}" "${folder}/docs/"
  done
  if [ "${5:-}" = crlf ]; then
    # Windows' own editors expect CRLF in plain text files.
    sed -i 's/$/\r/' "${folder}/INSTALL.txt" "${folder}/$4"
  fi
}

linux_name="Tarvo-${version}-linux-x86_64"
windows_name="Tarvo-${version}-windows-x64"
stage_folder "${linux_name}" "${linux_clap}" linux_note LICENSE
stage_folder "${windows_name}" build/windows/stripped/Tarvo.clap windows_note LICENSE.txt crlf

# Sorted lists, so that the archives' order does not depend on the file system.
(cd "${stage}" && find "${linux_name}" -type f | LC_ALL=C sort >linux.list &&
  cmake -E tar cfz "../../dist/${linux_name}.tar.gz" --mtime="${mtime}" --files-from=linux.list)
(cd "${stage}" && find "${windows_name}" -type f | LC_ALL=C sort >windows.list &&
  cmake -E tar cf "../../dist/${windows_name}.zip" --format=zip --mtime="${mtime}" --files-from=windows.list)
(cd dist && sha256sum "${linux_name}.tar.gz" "${windows_name}.zip" >SHA256SUMS)

# Each archive lists what it must hold, and nothing else.
expected() {
  printf '%s\n' Tarvo.clap INSTALL.txt "$1" THIRD_PARTY_NOTICES.md CHANGELOG.md docs/manual.md
  for picture in "${pictures[@]}"; do printf 'docs/%s\n' "${picture}"; done
}
cmake -DARCHIVE="dist/${linux_name}.tar.gz" -DFOLDER="${linux_name}" \
  -DEXPECTED="$(expected LICENSE | paste -sd';')" -P cmake/CheckArchive.cmake
cmake -DARCHIVE="dist/${windows_name}.zip" -DFOLDER="${windows_name}" \
  -DEXPECTED="$(expected LICENSE.txt | paste -sd';')" -P cmake/CheckArchive.cmake
(cd dist && sha256sum --check --quiet SHA256SUMS)

echo
ls -l dist
echo "unstripped: $(stat -c %s build/release/Tarvo.clap) bytes (Linux), $(stat -c %s build/windows/Tarvo.clap) bytes (Windows)"
echo "stripped:   $(stat -c %s "${linux_clap}") bytes (Linux), $(stat -c %s build/windows/stripped/Tarvo.clap) bytes (Windows)"
echo "Linux plug-in needs glibc ${glibc} and libstdc++ ${glibcxx} symbols"
