#!/usr/bin/python3
"""Trains the sample content classifier and writes resources/meridune_sample_content_model.json.

Reproducible: fixed seeds, a fixed group-wise split (train / validation / held-out test) and thresholds chosen
on the validation data with the library scan's own decision (classifier, rules and prototype bank, run by the
MeriduneSampleFeatures tool). The sounds come only from the Debian packages named in
tools/sample_classifier_recipe.py plus sounds synthesised here.

    tools/install-classifier-training-deps.sh
    cmake --build build --target MeriduneSampleFeatures
    /usr/bin/python3 tools/train_sample_classifier.py            # all stages, about ten minutes

Stages (--stage): collect (manifest and rendered sounds), features (36 inputs per file through the project's
own feature extractor), train (network, thresholds, held-out report, JSON). Work files go to --work
(build/classifier-data by default); a stage reuses what an earlier run left there.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import wave
import xml.etree.ElementTree as ElementTree

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_classifier_recipe as recipe  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RATE = 44100
SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
HYDROGEN_KITS = "/usr/share/hydrogen/data/drumkits"
LMMS_SAMPLES = "/usr/share/lmms/samples"
FEATURE_NAMES = ["duration", "centroid", "low", "mid", "high", "transient", "zcr", "peak", "rms", "peakPos",
                 "rolloff", "flatness", "dominant", "sub", "tail", "crest", "onsets", "harmonicity", "stereoBias",
                 "stereoWidth"] + ["embed%d" % i for i in range(16)]
LONGEST_ANALYSED_SECONDS = 7.0


# ----------------------------------------------------------------------------------------------- audio files

def write_wav(path, samples):
    """samples: float array (n,) or (n, 2) in -1..1, written as 16-bit PCM at RATE."""
    data = np.asarray(samples, dtype=np.float64)
    if data.ndim == 1:
        data = data[:, None]
    peak = np.max(np.abs(data)) if data.size else 0.0
    if peak > 0.999:
        data = data * (0.999 / peak)
    pcm = np.round(data * 32767.0).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(data.shape[1])
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(pcm.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as source:
        channels, width, frames = source.getnchannels(), source.getsampwidth(), source.getnframes()
        raw = source.readframes(frames)
    assert width == 2, path
    return np.frombuffer(raw, dtype="<i2").astype(np.float64).reshape(-1, channels) / 32768.0


def trim_silence(samples, floor_db=-60.0, keep_seconds=0.02):
    level = np.max(np.abs(samples), axis=1) if samples.ndim == 2 else np.abs(samples)
    threshold = 10.0 ** (floor_db / 20.0) * max(1e-9, level.max())
    loud = np.nonzero(level > threshold)[0]
    if loud.size == 0:
        return samples[:0]
    end = min(len(samples), loud[-1] + int(keep_seconds * RATE))
    return samples[:end]


# ----------------------------------------------------------------------------------------------- MIDI

def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi(path, events):
    """events: (seconds, bytes) at 120 bpm with 480 ticks per quarter note."""
    body = b""
    previous = 0
    for seconds, message in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90)):
        tick = int(round(seconds * 960))
        body += variable_length(tick - previous) + message
        previous = tick
    body += b"\x00\xff\x2f\x00"
    with open(path, "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        out.write(b"MTrk" + struct.pack(">I", len(body)) + body)


def read_variable_length(data, index):
    """Reads a MIDI variable-length number at index; returns it and the index after it."""
    value = 0
    while True:
        byte = data[index]
        index += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, index


def keep_drum_channel(source_path, target_path):
    """Copies a standard MIDI file, dropping every channel message that is not on channel 10."""
    data = open(source_path, "rb").read()
    header_length = struct.unpack(">I", data[4:8])[0]
    out = data[:8 + header_length]
    position = 8 + header_length
    while position + 8 <= len(data):
        kind, length = data[position:position + 4], struct.unpack(">I", data[position + 4:position + 8])[0]
        track = data[position + 8:position + 8 + length]
        position += 8 + length
        if kind != b"MTrk":
            continue
        kept, index, pending, status = b"", 0, 0, 0
        while index < len(track):
            delta, index = read_variable_length(track, index)
            start = index
            if track[index] >= 0x80:
                status = track[index]
                index += 1
            if status in (0xFF, 0xF0, 0xF7):
                if status == 0xFF:
                    index += 1  # meta type
                length_value, index = read_variable_length(track, index)
                index += length_value
                message = track[start:index]
                keep = True
            else:
                size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                message = bytes([status]) + track[index:index + size]
                index += size
                keep = (status & 0x0F) == 9
            if keep:
                kept += variable_length(pending + delta) + message
                pending = 0
            else:
                pending += delta
        out += b"MTrk" + struct.pack(">I", len(kept)) + kept
    open(target_path, "wb").write(out)


def render_midi(midi_path, wav_path):
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-F", wav_path, SOUND_FONT, midi_path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ----------------------------------------------------------------------------------------------- synthesis

def shaped_noise(rng, seconds, shape_at, stereo=False):
    """Noise whose spectrum follows shape_at(time fraction, frequencies) frame by frame (overlap-add)."""
    size, hop = 2048, 1024
    total = int(seconds * RATE)
    frames = total // hop + 2
    window = np.hanning(size)
    freqs = np.fft.rfftfreq(size, 1.0 / RATE)
    channels = 2 if stereo else 1
    out = np.zeros((frames * hop + size, channels))
    for frame in range(frames):
        mask = shape_at(frame / max(1, frames - 1), freqs)
        for channel in range(channels):
            spectrum = np.fft.rfft(rng.standard_normal(size) * window) * mask
            out[frame * hop:frame * hop + size, channel] += np.fft.irfft(spectrum, size) * window
    out = out[:total]
    return out / max(1e-9, np.max(np.abs(out)))


def band(freqs, low, high, slope=2.0):
    low_part = 1.0 / (1.0 + (low / np.maximum(freqs, 1.0)) ** slope)
    high_part = 1.0 / (1.0 + (np.maximum(freqs, 1.0) / high) ** slope)
    return low_part * high_part


def synth_808(rng):
    f0 = rng.uniform(30.0, 65.0)
    decay = rng.uniform(0.25, 1.3)
    seconds = min(6.0, rng.uniform(3.0, 5.0) * decay + 0.1)
    t = np.arange(int(seconds * RATE)) / RATE
    sweep = rng.uniform(0.4, 3.0) * np.exp(-t / rng.uniform(0.008, 0.06))
    freq = f0 * (1.0 + sweep)
    if rng.random() < 0.3:
        freq *= 2.0 ** (rng.uniform(-7, 7) / 12.0 * np.clip((t - rng.uniform(0.1, 0.4)) / 0.15, 0.0, 1.0))
    phase = 2.0 * np.pi * np.cumsum(freq) / RATE
    env = np.minimum(1.0, t / rng.uniform(0.001, 0.004)) * np.exp(-t / decay)
    drive = rng.uniform(1.0, 4.5)
    tone = np.tanh(drive * np.sin(phase) * env) / np.tanh(drive)
    if rng.random() < 0.5:
        click = rng.standard_normal(len(t)) * np.exp(-t / 0.002) * rng.uniform(0.05, 0.25)
        tone = tone + click
    return tone * rng.uniform(0.4, 1.0)


def synth_impact(rng):
    seconds = rng.uniform(1.2, 5.5)
    t = np.arange(int(seconds * RATE)) / RATE
    f0 = rng.uniform(35.0, 80.0)
    freq = f0 * (1.0 + rng.uniform(1.0, 4.0) * np.exp(-t / rng.uniform(0.05, 0.3)))
    boom = np.sin(2.0 * np.pi * np.cumsum(freq) / RATE) * np.exp(-t / rng.uniform(0.3, 1.5))
    cutoff = rng.uniform(800.0, 9000.0)
    tail = shaped_noise(rng, seconds, lambda x, f: band(f, 30.0, cutoff * (1.0 - 0.7 * x) + 200.0), stereo=True)
    tail_env = np.exp(-t / rng.uniform(0.25, 1.6))[:, None]
    burst_env = np.exp(-t / rng.uniform(0.01, 0.06))[:, None]
    mix = boom[:, None] * rng.uniform(0.5, 1.0) + tail * (tail_env * rng.uniform(0.2, 0.7) + burst_env)
    return mix


def synth_riser(rng):
    seconds = rng.uniform(1.5, 6.5)
    t = np.arange(int(seconds * RATE)) / RATE
    falling = rng.random() < 0.2
    start, end = rng.uniform(150.0, 900.0), rng.uniform(2500.0, 12000.0)
    if falling:
        start, end = end, start
    centre = lambda x: start * (end / start) ** x
    noise = shaped_noise(rng, seconds, lambda x, f: band(f, centre(x) * 0.5, centre(x) * 1.6, 2.0), stereo=True)
    progress = t / seconds
    pitch = rng.uniform(80.0, 300.0) * (rng.uniform(4.0, 12.0) ** (1.0 - progress if falling else progress))
    saw = 2.0 * ((np.cumsum(pitch) / RATE) % 1.0) - 1.0
    amount = rng.uniform(0.0, 0.6)
    env = ((1.0 - progress) if falling else progress) ** rng.uniform(0.6, 2.5)
    env = env * np.minimum(1.0, (seconds - t) / 0.02)
    return (noise * (1.0 - amount) + saw[:, None] * amount * 0.5) * env[:, None]


def synth_texture(rng):
    seconds = rng.uniform(2.0, 6.5)
    t = np.arange(int(seconds * RATE)) / RATE
    low, high = rng.uniform(80.0, 1500.0), rng.uniform(2000.0, 14000.0)
    noise = shaped_noise(rng, seconds, lambda x, f: band(f, low, high, 1.5), stereo=True)
    lfo = 0.6 + 0.4 * np.sin(2.0 * np.pi * rng.uniform(0.08, 1.5) * t + rng.uniform(0, 6.28))
    mix = noise * lfo[:, None] * rng.uniform(0.2, 0.8)
    if rng.random() < 0.5:
        drone = sum(np.sin(2.0 * np.pi * rng.uniform(60.0, 600.0) * t + rng.uniform(0, 6.28)) for _ in range(3))
        mix = mix + (drone / 3.0 * rng.uniform(0.1, 0.5))[:, None]
    if rng.random() < 0.4:
        crackle = (rng.random((len(t), 2)) < rng.uniform(0.0005, 0.004)) * rng.uniform(-1.0, 1.0, (len(t), 2))
        mix = mix + crackle * 0.6
    fade = np.minimum(1.0, np.minimum(t / rng.uniform(0.05, 0.8), (seconds - t) / 0.2))
    return mix * fade[:, None]


SYNTHS = {"808 Bass": synth_808, "Impact FX": synth_impact, "Riser FX": synth_riser, "Texture FX": synth_texture}


# ----------------------------------------------------------------------------------------------- collect

class Manifest:
    def __init__(self, work):
        self.work = work
        self.rows = []
        self.serial = 0

    def add(self, path, label, group, source, kind, name=None):
        self.rows.append({"path": path, "label": label, "group": group, "source": source, "kind": kind,
                          "name": name or os.path.splitext(os.path.basename(path))[0]})

    def new_path(self, folder):
        """A neutral file name, so the rules' keyword bonus sees nothing of the label."""
        self.serial += 1
        directory = os.path.join(self.work, folder)
        os.makedirs(directory, exist_ok=True)
        return os.path.join(directory, "take%05d.wav" % self.serial)


def collect_hydrogen(manifest):
    for kit in sorted(os.listdir(HYDROGEN_KITS)):
        kit_dir = os.path.join(HYDROGEN_KITS, kit)
        xml_path = os.path.join(kit_dir, "drumkit.xml")
        if not os.path.isfile(xml_path):
            continue
        root = ElementTree.parse(xml_path).getroot()
        strip = lambda tag: tag.split("}")[-1]
        for instrument in root.iter():
            if strip(instrument.tag) != "instrument":
                continue
            name = next((child.text or "" for child in instrument if strip(child.tag) == "name"), "")
            label = recipe.hydrogen_label(name)
            if label is None:
                continue
            files = sorted({(element.text or "").strip() for element in instrument.iter()
                            if strip(element.tag) == "filename" and (element.text or "").strip()})
            for file_name in files:
                path = os.path.join(kit_dir, file_name)
                if os.path.isfile(path):
                    manifest.add(path, label, "hydrogen/%s/%s" % (kit, name.strip().lower()), "hydrogen", "real")


def collect_lmms(manifest):
    for folder in sorted(os.listdir(LMMS_SAMPLES)):
        directory = os.path.join(LMMS_SAMPLES, folder)
        if not os.path.isdir(directory):
            continue
        for file_name in sorted(os.listdir(directory)):
            if not re.search(r"\.(wav|ogg|flac)$", file_name, re.I):
                continue
            label = recipe.lmms_label(folder, file_name)
            if label is not None:
                manifest.add(os.path.join(directory, file_name), label, "lmms/%s/%s" % (folder, file_name), "lmms",
                             "real")


def slice_render(wav_path, starts, seconds):
    audio = read_wav(wav_path)
    for start, length in zip(starts, seconds):
        a = int(start * RATE)
        yield trim_silence(audio[a:a + int(length * RATE)])


def collect_gm(manifest, temp):
    jobs = []
    for kit in recipe.GM_DRUM_KITS:
        events, plan, t = [(0.0, bytes([0xC9, kit]))], [], 0.5
        for note, label in sorted(recipe.GM_DRUM_NOTES.items()):
            for velocity in recipe.GM_DRUM_VELOCITIES:
                events += [(t, bytes([0x99, note, velocity])), (t + 0.25, bytes([0x89, note, 0]))]
                plan.append((t, 2.4, label, "gm/kit%d/note%d" % (kit, note)))
                t += 2.6
        jobs.append(("drumkit%d" % kit, events, plan))
    for program, label, low, high, length in recipe.GM_PROGRAMS:
        events, plan, t = [(0.0, bytes([0xC0, program]))], [], 0.5
        for index in range(recipe.GM_NOTES_PER_PROGRAM):
            note = int(round(low + (high - low) * index / max(1, recipe.GM_NOTES_PER_PROGRAM - 1)))
            velocity = 70 if index % 2 else 112
            events += [(t, bytes([0x90, note, velocity])), (t + length, bytes([0x80, note, 0]))]
            plan.append((t, min(6.8, length + 1.5), label, "gm/program%d" % program))
            t += length + 2.5
        jobs.append(("program%d" % program, events, plan))

    def render(job):
        name, events, plan = job
        midi, wav = os.path.join(temp, name + ".mid"), os.path.join(temp, name + ".wav")
        write_midi(midi, events)
        render_midi(midi, wav)
        return plan, list(slice_render(wav, [p[0] for p in plan], [p[1] for p in plan]))

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for plan, slices in pool.map(render, jobs):
            for (start, length, label, group), audio in zip(plan, slices):
                if len(audio) > RATE * 0.03:
                    path = manifest.new_path("gm")
                    write_wav(path, audio)
                    manifest.add(path, label, group, "gm", "rendered")


def collect_loops(manifest, temp):
    jobs = []
    for groove in recipe.MMA_GROOVES:
        for tempo in recipe.MMA_TEMPOS:
            for drums_only in (False, True):
                jobs.append((groove, tempo, drums_only))

    def render(job):
        groove, tempo, drums_only = job
        stem = os.path.join(temp, "%s_%d_%d" % (re.sub(r"\W", "", groove), tempo, int(drums_only)))
        with open(stem + ".mma", "w") as out:
            out.write("Tempo %d\nGroove %s\n1 C\n2 F\n3 G\n" % (tempo, groove))
        result = subprocess.run(["mma", stem + ".mma", "-f", stem + ".mid"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        if result.returncode != 0 or not os.path.isfile(stem + ".mid"):
            return job, None
        midi = stem + ".mid"
        if drums_only:
            keep_drum_channel(midi, stem + "_drums.mid")
            midi = stem + "_drums.mid"
        render_midi(midi, stem + ".wav")
        audio = read_wav(stem + ".wav")
        bars = 2 if tempo < 120 else 3
        seconds = min(LONGEST_ANALYSED_SECONDS - 0.1, bars * 4 * 60.0 / tempo + 0.05)
        return job, audio[:int(seconds * RATE)]

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for (groove, tempo, drums_only), audio in pool.map(render, jobs):
            if audio is None or np.max(np.abs(audio)) < 1e-3:
                continue
            path = manifest.new_path("loops")
            write_wav(path, audio)
            manifest.add(path, "Loop", "mma/%s" % groove, "loops", "rendered")


def collect_voices(manifest, temp):
    rng = np.random.default_rng(1301)
    jobs = []
    for variant in recipe.VOICE_VARIANTS:
        for word in recipe.VOICE_WORDS:
            jobs.append((variant, word, int(rng.integers(25, 80)), int(rng.integers(120, 200))))

    def speak(job):
        variant, word, pitch, speed = job
        target = os.path.join(temp, "voice_%s_%s.wav" % (re.sub(r"\W", "_", variant), re.sub(r"\W", "_", word)))
        subprocess.run(["espeak-ng", "-v", variant, "-p", str(pitch), "-s", str(speed), "-w", target, word],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return job, target

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for (variant, word, pitch, speed), target in pool.map(speak, jobs):
            with wave.open(target, "rb") as source:
                rate, frames = source.getframerate(), source.readframes(source.getnframes())
            audio = np.frombuffer(frames, dtype="<i2").astype(np.float64) / 32768.0
            # espeak-ng speaks at 22050 Hz: resample linearly to the common rate.
            positions = np.arange(int(len(audio) * RATE / rate)) * rate / RATE
            audio = np.interp(positions, np.arange(len(audio)), audio)
            audio = trim_silence(audio[:, None])
            if len(audio) > RATE * 0.05:
                path = manifest.new_path("voices")
                write_wav(path, audio * rng.uniform(0.4, 1.0))
                manifest.add(path, "Vocal", "voice/%s" % variant, "voice", "synth")


def collect_synth(manifest):
    for index, (label, count) in enumerate(sorted(recipe.SYNTH_COUNTS.items())):
        rng = np.random.default_rng(7100 + index)
        for item in range(count):
            path = manifest.new_path("synth")
            write_wav(path, SYNTHS[label](rng))
            manifest.add(path, label, "synth/%s/%d" % (label, item // 5), "synth", "synth")


def collect(work):
    temp = os.path.join(work, "render")
    os.makedirs(temp, exist_ok=True)
    manifest = Manifest(work)
    collect_hydrogen(manifest)
    collect_lmms(manifest)
    collect_gm(manifest, temp)
    collect_loops(manifest, temp)
    collect_voices(manifest, temp)
    collect_synth(manifest)
    with open(os.path.join(work, "manifest.json"), "w") as out:
        json.dump(manifest.rows, out, indent=0)
    counts = {}
    for row in manifest.rows:
        counts[(row["label"], row["kind"])] = counts.get((row["label"], row["kind"]), 0) + 1
    for key in sorted(counts):
        print("  %-12s %-9s %5d" % (key[0], key[1], counts[key]))
    print("collected %d sounds" % len(manifest.rows))


# ----------------------------------------------------------------------------------------------- features

def tool_path(build):
    return os.path.join(build, "MeriduneSampleFeatures")


AUGMENTED_VARIANTS = 16


def augment_real_training_sounds(work, build, rows):
    """Variants (speed, level, start, tilt) of every real sound of the training split."""
    directory = os.path.join(work, "augmented")
    os.makedirs(directory, exist_ok=True)
    jobs, added = [], []
    for index, row in enumerate(rows):
        if row["kind"] != "real" or split_of(row["group"]) != "train":
            continue
        for variant in range(AUGMENTED_VARIANTS):
            target = os.path.join(directory, "variant%05d_%d.wav" % (index, variant))
            seed = int(hashlib.sha1(("%s/%d" % (row["path"], variant)).encode()).hexdigest()[:12], 16)
            jobs.append("%s\t%s\t%d\n" % (row["path"], target, seed))
            added.append(dict(row, path=target, kind="augmented"))
    subprocess.run([tool_path(build), "augment"], input="".join(jobs).encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return [row for row in added if os.path.isfile(row["path"])]


def extract_features(work, build):
    rows = json.load(open(os.path.join(work, "manifest.json")))
    rows = rows + augment_real_training_sounds(work, build, rows)
    paths = "\n".join(row["path"] for row in rows) + "\n"
    result = subprocess.run([tool_path(build), "features"], input=paths.encode(), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, check=True)
    by_path = {}
    for line in result.stdout.decode().splitlines():
        fields = line.split("\t")
        if len(fields) == 38:
            by_path[fields[0]] = (float(fields[1]), [float(v) for v in fields[2:]])
    kept = []
    for row in rows:
        found = by_path.get(row["path"])
        if found is None or found[0] > LONGEST_ANALYSED_SECONDS:
            continue  # unreadable, or too long for the scan to analyse
        row = dict(row, seconds=found[0], features=found[1])
        kept.append(row)
    with open(os.path.join(work, "features.json"), "w") as out:
        json.dump(kept, out)
    print("features of %d of %d sounds" % (len(kept), len(rows)))


# ----------------------------------------------------------------------------------------------- training

def split_of(group):
    value = int(hashlib.sha1(("meridune-split/" + group).encode()).hexdigest()[:8], 16) / 2.0 ** 32
    return "train" if value < 0.60 else "validation" if value < 0.75 else "test"


def augment_gain(x, y, gains):
    """Level changes move only the peak and RMS values (index 7 and 8), both limited to 0..1."""
    xs, ys = [x], [y]
    for gain in gains:
        copy = x.copy()
        copy[:, 7] = np.clip(copy[:, 7] * gain, 0.0, 1.0)
        copy[:, 8] = np.clip(copy[:, 8] * gain, 0.0, 1.0)
        xs.append(copy)
        ys.append(y)
    return np.concatenate(xs), np.concatenate(ys)


class Network:
    SIZES = [36, 64, 32, 16]

    def __init__(self, seed):
        rng = np.random.default_rng(seed)
        self.w = [rng.standard_normal((o, i)) * np.sqrt(2.0 / i) for i, o in zip(self.SIZES[:-1], self.SIZES[1:])]
        self.b = [np.zeros(o) for o in self.SIZES[1:]]

    def forward(self, x):
        activations = [x]
        for index, (w, b) in enumerate(zip(self.w, self.b)):
            z = activations[-1] @ w.T + b
            activations.append(z if index == len(self.w) - 1 else np.maximum(z, 0.0))
        return activations

    @staticmethod
    def softmax(logits):
        e = np.exp(logits - logits.max(axis=1, keepdims=True))
        return e / e.sum(axis=1, keepdims=True)

    def predict(self, x):
        return self.softmax(self.forward(x)[-1])

    def forward_training(self, x, rng, dropout, noise):
        """Forward pass with input noise and inverted dropout on the hidden layers."""
        activations, masks = [x + rng.standard_normal(x.shape) * noise if noise > 0 else x], []
        for index, (w, b) in enumerate(zip(self.w, self.b)):
            z = activations[-1] @ w.T + b
            if index == len(self.w) - 1:
                activations.append(z)
                break
            mask = (rng.random(z.shape) >= dropout) / (1.0 - dropout) if dropout > 0 else np.ones_like(z)
            masks.append(mask)
            activations.append(np.maximum(z, 0.0) * mask)
        return activations, masks

    def fit(self, x, y, weights, x_val, y_val, seed, epochs=260, batch=128, rate=0.003, decay=2e-4, smoothing=0.0,
            dropout=0.0, noise=0.0, targets=None):
        rng = np.random.default_rng(seed)
        params = self.w + self.b
        m = [np.zeros_like(p) for p in params]
        v = [np.zeros_like(p) for p in params]
        step, best, best_state = 0, -1.0, None
        classes = self.SIZES[-1]
        target_all = np.full((len(y), classes), smoothing / classes)
        target_all[np.arange(len(y)), y] += 1.0 - smoothing
        if targets is not None:
            target_all = targets
        for epoch in range(epochs):
            order = rng.permutation(len(x))
            for start in range(0, len(x), batch):
                index = order[start:start + batch]
                activations, masks = self.forward_training(x[index], rng, dropout, noise)
                probabilities = self.softmax(activations[-1])
                delta = (probabilities - target_all[index]) * weights[index][:, None] / len(index)
                grads_w, grads_b = [None] * len(self.w), [None] * len(self.b)
                for layer in reversed(range(len(self.w))):
                    grads_w[layer] = delta.T @ activations[layer] + decay * self.w[layer]
                    grads_b[layer] = delta.sum(axis=0)
                    if layer:
                        delta = (delta @ self.w[layer]) * (activations[layer] > 0) * masks[layer - 1]
                step += 1
                lr = rate * (0.5 * (1 + np.cos(np.pi * epoch / epochs)))
                for p, g, mi, vi in zip(params, grads_w + grads_b, m, v):
                    mi *= 0.9
                    mi += 0.1 * g
                    vi *= 0.999
                    vi += 0.001 * g * g
                    p -= lr * (mi / (1 - 0.9 ** step)) / (np.sqrt(vi / (1 - 0.999 ** step)) + 1e-8)
            if epoch % 10 == 9 or epoch == epochs - 1:
                accuracy = float(np.mean(self.predict(x_val).argmax(axis=1) == y_val))
                if accuracy >= best:
                    best, best_state = accuracy, ([w.copy() for w in self.w], [b.copy() for b in self.b])
        self.w, self.b = best_state
        return best


def natural_key(text):
    return [int(part) if part.isdigit() else part.lower() for part in re.split(r"(\d+)", text)]


def decide(build, model_path, rows):
    """The scan's decision over the rows taken as one library, in the scan's file order."""
    ordered = sorted(range(len(rows)), key=lambda i: natural_key(rows[i]["path"]))
    lines = "".join(rows[i]["name"].replace("\t", " ") + "\t" + "\t".join("%.7g" % v for v in rows[i]["features"])
                    + "\n" for i in ordered)
    result = subprocess.run([tool_path(build), "decide", model_path], input=lines.encode(), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, check=True)
    answers = [None] * len(rows)
    for i, line in zip(ordered, result.stdout.decode().splitlines()):
        answers[i] = line.split("\t")
    return answers


def model_document(network, mean, std, confidence, margin, metadata):
    layers = [{"rows": int(w.shape[0]), "cols": int(w.shape[1]),
               "weight": [float("%.6g" % v) for v in w.reshape(-1)], "bias": [float("%.6g" % v) for v in b]}
              for w, b in zip(network.w, network.b)]
    return {"version": 1, "input_dim": 36, "confidence_threshold": round(confidence, 6),
            "margin_threshold": round(margin, 6), "class_names": recipe.CLASS_NAMES, "feature_names": FEATURE_NAMES,
            "input_mean": [float("%.6g" % v) for v in mean], "input_std": [float("%.6g" % v) for v in std],
            "layers": layers, "training": metadata}


def write_model(path, document):
    with open(path, "w") as out:
        json.dump(document, out, separators=(",", ":"))
        out.write("\n")


def accuracy_table(rows, answers, column):
    """Per-class accuracy with labels and answers folded onto the classifier's classes."""
    table = {}
    for row, answer in zip(rows, answers):
        truth = recipe.fold(row["label"])
        hit = recipe.fold(answer[column]) == truth
        total, correct = table.get(truth, (0, 0))
        table[truth] = (total + 1, correct + int(hit))
    total = sum(t for t, _ in table.values())
    correct = sum(c for _, c in table.values())
    return table, correct / max(1, total), total


def train(work, build, output, verbose=False):
    rows = json.load(open(os.path.join(work, "features.json")))
    for row in rows:
        row["split"] = split_of(row["group"])
    index_of = {name: i for i, name in enumerate(recipe.CLASS_NAMES)}
    parts = {name: [r for r in rows if r["split"] == name] for name in ("train", "validation", "test")}
    as_arrays = lambda rs: (np.array([r["features"] for r in rs]), np.array([index_of[recipe.fold(r["label"])] for r in rs]))
    x_train, y_train = as_arrays(parts["train"])
    x_val, y_val = as_arrays(parts["validation"])

    x_aug, y_aug = augment_gain(x_train, y_train, [0.3, 0.55, 1.5])
    mean = x_aug.mean(axis=0)
    std = x_aug.std(axis=0)
    std[std < 1e-6] = 1.0
    counts = np.bincount(y_aug, minlength=len(recipe.CLASS_NAMES)).astype(np.float64)
    class_weights = (counts.sum() / np.maximum(counts, 1.0) / len(counts)) ** 0.5
    weights = class_weights[y_aug]

    network = Network(seed=1313)
    val_accuracy = network.fit((x_aug - mean) / std, y_aug, weights, (x_val - mean) / std, y_val, seed=1314,
                               dropout=0.1)
    print("classifier alone, validation accuracy %.3f" % val_accuracy)

    candidate = os.path.join(work, "candidate.json")
    best = None
    real_val = [r for r in parts["validation"] if r["kind"] == "real"]
    for confidence in np.arange(0.30, 0.86, 0.05):
        for margin in np.arange(0.04, 0.37, 0.04):
            write_model(candidate, model_document(network, mean, std, confidence, margin, {}))
            answers = decide(build, candidate, parts["validation"])
            _, overall, _ = accuracy_table(parts["validation"], answers, 0)
            _, real, _ = accuracy_table(real_val, [a for r, a in zip(parts["validation"], answers)
                                                   if r["kind"] == "real"], 0)
            score = (real + overall, -confidence, -margin)
            if best is None or score > best[0]:
                best = (score, confidence, margin, real, overall)
    _, confidence, margin, real_score, overall_score = best
    print("thresholds on validation: confidence %.2f, margin %.2f (real %.3f, all %.3f)"
          % (confidence, margin, real_score, overall_score))

    write_model(candidate, model_document(network, mean, std, confidence, margin, {}))
    test = parts["test"]
    answers = decide(build, candidate, test)
    rules_only = decide(build, "-", test)
    report = {}
    for kind_name, keep in (("real", lambda r: r["kind"] == "real"), ("all", lambda r: True)):
        chosen = [i for i, r in enumerate(test) if keep(r)]
        subset = [test[i] for i in chosen]
        table, overall, total = accuracy_table(subset, [answers[i] for i in chosen], 0)
        _, classifier_alone, _ = accuracy_table(subset, [answers[i] for i in chosen], 1)
        _, rules_alone, _ = accuracy_table(subset, [rules_only[i] for i in chosen], 0)
        report[kind_name] = {
            "samples": total, "accuracy": round(overall, 4), "classifier_alone": round(classifier_alone, 4),
            "rules_alone": round(rules_alone, 4),
            "per_class": {name: {"samples": t, "accuracy": round(c / t, 4)} for name, (t, c) in sorted(table.items())}}
        print("held-out %s: %d samples, accuracy %.3f (classifier alone %.3f, rules alone %.3f)"
              % (kind_name, total, overall, classifier_alone, rules_alone))
        for name, (t, c) in sorted(table.items(), key=lambda item: recipe.CLASS_NAMES.index(item[0])):
            print("    %-12s %4d  %.3f" % (name, t, c / t))
        if verbose:
            for i in chosen:
                truth, final = recipe.fold(test[i]["label"]), recipe.fold(answers[i][0])
                if truth != final:
                    print("      %-10s -> %-10s (net %-10s) %s" % (truth, final, answers[i][1], test[i]["path"][-60:]))

    metadata = {"sources": ["hydrogen-drumkits", "hydrogen-data", "lmms-common", "fluid-soundfont-gm (fluidsynth)",
                            "mma (fluidsynth)", "espeak-ng", "synthesised"],
                "samples": {name: len(part) for name, part in parts.items()},
                "seed": 1313, "recorded_variants": AUGMENTED_VARIANTS, "validation_accuracy": round(val_accuracy, 4),
                "threshold_choice": {"real": round(real_score, 4), "all": round(overall_score, 4)},
                "held_out": report}
    write_model(output, model_document(network, mean, std, confidence, margin, metadata))
    print("wrote %s (%d bytes)" % (output, os.path.getsize(output)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "classifier-data"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--output", default=os.path.join(ROOT, "resources", "meridune_sample_content_model.json"))
    parser.add_argument("--verbose", action="store_true", help="list every held-out mistake")
    parser.add_argument("--stage", choices=["collect", "features", "train", "all"], default="all")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.stage in ("collect", "all"):
        collect(args.work)
    if args.stage in ("features", "all"):
        extract_features(args.work, args.build)
    if args.stage in ("train", "all"):
        train(args.work, args.build, args.output, args.verbose)


if __name__ == "__main__":
    main()
