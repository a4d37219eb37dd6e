#!/usr/bin/env python3
"""The web-quality audit of the browser build: lighthouse (pinned, from npm in build/npm) with
Debian's chromium on its default mobile preset (a phone, slow 4G, 4x CPU slow-down), auditing
build/web as make serve serves it. Records the scores and the figures behind them in --out and
fails when accessibility, best practices or SEO fall below --min.

  audit_test.py --root REPO --lighthouse build/npm/node_modules/lighthouse/cli/index.js --out FILE"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

CATEGORIES = ("performance", "accessibility", "best-practices", "seo")
GATED = ("accessibility", "best-practices", "seo")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--lighthouse", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--min", type=float, default=0.95)
    a = ap.parse_args()
    web = os.path.join(a.root, "build", "web")
    if not os.path.isfile(os.path.join(web, "ropepose.wasm")):
        print(f"FAIL {web} holds no browser build: run 'make web' first", flush=True)
        return 1
    env = dict(os.environ, ROPEPOSE_SERVE_QUIET="1", CHROME_PATH=os.environ.get("CHROME_PATH", "/usr/bin/chromium"))
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(a.root, "scripts", "serve.py"), "--port", "0", "--dir", web],
                              stdout=subprocess.PIPE, text=True, env=env)
    flags = ["--headless=new", "--disable-gpu-sandbox", "--use-gl=angle", "--use-angle=swiftshader"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # chromium refuses to run as root with its sandbox
    try:
        url = server.stdout.readline().strip().rsplit(" ", 1)[1]
        with tempfile.TemporaryDirectory() as tmp:
            report = os.path.join(tmp, "report.json")
            cmd = ["node", a.lighthouse, url, "--quiet", "--output=json", f"--output-path={report}",
                   "--only-categories=" + ",".join(CATEGORIES), "--chrome-flags=" + " ".join(flags),
                   "--max-wait-for-load=90000"]
            run = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=280)
            if run.returncode != 0 or not os.path.isfile(report):
                print(run.stdout[-3000:], run.stderr[-3000:])
                print(f"FAIL lighthouse exited {run.returncode}", flush=True)
                return 1
            with open(report) as f:
                lhr = json.load(f)
    finally:
        server.terminate()
        server.wait(10)

    scores = {c: lhr["categories"][c]["score"] for c in CATEGORIES}
    audits = lhr["audits"]

    def value(name):
        return audits.get(name, {}).get("numericValue")

    items = audits.get("network-requests", {}).get("details", {}).get("items", [])
    summary = {
        "lighthouse": lhr.get("lighthouseVersion"),
        "url": lhr.get("finalDisplayedUrl", url),
        "scores": scores,
        "total_transfer_kib": round((value("total-byte-weight") or 0) / 1024),
        "first_contentful_paint_ms": value("first-contentful-paint"),
        "largest_contentful_paint_ms": value("largest-contentful-paint"),
        "total_blocking_time_ms": value("total-blocking-time"),
        "script_startup_ms": value("bootup-time"),
        "transfers": {os.path.basename(i["url"].split("?")[0]) or "/": round(i.get("transferSize", 0) / 1024)
                      for i in items if i.get("url", "").startswith(url)},
        "failed_audits": sorted(k for k, v in audits.items()
                                if v.get("score") is not None and v.get("score") < 0.9 and v.get("scoreDisplayMode") in ("binary", "numeric", "metricSavings")),
    }
    os.makedirs(os.path.dirname(os.path.abspath(a.out)), exist_ok=True)
    with open(a.out, "w") as f:
        json.dump(summary, f, indent=2)
    for c in CATEGORIES:
        print(f"figure {c} {scores[c]}")
    print(f"figure transfer_kib {summary['total_transfer_kib']}")
    print(f"figure script_startup_ms {summary['script_startup_ms']:.0f}" if summary["script_startup_ms"] else "")
    print("audits below 0.9: " + ", ".join(summary["failed_audits"]))
    low = [c for c in GATED if scores[c] is None or scores[c] < a.min]
    for c in GATED:
        print(("ok   " if c not in low else "FAIL ") + f"{c} {scores[c]} (at least {a.min})", flush=True)
    return 1 if low else 0


if __name__ == "__main__":
    sys.exit(main())
