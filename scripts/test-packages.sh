#!/usr/bin/env bash
# Tests the Debian package and the Windows installer scripts/package.sh wrote
# into dist/, as a user's machine would meet them:
#
#   - the package: lintian; its files, unpacked into a scratch folder (never
#     into this machine's /usr), are what `cmake --install` of the release
#     build gives plus Debian's documents; tarvo-render from that tree renders
#     through its Tarvo.clap, and the host library runs Tarvo.clap and the
#     Tarvo.vst3 bundle from there;
#   - the installer, under Wine in a prefix of its own made for the run: an
#     unknown component is refused before anything changes; installed over an
#     older version it replaces its files and keeps one Apps & features entry;
#     the host library runs the installed Tarvo.clap and Tarvo.vst3 from
#     C:\Program Files\Common Files; the components can be chosen on the
#     command line; the silent uninstall leaves no file of Tarvo's and no entry,
#     and the other vendor's plug-ins placed beside Tarvo's beforehand stay.
#
# Needs the release and windows builds package.sh used (it builds the small
# check program, packaging/check, in both) and the Debian packages nsis and
# lintian besides what scripts/install-deps.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
deb=dist/tarvo_${version}_amd64.deb
setup=dist/Tarvo-${version}-windows-x64-setup.exe
zip=dist/Tarvo-${version}-windows-x64.zip
for file in "${deb}" "${setup}" "${zip}" dist/SHA256SUMS; do
  if [ ! -f "${file}" ]; then
    echo "test-packages.sh: ${file} is missing; run scripts/package.sh first" >&2
    exit 1
  fi
done
for tool in lintian makensis; do
  if ! command -v "${tool}" >/dev/null; then
    echo "test-packages.sh: ${tool} is missing (Debian package ${tool/makensis/nsis})" >&2
    exit 1
  fi
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# same_lists WHAT EXPECTED_FILE ACTUAL_FILE
same_lists() {
  if ! diff -u "$2" "$3" >"${scratch}/diff"; then
    fail "$1 (- expected, + found):"
    cat "${scratch}/diff" >&2
  fi
}

scratch=build/package/test-packages
rm -rf "${scratch}"
mkdir -p "${scratch}"
scratch=$(realpath "${scratch}")

echo "== checksums"
for file in "${deb}" "${setup}"; do
  grep -q "  ${file#dist/}\$" dist/SHA256SUMS || fail "SHA256SUMS does not list ${file#dist/}"
done
(cd dist && sha256sum --check --quiet SHA256SUMS) || fail "a checksum in SHA256SUMS does not match"

echo "== check program"
jobs=$(nproc)
cmake --build build/release -j "${jobs}" --target tarvo_installed_check >/dev/null
cmake --build build/windows -j "${jobs}" --target tarvo_installed_check >/dev/null
linux_check=build/release/packaging/tarvo_installed_check
windows_check=build/windows/packaging/tarvo_installed_check.exe

# --- the Debian package -------------------------------------------------------------------------
echo "== Debian package: ${deb}"
field() { dpkg-deb --field "${deb}" "$1"; }
for expected in "Package=tarvo" "Version=${version}" "Architecture=amd64" "Section=sound" "Priority=optional"; do
  [ "$(field "${expected%%=*}")" = "${expected#*=}" ] || fail "${expected%%=*} is '$(field "${expected%%=*}")'"
done
# Depends comes from dpkg-shlibdeps: each library the binaries link, with the symbol versions
# they need. libc6's minimum is the newest GLIBC_ version any of them asks for.
depends=$(field Depends)
echo "Depends: ${depends}"
for package in libc6 libstdc++6 libgcc-s1 libx11-6 libglx0 libopengl0 libsndfile1; do
  [[ ", ${depends}," == *", ${package} "* || ", ${depends}," == *", ${package},"* ]] ||
    fail "Depends does not name ${package}"
done
[[ "${depends}" =~ libc6\ \(\>=\ [0-9.]+\) ]] || fail "Depends gives no minimum libc6 version"

# The package's tree against the release build's own install; the package adds Debian's documents
# and compresses the manual pages.
deb_root=${scratch}/deb-root
install_root=${scratch}/install-root
dpkg-deb -x "${deb}" "${deb_root}"
DESTDIR=${install_root} cmake --install build/release --prefix /usr --strip >/dev/null
(cd "${install_root}" && find . -type f | sed 's|^\./||; s|^\(usr/share/man/.*\)$|\1.gz|' | LC_ALL=C sort) \
  >"${scratch}/expected-files"
{
  printf 'usr/share/doc/tarvo/%s\n' copyright changelog.gz manual.md
  grep -o '](\([^)#:]*\.\(png\|jpg\|svg\)\))' docs/manual.md | sed 's|^](|usr/share/doc/tarvo/|; s/)$//' | sort -u
} >>"${scratch}/expected-files"
LC_ALL=C sort -o "${scratch}/expected-files" "${scratch}/expected-files"
(cd "${deb_root}" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"${scratch}/deb-files"
same_lists "the package's files" "${scratch}/expected-files" "${scratch}/deb-files"
while IFS= read -r file; do
  case "${file}" in
  usr/share/doc/*) ;;
  usr/share/man/*) cmp -s <(zcat "${deb_root}/${file}") "${install_root}/${file%.gz}" || fail "${file} differs" ;;
  *) cmp -s "${deb_root}/${file}" "${install_root}/${file}" || fail "${file} differs from cmake --install's" ;;
  esac
done <"${scratch}/deb-files"
# lintian: no error, and no warning but the one below, kept for its reason.
accepted_warnings=()
if [ ! -e "${install_root}/usr/share/man/man1/tarvo-render.1" ]; then
  # A build without tarvo-render's manual page (the build writes it where it has its generator).
  accepted_warnings+=(no-manual-page)
fi
lintian --fail-on none --tag-display-limit 0 "${deb}" >"${scratch}/lintian.txt" 2>&1 || fail "lintian did not run"
grep -v '^running with root privileges' "${scratch}/lintian.txt" || true
if grep -q '^E: ' "${scratch}/lintian.txt"; then fail "lintian reports errors"; fi
while read -r _ _ tag _; do
  [[ " ${accepted_warnings[*]-} " == *" ${tag} "* ]] || fail "lintian warns of ${tag}"
done < <(grep '^W: ' "${scratch}/lintian.txt" || true)

# Owned by root, as dpkg installs them; programs executable, nothing else.
if dpkg-deb -c "${deb}" | awk '$2 != "root/root"' | grep .; then fail "files not owned by root/root"; fi
dpkg-deb -c "${deb}" | awk '$1 ~ /^-..x/ {print $6}' | sed 's|^\./||' >"${scratch}/executables"
printf 'usr/bin/tarvo-render\n' | same_lists "the package's programs" - "${scratch}/executables"
# The changelog in Debian's form, newest entry this version; the copyright file names every
# component THIRD_PARTY_NOTICES.md lists in the Linux plug-ins or the renderer, other than the
# system's shared libraries.
zcat "${deb_root}/usr/share/doc/tarvo/changelog.gz" >"${scratch}/changelog"
[ "$(dpkg-parsechangelog -l "${scratch}/changelog" -S Version)" = "${version}" ] ||
  fail "the changelog's newest entry is not ${version}"
awk -F'|' '/^## Summary/ {on = 1; next} /^## / {on = 0}
  on && NF > 4 && $2 !~ /Component|---/ && ($3 ~ /Linux|tarvo-render/) && $4 !~ /shared librar/ {
    name = $2; sub(/^ */, "", name); sub(/ *\(.*$/, "", name); sub(/ *$/, "", name); print name }' \
  THIRD_PARTY_NOTICES.md >"${scratch}/components"
[ -s "${scratch}/components" ] || fail "no components read from THIRD_PARTY_NOTICES.md's summary"
while IFS= read -r component; do
  grep -qiF "${component}" "${deb_root}/usr/share/doc/tarvo/copyright" ||
    fail "the copyright file does not name ${component}"
done <"${scratch}/components"

# Tarvo from the package's tree: tarvo-render through its Tarvo.clap, and both formats through
# the host library.
"${deb_root}/usr/bin/tarvo-render" --plugin "${deb_root}/usr/lib/clap/Tarvo.clap" --version
"${deb_root}/usr/bin/tarvo-render" --plugin "${deb_root}/usr/lib/clap/Tarvo.clap" --demo "${scratch}/demo.wav" ||
  fail "tarvo-render from the package could not render through the package's Tarvo.clap"
[ -s "${scratch}/demo.wav" ] || fail "tarvo-render wrote no demo.wav"
"${linux_check}" --clap "${deb_root}/usr/lib/clap/Tarvo.clap" --vst3 "${deb_root}/usr/lib/vst3/Tarvo.vst3" ||
  fail "Tarvo from the package's tree did not load or run"

# --- the Windows installer ----------------------------------------------------------------------
echo "== Windows installer: ${setup}"
objdump -f "${setup}" | grep -q 'file format pei-x86-64' || fail "the installer is not a 64-bit program"

# The files the installer must lay down: the zip's, less its copy-by-hand note, plus the
# uninstaller.
mkdir -p "${scratch}/zip"
zip_path=$(realpath "${zip}")
(cd "${scratch}/zip" && cmake -E tar xf "${zip_path}")
zip_folder=${scratch}/zip/Tarvo-${version}-windows-x64
{
  echo CLAP/Tarvo.clap
  echo VST3/Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3
  (cd "${zip_folder}" && find . -type f ! -name Tarvo.clap ! -path './Tarvo.vst3/*' ! -name INSTALL.txt |
    sed 's|^\./|Tarvo/|')
  echo Tarvo/Uninstall.exe
} | LC_ALL=C sort >"${scratch}/tarvo-files"
# Another vendor's plug-ins, there before Tarvo and after it.
other_files=(CLAP/Other.clap VST3/Other.vst3/Contents/x86_64-win/Other.vst3)

# A prefix of the run's own: Wine's first start makes C:\Program Files\Common Files as Windows
# has it, and nothing of an earlier run is there.
WINEPREFIX=$(mktemp -d /tmp/tarvo-installer-wine.XXXXXX)
export WINEPREFIX
cleanup() {
  scripts/wine-run.sh --stop
  rm -rf "${WINEPREFIX}" "${WINEPREFIX}".*
}
trap cleanup EXIT
wine() { scripts/wine-run.sh "$@" 2> >(grep -v 'wine32\|multiarch\|dpkg --add-architecture\|apt-get install wine32' >&2); }
program_files="${WINEPREFIX}/drive_c/Program Files"
common="${program_files}/Common Files"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

wine cmd /c ver >/dev/null
for file in "${other_files[@]}"; do
  mkdir -p "$(dirname "${common}/${file}")"
  echo "another vendor's plug-in" >"${common}/${file}"
done

# Tarvo's files and the other vendor's as they lie now, in the list's form.
installed_files() {
  {
    (cd "${common}" && find CLAP VST3 -type f 2>/dev/null || true)
    (cd "${program_files}" && find Tarvo -type f 2>/dev/null || true)
  } | LC_ALL=C sort
}
# expect_files WHAT FILE_LIST: the list plus the other vendor's files, and nothing else.
expect_files() {
  { cat "$2"; printf '%s\n' "${other_files[@]}"; } | LC_ALL=C sort >"${scratch}/expected"
  installed_files >"${scratch}/found"
  same_lists "$1" "${scratch}/expected" "${scratch}/found"
}
# Every Uninstall entry whose DisplayName is Tarvo, in both registry views.
tarvo_entries() {
  local count=0 key
  for key in "${uninstall_key}" 'HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
    count=$((count + $(wine reg query "${key}" /s 2>/dev/null | tr -d '\r' |
      grep -cE '^\s+DisplayName\s+REG_SZ\s+Tarvo$' || true)))
  done
  echo "${count}"
}
# A value of Tarvo's Uninstall entry; empty when there is none.
entry_value() {
  { wine reg query "${uninstall_key}\\Tarvo" /v "$1" 2>/dev/null || true; } | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
# install LABEL [ARGS...]: the installer, silently.
install_silently() {
  local label=$1
  shift
  wine "${setup_under_test}" /S "$@" || fail "${label}: the installer exited with $?"
}
# The uninstaller's silent command as Apps & features runs it. It copies itself to %TEMP% and
# returns at once, as NSIS uninstallers do, so the test waits for its work to show.
uninstall_silently() {
  local quiet
  quiet=$(entry_value QuietUninstallString)
  [ "${quiet}" = '"C:\Program Files\Tarvo\Uninstall.exe" /S' ] || fail "QuietUninstallString is '${quiet}'"
  wine 'C:\Program Files\Tarvo\Uninstall.exe' /S || fail "the uninstaller exited with $?"
  local deadline=$((SECONDS + 60))
  while [ "${SECONDS}" -lt "${deadline}" ]; do
    [ -e "${program_files}/Tarvo" ] || [ "$(tarvo_entries)" != 0 ] || return 0
    sleep 0.5
  done
  fail "the uninstaller had not finished after a minute"
}

echo "-- an unknown component is refused"
setup_under_test=${setup}
status=0
wine "${setup}" /S /COMPONENTS=clap,aax || status=$?
[ "${status}" = 2 ] || fail "/COMPONENTS=clap,aax: exit status ${status}, not 2"
printf '' >"${scratch}/none"
expect_files "after a refused /COMPONENTS" "${scratch}/none"

echo "-- an older version, then this one over it"
# The older version: this installer's script, an older version number, and files that differ
# from this version's in every place.
old_stage=${scratch}/old-stage
cp -r "${zip_folder}" "${old_stage}"
for file in Tarvo.clap Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3 CHANGELOG.md docs/manual.md; do
  echo "Tarvo 0.0.1's ${file}" >"${old_stage}/${file}"
done
bash packaging/windows/build-installer.sh "${old_stage}" 0.0.1 "${scratch}/Tarvo-0.0.1-setup.exe" \
  "${scratch}/old-installer"
setup_under_test=${scratch}/Tarvo-0.0.1-setup.exe
install_silently "0.0.1"
[ "$(entry_value DisplayVersion)" = 0.0.1 ] || fail "the older version's entry says '$(entry_value DisplayVersion)'"
setup_under_test=${setup}
install_silently "the upgrade"
expect_files "after the upgrade" "${scratch}/tarvo-files"
while IFS= read -r file; do
  case "${file}" in
  CLAP/Tarvo.clap) source=${zip_folder}/Tarvo.clap ;;
  VST3/*) source=${zip_folder}/${file#VST3/} ;;
  Tarvo/Uninstall.exe) continue ;;
  *) source=${zip_folder}/${file#Tarvo/} ;;
  esac
  case "${file}" in
  Tarvo/*) installed="${program_files}/${file}" ;;
  *) installed="${common}/${file}" ;;
  esac
  cmp -s "${source}" "${installed}" || fail "${file} is not this version's"
done <"${scratch}/tarvo-files"
[ "$(tarvo_entries)" = 1 ] || fail "$(tarvo_entries) Uninstall entries named Tarvo after the upgrade"
wine reg query "${uninstall_key}\\Tarvo" | tr -d '\r' || fail "no Uninstall entry under the key Tarvo"
for expected in "DisplayName=Tarvo" "DisplayVersion=${version}" "Publisher=The Tarvo developers" \
  'DisplayIcon=C:\Program Files\Tarvo\Uninstall.exe' 'InstallLocation=C:\Program Files\Tarvo' \
  'UninstallString="C:\Program Files\Tarvo\Uninstall.exe"' "NoModify=0x1" "NoRepair=0x1"; do
  [ "$(entry_value "${expected%%=*}")" = "${expected#*=}" ] ||
    fail "${expected%%=*} is '$(entry_value "${expected%%=*}")', not '${expected#*=}'"
done
# EstimatedSize is in KiB: at least the files Tarvo installed.
size_kib=$(( $(entry_value EstimatedSize) ))
files_kib=$(( $(cd "${common}" && cat CLAP/Tarvo.clap VST3/Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3 | wc -c) / 1024 ))
[ "${size_kib}" -ge "${files_kib}" ] || fail "EstimatedSize ${size_kib} KiB is under the plug-ins' ${files_kib} KiB"

echo "-- the installed Tarvo through the host library, and the version resources"
wine "$(realpath "${windows_check}")" --clap 'C:\Program Files\Common Files\CLAP\Tarvo.clap' \
  --vst3 'C:\Program Files\Common Files\VST3\Tarvo.vst3' \
  --version-resource "$(realpath "${setup}")" \
  --version-resource 'C:\Program Files\Common Files\CLAP\Tarvo.clap' ||
  fail "the installed Tarvo did not load or run under Wine"

echo "-- the silent uninstall"
uninstall_silently
expect_files "after the uninstall" "${scratch}/none"
[ "$(tarvo_entries)" = 0 ] || fail "an Uninstall entry named Tarvo is left"

echo "-- components from the command line"
grep -v '^VST3/' "${scratch}/tarvo-files" >"${scratch}/clap-files"
install_silently "/COMPONENTS=clap" /COMPONENTS=clap
expect_files "/COMPONENTS=clap" "${scratch}/clap-files"
# A format left out of a later install stays as an earlier one put it; the uninstaller takes both.
install_silently "/COMPONENTS=VST3" /COMPONENTS=VST3
expect_files "/COMPONENTS=clap, then /COMPONENTS=VST3" "${scratch}/tarvo-files"
[ "$(tarvo_entries)" = 1 ] || fail "$(tarvo_entries) Uninstall entries named Tarvo after two installs"
uninstall_silently
expect_files "after the last uninstall" "${scratch}/none"
[ "$(tarvo_entries)" = 0 ] || fail "an Uninstall entry named Tarvo is left"

if [ "${failures}" -gt 0 ]; then
  echo "test-packages.sh: ${failures} check(s) failed" >&2
  exit 1
fi
echo "test-packages.sh: the Debian package and the Windows installer passed"
