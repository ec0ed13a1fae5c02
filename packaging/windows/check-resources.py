#!/usr/bin/env python3
"""check-resources.py VERSION EXE...: fails unless every EXE carries an icon and
a version resource with VERSION as FileVersion and ProductVersion, "Tavel Tool"
as ProductName, and the numeric version VERSION's numbers (major, minor,
patch, commit count) in its fixed part."""
import re
import struct
import sys

RT_ICON_GROUP, RT_VERSION = 14, 16


def resources(data):
    """{type id: [resource bytes]} from a PE file's resource tree."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    rsrc = None
    for i in range(sections):
        header = table + 40 * i
        size, rva, _, raw = struct.unpack_from("<IIII", data, header + 8)
        if rva <= rsrc_rva < rva + max(size, 1):
            rsrc = (rva, raw)
    if rsrc is None:
        return {}
    base = rsrc[1] + rsrc_rva - rsrc[0]

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            yield name, target

    def leaves(target):
        if target & 0x80000000:
            for _, child in entries(target & 0x7FFFFFFF):
                yield from leaves(child)
        else:
            rva, size = struct.unpack_from("<II", data, base + target)
            start = rva - rsrc[0] + rsrc[1]
            yield data[start:start + size]

    found = {}
    for kind, target in entries(0):
        found.setdefault(kind, []).extend(leaves(target))
    return found


def version_info(block):
    """(fixed numbers (file, product), {string name: value}) of a VS_VERSIONINFO."""
    strings = {}
    fixed = None

    def walk(offset, end):
        nonlocal fixed
        while offset + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, offset)
            if length == 0:
                break
            key_end = offset + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[offset + 6:key_end].decode("utf-16-le")
            value = (key_end + 2 + 3) & ~3
            if key == "VS_VERSION_INFO":
                ms, ls, pms, pls = struct.unpack_from("<IIII", block, value + 8)
                fixed = ((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF))
                walk((value + value_length + 3) & ~3, offset + length)
            elif key in ("StringFileInfo", "VarFileInfo") or re.fullmatch("[0-9a-fA-F]{8}", key):
                walk(value, offset + length)
            elif kind == 1:
                strings[key] = block[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
            offset = (offset + length + 3) & ~3

    walk(0, len(block))
    return fixed, strings


def main():
    version, exes = sys.argv[1], sys.argv[2:]
    match = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)(?:\+(\d+)\.g[0-9a-f]+)?", version)
    if not match:
        sys.exit(f"check-resources: {version} is not a version of this project")
    numbers = tuple(min(int(n or 0), 65535) for n in match.groups())
    failed = False
    for exe in exes:
        with open(exe, "rb") as f:
            found = resources(f.read())
        problems = []
        if not found.get(RT_ICON_GROUP):
            problems.append("no icon")
        if not found.get(RT_VERSION):
            problems.append("no version resource")
        else:
            fixed, strings = version_info(found[RT_VERSION][0])
            wanted = {"FileVersion": version, "ProductVersion": version, "ProductName": "Tavel Tool"}
            for key, value in wanted.items():
                if strings.get(key) != value:
                    problems.append(f"{key} {strings.get(key)!r}, not {value!r}")
            if fixed != (numbers, numbers):
                problems.append(f"numeric versions {fixed}, not {numbers}")
        if problems:
            failed = True
            print(f"check-resources: {exe}: " + "; ".join(problems), file=sys.stderr)
        else:
            print(f"check-resources: {exe}: icon, version {version} ({'.'.join(map(str, numbers))}), \"Tavel Tool\"")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
