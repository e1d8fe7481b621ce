#!/usr/bin/python3
"""Makes the small sounds on which the tests pin decisions of the shipped sample classifier
(tests/data/classifier), with the classifier training's recipe: an AVL kick and closed hat rendered with
fluidsynth, and a one-bar loop assembled from AVL one-shots. Needs tools/install-classifier-training-deps.sh.

    /usr/bin/python3 tools/make_classifier_fixtures.py
"""

import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_classifier_recipe as recipe  # noqa: E402
from sample_classifier_sounds import RATE, assemble_loop, read_wav, render_midi, trim_silence, write_midi, write_wav  # noqa: E402

TARGET = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "data", "classifier")


def render_note(work, font, note, velocity, seconds):
    midi, wav = os.path.join(work, "note.mid"), os.path.join(work, "note.wav")
    write_midi(midi, [(0.0, bytes([0xC0, 0])), (0.1, bytes([0x90, note, velocity])), (0.35, bytes([0x80, note, 0]))])
    render_midi(midi, wav, font)
    audio = read_wav(wav).mean(axis=1)[int(0.1 * RATE):]
    return trim_silence(audio[:int(seconds * RATE), None])[:, 0]


def main():
    os.makedirs(TARGET, exist_ok=True)
    font = recipe.AVL_KITS[1]
    with tempfile.TemporaryDirectory() as work:
        kick = render_note(work, font, 36, 110, 0.5)
        hat = render_note(work, font, 42, 96, 0.25)
        snare = render_note(work, font, 38, 110, 0.5)
    write_wav(os.path.join(TARGET, "kick.wav"), kick)
    write_wav(os.path.join(TARGET, "closed-hat.wav"), hat)

    rng = np.random.default_rng(2024)
    loop = None
    while loop is None or len(loop) < 1.2 * RATE:
        loop, _ = assemble_loop(rng, {"Kick": [kick], "Snare": [snare], "Closed Hat": [hat]})
    write_wav(os.path.join(TARGET, "loop.wav"), loop[:int(2.0 * RATE)])


if __name__ == "__main__":
    main()
