#!/usr/bin/python3
"""Convert the MIT KEMAR HRIR measurements (SOFA) into the TVHR set files.

The raw measurements carry the response of the measuring loudspeaker, which
loses most of its output below about 200 Hz. Each set is therefore
diffuse-field equalised: every response is divided by the power average over
all directions and both ears (weighted by the solid angle each elevation ring
covers, smoothed over a third of an octave, the correction limited to
-12..+36 dB), rebuilt as a minimum-phase response of that magnitude and placed
at its original onset, so each ear keeps its arrival time (the interaural time
difference) and its level and colour relative to the other directions, while
the set as a whole is flat from 20 Hz up.

Usage (from anywhere; paths are resolved against the repository root):
    /usr/bin/python3 tools/make_hrir_sets.py [INPUT_DIR]   # convert
    /usr/bin/python3 tools/make_hrir_sets.py --check       # verify the written files

INPUT_DIR defaults to ../shared/data/hrir beside the repository and must hold
MIT_KEMAR_normal_pinna.sofa and MIT_KEMAR_large_pinna.sofa.
Needs the Debian packages python3-numpy and python3-h5py.

TVHR layout (little-endian; int = int32, float = IEEE-754 float32):
    0   4  magic b"TVHR"
    4   4  int version = 1
    8   4  int sample rate (Hz)
    12  4  int measurement count N
    16  4  int taps per ear T
    20  N records of 12 + 8T bytes:
           float x, y, z  unit direction, listener frame: x right, y front, z up
           T float        left-ear response
           T float        right-ear response
"""

import math
import os
import struct
import sys

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_INPUT_DIR = os.path.join(os.path.dirname(REPO_ROOT), "shared", "data", "hrir")
OUTPUT_DIR = os.path.join(REPO_ROOT, "resources")

# (input SOFA file, output set file)
SETS = [
    ("MIT_KEMAR_normal_pinna.sofa", "mit_kemar_normal_dense_512taps.bin"),
    ("MIT_KEMAR_large_pinna.sofa", "mit_kemar_large_dense_512taps.bin"),
]

MAGIC = b"TVHR"
VERSION = 1
HEADER_SIZE = 20
EXPECTED_RATE = 44100
EXPECTED_COUNT = 710
EXPECTED_TAPS = 512


def sofa_direction(azimuth_deg, elevation_deg):
    """SOFA spherical (azimuth counter-clockwise from the front, i.e. +90 = left;
    elevation up) to a unit vector with x right, y front, z up."""
    az = math.radians(azimuth_deg)
    el = math.radians(elevation_deg)
    v = [-math.sin(az) * math.cos(el), math.cos(az) * math.cos(el), math.sin(el)]
    # Remove trig residue such as cos(90 deg) = 6e-17 so that poles and axes are exact.
    v = [0.0 if abs(c) < 1e-12 else c for c in v]
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def read_sofa(path):
    import h5py
    import numpy as np

    with h5py.File(path, "r") as f:
        conv = f.attrs.get("SOFAConventions", b"")
        conv = conv.decode() if isinstance(conv, bytes) else str(conv)
        if conv != "SimpleFreeFieldHRIR":
            raise ValueError(f"{path}: unexpected SOFA convention {conv!r}")
        units = f["SourcePosition"].attrs.get("Type", b"")
        units = units.decode() if isinstance(units, bytes) else str(units)
        if units != "spherical":
            raise ValueError(f"{path}: source positions are {units!r}, not spherical")
        rate = float(np.asarray(f["Data.SamplingRate"][()]).reshape(-1)[0])
        delay = np.asarray(f["Data.Delay"][()], dtype=np.float64)
        positions = np.asarray(f["SourcePosition"][()], dtype=np.float64)
        ir = np.asarray(f["Data.IR"][()], dtype=np.float64)

    if rate != float(int(rate)) or int(rate) < 1:
        raise ValueError(f"{path}: sample rate {rate} is not a positive integer")
    if np.any(delay != 0):
        raise ValueError(f"{path}: non-zero Data.Delay is not supported")
    if ir.ndim != 3 or ir.shape[1] != 2 or positions.shape != (ir.shape[0], 3):
        raise ValueError(f"{path}: unexpected shapes IR {ir.shape}, positions {positions.shape}")
    if not np.all(np.isfinite(ir)) or not np.all(np.isfinite(positions)):
        raise ValueError(f"{path}: non-finite values")
    return int(rate), positions, ir


def check_ear_order(path, directions, ir):
    """Receiver 0 must be the left ear: for the source furthest to the left it is
    louder and hit earlier than receiver 1 (and the reverse on the right)."""
    import numpy as np

    def onset(x):
        return int(np.argmax(np.abs(x) >= 0.1 * np.abs(x).max()))

    xs = np.array([d[0] for d in directions])
    for idx, near, far in ((int(np.argmin(xs)), 0, 1), (int(np.argmax(xs)), 1, 0)):
        e_near = float(np.sum(ir[idx, near] ** 2))
        e_far = float(np.sum(ir[idx, far] ** 2))
        if not (e_near > e_far and onset(ir[idx, near]) < onset(ir[idx, far])):
            raise ValueError(f"{path}: ear order does not match the source side at record {idx}")


FFT_SIZE = 4096
EQ_MAX_BOOST_DB = 36.0
EQ_MAX_CUT_DB = 12.0
SMOOTHING_OCTAVE_FRACTION = 3
FADE_OUT_TAPS = 32


def solid_angle_weights(positions):
    """Each measurement stands for an equal share of its elevation ring, and a
    ring for a share of the sphere proportional to cos(elevation)."""
    import numpy as np

    elevations = positions[:, 1]
    weights = np.zeros(len(elevations))
    for elevation in np.unique(elevations):
        ring = np.where(elevations == elevation)[0]
        weights[ring] = math.cos(math.radians(elevation)) / len(ring)
    return weights / weights.sum()


def smooth_fractional_octave(power, freqs, fraction):
    import numpy as np

    out = np.empty_like(power)
    for k, f in enumerate(freqs):
        lo = f * 2.0 ** (-0.5 / fraction)
        hi = max(f * 2.0 ** (0.5 / fraction), freqs[1])
        band = (freqs >= lo) & (freqs <= hi)
        out[k] = power[band].mean()
    return out


def minimum_phase(magnitude):
    """Minimum-phase impulse response (FFT_SIZE samples) of a magnitude given on
    the FFT_SIZE // 2 + 1 bins of a real FFT, by the folded real cepstrum."""
    import numpy as np

    log_magnitude = np.log(np.maximum(magnitude, 1e-8))
    cepstrum = np.fft.ifft(np.concatenate([log_magnitude, log_magnitude[-2:0:-1]])).real
    fold = np.zeros(FFT_SIZE)
    fold[0] = 1.0
    fold[1:FFT_SIZE // 2] = 2.0
    fold[FFT_SIZE // 2] = 1.0
    return np.fft.ifft(np.exp(np.fft.fft(cepstrum * fold))).real


def onset(x):
    import numpy as np

    return int(np.argmax(np.abs(x) >= 0.1 * np.abs(x).max()))


def diffuse_field_equalise(positions, ir, rate):
    """The measurements divided by their diffuse-field average, as minimum-phase
    responses at their original onsets, the same length as the input."""
    import numpy as np

    count, ears, taps = ir.shape
    spectra = np.fft.rfft(ir, FFT_SIZE, axis=2)
    power = np.abs(spectra) ** 2
    freqs = np.fft.rfftfreq(FFT_SIZE, 1.0 / rate)
    diffuse = np.einsum("i,ijk->k", solid_angle_weights(positions), power) / ears
    diffuse = smooth_fractional_octave(diffuse, freqs, SMOOTHING_OCTAVE_FRACTION)
    gain_db = np.clip(-10.0 * np.log10(diffuse), -EQ_MAX_CUT_DB, EQ_MAX_BOOST_DB)
    equaliser = 10.0 ** (gain_db / 20.0)

    fade = 0.5 * (1.0 + np.cos(np.linspace(0.0, math.pi, FADE_OUT_TAPS)))
    out = np.zeros_like(ir)
    for i in range(count):
        for ear in range(ears):
            response = minimum_phase(np.abs(spectra[i, ear]) * equaliser)
            delay = max(0, onset(ir[i, ear]) - 1)
            out[i, ear, delay:] = response[:taps - delay]
            out[i, ear, taps - FADE_OUT_TAPS:] *= fade
    return out


def build_set(sofa_path):
    import numpy as np

    rate, positions, ir = read_sofa(sofa_path)
    count, _, taps = ir.shape
    directions = [sofa_direction(az, el) for az, el, _dist in positions]
    check_ear_order(sofa_path, directions, ir)
    ir = diffuse_field_equalise(positions, ir, rate)
    check_ear_order(sofa_path, directions, ir)

    out = bytearray()
    out += MAGIC
    out += struct.pack("<iiii", VERSION, rate, count, taps)
    taps32 = ir.astype("<f4")
    for i in range(count):
        out += struct.pack("<3f", *directions[i])
        out += taps32[i, 0].tobytes()
        out += taps32[i, 1].tobytes()
    assert len(out) == HEADER_SIZE + count * (12 + 8 * taps)
    return bytes(out)


def convert(input_dir):
    os.makedirs(OUTPUT_DIR, exist_ok=True)
    for sofa_name, bin_name in SETS:
        data = build_set(os.path.join(input_dir, sofa_name))
        out_path = os.path.join(OUTPUT_DIR, bin_name)
        tmp_path = out_path + ".tmp"
        with open(tmp_path, "wb") as f:
            f.write(data)
        os.replace(tmp_path, out_path)
        print(f"wrote {os.path.relpath(out_path, REPO_ROOT)} ({len(data)} bytes)")


def check_file(path):
    """Stand-alone reader (struct only); returns a list of problems."""
    problems = []
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) < HEADER_SIZE:
        return [f"file is {len(blob)} bytes, shorter than the header"]
    if blob[0:4] != MAGIC or struct.unpack_from("<I", blob, 0)[0] != 0x52485654:
        problems.append(f"bad magic {blob[0:4]!r}")
    version, rate, count, taps = struct.unpack_from("<iiii", blob, 4)
    if version != VERSION:
        problems.append(f"version {version}")
    if rate < 1 or count < 1 or taps < 1:
        return problems + [f"bad header rate={rate} count={count} taps={taps}"]
    if (rate, count, taps) != (EXPECTED_RATE, EXPECTED_COUNT, EXPECTED_TAPS):
        problems.append(f"header rate={rate} count={count} taps={taps}, "
                        f"expected {EXPECTED_RATE}/{EXPECTED_COUNT}/{EXPECTED_TAPS}")
    record = 12 + 8 * taps
    expected_size = HEADER_SIZE + count * record
    if len(blob) != expected_size:
        problems.append(f"size {len(blob)} != {expected_size} implied by the header")
        if len(blob) < expected_size:
            return problems

    min_z, max_z = 1.0, -1.0
    seen = set()
    left_far_energy = None  # (x, left energy, right energy) of the most leftward record
    for i in range(count):
        off = HEADER_SIZE + i * record
        x, y, z = struct.unpack_from("<3f", blob, off)
        values = struct.unpack_from(f"<{2 * taps}f", blob, off + 12)
        if not all(math.isfinite(c) for c in (x, y, z)):
            problems.append(f"record {i}: non-finite direction")
            continue
        norm = math.sqrt(x * x + y * y + z * z)
        if abs(norm - 1.0) > 1e-6:
            problems.append(f"record {i}: direction length {norm}")
        if not all(math.isfinite(v) for v in values):
            problems.append(f"record {i}: non-finite taps")
            continue
        key = (round(x, 5), round(y, 5), round(z, 5))
        if key in seen:
            problems.append(f"record {i}: duplicate direction {key}")
        seen.add(key)
        min_z, max_z = min(min_z, z), max(max_z, z)
        if left_far_energy is None or x < left_far_energy[0]:
            el = sum(v * v for v in values[:taps])
            er = sum(v * v for v in values[taps:])
            left_far_energy = (x, el, er)
        if not any(values[:taps]) or not any(values[taps:]):
            problems.append(f"record {i}: silent ear")

    lowest = math.sin(math.radians(-40.0))
    if abs(min_z - lowest) > 1e-5 or abs(max_z - 1.0) > 1e-6:
        problems.append(f"elevation span z {min_z}..{max_z}, expected {lowest}..1")
    if left_far_energy and not left_far_energy[1] > left_far_energy[2]:
        problems.append("leftmost direction is not louder in the left ear")
    return problems


def check():
    ok = True
    for _sofa_name, bin_name in SETS:
        path = os.path.join(OUTPUT_DIR, bin_name)
        rel = os.path.relpath(path, REPO_ROOT)
        if not os.path.isfile(path):
            print(f"FAIL {rel}: missing")
            ok = False
            continue
        problems = check_file(path)
        if problems:
            ok = False
            print(f"FAIL {rel}:")
            for p in problems[:20]:
                print(f"  {p}")
        else:
            print(f"ok   {rel} ({os.path.getsize(path)} bytes)")
    return ok


def main(argv):
    args = argv[1:]
    if args and args[0] in ("-h", "--help"):
        print(__doc__)
        return 0
    if args == ["--check"]:
        return 0 if check() else 1
    if len(args) > 1 or (args and args[0].startswith("-")):
        print(__doc__, file=sys.stderr)
        return 2
    input_dir = os.path.abspath(args[0]) if args else DEFAULT_INPUT_DIR
    convert(input_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
