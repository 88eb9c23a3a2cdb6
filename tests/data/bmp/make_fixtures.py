#!/usr/bin/env python3
"""Writes the BMP fixtures of the bitmap tests and the bytes the end-to-end case expects.

Everything the expected files hold is computed here from the definitions (pixel formats,
RLE, alpha from a mask, blending, halving), without the class library's code.
  python3 tests/data/bmp/make_fixtures.py tests/data/bmp
"""
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def stride(width, bits):
    return ((width * bits + 7) // 8 + 3) // 4 * 4


def bmp(width, height, bits, table, rows, compression=0, gap=0, used=None, image=None):
    """rows: bytes of the pixel data as stored (already padded or RLE-encoded)."""
    n = len(table)
    offset = 54 + 4 * n + gap
    if image is None:
        image = stride(width, bits) * height
    used = n if used is None else used
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, image, 300, 300, used, used)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in table)
    head = struct.pack('<HIHHI', 0x4D42, offset + len(rows), 0, 0, offset)
    return head + info + pal + b'\0' * gap + rows


def pack_rows(width, height, bits, pixel):
    """pixel(x, y) -> index (1, 4, 8 bits) or (r, g, b[, a]) / 16-bit value."""
    out = bytearray()
    for y in range(height):
        row = bytearray()
        if bits in (1, 4):
            acc, n = 0, 0
            for x in range(width):
                acc = (acc << bits) | pixel(x, y)
                n += bits
                if n == 8:
                    row.append(acc)
                    acc, n = 0, 0
            if n:
                row.append(acc << (8 - n))
        for x in range(width) if bits >= 8 else ():
            p = pixel(x, y)
            if bits == 8:
                row.append(p)
            elif bits == 16:
                row += struct.pack('<H', p)
            elif bits == 24:
                r, g, b = p
                row += bytes((b, g, r))
            else:
                r, g, b, a = p
                row += bytes((b, g, r, a))
        row += b'\0' * (stride(width, bits) - len(row))
        out += row
    return bytes(out)


def write(name, data):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)


# ---- the depths: 6 x 3 pixels each, and each one as 32 bits (alpha byte 0) ----
W, H = 6, 3
PAL2 = [(0, 0, 0), (255, 255, 255)]
PAL16 = [(i * 17, 255 - i * 17, (i * 50) % 256) for i in range(16)]
PAL256 = [(i, (i * 7) % 256, 255 - i) for i in range(256)]
depths = {
    1: (PAL2, lambda x, y: (x + y) & 1),
    4: (PAL16, lambda x, y: (x * 3 + y * 5) % 16),
    8: (PAL256, lambda x, y: (x * 40 + y * 90) % 256),
    16: ([], lambda x, y: ((x * 5) << 10) | ((y * 9) << 5) | (x + y * 6)),
    24: ([], lambda x, y: (x * 40, y * 100, 255 - x * 10)),
    32: ([], lambda x, y: (x * 40, y * 100, 255 - x * 10, 50 + x * 30)),
}


def as32(bits, table, f, x, y):
    p = f(x, y)
    if bits <= 8:
        r, g, b = table[p]
        return (r, g, b, 0)
    if bits == 16:
        return (((p >> 10) & 31) << 3, ((p >> 5) & 31) << 3, (p & 31) << 3, 0)
    if bits == 24:
        return p + (0,)
    return p


for bits, (table, f) in depths.items():
    write('depth%d.bmp' % bits, bmp(W, H, bits, table, pack_rows(W, H, bits, f)))
    write('depth%d_as32.bmp' % bits,
          bmp(W, H, 32, [], pack_rows(W, H, 32, lambda x, y: as32(bits, table, f, x, y))))

# ---- a gap of 10 bytes between the colour table and the pixels (24 bits) ----
write('gap24.bmp', bmp(W, H, 24, [], pack_rows(W, H, 24, depths[24][1]), gap=10))

# ---- an 8-bit RLE image: runs, an absolute run (odd length, padded) and end of line ----
RW, RH = 8, 3


def rle8_pixel(x, y):
    return [(5 if x < 4 else 9), (x + 10 if x >= 3 else 1), 200][y] if y < 2 else (x * 3) % 256


def rle8_data():
    out = bytearray()
    out += bytes((4, 5, 4, 9, 0, 0))                  # row 0: two runs
    out += bytes((3, 1, 0, 5)) + bytes(x + 10 for x in range(3, 8)) + b'\0' + bytes((0, 0))  # row 1
    out += bytes((0, 8)) + bytes((x * 3) % 256 for x in range(8)) + bytes((0, 1))             # row 2, end
    return bytes(out)


write('rle8.bmp', bmp(RW, RH, 8, PAL256, rle8_data(), compression=1, image=len(rle8_data())))
write('rle8_as32.bmp', bmp(RW, RH, 32, [], pack_rows(
    RW, RH, 32, lambda x, y: PAL256[rle8_pixel(x, y)] + (0,))))

# ---- the toolbar strip: 4-bit RLE, 20 icons of 16 x 16, its 8-bit mask ----
SW, SH = 320, 16


def strip_pixel(x, y):
    icon, u = divmod(x, 16)
    if u < 4:
        return (icon + y) % 16
    if u < 12:
        return (u * 3 + y + icon) % 16
    return 15 - icon % 16


def rle4_row(y):
    out = bytearray()
    for icon in range(SW // 16):
        a = strip_pixel(icon * 16, y)
        out += bytes((4, (a << 4) | a))                             # a run of 4
        nib = [strip_pixel(icon * 16 + u, y) for u in range(4, 12)]
        out += bytes((0, 8)) + bytes((nib[k] << 4) | nib[k + 1] for k in range(0, 8, 2))  # absolute 8 nibbles (4 bytes)
        c = strip_pixel(icon * 16 + 12, y)
        out += bytes((4, (c << 4) | c))
    return out + bytes((0, 0))


strip_rle = b''.join(rle4_row(y) for y in range(SH)) + bytes((0, 1))
write('strip4rle.bmp', bmp(SW, SH, 4, PAL16, strip_rle, compression=2, image=len(strip_rle)))


def mask_value(x, y):
    u = x % 16
    if u < 2 or u >= 14:
        return 0          # transparent border columns
    if y < 8:
        return 255        # opaque upper half
    return (u * 16 + y * 4) % 256


GREY = [(i, i, i) for i in range(256)]
write('mask8.bmp', bmp(SW, SH, 8, GREY, pack_rows(SW, SH, 8, mask_value)))

# End to end: the strip at 32 bits, alpha from the mask, blended onto a 24-bit background of
# 0x336699 (red 0x33), back at 32 bits, halved, written.
BG = (0x33, 0x66, 0x99)


def blended(x, y):
    r, g, b = PAL16[strip_pixel(x, y)]
    a = mask_value(x, y)
    return tuple((s * a + (255 - a) * t) // 255 for s, t in zip((r, g, b), BG)) + (0,)


half_w, half_h = SW // 2, SH // 2


def halved(i, j):
    # rows are stored bottom-up: output row j averages stored rows 2j and 2j + 1, the same
    # for columns; the alpha byte of the 24-to-32 step is 0.
    px = [blended(2 * i + dx, y) for dx in (0, 1) for y in (SH - 1 - 2 * j, SH - 2 - 2 * j)]
    return tuple(min(255, sum(p[k] for p in px) // 4) for k in range(4))


def halved_stored(i, j):
    return halved(i, half_h - 1 - j)


write('strip_expected.bmp', bmp(half_w, half_h, 32, [], pack_rows(half_w, half_h, 32, halved_stored)))
