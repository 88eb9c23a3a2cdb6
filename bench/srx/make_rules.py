#!/usr/bin/env python3
"""Writes a large SRX rule file of the shape users load: nine language rules, each with some
250 no-break rules for abbreviations (one rule per abbreviation, a few grouped) and a few
break rules with Unicode classes.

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
    # sentence ends, with closing quotes and brackets
    (r"[\.!?…]+[\p{Pf}\p{Pe}\u00BB\u2019\u201D\u203A&quot;'\u0002]*", r"\s+"),
    # a word and its closing punctuation after white space
    (r"\s\p{L}+[\p{Pf}\p{Pe}\u00BB\u2019\u201D\u203A&quot;'\u0002]*[\.:!?…]+", r"\s"),
    (r"[\p{Pf}\p{Pe}\u00BB\u2019\u201D\u203A]+[\.!?]+", r"\s+\p{Lu}"),
    (r":", r"\s+\p{Lu}"),
    (r"\n", ""),
    (r"\u2029", ""),
]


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

    for name, (alphabet, known) in LANGUAGES.items():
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
        for before, after in BREAKS:
            rule(True, before, after)
        out.append('      </languagerule>')
    out += ['    </languagerules>', '  </body>', '</srx>', '']
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
