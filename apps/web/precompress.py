#!/usr/bin/env python3
"""Packs the web build's large files for any host: writes FILE.gz beside each FILE (gzip level 9,
with no name or time in it, so that the same build gives the same bytes), then the page from its
template with each file's sizes and content hash in place of @DOWNLOADS@, so that the page can
count its progress when a host sends no Content-Length and can ask for the very bytes it was
built with.

usage: precompress.py TEMPLATE BUILD_DIR FILE...
"""
import gzip
import hashlib
import json
import os
import sys


def content_hash(data):
    # The service worker's stamp uses the same one, so that the page and the worker agree.
    return hashlib.sha256(data).hexdigest()[:16]


def write(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip())
    template, folder, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    downloads = {}
    for name in files:
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                raw = f.read()
        except OSError as error:
            sys.exit(f"precompress: cannot read {path}: {error.strerror}")
        packed = gzip.compress(raw, compresslevel=9, mtime=0)
        write(path + ".gz", packed)
        downloads[name] = {"raw": len(raw), "gz": len(packed), "hash": content_hash(packed)}
    try:
        with open(template, encoding="utf-8") as f:
            page = f.read()
    except OSError as error:
        sys.exit(f"precompress: cannot read {template}: {error.strerror}")
    if "@DOWNLOADS@" not in page:
        sys.exit(f"precompress: {template} has no @DOWNLOADS@ to fill in")
    page = page.replace("@DOWNLOADS@", json.dumps(downloads, sort_keys=True))
    write(os.path.join(folder, "index.html"), page.encode("utf-8"))


if __name__ == "__main__":
    main()
