#!/usr/bin/env python3
"""Fails on an include that points the wrong way between the parts of the repository.

- A folder of app/ includes only folders on a lower line of LAYERS (folders on one line are
  independent of each other). An arrow back up, and so any cycle between folders, fails.
- packages/ never includes app/ or host/: the kit and the plug-in packages stand below them.
- tools/ and bench/ never include tests/: what they share with the tests lives in fakes/.
- Every folder of app/ has its line, and the table of layers in docs/ARCHITECTURE.md (where the
  tree has one) shows the same layers as LAYERS, so that what people read is what is enforced.

    layers.py ROOT                     checks the tree under ROOT
    layers.py --expect-marked ROOT     checks the checker: exactly the lines of files under ROOT
                                       that end in "// flagged" are reported
"""
import os
import re
import sys

# The layers of app/, bottom up, one line per layer; main.cpp stands for the files at app/'s top.
LAYERS = """
util
net theme terminal
platform analytics
runner toolchain
session
process
widgets agent cloud
preview
uninstall
update
ui
main.cpp
"""

# Folders of app/ that hold no code.
UNLAYERED = {"assets"}

RANK = {folder: rank for rank, line in enumerate(LAYERS.strip().splitlines()) for folder in line.split()}
TOP = "main.cpp"

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')

# Part of the tree -> first folders of include paths it may never reach.
FORBIDDEN = {
    "packages": ("app", "host"),
    "tools": ("tests",),
    "bench": ("tests",),
}


def app_folder(relative):
    """The layer folder of a path under app/ ("app/x/y.h" -> "x"; a file at app/'s top -> TOP)."""
    parts = relative.split("/")
    return parts[1] if len(parts) > 2 else TOP


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def check_file(root, relative):
    problems = []
    part = relative.split("/")[0]
    for number, target in includes(os.path.join(root, relative)):
        where = f"{relative}:{number}"
        if part == "app" and target.startswith("app/"):
            source, reached = app_folder(relative), app_folder(target)
            if source == reached or source not in RANK:
                # A folder without a line is reported once, by check_folders.
                continue
            if reached not in RANK:
                problems.append(f"{where}: app/{reached} has no line in the layer list; add it where it belongs")
            elif RANK[reached] >= RANK[source]:
                problems.append(f"{where}: app/{source} includes {target}, but app/{reached} is not on a lower "
                                "layer; move the code to the layer it belongs to")
        elif part in FORBIDDEN and target.split("/")[0] in FORBIDDEN[part]:
            problems.append(f"{where}: {part}/ includes {target}, which {part}/ never reaches")
    return problems


DOC = "docs/ARCHITECTURE.md"
DOC_ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([\w.]+?)/?`\s*\|")


def check_doc(root):
    """The layer table of DOC against LAYERS: each row "| layer | `folder/` | ... |"."""
    path = os.path.join(root, DOC)
    if not os.path.isfile(path):
        return []
    problems = []
    shown = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = DOC_ROW.match(line)
            if not m:
                continue
            layer, folder = int(m.group(1)) - 1, m.group(2)
            shown[folder] = layer
            if RANK.get(folder) != layer:
                expected = "no layer" if folder not in RANK else f"layer {RANK[folder] + 1}"
                problems.append(f"{DOC}:{number}: shows {folder} on layer {layer + 1}, the check has {expected}")
    for folder in RANK:
        if folder not in shown:
            problems.append(f"{DOC}:1: has no row for {folder}")
    return problems


def check_folders(root):
    """Every folder of app/ has a line in LAYERS."""
    base = os.path.join(root, "app")
    if not os.path.isdir(base):
        return []
    problems = []
    for name in sorted(os.listdir(base)):
        folder = os.path.join(base, name)
        if not os.path.isdir(folder) or name.startswith(".") or name in RANK or name in UNLAYERED:
            continue
        sources = sorted(os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")
                         for d, _, files in os.walk(folder) for f in files)
        where = f"{sources[0]}:1" if sources else f"app/{name}/:1"
        problems.append(f"{where}: app/{name} has no line in the layer list; add it where it belongs")
    return problems


def check_tree(root):
    problems = check_folders(root) + check_doc(root)
    for part in ["app"] + sorted(FORBIDDEN):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, part)):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for name in sorted(filenames):
                if name.endswith((".cpp", ".h", ".hpp", ".cc", ".c")):
                    path = os.path.join(dirpath, name)
                    problems += check_file(root, os.path.relpath(path, root).replace(os.sep, "/"))
    return problems


def marked_lines(root):
    marked = set()
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            path = os.path.join(dirpath, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8") as f:
                marked |= {f"{relative}:{i}" for i, line in enumerate(f, 1) if line.rstrip().endswith("// flagged")}
    return marked


def expect_marked(root):
    marked = marked_lines(root)
    reported = {":".join(p.split(":")[:2]) for p in check_tree(root)}
    if reported == marked:
        print(f"{len(marked)} marked lines reported, nothing else")
        return 0
    print(f"missed lines {sorted(marked - reported)}, wrongly reported lines {sorted(reported - marked)}")
    return 1


def main(argv):
    if len(argv) == 3 and argv[1] == "--expect-marked":
        return expect_marked(argv[2])
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems = check_tree(argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
