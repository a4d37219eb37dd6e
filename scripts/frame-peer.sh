#!/usr/bin/env bash
# Builds the frame benchmark's peer: the engine and game of another commit (default 9847590, the
# last one before the frame work of this wave), with this tree's level files and this tree's frame
# benchmark, so both sides play the same levels timed the same way. Prints the peer program's path:
#   build/release/bench/level/level_frame_bench --peer=$(scripts/frame-peer.sh)
# COMMIT=... picks another commit; JOBS=N the build's job count (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${COMMIT:-9847590}
jobs=${JOBS:-3}
src="$root/build/frame-peer/$commit"
if [ ! -d "$src/.git" ] && [ ! -f "$src/.git" ]; then
  mkdir -p "$root/build/frame-peer"
  git -C "$root" worktree add --detach "$src" "$commit" >&2
fi
# The same levels and the same timing on both sides.
rm -rf "$src/assets"
cp -a "$root/assets" "$src/assets"
cp "$root/bench/level/LevelFrameBench.cpp" "$src/bench/level/LevelFrameBench.cpp"
(cd "$src" && cmake --preset release >&2 && cmake --build --preset release --target level_frame_bench -j "$jobs" >&2)
echo "$src/build/release/bench/level/level_frame_bench"
