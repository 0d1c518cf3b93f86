#!/usr/bin/env python3
"""Packs the show's data folder into its encrypted archive and writes the loading list.

Run by the build (cmake/DataArchive.cmake) whenever a data file changes. Every entry of the
archive is encrypted with the program's password (zip -P, traditional PKWARE), which is read from
src/core/DataArchive.h so that the program and its data can never disagree.

The loading list holds one line per data file that the timeline load reads, "path;bytes;", so
that the loader bar fills exactly at the end of the load. Which files the load reads is found by
following references from the timeline: every string of a JSON file (.seq, .json, .gltf) and
every double-quoted string of another text file that names a data file (with the program's own
path rules) is read by the load, and is followed in turn. Files read before the bar is armed
(the loading list itself) are not listed.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import zipfile

JSON_SUFFIXES = (".seq", ".json", ".gltf")
QUOTED = re.compile(r'"([^"\r\n]{1,1024})"')


def read_password(header):
    with open(header, encoding="utf-8") as f:
        match = re.search(r'kDataArchivePassword\[\] = "([^"\\]*)";', f.read())
    if not match:
        sys.exit(f"pack-data: no archive password found in {header}")
    return match.group(1)


def make_data_path(root, p):
    """The program's MakeDataPath followed by NormalizeDataPath (see src/core/DataArchive.cpp)."""
    if not root:
        s = p
    elif not p:
        s = root + "/"
    elif p.startswith(root) and len(p) > len(root) and p[len(root)] in "/\\":
        s = p
    elif p[:4] in ("Data", "data") and len(p) > 4 and p[4] in "/\\":
        s = root + "/" + p[5:]
    elif p[:6] in ("./Data", ".\\Data") and len(p) > 6 and p[6] in "/\\":
        s = root + "/" + p[7:]
    else:
        s = root + "/" + p
    if s.startswith("."):
        s = s[1:]
    s = s.replace("\\", "/")
    out, i = [], 0
    while i < len(s):  # one pass of "//" -> "/", resuming after the inserted "/"
        if s.startswith("//", i):
            out.append("/")
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def referenced_strings(path):
    with open(path, "rb") as f:
        data = f.read()
    if b"\0" in data:
        return []
    text = data.decode("utf-8", errors="replace")
    if path.endswith(JSON_SUFFIXES):
        try:
            strings = []
            stack = [json.loads(text)]
            while stack:
                value = stack.pop()
                if isinstance(value, str):
                    strings.append(value)
                elif isinstance(value, list):
                    stack.extend(reversed(value))
                elif isinstance(value, dict):
                    for key in sorted(value, reverse=True):
                        stack.append(value[key])
            return strings
        except ValueError:
            pass  # not valid JSON: fall back to quoted strings
        except RecursionError:
            # Nested deeper than Python's parser goes (the player reads it): quoted strings.
            print(f"pack-data: {path}: JSON nested too deeply to parse, reading its quoted strings",
                  file=sys.stderr)
    return QUOTED.findall(text)


def files_the_load_reads(data_root, folder, timeline, data_files):
    """Data-relative paths in the order the references are found, starting with the timeline."""
    order, seen = [], set()
    pending = [timeline]
    while pending:
        reference = pending.pop(0)
        name = make_data_path(folder, reference)
        if name not in data_files or name in seen:
            continue
        seen.add(name)
        order.append(name)
        pending.extend(referenced_strings(os.path.join(data_root, name)))
    return order


def run_zip(archive, password, names, cwd):
    if not names:
        return
    subprocess.run(["zip", "-q", "-D", "-X", "-P", password, archive, "-@"],
                   input="\n".join(names) + "\n", text=True, cwd=cwd, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data-root", required=True, help="folder that holds the data folder")
    parser.add_argument("--folder", required=True, help="data folder name, also its name in the archive")
    parser.add_argument("--timeline", required=True, help="timeline path, relative to the data folder")
    parser.add_argument("--list", required=True, help="loading list path, relative to the data folder")
    parser.add_argument("--password-header", required=True)
    parser.add_argument("--stage", required=True, help="build folder for the generated loading list")
    parser.add_argument("--archive", required=True)
    args = parser.parse_args()

    password = read_password(args.password_header)
    folder_dir = os.path.join(args.data_root, args.folder)
    list_name = make_data_path(args.folder, args.list)

    data_files = set()
    for directory, _, files in os.walk(folder_dir):
        for file in files:
            name = os.path.relpath(os.path.join(directory, file), args.data_root).replace(os.sep, "/")
            if "\n" in name:
                sys.exit(f"pack-data: a file name holds a line break: {name!r}")
            if name != list_name:
                data_files.add(name)

    reads = files_the_load_reads(args.data_root, args.folder, args.timeline, data_files)
    if not reads:
        print(f"pack-data: warning: the timeline {args.timeline} is not in {folder_dir}; the loading list is empty")
    lines = []
    for name in reads:
        size = os.path.getsize(os.path.join(args.data_root, name))
        # The path field is only for people: a ';' in it would shift the byte count.
        lines.append(f"{name[len(args.folder) + 1:].replace(';', '_')};{size};\n")
    list_path = os.path.join(args.stage, list_name)
    os.makedirs(os.path.dirname(list_path), exist_ok=True)
    with open(list_path, "w", encoding="utf-8", newline="\n") as f:
        f.writelines(lines)

    # Packed into a temporary file first, so a failed run never leaves a half archive behind.
    temporary = os.path.abspath(args.archive) + ".tmp"
    if os.path.exists(temporary):
        os.remove(temporary)
    run_zip(temporary, password, sorted(data_files), args.data_root)
    run_zip(temporary, password, [list_name], args.stage)
    with zipfile.ZipFile(temporary) as archive:
        plain = [i.filename for i in archive.infolist() if not i.flag_bits & 1]
    if plain:
        os.remove(temporary)
        sys.exit(f"pack-data: entries left unencrypted: {plain}")
    os.replace(temporary, args.archive)


if __name__ == "__main__":
    main()
