#!/usr/bin/env python3
"""Writes the service worker (sw.js) into a web build folder: the template with the build's
files, each with a hash of its content, and a hash of them all as its version.

usage: stamp_offline.py TEMPLATE BUILD_DIR FILE...
"""
import hashlib
import json
import os
import sys


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip())
    template, folder, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    digest = hashlib.sha256()
    hashes = {}
    for name in files:
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                data = f.read()
            digest.update(name.encode() + b"\0" + data)
            # As precompress.py stamps it into the page.
            hashes[name] = hashlib.sha256(data).hexdigest()[:16]
        except OSError as error:
            sys.exit(f"stamp_offline: cannot read {path}: {error.strerror}")
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(hashes))
    out = os.path.join(folder, "sw.js")
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
