#!/usr/bin/env python3
"""Regenerates the example game folder USA/ with synthesised sounds.

Every file is made here from simple signals (tones, sweeps, noise), so the
example owes nothing to any game. One file of each accepted kind (8 and 16
bits, mono and stereo, 22050 and 44100 Hz), and one at 48000 Hz that the
tool skips. Run from this folder: python3 make_examples.py
"""
import math
import os
import random
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def write_wav(relative, rate, bits, channels, frames):
    """frames: list of tuples of floats in [-1, 1], one value per channel."""
    path = os.path.join(HERE, "USA", relative)
    data = bytearray()
    for frame in frames:
        for value in frame:
            value = max(-1.0, min(1.0, value))
            if bits == 8:
                data.append(int(round(value * 127)) + 128)
            else:
                data += struct.pack("<h", int(round(value * 32767)))
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        out.writeframes(bytes(data))


def envelope(t, length):
    attack = min(1.0, t / 0.01)
    release = min(1.0, (length - t) / 0.05)
    return max(0.0, min(attack, release))


def tone(rate, seconds, freq, level=0.6):
    n = int(rate * seconds)
    return [level * envelope(i / rate, seconds) * math.sin(2 * math.pi * freq * i / rate) for i in range(n)]


def sweep(rate, seconds, start, end, level=0.6):
    n = int(rate * seconds)
    phase = 0.0
    out = []
    for i in range(n):
        freq = start + (end - start) * i / n
        phase += 2 * math.pi * freq / rate
        out.append(level * envelope(i / rate, seconds) * math.sin(phase))
    return out


def noise(rate, seconds, seed, level=0.4):
    rng = random.Random(seed)
    n = int(rate * seconds)
    return [level * envelope(i / rate, seconds) * (rng.random() * 2 - 1) for i in range(n)]


def vowel(rate, seconds, pitch):
    """A voice-like buzz: a pitch with two formant-ish harmonics, syllables by an amplitude wobble."""
    n = int(rate * seconds)
    out = []
    for i in range(n):
        t = i / rate
        syllable = 0.5 + 0.5 * math.sin(2 * math.pi * 4 * t)
        wave_sum = sum(math.sin(2 * math.pi * pitch * h * t) / h for h in (1, 3, 7))
        out.append(0.4 * envelope(t, seconds) * syllable * wave_sum)
    return out


def mono(samples):
    return [(s,) for s in samples]


def stereo(left, right):
    return list(zip(left, right))


def main():
    for folder in ("SOUND", "VOICE"):
        os.makedirs(os.path.join(HERE, "USA", folder), exist_ok=True)
    write_wav("SOUND/door1.wav", 44100, 16, 2, stereo(sweep(44100, 2.0, 400, 90), sweep(44100, 2.0, 420, 95)))
    write_wav("SOUND/beep.wav", 22050, 8, 1, mono(tone(22050, 0.3, 880)))
    write_wav("SOUND/Hum.WAV", 22050, 16, 1, mono(tone(22050, 2.0, 110, 0.5)))
    write_wav("SOUND/wind.wav", 44100, 8, 2, stereo(noise(44100, 1.5, 1), noise(44100, 1.5, 2)))
    write_wav("SOUND/chime.wav", 22050, 8, 2, stereo(tone(22050, 0.4, 1320), tone(22050, 0.4, 1760)))
    write_wav("SOUND/bell48k.wav", 48000, 16, 1, mono(tone(48000, 0.2, 660)))
    write_wav("VOICE/hello.wav", 22050, 16, 1, mono(vowel(22050, 3.0, 140)))
    write_wav("VOICE/reply.wav", 44100, 16, 1, mono(vowel(44100, 2.5, 210)))


if __name__ == "__main__":
    main()
