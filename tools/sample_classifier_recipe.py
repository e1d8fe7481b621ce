"""Manifest recipe of the sample-classifier training: where every labelled sound comes from.

Sources (all Debian packages, installed by tools/install-classifier-training-deps.sh):
  hydrogen   one-shots of the Hydrogen drum kits (hydrogen-drumkits, hydrogen-data), labelled from the kit's
             instrument names
  lmms       one-shots and loops of lmms-common, labelled from their folder and file names
  gm         General MIDI sounds of fluid-soundfont-gm rendered with fluidsynth (drum kits and melodic programs)
  loops      mma grooves rendered with fluidsynth
  voice      words spoken by espeak-ng
  synth      sounds synthesised here for thin classes (808 bass, impacts, risers, textures)

"Real" sounds are the recorded samples shipped as files (hydrogen, lmms); the held-out figures are reported
for them separately.
"""

import re

CLASS_NAMES = [
    "Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Tom", "Cymbal", "Tonal Perc", "808 Bass",
    "Tonal Bass", "Impact FX", "Riser FX", "Texture FX", "Vocal", "Tonal", "Loop",
]

# Fine content types the classifier never proposes, folded onto the class of the same category.
FOLD = {"Shaker": "Closed Hat", "Tambourine": "Closed Hat", "Rim": "Snare", "Noise Perc": "Tonal Perc",
        "Ambience": "Texture FX"}


def fold(label):
    return FOLD.get(label, label)


# Hydrogen instrument names: the first pattern that matches decides; None skips the instrument.
HYDROGEN_RULES = [
    (r"^sample:|^\d+$|^main$|^$|zap|^fx$|click|whistle|hi hat free|swish|choke|flink|waterglass|redo|cajon", None),
    (r"semi-?open|^side o?hh$", None),
    (r"^bell$", "Cymbal"),
    (r"snare roll", None),
    (r"side ?stick|rim ?click|^stick$|\bstick\b", "Rim"),
    (r"snare", "Snare"),
    (r"kick|bass ?drum|bassdrum", "Kick"),
    (r"clap|finger snap", "Clap"),
    (r"(hat|hh).*(semi|open|op\b|ohh)|open ?(hh|hat)|side ohh", "Open Hat"),
    (r"(hat|hh).*(closed|cl\b|pedal|pd\b)|closed ?(hh|hat)|pedal ?(hh|hat)|side hh|hat low|hat closed|hat ring", "Closed Hat"),
    (r"maraca|shaker", "Shaker"),
    (r"tambourine", "Tambourine"),
    (r"ride|crash|splash|china|cymbal|paiste bell", "Cymbal"),
    (r"dununba.*head|sangban.*head|kenkeni.*head|tom", "Tom"),
    (r"cowbell|conga|bongo|clave|woodblock|agogo|djembe|bell|^drum \d$", "Tonal Perc"),
]

# lmms-common files: (folder, file-name pattern, label); the first match decides, None skips.
LMMS_RULES = [
    ("drums", r"^(bassdrum|kick)", "Kick"),
    ("drums", r"^(snare_rim|rim|sidestick|nasty_rim)", "Rim"),
    ("drums", r"^(snare|nasty_snare)", "Snare"),
    ("drums", r"^clap", "Clap"),
    ("drums", r"^hihat_(closed|foot)", "Closed Hat"),
    ("drums", r"^hihat_open", "Open Hat"),
    ("drums", r"^shaker", "Shaker"),
    ("drums", r"^(crash|ride)", "Cymbal"),
    ("drums", r"^tom", "Tom"),
    ("drums", r"^(clav|wood)", "Tonal Perc"),
    ("drums", r".", None),
    ("beats", r"hihat", "Closed Hat"),
    ("beats", r"kick", "Kick"),
    ("beats", r"snare", "Snare"),
    ("beats", r".", "Loop"),
    ("bassloops", r".", "Loop"),
    ("basses", r"pluck", "Tonal"),
    ("basses", r".", "Tonal Bass"),
    ("instruments", r"bassslap", "Tonal Bass"),
    ("instruments", r".", "Tonal"),
    ("latin", r".", "Tonal"),
    ("stringsnpads", r"chorus|choir", "Vocal"),
    ("stringsnpads", r".", "Tonal"),
    ("effects", r"explode", "Impact FX"),
    ("effects", r"filter_sweep|warp", "Riser FX"),
    ("effects", r"wind_chimes|chroma", "Texture FX"),
    ("misc", r"applause|crowd", "Texture FX"),
    ("misc", r"dong|ping|metronome", "Tonal Perc"),
    ("misc", r"^hit", "Impact FX"),
    ("misc", r"breath", "Vocal"),
]

# General MIDI percussion notes (bank 128) and their labels.
GM_DRUM_NOTES = {
    35: "Kick", 36: "Kick", 37: "Rim", 38: "Snare", 39: "Clap", 40: "Snare", 41: "Tom", 42: "Closed Hat",
    43: "Tom", 44: "Closed Hat", 45: "Tom", 46: "Open Hat", 47: "Tom", 48: "Tom", 49: "Cymbal", 50: "Tom",
    51: "Cymbal", 52: "Cymbal", 53: "Cymbal", 54: "Tambourine", 55: "Cymbal", 56: "Tonal Perc", 57: "Cymbal",
    59: "Cymbal", 60: "Tonal Perc", 61: "Tonal Perc", 62: "Tonal Perc", 63: "Tonal Perc", 64: "Tonal Perc",
    65: "Tonal Perc", 66: "Tonal Perc", 67: "Tonal Perc", 68: "Tonal Perc", 69: "Shaker", 70: "Shaker",
    75: "Tonal Perc", 76: "Tonal Perc", 77: "Tonal Perc",
}
# Drum kits of the sound font (bank 128 programs).
GM_DRUM_KITS = [0, 8, 16, 24, 25, 32, 40, 48]
GM_DRUM_VELOCITIES = [50, 90, 124]

# Melodic General MIDI programs: (program, label, lowest note, highest note, note seconds).
GM_PROGRAMS = [
    (0, "Tonal", 48, 84, 1.6), (2, "Tonal", 48, 84, 1.2), (4, "Tonal", 48, 84, 1.4), (6, "Tonal", 52, 84, 0.9),
    (16, "Tonal", 48, 79, 1.4), (19, "Tonal", 48, 79, 1.8), (24, "Tonal", 45, 76, 1.4), (27, "Tonal", 45, 76, 1.0),
    (29, "Tonal", 40, 72, 1.2), (40, "Tonal", 55, 88, 1.6), (48, "Tonal", 48, 84, 2.0), (56, "Tonal", 52, 82, 1.0),
    (61, "Tonal", 48, 76, 1.0), (65, "Tonal", 48, 76, 1.2), (73, "Tonal", 60, 91, 1.2), (80, "Tonal", 48, 84, 1.2),
    (81, "Tonal", 48, 84, 0.8), (88, "Tonal", 48, 79, 2.5), (89, "Tonal", 48, 79, 2.5), (95, "Tonal", 48, 79, 2.5),
    (8, "Tonal Perc", 60, 96, 0.5), (11, "Tonal Perc", 53, 89, 0.6), (12, "Tonal Perc", 48, 84, 0.4),
    (13, "Tonal Perc", 60, 96, 0.3), (14, "Tonal Perc", 60, 77, 1.2), (112, "Tonal Perc", 60, 84, 0.6),
    (113, "Tonal Perc", 60, 84, 0.4), (114, "Tonal Perc", 52, 84, 0.6), (115, "Tonal Perc", 52, 84, 0.3),
    (116, "Tom", 36, 60, 0.8), (117, "Tom", 36, 60, 0.6), (118, "Tom", 36, 64, 0.5),
    (32, "Tonal Bass", 28, 52, 1.2), (33, "Tonal Bass", 28, 52, 1.2), (34, "Tonal Bass", 28, 52, 1.0),
    (35, "Tonal Bass", 28, 52, 1.4), (36, "Tonal Bass", 28, 52, 0.8), (38, "Tonal Bass", 28, 52, 1.0),
    (39, "Tonal Bass", 28, 52, 1.2), (87, "Tonal Bass", 28, 52, 1.0),
    (52, "Vocal", 48, 76, 1.6), (53, "Vocal", 48, 76, 1.4), (54, "Vocal", 48, 76, 1.6),
    (119, "Riser FX", 48, 72, 2.5),
    (122, "Texture FX", 48, 72, 4.0), (123, "Texture FX", 60, 84, 3.0), (125, "Texture FX", 48, 72, 4.0),
    (126, "Texture FX", 48, 72, 4.0), (127, "Impact FX", 36, 60, 1.5),
]
GM_NOTES_PER_PROGRAM = 8

# mma grooves rendered as loops (two bars each, at three tempos).
MMA_GROOVES = [
    "50sRock", "60sRock", "8Beat", "Afro-Cuban", "Ballad", "BasicRock", "Bebop", "Beguine", "BigBand",
    "Bluegrass", "Blues", "Bolero", "BossaNova", "Broadway", "BubbleRock", "BVFunk", "Calypso", "ChaCha",
    "Charleston", "CountrySwing", "Dixie", "DSoul", "EasySwing", "Folk", "FolkRock", "Foxtrot", "HillCountry",
    "JazzCombo", "JazzRock", "Jive", "LFusion", "Mambo", "Merengue", "ModernJazz", "PopBallad", "Polka",
    "Quickstep", "RB", "Rhumba", "Rock-128", "RockBallad", "Salsa", "Samba", "ShuffleBoggie", "Ska",
    "SlowBlues", "SoftRock", "Son", "Strut", "Swing", "Tango", "Trance", "Twist", "WesternSwing", "Zydeco",
]
MMA_TEMPOS = [84, 108, 132]

# espeak-ng words and voices.
VOICE_WORDS = ["hey", "yeah", "one", "two", "go", "uh", "oh yeah", "come on", "drop", "check", "again",
               "alright", "ha", "wow", "let's go", "bass", "move", "stop", "clap your hands", "hello"]
VOICE_VARIANTS = ["en", "en+m1", "en+m3", "en+m5", "en+f1", "en+f3", "en+f4", "de", "fr", "es", "it", "en-us+m2"]

# Synthesised examples per thin class.
SYNTH_COUNTS = {"808 Bass": 140, "Impact FX": 110, "Riser FX": 110, "Texture FX": 110}


def hydrogen_label(name):
    text = name.strip().lower()
    for pattern, label in HYDROGEN_RULES:
        if re.search(pattern, text):
            return label
    return None


def lmms_label(folder, file_name):
    for rule_folder, pattern, label in LMMS_RULES:
        if rule_folder == folder and re.search(pattern, file_name.lower()):
            return label
    return None
