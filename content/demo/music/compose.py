#!/usr/bin/env python3
"""Writes the demo magazine's three scores (kilato.score, balaton.score, ejfel.score).

Each tune has chords as arpeggios on channel 1, a bass on channel 2, a melody on channel 3
and the drums on channel 4. The chord progressions and the melodies' shapes are written
here; the melodies' notes are picked from the chords by a fixed-seed generator, so running
the script again gives the same scores. The scores, not this script, are the sources.
"""
import random

NOTES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
LOW, HIGH = 12, 47  # C-1 .. B-3, the player's three octaves (semitones from C-0)


def name(n):
    n = max(LOW, min(HIGH, n))
    return "%s%d" % (NOTES[n % 12], n // 12)


def note(s):
    """'C-2' -> semitone number."""
    return NOTES.index(s[:2]) + 12 * int(s[2])


# A chord: root note name and kind ('maj' or 'min').
ARP = {"maj": "043", "min": "034"}
THIRD = {"maj": 4, "min": 3}


class Pattern:
    def __init__(self, name):
        self.name = name
        self.rows = [["", "", "", ""] for _ in range(64)]

    def put(self, row, channel, cell):
        self.rows[row][channel] = cell

    def text(self):
        out = ["pattern " + self.name]
        for r, cells in enumerate(self.rows):
            if any(cells):
                out.append("%2d | %-10s | %-10s | %-10s | %s" % ((r,) + tuple(c or "---" for c in cells)))
        return "\n".join(out)


def chords(p, bars, rows_per_bar=16, retrigger=2, volume=None, fade_last=False):
    """Channel 1: the chord of each bar as an arpeggio, the note re-given every row."""
    for b, (root, kind) in enumerate(bars):
        for r in range(rows_per_bar):
            row = b * rows_per_bar + r
            cell = root + " " + ("1 " if r % (retrigger * 2) == 0 else "") + ARP[kind]
            p.put(row, 0, cell)
    if fade_last:
        p.put(64 - rows_per_bar, 0, p.rows[64 - rows_per_bar][0])
        for r in range(64 - rows_per_bar, 64):
            cells = p.rows[r][0].split()
            if len(cells) == 2 and r % 4 == 2:
                p.put(r, 0, cells[0] + " A01")


def bass(p, bars, rows_per_bar=16, style="walk"):
    """Channel 2: roots and fifths an octave or two below the chord."""
    for b, (root, kind) in enumerate(bars):
        base = note(root) - 12
        while base > note("B-1"):
            base -= 12
        while base < LOW:
            base += 12
        fifth = base + 7 if base + 7 <= note("B-1") else base - 5
        start = b * rows_per_bar
        if style == "walk":
            for r, n in ((0, base), (4, base), (6, base + 12), (8, fifth), (12, base), (14, base + THIRD[kind])):
                p.put(start + r, 1, name(n) + " 2")
        elif style == "long":
            p.put(start, 1, name(base) + " 2")
            p.put(start + 8, 1, name(fifth) + " 2")
            p.put(start + 12, 1, "--- A02")
        elif style == "drive":
            for r in range(0, rows_per_bar, 2):
                n = base if r % 8 != 6 else base + 12
                p.put(start + r, 1, name(n) + " 2")


def drums(p, groove, rows_per_bar=16, bars=4, fill=True):
    """Channel 4: one drum at a time: k kick, s snare, h hat, H soft hat, t tom."""
    kit = {"k": "4", "s": "5", "h": "6", "H": "6 C18", "t": "7"}
    for b in range(bars):
        g = groove
        if fill and b == bars - 1:
            g = groove[:12] + "stts"[: rows_per_bar - 12] if len(groove) >= 16 else groove
        for r, ch in enumerate(g[:rows_per_bar]):
            if ch in kit:
                p.put(b * rows_per_bar + r, 3, "C-2 " + kit[ch])


def melody(p, bars, rng, rhythm, low, high, rows_per_bar=16, slide="A02", rest=0.15):
    """Channel 3: notes from each bar's chord and scale, moving mostly by step."""
    scale = [0, 2, 4, 5, 7, 9, 11]
    prev = None
    for b, (root, kind) in enumerate(bars):
        r0 = note(root) % 12
        tones = [r0, (r0 + THIRD[kind]) % 12, (r0 + 7) % 12]
        pool = [n for n in range(low, high + 1) if n % 12 in tones]
        for i, r in enumerate(rhythm):
            if rng.random() < rest and i > 0:
                continue
            if prev is None:
                n = pool[len(pool) // 2]
            else:
                near = sorted(pool, key=lambda m: (abs(m - prev), m))[:3]
                n = rng.choice(near)
                if n == prev and rng.random() < 0.5:
                    step = rng.choice([-2, -1, 1, 2])
                    cand = n + step
                    if low <= cand <= high and (cand - r0) % 12 in [(s) % 12 for s in scale] + [10, 3, 8]:
                        n = cand
            prev = n
            row = b * rows_per_bar + r
            p.put(row, 2, name(n) + " 3")
            length = (rhythm[i + 1] if i + 1 < len(rhythm) else rows_per_bar) - r
            if length >= 4 and row + 2 < 64:
                p.put(row + 2, 2, "--- " + slide)


def score(title, speed, instruments, patterns, order, loop=0):
    lines = ["# %s: a score for the Kilátó demo issue (written by compose.py)." % title,
             "# Channels: 1 chords (arpeggio), 2 bass, 3 melody, 4 drums.", "",
             "title " + title, "speed %d" % speed, "loop %d" % loop, ""]
    lines += instruments + [""]
    lines.append("order " + " ".join(order))
    lines.append("")
    for p in patterns:
        lines.append(p.text())
        lines.append("")
    return "\n".join(lines)


def kilato():
    rng = random.Random(1993)
    inst = ["instrument 1 chord  wave=pulse duty=25 decay=20 sustain=35 volume=30",
            "instrument 2 bass   wave=triangle cycle=64 decay=12 sustain=60 volume=60",
            "instrument 3 lead   wave=square decay=10 sustain=70 volume=40",
            "instrument 4 kick   drum=kick volume=64",
            "instrument 5 snare  drum=snare volume=44",
            "instrument 6 hat    drum=hat volume=30",
            "instrument 7 tom    drum=tom volume=50"]
    A = [("C-2", "maj"), ("G-2", "maj"), ("A-2", "min"), ("F-2", "maj")]
    B = [("F-2", "maj"), ("G-2", "maj"), ("E-2", "min"), ("A-2", "min")]
    C = [("A-2", "min"), ("F-2", "maj"), ("C-2", "maj"), ("G-2", "maj")]
    groove = "k-h-s-h-k-k-s-hh"
    pats = []
    intro = Pattern("intro"); chords(intro, A); drums(intro, "k---h---k---h---", fill=False); pats.append(intro)
    verse = Pattern("verse"); chords(verse, A); bass(verse, A); drums(verse, groove)
    melody(verse, A, rng, [0, 4, 6, 8, 12], note("E-2"), note("E-3")); pats.append(verse)
    verse2 = Pattern("verse2"); chords(verse2, A); bass(verse2, A); drums(verse2, groove)
    melody(verse2, A, rng, [0, 2, 4, 8, 10, 12], note("G-2"), note("G-3")); pats.append(verse2)
    bridge = Pattern("bridge"); chords(bridge, B); bass(bridge, B, style="long"); drums(bridge, "k-h-s-h-k-h-s-h-")
    melody(bridge, B, rng, [0, 6, 8, 12], note("A-2"), note("A-3"), slide="A01"); pats.append(bridge)
    chorus = Pattern("chorus"); chords(chorus, C); bass(chorus, C, style="drive"); drums(chorus, groove)
    melody(chorus, C, rng, [0, 2, 4, 6, 8, 10, 12, 14], note("C-3"), note("B-3"), rest=0.25); pats.append(chorus)
    outro = Pattern("outro"); chords(outro, A, fade_last=True); bass(outro, A, style="long"); drums(outro, "k---h---k---h---", fill=False); pats.append(outro)
    order = ["intro", "verse", "verse2", "bridge", "chorus", "verse2", "bridge", "chorus", "chorus", "outro"]
    return score("Kilato theme", 6, inst, pats, order)


def balaton():
    rng = random.Random(1)
    inst = ["instrument 1 chord  wave=triangle decay=40 sustain=40 volume=40",
            "instrument 2 bass   wave=sine cycle=64 decay=30 sustain=70 volume=64",
            "instrument 3 lead   wave=organ decay=6 sustain=80 volume=42",
            "instrument 4 kick   drum=kick volume=50",
            "instrument 5 snare  drum=snare length=320 volume=30",
            "instrument 6 hat    drum=hat volume=22",
            "instrument 7 tom    drum=tom volume=40"]
    A = [("D-2", "min"), ("A#2", "maj"), ("F-2", "maj"), ("C-2", "maj")]
    B = [("G-2", "min"), ("D-2", "min"), ("A-2", "min"), ("D-2", "min")]
    pats = []
    p = Pattern("ice"); chords(p, A, retrigger=4); bass(p, A, style="long"); pats.append(p)
    p = Pattern("shore"); chords(p, A, retrigger=4); bass(p, A, style="long"); drums(p, "k-----h-s-----h-", fill=False)
    melody(p, A, rng, [0, 6, 8], note("D-2"), note("D-3"), slide="A01", rest=0.05); pats.append(p)
    p = Pattern("reeds"); chords(p, B, retrigger=4); bass(p, B); drums(p, "k---h-h-s---h-h-")
    melody(p, B, rng, [0, 4, 8, 10, 12], note("F-2"), note("F-3"), slide="A01"); pats.append(p)
    p = Pattern("sunset"); chords(p, A); bass(p, A); drums(p, "k-h-s-h-k-h-s-hh")
    melody(p, A, rng, [0, 2, 4, 8, 12, 14], note("A-2"), note("A-3"), slide="A02"); pats.append(p)
    p = Pattern("dusk"); chords(p, B, retrigger=4, fade_last=True); bass(p, B, style="long")
    melody(p, B, rng, [0, 8], note("D-2"), note("D-3"), slide="A01", rest=0); pats.append(p)
    order = ["ice", "shore", "reeds", "shore", "sunset", "reeds", "sunset", "dusk"]
    return score("Winter Balaton", 7, inst, pats, order)


def ejfel():
    rng = random.Random(12)
    inst = ["instrument 1 chord  wave=saw decay=16 sustain=30 volume=28",
            "instrument 2 bass   wave=pulse duty=40 cycle=64 decay=8 sustain=50 volume=52",
            "instrument 3 lead   wave=pulse duty=12 decay=12 sustain=60 volume=38",
            "instrument 4 kick   drum=kick length=200 volume=64",
            "instrument 5 snare  drum=clap volume=50",
            "instrument 6 hat    drum=hat length=40 volume=28",
            "instrument 7 tom    drum=tom volume=48"]
    A = [("E-2", "min"), ("C-2", "maj"), ("D-2", "maj"), ("B-1", "min")]
    B = [("E-2", "min"), ("A-2", "min"), ("B-2", "maj"), ("E-2", "min")]
    C = [("C-2", "maj"), ("D-2", "maj"), ("G-2", "maj"), ("B-2", "maj")]
    groove = "k-hhs-hhk-hks-hh"
    pats = []
    p = Pattern("street"); chords(p, A); bass(p, A, style="drive"); drums(p, "k-h-k-h-k-h-k-h-", fill=False); pats.append(p)
    p = Pattern("lamps"); chords(p, A); bass(p, A, style="drive"); drums(p, groove)
    melody(p, A, rng, [0, 3, 6, 8, 11, 14], note("E-2"), note("E-3")); pats.append(p)
    p = Pattern("river"); chords(p, B); bass(p, B, style="walk"); drums(p, groove)
    melody(p, B, rng, [0, 2, 4, 6, 8, 10, 12, 14], note("G-2"), note("B-3"), rest=0.3); pats.append(p)
    p = Pattern("bridge"); chords(p, C, retrigger=1); bass(p, C, style="long"); drums(p, "k-h-s-h-k-h-s-h-")
    melody(p, C, rng, [0, 6, 8, 14], note("B-2"), note("B-3"), slide="A01"); pats.append(p)
    p = Pattern("dawn"); chords(p, A, fade_last=True); bass(p, A, style="long"); drums(p, "k-------h-------", fill=False); pats.append(p)
    order = ["street", "lamps", "river", "lamps", "bridge", "river", "street", "lamps", "bridge", "river", "dawn"]
    return score("Midnight", 5, inst, pats, order)


if __name__ == "__main__":
    for fname, text in (("kilato.score", kilato()), ("balaton.score", balaton()), ("ejfel.score", ejfel())):
        with open(fname, "w", encoding="utf-8") as f:
            f.write(text)
