#!/usr/bin/env bash
# Makes ${TAVEL_WIN_BUILD_DIR:-build-win}/tavel-tool-windows.zip from the cross
# build: tavel-tool.exe (the window), tavel-cli.exe (the command line, a
# console program), the Qt DLLs they need, the Windows platform and style
# plugins, the offscreen platform the command line runs on, and the MinGW
# runtime - everything a technician unzips and runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${TAVEL_WIN_BUILD_DIR:-build-win}
qt=${TAVEL_WIN_QT:-$root/build-win-qt/qt6.4.2-mingw64}
search=("$qt/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

package=$build/package
stage=$package/tavel-tool
rm -rf "$package"
mkdir -p "$stage/platforms" "$stage/styles"
x86_64-w64-mingw32-strip -o "$stage/tavel-tool.exe" "$build/bin/tavel-tool.exe"
x86_64-w64-mingw32-strip -o "$stage/tavel-cli.exe" "$build/bin/tavel-cli.exe"
cp "$qt/plugins/platforms/qwindows.dll" "$qt/plugins/platforms/qoffscreen.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"

imports() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print $3}'; }

# The DLLs the program and plugins import, and theirs in turn, from the Qt and
# MinGW folders; the system's own DLLs are found in neither.
queue=("$stage/tavel-tool.exe" "$stage/tavel-cli.exe" "$stage/platforms/qwindows.dll" "$stage/platforms/qoffscreen.dll"
  "$stage/styles/qwindowsvistastyle.dll")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(imports "$file"); do
    [ -e "$stage/$dll" ] && continue
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$stage/"
        queue+=("$stage/$dll")
        break
      fi
    done
  done
done

rm -f "$build/tavel-tool-windows.zip"
(cd "$package" && zip -qr "$root/$build/tavel-tool-windows.zip" tavel-tool)
echo "package: $build/tavel-tool-windows.zip"
(cd "$package" && find tavel-tool -type f | sort)
