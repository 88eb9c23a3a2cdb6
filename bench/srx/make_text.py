#!/usr/bin/env python3
"""Writes mixed English/German text (UTF-8) of a given size for the segmentation benchmark."""
import random
import sys

EN = [
    "Mr. Smith met Dr. Jones at 5 p.m. in the office.",
    "The U.S. market grew by 3.5% in Jan. and Feb. this year.",
    "Please see Fig. 4 and the appendix, e.g. the table on p. 12.",
    "Is this the right file? Yes! It is.",
    "Prof. Miller said: \"We will ship the release in Nov. 2024.\"",
    "1. Open the project.",
    "2. Run the check.",
    "The results (approx. 40 items) are listed in Sect. 3 vs. Sect. 4.",
    "St. Louis is not far from here, i.e. about 20 km.",
    "This sentence has no abbreviation at all and ends normally.",
]
DE = [
    "Herr Dr. Müller kam um 10 Uhr, d.h. etwas zu spät.",
    "Die Lieferung erfolgt z.B. per Post bzw. per Spedition.",
    "Sehr geehrte Frau Prof. Schäfer, vielen Dank für Ihre Nachricht.",
    "Siehe Abb. 3 und S. 17 ff. für weitere Einzelheiten.",
    "Ist das Übersetzungsbüro heute geöffnet? Ja, bis 18 Uhr.",
    "Die Größe beträgt ca. 5 m, inkl. Rahmen.",
    "3. Datei speichern.",
    "Am 3. Oktober ist Feiertag in Deutschland.",
    "Der Preis liegt bei ca. 1.250 Euro zzgl. MwSt. und Versand.",
    "Das ist ein ganz gewöhnlicher Satz ohne Abkürzungen.",
]

def main():
    path, size = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20 * 1024 * 1024
    rng = random.Random(4711)
    out, total = [], 0
    while total < size:
        paragraph = " ".join(rng.choice(rng.choice((EN, DE))) for _ in range(rng.randint(3, 8)))
        paragraph += "\n"
        out.append(paragraph)
        total += len(paragraph.encode("utf-8"))
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(out))

if __name__ == "__main__":
    main()
