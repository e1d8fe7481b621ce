"""Sounds of the sample-classifier training: audio files, MIDI rendering with fluidsynth, GUS patches,
synthesis for the thin classes and loops assembled from recorded one-shots (tools/train_sample_classifier.py).
"""

import hashlib
import struct
import subprocess
import wave

import numpy as np
from scipy import signal

RATE = 44100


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
    """16- or 32-bit PCM as floats in -1..1, shape (n, channels)."""
    with wave.open(path, "rb") as source:
        channels, width, frames = source.getnchannels(), source.getsampwidth(), source.getnframes()
        raw = source.readframes(frames)
    assert width in (2, 4), path
    dtype, scale = ("<i2", 32768.0) if width == 2 else ("<i4", 2147483648.0)
    return np.frombuffer(raw, dtype=dtype).astype(np.float64).reshape(-1, channels) / scale


def sample_pack_level(audio, key):
    """The sound scaled to the peak level of a typical sample pack (-12 to -0.3 dBFS), chosen from `key`."""
    fraction = int(hashlib.sha1(key.encode()).hexdigest()[:8], 16) / float(0xFFFFFFFF)
    peak = max(1e-9, float(np.max(np.abs(audio))))
    return audio * (10.0 ** ((-12.0 + 11.7 * fraction) / 20.0) / peak)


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


def render_midi(midi_path, wav_path, font):
    """Renders dry (no reverb or chorus of the synthesiser) to 32-bit PCM, so no dither noise hides a
    quiet note's end from trim_silence."""
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-R", "0", "-C", "0", "-O", "s32", "-r", str(RATE),
                    "-F", wav_path, font, midi_path],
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


def one_pole_low(x, cutoff):
    """A one-pole low-pass over the first axis with a cutoff per sample or one cutoff (Hz)."""
    a = 1.0 - np.exp(-2.0 * np.pi * np.broadcast_to(np.asarray(cutoff, dtype=np.float64), (len(x),)) / RATE)
    out = np.empty_like(x)
    state = np.zeros((1,) + x.shape[1:])
    block = 256  # the cutoff is held over each block
    for start in range(0, len(x), block):
        c = a[start]
        out[start:start + block], state = signal.lfilter([c], [1.0, c - 1.0], x[start:start + block], axis=0, zi=state)
    return out


def synth_tonal_bass(rng):
    """Synth and sub basses over the whole bass range: saw, square or sine, filter envelope, glides, drive."""
    note = rng.uniform(24.0, 55.0)
    length = rng.uniform(0.25, 3.5)
    release = rng.uniform(0.02, 0.6)
    seconds = min(6.5, length + release)
    t = np.arange(int(seconds * RATE)) / RATE
    f = 440.0 * 2.0 ** ((note - 69.0) / 12.0) * np.ones_like(t)
    if rng.random() < 0.35:
        glide_at = rng.uniform(0.05, max(0.06, length * 0.7))
        f *= 2.0 ** (rng.uniform(-12, 12) / 12.0 * np.clip((t - glide_at) / rng.uniform(0.02, 0.3), 0.0, 1.0))
    phase = np.cumsum(f) / RATE
    shape = rng.integers(0, 4)
    if shape == 0:
        tone = 2.0 * (phase % 1.0) - 1.0
    elif shape == 1:
        tone = np.sign(np.sin(2.0 * np.pi * phase)) * 0.8
    elif shape == 2:
        tone = np.sin(2.0 * np.pi * phase) + 0.3 * np.sin(4.0 * np.pi * phase)
    else:
        tone = np.sin(2.0 * np.pi * phase + rng.uniform(0.5, 3.0) * np.sin(2.0 * np.pi * phase * rng.choice([1.0, 2.0])))
    attack = rng.uniform(0.002, 0.08)
    decay = rng.uniform(0.1, 2.0)
    sustain = rng.uniform(0.2, 1.0)
    env = np.minimum(1.0, t / attack) * (sustain + (1.0 - sustain) * np.exp(-t / decay))
    env *= np.clip((seconds - t) / release, 0.0, 1.0)
    cutoff = rng.uniform(150.0, 900.0) + rng.uniform(0.0, 3000.0) * np.exp(-t / rng.uniform(0.03, 0.5))
    tone = one_pole_low(one_pole_low(tone[:, None], cutoff), cutoff)[:, 0]
    drive = rng.uniform(1.0, 4.0)
    out = np.tanh(drive * tone * env) / np.tanh(drive)
    return out * rng.uniform(0.3, 1.0)


def synth_pad(rng, seconds, t):
    """A detuned chord with a slow filter: a pad or drone."""
    root = 440.0 * 2.0 ** ((rng.uniform(36.0, 72.0) - 69.0) / 12.0)
    chords = [[0, 7], [0, 4, 7], [0, 3, 7, 10], [0, 5, 12], [0]]
    chord = chords[int(rng.integers(len(chords)))]
    mix = np.zeros((len(t), 2))
    for interval in chord:
        for detune, side in ((-0.08, 0), (0.08, 1)):
            f = root * 2.0 ** ((interval + detune * rng.random()) / 12.0)
            mix[:, side] += 2.0 * ((f * t + rng.random()) % 1.0) - 1.0
    cutoff = rng.uniform(300.0, 3000.0) * (1.0 + 0.5 * np.sin(2.0 * np.pi * rng.uniform(0.05, 0.4) * t))
    return one_pole_low(mix, cutoff) / max(1, len(chord))


def synth_texture_bed(rng):
    """Pads, drones, noise beds, vinyl and field-like noises."""
    seconds = rng.uniform(1.5, 6.5)
    t = np.arange(int(seconds * RATE)) / RATE
    kind = rng.integers(0, 4)
    if kind == 0:
        mix = synth_pad(rng, seconds, t)
    elif kind == 1:  # vinyl: crackle over a hiss and hum
        mix = shaped_noise(rng, seconds, lambda x, f: band(f, 800.0, 9000.0, 1.0), stereo=True) * 0.15
        clicks = (rng.random((len(t), 2)) < rng.uniform(0.0008, 0.006)) * rng.uniform(-1.0, 1.0, (len(t), 2))
        mix = mix + one_pole_low(clicks, 6000.0) * 3.0 + 0.05 * np.sin(2.0 * np.pi * 50.0 * t)[:, None]
    elif kind == 2:  # wind or rain: slowly moving band of noise with gusts
        centre = rng.uniform(200.0, 4000.0)
        mix = shaped_noise(rng, seconds, lambda x, f: band(f, centre * (0.5 + x), centre * (2.0 + x), 1.5), stereo=True)
        mix *= (0.5 + 0.5 * np.sin(2.0 * np.pi * rng.uniform(0.1, 0.8) * t + rng.uniform(0, 6.28)))[:, None]
    else:  # a drone with a noise bed
        mix = synth_pad(rng, seconds, t) + shaped_noise(rng, seconds, lambda x, f: band(f, 100.0, 6000.0, 1.0),
                                                         stereo=True) * rng.uniform(0.05, 0.4)
    fade = np.minimum(1.0, np.minimum(t / rng.uniform(0.02, 1.0), (seconds - t) / rng.uniform(0.05, 0.6)))
    return mix * fade[:, None] * rng.uniform(0.2, 0.9)


def synth_texture_any(rng):
    return synth_texture(rng) if rng.random() < 0.4 else synth_texture_bed(rng)


def synth_impact_any(rng):
    """Impacts of varied spectra and lengths: booms with noise tails, or short slams through a room."""
    if rng.random() < 0.6:
        return synth_impact(rng)
    seconds = rng.uniform(0.6, 4.0)
    t = np.arange(int(seconds * RATE)) / RATE
    low, high = rng.uniform(40.0, 400.0), rng.uniform(1500.0, 12000.0)
    noise = shaped_noise(rng, seconds, lambda x, f: band(f, low, high * (1.0 - 0.8 * x) + 100.0, 1.5), stereo=True)
    env = np.exp(-t / rng.uniform(0.15, 1.2))
    thump = np.sin(2.0 * np.pi * np.cumsum(rng.uniform(40.0, 90.0) * (1.0 + 3.0 * np.exp(-t / 0.04))) / RATE)
    thump *= np.exp(-t / rng.uniform(0.08, 0.5))
    return np.tanh(rng.uniform(1.0, 3.0) * (noise * env[:, None] + thump[:, None] * rng.uniform(0.3, 1.0)))


def synth_808_any(rng):
    """808 basses over the whole bass range (28 to 110 Hz) with varied envelopes, glides and drive."""
    out = synth_808(rng)
    if rng.random() < 0.5:
        # Retune: play the same sound faster (higher) by up to an octave and a half.
        speed = 2.0 ** rng.uniform(0.0, 1.5)
        positions = np.arange(int(len(out) / speed)) * speed
        out = np.interp(positions, np.arange(len(out)), out)
    return out


SYNTHS = {"808 Bass": synth_808_any, "Tonal Bass": synth_tonal_bass, "Impact FX": synth_impact_any,
          "Riser FX": synth_riser, "Texture FX": synth_texture_any}


# ----------------------------------------------------------------------------------------------- GUS patches

def read_gus_patch(path):
    """The samples of a GUS patch (.pat) as (rate, float array, loop start, loop end, looping, root Hz) tuples."""
    data = open(path, "rb").read()
    if not data.startswith(b"GF1PATCH"):
        return []
    position = 129 + 63  # file header, instrument header
    position += 6  # layer duplicate, layer, layer size
    count = data[position]
    position += 41
    samples = []
    for _ in range(count):
        if position + 96 > len(data):
            break
        header = data[position:position + 96]
        length, loop_start, loop_end, rate = struct.unpack("<IIIH", header[8:22])
        root = struct.unpack("<I", header[30:34])[0] / 1000.0
        modes = header[55]
        position += 96
        raw = data[position:position + length]
        position += length
        if modes & 1:
            values = np.frombuffer(raw[:len(raw) // 2 * 2], dtype="<u2" if modes & 2 else "<i2").astype(np.float64)
            if modes & 2:
                values -= 32768.0
            values /= 32768.0
            loop_start, loop_end = loop_start // 2, loop_end // 2
        else:
            values = np.frombuffer(raw, dtype="u1" if modes & 2 else "i1").astype(np.float64)
            if modes & 2:
                values -= 128.0
            values /= 128.0
        samples.append((rate, values, loop_start, loop_end, bool(modes & 4), root))
    return samples


def play_gus_sample(rate, values, loop_start, loop_end, looping, seconds):
    """The sample at RATE, its loop repeated to `seconds` with a release fade when it loops."""
    if looping and 0 <= loop_start < loop_end <= len(values) and loop_end - loop_start > 16:
        wanted = int(seconds * rate)
        pieces, total = [values[:loop_end]], loop_end
        while total < wanted:
            pieces.append(values[loop_start:loop_end])
            total += loop_end - loop_start
        values = np.concatenate(pieces)[:wanted]
        fade = min(len(values), int(0.25 * rate))
        values[len(values) - fade:] *= np.linspace(1.0, 0.0, fade)
    positions = np.arange(int(len(values) * RATE / rate)) * rate / RATE
    return np.interp(positions, np.arange(len(values)), values)


# ----------------------------------------------------------------------------------------------- kit loops

def assemble_loop(rng, kit):
    """A loop of one to four bars from a kit's one-shots ({label: [audio, ...]}) at a random tempo."""
    tempo = rng.uniform(70.0, 175.0)
    step = 60.0 / tempo / 4.0
    bars = int(max(1, min(4, (6.8 / (16 * step)))))
    bars = int(rng.integers(1, bars + 1))
    length = int(bars * 16 * step * RATE) + int(0.05 * RATE)
    out = np.zeros(length)
    kicks = [0, 8] if rng.random() < 0.5 else [0, 6, 10]
    snares = [4, 12]
    hats = list(range(0, 16, 2)) if rng.random() < 0.6 else list(range(16))
    swing = rng.uniform(0.0, 0.3) * step
    plan = [("Kick", kicks, 1.0), ("Snare", snares, 0.9), ("Closed Hat", hats, 0.5), ("Open Hat", [14], 0.5),
            ("Tom", [13, 15], 0.7), ("Tonal Perc", [3, 11], 0.5), ("Cymbal", [0], 0.5)]
    for label, steps, level in plan:
        sounds = kit.get(label)
        if not sounds or (label in ("Open Hat", "Tom", "Tonal Perc", "Cymbal") and rng.random() < 0.6):
            continue
        for bar in range(bars):
            for s in steps:
                if rng.random() < 0.1:
                    continue
                start = int(((bar * 16 + s) * step + (swing if s % 2 else 0.0)) * RATE)
                sound = sounds[int(rng.integers(len(sounds)))]
                piece = sound[:length - start] * level * rng.uniform(0.6, 1.0)
                out[start:start + len(piece)] += piece
    return out / max(1e-9, np.max(np.abs(out))) * rng.uniform(0.4, 0.95), tempo




# ----------------------------------------------------------------------------------------------- recorded files

def to_common_rate(audio, rate):
    """(n, channels) audio at `rate` resampled to RATE with a polyphase filter (band-limited)."""
    rate = int(round(rate))
    if rate == RATE or len(audio) < 2:
        return audio
    divisor = np.gcd(rate, RATE)
    return signal.resample_poly(audio, RATE // divisor, rate // divisor, axis=0)


def audio_hash(audio):
    """A hash of decoded audio, so one clip shipped by two packages (or twice by one) is used once."""
    pcm = np.round(np.clip(np.asarray(audio).mean(axis=1), -1.0, 1.0) * 32767.0).astype("<i2")
    return hashlib.sha1(pcm.tobytes()).hexdigest()


def envelope(audio, hop):
    """Peak level per hop of samples."""
    level = np.max(np.abs(audio), axis=1) if audio.ndim == 2 else np.abs(audio)
    frames = max(1, len(level) // hop)
    return level[:frames * hop].reshape(frames, hop).max(axis=1) if len(level) >= hop else level[:1]


def trim_start(audio, floor_db=-50.0):
    """Leading silence removed, keeping 5 ms before the first sound."""
    level = np.max(np.abs(audio), axis=1)
    loud = np.nonzero(level > 10.0 ** (floor_db / 20.0) * max(1e-9, level.max()))[0]
    return audio[max(0, loud[0] - int(0.005 * RATE)):] if loud.size else audio[:0]


def fade_out(audio, seconds):
    fade = min(len(audio), int(seconds * RATE))
    if fade > 0:
        audio = audio.copy()
        audio[len(audio) - fade:] *= np.linspace(1.0, 0.0, fade)[:, None]
    return audio


def first_syllable(audio):
    """A spoken word cut after its first syllable: at the first dip of the level to a third of the peak
    so far, at least 120 ms in, with a short fade. Keeps a sung or shouted vowel, drops the rest."""
    hop = int(0.01 * RATE)
    level = envelope(audio, hop)
    smooth = np.convolve(level, np.ones(3) / 3.0, mode="same")
    peak = 0.0
    for index, value in enumerate(smooth):
        peak = max(peak, value)
        if index * hop >= 0.12 * RATE and value < peak / 3.0:
            return fade_out(audio[:index * hop + int(0.03 * RATE)], 0.03)
    return audio


def onset_times(audio):
    """Onset times (seconds) from the rise of the level in 10 ms frames of a mono mix."""
    hop = int(0.01 * RATE)
    level = np.log10(envelope(audio, hop) + 1e-4)
    rise = np.diff(level, prepend=level[:1])
    onsets, last = [], -1.0
    for index, value in enumerate(rise):
        t = index * hop / RATE
        if value > 0.25 and t - last > 0.06:
            onsets.append(t)
            last = t
    return np.array(onsets)


def windows(audio, rng, count, dense):
    """Up to `count` windows of 2 to 4 s, spread over the sound and not overlapping; `dense` keeps only those
    with at least three onsets a second (drum-like rhythm), the densest first. Quiet windows are skipped."""
    total = len(audio) / RATE
    if total < 2.2:
        return []
    starts = np.arange(0.0, total - 2.0, 1.0)
    peak = max(1e-9, float(np.max(np.abs(audio))))
    onsets = onset_times(audio) if dense else None
    candidates = []
    for start in starts:
        length = float(rng.uniform(2.0, 4.0))
        a, b = int(start * RATE), int(min(total, start + length) * RATE)
        piece = audio[a:b]
        if len(piece) < 2.0 * RATE or np.sqrt(np.mean(piece ** 2)) < 0.03 * peak:
            continue
        density = 0.0
        if dense:
            density = np.count_nonzero((onsets >= start) & (onsets < start + len(piece) / RATE)) / (len(piece) / RATE)
            if density < 3.0:
                continue
        candidates.append((start, len(piece), density))
    if dense:
        candidates.sort(key=lambda c: -c[2])
    else:
        order = rng.permutation(len(candidates))
        candidates = [candidates[i] for i in order]
    chosen = []
    for start, length, _ in candidates:
        if all(abs(start - s) >= 4.0 for s, _ in chosen):
            chosen.append((start, length))
        if len(chosen) == count:
            break
    out = []
    for start, length in sorted(chosen):
        a = int(start * RATE)
        piece = audio[a:a + length].copy()
        ramp = min(len(piece), int(0.01 * RATE))
        piece[:ramp] *= np.linspace(0.0, 1.0, ramp)[:, None]
        out.append(fade_out(piece, 0.01))
    return out


def reversed_swell(audio, rng):
    """A recorded cymbal or crash played backwards: a swell into the hit, as producers make risers."""
    out = trim_silence(audio)[::-1]
    if len(out) > 6.0 * RATE:
        out = out[-int(6.0 * RATE):]
    ramp = min(len(out), int(rng.uniform(0.05, 0.4) * RATE))
    out = out.copy()
    out[:ramp] *= np.linspace(0.0, 1.0, ramp)[:, None]
    return out


def swept_band(audio, rng):
    """A recorded noise bed under a band-pass whose centre sweeps up (down for one in five) over the sound,
    with a rising level: a riser made of recorded material."""
    size, hop = 2048, 512
    mono = audio.mean(axis=1)
    falling = rng.random() < 0.2
    start, end = rng.uniform(150.0, 900.0), rng.uniform(2500.0, 12000.0)
    if falling:
        start, end = end, start
    freqs = np.fft.rfftfreq(size, 1.0 / RATE)
    window = np.hanning(size)
    frames = max(1, (len(mono) - size) // hop + 1)
    out = np.zeros(frames * hop + size)
    for frame in range(frames):
        x = frame / max(1, frames - 1)
        centre = start * (end / start) ** x
        spectrum = np.fft.rfft(mono[frame * hop:frame * hop + size] * window, size) * band(freqs, centre * 0.5,
                                                                                           centre * 1.6, 2.0)
        out[frame * hop:frame * hop + size] += np.fft.irfft(spectrum, size) * window
    out = out[:len(mono)]
    progress = np.arange(len(out)) / max(1, len(out))
    env = ((1.0 - progress) if falling else progress) ** rng.uniform(0.6, 2.0)
    out = out * env
    return fade_out(out[:, None] / max(1e-9, np.max(np.abs(out))), 0.02)
