#!/usr/bin/env python3
"""Writes a seeded XLIFF 1.2 file (en-US to de-DE) for the numbers check benchmark: units
rich in numbers (separators and signs, percentages, dates, times, amounts, units, phone
numbers, IP addresses, Roman numerals, numerations), each written in the German form in
the target, with some faults planted (a changed number, a number left out, one added, a
number left in the English form).

  make_numbers_xliff.py OUT.xlf [units]        (default 20,000 units)
"""
import random
import sys

WORDS_EN = ("the file window value error page report list table row column option setting "
            "user total price size length weight limit version update backup").split()
WORDS_DE = ("die Datei Fenster Wert Fehler Seite Bericht Liste Tabelle Zeile Spalte Option "
            "Einstellung Benutzer Summe Preis Gr\u00f6\u00dfe L\u00e4nge Gewicht Grenze Version").split()
ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XII", "XIV", "XX"]
UNITS = ["kg", "mm", "cm", "km", "MB", "GB", "ms", "kW", "\u00b0C"]


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def grouped(value, group, decimal, decimals):
    text = "%.*f" % (decimals, value)
    integer, _, fraction = text.partition(".")
    sign = ""
    if integer.startswith("-"):
        sign, integer = "-", integer[1:]
    parts = []
    while len(integer) > 3:
        parts.insert(0, integer[-3:])
        integer = integer[:-3]
    parts.insert(0, integer)
    out = sign + group.join(parts)
    return out + (decimal + fraction if fraction else "")


def number(rng):
    """One number as (English text, German text)."""
    kind = rng.random()
    if kind < 0.3:
        v = rng.randint(0, 999)
        return str(v), str(v)
    if kind < 0.5:
        v = rng.randint(1000, 9999999) / 10 ** rng.choice([0, 1, 2])
        d = len(str(v).partition(".")[2]) if isinstance(v, float) and v != int(v) else 0
        return grouped(v, ",", ".", d), grouped(v, ".", ",", d)
    if kind < 0.6:
        v = -rng.randint(1, 5000) / 10
        return grouped(v, ",", ".", 1), grouped(v, ".", ",", 1)
    if kind < 0.7:
        v = rng.randint(1, 99) + rng.choice([0, 0.5, 0.25])
        e, g = grouped(v, ",", ".", 2 if v != int(v) else 0), grouped(v, ".", ",", 2 if v != int(v) else 0)
        return e + "%", g + " %"
    if kind < 0.8:
        u = rng.choice(UNITS)
        v = rng.randint(1, 500) / 10
        return grouped(v, ",", ".", 1) + " " + u, grouped(v, ".", ",", 1) + " " + u
    if kind < 0.9:
        e = "%.1fe%d" % (rng.randint(10, 99) / 10, rng.randint(-9, 9))
        return e, e.replace(".", ",")
    v = rng.randint(1, 2000000)
    return grouped(v, ",", ".", 0), grouped(v, ".", ",", 0)


def other(rng):
    """A date, time, amount, phone number, address, Roman numeral or numeration."""
    kind = rng.randrange(7)
    if kind == 0:
        m, d, y = rng.randint(1, 12), rng.randint(1, 28), rng.randint(1990, 2030)
        return "%d/%d/%d" % (m, d, y), "%02d.%02d.%d" % (d, m, y)
    if kind == 1:
        h, mi = rng.randint(1, 12), rng.randint(0, 59)
        pm = rng.random() < 0.5
        return "%d:%02d %s" % (h, mi, "PM" if pm else "AM"), "%d:%02d" % (h + 12 if pm and h < 12 else h, mi)
    if kind == 2:
        v = rng.randint(100, 999999) / 100
        return "$" + grouped(v, ",", ".", 2), grouped(v, ".", ",", 2) + " $"
    if kind == 3:
        a, b = rng.randint(10, 99), rng.randint(1000000, 9999999)
        return "+49 %d %d" % (a, b), "0%d %d" % (a, b)
    if kind == 4:
        ip = ".".join(str(rng.randint(0, 255)) for _ in range(4))
        return ip, ip
    if kind == 5:
        r = rng.choice(ROMAN)
        return "chapter " + r, "Kapitel " + r
    n = "%d.%d.%d" % (rng.randint(1, 9), rng.randint(1, 9), rng.randint(1, 9))
    return n, n


def unit(rng):
    parts_en, parts_de = [], []
    for _ in range(rng.randint(1, 4)):
        e, g = number(rng) if rng.random() < 0.7 else other(rng)
        parts_en.append(e)
        parts_de.append(g)
    fault = rng.random()
    if fault < 0.03 and parts_de:  # a changed number
        parts_de[0] = parts_de[0] + "1" if parts_de[0][-1].isdigit() else "7 " + parts_de[0]
    elif fault < 0.05 and len(parts_de) > 1:  # a number left out
        parts_de.pop()
    elif fault < 0.07:  # a number added
        parts_de.append(str(rng.randint(2, 99)))
    elif fault < 0.09:  # left in the English form
        parts_de[0] = parts_en[0]
    words_en = [rng.choice(WORDS_EN) for _ in range(rng.randint(3, 10))]
    words_de = [rng.choice(WORDS_DE) for _ in range(len(words_en))]
    source, target = [], []
    for k, w in enumerate(words_en):
        source.append(w)
        if k < len(parts_en):
            source.append(parts_en[k])
    for k, w in enumerate(words_de):
        target.append(w)
        if k < len(parts_de):
            target.append(parts_de[k])
    for extra in parts_de[len(words_de):]:
        target.append(extra)
    return " ".join(source).capitalize() + ".", " ".join(target).capitalize() + "."


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    rng = random.Random(82)
    with open(out, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">\n'
                '<file original="numbers.txt" source-language="en-US" target-language="de-DE" '
                'datatype="plaintext"><body>\n')
        for i in range(count):
            s, t = unit(rng)
            f.write('<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>\n' % (i + 1, esc(s), esc(t)))
        f.write("</body></file></xliff>\n")


if __name__ == "__main__":
    main()
