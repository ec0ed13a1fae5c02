#!/usr/bin/env bash
# start|stop <wine prefix> <work folder>: two pseudo-terminals joined back to
# back by socat, linked as COM10 and COM11 in the Wine prefix.
set -euo pipefail
action=$1 prefix=$2 work=$3
links=("$prefix/dosdevices/com10" "$prefix/dosdevices/com11")
case $action in
  start)
    mkdir -p "$work" "$prefix/dosdevices"
    rm -f "$work/a" "$work/b"
    setsid socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" \
      </dev/null >"$work/socat.log" 2>&1 &
    echo $! >"$work/socat.pid"
    for _ in $(seq 50); do
      [ -e "$work/a" ] && [ -e "$work/b" ] && break
      sleep 0.1
    done
    ln -sfn "$(readlink -f "$work/a")" "${links[0]}"
    ln -sfn "$(readlink -f "$work/b")" "${links[1]}"
    ;;
  stop)
    [ -f "$work/socat.pid" ] && kill "$(cat "$work/socat.pid")" 2>/dev/null || true
    rm -f "${links[@]}" "$work/socat.pid"
    ;;
esac
