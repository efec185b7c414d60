#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping the ones already
# present so that a warm machine starts at once.
#
#   install-deps.sh           everything the test command needs: the Linux build,
#                             its tests and benchmarks, a private X server for the
#                             editor's tests, and the Windows cross build with Wine
#   install-deps.sh --plugin  only what building the Linux plug-in and
#                             tarvo-render needs (the demo)
set -euo pipefail

# The Linux plug-in and tarvo-render.
plugin_packages=(
  build-essential cmake ninja-build pkg-config
  libsndfile1-dev nlohmann-json3-dev
  libimgui-dev libstb-dev fonts-roboto-unhinted
  libx11-dev libgl-dev libopengl-dev
)
# The test suite on Linux: GoogleTest, Google Benchmark, the CLAP C headers the
# ABI is cross-checked against, third-party plug-ins for the host library's
# tests, an X server with Mesa's software OpenGL for the editor's tests, and
# clang-format for the house style.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  dpf-source zam-plugins
  libgl1-mesa-dri libglx-mesa0 xvfb xauth x11-utils
  ardour # a real VST3 host for Tarvo.vst3's session test (real_hosts/ardour)
  # A real CLAP host for Tarvo.clap's session test (real_hosts/qtractor): Qtractor
  # on a private JACK server, driven with xdotool, once under valgrind; zlib for
  # its saved states and libasound's header for the ALSA sequencer stand-in.
  qtractor jackd2 xdotool valgrind zlib1g-dev libasound2-dev
  libjack-jackd2-dev # the grid test's recorder of Qtractor's output
  lintian # the Debian package's check (scripts/test-packages.sh)
)
# The Windows plug-in: MinGW-w64, Wine to run its tests, dpkg-dev for
# `apt-get source imgui` (and dpkg-shlibdeps for the .deb), and NSIS for the
# Windows installer.
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev nsis
)

case "${1:-}" in
--plugin) packages=("${plugin_packages[@]}") ;;
"") packages=("${plugin_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
*)
  echo "usage: $0 [--plugin]" >&2
  exit 2
  ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# Prints a deb-src entry for each source this machine installs its release's
# packages from, in one of the two formats apt reads: the same entry (URIs,
# suites, signing key, options) with its type changed. deb822 stanzas live in
# .sources files, one-line entries in sources.list and .list files; apt itself
# says which entries serve the release (SOURCESENTRY is file:stanza for deb822
# and file:line for one-line entries).
deb_src_entries() {
  local codename=$1 format=$2 entry file number
  apt-get indextargets --no-release-info --format '$(SOURCESENTRY)' "Release: ${codename}" "Component: main" \
    "Identifier: Packages" | sort -u |
    while IFS= read -r entry; do
      file=${entry%:*}
      number=${entry##*:}
      case "${format}:${file}" in
      deb822:*.sources)
        # Stanzas are separated by blank lines; comments belong to none.
        awk -v want="$number" '
          BEGIN { stanza = 1; seen = 0 }
          /^#/ { next }
          /^[ \t]*$/ { if (seen) { stanza++; seen = 0 } next }
          { seen = 1 }
          stanza == want && /^Types:/ { print "Types: deb-src"; next }
          stanza == want { print }
        ' "$file"
        echo
        ;;
      one-line:*.sources) ;;
      one-line:*)
        sed -n "${number}s/^[ \t]*deb[ \t]/deb-src /p" "$file"
        ;;
      esac
    done
}

# The Windows build compiles Dear ImGui from Debian's source package (`apt-get
# source`), which needs a deb-src entry for the release this machine runs.
if [ -z "${1:-}" ] && ! apt-cache showsrc imgui 2>/dev/null | grep -q '^Package: imgui'; then
  . /etc/os-release
  eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
  added=0
  for format in deb822 one-line; do
    entries=$(deb_src_entries "${VERSION_CODENAME}" "$format")
    [ -n "$entries" ] || continue
    case "$format" in
    deb822) target="${parts%/}/tarvo-deb-src.sources" ;;
    one-line) target="${parts%/}/tarvo-deb-src.list" ;;
    esac
    echo "adding deb-src entries for ${VERSION_CODENAME} to ${target}"
    printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$target" >/dev/null
    added=1
  done
  if [ "$added" = 0 ]; then
    echo "no configured apt source serves ${VERSION_CODENAME} main; add a deb-src entry by hand" >&2
    exit 1
  fi
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
