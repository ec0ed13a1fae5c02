#!/usr/bin/env bash
# Smoke test of the Windows zip under Wine on a virtual display: unzipped alone
# (no build folders on its PATH) tavel-tool.exe starts, shows the window titled
# "Tavel Tool", and opens COM10, linked to a pseudo-terminal, when the operator
# enters 10 and presses "Открыть порт".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ -z "${TAVEL_SMOKE_ON_DISPLAY:-}" ]; then
  exec env TAVEL_SMOKE_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
build=${TAVEL_WIN_BUILD_DIR:-build-win}
export WINEPREFIX=${TAVEL_WINEPREFIX:-$root/$build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset WINEPATH
wine=/usr/lib/wine/wine64

work=$(mktemp -d /tmp/tavel-smoke-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$WINEPREFIX/dosdevices/com10"
  rm -rf "$work"
}
trap cleanup EXIT

unzip -q "$build/tavel-tool-windows.zip" -d "$work"
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1

socat pty,raw,echo=0,link="$work/tool" pty,raw,echo=0,link="$work/sensor" </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/tool" ] && break; sleep 0.1; done
slave=$(readlink -f "$work/tool")
mkdir -p "$WINEPREFIX/dosdevices"
ln -sfn "$slave" "$WINEPREFIX/dosdevices/com10"

(cd "$work/tavel-tool" && exec "$wine" tavel-tool.exe) </dev/null >"$work/tool.log" 2>&1 &
pids+=($!)
window=$(timeout 120 xdotool search --sync --name '^Tavel Tool$' | head -1)
echo "smoke: window \"$(xdotool getwindowname "$window")\" is shown"

# The port-number field, then the open button, at their places in the window.
xdotool mousemove --window "$window" 112 434 click 1
sleep 1
xdotool type --delay 100 10
xdotool mousemove --window "$window" 49 436 click 1

holder=""
for _ in $(seq 100); do
  for fd in /proc/[0-9]*/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$slave" ] || continue
    pid=${fd#/proc/}
    pid=${pid%%/*}
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = socat ] && continue
    holder=$(cat "/proc/$pid/comm")
  done
  [ -n "$holder" ] && break
  sleep 0.1
done
if [ -z "$holder" ]; then
  echo "smoke: COM10 ($slave) was not opened" >&2
  exit 1
fi
echo "smoke: COM10 ($slave) is open in $holder"
"/usr/lib/wine/wineserver" -k || true
