#!/usr/bin/env python3
"""Draws the segment grid's status icons of the editor module's resources (QVEditor.rc): the
six 24 x 24 icons of the extra column. Run it in this folder to write the .ico files again.
(The tag pictures' pieces, bitmaps 112 to 116, are made at build time by
scripts/make_images.py.)

Icons: 204 comments (a speech bubble), 205 locked (a padlock), 206 confirmed (a star),
207 translated (a check mark), 1 changed (a pencil), 208 findings (a warning sign).
"""
import math
import struct

SIZE = 24


def inside_polygon(x, y, points):
    hit = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def canvas():
    return [[None] * SIZE for _ in range(SIZE)]


def fill(pixels, test, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if test(x + 0.5, y + 0.5):
                pixels[y][x] = colour


def outlined(pixels, test, body, rim):
    """Fills the shape and draws its one-pixel rim (shape pixels with a neighbour outside)."""
    for y in range(SIZE):
        for x in range(SIZE):
            if not test(x + 0.5, y + 0.5):
                continue
            edge = any(not test(x + 0.5 + dx, y + 0.5 + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            pixels[y][x] = rim if edge else body


def bubble():
    p = canvas()
    def shape(x, y):
        in_box = ((x - 12) / 10) ** 2 + ((y - 10) / 7.5) ** 2 <= 1
        tail = inside_polygon(x, y, [(6, 14), (11, 16), (4, 22)])
        return in_box or tail
    outlined(p, shape, (255, 236, 150), (150, 110, 20))
    for row in (8, 11):
        fill(p, lambda x, y, r=row: 7 <= x <= 17 and r <= y < r + 1.5, (150, 110, 20))
    return p


def padlock():
    p = canvas()
    def shackle(x, y):
        d = math.hypot(x - 12, y - 10)
        return 4 <= d <= 6.5 and y <= 11
    outlined(p, shackle, (170, 170, 180), (80, 80, 90))
    outlined(p, lambda x, y: 5 <= x <= 19 and 11 <= y <= 21, (230, 180, 60), (120, 80, 10))
    fill(p, lambda x, y: math.hypot(x - 12, y - 15) <= 1.6 or (11.3 <= x <= 12.7 and 15 <= y <= 18.5), (120, 80, 10))
    return p


def star():
    p = canvas()
    points = []
    for i in range(10):
        r = 10.5 if i % 2 == 0 else 4.5
        a = -math.pi / 2 + i * math.pi / 5
        points.append((12 + r * math.cos(a), 12.5 + r * math.sin(a)))
    outlined(p, lambda x, y: inside_polygon(x, y, points), (255, 200, 40), (170, 110, 0))
    return p


def check():
    p = canvas()
    points = [(3, 13), (7, 9), (10, 13), (19, 3), (22, 7), (10, 20)]
    outlined(p, lambda x, y: inside_polygon(x, y, points), (70, 190, 70), (20, 110, 20))
    return p


def pencil():
    p = canvas()
    def along(x, y):
        # Coordinates along the pencil's axis from the lower left to the upper right.
        u = ((x - 4) + (20 - y)) / math.sqrt(2)
        v = ((x - 4) - (20 - y)) / math.sqrt(2)
        return u, v
    def body(x, y):
        u, v = along(x, y)
        return 4 <= u <= 21 and abs(v) <= 3
    def tip(x, y):
        u, v = along(x, y)
        return 0 <= u < 4 and abs(v) <= 3 * u / 4
    outlined(p, body, (90, 140, 230), (30, 60, 140))
    outlined(p, tip, (240, 210, 160), (120, 90, 50))
    fill(p, lambda x, y: along(x, y)[0] < 1.3 and abs(along(x, y)[1]) <= 1, (40, 40, 40))
    return p


def warning():
    p = canvas()
    points = [(12, 2), (22.5, 21), (1.5, 21)]
    outlined(p, lambda x, y: inside_polygon(x, y, points), (255, 210, 40), (170, 90, 0))
    fill(p, lambda x, y: 11 <= x <= 13 and 8 <= y <= 15, (60, 40, 0))
    fill(p, lambda x, y: 11 <= x <= 13 and 17 <= y <= 19, (60, 40, 0))
    return p


def write_icon(name, pixels):
    rows = b""
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        for x in range(SIZE):
            c = pixels[y][x]
            rows += struct.pack("<BBBB", c[2], c[1], c[0], 255) if c else b"\0\0\0\0"
    mask_stride = ((SIZE + 31) // 32) * 4
    mask = b""
    for y in range(SIZE - 1, -1, -1):
        bits = 0
        row = bytearray(mask_stride)
        for x in range(SIZE):
            if not pixels[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
        del bits
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(rows) + len(mask), 0, 0, 0, 0)
    image = header + rows + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    with open(name, "wb") as out:
        out.write(directory + image)


def main():
    for name, picture in (("comments.ico", bubble), ("locked.ico", padlock), ("confirmed.ico", star),
                          ("translated.ico", check), ("changed.ico", pencil), ("findings.ico", warning)):
        write_icon(name, picture())


if __name__ == "__main__":
    main()
