#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (only what is missing), then
# configures and builds into ${TAVEL_BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config ccache qt6-base-dev libgl-dev libudev-dev
          libgtest-dev googletest fonts-liberation)
packages+=("$@")

bash tools/install-packages.sh "${packages[@]}"

build=${TAVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TAVEL_BUILD_TYPE:-RelWithDebInfo} ${TAVEL_CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"
