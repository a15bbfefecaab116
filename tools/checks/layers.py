#!/usr/bin/env python3
"""Fails on an include that points the wrong way between the parts of the repository.

- A folder of app/ includes only folders on a lower line of LAYERS (folders on one line are
  independent of each other). An arrow back up, and so any cycle between folders, fails.
- packages/ never includes app/ or host/: the kit and the plug-in packages stand below them.
- tools/ and bench/ never include tests/: what they share with the tests lives in fakes/.

    layers.py ROOT                     checks the tree under ROOT
    layers.py --expect-marked ROOT     checks the checker: exactly the include lines under ROOT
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
            if source == reached:
                continue
            unknown = [f for f in (source, reached) if f not in RANK]
            if unknown:
                problems.append(f"{where}: app/{unknown[0]} has no line in the layer list; add it where it belongs")
            elif RANK[reached] >= RANK[source]:
                problems.append(f"{where}: app/{source} includes {target}, but app/{reached} is not on a lower "
                                "layer; move the code to the layer it belongs to")
        elif part in FORBIDDEN and target.split("/")[0] in FORBIDDEN[part]:
            problems.append(f"{where}: {part}/ includes {target}, which {part}/ never reaches")
    return problems


def check_tree(root):
    problems = []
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
