#!/usr/bin/env bash
# Checks the Debian package as a user meets it: lintian finds no errors (its
# warnings and notes are shown); it installs with apt-get (as root; otherwise,
# or when apt refuses, it is unpacked into a temporary folder) and says how to
# join the dialout group; the desktop entry passes desktop-file-validate and
# its Exec is the installed window program, which shows "Tavel Tool" on a
# virtual display; the manual pages are there; from the installed programs,
# tavel-cli --version prints the version of the package's name, tavel-cli
# ports lists the installed simulator's COM150 (ports directory in a temporary
# folder) and tavel-cli upload puts an image into it byte for byte. An
# installed package is purged at the end.
#
#   bash tools/test-install-deb.sh [PACKAGE.deb]
# By default the package of ${TAVEL_BUILD_DIR:-build} (tools/package-deb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
bash tools/install-packages.sh lintian desktop-file-utils xvfb xauth xdotool man-db
build=${TAVEL_BUILD_DIR:-build}
deb=${1:-$(ls "$build"/deb/tavel-tool_"$(cat "$build/tavel-version.txt")"_*.deb)}
deb=$(readlink -f "$deb")
version=$(dpkg-deb --field "$deb" Version)
case $(basename "$deb") in
  "tavel-tool_${version}_$(dpkg-deb --field "$deb" Architecture).deb") ;;
  *) echo "test-install-deb: $(basename "$deb") is not named after its version $version" >&2; exit 1 ;;
esac

work=$(mktemp -d /tmp/tavel-deb-XXXXXX)
installed=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ "$installed" -eq 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tavel-tool >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "test-install-deb: $*" >&2
  exit 1
}

status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
# It warns that it runs as root: no finding of the package.
sed -i '/running with root privileges/d' "$work/lintian.txt"
cat "$work/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian found errors (exit code $status): above"
echo "test-install-deb: lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors," \
  "$(grep -c '^W:' "$work/lintian.txt" || true) warnings, $(grep -c '^I:' "$work/lintian.txt" || true) notes"

root=
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W -f='${Status}' tavel-tool 2>/dev/null | grep -q 'install ok'; then
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.txt" 2>&1; then
    installed=1
    grep -qF 'sudo usermod -aG dialout $USER' "$work/apt.txt" ||
      fail "installing said nothing of the dialout group: $(cat "$work/apt.txt")"
    echo "test-install-deb: installed with apt-get; it said: $(grep -A2 'dialout group' "$work/apt.txt" | tr -s ' \n' ' ')"
  else
    echo "test-install-deb: apt-get refused the package, unpacking it instead:" >&2
    cat "$work/apt.txt" >&2
  fi
fi
# What the package holds, whatever a machine's dpkg leaves out when installing
# (some leave out /usr/share/man and /usr/share/doc).
dpkg-deb -x "$deb" "$work/contents"
if [ "$installed" -eq 0 ]; then
  root=$work/contents
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst | grep -qF 'sudo usermod -aG dialout $USER' ||
    fail "the postinst says nothing of the dialout group"
  echo "test-install-deb: unpacked into $root (not root, or apt refused)"
fi
bin=$root/usr/bin

for file in usr/bin/tavel-tool usr/bin/tavel-cli usr/bin/tavel-sensor-sim usr/share/doc/tavel-tool/copyright \
  usr/share/doc/tavel-tool/changelog.gz usr/share/doc/tavel-tool/README.md \
  usr/share/icons/hicolor/scalable/apps/tavel-tool.svg usr/share/icons/hicolor/48x48/apps/tavel-tool.png; do
  [ -f "$work/contents/$file" ] || fail "no /$file"
done
for page in tavel-tool tavel-cli tavel-sensor-sim; do
  man -l "$work/contents/usr/share/man/man1/$page.1.gz" 2>&1 | grep -q "^NAME" ||
    fail "no readable manual page of $page"
done

desktop=$root/usr/share/applications/tavel-tool.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate: above"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
if [ "$installed" -eq 1 ]; then
  [ "$(command -v "$exec_line")" = /usr/bin/tavel-tool ] || fail "the desktop entry's Exec=$exec_line is not /usr/bin/tavel-tool"
fi
# -noreset: a server that resets when its last client leaves refuses the next one for a moment.
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
  "$1" </dev/null >"$2/tool.log" 2>&1 &
  tool=$!
  found=0
  timeout 60 xdotool search --sync --name "^Tavel Tool\$" >/dev/null && found=1
  kill "$tool" 2>/dev/null
  wait "$tool" 2>/dev/null
  [ "$found" -eq 1 ]' show "$bin/$exec_line" "$work" ||
  fail "$bin/$exec_line showed no window \"Tavel Tool\": $(cat "$work/tool.log")"
echo "test-install-deb: the desktop entry is valid; $bin/$exec_line shows \"Tavel Tool\""

said=$("$bin/tavel-cli" --version)
[ "$said" = "tavel-cli $version" ] || fail "$bin/tavel-cli --version said '$said', not 'tavel-cli $version'"
echo "test-install-deb: $said"

export TAVEL_PORTS_DIR=$work/ports
mkdir -p "$TAVEL_PORTS_DIR"
head -c 5000 /dev/urandom >"$work/image.bin"
"$bin/tavel-sensor-sim" --com 150 --quiet --image-out "$work/out.bin" --image-size 5000 </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$TAVEL_PORTS_DIR/COM150" ] && break; sleep 0.1; done
"$bin/tavel-cli" ports >"$work/ports.txt" 2>&1 || fail "tavel-cli ports exited with $?: $(cat "$work/ports.txt")"
grep -q 'COM150' "$work/ports.txt" || fail "tavel-cli ports did not list the simulator's COM150: $(cat "$work/ports.txt")"
echo "test-install-deb: tavel-cli ports: $(grep COM150 "$work/ports.txt")"
status=0
timeout 300 "$bin/tavel-cli" upload --port 150 "$work/image.bin" --quiet >"$work/upload.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! cmp -s "$work/image.bin" "$work/out.bin"; then
  fail "tavel-cli upload --port 150 exited with $status or the simulator got other bytes: $(cat "$work/upload.txt")"
fi
echo "test-install-deb: tavel-cli upload --port 150 put 5000 bytes into the simulator byte for byte"
echo "test-install-deb: $(basename "$deb") passed in $(( $(date +%s) - started )) s"
