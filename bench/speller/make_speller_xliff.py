#!/usr/bin/env python3
"""Writes a seeded XLIFF 1.2 file (en-US to de-DE) for the spell check benchmark: 5 to 20
words a segment drawn from Debian's en_US and de_DE word lists (plain entries only, so
that every drawn word is in the dictionary), 3% of them misspelt (two letters swapped, a
letter doubled or dropped), with inline codes and numbers between the words.

  make_speller_xliff.py OUT.xlf [units] [dictionary folder]
      (default 20,000 units, the dictionaries from /usr/share/hunspell)
"""
import random
import sys


def words_of(path, limit=20000):
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        next(f)
        for line in f:
            word = line.strip()
            # Entries with affix flags may need an affix (German compound parts): only
            # plain entries, which the dictionary accepts as they stand.
            if 3 <= len(word) <= 14 and word.isalpha():
                out.append(word)
    random.Random(7).shuffle(out)
    return out[:limit]


def misspell(rng, word):
    i = rng.randrange(1, len(word) - 1)
    kind = rng.randrange(3)
    if kind == 0:
        return word[:i] + word[i + 1] + word[i] + word[i + 2:]
    if kind == 1:
        return word[:i] + word[i] + word[i:]
    return word[:i] + word[i + 1:]


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def segment(rng, words, code):
    parts = []
    for _ in range(rng.randint(5, 20)):
        word = rng.choice(words)
        parts.append(esc(misspell(rng, word)) if rng.random() < 0.03 else esc(word))
        roll = rng.random()
        if roll < 0.05:
            parts.append(str(rng.randint(1, 9999)))
        elif roll < 0.08:
            code[0] += 1
            parts.append('<ph id="%d">&lt;b&gt;</ph>' % code[0])
    return " ".join(parts) + "."


def main():
    out = sys.argv[1]
    units = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    folder = sys.argv[3] if len(sys.argv) > 3 else "/usr/share/hunspell"
    english = words_of(folder + "/en_US.dic")
    german = words_of(folder + "/de_DE.dic")
    rng = random.Random(42)
    with open(out, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<xliff version="1.2" '
                'xmlns="urn:oasis:names:tc:xliff:document:1.2">\n<file original="speller.txt" '
                'source-language="en-US" target-language="de-DE" datatype="plaintext"><body>\n')
        for i in range(units):
            code = [0]
            source = segment(rng, english, code)
            code = [0]
            target = segment(rng, german, code)
            f.write('<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>\n' % (i + 1, source, target))
        f.write("</body></file></xliff>\n")


if __name__ == "__main__":
    main()
