#!/usr/bin/env bash
# End to end on Windows: the zipped tavel-tool.exe under Wine, on a virtual
# display, against the Linux sensor simulator on a pseudo-terminal linked as
# COM100. The operator opens COM100, waits for the loader and presses
# "Штатная работа"; the simulator must receive the 'x' command frame.
# Needs the Linux build's simulator (${TAVEL_BUILD_DIR:-build}/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ -z "${TAVEL_E2E_ON_DISPLAY:-}" ]; then
  exec env TAVEL_E2E_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
build=${TAVEL_WIN_BUILD_DIR:-build-win}
sim=$root/${TAVEL_BUILD_DIR:-build}/bin/tavel-sensor-sim
export WINEPREFIX=${TAVEL_WINEPREFIX:-$root/$build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset WINEPATH
wine=/usr/lib/wine/wine64

work=$(mktemp -d /tmp/tavel-e2e-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$WINEPREFIX/dosdevices/com100"
  rm -rf "$work"
}
trap cleanup EXIT

unzip -q "$build/tavel-tool-windows.zip" -d "$work"
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1

mkdir -p "$work/ports"
TAVEL_PORTS_DIR=$work/ports "$sim" --com 100 --quiet --frames-json "$work/trace.jsonl" </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/ports/COM100" ] && break; sleep 0.1; done
mkdir -p "$WINEPREFIX/dosdevices"
ln -sfn "$(readlink -f "$work/ports/COM100")" "$WINEPREFIX/dosdevices/com100"

(cd "$work/tavel-tool" && exec "$wine" tavel-tool.exe) </dev/null >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 120 xdotool search --sync --name '^Tavel Tool$' | head -1)

# The port-number field and the open button, then, once the loader has
# announced itself, "Штатная работа" - at their places in the window.
xdotool mousemove --window "$window" 112 434 click 1
sleep 1
xdotool type --delay 100 100
xdotool mousemove --window "$window" 49 436 click 1
sleep 4
xdotool mousemove --window "$window" 576 108 click 1

for _ in $(seq 100); do
  grep -q '"dir":"rx","code":"x"' "$work/trace.jsonl" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q '"dir":"rx","code":"x"' "$work/trace.jsonl" 2>/dev/null; then
  echo "e2e: the simulator on COM100 received no 'x' from tavel-tool.exe; its trace:" >&2
  cat "$work/trace.jsonl" >&2 || true
  exit 1
fi
echo "e2e: tavel-tool.exe opened COM100 and the simulator received its 'x' command frame"
"/usr/lib/wine/wineserver" -k || true
