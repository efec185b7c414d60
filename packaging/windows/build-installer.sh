#!/usr/bin/env bash
# Builds Tarvo's Windows installer (packaging/windows/tarvo.nsi) with Debian's makensis from the
# folder the Windows release zip is made of (scripts/package.sh stages it):
#
#   build-installer.sh STAGE VERSION OUTPUT.exe WORK
#
# STAGE holds Tarvo.clap, Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3, LICENSE.txt,
# THIRD_PARTY_NOTICES.md, CHANGELOG.md and docs/ (the manual and its pictures); the installer
# takes the plug-ins and every document but the zip's copy-by-hand note. WORK receives the list of
# documents as NSIS macros (files.nsh), so the uninstaller removes exactly what was installed.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 STAGE VERSION OUTPUT.exe WORK" >&2
  exit 2
fi
stage=$(realpath "$1")
version=$2
output=$(realpath -m "$3")
work=$(realpath -m "$4")
script_dir=$(cd "$(dirname "$0")" && pwd)

for file in Tarvo.clap Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3 LICENSE.txt THIRD_PARTY_NOTICES.md; do
  if [ ! -f "${stage}/${file}" ]; then
    echo "build-installer.sh: ${stage}/${file} is missing" >&2
    exit 1
  fi
done

rm -rf "${work}"
mkdir -p "${work}"
# The documents: everything in STAGE but the plug-ins and INSTALL.txt, in a stable order.
mapfile -t documents < <(cd "${stage}" && find . -type f ! -name Tarvo.clap ! -path './Tarvo.vst3/*' \
  ! -name INSTALL.txt | sed 's|^\./||' | LC_ALL=C sort)
{
  echo "; Written by build-installer.sh from ${stage##*/}: the documents the installer puts in \$INSTDIR."
  echo "!macro TARVO_INSTALL_DOCUMENTS"
  current=""
  for document in "${documents[@]}"; do
    folder=$(dirname "${document}")
    if [ "${folder}" != "${current}" ]; then
      if [ "${folder}" = . ]; then echo '  SetOutPath "$INSTDIR"'; else echo "  SetOutPath \"\$INSTDIR\\${folder//\//\\}\""; fi
      current=${folder}
    fi
    echo "  File \"${stage}/${document}\""
  done
  echo '  SetOutPath "$INSTDIR"'
  echo "!macroend"
  echo "!macro TARVO_REMOVE_DOCUMENTS"
  for document in "${documents[@]}"; do
    echo "  Delete \"\$INSTDIR\\${document//\//\\}\""
  done
  # Folders deepest first; RMDir without /r leaves any a user filled.
  for document in "${documents[@]}"; do dirname "${document}"; done | grep -v '^\.$' | LC_ALL=C sort -ru |
    while IFS= read -r folder; do echo "  RMDir \"\$INSTDIR\\${folder//\//\\}\""; done
  echo "!macroend"
} >"${work}/files.nsh"

mkdir -p "$(dirname "${output}")"
# -WX: a warning (a missing file, an unused define) fails the build as the compilers' do.
makensis -V2 -WX -NOCD -DVERSION="${version}" -DSTAGE="${stage}" -DFILES="${work}/files.nsh" \
  -DOUTFILE="${output}" "${script_dir}/tarvo.nsi"
