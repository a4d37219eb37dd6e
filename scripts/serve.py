#!/usr/bin/env python3
"""make serve: serves the browser build (build/web/) over HTTP.

  scripts/serve.py [--bind ADDRESS] [--port PORT] [--dir FOLDER]

Binds 127.0.0.1 unless told otherwise; --bind 0.0.0.0 (or the machine's address on the local
network) lets a phone on the same network open http://<machine address>:PORT/."""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
        ".json": "application/json",
    }

    def end_headers(self):
        # The service worker keeps the offline copy; the server always hands out the newest files.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        if os.environ.get("ROPEPOSE_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bind", default="127.0.0.1", help="address to listen on (default 127.0.0.1, this machine only)")
    ap.add_argument("--port", type=int, default=8080, help="port (default 8080; 0 picks a free one)")
    ap.add_argument("--dir", default=os.path.join(root, "build", "web"), help="folder to serve (default build/web)")
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.dir, "index.html")):
        sys.exit(f"serve: {a.dir} holds no index.html; run 'make web' first")
    handler = functools.partial(Handler, directory=a.dir)
    server = http.server.ThreadingHTTPServer((a.bind, a.port), handler)
    host, port = server.server_address[:2]
    print(f"serving {a.dir} on http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
