#!/usr/bin/env bash
# Makes the Windows artefacts from the cross build ${TAVEL_WIN_BUILD_DIR:-build-win}
# (tools/build-windows.sh), named after the build's version:
#   <build>/tavel-tool-<version>-win64.zip        the portable folder
#   <build>/tavel-tool-<version>-win64-setup.exe  the NSIS installer of the same files
# Both hold tavel-tool.exe (the window), tavel-cli.exe (the command line, a
# console program), README.txt, the Qt DLLs they need, the Windows platform
# and style plugins, the offscreen platform the command line runs on, and the
# MinGW runtime, every binary stripped. The executables' version resources
# are checked against the version. Installs what is missing on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${TAVEL_WIN_BUILD_DIR:-build-win}
qt=${TAVEL_WIN_QT:-$root/build-win-qt/qt6.4.2-mingw64}
search=("$qt/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
bash tools/install-packages.sh binutils-mingw-w64-x86-64 nsis zip python3

if [ ! -f "$build/tavel-version.txt" ]; then
  echo "package-windows: no version in $build; build it first: bash tools/build-windows.sh" >&2
  exit 1
fi
version=$(cat "$build/tavel-version.txt")
# The installer's numeric version: major.minor.patch.commits.
numeric=$(echo "$version" | sed -E 's/^([0-9]+\.[0-9]+\.[0-9]+)(\+([0-9]+)\..*)?$/\1.\3/; s/\.$/.0/')
publisher=$(sed -n 's/^TAVEL_PUBLISHER:STRING=//p' "$build/CMakeCache.txt")
name=tavel-tool-$version-win64

out=$(cd "$build" && pwd)
package=$out/package
stage=$package/$name
rm -rf "$package" "$build"/tavel-tool-*win64*.zip "$build"/tavel-tool-*-win64-setup.exe "$build/tavel-tool-windows.zip"
mkdir -p "$stage/platforms" "$stage/styles"
cp "$build/bin/tavel-tool.exe" "$build/bin/tavel-cli.exe" "$stage/"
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
# The MinGW runtime comes with its debug sections (libstdc++-6.dll: 23.7 MB,
# 1.9 MB without); the resources stay.
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
python3 packaging/windows/check-resources.py "$version" "$stage/tavel-tool.exe" "$stage/tavel-cli.exe"
# Notepad of older Windows wants CRLF, and a byte-order mark to read UTF-8.
{
  printf '\xef\xbb\xbf'
  sed "s/@VERSION@/$version/g; s/\$/\r/" packaging/windows/README.txt
} >"$stage/README.txt"

(cd "$package" && zip -qr -X "$out/$name.zip" "$name")

# The installer's file lists, from the staged folder: folders before their
# files when installing, emptied folders removed deepest first when
# uninstalling.
files=$package/install-files.nsh
unfiles=$package/uninstall-files.nsh
: >"$files"
: >"$unfiles"
while IFS= read -r dir; do
  rel=${dir#"$stage"}
  echo "SetOutPath \"\$INSTDIR${rel//\//\\}\"" >>"$files"
  find "$dir" -maxdepth 1 -type f | sort | while IFS= read -r file; do
    echo "File \"$file\"" >>"$files"
    rel=${file#"$stage"/}
    echo "Delete \"\$INSTDIR\\${rel//\//\\}\"" >>"$unfiles"
  done
done < <(find "$stage" -type d | sort)
echo "SetOutPath \"\$INSTDIR\"" >>"$files"
find "$stage" -mindepth 1 -type d | sort -r | while IFS= read -r dir; do
  rel=${dir#"$stage"/}
  echo "RMDir \"\$INSTDIR\\${rel//\//\\}\"" >>"$unfiles"
done
size_kb=$(du -sk "$stage" | cut -f1)
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_NUMERIC="$numeric" -DPUBLISHER="$publisher" \
  -DICON="$root/packaging/icons/tavel-tool.ico" -DFILES="$files" -DUNFILES="$unfiles" -DSIZE_KB="$size_kb" \
  -DOUTFILE="$out/$name-setup.exe" packaging/windows/tavel-tool.nsi

echo "package: $build/$name.zip ($(du -k "$build/$name.zip" | cut -f1) KB)"
echo "package: $build/$name-setup.exe ($(du -k "$build/$name-setup.exe" | cut -f1) KB)"
(cd "$package" && find "$name" -type f | sort)
