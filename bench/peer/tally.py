#!/usr/bin/env python3
"""Counts, per planted kind, how many planted faults a tool's findings name.

  tally.py PLANTED.tsv quorvix CHECK-OUTPUT.txt   (examples/check.js --list output)
  tally.py PLANTED.tsv pofilter POFILTER-OUT.xlf  (units pofilter wrote, with its notes)

Prints one line per kind: kind, found, planted; "-" where the tool has no check of the kind.
"""
import re
import sys
import xml.etree.ElementTree as ET

KINDS = ["untranslated", "tag", "blanks", "endpunc", "number"]
# What names each kind: Quorvix error identifiers (by prefix) and pofilter tests.
QUORVIX = {"untranslated": ("1.6.1.2",), "tag": ("1.8.1.",), "blanks": ("1.9.1.3",),
           "endpunc": ("1.9.1.11", "1.9.1.12"), "number": None}
POFILTER = {"untranslated": ("untranslated",), "tag": ("xmltags",), "blanks": ("doublespacing",),
            "endpunc": ("endpunc",), "number": ("numbers",)}


def named(identifier, prefixes):
    return any(identifier == p or (p.endswith(".") and identifier.startswith(p)) for p in prefixes)


def quorvix_findings(path):
    found = []
    for line in open(path, encoding="utf-8", errors="replace"):
        m = re.match(r"^\d+\) \S+\s+(\d+)\s+(\d+(?:\.\d+)+)\s", line)
        if m:
            found.append((int(m.group(1)), m.group(2)))
    return found


def pofilter_findings(path):
    found = []
    for unit in ET.parse(path).getroot().iter():
        if not unit.tag.endswith("trans-unit"):
            continue
        for note in unit:
            if note.tag.endswith("note") and note.text:
                found.append((int(unit.get("id")), note.text.split(":", 1)[0].strip()))
    return found


def main():
    planted = {}
    for line in open(sys.argv[1], encoding="utf-8"):
        n, kind = line.split()
        planted[int(n)] = kind
    tool = sys.argv[2]
    findings = quorvix_findings(sys.argv[3]) if tool == "quorvix" else pofilter_findings(sys.argv[3])
    table = QUORVIX if tool == "quorvix" else POFILTER
    other = sum(1 for n, _ in findings if n not in planted)
    for kind in KINDS:
        total = sum(1 for k in planted.values() if k == kind)
        if table[kind] is None:
            print("%-13s %6s %6d" % (kind, "-", total))
            continue
        hit = {n for n, ident in findings if planted.get(n) == kind and named(ident, table[kind])}
        print("%-13s %6d %6d" % (kind, len(hit), total))
    print("%-13s %6d" % ("unplanted", other))


if __name__ == "__main__":
    main()
