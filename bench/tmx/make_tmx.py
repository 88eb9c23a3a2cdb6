#!/usr/bin/env python3
"""Writes a TMX 1.4 file of translation units whose segs hold RTF-coded text (the header's
datatype is "rtf"): RTF control words, character-style groups and escapes, inline codes as
bpt/ept and it (holding HTML markup) and ph (holding an RTF field), entities and non-ASCII
text; two tuv per unit, en-US and de-DE.
    make_tmx.py OUT [--units N]    (default 100,000 units)"""
import random
import sys

WORDS_EN = ("the file check term number value error segment project report translation "
            "quality source target format option window setting user text tag").split()
WORDS_DE = ("die Datei Prüfung Begriff Zahl Wert Fehler Segment Projekt Bericht Übersetzung "
            "Qualität Quelle Ziel Format Option Fenster Einstellung Benutzer Text größer").split()


def sentence(rng, words, n):
    out = []
    code = 1
    for w in (rng.choice(words) for _ in range(n)):
        r = rng.random()
        if r < 0.05:
            out.append(f'<bpt i="{code}" x="{code}">&lt;b&gt;</bpt>{w}<ept i="{code}">&lt;/b&gt;</ept>')
            code += 1
        elif r < 0.09:
            out.append(f'<ph x="{code}">{{\\field{{\\*\\fldinst PAGE}}}}</ph> {w}')
            code += 1
        elif r < 0.11:
            out.append(f'<it pos="begin" x="{code}">&lt;i&gt;</it>{w}')
            code += 1
        elif r < 0.14:
            out.append(w + " &amp; 12,50 \\'80")
        elif r < 0.17:
            out.append("{\\cs6\\f1\\cf6 " + w + "}")
        elif r < 0.19:
            out.append(w + "\\u8364?")
        else:
            out.append(w)
    text = " ".join(out)
    return text[0].upper() + text[1:] + "."


def main():
    out = sys.argv[1]
    units = 100000
    if len(sys.argv) > 3 and sys.argv[2] == "--units":
        units = int(sys.argv[3])
    rng = random.Random(42)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<tmx version="1.4">\n')
        f.write('<header creationtool="make_tmx" creationtoolversion="1" datatype="rtf" segtype="sentence" '
                'adminlang="en-US" srclang="en-US" o-tmf="rtf"/>\n<body>\n')
        for i in range(units):
            n = rng.randint(4, 18)
            f.write(f'<tu tuid="{i + 1}">\n'
                    f'<tuv xml:lang="en-US"><seg>{sentence(rng, WORDS_EN, n)}</seg></tuv>\n'
                    f'<tuv xml:lang="de-DE"><seg>{sentence(rng, WORDS_DE, n + 1)}</seg></tuv>\n</tu>\n')
        f.write("</body>\n</tmx>\n")


if __name__ == "__main__":
    main()
