#!/usr/bin/env python3
"""make serve's server (scripts/serve.py) on a folder made here: precompressed copies are sent
with their Content-Encoding when the browser takes them, revalidation answers 304, and nothing
outside the folder (or hidden in it) is ever served.

  serve_test.py --root REPO"""
import argparse
import gzip
import http.client
import os
import subprocess
import sys
import tempfile
import time

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        site = os.path.join(tmp, "site")
        os.makedirs(os.path.join(site, "sub"))
        script = b"console.log('the game');\n" * 200
        files = {"index.html": b"<!doctype html><title>t</title>", "game.js": script, "game.js.gz": gzip.compress(script),
                 "game.js.br": b"brotli bytes", "plain.wasm": b"\0asm" + b"\1" * 50, ".hidden": b"hidden",
                 "old.js": b"new text", "old.js.gz": gzip.compress(b"old text")}
        for name, data in files.items():
            with open(os.path.join(site, name), "wb") as f:
                f.write(data)
        past = time.time() - 3600
        os.utime(os.path.join(site, "old.js.gz"), (past, past))  # older than its file: stale
        with open(os.path.join(tmp, "secret.txt"), "w") as f:
            f.write("secret")
        os.symlink(os.path.join(tmp, "secret.txt"), os.path.join(site, "link.txt"))

        env = dict(os.environ, ROPEPOSE_SERVE_QUIET="1")
        server = subprocess.Popen(["/usr/bin/python3", os.path.join(a.root, "scripts", "serve.py"), "--port", "0",
                                   "--dir", site], stdout=subprocess.PIPE, text=True, env=env)
        try:
            port = int(server.stdout.readline().strip().rsplit(":", 1)[1].strip("/"))

            def get(path, method="GET", **headers):
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                c.request(method, path, headers=headers)
                r = c.getresponse()
                body = r.read()
                c.close()
                return r.status, {k.lower(): v for k, v in r.getheaders()}, body

            # path, Accept-Encoding, status, encoding sent, body
            cases = [
                ("/", "", 200, None, files["index.html"]),
                ("/game.js", "", 200, None, script),
                ("/game.js", "gzip, deflate", 200, "gzip", files["game.js.gz"]),
                ("/game.js", "gzip, deflate, br", 200, "br", files["game.js.br"]),
                ("/game.js?v=3", "br;q=0, gzip", 200, "gzip", files["game.js.gz"]),
                ("/game.js", "br;q=0, gzip;q=0", 200, None, script),
                ("/plain.wasm", "gzip, br", 200, None, files["plain.wasm"]),
                ("/old.js", "gzip", 200, None, b"new text"),
                ("/../secret.txt", "", 404, None, None),
                ("/%2e%2e/secret.txt", "", 404, None, None),
                ("/sub/..%2f..%2fsecret.txt", "", 404, None, None),
                ("/link.txt", "", 404, None, None),
                ("/.hidden", "", 404, None, None),
                ("/sub/", "", 404, None, None),
                ("/sub", "", 404, None, None),
                ("/game.js.gz/", "", 404, None, None),
                ("/nothing.js", "", 404, None, None),
            ]
            for path, accept, status, encoding, body in cases:
                s, h, b = get(path, **({"Accept-Encoding": accept} if accept else {}))
                ok = s == status and h.get("content-encoding") == encoding and (body is None or b == body)
                check(ok, f"GET {path} [{accept or '-'}] -> {status} {encoding or 'identity'}"
                          + ("" if ok else f" (got {s} {h.get('content-encoding')}, {len(b)} bytes)"))
            s, h, _ = get("/game.js", **{"Accept-Encoding": "gzip"})
            check(h.get("content-type", "").startswith("text/javascript") and h.get("vary") == "Accept-Encoding",
                  "a compressed answer keeps its file's type and varies on Accept-Encoding")
            check(h.get("cache-control") == "no-cache" and h.get("etag"), "answers carry an ETag and no-cache")
            s, h2, b = get("/game.js", **{"Accept-Encoding": "gzip", "If-None-Match": h.get("etag", "")})
            check(s == 304 and not b, "revalidation with the ETag answers 304 Not Modified")
            s, h3, _ = get("/game.js", **{"If-None-Match": h.get("etag", "")})
            check(s == 200 and h3.get("etag") != h.get("etag"), "the uncompressed file has an ETag of its own")
            s, h, b = get("/game.js", "HEAD", **{"Accept-Encoding": "gzip"})
            check(s == 200 and not b and h.get("content-length") == str(len(files["game.js.gz"])), "HEAD sends the headers only")
            s, _, _ = get("/game.js", "POST")
            check(s in (405, 501), "other methods are refused")
        finally:
            server.terminate()
            server.wait(10)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
