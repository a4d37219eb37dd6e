"""The authoring tools on a copy of the first level: a capture that moves no limb is refused with
its reason and keeps the pose the level had; a tool's own work folder is a fresh one each run."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def copy_level(root, stem, steps):
    assets = os.path.join(ARGS.source, "assets")
    for folder in ("templates", "tuning"):
        shutil.copytree(os.path.join(assets, folder), os.path.join(root, folder))
    os.makedirs(os.path.join(root, "scenes"))
    os.makedirs(os.path.join(root, "poses"))
    for name in ("boot.json", stem + ".json"):
        shutil.copy(os.path.join(assets, "scenes", name), os.path.join(root, "scenes"))
    for ext in (".json", ".png"):
        shutil.copy(os.path.join(assets, "poses", stem + ext), os.path.join(root, "poses"))
    with open(os.path.join(root, "scenes", stem + ".solution.json"), "w") as f:
        json.dump({"steps": steps}, f)
    with open(os.path.join(root, "build.json"), "w") as f:
        json.dump({"scenes": ["scenes/boot.json", "scenes/" + stem + ".json"]}, f)
    return os.path.join(root, "build.json")


class PoseCapture(unittest.TestCase):
    def test_a_capture_that_moves_no_limb_is_refused_and_keeps_the_pose(self):
        with tempfile.TemporaryDirectory() as root:
            build = copy_level(root, "level01", [{"tap": [0.5, 0.4]}, {"wait": 1.0}])
            pose = os.path.join(root, "poses", "level01.json")
            with open(pose, "rb") as f:
                before = f.read()
            run = subprocess.run([ARGS.pose_capture, "--build-list", build, "--no-picture"],
                                 capture_output=True, text=True, timeout=120)
            self.assertNotEqual(run.returncode, 0, run.stdout)
            self.assertIn("no limb moves past the pose tolerance (0.50)", run.stderr)
            self.assertIn("won before any rope is pulled", run.stderr)
            with open(pose, "rb") as f:
                self.assertEqual(f.read(), before)

    def test_a_capture_that_moves_a_limb_is_written(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(ARGS.source, "assets", "scenes", "level01.solution.json")) as f:
                steps = json.load(f)["steps"]
            build = copy_level(root, "level01", steps)
            pose = os.path.join(root, "poses", "level01.json")
            os.remove(pose)
            run = subprocess.run([ARGS.pose_capture, "--build-list", build, "--no-picture"],
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(pose) as f:
                self.assertTrue(json.load(f)["CharactersPointsData"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--pose-capture", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
