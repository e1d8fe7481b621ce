#!/usr/bin/python3
"""Trains the groove decoder and writes resources/meridune_groove_cvae.json.

A conditional VAE (standard normal prior) learns one-bar drum grooves in the instrument's eight lanes and sixteen
steps, conditioned on a style, a concrete feel and seven scalars; only its decoder is exported. Reproducible:
fixed seeds, one thread, a held-out split by source file. Sources (Debian packages only, see
tools/groove-training-packages.txt): mma's 4/4 grooves rendered to MIDI, the demo songs of hydrogen-data and
hydrogen-drumkits, the beat patterns of lmms-common's projects, and for styles these lack, grooves of the
program's own procedural generator (the MeriduneGroovePatterns tool).

    tools/install-groove-training-deps.sh
    cmake --build build --target MeriduneGroovePatterns
    /usr/bin/python3 tools/train_groove_decoder.py            # all stages, a few minutes

Stages (--stage): collect (bars and labels into WORK/bars.npz), train (network, checks, held-out report, JSON).
Work files go to --work (build/groove-data by default).
"""

import argparse
import glob
import hashlib
import json
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
import zlib

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STYLES = ["universal", "hiphop", "boombap", "trap", "house", "pop", "disco", "funk", "rock", "jazz", "blues", "latin",
          "afro", "reggae", "world"]
FEELS = ["random", "tight", "laidback", "swing", "broken", "rolling", "halftime"]
SCALARS = ["density", "humanize", "accent", "swing", "bpm_norm", "preserve", "shadow_enabled"]
LANES, STEPS, LATENT, HIDDEN = 8, 16, 16, 96
THUMP, KNOCK, STRIKE, SLAP, TICK, SPARK, GLITCH, TEXTURE = range(8)
MAX_OFFSET = 0.18
MIN_BARS_PER_STYLE = 600
SEED = 20261217

# ------------------------------------------------------------------------------------------------- labelling

# Style from a source's name: the first matching rule wins.
STYLE_RULES = [
    ("trap", ["trap"]),
    ("boombap", ["boombap", "boom-bap"]),
    ("hiphop", ["hiphop", "hip-hop", "crunk", "rap", "808"]),
    ("house", ["house", "techno", "trance", "edm", "dance", "electro"]),
    ("disco", ["disco"]),
    ("afro", ["afro", "africa"]),
    ("reggae", ["reggae", "ska", "dub"]),
    ("funk", ["funk", "soul", "rnb", "motown"]),
    ("blues", ["blues", "boogie", "boggie"]),
    ("jazz", ["jazz", "swing", "bebop", "bigband", "jive", "dixie", "ragtime", "fusion", "lounge"]),
    ("latin", ["bossa", "samba", "rhumba", "rumba", "mambo", "salsa", "chacha", "cha-cha", "beguine", "bolero",
               "tango", "merengue", "latin", "guaracha", "calypso", "cumbia", "son", "mauiwowi"]),
    ("rock", ["rock", "metal", "punk", "shuffle", "twist", "country", "bluegrass", "50s", "60s", "diddley", "kit_demo",
              "acoustic"]),
    ("pop", ["pop", "8beat", "16beat", "ballad", "broadway", "easy", "showtune", "georgy", "modern", "folkrock"]),
    ("world", ["polka", "march", "folk", "celtic", "arabic", "indian", "hora", "klezmer", "waltz", "tarantella"]),
]


def style_for_name(name):
    lowered = name.lower()
    for style, words in STYLE_RULES:
        if any(word in lowered for word in words):
            return STYLES.index(style)
    return 0


# General MIDI drum notes; kicks are split later (secondary or off-beat kicks go to KNOCK).
GM_LANES = {35: THUMP, 36: THUMP, 38: STRIKE, 40: STRIKE, 37: SLAP, 39: SLAP, 42: TICK, 44: TICK, 46: SPARK,
            41: GLITCH, 43: GLITCH, 45: GLITCH, 47: GLITCH, 48: GLITCH, 50: GLITCH, 56: GLITCH, 60: GLITCH,
            61: GLITCH, 62: GLITCH, 63: GLITCH, 64: GLITCH, 65: GLITCH, 66: GLITCH, 51: TICK, 59: TICK, 53: SPARK,
            49: TEXTURE, 52: TEXTURE, 55: TEXTURE, 57: TEXTURE, 54: TEXTURE}
for _note in range(67, 82):
    GM_LANES[_note] = TEXTURE
for _note in (69, 70, 82):  # cabasa, maracas, shaker keep time like a hat
    GM_LANES[_note] = TICK

# Instrument names of hydrogen kits and lmms samples; the first matching rule wins, None is not a drum.
NAME_RULES = [
    (SPARK, ["open"]),
    (THUMP, ["kick", "bassdrum", "bass drum", "bd", "kck"]),
    (SLAP, ["clap", "rim", "stick", "snap"]),
    (STRIKE, ["snare", "sd", "snr"]),
    (TICK, ["hat", "hh", "closed", "shaker", "ride", "pedal"]),
    (GLITCH, ["tom", "conga", "bongo", "timbal", "cowbell", "perc", "clave", "block", "agogo"]),
    (TEXTURE, ["crash", "cymbal", "splash", "china", "tamb", "fx", "noise", "triangle", "bell"]),
]


def lane_for_name(name):
    lowered = name.lower()
    for lane, words in NAME_RULES:
        for word in words:
            if len(word) <= 3:
                if re.search(r"(^|[^a-z])" + word + r"([^a-z]|$)", lowered) or re.search(r"^" + word + r"\d", lowered):
                    return lane
            elif word in lowered:
                return lane
    return None


def empty_bar():
    return np.zeros((LANES, STEPS), np.float32), np.zeros((LANES, STEPS), np.float32)


def place(velocity, timing, lane, position, level):
    """position in steps from the bar start (fractional); level 0..1. Loudest event of a cell wins."""
    step = int(np.floor(position + 0.33))  # a swung offbeat (2/3 of a beat) lands late on its own eighth
    if step < 0 or step >= STEPS or level <= 0.0:
        return
    if level > velocity[lane, step]:
        velocity[lane, step] = min(1.0, level)
        timing[lane, step] = float(np.clip(position - step, -MAX_OFFSET, MAX_OFFSET))


def split_kicks(velocity, timing):
    """Off-beat (odd-step) kicks become KNOCK when THUMP keeps at least one hit on the beat grid."""
    on_grid = velocity[THUMP, 0::2].sum() > 0.0
    if not on_grid:
        return
    for step in range(1, STEPS, 2):
        if velocity[THUMP, step] > 0.0 and velocity[KNOCK, step] == 0.0:
            velocity[KNOCK, step], timing[KNOCK, step] = velocity[THUMP, step], timing[THUMP, step]
            velocity[THUMP, step], timing[THUMP, step] = 0.0, 0.0


def label_feel(velocity, timing, style):
    hits = velocity > 0.0
    backbeat = hits[STRIKE] | hits[SLAP]
    loud_backbeat = (np.maximum(velocity[STRIKE], velocity[SLAP]) >= 0.5)
    if loud_backbeat[8] and not loud_backbeat[4] and not loud_backbeat[12]:
        return FEELS.index("halftime")
    offbeat = [s for s in range(STEPS) if s % 2 == 1 or s % 4 == 2]
    offbeat_offsets = [timing[lane, s] for lane in range(LANES) for s in offbeat if hits[lane, s]]
    if offbeat_offsets and np.mean(offbeat_offsets) >= 0.08:
        return FEELS.index("swing")
    low = hits[THUMP] | hits[KNOCK]
    if low.sum() >= 5 and sum(low[s] for s in range(STEPS) if s % 4 != 0) >= 3:
        return FEELS.index("rolling")
    off_backbeat = sum(1 for s in range(STEPS) if loud_backbeat[s] and s not in (4, 12))
    syncopated_kicks = sum(1 for s in range(1, STEPS, 2) if low[s])
    if off_backbeat >= 2 or syncopated_kicks >= 2:
        return FEELS.index("broken")
    backbeat_offsets = [timing[lane, s] for lane in (STRIKE, SLAP) for s in (4, 12) if hits[lane, s]]
    if backbeat_offsets and np.mean(backbeat_offsets) >= 0.03:
        return FEELS.index("laidback")
    del backbeat, style
    return FEELS.index("tight")


def label_scalars(velocity, timing, tempo):
    hits = velocity > 0.0
    count = int(hits.sum())
    levels = velocity[hits]
    offsets = timing[hits]
    density = np.clip((count - 6) / 30.0, 0.0, 1.0)
    humanize = np.clip(np.std(offsets) / 0.07, 0.0, 1.0) if count > 1 else 0.0
    accent = np.clip(np.std(levels) / 0.22, 0.0, 1.0) if count > 1 else 0.0
    offbeat = [timing[lane, s] for lane in range(LANES) for s in range(STEPS) if hits[lane, s] and (s % 4 == 2 or s % 2 == 1)]
    swing = np.clip(np.mean(offbeat) / MAX_OFFSET, 0.0, 1.0) if offbeat else 0.0
    bpm_norm = np.clip((tempo - 64.0) / 108.0, 0.0, 1.0)
    return np.array([density, humanize, accent, swing, bpm_norm, 0.0, 0.0], np.float32)


class Bars:
    def __init__(self):
        self.velocity, self.timing, self.style, self.feel, self.scalars, self.source = [], [], [], [], [], []

    def add(self, velocity, timing, style, tempo, source):
        if (velocity > 0.0).sum() < 4 or (velocity[THUMP] + velocity[KNOCK] + velocity[STRIKE] + velocity[SLAP]).sum() == 0:
            return
        split_kicks(velocity, timing)
        self.velocity.append(velocity)
        self.timing.append(timing)
        self.style.append(style)
        self.feel.append(label_feel(velocity, timing, style))
        self.scalars.append(label_scalars(velocity, timing, tempo))
        self.source.append(source)

    def take(self, other, index):
        for key in ("velocity", "timing", "style", "feel", "scalars", "source"):
            getattr(self, key).append(getattr(other, key)[index])

    def keep(self, indices):
        for key in ("velocity", "timing", "style", "feel", "scalars", "source"):
            values = getattr(self, key)
            setattr(self, key, [values[i] for i in indices])

    def count_by_style(self):
        return np.bincount(np.array(self.style, np.int64), minlength=len(STYLES)) if self.style else np.zeros(len(STYLES))


# ------------------------------------------------------------------------------------------------- sources

# Typical tempi by style for sources that carry none of their own.
STYLE_TEMPO = {"universal": 112, "hiphop": 92, "boombap": 90, "trap": 140, "house": 124, "pop": 110, "disco": 118,
               "funk": 104, "rock": 120, "jazz": 138, "blues": 96, "latin": 112, "afro": 108, "reggae": 78,
               "world": 112}


def mma_grooves(path):
    """(name, seqsize) of the file's 4/4 grooves."""
    grooves, time_value = [], 4
    with open(path, errors="replace") as handle:
        for line in handle:
            match = re.match(r"\s*Time\s+(\d+)", line, re.IGNORECASE)
            if match:
                time_value = int(match.group(1))
            match = re.match(r"\s*DefGroove\s+(\S+)", line, re.IGNORECASE)
            if match and time_value == 4:
                grooves.append(match.group(1))
    return grooves


def collect_mma(bars, work):
    import mido
    files = sorted(glob.glob("/usr/share/mma/lib/*/*.mma"))
    out_dir = os.path.join(work, "mma")
    os.makedirs(out_dir, exist_ok=True)
    for path in files:
        grooves = mma_grooves(path)
        if not grooves:
            continue
        name = os.path.relpath(path, "/usr/share/mma/lib")
        style = style_for_name(name)
        tempo = STYLE_TEMPO[STYLES[style]]
        stem = os.path.join(out_dir, name.replace("/", "_")[:-4])
        lines = ["RndSeed 1", "Tempo %d" % tempo, "Use %s" % path[:-4]]
        for groove in grooves:
            lines += ["Groove %s" % groove] + ["C"] * 4
        with open(stem + ".mma", "w") as handle:
            handle.write("\n".join(lines) + "\n")
        result = subprocess.run(["mma", "-f", stem + ".mid", stem + ".mma"], capture_output=True, text=True)
        if result.returncode != 0 or not os.path.exists(stem + ".mid"):
            continue
        midi = mido.MidiFile(stem + ".mid")
        ticks_per_step = midi.ticks_per_beat / 4.0
        events = []
        for track in midi.tracks:
            now = 0
            for message in track:
                now += message.time
                if message.type == "note_on" and message.velocity > 0 and message.channel == 9 and message.note in GM_LANES:
                    events.append((now / ticks_per_step, GM_LANES[message.note], message.velocity / 127.0, message.note))
        total_bars = 4 * len(grooves)
        grids = [empty_bar() for _ in range(total_bars)]
        kick_counts = {}
        for position, lane, level, note in events:
            if note in (35, 36):
                kick_counts[note] = kick_counts.get(note, 0) + 1
        secondary_kick = min(kick_counts, key=kick_counts.get) if len(kick_counts) == 2 else None
        for position, lane, level, note in events:
            bar = int(np.floor((position + 0.33) / STEPS))
            if 0 <= bar < total_bars:
                target = KNOCK if note == secondary_kick else lane
                place(grids[bar][0], grids[bar][1], target, position - bar * STEPS, level)
        for index, (velocity, timing) in enumerate(grids):
            groove = grooves[index // 4]
            bars.add(velocity, timing, style_for_name(name + " " + groove), tempo, "mma:" + name)


def collect_hydrogen(bars):
    songs = sorted(set(glob.glob("/usr/share/hydrogen/data/demo_songs/*.h2song")
                       + glob.glob("/usr/share/hydrogen/data/drumkits/*/*.h2song")))
    for path in songs:
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError:
            continue
        tempo = float(root.findtext("bpm") or 120.0)
        lanes = {}
        for instrument in root.iter("instrument"):
            identifier, name = instrument.findtext("id"), instrument.findtext("name") or ""
            lane = lane_for_name(name)
            if identifier is not None and lane is not None:
                lanes.setdefault(identifier, lane)
        style = style_for_name(os.path.basename(path))
        for pattern in root.iter("pattern"):
            size = int(pattern.findtext("size") or 192)
            for bar in range(max(1, size // 192)):
                velocity, timing = empty_bar()
                for note in pattern.iter("note"):
                    lane = lanes.get(note.findtext("instrument"))
                    position = float(note.findtext("position") or 0) / 12.0 - bar * STEPS
                    position += float(note.findtext("leadlag") or 0.0) * 0.1
                    if lane is not None:
                        place(velocity, timing, lane, position, float(note.findtext("velocity") or 0.8))
                bars.add(velocity, timing, style, tempo, "hydrogen:" + os.path.basename(path))


def read_lmms(path):
    data = open(path, "rb").read()
    if path.endswith(".mmpz"):
        data = zlib.decompress(data[4:])
    return ElementTree.fromstring(data)


def collect_lmms(bars):
    for path in sorted(glob.glob("/usr/share/lmms/projects/**/*.mmp*", recursive=True)):
        try:
            root = read_lmms(path)
        except (ElementTree.ParseError, zlib.error):
            continue
        head = root.find("head")
        tempo = float(head.get("bpm")) if head is not None and head.get("bpm") else 120.0
        style = style_for_name(os.path.basename(path))
        for beat_track in root.iter("track"):
            if beat_track.get("type") != "1":
                continue
            grids = {}
            for track in beat_track.iter("track"):
                if track.get("type") != "0":
                    continue
                sample = track.find(".//audiofileprocessor")
                name = (track.get("name") or "") + " " + (os.path.basename(sample.get("src", "")) if sample is not None else "")
                lane = lane_for_name(name)
                if lane is None:
                    continue
                for pattern in track.findall("pattern"):
                    start = int(pattern.get("pos") or 0) // 192
                    for note in pattern.findall("note"):
                        position = int(note.get("pos") or 0) / 12.0
                        bar = start * 100 + int(np.floor((position + 0.33) / STEPS))
                        grid = grids.setdefault(bar, empty_bar())
                        place(grid[0], grid[1], lane, position - (bar - start * 100) * STEPS,
                              min(1.0, float(note.get("vol") or 100) / 127.0))
            for bar in sorted(grids):
                bars.add(grids[bar][0], grids[bar][1], style, tempo, "lmms:" + os.path.basename(path))


def run_tool(tool, arguments, lines, processes=3):
    """Runs the MeriduneGroovePatterns tool over the lines, split over a few processes; one output line per input line."""
    chunks = [lines[i::processes] for i in range(processes)]
    running = [subprocess.Popen([tool] + arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
               for chunk in chunks if chunk]
    outputs = [process.communicate("".join(chunk))[0].splitlines() for process, chunk in zip(running, chunks)]
    if any(process.returncode != 0 for process in running):
        raise RuntimeError("%s failed" % tool)
    merged = [None] * len(lines)
    for index, output in enumerate(outputs):
        merged[index::processes] = output
    return merged


def fits_style(tool, styles, feels, velocities):
    """Whether each groove fits its style as the instrument defines it: the style's hard rule (House and Disco THUMP
    on 0/4/8/12, Reggae THUMP on 8 and never on 4 or 12, backbeat styles STRIKE or SLAP on 4 and 12, on 8 under
    Half-Time) and THUMP hits that fit the style's low-end archetypes (the MeriduneGroovePatterns tool judges)."""
    lines = ["%d %d %s\n" % (style, feel, " ".join("%.5f" % v for v in velocity.reshape(-1)))
             for style, feel, velocity in zip(styles, feels, velocities)]
    return [line.strip() == "1" for line in run_tool(tool, ["--fit"], lines)] if lines else []


def label_by_style_definition(bars, tool):
    """A bar keeps its source's style only when it fits that style's definition; otherwise it becomes a Universal
    bar when it fits Universal's archetypes, else it is dropped."""
    named = list(bars.style)
    fits = fits_style(tool, named, bars.feel, bars.velocity)
    universal = fits_style(tool, [0] * len(named), bars.feel, bars.velocity)
    keep, summary = [], {}
    for index, style in enumerate(named):
        entry = summary.setdefault(STYLES[style], [0, 0, 0])  # kept, moved to universal, dropped
        if fits[index]:
            keep.append(index)
            entry[0] += 1
        elif universal[index]:
            bars.style[index] = 0
            keep.append(index)
            entry[1] += 1
        else:
            entry[2] += 1
    bars.keep(keep)
    print("source bars by named style (kept, moved to universal, dropped):", summary)


def collect_procedural(bars, tool, rng):
    """Tops thin styles up with grooves of the program's procedural generator, over every concrete feel; only the
    grooves that fit their style's definition enter (a few rounds, as not every groove does)."""
    seed = 1000
    for _ in range(4):
        counts = bars.count_by_style()
        missing = {style: MIN_BARS_PER_STYLE - int(counts[style]) for style in range(len(STYLES))
                   if counts[style] < MIN_BARS_PER_STYLE}
        if not missing:
            return
        requests = []
        for style, count in missing.items():
            for index in range(count + count // 4 + 8):
                feel = 1 + index % 6
                density, humanize, accent = rng.uniform(0.2, 0.9), rng.uniform(0.0, 0.8), rng.uniform(0.2, 0.9)
                swing = rng.uniform(0.0, 0.7) if FEELS[feel] == "swing" else rng.uniform(0.0, 0.25)
                tempo = float(np.clip(STYLE_TEMPO[STYLES[style]] + rng.normal(0, 8), 64, 172))
                requests.append((style, feel, density, humanize, accent, swing, tempo, seed))
                seed += 1
        outputs = run_tool(tool, [], ["%d %d %.4f %.4f %.4f %.4f %.2f %d\n" % r for r in requests])
        fresh = Bars()
        for request, line in zip(requests, outputs):
            values = line.split()
            if len(values) != 256:
                continue
            numbers = np.array([float(v) for v in values], np.float32)
            velocity = numbers[:128].reshape(LANES, STEPS).copy()
            timing = np.clip(numbers[128:].reshape(LANES, STEPS), -MAX_OFFSET, MAX_OFFSET)
            velocity[velocity <= 0.001] = 0.0
            timing[velocity == 0.0] = 0.0
            # One source file per style and feel keeps the held-out split honest.
            fresh.add(velocity, timing.copy(), request[0], request[6], "procedural:%d:%d" % (request[0], request[1]))
        fits = fits_style(tool, fresh.style, fresh.feel, fresh.velocity)
        taken = {}
        for index, style in enumerate(fresh.style):
            if fits[index] and taken.get(style, 0) < missing[style]:
                taken[style] = taken.get(style, 0) + 1
                bars.take(fresh, index)
        print("procedural round: %d requested, %d fit and taken" % (len(requests), sum(taken.values())), flush=True)


def collect(work, tool):
    rng = np.random.default_rng(SEED)
    bars = Bars()
    cache = os.path.join(work, "real-bars.json")
    if os.path.exists(cache):
        with open(cache) as handle:
            for entry in json.load(handle):
                bars.velocity.append(np.array(entry["velocity"], np.float32))
                bars.timing.append(np.array(entry["timing"], np.float32))
                for key in ("style", "feel", "source"):
                    getattr(bars, key).append(entry[key])
                bars.scalars.append(np.array(entry["scalars"], np.float32))
    else:
        collect_mma(bars, work)
        collect_hydrogen(bars)
        collect_lmms(bars)
        with open(cache, "w") as handle:
            json.dump([{"velocity": v.tolist(), "timing": t.tolist(), "style": int(st), "feel": int(f),
                        "scalars": sc.tolist(), "source": so}
                       for v, t, st, f, sc, so in zip(bars.velocity, bars.timing, bars.style, bars.feel, bars.scalars,
                                                      bars.source)], handle)
    label_by_style_definition(bars, tool)
    real = len(bars.style)
    collect_procedural(bars, tool, rng)
    np.savez_compressed(os.path.join(work, "bars.npz"), velocity=np.array(bars.velocity), timing=np.array(bars.timing),
                        style=np.array(bars.style), feel=np.array(bars.feel), scalars=np.array(bars.scalars),
                        source=np.array(bars.source))
    print("bars: %d from mma, hydrogen and lmms, %d procedural" % (real, len(bars.style) - real))
    print("by style:", dict(zip(STYLES, bars.count_by_style().astype(int).tolist())))


# ------------------------------------------------------------------------------------------------- training

def held_out(source):
    """About 15% of the source files, chosen by a hash of their names."""
    return int(hashlib.sha1(source.encode()).hexdigest()[:8], 16) % 100 < 15


def conditions(data):
    count = len(data["style"])
    condition = np.zeros((count, len(STYLES) + len(FEELS) + len(SCALARS)), np.float32)
    condition[np.arange(count), data["style"]] = 1.0
    condition[np.arange(count), len(STYLES) + data["feel"]] = 1.0
    condition[:, len(STYLES) + len(FEELS):] = data["scalars"]
    return condition


def train(work, out_path, epochs):
    import torch
    torch.set_num_threads(1)
    torch.manual_seed(SEED)
    np.random.seed(SEED)
    started = time.time()

    loaded = np.load(os.path.join(work, "bars.npz"))
    data = {key: loaded[key] for key in loaded.files}
    hits = (data["velocity"] > 0.0).astype(np.float32).reshape(-1, 128)
    velocity = data["velocity"].reshape(-1, 128)
    timing = data["timing"].reshape(-1, 128)
    condition = conditions(data)
    test = np.array([held_out(s) for s in data["source"]])
    train_index, test_index = np.where(~test)[0], np.where(test)[0]
    print("train bars %d, held-out bars %d (%d held-out files)"
          % (len(train_index), len(test_index), len(set(data["source"][test_index]))))

    inputs = torch.tensor(np.concatenate([hits, velocity, timing / MAX_OFFSET], axis=1))
    cond = torch.tensor(condition)
    target_hits, target_velocity, target_timing = map(torch.tensor, (hits, velocity, timing))
    width = cond.shape[1]

    encoder = torch.nn.Sequential(torch.nn.Linear(384 + width, 192), torch.nn.ReLU(), torch.nn.Linear(192, 2 * LATENT))
    decoder = torch.nn.Sequential(torch.nn.Linear(LATENT + width, HIDDEN), torch.nn.ReLU(), torch.nn.Linear(HIDDEN, HIDDEN),
                                  torch.nn.ReLU(), torch.nn.Linear(HIDDEN, 384))
    optimiser = torch.optim.Adam(list(encoder.parameters()) + list(decoder.parameters()), lr=2e-3)
    generator = torch.Generator().manual_seed(SEED)
    batch = 128

    for epoch in range(epochs):
        order = torch.tensor(train_index)[torch.randperm(len(train_index), generator=generator)]
        beta = min(1.0, (epoch + 1) / (0.3 * epochs))
        total = 0.0
        for start in range(0, len(order), batch):
            index = order[start:start + batch]
            c = cond[index]
            stats = encoder(torch.cat([inputs[index], c], dim=1))
            mu, logvar = stats[:, :LATENT], stats[:, LATENT:].clamp(-8, 8)
            z = mu + torch.exp(0.5 * logvar) * torch.randn(mu.shape, generator=generator)
            out = decoder(torch.cat([z, c], dim=1))
            hit = target_hits[index]
            hit_loss = torch.nn.functional.binary_cross_entropy_with_logits(out[:, :128], hit, reduction="sum")
            velocity_loss = (((torch.sigmoid(out[:, 128:256]) - target_velocity[index]) ** 2) * hit).sum()
            timing_loss = (((MAX_OFFSET * torch.tanh(out[:, 256:]) - target_timing[index]) / MAX_OFFSET) ** 2 * hit).sum()
            kl = -0.5 * (1 + logvar - mu ** 2 - logvar.exp()).sum()
            loss = (hit_loss + 4.0 * velocity_loss + 0.5 * timing_loss + beta * kl) / len(index)
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            total += loss.item() * len(index)
        if epoch % 20 == 0 or epoch == epochs - 1:
            print("epoch %3d  loss %.3f" % (epoch, total / len(train_index)), flush=True)

    decoder.eval()
    report = evaluate(decoder, data, condition, hits, train_index, test_index)
    report["training_seconds"] = round(time.time() - started, 1)
    export(decoder, out_path)
    print(json.dumps(report, indent=1))
    with open(os.path.join(work, "report.json"), "w") as handle:
        json.dump(report, handle, indent=1)
    return report


def decoder_hit_probabilities(decoder, condition_rows, latents, backbeat=False):
    """Mean hit probability per cell over prior latents; with backbeat, also the mean probability per step that
    STRIKE or SLAP (either) plays."""
    import torch
    with torch.no_grad():
        c = torch.tensor(np.asarray(condition_rows, np.float32))
        z = torch.randn((latents, LATENT), generator=torch.Generator().manual_seed(SEED + 1))
        means, either = [], []
        for row in c:
            p = torch.sigmoid(decoder(torch.cat([z, row.expand(latents, -1)], dim=1))[:, :128])
            means.append(p.mean(dim=0).numpy())
            strike, slap = p[:, STRIKE * 16:STRIKE * 16 + 16], p[:, SLAP * 16:SLAP * 16 + 16]
            either.append((1 - (1 - strike) * (1 - slap)).mean(dim=0).numpy())
        return (np.array(means), np.array(either)) if backbeat else np.array(means)


def typical_condition(data, style):
    rows = np.where(data["style"] == style)[0]
    feel = int(np.bincount(data["feel"][rows], minlength=len(FEELS)).argmax())
    scalars = data["scalars"][rows].mean(axis=0)
    return feel, scalars


def condition_row(style, feel, scalars):
    row = np.zeros(len(STYLES) + len(FEELS) + len(SCALARS), np.float32)
    row[style], row[len(STYLES) + feel] = 1.0, 1.0
    row[len(STYLES) + len(FEELS):] = scalars
    return row


def evaluate(decoder, data, condition, hits, train_index, test_index):
    report = {"plausibility": {}, "conditions": {}}
    failures = []

    for name in ("rock", "pop", "house", "reggae"):
        style = STYLES.index(name)
        feel, scalars = typical_condition(data, style)
        p, bb = decoder_hit_probabilities(decoder, [condition_row(style, feel, scalars)], 1000, backbeat=True)
        p, bb = p[0], bb[0]
        thump = p[:16]
        report["conditions"][name] = {"feel": FEELS[feel], "scalars": [round(float(v), 4) for v in scalars]}
        report["plausibility"][name] = {"backbeat_4": float(bb[4]), "backbeat_12": float(bb[12]),
                                        "backbeat_odd_mean": float(bb[1::2].mean()),
                                        "thump": [round(float(thump[s]), 3) for s in (0, 4, 8, 12)]}
        if name in ("rock", "pop"):
            if min(bb[4], bb[12]) < 0.6 or min(bb[4], bb[12]) < 3 * bb[1::2].mean() or thump[0] < 0.6:
                failures.append(name)
        elif name == "reggae":  # one-drop: THUMP on 8, not on 4 or 12
            if thump[8] < 0.6 or max(thump[4], thump[12]) > 0.15:
                failures.append(name)
        elif min(thump[s] for s in (0, 4, 8, 12)) < 0.6:
            failures.append(name)

    halftime_rows = np.where(data["feel"] == FEELS.index("halftime"))[0]
    style = int(np.bincount(data["style"][halftime_rows], minlength=len(STYLES)).argmax())
    scalars = data["scalars"][halftime_rows].mean(axis=0)
    bb = decoder_hit_probabilities(decoder, [condition_row(style, FEELS.index("halftime"), scalars)], 1000, backbeat=True)[1][0]
    report["conditions"]["halftime"] = {"style": STYLES[style], "scalars": [round(float(v), 4) for v in scalars]}
    report["plausibility"]["halftime"] = {"backbeat_4": float(bb[4]), "backbeat_8": float(bb[8]), "backbeat_12": float(bb[12])}
    if not (bb[8] > bb[4] and bb[8] > bb[12]):
        failures.append("halftime")

    # Held-out hit cross-entropy: the decoder's mean over prior latents against a per-style step frequency.
    eps = 1e-4
    frequency = np.zeros((len(STYLES), 128))
    overall = hits[train_index].mean(axis=0)
    for style in range(len(STYLES)):
        rows = train_index[data["style"][train_index] == style]
        frequency[style] = (hits[rows].sum(axis=0) + overall) / (len(rows) + 1.0)
    unique_rows, inverse = np.unique(condition[test_index], axis=0, return_inverse=True)
    means = decoder_hit_probabilities(decoder, unique_rows, 256)
    predicted = np.clip(means[inverse.reshape(-1)], eps, 1 - eps)
    baseline = np.clip(frequency[data["style"][test_index]], eps, 1 - eps)
    truth = hits[test_index]

    def cross_entropy(p):
        return float(-(truth * np.log(p) + (1 - truth) * np.log(1 - p)).mean())

    report["held_out"] = {"bars": int(len(test_index)), "decoder_cross_entropy": cross_entropy(predicted),
                          "style_frequency_cross_entropy": cross_entropy(baseline)}
    if report["held_out"]["decoder_cross_entropy"] >= report["held_out"]["style_frequency_cross_entropy"]:
        failures.append("held-out")
    report["failed_checks"] = failures
    return report


def number(value):
    return repr(float(np.float32(value)))


def export(decoder, out_path):
    layers = [module for module in decoder if hasattr(module, "weight")]
    parts = ['"version":1', '"latent_dim":%d' % LATENT, '"condition_dim":%d' % (len(STYLES) + len(FEELS) + len(SCALARS)),
             '"style_names":' + json.dumps(STYLES, separators=(",", ":")),
             '"feel_names":' + json.dumps(FEELS, separators=(",", ":")),
             '"scalar_names":' + json.dumps(SCALARS, separators=(",", ":")),
             '"num_lanes":%d' % LANES, '"num_steps":%d' % STEPS]
    layer_texts = []
    for layer in layers:
        weight = layer.weight.detach().numpy().astype(np.float32)
        bias = layer.bias.detach().numpy().astype(np.float32)
        layer_texts.append('{"rows":%d,"cols":%d,"weight":[%s],"bias":[%s]}'
                           % (weight.shape[0], weight.shape[1], ",".join(number(v) for v in weight.reshape(-1)),
                              ",".join(number(v) for v in bias)))
    parts.append('"layers":[' + ",".join(layer_texts) + "]")
    with open(out_path, "w") as handle:
        handle.write("{" + ",".join(parts) + "}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stage", choices=["all", "collect", "train"], default="all")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "groove-data"))
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "MeriduneGroovePatterns"))
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "meridune_groove_cvae.json"))
    parser.add_argument("--epochs", type=int, default=160)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.stage in ("all", "collect"):
        collect(args.work, args.tool)
    if args.stage in ("all", "train"):
        report = train(args.work, args.out, args.epochs)
        if report["failed_checks"]:
            print("checks failed:", report["failed_checks"])
            sys.exit(1)


if __name__ == "__main__":
    main()
