#!/usr/bin/env python3
"""make serve: serves the browser build (build/web/) over HTTP, as a static host should.

  scripts/serve.py [--bind ADDRESS] [--port PORT] [--dir FOLDER]

Binds 127.0.0.1 unless told otherwise; --bind 0.0.0.0 (or the machine's address on the local
network) lets a phone on the same network open http://<machine address>:PORT/.

A file with a precompressed copy beside it (name.br, name.gz, written by make web) is sent as
that copy with its Content-Encoding when the browser accepts it (brotli first), else as it is.
Every answer carries an ETag and "Cache-Control: no-cache": the browser keeps its copies and asks
again each time, getting 304 Not Modified until a new build changes the file (the service worker
keeps the offline copy, under a name that changes with each build). Only regular files under the
folder are served: no listings, no hidden files, nothing reached through a link that leads out."""
import argparse
import email.utils
import functools
import hashlib
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".txt": "text/plain; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
}
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The content codings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        for p in params.split(";"):
            k, _, v = p.strip().partition("=")
            if k == "q":
                try:
                    q = float(v)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            out.add(name.strip().lower())
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "ropepose-serve"
    protocol_version = "HTTP/1.1"

    def __init__(self, *args, directory, **kwargs):
        self.root = os.path.realpath(directory)
        super().__init__(*args, **kwargs)

    def log_message(self, fmt, *args):
        if os.environ.get("ROPEPOSE_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)

    def resolve(self):
        """The file under the root that the request names, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path, errors="strict")
        if "\x00" in path or "\\" in path:
            return None
        parts = [p for p in path.split("/") if p]
        if any(p.startswith(".") for p in parts):  # "..", ".", hidden files
            return None
        if path.endswith("/") or not parts:
            parts.append("index.html")
        full = os.path.realpath(os.path.join(self.root, *parts))
        if os.path.commonpath([full, self.root]) != self.root or not os.path.isfile(full):
            return None
        return full

    def send_plain(self, code, text, head_only):
        body = (text + "\n").encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if not head_only:
            self.wfile.write(body)

    def answer(self, head_only):
        try:
            full = self.resolve()
        except (UnicodeDecodeError, ValueError):
            full = None
        if full is None:
            return self.send_plain(404, "not found", head_only)
        ctype = TYPES.get(os.path.splitext(full)[1].lower(), "application/octet-stream")
        send, encoding = full, None
        ok = accepted(self.headers.get("Accept-Encoding"))
        compressible = any(os.path.isfile(full + ext) for _, ext in ENCODINGS)
        for name, ext in ENCODINGS:
            copy = full + ext
            # A copy older than its file is stale (the file was changed by hand since make web);
            # two seconds of slack keep a site copied without its times (cp -r) compressed.
            if name in ok and os.path.isfile(copy) and os.path.getmtime(copy) + 2 >= os.path.getmtime(full):
                send, encoding = copy, name
                break
        st = os.stat(send)
        etag = '"%s"' % hashlib.sha1(f"{send}:{st.st_size}:{st.st_mtime_ns}".encode()).hexdigest()[:20]
        headers = [("ETag", etag), ("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True)),
                   ("Cache-Control", "no-cache"), ("X-Content-Type-Options", "nosniff")]
        if compressible:
            headers.append(("Vary", "Accept-Encoding"))
        if etag in [t.strip() for t in (self.headers.get("If-None-Match") or "").split(",")]:
            self.send_response(304)
            for k, v in headers:
                self.send_header(k, v)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(st.st_size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        if head_only:
            return
        with open(send, "rb") as f:
            while True:
                block = f.read(1 << 16)
                if not block:
                    break
                self.wfile.write(block)

    def do_GET(self):
        self.answer(False)

    def do_HEAD(self):
        self.answer(True)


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
    server.daemon_threads = True
    host, port = server.server_address[:2]
    print(f"serving {a.dir} on http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
