"""Writes a picture as an RGBA PNG file with the standard library alone."""

import struct
import zlib

TRANSPARENT = (255, 255, 255, 0)


def write_png(path, pixels):
    """pixels: rows of (red, green, blue, alpha) tuples; None stands for a transparent pixel."""
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + b''.join(bytes(p if p else TRANSPARENT) for p in row)
                   for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as out:
        out.write(png)
