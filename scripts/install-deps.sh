#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping the ones
# already present so that a warm machine starts at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev nlohmann-json3-dev
  dpf-source zam-plugins
  libimgui-dev libstb-dev fonts-roboto-unhinted
  libx11-dev libgl-dev libgl1-mesa-dri libglx-mesa0 xvfb xauth x11-utils
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# The Windows build compiles Dear ImGui from Debian's source package (`apt-get
# source`), which needs a deb-src line for the release this machine runs.
if ! apt-cache showsrc imgui 2>/dev/null | grep -q '^Package: imgui'; then
  . /etc/os-release
  echo "adding deb-src for ${VERSION_CODENAME}"
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
    "Suites: ${VERSION_CODENAME} ${VERSION_CODENAME}-updates" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tarvo-deb-src.sources >/dev/null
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
