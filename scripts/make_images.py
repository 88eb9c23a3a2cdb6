#!/usr/bin/env python3
"""Makes the program's images from the Tango icon theme (public domain, Debian package
tango-icon-theme) at build time, and the few that are drawn here.

    make_images.py --icons /usr/share/icons/Tango --out DIR

Writes into DIR:
  QVFront.ico        the program's icon (icon 1): 16, 24 and 32 pixels, 32 bits with alpha
  frame16.bmp        the frame's icon, colour (bitmap 100): 16 x 16, 24 bits, black where transparent
  frame16_mask.bmp   the frame's icon, mask (bitmap 101): 16 x 16, 8-bit grey ramp, the opacity
                     (255 = opaque, 0 = transparent)
  versions.bmp       the module versions dialog's image strip (bitmap 201): ten 20 x 18 images,
                     200 x 18, 24 bits, black as mask colour
  toolbar16.bmp      a test toolbar strip: eight 16 x 16 images, 32 bits with alpha
  toolbar24.bmp      the same eight images at 24 x 24
  toolbar16_face.bmp the 16 x 16 strip, 24 bits, on the button face (212, 208, 200)
  ribbon.bmp         the ribbon's command images (bitmap 202): 69 images of 128 x 128, 8832 x 128,
                     32 bits with alpha
  mtdelete.ico, mtadd.ico, mtedit.ico, mtfind.ico
                     the MultiTerm concept editor's button icons (icons 101 to 104 of
                     QVMultitermSource): remove a term, add a term, rename or select a term of
                     the open concept, find the concept; 16, 24 and 32 pixels, 32 bits with alpha
  tagmiddle.bmp, tagleft.bmp, tagright.bmp, tagleftpointed.bmp, tagrightpointed.bmp
                     the pieces the editor's grid draws its tag pictures from (bitmaps 112 to 116
                     of QVEditor): the middle piece (4 pixels wide, repeated), the plain left and
                     right caps and the pointed left and right caps (6 pixels wide); 16 pixels
                     high, 24 bits, a blue-grey band with a darker rim on white (drawn here)

Needs python3-pil. Every file is written whole beside its final name and then renamed, so an
interrupted run leaves no half-written image. The images are taken from the PNG sizes of the
theme; nothing is downloaded.
"""
import argparse
import os
import struct
import sys

try:
    from PIL import Image, ImageDraw
except ImportError:
    sys.exit("make_images.py: Python's PIL is missing (Debian package python3-pil; scripts/setup installs it)")

# The frame icon and the program icon: a text editor with a magnifier in its lower right corner.
PROGRAM_BASE = "apps/accessories-text-editor"
PROGRAM_BADGE = "actions/system-search"

# The module versions dialog's strip, in the order of its image numbers. The lists draw state
# image n with image n - 1, so the state images 1 and 2 (module without / with a history page)
# are images 0 and 1; 3, 4 and 6 are the language rows' results (identical, not identical, not
# found).
VERSION_IMAGES = [
    "mimetypes/text-x-generic",          # 0: module without history page (state image 1)
    "apps/help-browser",                 # 1: module with a history page (state image 2)
    None,                                # 2: empty
    "check",                             # 3: identical (drawn here)
    "status/dialog-warning",             # 4: not identical
    "status/dialog-information",         # 5: information
    "status/dialog-error",               # 6: not found
    "mimetypes/application-x-executable",  # 7: the program
    "mimetypes/package-x-generic",       # 8: a module
    "apps/preferences-desktop-locale",   # 9: a language module
]

# The test toolbar strips' images, left to right.
TOOLBAR_IMAGES = [
    "actions/document-new", "actions/document-open", "actions/document-save", "actions/edit-cut",
    "actions/edit-copy", "actions/edit-paste", "actions/edit-find", "apps/help-browser",
]

# The ribbon's command images, in the order of the ribbon's image numbers (the commands each one
# stands for in the comments). "a+b" is icon a with icon b as a badge in its lower right corner.
RIBBON_IMAGES = [
    "actions/edit-undo",                 # 0: 8 and 20
    "actions/edit-redo",                 # 1: 9
    "actions/edit-cut",                  # 2: 10
    "actions/edit-copy",                 # 3: 11
    "actions/edit-paste",                # 4: 12
    "actions/edit-delete",               # 5: 13
    "actions/edit-select-all",           # 6: 14
    "actions/edit-find",                 # 7: 15
    "actions/edit-find-replace",         # 8: 16
    "actions/go-jump",                   # 9: 17
    "actions/system-shutdown",           # 10: 101 close the application
    "apps/utilities-system-monitor",     # 11: 104 status bar
    "actions/format-justify-left",       # 12: 112 source segment
    "actions/format-justify-right",      # 13: 113 target segment
    "categories/applications-other",     # 14: 114 plug-ins bar
    "places/folder-saved-search",        # 15: 115 and 2309 filter tree
    "actions/document-properties",       # 16: 1102 project settings
    "apps/preferences-desktop-locale",   # 17: 1103 language
    "actions/document-open",             # 18: 1105 load project
    "actions/document-save",             # 19: 1106 and 2102 save
    "actions/document-save-as",          # 20: 1107 save as
    "actions/document-new",              # 21: 1108 new project
    "actions/system-log-out",            # 22: 1110 close project
    "actions/edit-clear",                # 23: 1111 clean document
    "status/network-transmit",           # 24: 1113 export project
    "status/network-receive",            # 25: 1114 import project
    "actions/system-search",             # 26: 1201 check for errors
    "actions/document-print-preview",    # 27: 1202 generate report
    "places/user-trash",                 # 28: 1203 clear error list
    "apps/internet-group-chat",          # 29: 1204 and 2306 edit comment
    "status/dialog-information",         # 30: 1205 undefined
    "check",                             # 31: 1206 no error (drawn here)
    "status/dialog-error",               # 32: 1207 is error
    "actions/process-stop",              # 33: 1208 KO error
    "status/dialog-information+actions/edit-select-all",  # 34: 1209 all undefined
    "check+actions/edit-select-all",     # 35: 1210 all no errors
    "status/dialog-error+actions/edit-select-all",  # 36: 1211 all are errors
    "actions/go-next",                   # 37: 1212 next error
    "actions/go-previous",               # 38: 1213 previous error
    "apps/accessories-text-editor",      # 39: 1215 edit error
    "categories/preferences-system",     # 40: 1301 application settings
    "actions/address-book-new",          # 41: 1902 help index
    "actions/format-text-bold",          # 42: 2201
    "actions/format-text-italic",        # 43: 2202
    "actions/format-text-underline",     # 44: 2203
    "actions/format-text-strikethrough",  # 45: 2204
    "actions/format-indent-more",        # 46: 2205
    "actions/format-indent-less",        # 47: 2307
    "actions/view-refresh",              # 48: 2308
    "actions/go-first",                  # 49: 2330
    "actions/go-last",                   # 50: 2331
    "actions/go-up",                     # 51: 2332
    "actions/go-down",                   # 52: 2333
    "actions/bookmark-new",              # 53: 2305
    "apps/accessories-character-map",    # 54: 2311
    "actions/media-playback-start",      # 55: 1112 single checks
    "actions/format-justify-fill",       # 56: 1115 entire text consistency
    "apps/accessories-calculator",       # 57: 2312
    "apps/help-browser",                 # 58: 201 help
    "apps/preferences-desktop-font",     # 59: 2313
    "apps/preferences-desktop-theme",    # 60: 2212
    "apps/preferences-system-windows",   # 61: 111 options bar
    "apps/utilities-terminal",           # 62: 1399
    "status/dialog-warning",             # 63: 1216 potential error
    "apps/internet-web-browser",         # 64: 2600
    "mimetypes/x-office-document",       # 65: 1601
    "mimetypes/x-office-spreadsheet",    # 66: 1602
    "mimetypes/x-office-presentation",   # 67: 1603
    "mimetypes/text-x-generic",          # 68: 2334 and every command without an image of its own
]
RIBBON_SIZE = 128

# The classic scheme's button face (GetSysColor(COLOR_BTNFACE)), the toolbars' transparent colour
# in 24-bit strips.
BUTTON_FACE = (212, 208, 200)


def load(icons, name, size):
    """The theme's PNG of that size as RGBA; without that size, the nearest larger one (else
    the largest) scaled to it."""
    sizes = [16, 22, 24, 32]
    order = [size] + sorted(s for s in sizes if s > size) + sorted((s for s in sizes if s < size), reverse=True)
    for have in order:
        path = os.path.join(icons, "%dx%d" % (have, have), name + ".png")
        if os.path.exists(path):
            image = Image.open(path).convert("RGBA")
            if image.size != (size, size):
                image = image.resize((size, size), Image.LANCZOS)
            return image
    sys.exit("make_images.py: the icon %s (%d pixels) is not in %s" % (name, size, icons))


def check_mark(size):
    """A green tick, drawn four times larger and scaled down."""
    big = Image.new("RGBA", (size * 4, size * 4), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    s = size * 4
    points = [(s * 0.15, s * 0.55), (s * 0.40, s * 0.80), (s * 0.85, s * 0.22)]
    draw.line(points, fill=(0x4E, 0x9A, 0x06, 255), width=max(1, s // 6), joint="curve")
    return big.resize((size, size), Image.LANCZOS)


def icon(icons, name, size):
    if "+" in name:
        base_name, badge_name = name.split("+")
        base = icon(icons, base_name, size)
        badge_size = size // 2
        base.alpha_composite(icon(icons, badge_name, badge_size), (size - badge_size, size - badge_size))
        return base
    return check_mark(size) if name == "check" else load(icons, name, size)


def program_icon(icons, size):
    base = load(icons, PROGRAM_BASE, size)
    badge_size = max(8, size * 5 // 8)
    badge = load(icons, PROGRAM_BADGE, max(16, badge_size)).resize((badge_size, badge_size), Image.LANCZOS)
    base.alpha_composite(badge, (size - badge_size, size - badge_size))
    return base


def rows_bgr(image, bits, background=None):
    """Bottom-up rows of 24- or 32-bit pixels, each padded to 4 bytes. With a background the
    pixels are blended over it (24 bits)."""
    width, height = image.size
    pixels = image.load()
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b, a = pixels[x, y]
            if bits == 32:
                row += bytes((b, g, r, a))
            else:
                if background is not None:
                    r = (r * a + background[0] * (255 - a) + 127) // 255
                    g = (g * a + background[1] * (255 - a) + 127) // 255
                    b = (b * a + background[2] * (255 - a) + 127) // 255
                row += bytes((b, g, r))
        row += b"\0" * (-len(row) % 4)
        out += row
    return bytes(out)


def bmp(width, height, bits, rows, palette=b""):
    colours = len(palette) // 4
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, colours, colours)
    return header + info + palette + rows


def bmp_rgb(image, bits, background=None):
    return bmp(image.size[0], image.size[1], bits, rows_bgr(image, bits, background))


def bmp_grey(levels, width, height):
    """An 8-bit bitmap with the grey ramp as palette; levels row by row, top row first."""
    palette = b"".join(bytes((n, n, n, 0)) for n in range(256))
    stride = (width + 3) // 4 * 4
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        rows += bytes(levels[y * width:(y + 1) * width]) + b"\0" * (stride - width)
    return bmp(width, height, 8, bytes(rows), palette)


def ico(images):
    """An icon file with one 32-bit entry per image (alpha, and an AND mask set where the
    image is less than half opaque)."""
    entries, data = [], []
    offset = 6 + 16 * len(images)
    for image in images:
        width, height = image.size
        xor = rows_bgr(image, 32)
        mask_stride = ((width + 31) // 32) * 4
        pixels = image.load()
        mask = bytearray()
        for y in range(height - 1, -1, -1):
            row = bytearray(mask_stride)
            for x in range(width):
                if pixels[x, y][3] < 128:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        body = info + xor + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(body), offset))
        data.append(body)
        offset += len(body)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(data)


def strip(icons, names, size, cell=None, at=(0, 0)):
    cell = cell or (size, size)
    out = Image.new("RGBA", (cell[0] * len(names), cell[1]), (0, 0, 0, 0))
    for n, name in enumerate(names):
        if name:
            out.alpha_composite(icon(icons, name, size), (n * cell[0] + at[0], at[1]))
    return out


def versions_strip(icons):
    """Black is the list's mask colour: parts less than half opaque become black, the rest is
    blended over white (the lists' background) and kept off pure black."""
    image = strip(icons, VERSION_IMAGES, 16, cell=(20, 18), at=(2, 1))
    pixels = image.load()
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            r, g, b, a = pixels[x, y]
            if a < 128:
                pixels[x, y] = (0, 0, 0, 255)
            else:
                c = tuple(max(1, (v * a + 255 * (255 - a) + 127) // 255) for v in (r, g, b))
                pixels[x, y] = c + (255,)
    return bmp_rgb(image, 24)


def frame_icon(icons):
    image = program_icon(icons, 16)
    colour = Image.new("RGBA", image.size, (0, 0, 0, 255))
    straight = Image.new("RGBA", image.size)
    straight.putdata([(r, g, b, 255) if a else (0, 0, 0, 255) for r, g, b, a in image.getdata()])
    colour.alpha_composite(straight)
    mask = bmp_grey([a for _, _, _, a in image.getdata()], 16, 16)
    return bmp_rgb(colour, 24), mask


def write(folder, name, data):
    path = os.path.join(folder, name)
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)


# The concept editor's button icons of the MultiTerm module, by file name.
MULTITERM_ICONS = [
    ("mtdelete.ico", "actions/list-remove"),
    ("mtadd.ico", "actions/list-add"),
    ("mtedit.ico", "apps/accessories-text-editor"),
    ("mtfind.ico", "actions/edit-find"),
]


# The tag pieces: a band between rows 1 and 14 of 16, its rim RIM, its inside BODY, white
# around it. A cap's shape starts `indent(y)` pixels from its outer edge in row y.
TAG_HEIGHT = 16
TAG_CAP = 6
TAG_RIM, TAG_BODY, TAG_NONE = (64, 96, 128), (200, 220, 240), (255, 255, 255)


def tag_piece(width, kind):
    """A tag piece; kind(x, y) is 0 outside, 1 rim, 2 inside."""
    image = Image.new("RGBA", (width, TAG_HEIGHT))
    pixels = image.load()
    colours = (TAG_NONE, TAG_RIM, TAG_BODY)
    for y in range(TAG_HEIGHT):
        for x in range(width):
            pixels[x, y] = colours[kind(x, y)] + (255,)
    return image


def tag_middle(x, y):
    if y in (1, TAG_HEIGHT - 2):
        return 1
    return 2 if 1 < y < TAG_HEIGHT - 2 else 0


def tag_cap(indent, right):
    def kind(x, y):
        if right:
            x = TAG_CAP - 1 - x
        if y < 1 or y > TAG_HEIGHT - 2 or x < indent(y):
            return 0
        return 1 if x == indent(y) or y in (1, TAG_HEIGHT - 2) else 2
    return kind


def tag_plain(y):
    """Rounded: the corner rows start two pixels in."""
    return 2 if y <= 2 or y >= TAG_HEIGHT - 3 else 0


def tag_pointed(y):
    """An arrow tip: the point in the middle rows at the outer edge."""
    return abs(2 * y - (TAG_HEIGHT - 1)) * (TAG_CAP - 1) // (TAG_HEIGHT - 1)


TAG_PIECES = [
    ("tagmiddle.bmp", 4, tag_middle),
    ("tagleft.bmp", TAG_CAP, tag_cap(tag_plain, False)),
    ("tagright.bmp", TAG_CAP, tag_cap(tag_plain, True)),
    ("tagleftpointed.bmp", TAG_CAP, tag_cap(tag_pointed, False)),
    ("tagrightpointed.bmp", TAG_CAP, tag_cap(tag_pointed, True)),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--icons", default="/usr/share/icons/Tango", help="the Tango theme's folder")
    parser.add_argument("--out", required=True, help="the folder the images are written to")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.icons, "index.theme")):
        sys.exit("make_images.py: no icon theme in %s (Debian package tango-icon-theme; scripts/setup installs it)" % args.icons)
    os.makedirs(args.out, exist_ok=True)

    write(args.out, "QVFront.ico", ico([program_icon(args.icons, s) for s in (16, 24, 32)]))
    colour, mask = frame_icon(args.icons)
    write(args.out, "frame16.bmp", colour)
    write(args.out, "frame16_mask.bmp", mask)
    write(args.out, "versions.bmp", versions_strip(args.icons))
    write(args.out, "toolbar16.bmp", bmp_rgb(strip(args.icons, TOOLBAR_IMAGES, 16), 32))
    write(args.out, "toolbar24.bmp", bmp_rgb(strip(args.icons, TOOLBAR_IMAGES, 24), 32))
    write(args.out, "toolbar16_face.bmp", bmp_rgb(strip(args.icons, TOOLBAR_IMAGES, 16), 24, BUTTON_FACE))
    write(args.out, "ribbon.bmp", bmp_rgb(strip(args.icons, RIBBON_IMAGES, RIBBON_SIZE), 32))
    for name, theme_icon in MULTITERM_ICONS:
        write(args.out, name, ico([load(args.icons, theme_icon, s) for s in (16, 24, 32)]))
    for name, width, kind in TAG_PIECES:
        write(args.out, name, bmp_rgb(tag_piece(width, kind), 24))


if __name__ == "__main__":
    main()
