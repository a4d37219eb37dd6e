#!/usr/bin/env bash
# Installs the Debian packages ropepose needs to build, test and run.
# Skips what is already installed; needs root (or sudo) only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang
  libsdl2-dev libepoxy-dev libglm-dev libbullet-dev nlohmann-json3-dev
  libsqlite3-dev libimgui-dev libstb-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev libtweeny-dev
  fonts-dejavu-core xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || echo "install-deps: apt-get update failed, trying the cached lists"
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
