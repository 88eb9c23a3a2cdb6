#!/usr/bin/env python3
"""Writes an SDL XLIFF file for the SDL XLIFF filter benchmark: one file element whose
header defines `defs` tags (paired and placeholder), and `units` translation units, each
one segment with segment definitions and paired (g) and placeholder (x) references; every
seventh target points one placeholder to another definition, every eleventh holds a
deleted revision.
    make_sdlxliff.py FILE [units [defs]]"""
import random
import sys

path = sys.argv[1]
units = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
defs = int(sys.argv[3]) if len(sys.argv) > 3 else 400
rng = random.Random(7)
words = "the quick brown fox jumps over lazy dog Straße für größer naïve résumé".split()

with open(path, "w", encoding="utf-8") as out:
    out.write('<?xml version="1.0" encoding="utf-8"?><xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" '
              'xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2" sdl:version="1.0">'
              '<file original="bench.html" datatype="x-sdlfilterframework2" source-language="en-US" '
              'target-language="de-DE"><header><tag-defs>')
    for i in range(1, defs + 1):
        if i % 2:
            out.write(f'<tag id="{i}"><bpt name="span">&lt;span class="c{i}"&gt;</bpt><ept name="span">&lt;/span&gt;</ept></tag>')
        else:
            out.write(f'<tag id="{i}"><ph name="img">&lt;img src="i{i}.png"/&gt;</ph></tag>')
    out.write('</tag-defs></header><body>')
    for u in range(units):
        g = rng.randrange(0, defs // 2) * 2 + 1
        x = rng.randrange(1, defs // 2 + 1) * 2
        text = " ".join(rng.choice(words) for _ in range(8))
        source = f'<g id="{g}">{text}</g> <x id="{x}"/> {text}'
        tx = x + 2 if u % 7 == 0 and x + 2 <= defs else x
        deleted = '<mrk mtype="x-sdl-deleted">alt</mrk>' if u % 11 == 0 else ''
        target = f'<g id="{g}">{text.upper()}</g> {deleted}<x id="{tx}"/> {text}'
        out.write(f'<trans-unit id="u{u}"><source>{source}</source><seg-source><mrk mtype="seg" mid="1">{source}</mrk>'
                  f'</seg-source><target><mrk mtype="seg" mid="1">{target}</mrk></target><sdl:seg-defs>'
                  f'<sdl:seg id="1" percent="75" origin="mt"/></sdl:seg-defs></trans-unit>')
    out.write('</body></file></xliff>')
