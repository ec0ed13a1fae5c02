#!/usr/bin/env bash
# Installs the Windows installer as an IT department would, under Wine in a
# fresh prefix on a virtual display, and checks what a user meets:
#   setup.exe /S installs into Program Files every file of the zip and an
#   uninstaller, a Start-menu entry for the window and the "Apps & features"
#   entry (the Uninstall key); a second /S install over it (an update) leaves
#   the same files; the installed tavel-tool.exe shows its window "Tavel Tool"
#   and the installed tavel-cli.exe --version prints the version of the
#   installer's name; the QuietUninstallString of the key then removes every
#   file, the entry and the key: the prefix's file list is the one before.
#
#   bash tools/test-install-windows.sh [SETUP.EXE [ZIP]]
# By default the artefacts of ${TAVEL_WIN_BUILD_DIR:-build-win}
# (tools/package-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${TAVEL_INSTALL_ON_DISPLAY:-}" ]; then
  bash tools/install-packages.sh wine64 xvfb xauth xdotool unzip
  # -noreset: Wine's programs come and go, and an X server that resets when
  # its last client leaves refuses the next one for a moment.
  exec env TAVEL_INSTALL_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
started=$(date +%s)
build=${TAVEL_WIN_BUILD_DIR:-build-win}
if [ $# -ge 1 ]; then
  setup=$1
else
  setup=$build/tavel-tool-$(cat "$build/tavel-version.txt")-win64-setup.exe
fi
zip=${2:-${setup%-setup.exe}.zip}
version=$(basename "$setup")
version=${version#tavel-tool-}
version=${version%-win64-setup.exe}
for file in "$setup" "$zip"; do
  [ -f "$file" ] || { echo "test-install-windows: no $file; make it: bash tools/package-windows.sh" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tavel-install-XXXXXX)
# A fresh prefix, as on a PC that never had the tool; no Linux menu entries
# made from the Start menu.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
cleanup() {
  "$server" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "test-install-windows: $*" >&2
  exit 1
}

"$wine" wineboot -i >/dev/null 2>&1
"$server" -w
drive=$WINEPREFIX/drive_c
installed=$drive/Program\ Files/Tavel\ Tool
shortcut=$drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Tavel\ Tool.lnk
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TavelTool'
# Every file and folder of the prefix's drive but the temporary folders, where
# Wine and the uninstaller's own copy of itself come and go.
snapshot() {
  (cd "$drive" && find . \( -ipath './users/*/Temp' -o -ipath './windows/temp' \) -prune -o -print | sort)
}
snapshot >"$work/before.txt"

install() {
  "$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "$(basename "$setup") /S exited with $?"
  "$server" -w
  unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/expected.txt"
  echo uninstall.exe >>"$work/expected.txt"
  [ -d "$installed" ] || fail "nothing installed in C:\\Program Files\\Tavel Tool"
  (cd "$installed" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed.txt"
  LC_ALL=C sort -o "$work/expected.txt" "$work/expected.txt"
  diff -u "$work/expected.txt" "$work/installed.txt" >&2 ||
    fail "C:\\Program Files\\Tavel Tool differs from the zip (and uninstall.exe): above"
  [ -f "$shortcut" ] || fail "no Start-menu entry Tavel Tool.lnk"
}
install
install
echo "test-install-windows: $(basename "$setup") /S installed $(wc -l <"$work/installed.txt") files into" \
  "C:\\Program Files\\Tavel Tool (twice, the second over the first) with the Start-menu entry"

# The "Apps & features" entry.
declare -A value
while IFS= read -r line; do
  line=${line%$'\r'}
  [[ $line =~ ^\ +([A-Za-z]+)\ +REG_[A-Z_]+\ +(.*)$ ]] && value[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
done < <("$wine" reg query "$key" 2>/dev/null)
uninstaller='"C:\Program Files\Tavel Tool\uninstall.exe"'
for check in "DisplayName=Tavel Tool" "DisplayVersion=$version" "UninstallString=$uninstaller" \
  "QuietUninstallString=$uninstaller /S"; do
  name=${check%%=*}
  [ "${value[$name]:-}" = "${check#*=}" ] || fail "$key: $name is '${value[$name]:-}', not '${check#*=}'"
done
[ -n "${value[Publisher]:-}" ] || fail "$key has no Publisher"
echo "test-install-windows: the Uninstall key names Tavel Tool $version by ${value[Publisher]}"

said=$("$wine" "$installed/tavel-cli.exe" --version </dev/null 2>&1 | tr -d '\r')
[ "$said" = "tavel-cli $version" ] || fail "the installed tavel-cli.exe --version said '$said', not 'tavel-cli $version'"
echo "test-install-windows: the installed tavel-cli.exe --version: $said"

(cd "$installed" && exec "$wine" tavel-tool.exe) </dev/null >"$work/tool.log" 2>&1 &
window=$(timeout 120 xdotool search --sync --name '^Tavel Tool$' | head -1) ||
  fail "the installed tavel-tool.exe showed no window \"Tavel Tool\"; it said: $(cat "$work/tool.log")"
echo "test-install-windows: the installed tavel-tool.exe shows \"$(xdotool getwindowname "$window")\""
"$server" -k
wait || true

# As an IT department uninstalls: the key's QuietUninstallString. The
# uninstaller runs on from a copy of itself; the server's end is its end.
quiet=${value[QuietUninstallString]}
program=${quiet#\"}
program=${program%%\"*}
# shellcheck disable=SC2086
"$wine" "$program" ${quiet##*\"} </dev/null >/dev/null 2>&1 || fail "$quiet exited with $?"
"$server" -w
"$wine" reg query "$key" >/dev/null 2>&1 && fail "$key is still there after $quiet"
snapshot >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" >&2 || fail "$quiet left the prefix's files different: above"
echo "test-install-windows: $quiet removed every file, the Start-menu entry and the key" \
  "($(( $(date +%s) - started )) s)"
