#!/usr/bin/env python3
"""Writes the game's level scenes and their solution scripts from the table below.

Each level is a scene built from the object templates (System, Stage, GameScreens, Character,
WinchGroup, WinchRig, WinParticles) plus a solution in world terms: which rope head goes onto
which limb and which winch to hold for how long. Trap levels also carry a losing script. Every
level names its idea (what it asks of the player, new or met before), kept in the scene as a
note. After changing the table, run this script, then the pose capture (`pose_capture`) to make
the target poses and their pictures, then `level_check` and `level_lint`.

    python3 tools/levels/make_levels.py
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")

LIMB = {
    "LeftArm": "Hips/Spine/Chest/LeftShoulder/LeftUpperArm/LeftLowerArm/LeftHand/AttachPoint",
    "RightArm": "Hips/Spine/Chest/RightShoulder/RightUpperArm/RightLowerArm/RightHand/AttachPoint",
    "LeftLeg": "Hips/LeftUpperLeg/LeftLowerLeg/LeftFoot/AttachPoint",
    "RightLeg": "Hips/RightUpperLeg/RightLowerLeg/RightFoot/AttachPoint",
}
IDS = ["C1", "C2", "C3", "C4", "C5"]

# A character stands with its feet on the ground (y = -1.7) and faces the camera, so its left
# hand is on the screen's right. Winch positions are world points; the rope head hangs below.
LEVELS = [
    {  # 1: teaches the drag and the hold
        "title": "Wave",
        "idea": "drag a rope head onto a hand, then hold its winch", "tutorial": ("Right", "LeftArm"),
        "characters": [0.0],
        "winches": {"Right": (1.01, 3.00), "Left": (-1.56, 2.60)},
        "solution": [("Right", 0, "LeftArm", 2.5)],
    },
    {  # 2: both arms
        "title": "Hooray",
        "idea": "two ropes, one for each arm", "characters": [0.0],
        "winches": {"Right": (1.09, 3.00), "Left": (-1.09, 3.00)},
        "solution": [("Right", 0, "LeftArm", 2.5), ("Left", 0, "RightArm", 2.5)],
    },
    {  # 3: an arm and a leg
        "title": "Kick",
        "idea": "a leg too, and a winch that is not needed", "characters": [0.0],
        "winches": {"Up": (-1.09, 3.00), "Side": (1.79, -0.90), "Far": (-1.79, -0.40)},
        "solution": [("Up", 0, "RightArm", 2.5), ("Side", 0, "LeftLeg", 2.5)],
    },
    {  # 4: the first trap: the short winch by the left hand is a decoy; cuffed, it tears the arm
        "title": "Careful",
        "idea": "a trap winch: its short rope holds the near hand, which the far winch needs; on it, that hand never gets across and a full pull tears the other arm off", "characters": [0.0],
        "winches": {"Near": (1.01, 0.10), "Left": (-1.25, 2.80)},
        "solution": [("Left", 0, "LeftArm", 2.5)],
        "lose": [("Left", 0, "RightArm", 3.0), ("Near", 0, "LeftArm", 0.0)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
        "mustLose": [{"why": "the short near rope cuffed on the left hand", "heads": [("Near", 0, "LeftArm")]}],
    },
    {  # 5: two characters, one rope each
        "title": "Two friends",
        "idea": "a second character", "characters": [-0.85, 0.85], "camera": -11.0,
        "winches": {"A": (-2.03, 2.80), "B": (2.03, 2.80)},
        "solution": [("A", 0, "RightArm", 2.5), ("B", 1, "LeftArm", 2.5)],
    },
    {  # 6: legs apart, a decoy above
        "title": "Split",
        "idea": "low winches pull the legs apart; a decoy above", "characters": [0.0],
        "winches": {"Low left": (-1.79, -1.00), "Low right": (1.79, -1.00), "Top": (0.00, 3.20)},
        "solution": [("Low left", 0, "RightLeg", 2.5), ("Low right", 0, "LeftLeg", 2.5)],
    },
    {  # 7: a trap with three ropes
        "title": "Stretch",
        "idea": "a trap among three ropes: the hand under the trap belongs to the low winch, across the body", "characters": [0.0],
        "winches": {"Near": (-1.01, 0.10), "Up": (1.09, 3.00), "Side": (1.79, -0.90)},
        "solution": [("Up", 0, "LeftArm", 2.5), ("Side", 0, "RightArm", 2.5)],
        "lose": [("Up", 0, "LeftArm", 3.0), ("Near", 0, "RightArm", 0.0)],
        "tuning": {"MaxWinPointAttachDistance": 0.1},
        "mustLose": [{"why": "the short near rope cuffed on the right hand", "heads": [("Near", 0, "RightArm")]}],
    },
    {  # 8: two characters, three ropes
        "title": "Dance",
        "idea": "two characters, three ropes", "characters": [-0.85, 0.85], "camera": -11.0,
        "winches": {"A": (-2.03, 2.80), "B": (2.03, 2.80), "C": (2.18, -1.00)},
        "solution": [("A", 0, "RightArm", 2.5), ("B", 1, "LeftArm", 2.5), ("C", 1, "LeftLeg", 2.5)],
    },
    {  # 9: all four limbs
        "title": "Star",
        "idea": "all four limbs at once", "characters": [0.0],
        "winches": {"UL": (-1.17, 3.00), "UR": (1.17, 3.00), "DL": (-1.79, -1.10), "DR": (1.79, -1.10)},
        "solution": [("UL", 0, "RightArm", 2.5), ("UR", 0, "LeftArm", 2.5), ("DL", 0, "RightLeg", 2.5),
                     ("DR", 0, "LeftLeg", 2.5)],
    },
    {  # 10: a trap beside a raised leg
        "title": "Hop",
        "idea": "a trap beside a low winch: the hand under the trap is pulled down by the low winch, not the leg", "characters": [0.0],
        "winches": {"Near": (-1.01, 0.10), "Up": (1.09, 3.00), "Side": (-1.79, -0.60)},
        "solution": [("Side", 0, "RightArm", 2.5), ("Up", 0, "LeftArm", 2.5)],
        "lose": [("Side", 0, "RightLeg", 3.0), ("Near", 0, "RightArm", 0.0)],
        "tuning": {"MaxWinPointAttachDistance": 0.1},
        "mustLose": [{"why": "the short near rope cuffed on the right hand", "heads": [("Near", 0, "RightArm")]}],
    },
    {  # 11: two characters, four winches, one of them a decoy
        "title": "Mirror",
        "idea": "a decoy head: four winches, three ropes", "characters": [-1.0, 1.0], "camera": -12.0,
        "winches": {"A": (-2.30, 2.80), "B": (2.30, 2.80), "C": (-2.50, -1.00), "D": (2.50, -1.00)},
        "solution": [("A", 0, "RightArm", 2.5), ("B", 1, "LeftArm", 2.5), ("D", 1, "LeftLeg", 2.5)],
    },
    {  # 12: three ropes and a trap
        "title": "Finale",
        "idea": "three ropes and a trap: the hand beside the trap is wanted across the body",
        "characters": [0.0],
        "winches": {"Near": (-1.01, 0.10), "UR": (1.17, 3.00), "DL": (-1.79, -1.10), "DR": (1.79, -1.10)},
        "solution": [("UR", 0, "RightArm", 2.5), ("DL", 0, "RightLeg", 2.5), ("DR", 0, "LeftLeg", 2.5)],
        "lose": [("UR", 0, "LeftArm", 3.0), ("Near", 0, "RightArm", 0.0)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
        "mustLose": [{"why": "the short near rope cuffed on the right hand", "heads": [("Near", 0, "RightArm")]}],
    },
    {  # 13: a hand pulled across the body
        "title": "Reach over", "idea": "limbs that must cross: the left hand pulled across the body to a winch on the other side",
        "characters": [0.0],
        "winches": {"Across": (-1.20, 2.80), "Right": (1.09, 3.00)},
        "solution": [("Across", 0, "LeftArm", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
    },
    {  # 14: crossing again, with a leg and a decoy
        "title": "Cross step", "idea": "crossing again: the right hand across, a leg out, a winch not needed",
        "characters": [0.0],
        "winches": {"Across": (1.20, 2.80), "Side": (1.79, -0.90), "Top": (-1.09, 3.00)},
        "solution": [("Across", 0, "RightArm", 2.5), ("Side", 0, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
    },
    {  # 15: a character lying on the ground
        "title": "Lie down", "idea": "a character lying on the ground: the hand past its head raised, not the nearer one, and a foot",
        "characters": [(0.0, "lying")],
        "winches": {"A": (-0.60, 1.60), "B": (1.50, 1.60)},
        "solution": [("A", 0, "RightArm", 2.5), ("B", 0, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.05, "PullStrainCoefficient": 1},
    },
    {  # 16: lying again, both legs up and a decoy
        "title": "Legs up", "idea": "lying again: both feet raised and the far hand; the low winch belongs to a foot, not the hand below it",
        "characters": [(0.0, "lying")],
        "winches": {"Low": (0.40, 1.80), "High": (1.90, 1.80), "Head": (-1.60, 2.00)},
        "solution": [("Head", 0, "RightArm", 2.5), ("Low", 0, "RightLeg", 2.5), ("High", 0, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
    },
    {  # 17: lying, crossing and a decoy
        "title": "Sunbathe", "idea": "lying with three ropes and a winch not needed",
        "characters": [(0.0, "lying")],
        "winches": {"A": (-0.60, 1.60), "Low": (0.40, 3.20), "High": (1.90, 1.80), "Far": (-1.90, 3.20)},
        "solution": [("A", 0, "LeftArm", 2.5), ("Low", 0, "RightLeg", 2.5), ("High", 0, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.1, "PullStrainCoefficient": 1},
    },
    # Levels 18, 21 and 23 are orders. Their near winch hangs just above a shoulder: pulled, it
    # raises that hand well past the pose check's tolerance, so the win needs it, and its short
    # rope stays tight afterwards (a rope shorter than 1 does not give while another winch pulls).
    # Pulled last it is harmless; pulled first, the next winch reeled to its limit tears its limb.
    # Every other rope of these levels is long enough to give, so the designed order tears nothing.
    # A short first hold of the near winch brings its hand in without tightening its rope, and
    # then nothing tears: the order is what a full hold teaches, not a rule no hold can break, so
    # these levels declare no order that must lose.
    {  # 18: an order: the high winch first; cuffed and pulled first, the near one tears the arm
        "title": "First things first", "in_turn": True,
        "idea": "a winch that must be used before another: the high winch first; the near winch held through first tears the arm off; the low winch takes the far foot",
        "characters": [0.0],
        "winches": {"Near": (0.45, 1.45), "Left": (-1.25, 2.80), "Low": (-1.79, -0.90)},
        "solution": [("Left", 0, "RightArm", 2.5), ("Low", 0, "LeftLeg", 2.5), ("Near", 0, "LeftArm", 2.5)],
        "lose": [("Near", 0, "LeftArm", 2.5), ("Left", 0, "RightArm", 3.0)],
        "tuning": {"MaxWinPointAttachDistance": 0.1, "PullStrainCoefficient": 1},
    },
    {  # 19: two characters, both hands across
        "title": "Swap sides", "idea": "a second character and crossing together: each pulls a hand across its body",
        "characters": [-0.85, 0.85], "camera": -11.0,
        "winches": {"A": (-2.03, 2.80), "B": (2.03, 2.80)},
        "solution": [("A", 0, "LeftArm", 2.5), ("B", 1, "RightArm", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.05, "PullStrainCoefficient": 1},
    },
    {  # 20: crossing beside a trap
        "title": "Tangle", "idea": "both hands across beside a trap: the hand under the trap belongs to the low winch",
        "characters": [0.0],
        "winches": {"Near": (-1.01, 0.10), "Across": (-1.20, 2.80), "Side": (1.79, -0.90)},
        "solution": [("Across", 0, "LeftArm", 2.5), ("Side", 0, "RightArm", 2.5)],
        "lose": [("Across", 0, "LeftArm", 3.0), ("Near", 0, "RightArm", 0.0)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
        "mustLose": [{"why": "the short near rope cuffed on the right hand", "heads": [("Near", 0, "RightArm")]}],
    },
    {  # 21: the order again, with a leg (the side winch stands far enough out for its rope to give)
        "title": "Wait your turn", "in_turn": True,
        "idea": "the order again: the arm up and the far leg out first, the near winch last; held through before them, it tears the other arm",
        "characters": [0.0],
        "winches": {"Near": (-0.45, 1.45), "Up": (1.25, 2.80), "Side": (2.10, -0.90)},
        "solution": [("Up", 0, "LeftArm", 2.5), ("Side", 0, "RightLeg", 2.5), ("Near", 0, "RightArm", 2.5)],
        "lose": [("Near", 0, "RightArm", 2.5), ("Up", 0, "LeftArm", 3.0)],
        "tuning": {"MaxWinPointAttachDistance": 0.05, "PullStrainCoefficient": 1},
    },
    {  # 22: both arms across
        "title": "Hug", "idea": "both hands across the body at once",
        "characters": [0.0],
        "winches": {"Over left": (-1.20, 2.80), "Over right": (1.20, 2.80), "DL": (-1.79, -1.10)},
        "solution": [("Over left", 0, "LeftArm", 2.5), ("Over right", 0, "RightArm", 2.5), ("DL", 0, "RightLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.2, "PullStrainCoefficient": 1},
    },
    {  # 23: the order with two characters
        "title": "After you", "in_turn": True,
        "idea": "the order with two characters: the far arm first, the near winch last",
        "characters": [-0.85, 0.85], "camera": -11.0,
        "winches": {"Near": (1.30, 1.45), "A": (-2.03, 2.80), "B": (-0.10, 3.20)},
        "solution": [("A", 0, "RightArm", 2.5), ("B", 1, "RightArm", 2.5), ("Near", 1, "LeftArm", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.1, "PullStrainCoefficient": 1},
        "lose": [("Near", 1, "LeftArm", 2.5), ("B", 1, "RightArm", 3.0)],
    },
    {  # 24: one stands, one lies
        "title": "Wake up", "idea": "two characters, one of them lying",
        "characters": [-1.4, (1.0, "lying")], "camera": -11.0,
        "winches": {"A": (-2.40, 2.80), "B": (0.60, 1.80), "C": (2.30, 1.80)},
        "solution": [("A", 0, "RightArm", 2.5), ("B", 1, "LeftArm", 2.5), ("C", 1, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.05, "PullStrainCoefficient": 1},
    },
    {  # 25: two characters lying, each raising the hand past its head
        "title": "Two sleepers", "idea": "two characters lying: each raises the hand past its head, not the nearer one",
        "characters": [(-1.3, "lying"), (1.3, "lying")], "camera": -12.0,
        "winches": {"A": (-1.90, 1.60), "B": (0.70, 1.60)},
        "solution": [("A", 0, "RightArm", 2.5), ("B", 1, "RightArm", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.05, "PullStrainCoefficient": 1},
    },
    {  # 26: one stands, one lies, a hand across and the far hand
        "title": "Stand and lie", "idea": "one stands and one lies: a hand across the body, the lying one's far hand and foot",
        "characters": [-1.5, (1.2, "lying")], "camera": -12.0,
        "winches": {"A": (-2.70, 2.80), "B": (0.60, 1.60), "C": (3.10, 1.80)},
        "solution": [("A", 0, "LeftArm", 2.5), ("B", 1, "RightArm", 2.5), ("C", 1, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
    },
    {  # 27: a trap beside the standing one; its hand goes up across the body
        "title": "Wake-up call", "idea": "a trap beside the standing one: the hand under it is wanted across the body by the high winch",
        "characters": [-1.5, (1.2, "lying")], "camera": -12.0,
        "winches": {"Near": (-2.51, 0.10), "UR": (-0.33, 3.00), "B": (0.60, 1.60)},
        "solution": [("UR", 0, "RightArm", 2.5), ("B", 1, "RightArm", 2.5)],
        "lose": [("UR", 0, "LeftArm", 3.0), ("Near", 0, "RightArm", 0.0)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
        "mustLose": [{"why": "the short near rope cuffed on the standing one's right hand",
                      "heads": [("Near", 0, "RightArm")]}],
    },
    {  # 28: four ropes over two characters
        "title": "All together", "idea": "four ropes over a standing and a lying character: a hand across, the far hand and both feet",
        "characters": [-1.5, (1.2, "lying")], "camera": -12.0,
        "winches": {"A": (-2.70, 2.80), "B": (0.60, 1.60), "C": (1.60, 1.80), "D": (3.10, 1.80)},
        "solution": [("A", 0, "LeftArm", 2.5), ("B", 1, "RightArm", 2.5), ("C", 1, "RightLeg", 2.5),
                     ("D", 1, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
    },
    {  # 29: two lying characters, four ropes
        "title": "Chorus line", "idea": "two characters lying, four ropes: the far hands and a foot of each",
        "characters": [(-1.3, "lying"), (1.3, "lying")], "camera": -12.0,
        "winches": {"A": (-1.90, 1.60), "A2": (-0.90, 1.80), "B": (0.70, 1.60), "C": (3.20, 1.80)},
        "solution": [("A", 0, "RightArm", 2.5), ("A2", 0, "RightLeg", 2.5), ("B", 1, "RightArm", 2.5),
                     ("C", 1, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
    },
    {  # 30: five ropes, both hands of the standing one across
        "title": "Parade", "idea": "five ropes: both hands of the standing one across its body, the lying one's far hand and both feet",
        "characters": [-2.0, (1.2, "lying")], "camera": -13.0,
        "winches": {"A": (-3.20, 2.80), "UR": (-0.83, 3.00), "B": (0.60, 1.60), "C": (1.60, 1.80), "D": (3.10, 1.80)},
        "solution": [("A", 0, "LeftArm", 2.5), ("UR", 0, "RightArm", 2.5), ("B", 1, "RightArm", 2.5),
                     ("C", 1, "RightLeg", 2.5), ("D", 1, "LeftLeg", 2.5)],
        "tuning": {"MaxWinPointAttachDistance": 0.2},
    },
    {  # 31: a winch that travels round a loop
        "title": "Carousel",
        "idea": "a winch that travels round a loop: its head hangs by one hand, but by the time it is held the winch has come round over the other, and the hand is drawn toward wherever the winch is",
        "characters": [0.0], "camera": -11.0,
        "winches": {"Loop": (1.80, 2.80)},
        "loops": {"Loop": {"Radius": [1.8, 0.3], "Period": 6.0, "Phase": 0}},
        "solution": [("Loop", 0, "RightArm", 2.5)],
    },
    {  # 32: a character that must stay still
        "title": "Let him sleep",
        "idea": "a character that must stay still: a rope that moves him loses the level; only the other one is pulled, its far hand across its body",
        "characters": [-0.85, 0.85], "camera": -11.0, "still": [0],
        "winches": {"A": (-2.03, 2.80), "B": (2.03, 2.80)},
        "solution": [("B", 1, "RightArm", 2.5)],
    },
    {  # 33: a counterweight pulls by itself
        "title": "Dead weight",
        "idea": "a winch pulled by a falling weight: a tap lets the weight go and it does the pulling, and once let go it cannot be stopped; both hands go across the body",
        "characters": [0.0],
        "winches": {"Weight": (1.20, 2.80), "Left": (-1.20, 2.80)},
        "weights": {"Weight": {"Mass": 5.0, "DrumMass": 1.0}},
        "solution": [("Weight", 0, "RightArm", 0.2), ("Left", 0, "LeftArm", 2.5)],
    },
    {  # 34: the weight and the still character together
        "title": "Night shift",
        "idea": "a falling weight and a character that must stay still: the weight's head goes on the one awake, and the middle winch, whose head hangs by the sleeper's hand, on the awake one's far hand",
        "characters": [-0.85, 0.85], "camera": -11.0, "still": [0],
        "winches": {"Weight": (2.03, 2.80), "Mid": (-0.10, 3.20)},
        "weights": {"Weight": {"Mass": 5.0, "DrumMass": 1.0}},
        "solution": [("Weight", 1, "LeftArm", 0.2), ("Mid", 1, "RightArm", 2.5)],
    },
    {  # a rope between two characters
        "title": "Tied together",
        "idea": "a rope between two characters: a winch strapped to one's hand reels in and draws that hand and the limb its head is on toward each other",
        "characters": [-1.3, 1.3], "camera": -12.5,
        "tethers": {"Strap": (0, "LeftArm")},
        "winches": {},
        "solution": [("Strap", 1, "RightLeg", 2.5)],
    },
]


GROUND = -1.7       # the top of the ground
HEAD_DROP = 1.2     # how far below its winch a rope head rests
ROPE_REST = 0.75    # from the anchor (0.45 below the winch) to the resting head
CUFF_DEPTH = 0.45   # the cuff hangs this far below the head's centre
CLEARANCE = 0.1     # between the cuff and the ground
BESIDE = 0.72       # a head beside its winch rests this far to the side of it
POST_SHIFT = 0.15   # and stands this much further out
POST_CLEARANCE = 0.08  # between a resting head beside a winch and the bottom of the box above it


# The emitters of templates/WinParticles.json and the side of the level each stands on.
WIN_PARTICLE_SIDES = [("Left Green", -1), ("Left Yellow", -1), ("Left Blue", -1),
                      ("Right Red", 1), ("Right Orange", 1), ("Right White", 1)]


def winch_rig(name, p):
    """A winch at p. Its head hangs below it, ROPE_REST from the anchor. A low winch cannot hang
    its head that far (the cuff would be in the ground): its head rests higher, to the side
    (outwards, clear of the middle). Where that head would be level with the box, the box stands
    higher on a post and the rope runs from a pulley at the post's foot, where the anchor was: the
    rope pulls from the same point, and neither the resting rope nor a head taken along the ground
    passes through the box."""
    rig = {"template": "WinchRig", "name": "%s Winch" % name, "position": [p[0], p[1], 0]}
    head_y = max(p[1] - HEAD_DROP, GROUND + CUFF_DEPTH + CLEARANCE)
    dy = head_y - p[1]
    if dy <= -HEAD_DROP:
        return rig
    dx = math.sqrt(max(0.0, ROPE_REST ** 2 - (dy + 0.45) ** 2))
    outward = 1.0 if p[0] > 0 else -1.0
    if head_y + 0.25 > p[1] - 0.4 - 0.05:
        dx = max(dx, BESIDE)
        # The box's bottom clears the resting head's top.
        lift = round(head_y + 0.25 + POST_CLEARANCE + 0.4 - p[1], 3)
        post = lift + 0.05
        # It also stands a little outwards, clear of a winch above it; the post and the pulley stay.
        shift = outward * POST_SHIFT
        rig["position"] = [round(p[0] + shift, 3), round(p[1] + lift, 3), 0]
        rig["set"] = {"Head:Transform": {"position": [round(outward * dx - shift, 3), round(dy - lift, 3), 0]},
                      "Anchor:Transform": {"position": [round(-shift, 3), round(-0.45 - lift, 3), 0]}}
        rig["children"] = [
            {"name": "Post", "position": [round(-shift, 3), round(-0.4 - post / 2, 3), 0], "scale": [0.08, round(post / 2, 3), 0.08],
             "components": [{"kind": "MeshFilter", "Mesh": "Cylinder"}, {"kind": "MeshRenderer", "Color": "#4a3320"}]},
            {"name": "Pulley", "position": [round(-shift, 3), round(-0.45 - lift, 3), 0], "scale": [0.16, 0.16, 0.16],
             "components": [{"kind": "MeshFilter", "Mesh": "Sphere"}, {"kind": "MeshRenderer", "Color": "#4a3320"}]},
        ]
        return rig
    rig["set"] = {"Head:Transform": {"position": [round(outward * dx, 3), round(dy, 3), 0]}}
    return rig


# A winch strapped to a limb is a small one: a drum of STRAP_SIZE riding TETHER_LIFT above the
# limb's attach point, its rope's anchor just below the drum and so just above the limb, its head
# ROPE_REST below the anchor.
STRAP_SIZE = 0.5
TETHER_LIFT = 0.3


def strap_winch(rig):
    """Makes a winch rig the small winch strapped to a limb."""
    half = STRAP_SIZE / 2
    anchor = -(half + 0.03)
    rig["set"] = {
        ":MeshRenderer": {"enabled": False},
        ":BoxCollider": {"Size": [round(0.8 * STRAP_SIZE, 3)] * 3},
        "Button:Transform": {"position": [0, half + 0.03, 0], "scale": [0.3, 0.06, 0.3]},
        "Anchor:Transform": {"position": [0, anchor, 0]},
        "Head:Transform": {"position": [0, round(anchor - ROPE_REST, 3), 0]},
    }
    rig.setdefault("children", []).append(
        {"name": "Drum", "scale": [STRAP_SIZE] * 3,
         "components": [{"kind": "MeshFilter", "Mesh": "Box"}, {"kind": "MeshRenderer", "Color": "#6b4a2b"}]})


def limb_point(entry, limb):
    """Where a standing character's attach point is in the world, from the Character template
    (the character is turned to face the camera, so its x runs the other way)."""
    x, pose = character_pose(entry)
    if pose != "standing":
        raise ValueError("a winch can be strapped only to a standing character's limb")
    with open(os.path.join(ROOT, "templates", "Character.json")) as f:
        obj = json.load(f)
    at = [0.0, 0.0]
    for bone in LIMB[limb].split("/"):
        obj = template_child(obj, bone)
        p = obj.get("position", [0, 0, 0])
        at = [at[0] + p[0], at[1] + p[1]]
    return round(x - at[0], 3), round(GROUND + at[1], 3)


def tethered_winches(level):
    """The level's winches, those strapped to a limb placed above it."""
    winches = dict(level["winches"])
    for w, (who, limb) in level.get("tethers", {}).items():
        x, y = limb_point(level["characters"][who], limb)
        winches[w] = (x, round(y + TETHER_LIFT, 3))
    return winches


# A counterweight hangs beside its winch, on the side away from the middle, on a cord from the
# box's bottom; a press on the winch lets it fall, as far as the ground allows.
WEIGHT_SIDE = 0.6
WEIGHT_DROP = 0.7


def counterweight(rig, fields):
    """The weight below a winch: a block on a cord, let go by a press on the winch."""
    x = rig["position"][0]
    side = -WEIGHT_SIDE if x > 0 else WEIGHT_SIDE
    cord_id = "%s Cord" % rig["name"]
    half = round((WEIGHT_DROP - 0.4) / 2, 3)  # from the box's bottom (0.4 below its centre)
    return {"name": "Weight", "position": [side, -WEIGHT_DROP, 0], "children": [
        {"name": "Block", "scale": [0.32, 0.32, 0.32],
         "components": [{"kind": "MeshFilter", "Mesh": "Box"}, {"kind": "MeshRenderer", "Color": "#3c3f46"}]},
        {"name": "Cord", "id": cord_id, "position": [0, half, 0], "scale": [0.03, half, 0.03],
         "components": [{"kind": "MeshFilter", "Mesh": "Cylinder"}, {"kind": "MeshRenderer", "Color": "#e8d9b0"}]}],
        "components": [dict({"kind": "Counterweight", "Floor": GROUND + 0.16, "Cord": {"$ref": cord_id}}, **fields)]}


# A character lying down: turned a quarter about the view axis, its feet LYING_SHIFT from where it
# would stand, its body LYING_LIFT above the ground (the hips' thickness).
LYING_ROLL = -90
LYING_SHIFT = 0.95
LYING_LIFT = 0.14


# Its arms do not keep the standing T (one arm would point at the sky and the other into the
# ground): the upper arm (its left) lies along its flank towards the hips, the lower arm (its
# right) is stretched along the ground past its head, just clear of the head. Each is a turn of
# the upper-arm bone about the view axis, in degrees from the T, and the arm's effector is put
# where the hand then is, so the IK holds the arm there until a rope pulls it.
LYING_ARM_TURN = {"LeftArm": 86, "RightArm": 95}
ARM_BONES = {"LeftArm": ["Hips", "Spine", "Chest", "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand"],
             "RightArm": ["Hips", "Spine", "Chest", "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand"]}


def template_child(obj, name):
    for c in obj.get("children", []):
        if c.get("name") == name:
            return c
    raise KeyError("the Character template has no %s below %s" % (name, obj.get("name")))


def lying_arm_sets():
    """The transform overrides of a lying character's arms: the upper-arm bones turned and the
    effectors moved onto the hands they turned, measured from the Character template."""
    with open(os.path.join(ROOT, "templates", "Character.json")) as f:
        template = json.load(f)
    sets = {}
    for limb, bones in ARM_BONES.items():
        # The upper arm's pivot, in the character's frame, and its path below the character.
        obj, pivot = template, [0.0, 0.0]
        for bone in bones[:5]:
            obj = template_child(obj, bone)
            pivot = [pivot[0] + obj["position"][0], pivot[1] + obj["position"][1]]
        # The forearm and the hand sit straight out along x from the pivot.
        lower = template_child(obj, bones[5])
        hand = template_child(lower, bones[6])
        reach = lower["position"][0] + hand["position"][0]
        turn = math.radians(LYING_ARM_TURN[limb])
        at = [pivot[0] + reach * math.cos(turn), pivot[1] + reach * math.sin(turn)]
        sets["/".join(bones[:5]) + ":Transform"] = {"rotation": [0, 0, LYING_ARM_TURN[limb]]}
        sets["Effectors/%s:Transform" % limb] = {"position": [round(at[0], 4), round(at[1], 4), 0]}
    return sets


# The shirt of the Character template, and its colour on a character that must stay still.
STILL_SHIRT = ["Hips/Spine/Chest/Torso", "Hips/Spine/Chest/LeftShoulderCap", "Hips/Spine/Chest/RightShoulderCap",
               "Hips/Spine/Waist"]
STILL_COLOR = "#8fb3d9"


def character_pose(entry):
    """A character of the table: its x (standing) or (x, "lying")."""
    if isinstance(entry, tuple):
        return entry
    return entry, "standing"


def character_name(index, count):
    return "Hero" if count == 1 else "Hero %d" % (index + 1)


def drag_step(count, move):
    """A head dragged onto its limb. A move may name, after its hold, the points (x, y) the finger
    passes on the way, in order: a rope led round a peg."""
    winch, who, limb = move[:3]
    step = {"drag": "Winches/%s Winch/Head" % winch,
            "onto": "%s/%s" % (character_name(who, count), LIMB[limb]), "seconds": 0.8, "settle": 0.5}
    if len(move) > 4:
        step["via"] = [[x, y, 0] for x, y in move[4]]
        step["seconds"] = 1.6
    return step


def steps(level, moves):
    count = len(level["characters"])
    out = [{"tap": [0.5, 0.4]}, {"wait": 0.3}]
    if level.get("in_turn"):
        # One rope at a time: each head goes on and its winch is held before the next head.
        for move in moves:
            winch, who, limb, hold = move[:4]
            out.append(drag_step(count, move))
            out.append({"wait": 0.8})
            if hold > 0:
                out.append({"hold": "Winches/%s Winch" % winch, "seconds": hold})
                out.append({"wait": 0.5})
        return out
    # All heads first, then the holds in order: the order of the holds is the puzzle.
    for move in moves:
        out.append(drag_step(count, move))
        out.append({"wait": 0.8})
    for winch, _, _, hold in (m[:4] for m in moves):
        if hold <= 0:
            continue
        out.append({"hold": "Winches/%s Winch" % winch, "seconds": hold})
        out.append({"wait": 0.5})
    return out


def tuning_asset(name, level):
    """The level's own tuning, when it has some: the game's general tuning with the level's
    values over it (a tighter pose check, say), written as assets/tuning/levelNN.json. Returns
    the asset's path for the scene's SystemConfigs, or None to keep the general one."""
    if not level.get("tuning"):
        return None
    with open(os.path.join(ROOT, "tuning", "general.json")) as f:
        values = json.load(f)
    values.update(level["tuning"])
    path = "tuning/%s.json" % name
    with open(os.path.join(ROOT, path), "w") as f:
        json.dump(values, f)
        f.write("\n")
    return path


def must_lose(level):
    """The level's ideas that must not win, in the solution file's terms: an entry's heads are
    (winch, character, limb) put on together (other heads free), its order the winches whose
    first holds come in that order."""
    count = len(level["characters"])
    out = []
    for entry in level.get("mustLose", []):
        e = {"why": entry["why"]}
        if "heads" in entry:
            e["heads"] = [["Winches/%s Winch" % w, "%s/%s" % (character_name(who, count), LIMB[limb])]
                          for w, who, limb in entry["heads"]]
        if "order" in entry:
            e["order"] = ["Winches/%s Winch" % w for w in entry["order"]]
        out.append(e)
    return out


def scene(number, level):
    name = "level%02d" % number
    count = len(level["characters"])
    configs = {"CharacterPosition": "poses/%s.json" % name}
    tuning = tuning_asset(name, level)
    if tuning:
        configs["GeneralConfigs"] = tuning
    objects = [
        {"template": "System", "set": {":SystemConfigs": configs}},
        {"template": "Stage"},
        {"template": "GameScreens"},
    ]
    objects.append({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0.2, level.get("camera", -8.5)],
                    "components": [{"kind": "Camera", "FieldOfView": 50}, {"kind": "character.CameraHandler"}]})
    for i, entry in enumerate(level["characters"]):
        x, pose = character_pose(entry)
        c = {"template": "Character", "name": character_name(i, count), "position": [x, -1.7, 0]}
        if pose == "lying":
            # On its back along the ground, head to the screen's left, still facing the camera.
            c["position"] = [x + LYING_SHIFT, GROUND + LYING_LIFT, 0]
            c["rotation"] = [0, 180, LYING_ROLL]
            c["set"] = lying_arm_sets()
        if i > 0:
            c.setdefault("set", {})[":IKHandler"] = {"CharacterId": IDS[i]}
        if i in level.get("still", ()):
            # A character that must not be moved: a rope that draws it out of its pose loses.
            # It wears a pale blue shirt, so the player can tell it from the others.
            c.setdefault("components", []).append({"kind": "StayStill"})
            sets = c.setdefault("set", {})
            for part in STILL_SHIRT:
                sets["%s:MeshRenderer" % part] = {"Color": STILL_COLOR}
        objects.append(c)
    rigs = [winch_rig(w, p) for w, p in tethered_winches(level).items()]
    for rig in rigs:
        tether = level.get("tethers", {}).get(rig["name"][:-len(" Winch")])
        if tether:
            # A winch strapped to a character's limb rides with it; that limb takes no head.
            who, limb = tether
            strap_winch(rig)
            rig.setdefault("components", []).append(
                {"kind": "Tether", "Limb": {"$ref": "%s/%s" % (character_name(who, count), LIMB[limb])}})
        loop = level.get("loops", {}).get(rig["name"][:-len(" Winch")])
        if loop:
            # A winch that travels round a loop once the level starts; the scene's position is
            # the loop's point at its phase.
            rig.setdefault("components", []).append(dict({"kind": "WinchLoop"}, **loop))
        weight = level.get("weights", {}).get(rig["name"][:-len(" Winch")])
        if weight is not None:
            rig.setdefault("children", []).append(counterweight(rig, weight))
    objects.append({"template": "WinchGroup", "children": rigs})
    # Pegs: fixed rods across the view that ropes wrap over.
    for k, (px, py) in enumerate(level.get("pegs", ())):
        objects.append({"template": "Peg", "name": "Peg %d" % (k + 1), "position": [px, py, 0]})
    if "tutorial" in level:
        winch, limb = level["tutorial"]
        objects.append({"name": "Tutorial Points", "components": [{
            "kind": "TutorialPoints",
            "ButtonPoint": {"$ref": "Winches/%s Winch" % winch},
            "StartPoint": {"$ref": "Winches/%s Winch/Head" % winch},
            "EndPointPoint": {"$ref": "%s/%s" % (character_name(0, count), LIMB[limb])}}]})
    # Confetti from both lower corners of the level when it is won, in the game's colours.
    side = round(2.0 + max(abs(character_pose(c)[0]) for c in level["characters"]), 3)
    objects.append({"template": "WinParticles", "set": {
        "%s:Transform" % child: {"position": [sign * side, -1.4, -0.6]}
        for child, sign in WIN_PARTICLE_SIDES}})
    # Last, so that every winch, head and character exists when the framing takes their extent.
    objects.append({"name": "Framing", "components": [{"kind": "LevelFraming"}]})
    return {"name": "Level %d: %s" % (number, level["title"]), "idea": level["idea"], "objects": objects}


def main():
    build = ["scenes/boot.json"]
    for number, level in enumerate(LEVELS, start=1):
        name = "level%02d" % number
        s = scene(number, level)
        with open(os.path.join(ROOT, "scenes", name + ".json"), "w") as f:
            json.dump(s, f, indent=1)
            f.write("\n")
        solution = {"comment": "Level %d, %s." % (number, level["title"]), "steps": steps(level, level["solution"])}
        if "lose" in level:
            solution["lose"] = steps(level, level["lose"])
        if level.get("mustLose"):
            solution["mustLose"] = must_lose(level)
        with open(os.path.join(ROOT, "scenes", name + ".solution.json"), "w") as f:
            json.dump(solution, f, indent=1)
            f.write("\n")
        build.append("scenes/%s.json" % name)
    with open(os.path.join(ROOT, "build.json"), "w") as f:
        json.dump({"scenes": build}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
