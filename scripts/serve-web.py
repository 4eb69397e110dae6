#!/usr/bin/env python3
"""Serves a folder of static files (the web build) on 127.0.0.1, with the wasm MIME type right.

usage: serve-web.py DIR [PORT]   (PORT 0 picks a free one; the address is printed either way)
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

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
