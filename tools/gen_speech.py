#!/usr/bin/env python3
"""Generate data/speech.bin, the spoken letters and digits for the PC speaker.

The editor can say a letter or digit by toggling the PC speaker.  Each
sample is a 1-bit stream played at about 5800 speaker states per second.

File layout (36 samples, A..Z then 0..9, concatenated in that order):

    sample  := byte* 0x20
    byte    := 1bbbbbbb      seven speaker states, bit 6 played first

Every data byte has bit 7 set, so the terminating 0x20 can never occur
inside a sample.  A sample holds 116..231 data bytes (812..1617 states,
about 0.14..0.28 s), not counting the terminator.

How a sample is made:

 1. espeak-ng speaks the character (voice "en", fast), writing a WAV file.
 2. sox high-passes it, trims leading/trailing silence and measures it.
 3. If the trimmed word is too long (or too short) for its slot, sox's
    "tempo" effect (speech mode, pitch kept) squeezes it to the target
    length; then sox resamples to 5800 Hz mono, 16-bit.
 4. The samples are cut/padded to a whole number of bytes (7 states each).
 5. 1-bit conversion: the high-passed signal is normalised to its peak
    and "infinitely clipped" with a small hysteresis: the speaker goes
    high when the signal rises above +h and low when it falls below -h.
    Clipped speech keeps the zero-crossing pattern, which carries most of
    the intelligibility, and the hysteresis keeps near-silent passages
    (stop closures, the padded tail) quiet instead of buzzing with noise.

    Sigma-delta (error diffusion) was tried as well, but at only 5800
    states per second its quantisation noise sits right in the speech
    band and it idles as a 2900 Hz whine; plain clipping came out clearly
    better when the 1-bit streams were matched against clean speech from
    other espeak-ng voices.  Pre-emphasis or a higher high-pass
    corner did not help either.

Usage:
    tools/gen_speech.py [-o data/speech.bin] [--preview DIR]

--preview DIR also writes each 1-bit sample back to DIR/<char>.wav (5800 Hz)
so the result can be listened to or examined with sox.

Needs espeak-ng and sox on PATH; Python standard library only.
"""

import argparse
import array
import os
import subprocess
import sys
import tempfile
import wave

RATE = 5800              # speaker states per second
BITS_PER_BYTE = 7
MIN_BYTES = 116
MAX_BYTES = 231
TERMINATOR = 0x20

VOICE = "en"
SPEED = 200              # words per minute, espeak-ng default is 175
PITCH = 50               # espeak-ng default

CHARS = [chr(c) for c in range(ord("A"), ord("Z") + 1)] + \
        [chr(c) for c in range(ord("0"), ord("9") + 1)]

# Preferred lengths in bytes for some samples; the rest keep their natural
# length, squeezed or stretched into [SOFT_MIN, SOFT_MAX].
TARGET_BYTES = {"A": 214, "B": 175, "F": 116, "Q": 173, "0": 229, "9": 222}
SOFT_MIN = 120
SOFT_MAX = 226

HIGHPASS_HZ = 200        # removes rumble and most of the voicing fundamental
TRIM_DB = -42            # silence threshold for trimming, relative to full scale
HYSTERESIS = 0.004       # fraction of the peak, about -48 dB
FADE_STATES = 24         # taper at both ends before clipping


# sox is always run with -R -D (fixed seeds, no dither) so the output is
# byte-for-byte reproducible.


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def wav_seconds(path):
    with wave.open(path, "rb") as w:
        return w.getnframes() / float(w.getframerate())


def synthesize(ch, tmpdir):
    """Speak one character; return a trimmed, high-passed WAV path."""
    raw = os.path.join(tmpdir, "raw.wav")
    trimmed = os.path.join(tmpdir, "trim.wav")
    run(["espeak-ng", "-v", VOICE, "-s", str(SPEED), "-p", str(PITCH),
         "-w", raw, ch])
    thr = "%dd" % TRIM_DB
    run(["sox", "-R", "-D", raw, trimmed, "highpass", str(HIGHPASS_HZ),
         "silence", "1", "0.005", thr, "reverse",
         "silence", "1", "0.005", thr, "reverse"])
    return trimmed


def target_length(ch, natural_bytes):
    if ch in TARGET_BYTES:
        return TARGET_BYTES[ch]
    return max(SOFT_MIN, min(SOFT_MAX, natural_bytes))


def load_at_rate(path, tempo):
    """Return the signal at RATE Hz as a list of floats in [-1, 1]."""
    cmd = ["sox", "-R", "-D", path, "-t", "raw", "-r", str(RATE), "-c", "1",
           "-b", "16", "-e", "signed-integer", "-L", "-"]
    if abs(tempo - 1.0) > 0.005:
        # sox wants the tempo effect before the rate conversion it adds
        cmd += ["tempo", "-s", "%.4f" % tempo]
    out = run(cmd, stdout=subprocess.PIPE).stdout
    a = array.array("h")
    a.frombytes(out[: len(out) // 2 * 2])
    if sys.byteorder != "little":
        a.byteswap()
    return [v / 32768.0 for v in a]


def fit(sig, nstates):
    """Cut or zero-pad to exactly nstates samples, with tapered ends."""
    if len(sig) > nstates:
        sig = sig[:nstates]
    else:
        sig = sig + [0.0] * (nstates - len(sig))
    n = min(FADE_STATES, nstates // 4)
    for i in range(n):
        g = (i + 1) / float(n + 1)
        sig[i] *= g
        sig[nstates - 1 - i] *= g
    return sig


def to_bits(sig):
    """Normalise and clip with hysteresis to 0/1 speaker states."""
    peak = max(abs(v) for v in sig) or 1.0
    h = HYSTERESIS * peak
    state = 0
    bits = []
    for v in sig:
        if v > h:
            state = 1
        elif v < -h:
            state = 0
        bits.append(state)
    return bits


def pack(bits):
    assert len(bits) % BITS_PER_BYTE == 0
    out = bytearray()
    for i in range(0, len(bits), BITS_PER_BYTE):
        b = 0x80
        for j, s in enumerate(bits[i:i + BITS_PER_BYTE]):
            if s:
                b |= 1 << (6 - j)
        out.append(b)
    return bytes(out)


def write_preview(path, bits):
    a = array.array("h", (12000 if s else -12000 for s in bits))
    if sys.byteorder != "little":
        a.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(a.tobytes())


def make_sample(ch, tmpdir):
    trimmed = synthesize(ch, tmpdir)
    secs = wav_seconds(trimmed)
    natural = -(-int(round(secs * RATE)) // BITS_PER_BYTE)
    nbytes = target_length(ch, natural)
    tempo = natural / float(nbytes)
    sig = fit(load_at_rate(trimmed, tempo), nbytes * BITS_PER_BYTE)
    bits = to_bits(sig)
    data = pack(bits)
    assert MIN_BYTES <= len(data) <= MAX_BYTES
    assert TERMINATOR not in data
    return data, bits, natural, tempo


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output",
                    default=os.path.join(here, "..", "data", "speech.bin"))
    ap.add_argument("--preview", metavar="DIR",
                    help="also write each 1-bit sample as DIR/<char>.wav")
    args = ap.parse_args()

    ver = run(["espeak-ng", "--version"], stdout=subprocess.PIPE,
              universal_newlines=True).stdout.strip()
    print(ver)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)

    blob = bytearray()
    with tempfile.TemporaryDirectory() as tmpdir:
        for ch in CHARS:
            data, bits, natural, tempo = make_sample(ch, tmpdir)
            print("%s: %3d bytes (%4d states, %.3f s; natural %d bytes, "
                  "tempo %.2f)" % (ch, len(data), len(bits),
                                   len(bits) / float(RATE), natural, tempo))
            blob += data
            blob.append(TERMINATOR)
            if args.preview:
                write_preview(os.path.join(args.preview, ch + ".wav"), bits)

    with open(args.output, "wb") as f:
        f.write(blob)
    print("wrote %s (%d bytes)" % (os.path.normpath(args.output), len(blob)))


if __name__ == "__main__":
    main()
