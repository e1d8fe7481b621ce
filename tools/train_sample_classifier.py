#!/usr/bin/python3
"""Trains the sample content classifier and writes resources/meridune_sample_content_model.json.

Reproducible (fixed seeds). The sounds come only from the Debian packages named in
tools/sample_classifier_recipe.py plus sounds made by tools/sample_classifier_sounds.py. Recorded sounds get
variants (SampleVariants.h: equalisation, compression, saturation, rooms, pitch and stretch, trims and fades,
noise, bit depth, band-limiting). Sound fonts are rendered dry and every rendered one-shot is brought to a
sample pack's level; the network ignores the file's level and stereo image (IGNORED_INPUTS). The model is chosen by leave-one-source-out cross-validation: each source is
held out whole (its sounds and their variants), a network is trained on the rest and the held-out sounds are
decided as the library scan decides them (classifier, rules and prototype bank, run by the
MeriduneSampleFeatures tool), with neutral names and with the sounds' own names. The thresholds are chosen on
those scores; the shipped network is then trained on everything. The table goes into the "training" record.

    tools/install-classifier-training-deps.sh
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build-rel --target MeriduneSampleFeatures
    /usr/bin/python3 tools/train_sample_classifier.py --build build-rel   # all stages, two processes

Stages (--stage): collect (manifest and rendered sounds), features (36 inputs per sound and variant through the
project's own feature extractor), train (cross-validation, thresholds, table, JSON). Work files go to --work
(build/classifier-data by default); a stage reuses what an earlier run left there.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import wave
import sys
import time
import xml.etree.ElementTree as ElementTree
import zipfile

# One thread each for the linear algebra: the training runs WORKERS processes side by side.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_classifier_recipe as recipe  # noqa: E402
from sample_classifier_sounds import (RATE, SYNTHS, assemble_loop, audio_hash, fade_out,  # noqa: E402
                                      first_syllable, keep_drum_channel, play_gus_sample, read_gus_patch, read_wav,
                                      render_midi, reversed_swell, sample_pack_level, swept_band, to_common_rate,
                                      trim_silence, trim_start, windows, write_midi, write_wav)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GM_SOUND_FONT = recipe.SOUND_FONTS["gm-fluid"]
FREEPATS = "/usr/share/midi/freepats"
HYDROGEN_KITS = "/usr/share/hydrogen/data/drumkits"
LMMS_SAMPLES = "/usr/share/lmms/samples"
FEATURE_NAMES = ["duration", "centroid", "low", "mid", "high", "transient", "zcr", "peak", "rms", "peakPos",
                 "rolloff", "flatness", "dominant", "sub", "tail", "crest", "onsets", "harmonicity", "stereoBias",
                 "stereoWidth"] + ["embed%d" % i for i in range(16)]
LONGEST_ANALYSED_SECONDS = 7.0


# ----------------------------------------------------------------------------------------------- collect

class Manifest:
    def __init__(self, work):
        self.work = work
        self.rows = []
        self.serial = 0

    def add(self, path, label, group, source, kind, name=None):
        """kind: "real" (recorded), "rendered" or "synth"; name: the sound's own name (the file's by default)."""
        self.rows.append({"path": path, "label": label, "group": group, "source": source, "kind": kind,
                          "name": name or os.path.splitext(os.path.basename(path))[0]})

    def new_path(self, folder):
        """A neutral file name, so the rules' keyword bonus sees nothing of the label."""
        self.serial += 1
        directory = os.path.join(self.work, folder)
        os.makedirs(directory, exist_ok=True)
        return os.path.join(directory, "take%05d.wav" % self.serial)


def collect_hydrogen(manifest, effects):
    """The Hydrogen kits; `effects` picks the kits of hydrogen-drumkits-effects instead of the others."""
    for kit in sorted(os.listdir(HYDROGEN_KITS)):
        if (kit in recipe.HYDROGEN_EFFECT_KITS) != effects:
            continue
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
            label = recipe.HYDROGEN_EFFECT_KITS[kit] if effects else recipe.hydrogen_label(name)
            if label is None:
                continue
            files = sorted({(element.text or "").strip() for element in instrument.iter()
                            if strip(element.tag) == "filename" and (element.text or "").strip()})
            for file_name in files:
                path = os.path.join(kit_dir, file_name)
                if os.path.isfile(path):
                    manifest.add(path, label, "hydrogen/%s/%s" % (kit, name.strip().lower()),
                                 "hydrogen-effects" if effects else "hydrogen", "real")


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


def render_once(midi, wav, font):
    """Renders unless an earlier run left the same MIDI file rendered with the same font."""
    key = hashlib.sha1(open(midi, "rb").read() + font.encode()).hexdigest()
    if os.path.isfile(wav) and os.path.isfile(wav + ".key") and open(wav + ".key").read() == key:
        return
    render_midi(midi, wav, font)
    with open(wav + ".key", "w") as out:
        out.write(key)


def render_plans(manifest, temp, jobs, font, source, kind, folder):
    """Renders (name, events, plan) jobs with the font and slices every planned sound into the manifest."""
    def render(job):
        name, events, plan = job
        midi, wav = os.path.join(temp, name + ".mid"), os.path.join(temp, name + ".wav")
        write_midi(midi, events)
        render_once(midi, wav, font)
        return plan, list(slice_render(wav, [p[0] for p in plan], [p[1] for p in plan]))

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        for plan, slices in pool.map(render, jobs):
            for item, audio in zip(plan, slices):
                start, length, label, group, own_name = item[:5]
                if len(item) > 5 and len(audio):  # a ring-out time: the sound decays like a plucked string
                    audio = trim_silence(audio * np.exp(-np.arange(len(audio)) / (item[5] * RATE))[:, None])
                if len(audio) > RATE * 0.03 and np.max(np.abs(audio)) > 1e-4:
                    path = manifest.new_path(folder)
                    write_wav(path, sample_pack_level(audio, group + "/" + os.path.basename(path)))
                    manifest.add(path, label, group, source, kind, own_name)


def collect_gm(manifest, temp, source):
    font = recipe.SOUND_FONTS[source]
    jobs = []
    for kit in recipe.GM_DRUM_KITS_OF_FONT.get(source, recipe.GM_DRUM_KITS):
        events, plan, t = [(0.0, bytes([0xC9, kit]))], [], 0.5
        for note, label in sorted(recipe.GM_DRUM_NOTES.items()):
            for velocity in recipe.GM_DRUM_VELOCITIES_OF_FONT.get(source, recipe.GM_DRUM_VELOCITIES):
                events += [(t, bytes([0x99, note, velocity])), (t + 0.25, bytes([0x89, note, 0]))]
                plan.append((t, 2.4, label, "%s/kit%d/note%d" % (source, kit, note),
                             "%s %d" % (recipe.GM_DRUM_NAMES.get(note, "Drum"), velocity)))
                t += 2.6
        jobs.append(("%s_drumkit%d" % (source, kit), events, plan))
    for program, label, low, high, length in recipe.GM_PROGRAMS + recipe.GM_EXTRA_PROGRAMS.get(source, []):
        events, plan, t = [(0.0, bytes([0xC0, program]))], [], 0.5
        notes = recipe.GM_NOTES_OF_FONT.get((source, program), recipe.GM_NOTES_PER_PROGRAM)
        for index in range(notes):
            note = int(round(low + (high - low) * index / max(1, notes - 1)))
            velocity = (112, 70)[index % 2] if notes == recipe.GM_NOTES_PER_PROGRAM else (55, 85, 115, 127)[index % 4]
            events += [(t, bytes([0x90, note, velocity])), (t + length, bytes([0x80, note, 0]))]
            plan.append((t, min(6.8, length + 1.5), label, "%s/program%d" % (source, program),
                         "%s %d" % (recipe.gm_program_name(program), note)))
            t += length + 2.5
        jobs.append(("%s_program%d_%d" % (source, program, len(jobs)), events, plan))
    render_plans(manifest, temp, jobs, font, source, "rendered", source)


def collect_strums(manifest, temp, source):
    """Strummed guitar chords of the sound font (strings a few milliseconds apart, down and up), held and
    ringing out as a played guitar's strings do (the fonts' guitars sustain while a key is held): Tonal."""
    rng = np.random.default_rng(5200 + sorted(recipe.SOUND_FONTS).index(source))
    jobs = []
    for program in recipe.GUITAR_PROGRAMS:
        events, plan, t = [(0.0, bytes([0xC0, program]))], [], 0.5
        for root, shape in recipe.GUITAR_CHORDS:
            for up in (False, True):
                notes = [root + interval for interval in shape]
                notes = notes[::-1] if up else notes
                spread = rng.uniform(0.004, 0.025)
                velocity = int(rng.integers(70, 128))
                for string, note in enumerate(notes):
                    events += [(t + string * spread, bytes([0x90, note, velocity])), (t + 3.0, bytes([0x80, note, 0]))]
                plan.append((t, 3.4, "Tonal", "%s/strum%d" % (source, program),
                             "guitar chord %d %s" % (root, "up" if up else "down"), rng.uniform(0.25, 1.1)))
                t += 6.0
        jobs.append(("%s_strum%d" % (source, program), events, plan))
    render_plans(manifest, temp, jobs, recipe.SOUND_FONTS[source], source, "rendered", source)


def collect_gs(manifest, temp):
    """The sound-effect programs of fluid-soundfont-gs, three notes each."""
    jobs = []
    for bank, program, label in recipe.GS_PRESETS:
        events = [(0.0, bytes([0xB0, 0, bank])), (0.01, bytes([0xC0, program]))]
        plan, t = [], 0.5
        for note, seconds in ((60, 3.0), (48, 1.5), (72, 4.5)):
            events += [(t, bytes([0x90, note, 110])), (t + seconds, bytes([0x80, note, 0]))]
            plan.append((t, min(6.8, seconds + 1.0), label, "gm-gs/%d/%d" % (bank, program), "sfx %d %d" % (program, note)))
            t += seconds + 3.0
        jobs.append(("gs_%d_%d" % (bank, program), events, plan))
    render_plans(manifest, temp, jobs, "/usr/share/sounds/sf2/FluidR3_GS.sf2", "gm-gs", "rendered", "gs")


def collect_avldrums(manifest, temp):
    """The two recorded AVL kits, every note at six velocities."""
    for font in recipe.AVL_KITS:
        kit = os.path.splitext(os.path.basename(font))[0]
        events, plan, t = [(0.0, bytes([0xC0, 0]))], [], 0.5
        for note, label in sorted(recipe.AVL_NOTES.items()):
            for velocity in recipe.AVL_VELOCITIES:
                events += [(t, bytes([0x90, note, velocity])), (t + 0.25, bytes([0x80, note, 0]))]
                plan.append((t, 3.4, label, "avl/%s/%d" % (kit, note),
                             "%s %s v%d" % (kit.split("_")[0], recipe.AVL_NOTE_NAMES[note], velocity)))
                t += 3.6
        render_plans(manifest, temp, [("avl_" + kit, events, plan)], font, "avldrums", "real", "avldrums")


def collect_freepats(manifest):
    """The GUS patches of freepats: drums by note, instruments by program family."""
    for folder, drums in (("Drum_000", True), ("Tone_000", False)):
        directory = os.path.join(FREEPATS, folder)
        for file_name in sorted(os.listdir(directory)):
            match = re.match(r"(\d+)_", file_name)
            if not match or not file_name.endswith(".pat"):
                continue
            number = int(match.group(1))
            label = recipe.freepats_drum_label(number) if drums else recipe.gm_program_label(number)
            if label is None:
                continue
            samples = list(enumerate(read_gus_patch(os.path.join(directory, file_name))))
            if not drums:
                samples = recipe.freepats_zones_in_register(samples, label)
            for index, (rate, values, loop_start, loop_end, looping, _) in samples[:4]:
                audio = trim_silence(play_gus_sample(rate, values, loop_start, loop_end, looping and not drums,
                                                     1.4)[:, None])
                if len(audio) > RATE * 0.03:
                    path = manifest.new_path("freepats")
                    write_wav(path, sample_pack_level(audio, file_name + "/%d" % index))
                    manifest.add(path, label, "freepats/%s" % file_name, "freepats", "real",
                                 "%s %d" % (os.path.splitext(file_name)[0][4:].replace("_", " "), index + 1))


def collect_kit_loops(manifest):
    """Loops assembled from the one-shots of many rendered and recorded kits (AVL and the sound fonts)."""
    kits = {}
    for row in manifest.rows:
        if (row["source"] == "avldrums" or (row["source"] in recipe.SOUND_FONTS and "/kit" in row["group"])) \
                and recipe.fold(row["label"]) in ("Kick", "Snare", "Closed Hat", "Open Hat", "Tom", "Tonal Perc", "Cymbal"):
            kit = "/".join(row["group"].split("/")[:2])
            kits.setdefault(kit, {}).setdefault(recipe.fold(row["label"]), []).append(row["path"])
    names = sorted(k for k in kits if "Kick" in kits[k] and "Snare" in kits[k])
    rng = np.random.default_rng(4401)
    cache = {}

    def load(path):
        if path not in cache:
            audio = read_wav(path)
            cache[path] = audio.mean(axis=1)
        return cache[path]

    for item in range(recipe.KIT_LOOPS):
        kit = names[item % len(names)]
        sounds = {label: [load(p) for p in rng.choice(paths, size=min(4, len(paths)), replace=False)]
                  for label, paths in kits[kit].items()}
        audio, tempo = assemble_loop(rng, sounds)
        path = manifest.new_path("kitloops")
        write_wav(path, audio)
        manifest.add(path, "Loop", "kit-loops/%d" % (item // 6), "kit-loops", "synth", "%d bpm" % int(tempo))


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
        render_once(midi, stem + ".wav", GM_SOUND_FONT)
        audio = read_wav(stem + ".wav")
        bars = 2 if tempo < 120 else 3
        seconds = min(LONGEST_ANALYSED_SECONDS - 0.1, bars * 4 * 60.0 / tempo + 0.05)
        return job, audio[:int(seconds * RATE)]

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        for (groove, tempo, drums_only), audio in pool.map(render, jobs):
            if audio is None or np.max(np.abs(audio)) < 1e-3:
                continue
            path = manifest.new_path("loops")
            write_wav(path, audio)
            manifest.add(path, "Loop", "mma/%s" % groove, "mma", "rendered", "%s %d" % (groove, tempo))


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

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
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
                manifest.add(path, "Vocal", "voice/%s" % variant, "voice", "synth", word)


def synthesise_class(job):
    """Every synthesised sound of one class, from the class's own seed (run in a worker process)."""
    index, label, count = job
    rng = np.random.default_rng(7100 + index)
    return [SYNTHS[label](rng) for _ in range(count)]


def collect_synth(manifest):
    jobs = [(index, label, count) for index, (label, count) in enumerate(sorted(recipe.SYNTH_COUNTS.items()))]
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        for (index, label, count), sounds in zip(jobs, pool.map(synthesise_class, jobs)):
            for item, audio in enumerate(sounds):
                path = manifest.new_path("synth")
                write_wav(path, audio)
                manifest.add(path, label, "synth/%s/%d" % (label, item // 5), "synth", "synth", "%s %d" % (label, item))


def package_files(package):
    """(name, readable path or zip member) of every file of a package source that its rules label."""
    found = []
    root = package["root"]
    if package.get("zip"):
        with zipfile.ZipFile(os.path.join(root, package["zip"])) as archive:
            names = sorted(archive.namelist())
    else:
        names = sorted(os.path.relpath(os.path.join(folder, f), root)
                       for folder, _, files in os.walk(root, followlinks=True) for f in files)
    for name in names:
        if not re.search(r"\.(ogg|wav|flac)$", name, re.I):
            continue
        rule = recipe.package_rule(package, name)
        if rule is not None:
            found.append((name, rule))
    # Only a share beyond the cap is decoded: one-shots spread evenly over the files of each label.
    cap = int(package.get("cap", recipe.PACKAGE_CAP) * 1.5)
    kept = []
    for label in sorted({rule[0] for _, rule in found}):
        files = [item for item in found if item[1][0] == label]
        if len(files) > cap and files[0][1][1] in ("shot", "speech"):
            files = [files[int(i * len(files) / cap)] for i in range(cap)]
        kept += files
    return sorted(kept)


def decode(build, jobs, seconds):
    """Decodes (source, target) files with the program's own readers; returns {source: rate}."""
    lines = ["%s\t%s\t%g\n" % (source, target, seconds) for source, target in jobs]
    rates = {}
    for line in run_tool(build, ["decode"], lines):
        fields = line.split("\t")
        if len(fields) == 2 and fields[1] != "-":
            rates[fields[0]] = float(fields[1])
    return rates


def collect_packages(manifest, build, temp):
    """The recorded sounds of the game and teaching packages, labelled by path (recipe.PACKAGE_SOURCES):
    decoded, brought to the common rate, trimmed or cut into windows as their rule says, and used once
    however many packages (or folders of one) ship the same clip. Returns the texture windows and the
    recorded cymbals' sources for the riser material."""
    seen = set()
    beds = []
    for source, package in recipe.PACKAGE_SOURCES.items():
        files = package_files(package)
        if not files:
            print("  %s: no files (is %s installed?)" % (source, package["package"]))
            continue
        folder = os.path.join(temp, "decode-" + source)
        os.makedirs(folder, exist_ok=True)
        jobs = []
        archive = zipfile.ZipFile(os.path.join(package["root"], package["zip"])) if package.get("zip") else None
        for index, (name, _) in enumerate(files):
            if archive is not None:
                path = os.path.join(folder, "in%05d%s" % (index, os.path.splitext(name)[1]))
                with archive.open(name) as member, open(path, "wb") as out:
                    out.write(member.read())
            else:
                path = os.path.join(package["root"], name)
            jobs.append((path, os.path.join(folder, "out%05d.wav" % index)))
        rates = decode(build, jobs, recipe.LONGEST_DECODED_SECONDS)
        taken = {}
        rng = np.random.default_rng(int(hashlib.sha1(source.encode()).hexdigest()[:8], 16))
        for (name, (label, mode, group)), (path, target) in zip(files, jobs):
            if path not in rates:
                continue
            audio = read_wav(target)
            os.remove(target)
            if archive is not None:
                os.remove(path)
            digest = audio_hash(audio)
            if digest in seen or len(audio) < 16:
                continue
            seen.add(digest)
            audio = to_common_rate(audio, rates[path])
            if mode in ("shot", "speech"):
                audio = trim_silence(trim_start(audio))
                if mode == "speech":
                    audio = first_syllable(audio)
                if len(audio) > 6.5 * RATE:
                    audio = fade_out(audio[:int(6.5 * RATE)], 0.3)
                pieces = [audio] if len(audio) > 0.04 * RATE else []
            else:
                pieces = windows(audio, rng, recipe.WINDOWS_PER_FILE[mode], mode == "loop")
            for piece in pieces:
                if np.max(np.abs(piece)) < 1e-3:
                    continue
                taken.setdefault(label, []).append((piece, group(name), name))
        for label, items in sorted(taken.items()):
            cap = package.get("cap", recipe.PACKAGE_CAP)
            if len(items) > cap:  # spread over the package's folders rather than its first ones
                items = [items[int(i * len(items) / cap)] for i in range(cap)]
            for piece, group, name in items:
                path = manifest.new_path(source)
                write_wav(path, sample_pack_level(piece, source + "/" + os.path.basename(path)))
                manifest.add(path, label, "%s/%s" % (source, group), source, "real",
                             "sound %s" % os.path.splitext(os.path.basename(name))[0])
                if label == "Texture FX":
                    beds.append((path, source))
        if archive is not None:
            archive.close()
    return beds


def collect_fonts_as_textures(manifest, temp):
    """The vinyl noises of calf-plugins (one sampled noise per sound font), held a few seconds: Texture FX."""
    for font in sorted(os.listdir(recipe.CALF_FONTS)) if os.path.isdir(recipe.CALF_FONTS) else []:
        if font.lower().endswith(".sf2"):
            events, plan, t = [(0.0, bytes([0xC0, 0]))], [], 0.5
            for note, seconds in ((60, 4.0), (48, 3.0), (72, 2.5), (55, 3.5)):
                events += [(t, bytes([0x90, note, 100])), (t + seconds, bytes([0x80, note, 0]))]
                plan.append((t, seconds + 0.3, "Texture FX", "calf/%s" % font, "noise %s %d" % (font[:-4], note)))
                t += seconds + 2.0
            render_plans(manifest, temp, [("calf_" + font[:-4], events, plan)], os.path.join(recipe.CALF_FONTS, font),
                         "calf", "real", "calf")
    # A noise whose sample does not loop ends early: under a second it is no bed.
    manifest.rows = [row for row in manifest.rows if row["source"] != "calf" or len(read_wav(row["path"])) >= RATE]


def collect_recorded_risers(manifest, beds, build, temp):
    """Risers made as producers make them from recorded material: recorded cymbals and crashes played
    backwards, and recorded noise beds under a rising band-pass sweep. Each keeps its material's source, so
    a held-out source takes its risers with it."""
    rng = np.random.default_rng(6601)
    cymbals = [row for row in manifest.rows if row["label"] == "Cymbal" and row["source"] in recipe.RISER_CYMBAL_SOURCES]
    cymbals = [cymbals[i] for i in sorted(rng.choice(len(cymbals), size=min(recipe.REVERSED_CYMBALS, len(cymbals)),
                                                      replace=False))] if cymbals else []
    # The kits' own files may be FLAC or of other rates: decoded by the program's readers.
    jobs = [(row["path"], os.path.join(temp, "cymbal%04d.wav" % index)) for index, row in enumerate(cymbals)]
    rates = decode(build, jobs, 30.0)
    made = []
    for row, (path, target) in zip(cymbals, jobs):
        if path not in rates:
            continue
        audio = to_common_rate(read_wav(target), rates[path])
        os.remove(target)
        if len(audio) > 0.8 * RATE:
            made.append((reversed_swell(audio, rng), row["source"], "reversed " + row["name"]))
    beds = [beds[i] for i in sorted(rng.choice(len(beds), size=min(recipe.SWEPT_BEDS, len(beds)), replace=False))] \
        if beds else []
    for path, source in beds:
        made.append((swept_band(read_wav(path), rng), source, "swept bed"))
    for audio, source, name in made:
        path = manifest.new_path("risers")
        write_wav(path, sample_pack_level(audio, path))
        manifest.add(path, "Riser FX", "%s/risers/%d" % (source, len(manifest.rows) // 8), source, "real", name)


def collect(work, build):
    temp = os.path.join(work, "render")
    os.makedirs(temp, exist_ok=True)
    manifest = Manifest(work)
    steps = [("hydrogen", lambda: collect_hydrogen(manifest, False)),
             ("hydrogen effects", lambda: collect_hydrogen(manifest, True)),
             ("lmms", lambda: collect_lmms(manifest)),
             ("avldrums", lambda: collect_avldrums(manifest, temp)),
             ("freepats", lambda: collect_freepats(manifest)),
             ("calf", lambda: collect_fonts_as_textures(manifest, temp))]
    for source in recipe.SOUND_FONTS:
        steps += [(source, lambda source=source: collect_gm(manifest, temp, source)),
                  (source + " strums", lambda source=source: collect_strums(manifest, temp, source))]
    steps += [("gm-gs", lambda: collect_gs(manifest, temp)), ("mma", lambda: collect_loops(manifest, temp)),
              ("voice", lambda: collect_voices(manifest, temp))]
    beds = []
    steps += [("packages", lambda: beds.extend(collect_packages(manifest, build, temp))),
              ("synth", lambda: collect_synth(manifest)), ("kit loops", lambda: collect_kit_loops(manifest)),
              ("risers", lambda: collect_recorded_risers(manifest, beds, build, temp))]
    for name, step in steps:
        started = time.monotonic()
        step()
        print("  %-20s %6d sounds  %6.0f s" % (name, len(manifest.rows), time.monotonic() - started), flush=True)
    with open(os.path.join(work, "manifest.json"), "w") as out:
        json.dump(manifest.rows, out, indent=0)
    counts = {}
    for row in manifest.rows:
        counts[(row["label"], row["kind"])] = counts.get((row["label"], row["kind"]), 0) + 1
    for key in sorted(counts):
        print("  %-12s %-9s %5d" % (key[0], key[1], counts[key]))
    by_source = {}
    for row in manifest.rows:
        by_source[row["source"]] = by_source.get(row["source"], 0) + 1
    print("  " + ", ".join("%s %d" % item for item in sorted(by_source.items())))
    print("collected %d sounds" % len(manifest.rows))


# ----------------------------------------------------------------------------------------------- features

def tool_path(build):
    return os.path.join(build, "MeriduneSampleFeatures")


# Variants per sound (SampleVariants.h) by kind: recorded sounds get the most.
VARIANTS = {"real": 8, "rendered": 2, "synth": 0}
WORKERS = 2  # tool processes and training folds run side by side (--workers)


def run_tool(build, arguments, lines):
    """Runs the tool over the lines split between WORKERS processes; returns its output lines."""
    chunks = [lines[i::WORKERS] for i in range(WORKERS)]

    def run(chunk):
        result = subprocess.run([tool_path(build)] + arguments, input="".join(chunk).encode(),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        return result.stdout.decode().splitlines()

    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        return [line for output in pool.map(run, chunks) for line in output]


def parse_features(lines):
    found = {}
    for line in lines:
        fields = line.split("\t")
        if len(fields) == 38 and fields[1] != "-":
            found[fields[0]] = (float(fields[1]), [float(v) for v in fields[2:]])
    return found


def extract_features(work, build):
    rows = json.load(open(os.path.join(work, "manifest.json")))
    found = parse_features(run_tool(build, ["features"], [row["path"] + "\n" for row in rows]))
    kept = []
    for row in rows:
        item = found.get(row["path"])
        if item is not None and item[0] <= LONGEST_ANALYSED_SECONDS:  # else unreadable, or too long to analyse
            kept.append(dict(row, seconds=item[0], features=item[1]))

    jobs = ["%s\t%d\t%d\n" % (row["path"], int(hashlib.sha1(row["path"].encode()).hexdigest()[:10], 16),
                                 VARIANTS[row["kind"]]) for row in kept if VARIANTS[row["kind"]] > 0]
    by_path = {row["path"]: row for row in kept}
    variants = []
    for path, (seconds, features) in sorted(parse_features(run_tool(build, ["variants"], jobs)).items()):
        original = by_path[path.rsplit("#", 1)[0]]
        if seconds <= LONGEST_ANALYSED_SECONDS:
            variants.append(dict(original, path=path, kind="augmented", seconds=seconds, features=features))
    with open(os.path.join(work, "features.json"), "w") as out:
        json.dump(kept + variants, out)
    print("features of %d of %d sounds and %d variants" % (len(kept), len(rows), len(variants)))


# ----------------------------------------------------------------------------------------------- training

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
            if x_val is not None and (epoch % 10 == 9 or epoch == epochs - 1):
                accuracy = float(np.mean(self.predict(x_val).argmax(axis=1) == y_val))
                if accuracy >= best:
                    best, best_state = accuracy, ([w.copy() for w in self.w], [b.copy() for b in self.b])
        if best_state is not None:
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


EPOCHS = 70
SEED = 1313
# Inputs that tell the source rather than the sound: the file's level (sample packs normalise, renders and
# multi-velocity kits do not) and its stereo image (a kit's panning, a synthesiser's chorus). Their
# deviation in the model is so large that the network sees them as 0, so it learns from the rest.
IGNORED_INPUTS = ("peak", "rms", "stereoBias", "stereoWidth")
IGNORED_INPUT_STD = 1.0e6


DRUM_CLASSES = ("Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Tom", "Cymbal", "Tonal Perc")
RECORDED_WEIGHT = 2.0
RECORDED_DRUM_WEIGHT = 3.0
SOURCE_SHARE_EXPONENT = 0.5


def row_weights(rows, y):
    """Training weight of every row: classes balanced (square root of their share), recorded sounds and their
    variants above rendered and synthetic ones (they are what users' libraries hold), recorded drums above
    other recorded sounds (kit choice rests on them), and within a class a large recorded source's share
    reduced so that it does not outweigh the other sources of that class."""
    counts = np.bincount(y, minlength=len(recipe.CLASS_NAMES)).astype(np.float64)
    class_weights = (counts.sum() / np.maximum(counts, 1.0) / len(counts)) ** 0.5
    recorded = np.array([r["source"] in recipe.RECORDED_SOURCES for r in rows])
    weights = class_weights[y] * np.where(recorded, RECORDED_WEIGHT, 1.0)
    # Spoken letters and words teach Vocal at a lower weight, so that Vocal does not come to mean speech.
    weights *= np.array([recipe.SOURCE_WEIGHTS.get(r["source"], 1.0) for r in rows])
    drum = np.isin(y, [recipe.CLASS_NAMES.index(name) for name in DRUM_CLASSES])
    weights[recorded & drum] *= RECORDED_DRUM_WEIGHT
    if SOURCE_SHARE_EXPONENT > 0:
        cells = {}
        for index, row in enumerate(rows):
            if recorded[index]:
                cells.setdefault((y[index], row["source"]), []).append(index)
        for label in sorted(set(key[0] for key in cells)):
            members = [np.array(v) for k, v in cells.items() if k[0] == label]
            before = sum(weights[m].sum() for m in members)
            for m in members:
                weights[m] *= float(len(m)) ** -SOURCE_SHARE_EXPONENT
            after = sum(weights[m].sum() for m in members)
            for m in members:  # the class keeps its recorded weight: only its sources' shares move
                weights[m] *= before / after
    return weights


def fit_model(rows, seed):
    """A network trained on the rows (fixed epochs, no early stop), with its input normalisation."""
    index_of = {name: i for i, name in enumerate(recipe.CLASS_NAMES)}
    x = np.array([r["features"] for r in rows])
    y = np.array([index_of[recipe.fold(r["label"])] for r in rows])
    mean, std = x.mean(axis=0), x.std(axis=0)
    std[std < 1e-6] = 1.0
    for name in IGNORED_INPUTS:
        mean[FEATURE_NAMES.index(name)], std[FEATURE_NAMES.index(name)] = 0.0, IGNORED_INPUT_STD
    weights = row_weights(rows, y)
    network = Network(seed=seed)
    network.fit((x - mean) / std, y, weights, None, None, seed=seed + 1, epochs=EPOCHS, batch=256, rate=0.004,
                dropout=0.1, noise=0.05)
    return network, mean, std


def fit_fold(arguments):
    rows, seed = arguments
    return fit_model(rows, seed)


def named(rows, own_names):
    """The rows with their own names, or with neutral names so that the audio alone decides."""
    return [dict(r, name=r["name"] if own_names else "sample%05d" % i) for i, r in enumerate(rows)]


def score(rows, answers):
    """(correct, total) per class and overall, for recorded rows and all rows."""
    table = {"recorded": {}, "all": {}}
    for row, answer in zip(rows, answers):
        truth = recipe.fold(row["label"])
        hit = int(recipe.fold(answer[0]) == truth)
        for part in ("recorded", "all") if row["source"] in recipe.RECORDED_SOURCES else ("all",):
            total, correct = table[part].get(truth, (0, 0))
            table[part][truth] = (total + 1, correct + hit)
    return table


def merge(tables):
    out = {"recorded": {}, "all": {}}
    for table in tables:
        for part in out:
            for name, (t, c) in table[part].items():
                total, correct = out[part].get(name, (0, 0))
                out[part][name] = (total + t, correct + c)
    return out


def summary(table):
    """Overall accuracy, per-class accuracy and sample counts of a score table part."""
    total = sum(t for t, _ in table.values())
    correct = sum(c for _, c in table.values())
    return {"samples": total, "accuracy": round(correct / max(1, total), 4),
            "per_class": {name: {"samples": t, "accuracy": round(c / t, 4)}
                          for name, (t, c) in sorted(table.items(), key=lambda i: recipe.CLASS_NAMES.index(i[0]))}}


def print_table(title, per_source, pooled):
    print(title)
    for source, table in per_source.items():
        for part in ("recorded", "all"):
            if table[part] and (part == "all" or source in recipe.RECORDED_SOURCES):
                info = summary(table[part])
                print("  %-17s %-8s %5d  %.3f  %s" % (source, part, info["samples"], info["accuracy"], "  ".join(
                    "%s %.2f" % (name, v["accuracy"]) for name, v in info["per_class"].items())))
    for part in ("recorded", "all"):
        info = summary(pooled[part])
        print("  %-17s %-8s %5d  %.3f" % ("pooled", part, info["samples"], info["accuracy"]))
        for name, v in info["per_class"].items():
            print("      %-12s %5d  %.3f" % (name, v["samples"], v["accuracy"]))


def threshold_objective(pooled):
    recorded, everything = summary(pooled["recorded"]), summary(pooled["all"])
    classes = [v["accuracy"] for v in recorded["per_class"].values()]
    return recorded["accuracy"] + 0.5 * everything["accuracy"] + 0.5 * (min(classes) if classes else 0.0)


def train(work, build, output, verbose=False):
    rows = json.load(open(os.path.join(work, "features.json")))
    originals = [r for r in rows if r["kind"] != "augmented"]
    sources = sorted({r["source"] for r in rows})
    held = {source: [r for r in originals if r["source"] == source] for source in sources}

    # The shipped model before this run, scored the same way for comparison.
    landed = os.path.join(work, "landed.json")
    if os.path.isfile(output) and not os.path.isfile(landed):
        with open(output) as source_file, open(landed, "w") as out:
            out.write(source_file.read())

    # Leave one source out: each source in turn is held out whole (its sounds and their variants).
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        folds = dict(zip(sources, pool.map(fit_fold, [([r for r in rows if r["source"] != s], SEED) for s in sources])))
    print("trained %d folds" % len(folds))

    def decide_fold(source, confidence, margin, own_names):
        network, mean, std = folds[source]
        path = os.path.join(work, "fold-%s.json" % source)
        write_model(path, model_document(network, mean, std, confidence, margin, {}))
        return decide(build, path, named(held[source], own_names))

    def decide_folds(confidence, margin, own_names):
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            answers = dict(zip(sources, pool.map(lambda s: decide_fold(s, confidence, margin, own_names), sources)))
        return {source: score(held[source], answers[source]) for source in sources}, answers

    best = None
    for confidence in np.arange(0.20, 0.71, 0.075):
        for margin in (0.0, 0.04, 0.1, 0.18):
            tables, _ = decide_folds(confidence, margin, False)
            value = threshold_objective(merge(tables.values()))
            if best is None or value > best[0] + 1e-9:
                best = (value, float(confidence), float(margin))
    _, confidence, margin = best
    print("thresholds on the held-out sources: confidence %.2f, margin %.2f" % (confidence, margin))

    report = {}
    for own_names in (False, True):
        tables, answers = decide_folds(confidence, margin, own_names)
        pooled = merge(tables.values())
        key = "own_names" if own_names else "neutral_names"
        print_table("leave-one-source-out, %s:" % key.replace("_", " "), tables, pooled)
        report[key] = {"pooled": {part: summary(pooled[part]) for part in pooled},
                       "per_source": {source: {part: summary(t[part]) for part in t if t[part]}
                                      for source, t in tables.items()}}
        if verbose and not own_names:
            for source in sources:
                for row, answer in zip(held[source], answers[source]):
                    if recipe.fold(row["label"]) != recipe.fold(answer[0]) and row["source"] in recipe.RECORDED_SOURCES:
                        print("      %-10s -> %-10s (net %-10s) %s" % (recipe.fold(row["label"]), answer[0], answer[1],
                                                                    row["path"][-60:]))

    if os.path.isfile(landed):
        tables = {source: score(held[source], decide(build, landed, named(held[source], False))) for source in sources}
        pooled = merge(tables.values())
        print_table("the landed model on the same sounds (neutral names; it trained on some of them):", tables, pooled)
        report["landed_model_neutral_names"] = {"pooled": {part: summary(pooled[part]) for part in pooled}}

    network, mean, std = fit_model(rows, SEED)
    metadata = {"sources": sources, "recorded_sources": recipe.RECORDED_SOURCES,
                "licences": {source: recipe.LICENCES[source] for source in sources if source in recipe.LICENCES},
                "samples": {"sounds": len(originals), "variants": len(rows) - len(originals)},
                "seed": SEED, "epochs": EPOCHS, "variants_per_sound": VARIANTS,
                "weights": {"recorded": RECORDED_WEIGHT, "recorded_drums": RECORDED_DRUM_WEIGHT,
                            "source_share_exponent": SOURCE_SHARE_EXPONENT},
                "threshold_choice": "leave-one-source-out scores of the scan's decision, neutral names",
                "leave_one_source_out": report}
    write_model(output, model_document(network, mean, std, confidence, margin, metadata))
    print("wrote %s (%d bytes)" % (output, os.path.getsize(output)))


def main():
    global WORKERS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "classifier-data"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--output", default=os.path.join(ROOT, "resources", "meridune_sample_content_model.json"))
    parser.add_argument("--verbose", action="store_true", help="list every held-out mistake")
    parser.add_argument("--stage", choices=["collect", "features", "train", "all"], default="all")
    parser.add_argument("--workers", type=int, default=WORKERS, choices=range(1, 5),
                        help="processes side by side, one thread each (default %(default)s)")
    args = parser.parse_args()
    WORKERS = args.workers
    os.makedirs(args.work, exist_ok=True)
    for stage, run in (("collect", lambda: collect(args.work, args.build)),
                       ("features", lambda: extract_features(args.work, args.build)),
                       ("train", lambda: train(args.work, args.build, args.output, args.verbose))):
        if args.stage in (stage, "all"):
            started = time.monotonic()
            run()
            print("%s: %.0f s" % (stage, time.monotonic() - started), flush=True)


if __name__ == "__main__":
    main()
