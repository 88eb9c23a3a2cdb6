#!/usr/bin/env python3
"""Word ratios of the corpus's professional translations, labels apart from sentences.

   bench/precision/labels.py [CORPUS]

Reads the translated pairs of the professional files (SF-12 en-es, JMP-11 and mytm en-fr,
sample14b and Paragraph_TM en-de; html_test is pseudo-translated and left out), counts
words as runs of letters and digits, and for the sources of more than five words (the
completeness check's minimum length) prints per kind of source (a label: fewer than N
words and no final stop, question or exclamation mark or colon; a sentence: the others)
how many targets fall below each minimum factor, and how many of the same targets with
half their words removed stay above it (an omission not found)."""
import os
import re
import sys
import xml.etree.ElementTree as ET

FILES = [("xliff/SF-12-Test01.xlf", "es"), ("xliff/JMP-11-Test01.xlf", "fr"), ("tmx/mytm.tmx", "fr"),
         ("tmx/sample14b.tmx", "de"), ("tmx/Paragraph_TM.tmx", "de")]
WORD = re.compile(r"[^\W_]+", re.UNICODE)


CODES = {"ph", "bpt", "ept", "it", "ut", "x", "bx", "ex"}


def text(node):
    # The text of a segment with a blank for each inline code ("<ph>&lt;br/&gt;</ph>").
    if node is None:
        return ""
    out = [node.text or ""]
    for child in node:
        out.append(" " if child.tag.rsplit("}", 1)[-1] in CODES else text(child))
        out.append(child.tail or "")
    return "".join(out)


def pairs(path):
    root = ET.parse(path).getroot()
    local = lambda tag: tag.rsplit("}", 1)[-1]
    if path.endswith(".tmx"):
        for tu in root.iter():
            if local(tu.tag) != "tu":
                continue
            segs = []
            for tuv in tu:
                if local(tuv.tag) != "tuv":
                    continue
                lang = next((v for k, v in tuv.attrib.items() if k.endswith("lang")), "")
                seg = next((c for c in tuv if local(c.tag) == "seg"), None)
                segs.append((lang.lower(), text(seg)))
            src = next((t for l, t in segs if l.startswith("en")), None)
            dst = next((t for l, t in segs if not l.startswith("en")), None)
            if src and dst:
                yield src, dst
    else:
        for unit in root.iter():
            if local(unit.tag) != "trans-unit":
                continue
            src = next((c for c in unit if local(c.tag) == "source"), None)
            dst = next((c for c in unit if local(c.tag) == "target"), None)
            if src is not None and dst is not None and text(dst).strip():
                yield text(src), text(dst)


def label(source, limit):
    # A stop right behind a word ends a sentence; one behind a blank (where a code of the
    # text stood) does not.
    words = WORD.findall(source)
    return len(words) < limit and not re.search(r"[^\s][.!?\u2026]\s*$", source)


def main(argv):
    corpus = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "../../../shared/corpus")
    rows = []
    for name, lang in FILES:
        for s, t in pairs(os.path.join(corpus, name)):
            ns, nt = len(WORD.findall(s)), len(WORD.findall(t))
            if ns > 5 and s.strip() != t.strip():
                rows.append((lang, s, ns, nt))
    for limit in (8, 9, 10, 12):
        print("label: fewer than %d words, no stop right behind its last word" % limit)
        for kind in ("label", "sentence"):
            chosen = [r for r in rows if label(r[1], limit) == (kind == "label")]
            if not chosen:
                continue
            ratios = sorted(100.0 * nt / ns for _, _, ns, nt in chosen)
            line = "  %-8s %4d segments, ratio %.1f%% to %.1f%%, median %.1f%%;" % (
                kind, len(chosen), ratios[0], ratios[-1], ratios[len(ratios) // 2])
            for factor in (70, 65, 60, 50):
                below = sum(1 for r in ratios if int(r) < factor)
                halved = sum(1 for _, _, ns, nt in chosen if int(100.0 * (nt // 2) / ns) >= factor and nt // 2 > 0)
                line += " %d%%: %d complete below, %d halved missed;" % (factor, below, halved)
            print(line)
            if kind == "label" and limit == 8:
                for lang, s, ns, nt in sorted(chosen, key=lambda r: r[3] / r[2])[:6]:
                    print("     %s %d/%d %r" % (lang, nt, ns, s[:70]))


if __name__ == "__main__":
    main(sys.argv)
