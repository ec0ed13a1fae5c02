#!/usr/bin/env bash
# Makes the Debian package tavel-tool_<version>_<arch>.deb with CPack from the
# Linux build ${TAVEL_BUILD_DIR:-build} (made by tools/setup.sh or
# tools/run-tests.sh) into <build>/deb/: tavel-tool, tavel-cli and
# tavel-sensor-sim stripped in /usr/bin, the desktop entry, the icons, the
# manual pages, README, changelog and copyright. Its dependencies come from
# dpkg-shlibdeps. Installs what is missing on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVEL_BUILD_DIR:-build}
bash tools/install-packages.sh dpkg-dev help2man file
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "package-deb: no build in $build; make it first: bash tools/setup.sh" >&2
  exit 1
fi
# Configured again, so that a help2man installed just now makes the manual
# pages; the build is up to date but for them.
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2
version=$(cat "$build/tavel-version.txt")
rm -rf "$build/deb"
cpack --config "$build/CPackConfig.cmake" -B "$build/deb" >"$build/cpack-deb.log" 2>&1 ||
  { cat "$build/cpack-deb.log" >&2; exit 1; }
deb=$(ls "$build"/deb/tavel-tool_"$version"_*.deb)
rm -rf "$build/deb/_CPack_Packages"
echo "package: $deb ($(du -k "$deb" | cut -f1) KB)"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb" | awk '{print $1, $3, $6}'
