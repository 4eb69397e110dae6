#!/usr/bin/env python3
"""Packs the resource tree for the web page in three parts, so that the loading screen shows
before most of it has come: zelvonic.data, what the loading screen draws (the layouts named
with --first, every file they name, and the --first fonts); zelvonic-late.data, the files the
game screen opens without (--late); and zelvonic-game.data, all the rest. Each is the files'
bytes one after another. INDEX (JSON), which goes into the page, says where each file of
zelvonic.data lies in it ("zelvonic.data": [[name, start, length], ...]) and where in it the
later packages' own index lies ("later": [start, length]): that one comes after its files, as
JSON of the same form, so that the page's first bytes stay few. The same tree always gives
the same bytes.

usage: pack_resources.py RESOURCES OUT_DIR INDEX --first NAME... --late NAME...
                         [--exclude PREFIX...]
NAMEs are resource names ("res/csb/loading.csb"), found under RESOURCES.
"""
import argparse
import json
import os
import sys


def named_files(value, root, found):
    # Every string in a layout that names a file of the tree.
    if isinstance(value, dict):
        for item in value.values():
            named_files(item, root, found)
    elif isinstance(value, list):
        for item in value:
            named_files(item, root, found)
    elif isinstance(value, str) and value.startswith("res/") and \
            os.path.isfile(os.path.join(root, value)):
        found.add(value)


def write(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("resources")
    parser.add_argument("out")
    parser.add_argument("index")
    parser.add_argument("--first", nargs="+", required=True)
    parser.add_argument("--late", nargs="+", default=[])
    parser.add_argument("--exclude", nargs="*", default=[])
    args = parser.parse_args()
    root = args.resources
    every = []
    for folder, _, names in os.walk(os.path.join(root, "res")):
        for name in names:
            every.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    every = sorted(n for n in every if not any(n.startswith(p) for p in args.exclude))
    for name in args.first + args.late:
        if name not in every:
            sys.exit(f"pack_resources: {name} is not in {root}")
    first = set(args.first)
    for name in args.first:
        if name.endswith(".csb"):
            try:
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    named_files(json.load(f), root, first)
            except (OSError, ValueError) as error:
                sys.exit(f"pack_resources: cannot read the layout {name}: {error}")
    late = set(args.late) - first
    parts = {"zelvonic.data": sorted(first),
             "zelvonic-game.data": [n for n in every if n not in first and n not in late],
             "zelvonic-late.data": sorted(late)}
    index = {}
    data = {}
    for package, names in parts.items():
        data[package] = bytearray()
        files = []
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                body = f.read()
            files.append([name, len(data[package]), len(body)])
            data[package] += body
        index[package] = files
    later = json.dumps({p: index.pop(p) for p in ("zelvonic-game.data", "zelvonic-late.data")},
                       sort_keys=True, separators=(",", ":")).encode("utf-8")
    index["later"] = [len(data["zelvonic.data"]), len(later)]
    data["zelvonic.data"] += later
    for package, body in data.items():
        write(os.path.join(args.out, package), bytes(body))
    write(args.index,
          json.dumps(index, sort_keys=True).encode("utf-8"))


if __name__ == "__main__":
    main()
