#!/usr/bin/env python3
"""Checks the links of the manual: every relative link names a file that
exists, and every #anchor a heading of that file. Links from docs/ stay in
docs/, since that folder is installed on its own.

Usage: check_links.py SOURCE_DIR
"""
import glob
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def anchor(heading):
    """The anchor GitHub and most renderers give a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def prose(path):
    """The file's lines outside code blocks and code spans."""
    inside = False
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        if line.startswith("```"):
            inside = not inside
            continue
        if not inside and not line.startswith("    "):
            yield number, re.sub(r"`[^`]*`", "", line)


def anchors(path):
    found = set()
    for _, line in prose(path):
        if line.startswith("#"):
            found.add(anchor(line.lstrip("#")))
    return found


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    source = os.path.abspath(sys.argv[1])
    docs = os.path.join(source, "docs")
    files = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(docs, "*.md")))
    faults = []
    for path in files:
        where = os.path.relpath(path, source)
        for number, line in prose(path):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):
                    continue
                name, _, fragment = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
                if not os.path.exists(resolved):
                    faults.append(f"{where}:{number}: {target}: no such file")
                    continue
                if path.startswith(docs + os.sep) and not resolved.startswith(docs + os.sep):
                    faults.append(f"{where}:{number}: {target}: leaves docs/, which is installed alone")
                if fragment and (not resolved.endswith(".md") or fragment not in anchors(resolved)):
                    faults.append(f"{where}:{number}: {target}: no heading #{fragment} there")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
