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
  make_checks_xliff.py --typo OUT.xlf [units]
      typographic faults for the typography check (spaces at the ends, runs of spaces,
      tabs, a small first letter, "<" without space, slashes in both styles, letters the
      language does not know, ",,"), and beside it OUT.exclude.txt, a slash exclusion
      file of 50 lines (LF)
  make_checks_xliff.py --term OUT.xlf [units]
      units whose target translates the source word by word (about one word in eight
      left out or changed), and beside it OUT.terms.csv, a UTF-16 term list of 10,000
      entries of one to three vocabulary words ("en-US;de-DE")
  make_checks_xliff.py --uniform OUT.xlf [units]
      plain translations where about a third of the units repeat an earlier source:
      translated alike, translated differently, or with one source word changed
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


SLASH_WORDS = ["und / oder", "km / h", "Ein / Aus", "Soll / Ist", "Tag / Nacht"]


def typo_unit(rng, i):
    """A unit with one typographic fault in about every second unit."""
    n = rng.randint(4, 18)
    source = sentence(rng, WORDS_EN, n)
    target = sentence(rng, WORDS_DE, n + rng.randint(-1, 3))
    kind = rng.random()
    if kind < 0.05:
        target += " "
    elif kind < 0.10:
        target = " " + target
    elif kind < 0.15:
        k = target.find(" ")
        target = target[:k] + "   " + target[k + 1:]
    elif kind < 0.20:
        source = source.replace(" ", "\t", 1)
    elif kind < 0.25:
        target = target[0].lower() + target[1:]
    elif kind < 0.30:
        source = source.replace(" ", " <b>", 1)
        target = target.replace(" ", "<b>", 1)
    elif kind < 0.35:
        target = target.replace(" ", " / ", 1)
    elif kind < 0.40:
        target = target.replace(" ", " %s " % rng.choice(SLASH_WORDS), 1)
    elif kind < 0.45:
        target = target.replace(" ", " \u0436", 1)
    elif kind < 0.50:
        target = target.replace(" ", ",, ", 1)
    return '<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>' % (i, esc(source), esc(target))
def uniform_units(rng, units):
    """Plain units; a third repeat an earlier unit's source (alike, re-translated or one
    word changed)."""
    earlier = []
    for i in range(units):
        kind = rng.random()
        if earlier and kind < 0.33:
            source, target = rng.choice(earlier)
            if kind < 0.15:
                pass
            elif kind < 0.24:
                target = sentence(rng, WORDS_DE, len(target.split()))
            else:
                words = source.rstrip(".").split()
                words[rng.randrange(len(words))] = rng.choice(WORDS_EN)
                source = " ".join(words).capitalize() + "."
        else:
            n = rng.randint(4, 18)
            source = sentence(rng, WORDS_EN, n)
            target = sentence(rng, WORDS_DE, n + rng.randint(-1, 3))
            earlier.append((source, target))
        yield '<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>' % (
            i + 1, esc(source), esc(target))


def term_files(rng, out, units):
    pairs = list(zip(WORDS_EN, WORDS_DE))
    with open(out, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<xliff version="1.2" '
                'xmlns="urn:oasis:names:tc:xliff:document:1.2">\n<file original="term.txt" '
                'source-language="en-US" target-language="de-DE" datatype="plaintext"><body>\n')
        for i in range(units):
            words = [rng.choice(pairs) for _ in range(rng.randint(4, 18))]
            target = []
            for en, de in words:
                r = rng.random()
                if r < 0.06:
                    continue
                target.append(rng.choice(WORDS_DE) if r < 0.12 else de)
            f.write('<trans-unit id="%d"><source>%s</source><target>%s</target></trans-unit>\n'
                    % (i + 1, esc(" ".join(e for e, _ in words).capitalize() + "."), esc(" ".join(target) + ".")))
        f.write("</body></file></xliff>\n")
    seen = set()
    rows = []
    while len(rows) < 10000:
        n = rng.randint(1, 3)
        term = tuple(rng.choice(pairs) for _ in range(n))
        key = tuple(e for e, _ in term)
        if key in seen:
            continue
        seen.add(key)
        rows.append("%s;%s\r\n" % (" ".join(e for e, _ in term), " ".join(d for _, d in term)))
    with open(out.rsplit(".", 1)[0] + ".terms.csv", "wb") as f:
        f.write(b"\xff\xfe" + ("en-US;de-DE\r\n" + "".join(rows)).encode("utf-16-le"))


def main():
    args = sys.argv[1:]
    if args[:1] == ["--term"]:
        term_files(random.Random(20261218), args[1], int(args[2]) if len(args) > 2 else 20000)
        return
    if args[:1] == ["--uniform"]:
        out = args[1]
        units = int(args[2]) if len(args) > 2 else 20000
        rng = random.Random(20261218)
        with open(out, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<xliff version="1.2" '
                    'xmlns="urn:oasis:names:tc:xliff:document:1.2">\n<file original="uniform.txt" '
                    'source-language="en-US" target-language="de-DE" datatype="plaintext"><body>\n')
            for text in uniform_units(rng, units):
                f.write(text + "\n")
            f.write("</body></file></xliff>\n")
        return
    tags = None
    if args[:1] == ["--typo"]:
        out = args[1]
        units = int(args[2]) if len(args) > 2 else 20000
        rng = random.Random(20261218)
        with open(out, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<xliff version="1.2" '
                    'xmlns="urn:oasis:names:tc:xliff:document:1.2">\n<file original="typo.txt" '
                    'source-language="en-US" target-language="de-DE" datatype="plaintext"><body>\n')
            for i in range(units):
                f.write(typo_unit(rng, i + 1) + "\n")
            f.write("</body></file></xliff>\n")
        lines = SLASH_WORDS + ["Wort%02d / Wort%02d" % (k, k + 1) for k in range(50 - len(SLASH_WORDS))]
        with open(out.rsplit(".", 1)[0] + ".exclude.txt", "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
        return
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
