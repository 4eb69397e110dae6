#!/usr/bin/env python3
"""Serves a folder of static files (the web build) on 127.0.0.1, with the wasm MIME type right,
and a precompressed FILE.gz as FILE's type with Content-Encoding: gzip to a client that takes it.

usage: serve-web.py DIR [PORT]   (PORT 0 picks a free one; the address is printed either way)
"""
import functools
import http.server
import sys


def takes_gzip(accepted):
    """Whether an Accept-Encoding value takes gzip (named, or "*", with no q=0)."""
    for part in accepted.split(","):
        coding, *params = [p.strip() for p in part.split(";")]
        if coding.lower() not in ("gzip", "*"):
            continue
        q = next((p[2:] for p in params if p.lower().startswith("q=")), "1")
        try:
            return float(q) > 0
        except ValueError:
            return False
    return False


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    _packed = False
    _gzip_type = None

    def guess_type(self, path):
        if path.endswith(".gz"):
            return self._gzip_type or "application/gzip"
        return super().guess_type(path)

    def send_head(self):
        # The browser decodes it as it comes: the page receives the file itself.
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        self._packed = path.endswith(".gz")
        self._gzip_type = super().guess_type(path[:-3]) if self._packed and takes_gzip(
            self.headers.get("Accept-Encoding", "")) else None
        return super().send_head()

    def send_header(self, keyword, value):
        super().send_header(keyword, value)
        if keyword.lower() == "content-type" and self._packed:
            super().send_header("Vary", "Accept-Encoding")
            if self._gzip_type:
                super().send_header("Content-Encoding", "gzip")

    def end_headers(self):
        # A new build is seen at the next reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):  # quiet: the game's own log matters here
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    folder = sys.argv[1]
    try:
        port = int(sys.argv[2]) if len(sys.argv) == 3 else 8080
        if not 0 <= port <= 65535:
            raise ValueError
    except ValueError:
        sys.exit(f"serve-web: the port should be a number from 0 to 65535, not '{sys.argv[2]}'")
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        sys.exit(f"serve-web: cannot listen on 127.0.0.1:{port}: {error.strerror}")
    print(f"Zelvonic is served at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
