#!/usr/bin/env python3
"""Tones for the rate benchmark, and what tonepak extracts of them.

  rate_measure.py tone OUT.wav RATE HZ AMPLITUDE   one second, 16-bit mono
  rate_measure.py level FILE.wav                   RMS in dBFS (a full-scale sine is -3.0)
  rate_measure.py instant FILE.wav HZ              microseconds by which a tone comes late
                                                   (negative: early) against the instant each
                                                   sample stands for
"""
import math
import struct
import sys
import wave

EDGE = 400  # where the ends' held samples are not the tone


def read(path):
    with wave.open(path, "rb") as f:
        frames = f.readframes(f.getnframes())
    return struct.unpack("<%dh" % (len(frames) // 2), frames), 22050


def main():
    what = sys.argv[1]
    if what == "tone":
        path, rate, hz, amplitude = sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
        samples = [round(amplitude * 32767 * math.sin(2 * math.pi * hz * i / rate)) for i in range(rate)]
        with wave.open(path, "wb") as f:
            f.setnchannels(1)
            f.setsampwidth(2)
            f.setframerate(rate)
            f.writeframes(struct.pack("<%dh" % len(samples), *samples))
    elif what == "level":
        x, _ = read(sys.argv[2])
        x = x[EDGE:-EDGE]
        rms = math.sqrt(sum(v * v for v in x) / len(x)) / 32768
        print("%.1f" % (20 * math.log10(max(rms, 1e-9))))
    elif what == "instant":
        x, rate = read(sys.argv[2])
        hz = float(sys.argv[3])
        ss = sc = cc = ys = yc = 0.0
        for n in range(EDGE, len(x) - EDGE):
            w = 2 * math.pi * hz * n / rate
            s, c = math.sin(w), math.cos(w)
            ss += s * s; sc += s * c; cc += c * c; ys += x[n] * s; yc += x[n] * c
        det = ss * cc - sc * sc
        a, b = (ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det
        print("%.2f" % (-math.atan2(b, a) / (2 * math.pi * hz) * 1e6))


main()
