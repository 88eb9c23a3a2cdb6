#!/usr/bin/env python3
"""Writes small TBX seeds for fuzz_tbx into a folder: the first entries of each corpus file,
closed again, so that the fuzzer starts from whole documents of a few kilobytes."""
import pathlib
import sys

def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    top = pathlib.Path(__file__).resolve().parent.parent
    for path in sorted((top / "tests/data/corpus/tbx").glob("*.tbx")):
        text = path.read_text(encoding="utf-8")
        end = 0
        for _ in range(2):
            found = text.find("</termEntry>", end)
            if found < 0:
                break
            end = found + len("</termEntry>")
        if end:
            (out / path.name).write_text(text[:end] + "\n</body></text></martif>\n", encoding="utf-8")
    props = top / "tests/data/DataExchange/tbxsource/props.tbx"
    (out / props.name).write_bytes(props.read_bytes())

if __name__ == "__main__":
    main()
