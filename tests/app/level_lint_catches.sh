#!/usr/bin/env bash
# level_lint against levels made wrong on purpose, one fault each; the lint must fail every one
# and name the fault:
#  - a winch whose rope head has no limb to go onto;
#  - a winch box standing between the camera and the character's left hand;
#  - a skip button placed where the target card covers it at the 150 % interface size only.
#   level_lint_catches.sh LEVEL_LINT ASSETS WORK
set -u
lint=$1 assets=$2 work=$3
rm -rf "$work" && mkdir -p "$work/scenes" || exit 2
# Copies, not links: the game reads no asset through a link out of its assets folder.
for d in templates tuning poses sounds; do cp -r "$assets/$d" "$work/$d" || exit 2; done
cp "$assets/scenes/boot.json" "$work/scenes/boot.json" || exit 2
head='{"template": "System", "set": {":SystemConfigs": {"CharacterPosition": "poses/level01.json"}}},
  {"template": "Stage"},
  {"template": "GameScreens"},
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0.2, -8.5],
   "components": [{"kind": "Camera", "FieldOfView": 50}, {"kind": "character.CameraHandler"}]}'
cat > "$work/scenes/level01.json" <<SCENE
{"name": "Nobody to reach", "idea": "a winch and no character",
 "objects": [$head,
  {"template": "WinchGroup", "children": [{"template": "WinchRig", "name": "Lonely Winch", "position": [0, 2.5, 0]}]},
  {"name": "Framing", "components": [{"kind": "LevelFraming"}]}]}
SCENE
# No framing here: the camera stays where it is authored, looking at the hand through the box.
cat > "$work/scenes/level02.json" <<SCENE
{"name": "Hand behind a box", "idea": "a winch box in front of a limb",
 "objects": [$head,
  {"template": "Character", "name": "Hero", "position": [0.0, -1.7, 0]},
  {"template": "WinchGroup", "children": [{"template": "WinchRig", "name": "Front Winch", "position": [0.7, -0.3, -2.0]},
                                          {"template": "WinchRig", "name": "Top Winch", "position": [-1.1, 3.0, 0]}]}]}
SCENE
echo '{"scenes": ["scenes/boot.json", "scenes/level01.json", "scenes/level02.json"]}' > "$work/build.json"
status=0
expect() {  # level, what the lint must say
  local out code
  out=$("$lint" --build-list "$work/build.json" --size 540x960 --size 1920x1080 --level "$1" 2>&1)
  code=$?
  echo "$out"
  [ $code -ne 0 ] || { echo "FAIL: level_lint passed level $1"; status=1; }
  grep -qF "$2" <<<"$out" || { echo "FAIL: level $1: no line with: $2"; status=1; }
}
expect 1 'rope head "Lonely Winch/Head" is out of every limb'
expect 2 'attach point "Hero/LeftHand" is hidden behind "Winches/Front Winch"'
# The first level as shipped, with the skip button moved right of the replay button: room enough
# at 100 %, under the target card at 150 %.
hud=$work/hud
mkdir -p "$hud/scenes" || exit 2
for d in templates tuning poses sounds; do cp -r "$assets/$d" "$hud/$d" || exit 2; done
cp "$assets/scenes/boot.json" "$assets/scenes/level01.json" "$hud/scenes/" || exit 2
/usr/bin/python3 - "$hud/templates/PlayAids.json" <<'EOF_PY' || exit 2
import json, sys
path = sys.argv[1]
aids = json.load(open(path))
skip = next(c for c in aids["children"] if c["name"] == "Skip")
rect = next(c for c in skip["components"] if c["kind"] == "RectTransform")
rect.update({"AnchorMin": [0, 1], "AnchorMax": [0, 1], "Pivot": [0, 1], "AnchoredPosition": [370, -190], "SizeDelta": [150, 150]})
json.dump(aids, open(path, "w"), indent=1)
EOF_PY
echo '{"scenes": ["scenes/boot.json", "scenes/level01.json"]}' > "$hud/build.json"
out=$("$lint" --build-list "$hud/build.json" --size 540x960 --level 1 --text-size 100 --relax sight --relax size 2>&1) ||
  { echo "$out"; echo "FAIL: level_lint failed the moved skip button at 100 %"; status=1; }
out=$("$lint" --build-list "$hud/build.json" --size 540x960 --level 1 --relax sight --relax size 2>&1) &&
  { echo "FAIL: level_lint passed the moved skip button at 150 %"; status=1; }
echo "$out"
grep -qF '540x960 (text 150 %): screen element "GameScreens/GameScreen/View/PoseCard" lies over screen element "GameScreens/PlayAids/Skip"' <<<"$out" ||
  { echo "FAIL: no line with the target card over the skip button at 150 %"; status=1; }
[ $status -eq 0 ] && echo "ok"
exit $status
