#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the installation need,
# only when some are missing. Works as root or through sudo.
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config
  libopencv-dev libopencv-contrib-dev
  libdlib-dev libdlib-data
  libglfw3-dev libglm-dev libgl-dev libgl1-mesa-dri
  libfreetype-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick xdotool
  fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
