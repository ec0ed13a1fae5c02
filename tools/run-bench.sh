#!/usr/bin/env bash
# Installs what is missing, builds a Release tree and runs every benchmark:
# the line figures against the simulator (the paced upload takes about four
# minutes), parallel flashing from the command line (about two minutes, paced),
# start-up and memory against a bare Qt window under Xvfb, then the fault soak
# and the corruption the checksum lets through; where Wine is, the Windows build
# under Wine: the window's idle CPU with its port open beside an empty Qt
# window's, and the command line's turnaround (a Release cross build in
# build-bench-win, about five minutes the first time). Ends with a table.
#
#   bash tools/run-bench.sh [--no-soak] [--no-paced] [--no-wine] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."

soak=1
paced=1
wine=1
runs=100
while [ $# -gt 0 ]; do
  case "$1" in
    --no-soak) soak=0 ;;
    --no-paced) paced=0 ;;
    --no-wine) wine=0 ;;
    --runs) runs=$2; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

build=${TAVEL_BENCH_BUILD_DIR:-build-bench}
TAVEL_BUILD_DIR=$build TAVEL_BUILD_TYPE=Release TAVEL_CMAKE_ARGS="-DTAVEL_BUILD_TESTS=OFF ${TAVEL_CMAKE_ARGS:-}" \
  bash tools/setup.sh xvfb xauth libxcb1-dev

bench=$build/bench
results=$build/bench-results.tsv
: > "$results"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

failed=0
run() {
  echo
  echo "== $*"
  "$@" || { echo "run-bench.sh: failed: $*" >&2; failed=1; }
}

paced_option=()
[ "$paced" -eq 1 ] || paced_option=(--no-paced)
run "$bench/tavel-upload-bench" figures --results "$results" "${paced_option[@]}"
[ "$paced" -eq 0 ] || run "$bench/tavel-parallel-bench" --results "$results"
run xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  "$bench/tavel-window-watch" --runs 9 --results "$results" "$bench/tavel-qt-floor" "$build/bin/tavel-tool"
qt=${TAVEL_WIN_QT:-$PWD/build-win-qt/qt6.4.2-mingw64}
if [ "$wine" -eq 1 ] && [ -x /usr/lib/wine/wine64 ] &&
   { [ -d "$qt" ] || [ -f ../shared/windows/qt6.4.2-mingw64.tar.xz ]; }; then
  winbuild=${TAVEL_BENCH_WIN_BUILD_DIR:-build-bench-win}
  prefix=$PWD/$winbuild/wine
  if TAVEL_WIN_BUILD_DIR=$winbuild TAVEL_BUILD_TYPE=Release TAVEL_WINEPREFIX=$prefix \
     TAVEL_WIN_TARGETS="tavel-tool tavel-cli tavel-qt-floor" \
     TAVEL_CMAKE_ARGS="-DTAVEL_BUILD_TESTS=OFF -DTAVEL_BUILD_BENCH=ON" bash tools/build-windows.sh; then
    run env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
      WINEPATH="Z:$qt/bin;Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib" \
      xvfb-run -a -s "-screen 0 1024x768x24" "$bench/tavel-wine-bench" --results "$results" \
      "$winbuild/bench/tavel-qt-floor.exe" "$winbuild/bin/tavel-tool.exe" "$winbuild/bin/tavel-cli.exe"
  else
    echo "run-bench.sh: the Windows build for the figures under Wine failed" >&2
    failed=1
  fi
elif [ "$wine" -eq 1 ]; then
  echo
  echo "== no Wine or no Qt for MinGW-w64 here: the figures under Wine are left out"
fi
if [ "$soak" -eq 1 ]; then
  run "$bench/tavel-upload-bench" soak --runs "$runs" --results "$results"
  run "$bench/tavel-upload-bench" undetected --results "$results"
fi

echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
awk -F'\t' 'BEGIN { printf "%-56s %-36s %-16s %s\n", "figure", "measured", "target", "met?";
                    printf "%-56s %-36s %-16s %s\n", "------", "--------", "------", "----" }
            { printf "%-56s %-36s %-16s %s\n", $1, $2, $3, $4 }' "$results"
missed=$(awk -F'\t' '$4 == "NO"' "$results" | wc -l)
echo
echo "targets missed: $missed (the table is also in $results)"
exit "$failed"
