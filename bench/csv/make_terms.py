#!/usr/bin/env python3
"""Writes a term list as CSV for the CSV benchmark: UTF-16LE with byte-order mark, CR LF,
";" as separator, a header and ROWS rows of 6 columns; the note and context columns
are quoted (separators, doubled quotes and line ends inside), the others mostly bare.
    make_terms.py OUT [ROWS]"""
import random
import sys

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
rng = random.Random(7)
words = ("Haus Straße Größe Übersetzung Prüfung Wörterbuch Segment Datei Projekt Benutzer "
         "house street size translation check dictionary segment file project user "
         "maison rue taille traduction contrôle dictionnaire fichier projet utilisateur").split()


def phrase(lo, hi):
    return " ".join(rng.choice(words) for _ in range(rng.randint(lo, hi)))


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


lines = ["Source;Target;Status;Domain;Note;Context"]
for i in range(rows):
    note = phrase(2, 8)
    if i % 3 == 0:
        note += '; see "' + rng.choice(words) + '"'
    if i % 17 == 0:
        note += "\r\nsecond line"
    context = "seg %d: %s" % (i, phrase(3, 10))
    lines.append(";".join([phrase(1, 3), phrase(1, 3), rng.choice(["approved", "new", "rejected"]),
                           rng.choice(["IT", "Law", "Medicine", "Engineering"]), quoted(note), quoted(context)]))
with open(out, "wb") as f:
    f.write(b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16-le"))
