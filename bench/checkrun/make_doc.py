#!/usr/bin/env python3
"""Writes an XLIFF 1.2 document (en-US to de-DE) for the check run benchmark: one file
element, `units` trans-units of 5 to 20 words each side, every fourth unit with inline
<g> codes around a word. Deterministic for a given unit count.
   make_doc.py OUT [--units N]"""
import argparse
import random

WORDS_EN = "the a file check of and to in is for with this that segment text user setting value error list".split()
WORDS_DE = "der die das Datei Prüfung und zu in ist für mit diese Segment Text Benutzer Wert Fehler Liste".split()


def sentence(rng, words, n, tagged):
    picked = [rng.choice(words) for _ in range(n)]
    if tagged:
        k = rng.randrange(n)
        picked[k] = '<g id="%d">%s</g>' % (k + 1, picked[k])
    return " ".join(picked).capitalize() + "."


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--units", type=int, default=20000)
    args = parser.parse_args()
    rng = random.Random(20000)
    parts = ['<?xml version="1.0" encoding="utf-8"?>\n<xliff version="1.2">\n'
             '<file original="bench.txt" source-language="en-US" target-language="de-DE" datatype="plaintext"><body>\n']
    for i in range(args.units):
        n = rng.randint(5, 20)
        tagged = i % 4 == 0
        parts.append('<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>\n'
                     % (i + 1, sentence(rng, WORDS_EN, n, tagged), sentence(rng, WORDS_DE, rng.randint(5, 20), tagged)))
    parts.append("</body></file></xliff>\n")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    main()
