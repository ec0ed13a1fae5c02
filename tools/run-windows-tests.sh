#!/usr/bin/env bash
# The Windows side, headless: cross-build the tool and its tests, run the tests
# under Wine (in one prefix, on a virtual display), make the zip and the
# installer and smoke-test the zip against the Linux simulator
# (tools/test-install-windows.sh tests the installer). Prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$(date +%s)
build=${TAVEL_WIN_BUILD_DIR:-build-win}
export TAVEL_WINEPREFIX=${TAVEL_WINEPREFIX:-$root/$build/wine}

bash tools/build-windows.sh
# The smoke test plays the sensor with the Linux build's simulator.
[ -x "${TAVEL_BUILD_DIR:-build}/bin/tavel-sensor-sim" ] || bash tools/setup.sh

# One prefix for the run, made once, with its server kept up between tests;
# Wine's own programs (services, the desktop) start here, on the same display
# as the tests.
export WINEPREFIX=$TAVEL_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
/usr/lib/wine/wineserver -k 2>/dev/null || true
# -noreset: programs come and go, and a server that resets when its last client
# leaves refuses the next one for a moment.
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
  set -e
  # wineboot leaves its server running a while; a persistent one starts after it.
  [ -f "$WINEPREFIX/system.reg" ] || { /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1; /usr/lib/wine/wineserver -w; }
  # A pseudo-terminal the server opened may become its terminal; when the test
  # closes it, the hang-up makes the server dump its objects: not into the log.
  /usr/lib/wine/wineserver -p >/dev/null 2>&1
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
  status=0
  ctest --test-dir "$1" --output-on-failure -j2 --timeout 300 || status=$?
  /usr/lib/wine/wineserver -k || true
  exit $status' ctest-under-wine "$build"
bash tools/package-windows.sh
bash tools/smoke-windows.sh
echo "windows: built, tested under Wine, packaged and smoke-tested in $(( $(date +%s) - started )) s"
