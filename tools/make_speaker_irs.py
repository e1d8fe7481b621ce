#!/usr/bin/python3
"""Synthesises the six speaker impulse responses into resources/lab_*.wav.

Run from the repository root: /usr/bin/python3 tools/make_speaker_irs.py
Needs python3-numpy and python3-scipy. Each response is a small speaker model:
band limits, cone/cabinet modes, a decaying body tail and a few early
reflections, written as 24-bit PCM. Seeds are fixed, so output is byte-identical.
"""

import math
import os
import wave

import numpy as np
from scipy import signal

OUT_DIR = "resources"
PEAK = 0.9


# ---------------------------------------------------------------- filters

def peaking(x, fs, f0, gain_db, q):
    """RBJ peaking biquad."""
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * math.pi * f0 / fs
    alpha = math.sin(w0) / (2.0 * q)
    b = [1 + alpha * a, -2 * math.cos(w0), 1 - alpha * a]
    den = [1 + alpha / a, -2 * math.cos(w0), 1 - alpha / a]
    return signal.lfilter(b, den, x)


def shelf(x, fs, f0, gain_db, high):
    """RBJ shelving biquad (slope 1)."""
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * math.pi * f0 / fs
    cw, sw = math.cos(w0), math.sin(w0)
    alpha = sw / 2.0 * math.sqrt(2.0)
    sq = 2.0 * math.sqrt(a) * alpha
    if high:
        b = [a * ((a + 1) + (a - 1) * cw + sq), -2 * a * ((a - 1) + (a + 1) * cw), a * ((a + 1) + (a - 1) * cw - sq)]
        den = [(a + 1) - (a - 1) * cw + sq, 2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - sq]
    else:
        b = [a * ((a + 1) - (a - 1) * cw + sq), 2 * a * ((a - 1) - (a + 1) * cw), a * ((a + 1) - (a - 1) * cw - sq)]
        den = [(a + 1) + (a - 1) * cw + sq, -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - sq]
    return signal.lfilter(b, den, x)


def band(x, fs, lo=None, hi=None, lo_order=2, hi_order=2):
    if lo is not None:
        x = signal.sosfilt(signal.butter(lo_order, lo, "highpass", fs=fs, output="sos"), x)
    if hi is not None:
        x = signal.sosfilt(signal.butter(hi_order, hi, "lowpass", fs=fs, output="sos"), x)
    return x


def allpass_chain(x, fs, freqs):
    """First-order allpass sections: smears phase like a slightly wobbly transport."""
    for f in freqs:
        t = math.tan(math.pi * f / fs)
        c = (t - 1.0) / (t + 1.0)
        x = signal.lfilter([c, 1.0], [1.0, c], x)
    return x


# ---------------------------------------------------------------- building blocks

def impulse(n):
    x = np.zeros(n)
    x[0] = 1.0
    return x


def add_reflections(x, fs, reflections):
    """Adds delayed copies: (delay in s, gain)."""
    y = x.copy()
    for delay_s, gain in reflections:
        d = int(round(delay_s * fs))
        if 0 < d < len(x):
            y[d:] += gain * x[:len(x) - d]
    return y


def modes(n, fs, mode_list):
    """Decaying sines: (freq, peak gain relative to the direct sound, decay time constant in s)."""
    t = np.arange(n) / fs
    y = np.zeros(n)
    for f, gain, tau in mode_list:
        amp = 2.0 * gain / (tau * fs)  # spectral peak of the mode is about amp * tau * fs / 2
        y += amp * np.exp(-t / tau) * np.sin(2.0 * math.pi * f * t)
    return y


def noise_tail(n, fs, rng, level_db, tau, attack_s=0.0015):
    """Decaying noise whose energy is level_db relative to the unit impulse."""
    t = np.arange(n) / fs
    env = np.exp(-t / tau) * (1.0 - np.exp(-t / attack_s))
    y = rng.standard_normal(n) * env
    return y * math.sqrt(10.0 ** (level_db / 10.0) / np.sum(y * y))


def finish(x, fs, fade_s):
    """Fades the tail to exact zero, removes DC from the body, normalises the peak."""
    n = len(x)
    x = x.copy()
    fade = min(int(fade_s * fs), n - 8)
    end = n - 4  # last few samples are exactly zero
    ramp = 0.5 * (1.0 + np.cos(np.linspace(0.0, math.pi, fade)))
    x[end - fade:end] *= ramp
    x[end:] = 0.0
    # Cancel DC with a smooth bump over the early body, away from the main impulse.
    start, length = int(0.002 * fs), max(int(0.04 * fs), 64)
    length = min(length, end - fade - start)
    bump = np.hanning(length)
    x[start:start + length] -= x.sum() * bump / bump.sum()
    return x


def normalise(channels):
    peak = max(np.max(np.abs(c)) for c in channels)
    return [c * (PEAK / peak) for c in channels]


def write_wav24(path, fs, channels):
    data = np.stack(channels, axis=1)
    q = np.clip(np.round(data * 8388607.0), -8388608, 8388607).astype(np.int32)
    raw = q.astype("<i4").tobytes()
    # Keep the low three bytes of each little-endian 32-bit sample.
    b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 4)[:, :3].tobytes()
    with wave.open(path, "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(3)
        w.setframerate(fs)
        w.writeframes(b)


# ---------------------------------------------------------------- speakers

def cassette(rng):
    fs, n = 44100, 55312
    x = impulse(n)
    x = x + modes(n, fs, [(120.0, 0.8, 0.030), (1650.0, 0.4, 0.006)])
    x = x + noise_tail(n, fs, rng, -22.0, 0.12)
    x = add_reflections(x, fs, [(0.0011, 0.22), (0.0023, -0.12), (0.0041, 0.06)])
    x = allpass_chain(x, fs, [900.0, 2300.0, 5200.0])
    x = band(x, fs, lo=90.0, hi=7500.0, hi_order=4)
    x = shelf(x, fs, 3500.0, -5.0, high=True)
    x = peaking(x, fs, 180.0, 3.0, 1.0)
    x = peaking(x, fs, 1100.0, 2.0, 0.8)
    return fs, [finish(x, fs, 0.35)]


def two_channels(fs, build_channel, channel_settings, fade_s):
    """Builds each channel from its (tuning, delay in samples) in order, delays it and finishes it."""
    out = []
    for tune, shift in channel_settings:
        x = build_channel(tune)
        if shift:
            x = np.concatenate([np.zeros(shift), x[:-shift]])
        out.append(x)
    return fs, [finish(c, fs, fade_s) for c in out]


def gramophone(rng):
    fs, n = 48000, 14400

    def channel(spread):
        x = impulse(n)
        x = x + modes(n, fs, [(420.0 * spread, 1.5, 0.030), (760.0 * spread, 1.2, 0.022),
                              (1280.0 * spread, 1.0, 0.015), (2150.0 * spread, 0.8, 0.010)])
        x = x + noise_tail(n, fs, rng, -18.0, 0.04)
        # Reflections inside the horn throat.
        x = add_reflections(x, fs, [(0.0009, 0.45), (0.0018, 0.25), (0.0027, 0.12), (0.0052, 0.05)])
        x = band(x, fs, lo=300.0, hi=4000.0, lo_order=4, hi_order=4)
        x = peaking(x, fs, 420.0 * spread, 9.0, 5.0)
        x = peaking(x, fs, 760.0 * spread, 8.0, 6.0)
        x = peaking(x, fs, 1280.0 * spread, 7.0, 6.0)
        return peaking(x, fs, 2150.0 * spread, 6.0, 5.0)

    return two_channels(fs, channel, ((1.0, 0), (1.012, 7)), 0.08)


def laptop(rng):
    fs, n = 48000, 143999
    x = impulse(n)
    x = x + modes(n, fs, [(620.0, 0.8, 0.020), (1900.0, 0.4, 0.008), (4200.0, 0.3, 0.004)])
    # Chassis and desk: a short bright tail, then a faint slow room decay.
    x = x + noise_tail(n, fs, rng, -15.0, 0.025)
    x = x + noise_tail(n, fs, rng, -30.0, 0.34, attack_s=0.02)
    x = add_reflections(x, fs, [(0.0006, 0.35), (0.0015, -0.18), (0.0034, 0.10)])
    x = band(x, fs, lo=320.0, hi=15000.0, lo_order=4, hi_order=2)
    x = peaking(x, fs, 620.0, 5.0, 2.0)
    x = peaking(x, fs, 4200.0, 4.0, 1.5)
    x = shelf(x, fs, 9000.0, -4.0, high=True)
    return fs, [finish(x, fs, 0.8)]


def monitor_cone(rng):
    fs, n = 96000, 59288
    x = impulse(n)
    x = x + modes(n, fs, [(58.0, 0.3, 0.050), (2600.0, 0.15, 0.002)])
    x = x + noise_tail(n, fs, rng, -35.0, 0.012)
    x = add_reflections(x, fs, [(0.0018, 0.05), (0.0042, 0.025)])
    x = band(x, fs, lo=50.0, hi=20000.0, lo_order=2, hi_order=2)
    x = peaking(x, fs, 65.0, 2.0, 1.2)
    x = peaking(x, fs, 2600.0, 1.2, 3.0)
    return fs, [finish(x, fs, 0.2)]


def phone(rng):
    fs, n = 44100, 2313

    def channel(tune):
        x = impulse(n)
        x = x + modes(n, fs, [(1000.0 * tune, 0.8, 0.004), (2500.0 * tune, 0.8, 0.003)])
        x = x + noise_tail(n, fs, rng, -20.0, 0.004, attack_s=0.0003)
        x = add_reflections(x, fs, [(0.00035, 0.30), (0.0009, -0.12)])
        x = band(x, fs, lo=400.0, hi=3500.0, lo_order=4, hi_order=4)
        x = peaking(x, fs, 1000.0 * tune, 5.0, 2.5)
        return peaking(x, fs, 2500.0 * tune, 6.0, 3.0)

    return two_channels(fs, channel, ((1.0, 0), (1.035, 3)), 0.02)


def tiny(rng):
    fs, n = 44100, 44100
    x = impulse(n)
    # A small sealed box: strong low-mid honk and a couple of panel modes.
    x = x + modes(n, fs, [(720.0, 2.0, 0.028), (1450.0, 0.8, 0.014), (3300.0, 0.4, 0.006)])
    x = x + noise_tail(n, fs, rng, -18.0, 0.05)
    x = add_reflections(x, fs, [(0.0004, 0.40), (0.0008, 0.22), (0.0012, 0.12), (0.0016, 0.06)])
    x = band(x, fs, lo=500.0, hi=6000.0, lo_order=4, hi_order=4)
    x = peaking(x, fs, 720.0, 8.0, 4.0)
    x = peaking(x, fs, 1450.0, 4.0, 4.0)
    return fs, [finish(x, fs, 0.3)]


SPEAKERS = (
    ("lab_cassette_speaker.wav", cassette, 11001),
    ("lab_gramophone.wav", gramophone, 11002),
    ("lab_laptop_speakers.wav", laptop, 11003),
    ("lab_monitor_cone.wav", monitor_cone, 11004),
    ("lab_phone_speaker.wav", phone, 11005),
    ("lab_tiny_speaker.wav", tiny, 11006),
)


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, build, seed in SPEAKERS:
        fs, channels = build(np.random.default_rng(seed))
        write_wav24(os.path.join(OUT_DIR, name), fs, normalise(channels))


if __name__ == "__main__":
    main()
