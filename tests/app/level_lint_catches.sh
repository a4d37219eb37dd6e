#!/usr/bin/env bash
# level_lint against a level made wrong on purpose: a winch whose rope head has no limb to go
# onto. The lint must fail it and say which head is out of reach.
#   level_lint_catches.sh LEVEL_LINT ASSETS WORK
set -u
lint=$1 assets=$2 work=$3
rm -rf "$work" && mkdir -p "$work/scenes" || exit 2
# Copies, not links: the game reads no asset through a link out of its assets folder.
for d in templates tuning poses sounds; do cp -r "$assets/$d" "$work/$d" || exit 2; done
cp "$assets/scenes/boot.json" "$work/scenes/boot.json" || exit 2
cat > "$work/scenes/level01.json" <<'SCENE'
{"name": "Nobody to reach", "idea": "a winch and no character",
 "objects": [
  {"template": "System", "set": {":SystemConfigs": {"CharacterPosition": "poses/level01.json"}}},
  {"template": "Stage"},
  {"template": "GameScreens"},
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0.2, -8.5],
   "components": [{"kind": "Camera", "FieldOfView": 50}, {"kind": "character.CameraHandler"}]},
  {"template": "WinchGroup", "children": [{"template": "WinchRig", "name": "Lonely Winch", "position": [0, 2.5, 0]}]},
  {"name": "Framing", "components": [{"kind": "LevelFraming"}]}]}
SCENE
echo '{"scenes": ["scenes/boot.json", "scenes/level01.json"]}' > "$work/build.json"
out=$("$lint" --build-list "$work/build.json" --size 540x960 2>&1)
status=$?
echo "$out"
[ $status -ne 0 ] || { echo "FAIL: level_lint passed a head with no limb in reach"; exit 1; }
grep -q 'rope head "Lonely Winch/Head" is out of every limb' <<<"$out" || { echo "FAIL: no reach problem named"; exit 1; }
echo "ok"
