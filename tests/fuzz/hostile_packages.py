#!/usr/bin/env python3
"""Writes the damaged packages kept among the fuzz inputs: 7z files whose
checksums are right, so that a reader takes the header at its word, but whose
counts and sizes claim far more than the file holds.

    tests/fuzz/hostile_packages.py      (rewrites the files it lists below)

Each package goes to the rapmember target (its first line the member asked
for) and, as it is, to the sevenzip target.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def number(value):
    """The 7z variable-length number."""
    for extra in range(8):
        if value < 1 << (7 * (extra + 1)):
            first = (0xFF << (8 - extra)) & 0xFF | (value >> (8 * extra))
            return bytes([first]) + value.to_bytes(8, "little")[:extra]
    return b"\xff" + value.to_bytes(8, "little")


def seven_zip(packed, header):
    """Signature header with both checksums, the packed bytes, the header."""
    tail = struct.pack("<QQI", len(packed), len(header), zlib.crc32(header))
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(tail)) + tail + packed + header


def many_folders():
    """254 bytes whose header names 16,777,216 folders."""
    packed = b"x" * 16
    header = b"\x01\x04\x06\x00\x01\x09" + number(len(packed)) + b"\x00\x07\x0b" + number(1 << 24) + b"\x00"
    header += b"\x01\x01\x00" * 60  # folders of one copy coder, as far as the bytes go
    header += b"\x00" * (254 - 32 - len(packed) - len(header))
    return seven_zip(packed, header)


def forged_header_size():
    """645 bytes whose header, stored in a folder of its own, claims to unpack
    to 3 GB and to hold a 2.5 GB property, which a reader that trusts the
    folder's size reads ahead in one piece."""
    inner = b"\x01\x05\x01\x19" + number(5 << 29) + "a.js\0".encode("utf-16-le")
    encoded_size = 23
    inner += b"\x00" * (645 - 32 - encoded_size - len(inner))
    encoded = b"\x17\x06\x00\x01\x09" + number(len(inner)) + b"\x00"
    encoded += b"\x07\x0b\x01\x00\x01\x01\x00\x0c" + number(3 << 30) + b"\x00\x00"
    # A reader checks the header's CRC over what it parsed: no bytes after it.
    assert len(encoded) == encoded_size
    return seven_zip(inner, encoded)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


for folder, name, data in (("corpus", "7z-many-folders", many_folders()),
                           ("regression", "7z-forged-header-size", forged_header_size())):
    write(os.path.join(HERE, folder, "rapmember", name), b"resource/a.js\n" + data)
    write(os.path.join(HERE, folder, "sevenzip", name + ".7z"), data)
