#!/usr/bin/python3
"""Draws what Tarvo does to a bass line: the level of the chosen harmonic of every note,
dry and processed, against the beat grid of the chosen note value.

    beat_picture.py DRY.wav PROCESSED.wav OUT.png [--tempo 120] [--rate 1/8]
                    [--harmonic 4] [--beats 0:16]

The two files must be aligned sample for sample, as tarvo-render writes them. The notes
are found in the dry file (a clean bass line: one note at a time), so the picture needs no
note list. Run by scripts/beat-picture.sh, which renders the built-in demo first.
"""

import argparse
import math
import struct
from fractions import Fraction
from pathlib import Path

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import font_manager  # noqa: E402
from matplotlib.ticker import MultipleLocator  # noqa: E402

# The editor's colours, so the picture reads like its graph.
PLOT_BG = "#090a0b"
PAGE = "#141518"
ACCENT = "#ff0160"
TEXT_BRIGHT = "#e8e9ec"
TEXT_DIM = "#8c929c"
GRID_LINE = "#2a2e35"
BEAT_LINE = "#474c56"
BAR_LINE = "#6a707c"

NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]

HOP_SECONDS = 0.005
# Splits neighbouring harmonics of the lowest bass notes (about 40 Hz apart) and still
# follows a beat of several hertz.
WINDOW_SECONDS = 0.08


def read_wav(path):
    """Channels (as rows) and sample rate of a 16-bit PCM or 32-bit float WAV file."""
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data" and fmt:
            tag, channels, rate, bits = fmt
            if tag == 3 and bits == 32:
                x = np.frombuffer(body, dtype="<f4").astype(np.float64)
            elif tag == 1 and bits == 16:
                x = np.frombuffer(body, dtype="<i2").astype(np.float64) / 32768.0
            else:
                raise SystemExit(f"{path}: only 16-bit PCM and 32-bit float WAV files are read")
            return x[: len(x) - len(x) % channels].reshape(-1, channels).T, rate
        pos += 8 + size + (size & 1)
    raise SystemExit(f"{path}: no audio data")


def note_value_quarters(text):
    """'1/8' is half a quarter note; a trailing T makes it a triplet (two thirds as long)."""
    triplet = text.upper().endswith("T")
    value = Fraction(text.rstrip("tT"))
    quarters = value * 4 * (Fraction(2, 3) if triplet else 1)
    return float(quarters)


def note_name(midi):
    return f"{NOTE_NAMES[midi % 12]}{midi // 12 - 1}"


def track_pitch(dry, rate, centres, window):
    """Fundamental of the dry bass at each window centre (nan where it is silent): the
    frequency whose first eight harmonics together carry the most energy."""
    hann = np.hanning(window)
    size = 1 << 16
    bin_hz = rate / size
    candidates = np.arange(25.0, 160.0, 0.1)
    harmonics = np.arange(1, 9)[:, None] * candidates[None, :]
    loud = np.array([np.sqrt(np.mean(dry[c - window // 2:c + window // 2] ** 2)) for c in centres])
    floor = loud.max() * 10 ** (-40 / 20)
    f0 = np.full(len(centres), np.nan)
    for i, c in enumerate(centres):
        if loud[i] < floor:
            continue
        spectrum = np.abs(np.fft.rfft(dry[c - window // 2:c - window // 2 + window] * hann, size))
        score = np.interp(harmonics / bin_hz, np.arange(len(spectrum)), spectrum).sum(axis=0)
        f0[i] = candidates[np.argmax(score)]
    return f0


def harmonic_level(x, rate, centres, window, hz):
    """Amplitude of `x` at frequency hz[i] in a Hann window around each centre."""
    hann = np.hanning(window)
    n = np.arange(window)
    out = np.full(len(centres), np.nan)
    for i, c in enumerate(centres):
        if not np.isfinite(hz[i]):
            continue
        start = c - window // 2
        phasor = np.exp(-2j * np.pi * hz[i] * (n + start) / rate)
        out[i] = np.abs(np.sum(x[start:start + window] * hann * phasor)) * 2 / hann.sum()
    return out


def steady(f0, hop, rate, seconds=0.04, semitones=0.3):
    """Whether the pitch stays within `semitones` for `seconds` either side."""
    pitch = 12 * np.log2(np.where(np.isfinite(f0), f0, np.nan) / 440)
    reach = max(int(seconds * rate / hop), 1)
    out = np.zeros(len(f0), dtype=bool)
    for i in range(reach, len(f0) - reach):
        around = pitch[i - reach:i + reach + 1]
        out[i] = np.all(np.isfinite(around)) and np.nanmax(around) - np.nanmin(around) < semitones
    return out


def held_notes(times, f0, min_seconds=0.12):
    """(start, end, MIDI note) of every stretch where the rounded pitch holds still."""
    notes = []
    midi = np.where(np.isfinite(f0), np.round(69 + 12 * np.log2(np.where(np.isfinite(f0), f0, 440) / 440)), -1)
    start = 0
    for i in range(1, len(midi) + 1):
        if i == len(midi) or midi[i] != midi[start]:
            if midi[start] >= 0 and times[i - 1] - times[start] >= min_seconds:
                notes.append((times[start], times[i - 1], int(midi[start])))
            start = i
    return notes


def use_editor_font():
    for path in font_manager.findSystemFonts():
        if Path(path).name == "RobotoCondensed-Regular.ttf":
            font_manager.fontManager.addfont(path)
            matplotlib.rcParams["font.family"] = "Roboto Condensed"
            return


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dry")
    parser.add_argument("processed")
    parser.add_argument("out")
    parser.add_argument("--tempo", type=float, default=120.0)
    parser.add_argument("--rate", default="1/8", help="the note value one beat cycle lasts, e.g. 1/8 or 1/8T")
    parser.add_argument("--harmonic", type=int, default=4)
    parser.add_argument("--beats", default="0:16", help="the stretch to draw, in quarter notes from the start")
    args = parser.parse_args()

    dry, rate = read_wav(args.dry)
    processed, processed_rate = read_wav(args.processed)
    if processed_rate != rate:
        raise SystemExit("the two files have different sample rates")
    dry, processed = dry[0], processed[0]
    seconds_per_beat = 60.0 / args.tempo
    first_beat, last_beat = (float(b) for b in args.beats.split(":"))
    window = int(WINDOW_SECONDS * rate) // 2 * 2
    hop = int(HOP_SECONDS * rate)
    first = max(int(first_beat * seconds_per_beat * rate), window // 2)
    last = min(int(last_beat * seconds_per_beat * rate), len(dry) - window // 2, len(processed) - window // 2)
    centres = np.arange(first, last, hop)
    times = centres / rate

    f0 = track_pitch(dry, rate, centres, window)
    hz = args.harmonic * f0
    dry_level = harmonic_level(dry, rate, centres, window, hz)
    wet_level = harmonic_level(processed, rate, centres, window, hz)
    # Attacks, releases, slides and rests are left out: the picture is about held notes.
    usable = np.isfinite(dry_level) & (dry_level > np.nanmedian(dry_level) * 10 ** (-6 / 20)) & steady(f0, hop, rate)
    dry_db = np.where(usable, 20 * np.log10(np.maximum(dry_level, 1e-9)), np.nan)
    wet_db = np.where(usable, 20 * np.log10(np.maximum(wet_level, 1e-9)), np.nan)
    beats = times / seconds_per_beat

    use_editor_font()
    fig, ax = plt.subplots(figsize=(16, 5.2), dpi=100)
    fig.patch.set_facecolor(PAGE)
    ax.set_facecolor(PLOT_BG)

    cycle = note_value_quarters(args.rate)
    steps = int(math.floor((last_beat - first_beat) / cycle + 1e-9))
    for k in range(steps + 1):
        b = first_beat + k * cycle
        whole = abs(b - round(b)) < 1e-6
        bar = whole and round(b) % 4 == 0
        ax.axvline(b, color=BAR_LINE if bar else BEAT_LINE if whole else GRID_LINE, lw=1.2 if bar else 1.0, zorder=1)

    ax.plot(beats, dry_db, color=TEXT_DIM, lw=1.6, zorder=2, label="dry")
    ax.plot(beats, wet_db, color=ACCENT, lw=2.2, zorder=3, label="through Tarvo")

    low = max(np.nanmin(wet_db) - 2, np.nanmax(dry_db) - 30)
    high = np.nanmax(wet_db) + 6
    ax.set_ylim(low, high)
    ax.set_xlim(first_beat, last_beat)
    for start, end, midi in held_notes(times, f0):
        ax.text(start / seconds_per_beat + 0.05, high - 1.0, note_name(midi), color=TEXT_BRIGHT, fontsize=13,
                va="top", ha="left", zorder=4)

    bar_ticks = [b for b in range(int(math.ceil(first_beat)), int(last_beat) + 1) if b % 4 == 0]
    ax.set_xticks(bar_ticks, [f"bar {b // 4 + 1}" for b in bar_ticks])
    ax.yaxis.set_major_locator(MultipleLocator(5))
    ax.set_ylabel(f"level of harmonic {args.harmonic}, dB", color=TEXT_DIM, fontsize=12)
    ax.set_title(f"Harmonic {args.harmonic} of every note at {args.tempo:g} BPM, rate {args.rate}: "
                 f"one swell per {args.rate} grid line", color=TEXT_BRIGHT, fontsize=14, loc="left")
    ax.tick_params(colors=TEXT_DIM, labelsize=11)
    for side in ax.spines.values():
        side.set_color(BEAT_LINE)
    legend = ax.legend(loc="lower right", facecolor=PAGE, edgecolor=BEAT_LINE, fontsize=11)
    for text in legend.get_texts():
        text.set_color(TEXT_BRIGHT)
    fig.tight_layout()
    fig.savefig(args.out, facecolor=fig.get_facecolor())


if __name__ == "__main__":
    main()
