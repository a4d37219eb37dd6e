#!/usr/bin/python3
"""Synthesises the game's sounds into assets/sounds/ (16-bit mono WAV: effects 44.1 kHz, music 22.05 kHz).

Every effect is computed from sines, envelopes and a fixed-seed noise generator of our own, so
re-running the script writes the same bytes. Usage:

    /usr/bin/python3 tools/sounds/make_sounds.py [--out DIR]

The winch loop is rendered at several pitch steps (winch0.wav ... winch3.wav): the game
crossfades between neighbouring steps as the rope's strain rises, since the mixer has no pitch
control of its own. Each step is a whole number of cycles of every partial and of its ratchet
clicks, so it loops without a seam.

The music (music.wav) is a slow loop of four chords, a soft pad under a plucked arpeggio and a
low bass. Every note is written into the loop modulo its length, so a note that rings past the
end carries on at the start and the loop has no seam either.
"""

import argparse
import math
import os
import struct
import wave

RATE = 44100


class Noise:
    """A 32-bit xorshift generator: the same seed gives the same noise on every machine."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0  # -1 .. 1


def samples(seconds):
    return int(round(seconds * RATE))


def env(t, attack, decay):
    """Linear attack, exponential decay with time constant `decay`."""
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def grab(n):
    # A soft pop with an upward sweep: the head comes off its hook.
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        f = 520.0 + 900.0 * t / (n / RATE)
        phase += 2 * math.pi * f / RATE
        out.append(0.7 * env(t, 0.004, 0.035) * math.sin(phase))
    return out


def cuff(n):
    # Two metallic clicks: the cuff snaps shut.
    noise, out = Noise(0xC0FFEE), []
    for i in range(n):
        t = i / RATE
        v = 0.0
        for start, level in ((0.0, 1.0), (0.055, 0.7)):
            u = t - start
            if u >= 0:
                e = env(u, 0.001, 0.018)
                v += level * e * (0.5 * math.sin(2 * math.pi * 2400 * u) + 0.35 * math.sin(2 * math.pi * 3710 * u)
                                  + 0.3 * noise.next())
        out.append(0.75 * v)
    return out


def winch(n, step):
    # A motor hum with ratchet clicks; each step is a third higher than the one below.
    base = 80 * (2 ** (step / 3.0))
    length = n / RATE
    cycles = max(1, round(base * length))
    f = cycles / length
    clicks = round(length * (10 + 6 * step))
    noise, out = Noise(0x5EED + step), []
    for i in range(n):
        t = i / RATE
        hum = 0.45 * math.sin(2 * math.pi * f * t) + 0.25 * math.sin(2 * math.pi * 2 * f * t) \
            + 0.12 * math.sin(2 * math.pi * 3 * f * t)
        u = (t * clicks / length) % 1.0
        click = math.exp(-u * 60.0) * noise.next() * 0.35
        out.append(0.8 * (hum + click))
    return out


def warn(n):
    # Two short beeps: the rope is close to its limit.
    out = []
    for i in range(n):
        t = i / RATE
        v = 0.0
        for start in (0.0, 0.14):
            u = t - start
            if 0 <= u < 0.09:
                gate = min(1.0, u / 0.005, (0.09 - u) / 0.005)
                v += gate * (0.6 * math.sin(2 * math.pi * 1046 * u) + 0.2 * math.sin(2 * math.pi * 2092 * u))
        out.append(v)
    return out


def tear(n):
    # A rip: crackling noise over a falling thump.
    noise, out, low = Noise(0x7EA2), [], 0.0
    for i in range(n):
        t = i / RATE
        crackle = noise.next()
        low += 0.08 * (crackle - low)  # a gentle low-pass keeps the rip from hissing
        grain = 0.5 + 0.5 * math.sin(2 * math.pi * 37 * t) * math.sin(2 * math.pi * 11 * t)
        rip = env(t, 0.01, 0.16) * (0.55 * low * 3.0 + 0.25 * crackle) * grain
        thump = env(t, 0.003, 0.09) * math.sin(2 * math.pi * (110 - 120 * t) * t)
        out.append(0.8 * rip + 0.6 * thump)
    return out


def win(n):
    # A rising major arpeggio with a held top note.
    notes = (523.25, 659.25, 783.99, 1046.5)
    out = []
    for i in range(n):
        t = i / RATE
        v = 0.0
        for k, f in enumerate(notes):
            u = t - 0.11 * k
            if u >= 0:
                decay = 0.5 if k == len(notes) - 1 else 0.18
                v += env(u, 0.006, decay) * (0.5 * math.sin(2 * math.pi * f * u) + 0.15 * math.sin(4 * math.pi * f * u))
        out.append(0.6 * v)
    return out


def tap(n):
    # A short wooden tick for buttons.
    out = []
    for i in range(n):
        t = i / RATE
        out.append(0.6 * env(t, 0.0015, 0.012) * (math.sin(2 * math.pi * 1500 * t) + 0.4 * math.sin(2 * math.pi * 3100 * t)))
    return out


MUSIC_BPM = 84
MUSIC_RATE = 22050  # soft music has little above 5 kHz: half the rate, half the file
MUSIC_BEATS = 16  # four chords of four beats


def music():
    # C major, A minor, F major, G major: quiet and unhurried, to be played far under the effects.
    chords = ((48, 60, 64, 67), (45, 57, 60, 64), (41, 57, 60, 65), (43, 55, 59, 62))
    beat = 60.0 / MUSIC_BPM
    n = int(round(MUSIC_BEATS * beat * MUSIC_RATE))
    out = [0.0] * n

    def note(start, seconds, midi, level, attack, decay, bright):
        f = 440.0 * 2 ** ((midi - 69) / 12.0)
        first = int(round(start * MUSIC_RATE))
        for i in range(int(round(seconds * MUSIC_RATE))):
            u = i / MUSIC_RATE
            e = min(1.0, u / attack) * math.exp(-u / decay)
            # A release at the note's end keeps it from stopping with a click.
            e *= min(1.0, (seconds - u) / 0.05)
            v = math.sin(2 * math.pi * f * u) + bright * math.sin(4 * math.pi * f * u) \
                + 0.5 * bright * bright * math.sin(6 * math.pi * f * u)
            out[(first + i) % n] += level * e * v

    for k, chord in enumerate(chords):
        start = k * 4 * beat
        bass, pad = chord[0], chord[1:]
        note(start, 4 * beat, bass - 12 if bass > 45 else bass, 0.30, 0.02, 1.6, 0.25)
        for midi in pad:
            note(start, 4.3 * beat, midi, 0.12, 0.45, 3.0, 0.1)  # the pad overlaps into the next chord
        arpeggio = (pad[0] + 12, pad[1] + 12, pad[2] + 12, pad[1] + 12)
        for b in range(8):
            note(start + b * beat / 2, 0.9, arpeggio[b % 4], 0.10, 0.004, 0.28, 0.35)
    return out


# name -> (seconds, synthesiser)
EFFECTS = {
    "grab": (0.14, grab),
    "cuff": (0.16, cuff),
    "warn": (0.26, warn),
    "tear": (0.55, tear),
    "win": (0.95, win),
    "tap": (0.06, tap),
}
WINCH_STEPS = 4
WINCH_SECONDS = 0.5


def fade_tail(data, seconds=0.004):
    # One-shots end at silence so no click is heard when they stop.
    m = min(len(data), samples(seconds))
    for i in range(m):
        data[len(data) - 1 - i] *= i / m
    return data


def write(path, data, rate=RATE):
    peak = max(1e-9, max(abs(v) for v in data))
    scale = min(1.0, 0.9 / peak) * 32767
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, v * scale / 32767)) * 32767))) for v in data)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "assets", "sounds"))
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    for name, (seconds, make) in EFFECTS.items():
        write(os.path.join(out, name + ".wav"), fade_tail(make(samples(seconds))))
    for step in range(WINCH_STEPS):
        write(os.path.join(out, "winch%d.wav" % step), winch(samples(WINCH_SECONDS), step))
    write(os.path.join(out, "music.wav"), music(), MUSIC_RATE)
    print("sounds written to", os.path.normpath(out))


if __name__ == "__main__":
    main()
