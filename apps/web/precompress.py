#!/usr/bin/env python3
"""Packs the web build's large files for any host: writes FILE.gz beside each FILE (zopfli's
gzip, a twentieth smaller than gzip's level 9 and read by any gzip decoder, with no name or time
in it, so that the same build gives the same bytes), then the page from its
template with each file's sizes and content hash in place of @DOWNLOADS@, so that the page can
count its progress when a host sends no Content-Length and can ask for the very bytes it was
built with. With --packages, the resource packages' index (pack_resources.py) goes in place of
@PACKAGES@ too. The page is written without its comment lines, blank lines and indentation: a
plain host sends it as it is, before anything else can come.

usage: precompress.py [--packages INDEX] TEMPLATE BUILD_DIR FILE...
"""
import hashlib
import json
import os
import re
import subprocess
import sys

# More iterations gain a few bytes in a megabyte and cost seconds of every build.
ZOPFLI_ITERATIONS = 5


def content_hash(data):
    # The service worker's stamp uses the same one, so that the page and the worker agree.
    return hashlib.sha256(data).hexdigest()[:16]


def compact(page):
    # Whole comment lines only, so that no string or address with "//" or "/*" in it is cut; a
    # line break stays a line break, so that the scripts read the same.
    page = re.sub(r"<style>.*?</style>",
                  lambda style: re.sub(r"/\*.*?\*/", "", style.group(0), flags=re.S),
                  page, flags=re.S)
    lines = [line.strip() for line in page.split("\n")]
    kept = [line for line in lines if line and not line.startswith("//")]
    # A template literal could span lines, whose indentation is its text.
    if any("`" in line for line in kept):
        sys.exit("precompress: the page has a template literal; it cannot be compacted")
    return "\n".join(kept) + "\n"


def gzipped(path):
    try:
        done = subprocess.run(["zopfli", f"--i{ZOPFLI_ITERATIONS}", "-c", path],
                              capture_output=True, check=False)
    except OSError as error:
        sys.exit(f"precompress: cannot run zopfli ({error.strerror}; scripts/setup --web installs it)")
    if done.returncode != 0 or done.stdout[:2] != b"\x1f\x8b":
        sys.exit(f"precompress: zopfli failed on {path}: {done.stderr.decode(errors='replace').strip()}")
    return done.stdout


def write(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    args = sys.argv[1:]
    packages = None
    if args[:1] == ["--packages"] and len(args) >= 2:
        try:
            with open(args[1], encoding="utf-8") as f:
                packages = json.load(f)
        except (OSError, ValueError) as error:
            sys.exit(f"precompress: cannot read {args[1]}: {error}")
        args = args[2:]
    if len(args) < 3:
        sys.exit(__doc__.strip())
    template, folder, files = args[0], args[1], args[2:]
    downloads = {}
    for name in files:
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                raw = f.read()
        except OSError as error:
            sys.exit(f"precompress: cannot read {path}: {error.strerror}")
        packed = gzipped(path)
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
    if packages is not None:
        if "@PACKAGES@" not in page:
            sys.exit(f"precompress: {template} has no @PACKAGES@ to fill in")
        page = page.replace("@PACKAGES@", json.dumps(packages, sort_keys=True))
    write(os.path.join(folder, "index.html"), compact(page).encode("utf-8"))


if __name__ == "__main__":
    main()
