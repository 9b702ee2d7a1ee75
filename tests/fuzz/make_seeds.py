#!/usr/bin/env python3
"""Writes the small seed corpus for the fuzz targets into corpus/wav, corpus/coder and corpus/pack.

Seeds are tiny hand-made images of the cases the unit tests cover: each
accepted format, odd chunks, cut-off files; and small packs of a few sounds,
whole and cut short.
Pack seeds are made by the built tonebin: pass its path as the first argument.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(cid, body, declared=None):
    size = len(body) if declared is None else declared
    pad = b"\0" if declared is None and len(body) % 2 else b""
    return cid + struct.pack("<I", size) + body + pad


def fmt(tag, channels, rate, bits):
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits))


def riff(*chunks, form=b"WAVE"):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def riff64(magic, *chunks):
    """RF64 or BW64: RIFF with its 32-bit size left at 0xFFFFFFFF."""
    return magic + b"\xff\xff\xff\xff" + riff(*chunks)[8:]


def ds64(data_size, table=(), count=None):
    body = struct.pack("<QQQI", 0, data_size, 0, len(table) if count is None else count)
    return chunk(b"ds64", body + b"".join(cid + struct.pack("<Q", size) for cid, size in table))


def pcm(channels, rate, bits, data):
    return riff(fmt(1, channels, rate, bits), chunk(b"data", data))


def s16(*values):
    return struct.pack("<%dh" % len(values), *values)


GUID_TAIL = bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])


def extensible(sub_format, channels, rate, container, valid):
    block = channels * container // 8
    body = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * block, block, container, 22, valid, 0)
    return chunk(b"fmt ", body + struct.pack("<H", sub_format) + GUID_TAIL)


def s24(*values):
    return b"".join(struct.pack("<i", v)[:3] for v in values)


WAVS = {
    "mono8_22050": pcm(1, 22050, 8, bytes([128, 0, 255])),
    "stereo16_22050": pcm(2, 22050, 16, s16(-3, 0, 32767, 32767, -32768, -32768)),
    "stereo8_44100": pcm(2, 44100, 8, bytes([0, 255, 255, 255, 1, 2, 3])),
    "mono16_44100_odd": pcm(1, 44100, 16, s16(1, 2, 3, 4, 5)),
    "float": riff(fmt(3, 1, 22050, 32), chunk(b"data", bytes(8))),
    "rate48000": pcm(1, 48000, 16, s16(1, 2)),
    "no_data": riff(fmt(1, 1, 22050, 16)),
    "odd_data_then_fmt": riff(chunk(b"data", b"\1\2\3"), fmt(1, 1, 22050, 8)),
    "two_data": riff(fmt(1, 1, 22050, 16), chunk(b"data", s16(1)), chunk(b"data", s16(2, 3))),
    "data_too_long": riff(fmt(1, 2, 22050, 16), chunk(b"data", s16(5, 6, 7), declared=1000)),
    "fmt_cut_off": riff(fmt(1, 1, 22050, 16), chunk(b"data", s16(9)))[:-2] + b"fmt \x10\0\0\0\1\0",
    "short": b"RIFF\0\0\0\0WAVEfmt",
    # What --convert takes besides.
    "pcm24_48000": pcm(2, 48000, 24, s24(*[(i * 104729) % 16777216 - 8388608 for i in range(64)])),
    "pcm32_96000": pcm(1, 96000, 32, struct.pack("<8i", 2147483647, -2147483648, 0, 1, -1, 65536, 98304, -98304)),
    "float32": riff(fmt(3, 1, 44100, 32), chunk(b"data", struct.pack("<6f", 0.5, -1.5, float("nan"), float("inf"), 1e-9, -1.0))),
    "float64_8000": riff(fmt(3, 2, 8000, 64), chunk(b"data", struct.pack("<4d", 0.25, float("-inf"), float("nan"), 3e-5))),
    "alaw": riff(fmt(6, 1, 11025, 8), chunk(b"data", bytes([0xD5, 0x55, 0xAA, 0x2A, 0x00, 0xFF]))),
    "mulaw_8ch": riff(fmt(7, 8, 22050, 8), chunk(b"data", bytes(range(0, 256, 7)))),
    "ext_pcm24_20valid": riff(extensible(1, 2, 48000, 24, 20), chunk(b"data", s24(1, -1, 8388607, -8388608, 4095, 16))),
    "ext_pcm32_16valid": riff(extensible(1, 1, 44101, 32, 16), chunk(b"data", struct.pack("<4i", 65535, -1, 196607, 7))),
    "ext_pcm16_12valid_8ch": riff(extensible(1, 8, 192000, 16, 12), chunk(b"data", s16(*range(-8, 8)))),
    "ext_float32": riff(extensible(3, 2, 22050, 32, 32), chunk(b"data", struct.pack("<4f", 0.5, 0.25, -0.125, 2.0))),
    "ext_pcm16_stereo": riff(extensible(1, 2, 44100, 16, 16), chunk(b"data", s16(-3, 0, 32767, 32767, 5, 6))),
    "ext_cut_short": riff(chunk(b"fmt ", extensible(1, 2, 48000, 24, 24)[8:30]), chunk(b"data", s24(1, 2))),
    "ext_unknown_guid": riff(extensible(1, 1, 22050, 16, 16)[:-1] + b"\x70", chunk(b"data", s16(1, 2))),
    # Data sizes a writer left unset, and a real chunk after an empty data chunk.
    "data_size_zero": riff(fmt(1, 1, 22050, 16), chunk(b"data", s16(100, -200, 300, -400, 500), declared=0)),
    "data_size_unset": riff(fmt(1, 2, 44100, 16), chunk(b"data", s16(1, 2, 3, 4, 5, 6, 7), declared=0xFFFFFFFF)),
    "data_size_zero_then_list": riff(fmt(1, 1, 22050, 8), chunk(b"data", b""), chunk(b"LIST", b"INFO")),
    # 64-bit sizes (--convert): the data's from ds64, another chunk's from its table.
    "rf64": riff64(b"RF64", ds64(12), fmt(1, 2, 48000, 24), chunk(b"data", s24(1, -1, 8388607, -8388608), declared=0xFFFFFFFF),
                   chunk(b"LIST", b"INFO")),
    "bw64_table": riff64(b"BW64", ds64(8, [(b"JUNK", 6)]), chunk(b"JUNK", bytes(6), declared=0xFFFFFFFF), fmt(3, 1, 96000, 32),
                         chunk(b"data", struct.pack("<2f", 0.5, -0.25), declared=0xFFFFFFFF)),
    "rf64_table_overclaims": riff64(b"RF64", ds64(4, [(b"LIST", 6)], count=1000), chunk(b"JUNK", b"", declared=0xFFFFFFFF)),
}


# Coder seeds: raw 16-bit samples. Full-scale squares and saws drive the
# predictor into the clamp; 1025 and 1026 samples end a block exactly and
# leave one sample for the next.
CODER_SEEDS = {
    "one_sample": s16(-32768),
    "square_full_scale": s16(*([32767] * 40 + [-32768] * 40) * 20),
    "saw": s16(*[((i * 1500) % 65536) - 32768 for i in range(1026)]),
    "odd_block": s16(*[(i * 7919) % 30000 - 15000 for i in range(1025 + 4)]),
    "silence_then_click": s16(*([0] * 600 + [32767, -32768] + [0] * 400)),
}


def make_pack_seeds(tonebin):
    sounds = {
        "tiny": {"SOUND/a.wav": pcm(1, 22050, 16, s16(10, 20, 30))},
        "mixed": {
            "SOUND/b.wav": pcm(1, 22050, 16, s16(100, -300)),
            "SOUND/a.wav": pcm(1, 22050, 16, s16(7)),
            "VOICE/e.wav": pcm(1, 22050, 16, b""),
            "VOICE/l.wav": pcm(1, 22050, 16, s16(*[(i * 997) % 20000 for i in range(1100)])),
        },
        "empty": {},
    }
    for name, files in sounds.items():
        with tempfile.TemporaryDirectory() as root:
            for folder in ("SOUND", "VOICE"):
                os.makedirs(os.path.join(root, "USA", folder))
            for path, data in files.items():
                with open(os.path.join(root, "USA", path), "wb") as out:
                    out.write(data)
            subprocess.run([tonebin, os.path.join(root, "USA"), os.path.join(HERE, "corpus", "pack", name)],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Downloads cut short, for the salvage: inside the last sound's data, and inside the table.
    with open(os.path.join(HERE, "corpus", "pack", "mixed"), "rb") as mixed:
        whole = mixed.read()
    for name, size in (("mixed_cut", len(whole) - 5), ("mixed_cut_table", 16 + 36 + 20)):
        with open(os.path.join(HERE, "corpus", "pack", name), "wb") as out:
            out.write(whole[:size])


def main():
    for name, data in WAVS.items():
        with open(os.path.join(HERE, "corpus", "wav", name), "wb") as out:
            out.write(data)
    os.makedirs(os.path.join(HERE, "corpus", "coder"), exist_ok=True)
    for name, data in CODER_SEEDS.items():
        with open(os.path.join(HERE, "corpus", "coder", name), "wb") as out:
            out.write(data)
    if len(sys.argv) > 1:
        make_pack_seeds(sys.argv[1])


if __name__ == "__main__":
    main()
