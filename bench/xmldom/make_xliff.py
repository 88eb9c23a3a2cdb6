#!/usr/bin/env python3
"""Writes an XLIFF 1.2 file of about the given size (default 50 MB) with trans-units whose
source and target hold inline codes (g, x, ph, bpt/ept), entities and non-ASCII text.
    make_xliff.py OUT [BYTES]
    make_xliff.py OUT --units N    (exactly N trans-units)"""
import random
import sys

WORDS_EN = ("the file check term number value error segment project report translation "
            "quality source target format option window setting user text tag").split()
WORDS_DE = ("die Datei Prüfung Begriff Zahl Wert Fehler Segment Projekt Bericht Übersetzung "
            "Qualität Quelle Ziel Format Option Fenster Einstellung Benutzer Text größer").split()


def sentence(rng, words, n):
    parts = [rng.choice(words) for _ in range(n)]
    out = []
    code = 1
    for i, w in enumerate(parts):
        r = rng.random()
        if r < 0.06:
            out.append(f'<g id="{code}">{w}</g>')
            code += 1
        elif r < 0.10:
            out.append(f'<x id="{code}"/> {w}')
            code += 1
        elif r < 0.12:
            out.append(f'<ph id="{code}">&lt;br/&gt;</ph>{w}')
            code += 1
        elif r < 0.13:
            out.append(f'<bpt id="{code}">&lt;b&gt;</bpt>{w}<ept id="{code}">&lt;/b&gt;</ept>')
            code += 1
        elif r < 0.15:
            out.append(w + " &amp; 12,50 €")
        else:
            out.append(w)
    return " ".join(out).capitalize() + "."


def main():
    out = sys.argv[1]
    units = None
    size = 50 * 1024 * 1024
    if len(sys.argv) > 3 and sys.argv[2] == "--units":
        units = int(sys.argv[3])
    elif len(sys.argv) > 2:
        size = int(sys.argv[2])
    rng = random.Random(42)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">\n')
        f.write('<file original="bench.html" source-language="en-US" target-language="de-DE" datatype="html">\n')
        f.write("<body>\n")
        unit = 0
        while (unit < units) if units is not None else (f.tell() < size):
            unit += 1
            n = rng.randint(6, 22)
            state = rng.choice(("translated", "needs-review-translation", "final"))
            f.write(f'<trans-unit id="tu{unit}" resname="res.{unit}" translate="yes">\n')
            f.write(f"  <source>{sentence(rng, WORDS_EN, n)}</source>\n")
            f.write(f'  <target state="{state}">{sentence(rng, WORDS_DE, n)}</target>\n')
            if unit % 7 == 0:
                f.write(f'  <note from="reviewer">Check unit {unit} 😀</note>\n')
            f.write("</trans-unit>\n")
        f.write("</body>\n</file>\n</xliff>\n")
    print(f"{out}: {unit} trans-units")


if __name__ == "__main__":
    main()
