#!/usr/bin/env python3
"""Writes a seeded XLIFF 1.2 file (en-US to de-DE) for the check benchmarks, with faults
planted for each check among plain translated units, and beside it the list of words not
to be translated that the completeness check reads.

  make_checks_xliff.py OUT.xlf [units]        (default 20,000 units; OUT.words.txt beside)
  make_checks_xliff.py --tags text OUT.xlf [units]
      units with HTML-like tags written as escaped text ("&lt;b&gt;"), so that every reader
      sees them as text; faults planted for the tag check (order, missing, extra, names)
  make_checks_xliff.py --tags ph OUT.xlf [units]
      the same tags as inline codes (<ph> elements holding the escaped tag)
"""
import random
import sys

WORDS_EN = ("the file window button user system value error text segment project option "
            "setting report check list table column row page print save open close start "
            "stop select change delete insert update format number date time name").split()
WORDS_DE = ("die Datei Fenster Schaltfl\u00e4che Benutzer System Wert Fehler Text Segment "
            "Projekt Option Einstellung Bericht Pr\u00fcfung Liste Tabelle Spalte Zeile Seite "
            "drucken speichern \u00f6ffnen schlie\u00dfen starten anhalten w\u00e4hlen \u00e4ndern "
            "l\u00f6schen einf\u00fcgen aktualisieren Format Nummer Datum Zeit Name").split()
PRODUCTS = ["Product%03d" % i for i in range(1000)]


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def sentence(rng, words, n):
    return " ".join(rng.choice(words) for _ in range(n)).capitalize() + "."


def unit(rng, i):
    n = rng.randint(4, 18)
    source = sentence(rng, WORDS_EN, n)
    kind = rng.random()
    if kind < 0.04:  # empty target
        target = ""
    elif kind < 0.08:  # identical
        target = source
    elif kind < 0.12:  # much too short
        target = sentence(rng, WORDS_DE, max(1, n // 3))
    elif kind < 0.16:  # much too long
        target = sentence(rng, WORDS_DE, n * 2 + 2)
    elif kind < 0.20:  # partially translated: half the words left in English
        words = source.rstrip(".").split()
        target = " ".join(w if k % 2 else rng.choice(WORDS_DE) for k, w in enumerate(words)) + "."
    elif kind < 0.23:  # a word of the list, translated
        source = rng.choice(PRODUCTS)
        target = source.lower().replace("product", "Produkt")
    elif kind < 0.26:  # inline codes
        target = sentence(rng, WORDS_DE, n + rng.randint(0, 3))
        source = source.replace(" ", ' <x id="%d"/>', 1)
        target = target.replace(" ", ' <x id="%d"/>', 1)
        return '<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>' % (
            i, source % i, target % i)
    else:  # a plain translation
        target = sentence(rng, WORDS_DE, n + rng.randint(-1, 3))
    return '<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>' % (i, esc(source), esc(target))


TAGS = [("<b>", "</b>"), ("<i>", "</i>"), ("<a href=\"x.htm\">", "</a>"), ("<span class=\"k\">", "</span>")]


def tag_unit(rng, i, form):
    """A unit with one or two tag pairs around words; a fault in about one unit of five."""
    n = rng.randint(4, 18)
    src = sentence(rng, WORDS_EN, n).split()
    tgt = sentence(rng, WORDS_DE, n + rng.randint(-1, 3)).split()
    pairs = [rng.choice(TAGS) for _ in range(rng.randint(1, 2))]
    st, tt = [], []
    for k, (open_tag, close_tag) in enumerate(pairs):
        a = min(len(src) - 1, 2 * k)
        b = min(len(tgt) - 1, 2 * k)
        st.append((a, open_tag, close_tag))
        tt.append((b, open_tag, close_tag))
    kind = rng.random()
    if kind < 0.05:    # the target's pair reversed
        b, o, c = tt[0]
        tt[0] = (b, c, o)
    elif kind < 0.10:  # a tag missing in the target
        b, o, c = tt[0]
        tt[0] = (b, o, "")
    elif kind < 0.15:  # an extra tag in the target
        tt.append((len(tgt) - 1, "<br/>", ""))
    elif kind < 0.20:  # other names
        b, o, c = tt[0]
        tt[0] = (b, "<u>", "</u>")

    def code(tag, k):
        if form == "ph":
            return '<ph id="%d">%s</ph>' % (k, esc(tag))
        return esc(tag)

    def build(words, tags):
        words = [esc(w) for w in words]
        k = 0
        for at, o, c in tags:
            k += 1
            if o:
                words[at] = code(o, k) + words[at]
            if c:
                k += 1
                words[at] = words[at] + code(c, k)
        return " ".join(words)

    return '<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>' % (
        i, build(src, st), build(tgt, tt))


def main():
    args = sys.argv[1:]
    tags = None
    if args[:1] == ["--tags"]:
        tags = args[1]
        if tags not in ("text", "ph"):
            sys.exit("--tags takes text or ph")
        args = args[2:]
    out = args[0]
    units = int(args[1]) if len(args) > 1 else 20000
    if tags:
        rng = random.Random(20261218)
        with open(out, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<xliff version="1.2" '
                    'xmlns="urn:oasis:names:tc:xliff:document:1.2">\n<file original="tags.htm" '
                    'source-language="en-US" target-language="de-DE" datatype="html"><body>\n')
            for i in range(units):
                f.write(tag_unit(rng, i + 1, tags) + "\n")
            f.write("</body></file></xliff>\n")
        return
    rng = random.Random(20261218)
    with open(out, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<xliff version="1.2" '
                'xmlns="urn:oasis:names:tc:xliff:document:1.2">\n<file original="bench.txt" '
                'source-language="en-US" target-language="de-DE" datatype="plaintext"><body>\n')
        for i in range(units):
            f.write(unit(rng, i + 1) + "\n")
        f.write("</body></file></xliff>\n")
    words = "Untranslatables\tNote\r\n" + "".join("%s\tproduct name\r\n" % p for p in PRODUCTS)
    with open(out.rsplit(".", 1)[0] + ".words.txt", "wb") as f:
        f.write(b"\xff\xfe" + words.encode("utf-16-le"))


if __name__ == "__main__":
    main()
