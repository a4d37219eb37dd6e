#!/usr/bin/env bash
# make web: builds the game for the browser into build/web/ (index.html, ropepose.js,
# ropepose.wasm, ropepose.data with the assets and fonts, the manifest, the service worker and
# the icons), with precompressed .gz and .br copies of the large files, and build/ropepose-web.zip
# of the whole site. The libraries come from scripts/web-deps.sh, built once and kept in
# build/web-deps/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
export NODE_PATH=/usr/share/nodejs   # Debian's acorn for emscripten's optimiser
cd "$ROOT"
for tool in emcc emcmake; do
  command -v "$tool" >/dev/null || { echo "web: $tool is missing (scripts/install-deps.sh installs emscripten)" >&2; exit 1; }
done
DEPS="$(JOBS="$JOBS" bash scripts/web-deps.sh | tail -1)"
OUT="$ROOT/build/web"
mkdir -p "$OUT"
emcmake cmake -S . -B build/web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DROPEPOSE_WEB_DEPS="$DEPS" \
  -DROPEPOSE_WEB_OUT="$OUT" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build build/web-cmake -j "$JOBS" --target ropepose_web
cp web/index.html web/manifest.webmanifest "$OUT/"
/usr/bin/python3 scripts/web-icons.py "$OUT"
# The offline copy is named after the build, so a new build replaces the old copy.
build_id="$(cat "$OUT"/ropepose.js "$OUT"/ropepose.wasm "$OUT"/ropepose.data "$OUT"/index.html \
  "$OUT"/manifest.webmanifest "$OUT"/icon-*.png | sha256sum | cut -c1-16)"
sed "s/@BUILD_ID@/$build_id/" web/sw.js > "$OUT/sw.js"
/usr/bin/python3 scripts/web-pack.py "$OUT" "$ROOT/build/ropepose-web.zip"
echo "web: built $OUT (build $build_id)"
