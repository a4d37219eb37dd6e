#!/usr/bin/env bash
# Runs the game: in a window when there is a display, otherwise a short headless demo that
# plays the levels' solutions and leaves screenshots in the data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/release/app/ropepose
DATA="${ROPEPOSE_DATA:-$PWD/build/play-data}"
mkdir -p "$DATA"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$BIN" --data-dir "$DATA" "$@"
fi
echo "No display found: running a short headless demo instead (screenshots in $DATA/screenshots)."
mkdir -p "$DATA/screenshots"
exec "$BIN" --headless --autoplay --data-dir "$DATA" --frames 1800 --screenshot "$DATA/screenshots/demo.png" "$@"
