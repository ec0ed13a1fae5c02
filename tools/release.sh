#!/usr/bin/env bash
# Makes a release of the committed tree (HEAD) into dist/:
#   tavel-tool_<version>_<arch>.deb            the Debian package
#   tavel-tool-<version>-win64-setup.exe       the Windows installer
#   tavel-tool-<version>-win64.zip             the portable Windows folder
#   SHA256SUMS                                 their checksums (sha256sum -c SHA256SUMS)
# It clones HEAD into ${TAVEL_RELEASE_DIR:-build-release}/src (uncommitted
# changes are left out), builds Release there from scratch for Linux and for
# Windows, runs every test of both (the Windows ones under Wine), makes the
# packages and tests them as a user installs them. About 25 minutes on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$(date +%s)
work=$(mkdir -p "${TAVEL_RELEASE_DIR:-build-release}" && cd "${TAVEL_RELEASE_DIR:-build-release}" && pwd)
src=$work/src
dist=$root/dist

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: uncommitted changes are left out; the release is HEAD ($(git rev-parse --short HEAD))" >&2
fi
rm -rf "$src"
git clone -q "$root" "$src"

# The clone is beside no shared/ folder: Qt for MinGW-w64 from this tree's.
qt=${TAVEL_WIN_QT:-$root/build-win-qt/qt6.4.2-mingw64}
archive=$root/../shared/windows/qt6.4.2-mingw64.tar.xz
if [ ! -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -f "$archive" ]; then
  mkdir -p "$root/build-win-qt"
  tar xf "$archive" -C "$root/build-win-qt"
fi
export TAVEL_WIN_QT=$qt TAVEL_BUILD_TYPE=Release
# Cache hits from one release's tree to the next.
export CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1
unset TAVEL_BUILD_DIR TAVEL_WIN_BUILD_DIR TAVEL_WINEPREFIX TAVEL_CMAKE_ARGS

step() {
  echo
  echo "== release: $* ($(( $(date +%s) - started )) s)"
}
cd "$src"
step "Linux: Release build and tests"
bash tools/run-tests.sh
step "Linux: the Debian package"
bash tools/package-deb.sh
bash tools/test-install-deb.sh
step "Windows: Release build, tests under Wine, zip and installer"
bash tools/run-windows-tests.sh
bash tools/test-install-windows.sh

version=$(cat build/tavel-version.txt)
[ "$(cat build-win/tavel-version.txt)" = "$version" ] || { echo "release: the two builds differ in version" >&2; exit 1; }
rm -rf "$dist"
mkdir -p "$dist"
cp build/deb/tavel-tool_"$version"_*.deb build-win/tavel-tool-"$version"-win64-setup.exe \
  build-win/tavel-tool-"$version"-win64.zip "$dist/"
(cd "$dist" && sha256sum -- * >SHA256SUMS)
step "done: release $version in dist/"
(cd "$dist" && ls -l && cat SHA256SUMS)
