#!/usr/bin/env bash
# Builds the libraries the browser build links, from Debian's source packages, with emscripten:
# SDL2, Bullet (collision, dynamics, linear maths), SQLite (amalgamation), Dear ImGui (core only)
# and SDL2_mixer (WAV and Ogg Vorbis). The result lands in build/web-deps/<key>/ with include/
# and lib/, where <key> names the source package versions and the emscripten version, so a
# second run finds it and returns at once. Prints the folder on its last line.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
export NODE_PATH=/usr/share/nodejs   # Debian's acorn for emscripten's optimiser

srcver() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'; }
PKGS=(libsdl2 bullet sqlite3 imgui libsdl2-mixer)
key="emcc-$(emcc -dumpversion)"
for p in "${PKGS[@]}"; do
  v="$(srcver "$p")"
  if [ -z "$v" ]; then
    echo "web-deps: no source package '$p' (is there a deb-src entry? scripts/install-deps.sh adds one)" >&2
    exit 1
  fi
  key="$key-$p-$v"
done
key="$(echo "$key" | tr -c 'A-Za-z0-9.\n-' '_')"
OUT="$ROOT/build/web-deps/$key"
if [ -f "$OUT/done" ]; then
  echo "$OUT"
  exit 0
fi

SRC="$ROOT/build/web-deps/src"
rm -rf "$OUT"
mkdir -p "$SRC" "$OUT/include" "$OUT/lib"
start=$(date +%s)
cd "$SRC"
dir() { find "$SRC" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | head -1; }
for p in "${PKGS[@]}"; do
  [ -n "$(dir "$p")" ] && continue
  echo "web-deps: fetching the source of $p" >&2
  apt-get source -qq "$p" >/dev/null 2>&1 || { echo "web-deps: apt-get source $p failed" >&2; exit 1; }
done

# SDL2: video (WebGL through emscripten), events, timers, audio; no threads.
echo "web-deps: building SDL2" >&2
emcmake cmake -S "$(dir libsdl2)" -B sdl2-build -DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON \
  -DSDL_TEST=OFF -DSDL_THREADS=OFF -DCMAKE_INSTALL_PREFIX="$OUT" >/dev/null
cmake --build sdl2-build -j "$JOBS" >/dev/null
cmake --install sdl2-build >/dev/null

# Bullet: only the three libraries the physics module links.
echo "web-deps: building Bullet" >&2
emcmake cmake -S "$(dir bullet)" -B bullet-build -DCMAKE_BUILD_TYPE=Release -DBUILD_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF \
  -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF \
  -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF >/dev/null
cmake --build bullet-build -j "$JOBS" --target LinearMath BulletCollision BulletDynamics >/dev/null
find bullet-build -name 'lib*.a' -exec cp {} "$OUT/lib/" \;
mkdir -p "$OUT/include/bullet"
(cd "$(dir bullet)/src" && find . -name '*.h' -exec cp --parents {} "$OUT/include/bullet/" \;)

# SQLite: the amalgamation from the full source tree, single-threaded; without WAL, which needs
# shared memory the browser's file system does not give (a WAL request keeps the rollback journal).
echo "web-deps: building SQLite" >&2
sq="$(dir sqlite3)"
mkdir -p "$sq/bld"
(cd "$sq/bld" && ../configure >/dev/null && make -j "$JOBS" sqlite3.c >/dev/null)
emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_WAL -c "$sq/bld/sqlite3.c" -o sqlite3.o
emar rcs "$OUT/lib/libsqlite3.a" sqlite3.o
cp "$sq/bld/sqlite3.h" "$OUT/include/"

# Dear ImGui: the core (draw lists, fonts); the game draws with its own GL backend.
echo "web-deps: building Dear ImGui" >&2
im="$(dir imgui)"
mkdir -p imgui-obj "$OUT/include/imgui"
for f in imgui imgui_draw imgui_tables imgui_widgets; do
  em++ -O2 -std=c++17 -I"$im" -c "$im/$f.cpp" -o "imgui-obj/$f.o" &
done
wait
emar rcs "$OUT/lib/libimgui.a" imgui-obj/*.o
cp "$im"/*.h "$OUT/include/imgui/"

# SDL2_mixer: its own sources with the WAV and stb-vorbis codecs, compiled directly.
echo "web-deps: building SDL2_mixer" >&2
mx="$(dir libsdl2-mixer)"
mkdir -p mixer-obj
for f in "$mx"/src/*.c "$mx"/src/codecs/*.c; do
  emcc -O2 -DMUSIC_WAV -DMUSIC_OGG -DOGG_USE_STB -I"$OUT/include/SDL2" -I"$mx/include" -I"$mx/src" -I"$mx/src/codecs" \
    -I"$mx/src/codecs/stb_vorbis" -c "$f" -o "mixer-obj/$(basename "$f" .c).o" &
done
wait
emar rcs "$OUT/lib/libSDL2_mixer.a" mixer-obj/*.o
cp "$mx"/include/SDL_mixer.h "$OUT/include/SDL2/"

# Header-only libraries from the installed Debian packages, and nothing else of /usr/include.
for h in glm nlohmann stb CLI; do
  [ -e "/usr/include/$h" ] && ln -sfn "/usr/include/$h" "$OUT/include/$h"
done

rm -rf "$SRC"
echo "web-deps: built in $(( $(date +%s) - start )) s" >&2
touch "$OUT/done"
echo "$OUT"
