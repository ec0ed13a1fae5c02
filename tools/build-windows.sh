#!/usr/bin/env bash
# Cross-builds the tool and its tests for 64-bit Windows with MinGW-w64 into
# ${TAVEL_WIN_BUILD_DIR:-build-win}, with Wine as the emulator that ctest runs
# the tests through. Installs what is missing on Debian 12.
#
#   TAVEL_WIN_QT        an unpacked Qt 6.4.2 for MinGW-w64 (default: unpacked
#                       from ../shared/windows/qt6.4.2-mingw64.tar.xz into
#                       build-win-qt/)
#   TAVEL_WINEPREFIX    the Wine prefix the tests run in (default: build-win/wine)
#   TAVEL_WIN_TARGETS   what to build (default: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

packages=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix wine64 socat xvfb xauth xdotool
          qt6-base-dev qt6-base-dev-tools googletest unzip zip)
bash tools/install-packages.sh "${packages[@]}"

archive=$root/../shared/windows/qt6.4.2-mingw64.tar.xz
qt=${TAVEL_WIN_QT:-$root/build-win-qt/qt6.4.2-mingw64}
if [ ! -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  if [ ! -f "$archive" ]; then
    cat >&2 <<MSG
build-windows: no Qt for MinGW-w64 at $qt and no archive at $archive.
Get qt6.4.2-mingw64.tar.xz (Qt 6.4.2 qtbase built with Debian's g++-mingw-w64-x86-64-posix)
and put it there, or build it from Debian's qt6-base 6.4.2 source with
shared/windows/build-qt-mingw.sh (needs deb-src lines; about 20 minutes on 2 cores),
or point TAVEL_WIN_QT at an unpacked one.
MSG
    exit 1
  fi
  mkdir -p "$root/build-win-qt"
  tar xf "$archive" -C "$root/build-win-qt"
fi

build=${TAVEL_WIN_BUILD_DIR:-build-win}
prefix=${TAVEL_WINEPREFIX:-$root/$build/wine}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TAVEL_BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DTAVEL_GTEST_SOURCE_DIR=/usr/src/googletest \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/wine-run.sh;$prefix" -DTAVEL_WINEPREFIX="$prefix" \
  ${TAVEL_CMAKE_ARGS:-}
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" ${TAVEL_WIN_TARGETS:+--target $TAVEL_WIN_TARGETS}
