#!/usr/bin/env bash
# wine-run.sh <wine prefix> <program.exe> [arguments]: runs a Windows program
# of the cross build under Wine (ctest's emulator), quiet, with the Qt and
# MinGW runtime DLLs on its PATH. The prefix is made on first use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
qt=${TAVEL_WIN_QT:-$root/build-win-qt/qt6.4.2-mingw64}
export WINEPATH="Z:$qt/bin;Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  flock "$WINEPREFIX/.made.lock" sh -c "[ -f '$WINEPREFIX/system.reg' ] || '$wine' wineboot -i >/dev/null 2>&1"
fi
# Wine's own background programs (services, the desktop) start with the first
# program and inherit its output: written to a file, it does not keep the
# caller (ctest) waiting for them.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
"$wine" "$@" >"$output" 2>&1 || status=$?
cat "$output"
exit "$status"
