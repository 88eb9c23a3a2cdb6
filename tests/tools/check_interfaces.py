#!/usr/bin/env python3
"""Every interface is declared once, in its header: finds interfaces declared inside a
source file, interface names declared in two files, an interface's identifier defined
twice, and a source file that declares its own copy of a header's interface under its
header's identifier. Prints each finding and exits 1 when there is one.

Usage: check_interfaces.py [source tree]   (default: the tree this script lives in)
"""
import os
import re
import sys

# Interfaces of the same name that are different interfaces, each private to its module
# (no identifier, never asked for through QueryInterface).
SEPARATE_BY_MODULE = {
    "IItemArray": {"ImportFilter/plaintext/textplugin.h", "reports/export/exporttool.h"},
}

SKIPPED_DIRS = {".git", "node_modules", "__pycache__"}
SOURCE_ENDINGS = (".cpp", ".cc", ".cxx", ".c")
HEADER_ENDINGS = (".h", ".hpp", ".hh", ".inc")

# struct IName : IBase {   /   class IName : public IBase, public IOther {
DECLARATION = re.compile(
    r"^[ \t]*(?:struct|class)[ \t]+(?:\w+[ \t]+)?(I[A-Z]\w*)[ \t]*(?:final[ \t]*)?:"
    r"[ \t]*(?:(?:public|protected|private|virtual)[ \t]+)*I[A-Z]\w*[^;{]*\{",
    re.MULTILINE)
MIDL = re.compile(r"^[ \t]*(?:MIDL_INTERFACE|DECLARE_INTERFACE\w*)[ \t]*\(", re.MULTILINE)
GUID = re.compile(r"QV_DEFINE_GUID\(\s*(\w+)\s*,([^)]*)\)")


def guid_value(text):
    try:
        return tuple(int(part.strip(), 16) for part in text.split(","))
    except ValueError:
        return None


def files_of(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS + HEADER_ENDINGS):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def check(root):
    declared = {}      # interface name -> [(file, line)]
    defined_iids = {}  # IID_ name -> [(file, line, value)]
    sources = []       # (file, declarations, guid values)
    for rel, path in files_of(root):
        if rel.startswith("tests/tools/"):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        is_source = rel.endswith(SOURCE_ENDINGS)
        names = [(m.group(1), line_of(text, m.start())) for m in DECLARATION.finditer(text)]
        names += [("(" + m.group(0).strip() + ")", line_of(text, m.start())) for m in MIDL.finditer(text)
                  if not rel.startswith("platform/include/")]
        for name, line in names:
            declared.setdefault(name, []).append((rel, line))
        values = []
        for m in GUID.finditer(text):
            value = guid_value(m.group(2))
            if value is None:
                continue
            values.append((m.group(1), value, line_of(text, m.start())))
            if m.group(1).startswith("IID_") and not rel.startswith("tests/"):
                defined_iids.setdefault(m.group(1), []).append((rel, line_of(text, m.start()), value))
        if is_source and names:
            sources.append((rel, names, values))

    findings = []
    header_iids = {}  # value -> interface name, for interfaces declared in headers beside their IID_
    for name, places in declared.items():
        for rel, _ in places:
            if rel.endswith(HEADER_ENDINGS):
                for _, _, value in defined_iids.get("IID_" + name, []):
                    header_iids.setdefault(value, name)

    for rel, names, values in sources:
        for name, line in names:
            if not rel.startswith("tests/"):
                findings.append(f"{rel}:{line}: interface {name} declared in a source file; declare it in its header")
        for iid, value, line in values:
            owner = header_iids.get(value)
            if owner and not any(n == owner for n, _ in names):
                findings.append(f"{rel}:{line}: {iid} is the identifier of {owner}, and this file declares an "
                                f"interface of its own ({', '.join(n for n, _ in names)}); use {owner}'s header")

    for name, places in sorted(declared.items()):
        files = {rel for rel, _ in places}
        if len(places) < 2 or files == SEPARATE_BY_MODULE.get(name):
            continue
        where = ", ".join(f"{rel}:{line}" for rel, line in places)
        findings.append(f"interface {name} declared more than once: {where}")

    for iid, places in sorted(defined_iids.items()):
        if len(places) > 1:
            where = ", ".join(f"{rel}:{line}" for rel, line, _ in places)
            findings.append(f"{iid} defined more than once: {where}")
    return findings


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    findings = check(root)
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} interface declaration fault(s)")
        return 1
    print("every interface is declared once, in its header")
    return 0


if __name__ == "__main__":
    sys.exit(main())
