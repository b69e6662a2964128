#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# Idempotent: says nothing and installs nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libopenal-dev libjpeg62-turbo-dev libpng-dev xvfb xauth libx11-dev
  libfreetype-dev libfontconfig-dev fonts-liberation fonts-droid-fallback libcairo2-dev
  liblua5.1-0-dev libtolua++5.1-dev
  libxvidcore-dev libvorbis-dev libogg-dev
  zlib1g-dev
  libpixman-1-dev liblz4-dev
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
