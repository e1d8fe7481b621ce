#!/usr/bin/python3
"""Makes the MP3 test fixtures with Debian's lame encoder (run by the test build, reproducible).

    tools/make_mp3_fixtures.py OUTPUT_FOLDER

Writes into OUTPUT_FOLDER:
  tone.mp3            0.5 s of a 440 Hz sine, mono, 44.1 kHz, 128 kbit/s
  kick.mp3            0.4 s of a falling low sine with a fast decay, stereo, 48 kHz
  long-tone.mp3       1.5 s of a 220 Hz sine, mono
  truncated.mp3       long-tone.mp3 cut in the middle of a frame, just past its first half
  header-only.mp3     the first 64 bytes of long-tone.mp3 (no whole frame)
  wave-named.mp3      a WAV file (0.3 s of a 330 Hz sine) with an .mp3 name
  mpeg-named.wav      a copy of tone.mp3 with a .wav name
  noise.mp3           8000 bytes of seeded random data
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave


def write_wav(path, rate, channels, frames):
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        data = bytearray()
        for frame in frames:
            for value in frame:
                data += struct.pack("<h", int(round(max(-1.0, min(1.0, value)) * 32767.0)))
        out.writeframes(bytes(data))


def sine(rate, seconds, hz, level=0.7):
    count = int(rate * seconds)
    return [(level * math.sin(2.0 * math.pi * hz * i / rate),) for i in range(count)]


def kick(rate, seconds):
    frames, phase = [], 0.0
    for i in range(int(rate * seconds)):
        t = i / rate
        phase += 2.0 * math.pi * (50.0 + 120.0 * math.exp(-t / 0.03)) / rate
        value = 0.9 * math.sin(phase) * math.exp(-t / 0.12)
        frames.append((value, value))
    return frames


def encode(wav_path, mp3_path, extra):
    # No ID3 tag, no encoder-specific random dither: the same input gives the same bytes.
    subprocess.run(["lame", "--quiet", "--noreplaygain", "-b", "128"] + extra + [wav_path, mp3_path], check=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        def made(name, rate, channels, frames, extra):
            wav_path = os.path.join(work, name + ".wav")
            write_wav(wav_path, rate, channels, frames)
            encode(wav_path, os.path.join(target, name + ".mp3"), extra)

        made("tone", 44100, 1, sine(44100, 0.5, 440.0), ["-m", "m"])
        made("kick", 48000, 2, kick(48000, 0.4), ["-m", "j"])
        made("long-tone", 44100, 1, sine(44100, 1.5, 220.0), ["-m", "m"])

        whole = open(os.path.join(target, "long-tone.mp3"), "rb").read()
        open(os.path.join(target, "truncated.mp3"), "wb").write(whole[:len(whole) // 2 + 137])
        open(os.path.join(target, "header-only.mp3"), "wb").write(whole[:64])

        write_wav(os.path.join(target, "wave-named.mp3"), 44100, 1, sine(44100, 0.3, 330.0))
        shutil.copyfile(os.path.join(target, "tone.mp3"), os.path.join(target, "mpeg-named.wav"))

        rng = random.Random(4242)
        open(os.path.join(target, "noise.mp3"), "wb").write(bytes(rng.randrange(256) for _ in range(8000)))


if __name__ == "__main__":
    main()
