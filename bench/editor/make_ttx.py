#!/usr/bin/env python3
"""Writes a TTX file of N translation units (UTF-16 with its byte-order mark): sentences
with inline tags, some of them inside bold or italic formatting, between external tags.

Usage: make_ttx.py OUT --units N
"""
import argparse

WORDS = ("editor document segment filter style layout worker target source tag "
         "format bold italic text row column file index count grid").split()


def sentence(k, n):
    return " ".join(WORDS[(k * 7 + i * 3) % len(WORDS)] for i in range(n))


def unit(k):
    head = sentence(k, 4 + k % 5)
    tail = sentence(k + 11, 3 + k % 4)
    br = '<ut DisplayText="br">&lt;br/&gt;</ut>'
    if k % 3 == 0:
        styled = ('<df Bold="on"><ut Type="start" RightEdge="angle" DisplayText="b">&lt;b&gt;</ut>'
                  + sentence(k + 5, 2) + '</df><ut Type="end" LeftEdge="angle" DisplayText="b">&lt;/b&gt;</ut>')
    elif k % 3 == 1:
        styled = ('<df Italic="on"><ut Type="start" RightEdge="angle" DisplayText="i">&lt;i&gt;</ut>'
                  + sentence(k + 9, 3) + '</df><ut Type="end" LeftEdge="angle" DisplayText="i">&lt;/i&gt;</ut>')
    else:
        styled = br
    source = f"{head} {styled} {tail}."
    target = f"{tail.upper()} {styled} {head.upper()}."
    return (f'<ut Type="start" Style="external" RightEdge="angle" DisplayText="p">&lt;p&gt;</ut>'
            f'<Tu Origin="manual" MatchPercent="{k % 101}"><Tuv Lang="EN-US">{source}</Tuv>'
            f'<Tuv Lang="DE-DE">{target}</Tuv></Tu>'
            f'<ut Type="end" Style="external" LeftEdge="angle" DisplayText="p">&lt;/p&gt;</ut>\n')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--units", type=int, default=20000)
    args = parser.parse_args()
    parts = ["<?xml version='1.0'?>\n<TRADOStag Version=\"2.0\"><FrontMatter>"
             "<ToolSettings CreationDate=\"20261201T101500Z\" CreationTool=\"Quorvix bench\" CreationToolVersion=\"1.0\"/>"
             "<UserSettings DataType=\"HTML\" O-Encoding=\"UTF-8\" SettingsName=\"HTML\" SettingsPath=\"\" "
             "SourceLanguage=\"EN-US\" TargetLanguage=\"DE-DE\" TargetDefaultFont=\"\" SourceDocumentPath=\"bench.html\" "
             "SettingsRelativePath=\"\" PlugInInfo=\"\"/></FrontMatter><Body><Raw>\n"]
    parts += [unit(k) for k in range(args.units)]
    parts.append("</Raw></Body></TRADOStag>\n")
    with open(args.out, "wb") as f:
        f.write("".join(parts).encode("utf-16"))


if __name__ == "__main__":
    main()
