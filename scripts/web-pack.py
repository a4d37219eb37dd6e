#!/usr/bin/env python3
"""make web's last step: the browser build as a site for any static host.

  web-pack.py WEB_DIR ZIP

Beside every file of WEB_DIR of 1 KiB or more that compresses (the page, the script, the
WebAssembly, the packed data, the manifest, the service worker) it writes NAME.gz (gzip -9) and,
where Debian's brotli is installed, NAME.br (brotli -q 11); a host that serves precompressed
files (make serve, nginx's gzip_static and brotli_static, most static hosts) sends those. Copies
of files that are gone are removed. Then it writes ZIP with the whole folder, ready to unpack on
a host. The same build gives the same bytes: no names or times inside the copies or the zip."""
import gzip
import os
import shutil
import subprocess
import sys
import zipfile

COMPRESSIBLE = (".html", ".js", ".wasm", ".data", ".webmanifest", ".json", ".css", ".svg", ".txt")
MIN_SIZE = 1024
COPIES = (".gz", ".br")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    web, zip_path = sys.argv[1], sys.argv[2]
    brotli = shutil.which("brotli")
    names = sorted(n for n in os.listdir(web) if os.path.isfile(os.path.join(web, n)))
    originals = [n for n in names if not n.endswith(COPIES)]
    for n in names:  # copies whose original is gone, or no longer compressed
        if n.endswith(COPIES) and (n[:-3] not in originals or not wants_copy(web, n[:-3])):
            os.remove(os.path.join(web, n))
    for n in originals:
        path = os.path.join(web, n)
        if not wants_copy(web, n):
            continue
        with open(path, "rb") as f:
            raw = f.read()
        with open(path + ".gz", "wb") as f:
            f.write(gzip.compress(raw, 9, mtime=0))
        if brotli:
            subprocess.run([brotli, "-q", "11", "-f", "-n", "-o", path + ".br", path], check=True)
            os.chmod(path + ".br", 0o644)  # brotli makes its file private; a web server must read it
        elif os.path.exists(path + ".br"):
            os.remove(path + ".br")
    files = sorted(n for n in os.listdir(web) if os.path.isfile(os.path.join(web, n)))
    tmp = zip_path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for n in files:
            info = zipfile.ZipInfo(n, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            packed = n.endswith(COPIES) or n.endswith(".png")
            info.compress_type = zipfile.ZIP_STORED if packed else zipfile.ZIP_DEFLATED
            with open(os.path.join(web, n), "rb") as f:
                z.writestr(info, f.read(), compresslevel=None if packed else 9)
    os.replace(tmp, zip_path)
    total = {k: 0 for k in ("raw", "gz", "br")}
    for n in originals:
        p = os.path.join(web, n)
        total["raw"] += os.path.getsize(p)
        for k in ("gz", "br"):
            total[k] += os.path.getsize(f"{p}.{k}") if os.path.exists(f"{p}.{k}") else os.path.getsize(p)
    print(f"web: {len(originals)} files, {total['raw'] / 1024:.0f} KiB; sent gzip {total['gz'] / 1024:.0f} KiB"
          + (f", brotli {total['br'] / 1024:.0f} KiB" if brotli else ", brotli not installed")
          + f"; {os.path.basename(zip_path)} {os.path.getsize(zip_path) / 1024:.0f} KiB")


def wants_copy(web, name):
    return name.endswith(COMPRESSIBLE) and os.path.getsize(os.path.join(web, name)) >= MIN_SIZE


if __name__ == "__main__":
    main()
