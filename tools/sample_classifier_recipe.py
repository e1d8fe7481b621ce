"""Manifest recipe of the sample-classifier training: where every labelled sound comes from.

Sources (all Debian packages, installed by tools/install-classifier-training-deps.sh), one cross-validation
fold each; "recorded" sources are collections of recorded sample files or recorded kits:

  hydrogen          recorded  Hydrogen drum kits (hydrogen-drumkits, hydrogen-data), labelled from the kits'
                              instrument names: Kick, Snare, Clap, hats, Tom, Cymbal, Tonal Perc
  hydrogen-effects  recorded  the effect kit of hydrogen-drumkits-effects (acoustic guitar strums): Tonal
  lmms              recorded  one-shots and loops of lmms-common, labelled from folder and file names: drums,
                              Loop (every file of beats/ and bassloops/), Tonal Bass, Tonal, Vocal (a breath)
                              and a few effects
  avldrums          recorded  the two acoustic kits of avldrums.lv2-soundfont (fluidsynth, many velocities),
                              labelled by the kits' own note map: Kick, Snare, Rim, Clap, hats, Tom, Cymbal,
                              Tambourine, Shaker, cowbell (Tonal Perc)
  freepats          recorded  the GUS patches of freepats (decoded here): drums by note as General MIDI,
                              instruments by program family (zones in the family's register): Tonal,
                              Tonal Perc, Tonal Bass, Tom
  gm-fluid          rendered  fluid-soundfont-gm with fluidsynth: drum kits by note, melodic programs by family,
                              strummed guitar chords (Tonal)
  gm-csound         rendered  csound-soundfont (sf_GMbank), the same notes and programs
  gm-musescore      rendered  musescore-general-soundfont-lossless, the same notes and programs
  gm-gs             rendered  fluid-soundfont-gs: its sound-effect programs: Texture FX, Impact FX, Vocal
                              (laughing, screaming)
  mma               rendered  mma grooves rendered with fluidsynth: Loop
  voice             synthetic words spoken by espeak-ng: Vocal

Vocal is a voice as a sample pack holds it: words, shouts, laughs, breaths. A held choir or "ooh" note of a
keyboard program (General MIDI 52 to 54, in the fonts and in freepats) is a pad, so Tonal: as Vocal it taught
the network that any held breathy note (flute, oboe, horn, organ, a soft cymbal's hum) is a voice.
  hedgewars         recorded  hedgewars-data: the shouts and calls of its voice packs (Vocal), a few explosions
                              and impacts (Impact FX), windows of its music with dense onsets (Loop)
  megaglest         recorded  megaglest-data: the acknowledgements and selection calls of its human units: Vocal
  wesnoth           recorded  wesnoth-1.16-data: human, dwarf, elf and orc cries, laughs and groans: Vocal
  klettres          recorded  klettres-data, spoken letters and syllables of many languages: Vocal
  ktuberling        recorded  ktuberling-data, spoken words of many languages: Vocal
  qabcs             recorded  qabcs-data, spoken letters and words: Vocal
                              The three speech sources are cut after their first syllable and weigh half
                              (SOURCE_WEIGHTS), so that Vocal does not come to mean speech.
  0ad               recorded  0ad-data (read from the game's zip archive): arrow, weapon, shield and
                              destruction impacts (Impact FX), windows of its ambiences (Texture FX)
  wordwarvi         recorded  wordwarvi-sound: metal and stone bangs, explosions, slams (Impact FX), shouts (Vocal)
  lugaru            recorded  lugaru-data: heavy impacts, thuds, breaks (Impact FX), whooshes (Riser FX), wind
                              and fire (Texture FX windows)
  redeclipse        recorded  redeclipse-data: ambiences of wind, water, rain, machines and hums cut into 2-4 s
                              windows (Texture FX), explosions, thuds and debris (Impact FX), a whizz (Riser FX),
                              voices and announcer (Vocal), windows of its music with dense onsets (Loop)
  calf              recorded  the vinyl noises of calf-plugins (crackle, crinkle, hum, motor, noise, rumble,
                              static), held a few seconds: Texture FX
  horgand           recorded  horgand-data's three bass recordings: Tonal Bass
  gm-generaluser    rendered  the GeneralUser GS bank of minuet-data, as the other fonts, with its eleven drum kits
                              at four velocities (soft cymbal layers too) and its bass programs (General MIDI 32
                              to 39) at sixteen pitches and four velocities
Risers made of recorded material (recorded cymbals played backwards, recorded noise beds under a rising
band-pass) belong to the source of their material (hydrogen, avldrums, 0ad, redeclipse, lugaru). One clip
shipped by two packages (or twice by one) is used once: the first package in PACKAGE_SOURCES' order keeps it
(a hash of its decoded audio). Every sound is brought to 44.1 kHz; the variants band-limit every class alike.

  synth             synthetic sounds made by the training script: 808 Bass, Tonal Bass, Impact FX, Riser FX,
                              Texture FX (pads, drones, noise beds, vinyl and field-like noises)
  kit-loops         synthetic loops assembled from the recorded one-shots of many kits at many tempos: Loop
"""

import os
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
    # beats: patterns, also those of one drum (rave_hihat, rave_kick, rave_snare: 2.7 s, many hits).
    ("beats", r".", "Loop"),
    ("bassloops", r".", "Loop"),
    ("basses", r"pluck", "Tonal"),
    ("basses", r".", "Tonal Bass"),
    ("instruments", r"bassslap", "Tonal Bass"),
    ("instruments", r".", "Tonal"),
    ("latin", r".", "Tonal"),
    # pads, choir pads and bell choirs alike: held pitched notes.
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
    (52, "Tonal", 48, 76, 1.6), (53, "Tonal", 48, 76, 1.4), (54, "Tonal", 48, 76, 1.6),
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
SYNTH_COUNTS = {"808 Bass": 260, "Tonal Bass": 200, "Impact FX": 200, "Riser FX": 200, "Texture FX": 260}
# Loops assembled from recorded one-shots: count, tempo range.
KIT_LOOPS = 240
KIT_LOOP_TEMPOS = (70, 175)

RECORDED_SOURCES = ["hydrogen", "hydrogen-effects", "lmms", "avldrums", "freepats", "hedgewars", "megaglest",
                    "wesnoth", "klettres", "ktuberling", "qabcs", "0ad", "wordwarvi", "lugaru", "redeclipse", "calf",
                    "horgand"]

# Every source's Debian package(s) and licence (from the packages' copyright files).
LICENCES = {
    "hydrogen": "hydrogen-drumkits, hydrogen-data: GPL-2+, GPL-2, CC-BY-3.0, CC0 (per kit)",
    "hydrogen-effects": "hydrogen-drumkits-effects: GPL-2+, CC-BY-3.0 (per kit)",
    "lmms": "lmms-common: GPL-2+",
    "avldrums": "avldrums.lv2-soundfont: GPL-2+",
    "freepats": "freepats: GPL-2+",
    "gm-fluid": "fluid-soundfont-gm: MIT",
    "gm-gs": "fluid-soundfont-gs: MIT",
    "gm-csound": "csound-soundfont: LGPL-2.1+",
    "gm-musescore": "musescore-general-soundfont-lossless: MIT",
    "gm-generaluser": "minuet-data (GeneralUser GS 1.47 sound font): GPL-2+ or GPL-3 (the package's licence)",
    "mma": "mma: GPL-2+",
    "voice": "espeak-ng: GPL-3+",
    "hedgewars": "hedgewars-data: sounds GFDL-1.3 and CC-BY-SA-3.0, music GPL-2",
    "megaglest": "megaglest-data: CC-BY-SA-3.0",
    "wesnoth": "wesnoth-1.16-data: GPL-2+",
    "klettres": "klettres-data: GPL-2+",
    "ktuberling": "ktuberling-data: GPL-2+",
    "qabcs": "qabcs-data: GPL-3+",
    "0ad": "0ad-data: CC-BY-SA-3.0",
    "wordwarvi": "wordwarvi-sound: CC-BY-SA-3.0",
    "lugaru": "lugaru-data: CC-BY-SA-3.0, CC-BY-SA-4.0",
    "redeclipse": "redeclipse-data: CC-BY-SA-3.0, CC-BY-3.0 (per sound)",
    "calf": "calf-plugins: LGPL-2+",
    "horgand": "horgand-data: GPL-2",
    "synth": "made by the training script",
    "kit-loops": "assembled by the training script from the one-shots above",
}

# Sources whose weight in training is lowered: spoken letters and words (Vocal is not "speech").
SOURCE_WEIGHTS = {"klettres": 0.5, "ktuberling": 0.5, "qabcs": 0.5}

# Recorded sounds of game and teaching packages. Each rule: (pattern over the path under "root", or over the
# member name inside "zip", label, mode); the first match decides, None skips. Modes: "shot" (one sound,
# silence trimmed, at most 6.5 s), "speech" (a word cut after its first syllable), "texture" (2 to 4 s
# windows of a long sound), "loop" (2 to 4 s windows with at least three onsets a second). "cap" is the most
# sounds of one label a source gives (spread over its files); "group" tells the variants' group of a file.
NON_HUMAN_UNITS = (r"air_pyramid|chicken|ibis|obelisk|pyramid|scarab|snake|sphinx|temple|camp|farm|beehive|bull|"
                   r"campfire|golem|tent|teepee|reed|thunderbird|totem|tower|behemoth|daemon|dragon|energy|library|"
                   r"guild|cow|tree|house|valhalla|sow|elephant|flying|minaret|palace|sheep|ballista|ram|catapult|"
                   r"pillar|school|forum|formation|aerodrome|airship|barracks|battle_machine|castle|ornithopter|pig|"
                   r"technodrome|blacksmith|mead|bone|horse|eagle")
PACKAGE_SOURCES = {
    "hedgewars": {"package": "hedgewars-data", "root": "/usr/share/games/hedgewars/Data", "cap": 450, "rules": [
        (r"^Sounds/voices/", "Vocal", "shot"),
        (r"^Sounds/(explosion|grenadeimpact|mineimpact|graveimpact|melonimpact|airmine_impact)\.", "Impact FX", "shot"),
        (r"^Music/", "Loop", "loop")]},
    "megaglest": {"package": "megaglest-data", "root": "/usr/share/games/megaglest/techs/megapack", "cap": 350,
                  "rules": [(r"(%s)" % NON_HUMAN_UNITS, None, None),
                            (r"_(ack|select)\d*\.(wav|ogg)$", "Vocal", "shot")]},
    "wesnoth": {"package": "wesnoth-1.16-data", "root": "/usr/share/games/wesnoth/1.16/data", "rules": [
        (r"/sounds/(human|human-female|human-old|dwarf|elf|orc|orc-small|goblin|mermaid|mermen)-(die|hit)", "Vocal", "shot"),
        (r"/sounds/(dwarf-laugh|groan|ugg|witches-laugh)\.", "Vocal", "shot")]},
    "klettres": {"package": "klettres-data", "root": "/usr/share/klettres", "cap": 200, "rules": [
        (r"/(alpha|syllab)/", "Vocal", "speech")]},
    "ktuberling": {"package": "ktuberling-data", "root": "/usr/share/ktuberling/sounds", "cap": 200, "rules": [
        (r".", "Vocal", "speech")]},
    "qabcs": {"package": "qabcs-data", "root": "/usr/share/qabcs/abcs", "cap": 200, "rules": [
        (r"/sounds/(alpha|words)/", "Vocal", "speech")]},
    "0ad": {"package": "0ad-data", "root": "/usr/share/games/0ad/mods/public", "zip": "public.zip", "cap": 160,
            "rules": [(r"^audio/attack/(impact|destruction)/", "Impact FX", "shot"),
                      (r"^audio/attack/siege/.*hit", "Impact FX", "shot"),
                      (r"^audio/ambient/weather/thunder", None, None),
                      (r"^audio/ambient/", "Texture FX", "texture")]},
    "wordwarvi": {"package": "wordwarvi-sound", "root": "/usr/share/wordwarvi/sounds", "rules": [
        (r"^(metalbang|stonebang)\d|explosion|flak_hit|new_ground_smack|bodyslam|thunder_short|^clang", "Impact FX", "shot"),
        (r"^(aaaah_it_burns|help_down_here|help_up_here|ooooof|ow_my_spine|woohoo|hohoho\.|nice_bank_shot|"
         r"fallingscreamhi|yay_santa)", "Vocal", "shot")]},
    "lugaru": {"package": "lugaru-data", "root": "/usr/share/games/lugaru/Sounds", "rules": [
        (r"^(HeavyImpact|Thud|MetalHit|Break|Broken|Clank\d|Land\d?|StaffBreak|StaffBody|StaffHead|WhooshHit)\.",
         "Impact FX", "shot"),
        (r"Whoosh\.ogg$", "Riser FX", "shot"),
        (r"^(Wind|DesertAmbient|Fire)\.", "Texture FX", "texture")]},
    "redeclipse": {"package": "redeclipse-data", "root": "/usr/share/games/redeclipse/data/sounds", "cap": 220,
                   "rules": [(r"^ambience/(.*/)?(door|switch|jumppad\d?|teleport|criticalcore)\.", None, None),
                             (r"^ambience/", "Texture FX", "texture"),
                             (r"^weapons/(.*/)?explode\d?\.|^weapons/(thud|thwack)\d?\.|^sfx/debris", "Impact FX", "shot"),
                             (r"^weapons/whizz", "Riser FX", "shot"),
                             (r"^(voice|announcer)/|^player/(pain|death)", "Vocal", "shot"),
                             (r"^music/", "Loop", "loop")]},
    "horgand": {"package": "horgand-data", "root": "/usr/share/horgand", "rules": [
        (r"^(Acoustic|Fender|Fretless)Bass\.wav$", "Tonal Bass", "shot")]},
}
PACKAGE_CAP = 400
WINDOWS_PER_FILE = {"texture": 3, "loop": 6}
LONGEST_DECODED_SECONDS = 60.0
CALF_FONTS = "/usr/share/calf/sf2"

# Risers of recorded material: how many recorded cymbals are played backwards (from these sources) and how
# many recorded texture windows are swept.
RISER_CYMBAL_SOURCES = ("hydrogen", "avldrums")
REVERSED_CYMBALS = 160
SWEPT_BEDS = 140

# Every kit of hydrogen-drumkits-effects (the rest of the Hydrogen kit folder is the "hydrogen" source).
HYDROGEN_EFFECT_KITS = {"belofilms_GuitarStrums": "Tonal"}

# Sound fonts rendered with fluidsynth: source name -> file.
SOUND_FONTS = {
    "gm-fluid": "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "gm-csound": "/usr/share/sounds/sf2/sf_GMbank.sf2",
    "gm-musescore": "/usr/share/sounds/sf2/MuseScore_General_Full.sf2",
    "gm-generaluser": "/usr/share/minuet/soundfonts/GeneralUser-v1.47.sf2",
}
# Where a font differs from GM_DRUM_KITS and GM_DRUM_VELOCITIES: GeneralUser GS has eleven drum kits, all
# but its SFX kit (56: sound effects on the drum notes) General MIDI kits.
GM_DRUM_KITS_OF_FONT = {"gm-generaluser": [0, 1, 8, 16, 24, 25, 26, 32, 40, 48]}
GM_DRUM_VELOCITIES_OF_FONT = {"gm-generaluser": [30, 64, 96, 127]}
# Extra programs of a font (tuples as GM_PROGRAMS) and notes per (font, program) where they differ from
# GM_NOTES_PER_PROGRAM: the GeneralUser basses (32 to 39) at sixteen pitches and four velocities.
GM_EXTRA_PROGRAMS = {"gm-generaluser": [(37, "Tonal Bass", 28, 52, 1.0)]}
GM_NOTES_OF_FONT = {("gm-generaluser", program): 16 for program in range(32, 40)}
AVL_KITS = ["/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2", "/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2"]
# The AVL kits are played by note on their single program. Their map is the kits' own (the sample names in
# the fonts), not General MIDI: 39 hand clap, 48 hi-hat swish (skipped), 50/52/58 choked cymbals, 54
# tambourine, 56 cowbell, 60 china, 61 maraca; there is no note 35.
AVL_NOTES = {36: "Kick", 37: "Rim", 38: "Snare", 39: "Clap", 40: "Snare", 41: "Tom", 42: "Closed Hat", 43: "Tom",
             44: "Closed Hat", 45: "Tom", 46: "Open Hat", 47: "Tom", 49: "Cymbal", 50: "Cymbal", 51: "Cymbal",
             52: "Cymbal", 53: "Cymbal", 54: "Tambourine", 55: "Cymbal", 56: "Tonal Perc", 57: "Cymbal",
             58: "Cymbal", 59: "Cymbal", 60: "Cymbal", 61: "Shaker"}
AVL_NOTE_NAMES = {36: "Kick", 37: "Side Stick", 38: "Snare", 39: "Hand Clap", 40: "Snare Edge", 41: "Floor Tom",
                  42: "Closed Hi-Hat", 43: "Floor Tom Edge", 44: "Pedal Hi-Hat", 45: "Tom", 46: "Semi-Open Hi-Hat",
                  47: "Tom Edge", 49: "Crash", 50: "Crash Choke", 51: "Ride", 52: "Ride Choke", 53: "Ride Bell",
                  54: "Tambourine", 55: "Splash", 56: "Cowbell", 57: "Crash 2", 58: "Crash 2 Choke",
                  59: "Ride Shank", 60: "China", 61: "Maraca"}
AVL_VELOCITIES = [24, 48, 72, 96, 112, 127]

# Strummed chords of the guitar programs (nylon to distortion): root notes with six-string voicings.
GUITAR_PROGRAMS = [24, 25, 26, 27, 28, 29, 30]
GUITAR_CHORDS = [(40, [0, 7, 12, 16, 19, 24]), (45, [0, 7, 12, 15, 19, 24]), (43, [0, 4, 7, 12, 16, 24]),
                 (50, [0, 7, 12, 16]), (52, [0, 7, 12, 15, 19, 24]), (48, [0, 4, 7, 12, 16]),
                 (41, [0, 7, 12, 16, 19, 24]), (47, [0, 7, 12, 15, 19])]

# fluid-soundfont-gs sound-effect programs: (bank, program, label).
GS_PRESETS = [
    (1, 122, "Texture FX"), (3, 122, "Texture FX"), (4, 122, "Texture FX"), (5, 122, "Texture FX"),
    (1, 125, "Texture FX"), (6, 125, "Texture FX"), (8, 125, "Texture FX"), (5, 124, "Texture FX"),
    (2, 122, "Impact FX"), (3, 124, "Impact FX"), (3, 126, "Impact FX"), (3, 127, "Impact FX"),
    (4, 125, "Impact FX"), (1, 126, "Vocal"), (2, 126, "Vocal"),
]

# freepats drum patches: General MIDI note -> label, where it differs from GM_DRUM_NOTES or adds to it
# (None skips clicks, whistles, rolls and other sounds of no class).
FREEPATS_DRUM_EXTRA = {25: None, 26: "Clap", 27: None, 31: "Rim", 32: None, 33: None, 34: None, 58: None,
                       71: None, 72: None, 73: None, 74: None, 78: None, 79: None, 80: None, 81: None,
                       82: "Shaker", 84: None}


GM_DRUM_NAMES = {
    35: "Acoustic Bass Drum", 36: "Bass Drum", 37: "Side Stick", 38: "Acoustic Snare", 39: "Hand Clap",
    40: "Electric Snare", 41: "Low Floor Tom", 42: "Closed Hi-Hat", 43: "High Floor Tom", 44: "Pedal Hi-Hat",
    45: "Low Tom", 46: "Open Hi-Hat", 47: "Low-Mid Tom", 48: "Hi-Mid Tom", 49: "Crash Cymbal", 50: "High Tom",
    51: "Ride Cymbal", 52: "Chinese Cymbal", 53: "Ride Bell", 54: "Tambourine", 55: "Splash Cymbal",
    56: "Cowbell", 57: "Crash Cymbal 2", 59: "Ride Cymbal 2", 60: "Hi Bongo", 61: "Low Bongo",
    62: "Mute Hi Conga", 63: "Open Hi Conga", 64: "Low Conga", 65: "High Timbale", 66: "Low Timbale",
    67: "High Agogo", 68: "Low Agogo", 69: "Cabasa", 70: "Maracas", 75: "Claves", 76: "Hi Wood Block",
    77: "Low Wood Block",
}
GM_FAMILIES = ["Piano", "Chromatic Percussion", "Organ", "Guitar", "Bass", "Strings", "Ensemble", "Brass", "Reed",
               "Pipe", "Synth Lead", "Synth Pad", "Synth Effects", "Ethnic", "Percussive", "Sound Effects"]


def gm_program_name(program):
    """A generic name of a General MIDI program (its family and number), as a sample's own name."""
    return "%s %d" % (GM_FAMILIES[program // 8], program)


def gm_program_label(program):
    """Label of a melodic General MIDI program by its family; None for programs of no class."""
    special = {14: "Tonal Perc", 47: None, 55: "Impact FX", 101: None, 102: None, 119: "Riser FX", 120: None,
               121: None, 122: "Texture FX", 123: None, 124: None, 125: "Texture FX", 126: "Texture FX",
               127: "Impact FX"}
    if program in special:
        return special[program]
    if 8 <= program <= 15:
        return "Tonal Perc"
    if 32 <= program <= 39:
        return "Tonal Bass"
    if 96 <= program <= 100:
        return "Texture FX"
    if 112 <= program <= 115:
        return "Tonal Perc"
    if 116 <= program <= 118:
        return "Tom"
    return "Tonal"


def freepats_drum_label(note):
    if note in FREEPATS_DRUM_EXTRA:
        return FREEPATS_DRUM_EXTRA[note]
    return GM_DRUM_NOTES.get(note)


def freepats_zones_in_register(zones, label):
    """Up to four (index, sample) zones of a melodic patch, spread over those whose root lies in the label's
    register: a patch's lowest zones of a piano or a guitar sound like a bass note, not like a Tonal one-shot
    of a sample pack, and a bass patch's top zones not like a bass."""
    if label == "Tonal Bass":
        fitting = [zone for zone in zones if zone[1][5] < 330.0]
    else:
        fitting = [zone for zone in zones if zone[1][5] >= 110.0]
    if len(fitting) <= 4:
        return fitting
    return [fitting[round(i * (len(fitting) - 1) / 3)] for i in range(4)]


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



def package_rule(package, name):
    """(label, mode, group of the file) for a file of a package source, or None."""
    for pattern, label, mode in package["rules"]:
        if re.search(pattern, name):
            if label is None:
                return None
            return label, mode, lambda path: os.path.dirname(path) or "."
    return None
