#!/usr/bin/env bash
# start|stop <wine prefix> <work folder>: two pseudo-terminals joined back to
# back by socat, linked as COM10 and COM11 in the Wine prefix.
#
# A test pulls the cable by creating <work>/hangup: socat is stopped, which
# hangs up both pseudo-terminals, and the file is removed once the line is
# down. A new pair is then linked in their place (the cable plugged back);
# <work>/up is there while a line is. The tests find the folder in
# TAVEL_NULL_MODEM.
set -euo pipefail
action=$1 prefix=$2 work=$3
links=("$prefix/dosdevices/com10" "$prefix/dosdevices/com11")

# One line after another until <work>/stop appears.
serve() {
  while [ ! -e "$work/stop" ]; do
    rm -f "$work/a" "$work/b"
    socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" </dev/null >>"$work/socat.log" 2>&1 &
    local socat=$!
    for _ in $(seq 50); do
      [ -e "$work/a" ] && [ -e "$work/b" ] && break
      sleep 0.1
    done
    ln -sfn "$(readlink -f "$work/a")" "${links[0]}"
    ln -sfn "$(readlink -f "$work/b")" "${links[1]}"
    touch "$work/up"
    while [ ! -e "$work/hangup" ] && [ ! -e "$work/stop" ] && kill -0 "$socat" 2>/dev/null; do
      sleep 0.05
    done
    rm -f "$work/up"
    kill "$socat" 2>/dev/null || true
    wait "$socat" 2>/dev/null || true
    rm -f "$work/hangup"
  done
}

case $action in
  start)
    mkdir -p "$work" "$prefix/dosdevices"
    rm -f "$work/up" "$work/hangup" "$work/stop" "$work/socat.log"
    setsid bash "$0" serve "$prefix" "$work" </dev/null >"$work/serve.log" 2>&1 &
    echo $! >"$work/serve.pid"
    for _ in $(seq 100); do
      [ -e "$work/up" ] && exit 0
      sleep 0.1
    done
    echo "wine_null_modem: the line did not come up; socat said:" >&2
    cat "$work/socat.log" >&2 || true
    exit 1
    ;;
  serve) serve ;;
  stop)
    touch "$work/stop"
    if [ -f "$work/serve.pid" ]; then
      pid=$(cat "$work/serve.pid")
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill "$pid" 2>/dev/null || true
    fi
    rm -f "${links[@]}" "$work/serve.pid" "$work/up" "$work/hangup" "$work/stop"
    ;;
esac
