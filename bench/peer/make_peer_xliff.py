#!/usr/bin/env python3
"""Writes a seeded XLIFF 1.2 document (en-US to de-DE) for the peer comparison, with one
planted fault in every tenth unit, the kinds taken in turn, and beside it OUT.planted.tsv
(unit number, kind) listing them.

  make_peer_xliff.py OUT.xlf [units]          (default 20,000 units)

Kinds: untranslated (empty target), tag (an inline tag left out of the target; tags are
written as escaped text, so that every reader sees them), blanks (two blanks between two
words), endpunc (the final full stop left out), number (a number changed in the target).
No two units share a source, so that the consistency check has nothing to find.
"""
import random
import sys

WORDS_EN = ("file window button user system value error text segment project option setting "
            "report check list table column row page print save open close start stop select "
            "change delete insert update format number date time name").split()
WORDS_DE = ("Datei Fenster Schaltfl\u00e4che Benutzer System Wert Fehler Text Segment Projekt "
            "Option Einstellung Bericht Pr\u00fcfung Liste Tabelle Spalte Zeile Seite Druck "
            "Speicher Ablage Abschluss Start Halt Auswahl \u00c4nderung L\u00f6schung Eingabe "
            "Aktualisierung Format Nummer Datum Zeit Name").split()
KINDS = ["untranslated", "tag", "blanks", "endpunc", "number"]


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def words(rng, pool, n):
    return [rng.choice(pool) for _ in range(n)]


def unit(rng, kind):
    n = rng.randint(5, 14)
    src = words(rng, WORDS_EN, n)
    tgt = words(rng, WORDS_DE, n + rng.randint(0, 3))
    src[0] = src[0].capitalize()
    number = str(rng.randint(2, 9999))
    with_number = rng.random() < 0.5 or kind == "number"
    with_tag = rng.random() < 0.5 or kind == "tag"
    if with_number:
        src.insert(rng.randint(1, len(src)), number)
        tgt.insert(rng.randint(1, len(tgt)), number if kind != "number" else str(int(number) + 1))
    if with_tag:
        i = rng.randint(1, len(src) - 1)
        src[i] = "<b>" + src[i] + "</b>"
        if kind != "tag":
            j = rng.randint(1, len(tgt) - 1)
            tgt[j] = "<b>" + tgt[j] + "</b>"
    if kind == "blanks":
        j = rng.randint(1, len(tgt) - 1)
        tgt[j] = " " + tgt[j]
    source = " ".join(src) + "."
    target = " ".join(tgt) + ("" if kind == "endpunc" else ".")
    if kind == "untranslated":
        target = ""
    return source, target


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    rng = random.Random(44)
    planted = []
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n'
                '<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">\n'
                '<file original="peer.txt" source-language="en-US" target-language="de-DE" datatype="plaintext">\n'
                '<body>\n')
        seen = set()
        for n in range(1, count + 1):
            kind = KINDS[(n // 10) % len(KINDS)] if n % 10 == 0 else None
            # Every source is new: a repeated source with another translation would be a
            # real inconsistency that no list names.
            source, target = unit(rng, kind)
            while source in seen:
                source, target = unit(rng, kind)
            seen.add(source)
            if kind:
                planted.append((n, kind))
            f.write('<trans-unit id="%d" xml:space="preserve"><source>%s</source>' % (n, esc(source)))
            f.write('<target>%s</target></trans-unit>\n' % esc(target) if target else '<target/></trans-unit>\n')
        f.write('</body>\n</file>\n</xliff>\n')
    with open(out.rsplit(".", 1)[0] + ".planted.tsv", "w", encoding="utf-8") as f:
        for n, kind in planted:
            f.write("%d\t%s\n" % (n, kind))


if __name__ == "__main__":
    main()
