#!/usr/bin/env python3
"""The spell check's target findings against hunspell's own verdict.

   bench/precision/spelling.py RESULTS [CORPUS]

For the files with a German target (the corpus's sample14b.tmx and Paragraph_TM.tmx, the
demo's manual.xlf), runs `hunspell -l` with Debian's de_DE on every target and leaves out the
words that stand in the source (the word with its first letter in either case, or the whole
token it is part of, not joined to further letters or digits); prints, per configuration and
file, how many words that leaves, how many the spell check reports ("Spell checker",
1.12.1.1, in RESULTS/<configuration>/<file>.tsv of run.sh) and the words only one of them
gives. A full stop hunspell gives at a word's end is left off (the word is the same).
Needs the hunspell program (Debian package hunspell; `scripts/setup --bench` installs it).
"""
import collections
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import labels  # noqa: E402

FILES = [("tmx/sample14b.tmx", None), ("tmx/Paragraph_TM.tmx", None), (None, "examples/demo/manual.xlf")]
DICTIONARY = "/usr/share/hunspell/de_DE"
TOKEN_END = ".,;:!?()[]{}<>\"'\u00AB\u00BB\u201C\u201D\u201E\u2018\u2019\u201A"


def stands(source, text):
    if not text:
        return False
    first = "[%s%s]" % (re.escape(text[0].upper()), re.escape(text[0].lower()))
    return re.search(r"(?<![^\W_])%s%s(?![^\W_])" % (first, re.escape(text[1:])), source) is not None


def token_of(target, start, end):
    while start > 0 and not (target[start - 1].isspace() or target[start - 1] in TOKEN_END):
        start -= 1
    while end < len(target) and not (target[end].isspace() or target[end] in TOKEN_END):
        end += 1
    return target[start:end]


def expected(source, target):
    out = subprocess.run(["hunspell", "-d", DICTIONARY, "-l", "-i", "utf-8"], input=target.replace("\n", " "),
                         capture_output=True, text=True, check=True).stdout.split()
    words, at = [], 0
    for word in out:
        # de_DE counts full stops into words, so hunspell gives a rejected word at a sentence's
        # end with its stop ("vorf\u00FCllen."); it rejects it with and without the stop, and
        # the check reports the word without it.
        word = word.rstrip(".") or word
        start = target.find(word, at)
        if start < 0:
            start = target.find(word)
        at = start + len(word) if start >= 0 else at
        if stands(source, word) or (start >= 0 and stands(source, token_of(target, start, start + len(word)))):
            continue
        words.append(word)
    return words


def main(argv):
    results = argv[1]
    corpus = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(__file__), "../../../shared/corpus")
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..")
    for configuration in ("defaults", "demo"):
        for in_corpus, in_repo in FILES:
            path = os.path.join(corpus, in_corpus) if in_corpus else os.path.join(top, in_repo)
            name = os.path.basename(path)
            want = collections.Counter()
            for source, target in labels.pairs(path):
                want.update(expected(source, target))
            got = collections.Counter()
            with open(os.path.join(results, configuration, name + ".tsv"), encoding="utf-8") as f:
                for line in f:
                    cells = line.rstrip("\n").split("\t")
                    if len(cells) > 5 and cells[2] == "1.12.1.1" and cells[3] == "Spell checker":
                        got[cells[5]] += 1
            only_hunspell, only_check = want - got, got - want
            print("%-8s %-22s hunspell less the source %3d, spell check %3d, alike %3d" % (
                configuration, name, sum(want.values()), sum(got.values()), sum((want & got).values())))
            if only_hunspell:
                print("   only hunspell: " + ", ".join("%s%s" % (w, " x%d" % n if n > 1 else "")
                                                   for w, n in sorted(only_hunspell.items())))
            if only_check:
                print("   only the check: " + ", ".join("%s%s" % (w, " x%d" % n if n > 1 else "")
                                                    for w, n in sorted(only_check.items())))


if __name__ == "__main__":
    main(sys.argv)
