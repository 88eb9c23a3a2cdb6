#!/usr/bin/env python3
"""Reads the XML or the CSV report of examples/check.js back and prints what it lists.

  readreport.py xml QR.xml   one line "<error id> <count>" per error kind with findings,
                             read by an XML parser (a file that does not parse ends with 1)
  readreport.py csv QR.csv   one line per finding: its segment number, read by a CSV reader
                             (the report's ANSI text, fields separated by semicolons)
"""
import csv
import sys
import xml.etree.ElementTree as ElementTree


def read_xml(path):
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        sys.exit(f"readreport: {path} does not parse: {error}")
    if root.tag != "quorvixreport":
        sys.exit(f"readreport: {path} has the root <{root.tag}>")
    for item in root.iter("qualitysubitem"):
        count = int(item.findtext("error_count", "0"))
        if count:
            print(item.findtext("errorid"), count)


def read_csv(path):
    with open(path, newline="", encoding="cp1252") as file:
        rows = list(csv.reader(file, delimiter=";"))
    if not rows or rows[0][:1] != ["Segment number"]:
        sys.exit(f"readreport: {path} has no header row naming the segment number")
    for row in rows[1:]:
        if len(row) != len(rows[0]):
            sys.exit(f"readreport: {path}: a row of {len(row)} fields under {len(rows[0])} columns: {row}")
        print(row[0])


if len(sys.argv) != 3 or sys.argv[1] not in ("xml", "csv"):
    sys.exit(__doc__)
(read_xml if sys.argv[1] == "xml" else read_csv)(sys.argv[2])
