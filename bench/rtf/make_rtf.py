#!/usr/bin/env python3
"""Writes a Word-like RTF document with Trados-tagged segments for the RTF reader benchmark:
font table (charsets 0 and 128), style sheet with the tw4win styles, hidden sources between
the markers, tag-style runs, \\'hh escapes and \\u escapes, one paragraph per segment.
    make_rtf.py OUT [SEGMENTS]"""
import random
import sys

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
rng = random.Random(11)
words = ("the file is saved press key translation segment check project user house street "
         "document window print size colour").split()
targets = ("die Datei wird gespeichert Taste \\'fcbersetzung Segment Pr\\'fcfung Projekt Benutzer "
           "Stra\\'dfe Gr\\'f6\\'dfe Fenster Druck Farbe").split()
japanese = ["\\'82\\'a0\\'82\\'a2", "\\'83\\'65\\'83\\'4c\\'83\\'58\\'83\\'67", "\\'93\\'fa\\'96\\'7b"]

head = (r"{\rtf1\adeflang1025\ansi\ansicpg1252\uc1\adeff0\deff0\deflang1033\deflangfe1041"
        r"{\fonttbl{\f0\froman\fcharset0\fprq2{\*\panose 02020603050405020304}Times New Roman;}"
        r"{\f1\fmodern\fcharset128\fprq1{\*\panose 02020609040205080304}MS Mincho{\*\falt \'82\'6c\'82\'72 \'96\'be\'92\'a9};}"
        r"{\f2\fmodern\fcharset0\fprq1{\*\panose 02070309020205020404}Courier New;}}" "\n"
        r"{\colortbl;\red0\green0\blue0;\red0\green0\blue255;\red128\green0\blue128;\red255\green0\blue0;}" "\n"
        r"{\stylesheet{\ql \li0\ri0\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 "
        r"\rtlch\fcs1 \af0\afs24\alang1025 \ltrch\fcs0 \fs24\lang1033\langfe1041\cgrid\langnp1033\langfenp1041 \snext0 \sqformat \spriority0 Normal;}"
        r"{\*\cs10 \additive \ssemihidden \sunhideused \spriority1 Default Paragraph Font;}" "\n"
        r"{\*\cs15 \additive \v\f2\cf12\sub tw4winMark;}{\*\cs16 \additive \f2\fs40\cf4 tw4winError;}" "\n"
        r"{\*\cs17 \additive \f2\cf11 tw4winPopup;}{\*\cs18 \additive \f2\cf10 tw4winJump;}" "\n"
        r"{\*\cs19 \additive \f2\cf15\lang1024\langfe1024\noproof tw4winExternal;}"
        r"{\*\cs20 \additive \f2\cf6\lang1024\langfe1024\noproof tw4winInternal;}{\*\cs21 \additive \cf2 tw4winTerm;}}" "\n"
        r"{\*\generator Microsoft Word 15;}{\info{\title Benchmark}{\author Quorvix}}" "\n"
        r"\paperw11906\paperh16838\margl1417\margr1417\margt1417\margb1134\gutter0\ltrsect" "\n")

run = r"{\rtlch\fcs1 \af0\afs24 \ltrch\fcs0 "


def mark(text):
    return run + r"\cs15\v\cf12\sub\insrsid2883722 \hich\af2\dbch\af13\loch\f2 " + text + "}"


def tag(text, hidden):
    return run + r"\cs20" + (r"\v" if hidden else "") + r"\cf6\lang1024\langfe1024\noproof\insrsid2883722 " + \
        r"\hich\af2\dbch\af13\loch\f2 " + text + "}"


def plain(text, hidden, font=0):
    return run + (r"\v" if hidden else "") + r"\insrsid2883722 \hich\af2\dbch\af13\loch\f%d " % font + text + "}"


def phrase(pool, lo, hi):
    return " ".join(rng.choice(pool) for _ in range(rng.randint(lo, hi)))


with open(out, "w", newline="") as f:
    f.write(head)
    for i in range(count):
        f.write(r"\pard\plain \ltrpar\ql \li0\ri0\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 " "\n")
        f.write(mark(r"\{0>"))
        f.write(plain(phrase(words, 3, 8).capitalize(), True))
        if i % 3 == 0:
            f.write(tag("<b>", True) + plain(phrase(words, 1, 3), True) + tag("</b>", True))
        f.write(plain(" \\u8364? 5.", True))
        f.write(mark(r"<\}%d\{>" % rng.choice((0, 75, 95, 100))))
        if i % 5 == 4:
            f.write(plain(rng.choice(japanese) + rng.choice(japanese), False, 1))
        else:
            f.write(plain(phrase(targets, 3, 8).capitalize(), False))
        if i % 3 == 0:
            f.write(tag("<b>", False) + plain(phrase(targets, 1, 3), False) + tag("</b>", False))
        f.write(plain(" \\u8364? 5.", False))
        f.write(mark(r"<0\}"))
        f.write(run + "\\insrsid2883722 \\par }\n")
    f.write("}\n")
