#!/usr/bin/env bash
# Smoke and end-to-end test of the Windows zip under Wine on a virtual display:
# unzipped alone (no build folders on its PATH) tavel-tool.exe starts and shows
# the window titled "Tavel Tool"; the operator enters 100 and presses
# "Открыть порт", and the tool opens COM100, linked to the Linux sensor
# simulator's pseudo-terminal; once the loader has announced itself the
# operator presses "Штатная работа" and the simulator must receive the 'x'
# command frame. Then the command line, tavel-cli.exe, uploads an image to a
# second simulator on COM101, and cmd sees its exit codes. Each click is repeated until what it should do is seen, so a
# click lost on a loaded machine costs time, not the run.
# Needs the Linux build's simulator (${TAVEL_BUILD_DIR:-build}/bin, made by
# tools/run-tests.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ -z "${TAVEL_SMOKE_ON_DISPLAY:-}" ]; then
  exec env TAVEL_SMOKE_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
build=${TAVEL_WIN_BUILD_DIR:-build-win}
sim=$root/${TAVEL_BUILD_DIR:-build}/bin/tavel-sensor-sim
if [ ! -x "$sim" ]; then
  echo "smoke: no simulator at $sim; build it first: bash tools/run-tests.sh" >&2
  exit 1
fi
export WINEPREFIX=${TAVEL_WINEPREFIX:-$root/$build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset WINEPATH
wine=/usr/lib/wine/wine64

work=$(mktemp -d /tmp/tavel-smoke-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$WINEPREFIX/dosdevices/com100" "$WINEPREFIX/dosdevices/com101"
  rm -rf "$work"
}
trap cleanup EXIT

folder=tavel-tool-$(cat "$build/tavel-version.txt")-win64
unzip -q "$build/$folder.zip" -d "$work"
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1

mkdir -p "$work/ports"
TAVEL_PORTS_DIR=$work/ports "$sim" --com 100 --quiet --frames-json "$work/frames.jsonl" </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/ports/COM100" ] && break; sleep 0.1; done
device=$(readlink -f "$work/ports/COM100")
mkdir -p "$WINEPREFIX/dosdevices"
ln -sfn "$device" "$WINEPREFIX/dosdevices/com100"

(cd "$work/$folder" && exec "$wine" tavel-tool.exe) </dev/null >"$work/tool.log" 2>&1 &
pids+=($!)
disown  # its end, when Wine's server stops, is no news
window=$(timeout 120 xdotool search --sync --name '^Tavel Tool$' | head -1)
echo "smoke: window \"$(xdotool getwindowname "$window")\" is shown"

# The process other than the simulator that holds the device open.
holder() {
  for fd in /proc/[0-9]*/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$device" ] || continue
    pid=${fd#/proc/}
    pid=${pid%%/*}
    name=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
    [[ $name == tavel-sensor* ]] || { echo "$name"; return; }
  done
}
# Repeats `action` every `every` seconds, up to `tries` times, until `check` holds.
until_seen() {
  local action=$1 check=$2 every=$3 tries=$4
  for _ in $(seq "$tries"); do
    $action
    for _ in $(seq $((every * 10))); do
      $check && return 0
      sleep 0.1
    done
  done
  return 1
}

# Escape first: it closes a box an earlier try left open and does nothing
# to the window itself. Then the port-number field and the open button, at
# their places in the window.
open_port() {
  xdotool key Escape
  xdotool mousemove --window "$window" 112 434 click 1
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 50 100
  xdotool mousemove --window "$window" 49 436 click 1
}
port_held() { [ -n "$(holder)" ]; }
if ! until_seen open_port port_held 5 6; then
  echo "smoke: COM100 ($device) was not opened; the tool said:" >&2
  cat "$work/tool.log" >&2
  exit 1
fi
echo "smoke: COM100 ($device) is open in $(holder)"
sleep 2

# "Штатная работа", refused by the guard with a box until the loader has
# announced itself (the simulator does so every second).
normal_operation() {
  xdotool key Escape
  xdotool mousemove --window "$window" 576 108 click 1
}
x_received() { grep -q '"dir":"rx","code":"x"' "$work/frames.jsonl" 2>/dev/null; }
if ! until_seen normal_operation x_received 3 10; then
  echo "smoke: the simulator on COM100 received no 'x' from tavel-tool.exe; its frames:" >&2
  cat "$work/frames.jsonl" >&2 || true
  exit 1
fi
echo "smoke: the simulator on COM100 received the 'x' command frame of tavel-tool.exe"

# The command line: a firmware upload to a second simulator, on COM101, must
# arrive byte-exact with exit code 0.
head -c 3000 /dev/urandom >"$work/image.bin"
TAVEL_PORTS_DIR=$work/ports "$sim" --com 101 --quiet --image-out "$work/out.bin" --image-size 3000 \
  </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/ports/COM101" ] && break; sleep 0.1; done
ln -sfn "$(readlink -f "$work/ports/COM101")" "$WINEPREFIX/dosdevices/com101"
status=0
(cd "$work/$folder" && timeout 300 "$wine" tavel-cli.exe upload --port 101 'Z:'"$work/image.bin" --json) \
  </dev/null >"$work/upload.json" 2>"$work/upload.err" || status=$?
if [ "$status" -ne 0 ] || ! cmp -s "$work/image.bin" "$work/out.bin"; then
  echo "smoke: the command line's upload to COM101 failed (exit code $status); it said:" >&2
  cat "$work/upload.json" "$work/upload.err" >&2
  exit 1
fi
echo "smoke: the command line uploaded 3000 bytes to the simulator on COM101, byte-exact: $(cat "$work/upload.json")"

# A console program: cmd waits for it and passes its exit code on, a refused
# word's 2 as well as a success's 0.
for expected in 0 2; do
  words=(--version)
  [ "$expected" -eq 0 ] || words=(id --port 101 12a4)
  status=0
  (cd "$work/$folder" && timeout 60 "$wine" cmd /c tavel-cli.exe "${words[@]}") </dev/null >"$work/cmd.out" 2>&1 ||
    status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "smoke: cmd /c tavel-cli.exe ${words[*]} gave $status, not $expected:" >&2
    cat "$work/cmd.out" >&2
    exit 1
  fi
done
echo "smoke: cmd /c sees tavel-cli.exe's exit codes: $(head -1 "$work/cmd.out" | tr -d '
')"
"/usr/lib/wine/wineserver" -k || true
