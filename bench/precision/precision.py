#!/usr/bin/env python3
"""Helpers of bench/precision/run.sh.

  precision.py project TEMPLATE DOCUMENT SRCLCID DSTLCID VALUES OUT
      writes a project that checks DOCUMENT with the check list of TEMPLATE (the demo's
      project); VALUES "defaults" gives every check its default values (the completeness
      check's empty-target and identity switches, which have none, on), "demo" keeps the
      template's values.
  precision.py table RESULTS
      prints findings per 1,000 segments per file and error identifier from the folder
      RESULTS (a folder per configuration, in it NAME.tsv of findings and NAME.segments
      per document).
  precision.py listed REPORT
      prints the number of findings the HTML report REPORT lists (the rows of its lists of
      errors, warnings and findings without error).
  precision.py sample RESULTS [PER]
      prints, for every identifier that fires on more than 1% of a file's segments, up to
      PER (20) findings spread evenly over the file, as rows of review.tsv without verdicts.
  precision.py review REVIEW RESULTS
      sums the verdicts of REVIEW per file and identifier and names identifiers above 1%
      that have no verdicts, and verdicts of findings the run no longer gives.
"""
import collections
import csv
import os
import re
import sys

FIELDS = ["document", "segment", "id", "check", "message", "value", "source", "target"]
REVIEW = ["file", "segment", "id", "message", "value", "source", "target", "verdict", "note"]
VERDICTS = ("fault", "worth a look", "noise")
COMPLETENESS = """    <page Name="Completeness" clsid="{2ED600AC-5318-441B-B51F-26170474CCDB}">
      <val Name="comp_empty_target_segment">1</val>
      <val Name="comp_source_equal_target">1</val>
    </page>
"""


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), text)


def project(template, document, src, dst, values, out):
    text = open(template, encoding="utf-8").read()
    files = ('    <ImportFiles slcid="%s" tlcid="%s">\n      <File link="-1" srclang="%s" dstlang="%s" flags="1">%s</File>\n'
             '    </ImportFiles>' % (src, dst, src, dst, os.path.basename(document)))
    text = re.sub(r"    <ImportFiles.*?</ImportFiles>", lambda m: files, text, flags=re.S)
    if values == "defaults":
        # The checks' own pages left out: each keeps the values it has when it is made. The
        # completeness check makes its two switches without a default (empty target, source
        # equal to target) off; they are on as in the demo.
        text = re.sub(r'\n    <page Name="[^"]*" clsid="[^"]*">.*?\n    </page>', "", text, flags=re.S)
        text = text.replace("    </Active>\n", "    </Active>\n" + COMPLETENESS, 1)
    elif values != "demo":
        sys.exit("values: defaults or demo")
    else:
        # The demo's spell check names Debian's en_US and de_DE dictionaries for its sides; a
        # side of another language keeps its check off rather than be spelt as English or German.
        for side, lcid in (("source", "1033"), ("target", "1031")):
            if (src if side == "source" else dst) != lcid:
                text = re.sub(r'(<%s>\s*<val Name="active">)1(</val>)' % side, r"\g<1>0\g<2>", text)
    open(out, "w", encoding="utf-8").write(text)


def results(folder):
    """(name, segments, findings) of every document of a results folder, in name order; the
    name is that of the configuration's folder and the document's ("defaults/manual.xlf")."""
    out = []
    for values in sorted(os.listdir(folder)):
        if os.path.isdir(os.path.join(folder, values)):
            out += [(values + "/" + n, s, r) for n, s, r in documents(os.path.join(folder, values))]
    return out


def documents(folder):
    out = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".tsv"):
            continue
        base = name[:-4]
        segments = int(open(os.path.join(folder, base + ".segments")).read().strip() or 0)
        rows = []
        for line in open(os.path.join(folder, name), encoding="utf-8"):
            line = line.rstrip("\n")
            if not line:
                continue
            cells = [unescape(c) for c in line.split("\t")]
            rows.append(dict(zip(FIELDS, cells)))
        out.append((base, segments, rows))
    return out


def id_key(error_id):
    return [int(p) if p.isdigit() else 0 for p in error_id.split(".")]


def table(folder):
    print("%-40s %8s  %-10s %6s %7s %10s  %s" % ("file", "segments", "error id", "count", "share", "per 1,000",
                                                "message"))
    for name, segments, rows in results(folder):
        counts = collections.Counter(r["id"] for r in rows)
        # the segments an identifier fires on (a segment with two findings of it counts once)
        hit = collections.defaultdict(set)
        for r in rows:
            hit[r["id"]].add((r["document"], r["segment"]))
        messages = {r["id"]: r["message"] for r in rows}
        if not counts:
            print("%-40s %8d  %-10s %6d %7s %10s" % (name, segments, "-", 0, "0.0%", "0.0"))
        for error_id in sorted(counts, key=id_key):
            rate = 1000.0 * counts[error_id] / segments if segments else 0.0
            share = 100.0 * len(hit[error_id]) / segments if segments else 0.0
            print("%-40s %8d  %-10s %6d %6.1f%% %10.1f  %s" % (name, segments, error_id, counts[error_id], share, rate,
                                                              messages[error_id]))
        shown = listed_count(folder, name)
        print("%-40s %8d  %-10s %6d %7s %10.1f  %s" % (name, segments, "all", len(rows), "",
                                                      1000.0 * len(rows) / segments if segments else 0.0,
                                                      "listed in the HTML report: %s" % shown))


def listed_count(folder, name):
    path = os.path.join(folder, name + ".listed")
    return open(path).read().strip() if os.path.exists(path) else "?"


def listed(report):
    text = open(report, encoding="utf-8", errors="replace").read()
    total = 0
    for part in ("errors", "warnings", "noerrors"):
        found = re.search(r'<div id="%s">(.*?)</div>' % part, text, flags=re.S)
        if found:
            total += len([r for r in re.findall(r"<tr\b.*?</tr>", found.group(1), flags=re.S) if "<th>" not in r])
    print(total)


def frequent(segments, rows):
    counts = collections.Counter(r["id"] for r in rows)
    return [i for i in sorted(counts, key=id_key) if segments and counts[i] * 100 > segments]


def sample(folder, per):
    writer = csv.writer(sys.stdout, delimiter="\t", lineterminator="\n", quoting=csv.QUOTE_MINIMAL)
    writer.writerow(REVIEW)
    for name, segments, rows in results(folder):
        for error_id in frequent(segments, rows):
            found = [r for r in rows if r["id"] == error_id]
            picked = found if len(found) <= per else [found[i * len(found) // per] for i in range(per)]
            for r in picked:
                writer.writerow([name, r["segment"], error_id, r["message"], r["value"], r["source"], r["target"], "", ""])


def review(path, folder):
    verdicts = collections.defaultdict(collections.Counter)
    reviewed = set()
    stale = 0
    runs = {name: (segments, rows) for name, segments, rows in results(folder)}
    for row in csv.DictReader(open(path, encoding="utf-8"), delimiter="\t"):
        if row["verdict"] not in VERDICTS:
            sys.exit("review: unknown verdict %r (file %s, segment %s)" % (row["verdict"], row["file"], row["segment"]))
        verdicts[(row["file"], row["id"])][row["verdict"]] += 1
        reviewed.add((row["file"], row["id"]))
        rows = runs.get(row["file"], (0, []))[1]
        if not any(r["segment"] == row["segment"] and r["id"] == row["id"] and r["value"] == row["value"] for r in rows):
            stale += 1
            print("not given any more: %s segment %s %s %r" % (row["file"], row["segment"], row["id"], row["value"]))
    print("%-40s %-10s %6s %6s %6s %6s  %s" % ("file", "error id", "fault", "look", "noise", "share", "per 1,000"))
    for name in sorted(runs):
        segments, rows = runs[name]
        counts = collections.Counter(r["id"] for r in rows)
        total = collections.Counter()
        above = set(frequent(segments, rows))
        for error_id in sorted({i for f, i in verdicts if f == name} | above, key=id_key):
            v = verdicts.get((name, error_id), collections.Counter())
            # The sums take the identifiers above 1% of the segments, which the sample draws.
            if error_id in above:
                total.update(v)
            n = sum(v.values())
            share = "%5.0f%%" % (100.0 * (v["fault"] + v["worth a look"]) / n) if n else "  none"
            rate = 1000.0 * counts[error_id] / segments if segments else 0.0
            print("%-40s %-10s %6d %6d %6d %6s  %.1f%s" % (name, error_id, v["fault"], v["worth a look"], v["noise"],
                                                           share, rate, "" if error_id in above else "  (1% or less)"))
        n = sum(total.values())
        if not n:
            print("%-40s %-10s  no identifier above 1%% of %d segments" % (name, "-", segments))
        if n:
            print("%-40s %-10s %6d %6d %6d %5.0f%%" % (name, "all", total["fault"], total["worth a look"], total["noise"],
                                                       100.0 * (total["fault"] + total["worth a look"]) / n))
    if stale:
        print("%d reviewed findings are not given any more" % stale)


def main(argv):
    if len(argv) >= 8 and argv[1] == "project":
        project(*argv[2:8])
    elif len(argv) == 3 and argv[1] == "table":
        table(argv[2])
    elif len(argv) == 3 and argv[1] == "listed":
        listed(argv[2])
    elif len(argv) in (3, 4) and argv[1] == "sample":
        sample(argv[2], int(argv[3]) if len(argv) == 4 else 20)
    elif len(argv) == 4 and argv[1] == "review":
        review(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
