#!/usr/bin/env bash
# Installs the Debian 12 packages BoardKeep builds and tests with, when run as root and they are
# missing; otherwise says what to install.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libbenchmark-dev
          libtelnet-dev libsqlite3-dev clang python3-pyte python3-pexpect lrzsz zip unzip
          man-db dpkg-dev file lintian clang-format clang-tidy
          nlohmann-json3-dev chromium chromium-driver python3-selenium
          openssh-server openssh-client netcat-openbsd socat)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
