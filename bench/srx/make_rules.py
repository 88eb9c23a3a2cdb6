#!/usr/bin/env python3
"""Writes a large SRX rule file of the shape users load: nine language rules, each with some
250 no-break rules for abbreviations (one rule per abbreviation, a few grouped), the sentence
ends of that language as break rules with Unicode classes (several of which match at nearly
every sentence end, written in a few ways that languages share, as a real rule file writes
them), and the other no-break rules a real rule file has: long lists of abbreviations with
optional and wildcard letters, numbers before month names, initials of several alphabets and
runs of them, titles before a name after a comma or a colon, short month names before a year,
and decimal numbers.

    make_rules.py OUT.srx [abbreviations-per-language]
"""
import random
import sys

LANGUAGES = {
    "English": ("abcdefghijklmnopqrstuvwxyz",
                "Mr Mrs Ms Dr Prof St Sr Jr Gen Hon Col Maj Capt Lt Sgt Rev Gov Sen Rep Inc Ltd Co Corp "
                "Jan Feb Mar Apr Aug Sept Oct Nov Dec Mon Tue Wed Thu Fri Sat Sun approx etc vs fig "
                "e.g i.e p pp no vol ch sect dept est"),
    "German": ("abcdefghijklmnopqrstuvwxyzäöüß",
               "Abb Abs Abt allg Anm Aufl Bd bzw ca Dipl Dr evtl ff Fr geb ggf Hr inkl Jh Kap lt max "
               "Mio Mrd Nr od Prof rd Std str Tel usw vgl z.B d.h u.a zzgl MwSt"),
    "French": ("abcdefghijklmnopqrstuvwxyzéèêàç",
               "M Mme Mlle Dr Pr av bd chap env etc ex fig hab janv févr oct nov déc p qqch qqn st vol"),
    "Italian": ("abcdefghijklmnopqrstuvwxyzàèéìòù",
                "Sig Sigg Sig.ra Dott Prof Ing Avv Arch ecc es fig pag vol cap gen febbr sett ott nov dic"),
    "Spanish": ("abcdefghijklmnopqrstuvwxyzáéíóúñ",
                "Sr Sra Srta Dr Dra Lic Ing etc pág núm vol cap Avda dcha izq tel ej aprox"),
    "Portuguese": ("abcdefghijklmnopqrstuvwxyzáâãàçéêíóôõú",
                   "Sr Sra Dr Dra Prof Eng etc pág núm vol cap Av tel ex aprox"),
    "Dutch": ("abcdefghijklmnopqrstuvwxyz",
              "dhr mevr dr prof ir mr drs ing bijv bv enz etc zgn ca nr blz fig jl vgl resp"),
    "Polish": ("abcdefghijklmnopqrstuvwxyząćęłńóśźż",
               "prof dr mgr inż hab np ul al pl tzw tj itd itp godz str nr tel ok wg zob"),
    "Russian": ("абвгдежзийклмнопрстуфхцчшщыэюя",
                "г гг ул д кв стр т тт см рис табл им проф доц акад напр др пр ок руб коп"),
}

BREAKS = [
    # sentence ends, with a closing quote or bracket
    (r"[\.!?…][\p{Pf}\p{Pe}\u00BB\u2019\u201D\u203A&quot;'\u0002]?", r"\s+"),
    # a letter and a stop after white space, before a word with a capital
    (r"\s\p{L}[\.!?…]", r"\s\p{Lu}\p{Ll}"),
    (r"[\p{Pf}\p{Pe}\u00BB\u2019\u201D\u203A]+[\.!?]+", r"\s+\p{Lu}"),
    (r":", r"\s+\p{Lu}"),
    (r"\n", ""),
    (r"\u2029", ""),
]


# Per language: the quotes closing a sentence, the words a new sentence often begins with, and
# month names (after a day's number, a full stop ends no sentence).
STYLES = [
    ("&quot;'\u201D\u2019", "A|At|For|He|How|I|In|It|She|That|The|There|They|We|What|When|Who",
     "January|February|March|April|May|June|July|August|September|October|November|December"),
    ("&quot;'\u201C\u201D", "Der|Die|Das|Er|Es|Sie|Wir|Ich|In|Im|Am|Auf|Mit|Nach|Wenn|Dann|Aber",
     "Januar|Februar|M\u00e4rz|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember"),
    ("\u00BB\u00AB&quot;", "Le|La|Les|Il|Elle|Nous|Je|Dans|Pour|Mais|Quand|Un|Une",
     "janvier|f\u00e9vrier|mars|avril|mai|juin|juillet|ao\u00fbt|septembre|octobre|novembre|d\u00e9cembre"),
    ("&quot;'\u00BB", "Il|La|Le|Lo|Un|Una|Non|Per|Ma|Quando|Se|Questo",
     "gennaio|febbraio|marzo|aprile|maggio|giugno|luglio|agosto|settembre|ottobre|novembre|dicembre"),
    ("&quot;'\u201D\u00BB", "El|La|Los|Las|Un|Una|En|Pero|Cuando|Si|No|Es",
     "enero|febrero|marzo|abril|mayo|junio|julio|agosto|septiembre|octubre|noviembre|diciembre"),
    ("&quot;'\u201D", "O|A|Os|As|Um|Uma|Em|Mas|Quando|Se|Não|Este",
     "janeiro|fevereiro|mar\u00e7o|abril|maio|junho|julho|agosto|setembro|outubro|novembro|dezembro"),
    ("&quot;'\u2019", "De|Het|Een|Ik|Hij|Zij|We|In|Op|Maar|Als|Dan",
     "januari|februari|maart|april|mei|juni|juli|augustus|september|oktober|november|december"),
    ("\u201E\u201D&quot;", "W|Na|Nie|To|Ale|Jak|Gdy|Ten|Ta|Od|Do|Po",
     "stycznia|lutego|marca|kwietnia|maja|czerwca|lipca|sierpnia|wrze\u015bnia|pa\u017adziernika|listopada|grudnia"),
    ("\u00BB\u00AB&quot;", "\u0412|\u041d\u043e|\u042f|\u041e\u043d|\u041e\u043d\u0430|\u042d\u0442\u043e|\u041a\u0430\u043a",
     "\u044f\u043d\u0432\u0430\u0440\u044f|\u0444\u0435\u0432\u0440\u0430\u043b\u044f|\u043c\u0430\u0440\u0442\u0430|\u0430\u043f\u0440\u0435\u043b\u044f|\u043c\u0430\u044f|\u0438\u044e\u043d\u044f"),
]

ELLIPSIS = (r"[.!?]?['&quot;\p{Pf}\p{Pe}]?\s*(\u2026|\.\s*\.\s*\.\s*)|(\u2026|\.\s*\.\s*\.)\s*[;.!?]?['&quot;\p{Pf}\p{Pe}]?",
            r"\s*[\p{Pi}\p{Ps}\(\[\{&lt;]*\p{Lu}")


def sentence_breaks(k):
    """Break rules at sentence ends, as each language of a real rule file writes them again."""
    quotes, starts, _ = STYLES[k]
    word = r"[\p{Ll}\p{Lu}\p{Lt}\p{Lo}\p{Nd}]+"
    # The word-and-sentence-end rule: most languages of a real rule file write it alike (one
    # search serves them all), one with quotes of its own.
    ends = quotes if k == 1 else "&quot;'\u2018\u2019\u201C\u201D"
    rules = [
        (word + r"\s*[\p{Pe}\p{Pf}\p{Po}%s]*\s*[\.?!]+\s*[\p{Pe}\p{Pf}\p{Po}%s]*" % (ends, ends),
         (r"\s+['&quot;\p{Pi}\(]*\p{Lu}", r"\s+['&quot;\p{Ps}\(]*[\p{Lu}\p{N}]")[k % 2]),
        # a stop and closing quotes: four ways of writing it, each in two or three languages
        (r"[\.!?\u2026][%s\p{Pe}]%s" % (STYLES[k % 4][0], "*?"[k % 2]), (r"\s+", r"\p{Lu}[^\p{Lu}]")[k // 2 % 2]),
        (r"[.?!]['&quot;\p{Pe}\p{Pf}]*", r"\s*[\p{Pi}\p{Ps}\[\{\(]([1-5] )?\p{Lu}"),
        (r"\p{Ll}{2,}[.?!][\p{Pe}\p{Pf}&quot;']{0,3}[0-9]{1,2}", r"\s\s?\p{Lu}"),
    ]
    if k % 3 == 0:
        # a stop before the words a sentence often begins with: only one language writes it
        if k == 0:
            rules.append((r"[.!?]", r"\s+(%s)\s" % starts))
        rules.append(ELLIPSIS)
    if k == 0:
        rules.append((r"\w+[\p{Pe}\p{Po}&quot;]*[.?!]+[\p{Pe}\p{Po}&quot;]*", r"\s+\P{Ll}"))
        rules.append((r"\w+[\p{Pe}\p{Po}&quot;]*[:]+[\p{Pe}\p{Po}&quot;]*", r"\s+\P{Ll}"))
    return rules


def other_exceptions(k, abbreviations, rng):
    """No-break rules besides one abbreviation each: lists with optional and wildcard letters,
    numbers before month names, initials and decimal numbers."""
    _, _, months = STYLES[k]
    listed = []
    for abbr in abbreviations[min(40, len(abbreviations) // 3):120]:
        if "." in abbr or len(abbr) < 2:
            listed.append(escape(abbr))
            continue
        roll = rng.random()
        if roll < 0.3:
            listed.append(letter_class(abbr[0]) + abbr[1:])
        elif roll < 0.5:
            listed.append(abbr[:-1] + abbr[-1] + "?")
        elif roll < 0.6:
            listed.append(abbr[0] + "." + abbr[1:])
        else:
            listed.append(abbr)
    rules = [
        # initials of several alphabets, and runs of them
        (r"\b[A-Z]\.", r"\s"),
        (r"\b\p{Lu}\.", r"\s"),
        (r"\b[\u0410-\u042F\u0401]\.", r"\s"),
        (r"([A-Z]\.){2,}", r"\s\P{Lu}"),
        (r"\b\p{Lu}\p{L}+,?\s\p{Lu}\.", r"\s"),
        (r"[^\.]\s[A-Z]\.", r"\s"),
        (r"\b\p{L}\.", (r"\s\p{L}\.\s", r"\p{L}\.", "")[k % 3]),
        (r"([0-9]+\.[0-9]+|[0-9]+\.[0-9]*|[0-9]*\.[0-9]+)", r"\s[^\p{Ps}\p{Pi}&quot;'\(\[\{\p{Lu}]"),
    ]
    if k % 3 != 2 and listed:
        rules.append((r"\b(%s)\." % "|".join(listed[:45]), (r"[\s\P{Lu}]", r"\s")[k % 2]))
    # titles before a name, maybe after a comma or a colon; short month names before a year
    if k % 3 == 0:
        titles = [letter_class(a[0]) + a[1:] for a in abbreviations[:16] if "." not in a]
        rules.append((r"\b(%s)\." % "|".join(titles), r"[,|:]?\s\P{Ll}"))
        rules.append((r"(%s)\." % "|".join(m[:3] for m in months.split("|")), r"\s\d\d(\d\d)?"))
    first = [a for a in abbreviations[120:128] if "." not in a] or [a for a in abbreviations if "." not in a][-8:]
    if k % 3 == 1:
        rules.append((r"\d+\.", r"\s(%s)" % months))
    if k % 3 == 1 and len(first) >= 3:
        rules.append((r"\b(%s(%s)?|%s)|[V\.]%s\.\s" % (first[0], first[1], "|".join(first[2:]), first[1]), ""))
    return rules


def letter_class(c):
    up = c.upper()
    return "[%s%s]" % (up, c) if up != c and len(up) == 1 else c


def escape(abbr):
    return abbr.replace(".", r"\.")


def main():
    path = sys.argv[1]
    per_language = int(sys.argv[2]) if len(sys.argv) > 2 else 240
    rng = random.Random(2203)
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!-- Generated rules: abbreviations as no-break rules, sentence ends as break rules. -->',
           '<srx xmlns="http://www.lisa.org/srx20" version="2.0">',
           '  <header segmentsubflows="yes" cascade="yes"/>',
           '  <body>',
           '    <languagerules>']

    def rule(breaks, before, after):
        out.append('        <rule break="%s">' % ("yes" if breaks else "no"))
        out.append('          <beforebreak>%s</beforebreak>' % before)
        if after:
            out.append('          <afterbreak>%s</afterbreak>' % after)
        out.append('        </rule>')

    for k_language, (name, (alphabet, known)) in enumerate(LANGUAGES.items()):
        out.append('      <languagerule languagerulename="%s">' % name)
        abbreviations = known.split()
        seen = set(abbreviations)
        while len(abbreviations) < per_language:
            word = "".join(rng.choice(alphabet) for _ in range(rng.randint(2, 5)))
            if rng.random() < 0.4:
                word = word.capitalize()
            if word not in seen:
                seen.add(word)
                abbreviations.append(word)
        # a few grouped rules, then one rule per abbreviation in two spellings
        for start in range(0, 40, 20):
            group = "|".join(escape(a) for a in abbreviations[start:start + 20])
            rule(False, r"\b(%s)\." % group, r"\s")
        for k, abbr in enumerate(abbreviations):
            if k % 2 and "." not in abbr:
                rule(False, r"\b%s\." % "".join(letter_class(c) for c in abbr), r"\s")
            else:
                rule(False, r"\b%s\." % escape(abbr), r"\s")
        rule(False, r"^\s*\d+\.", r"\s")
        rule(False, r"\b\d+\.", r"\s+\p{Ll}")
        for before, after in other_exceptions(k_language, abbreviations, rng):
            rule(False, before, after)
        for before, after in BREAKS + sentence_breaks(k_language):
            rule(True, before, after)
        out.append('      </languagerule>')
    out += ['    </languagerules>', '  </body>', '</srx>', '']
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
