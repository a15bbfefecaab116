#!/usr/bin/env python3
"""Fails on a temporary that GCC 12 would destroy twice inside a co_await expression.

GCC 12 runs the destructor of a lambda or of a braced-list temporary made inside the operand of
co_await once more than it constructs it (measured: a lambda capturing one object by value
leaves its count at -1 after the await). A lambda holding a QString, a std::function or a
QPointer then frees what it holds while its other owners still use it. Such temporaries are
made into named locals before the co_await instead.

Flagged inside a co_await operand: a lambda that captures anything by value other than `this`,
and a braced list given as an argument (`f({...})`, `f(x, {})`).

    coawait_temporaries.py ROOT [FOLDER ...]   (folders relative to ROOT; default: all code)
    coawait_temporaries.py --expect-marked FILE  checks the checker: exactly the lines of FILE
                                                 that end in "// flagged" are reported
"""
import os
import re
import sys

FOLDERS = ["app", "packages", "host", "embedder", "tools", "fakes", "tests", "bench"]


def strip_comments_and_strings(text):
    """Blanks comments and string/char literals, keeping offsets and line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "".join(ch if ch == "\n" else " " for ch in text[i + 2:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def operand_end(code, start):
    """Where the co_await's operand ends: the end of the statement or of the enclosing bracket."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif c == ";" and depth == 0:
            return i
        i += 1
    return i


LAMBDA = re.compile(r"(?<![\w\)\]>])\[([^\[\]]*)\]\s*(?:\(|\{|mutable\b)")
BRACED_ARGUMENT = re.compile(r"[\(,]\s*\{")


def by_value_captures(captures):
    flagged = []
    for capture in (c.strip() for c in captures.split(",")):
        if not capture or capture == "this" or capture.startswith("&"):
            continue
        flagged.append(capture)
    return flagged


def check_file(path, display):
    with open(path, encoding="utf-8", errors="replace") as f:
        code = strip_comments_and_strings(f.read())
    problems = []
    for m in re.finditer(r"(?<!operator )\bco_await\b", code):
        end = operand_end(code, m.end())
        operand = code[m.end():end]
        line = code.count("\n", 0, m.start()) + 1
        for lm in LAMBDA.finditer(operand):
            captured = by_value_captures(lm.group(1))
            if captured:
                problems.append(f"{display}:{line}: a lambda capturing {', '.join(captured)} by value inside "
                                "co_await; make it a named local first")
        if BRACED_ARGUMENT.search(operand):
            problems.append(f"{display}:{line}: a braced list inside co_await; make it a named local first")
    return problems


def expect_marked(path):
    with open(path, encoding="utf-8") as f:
        marked = {i + 1 for i, line in enumerate(f) if line.rstrip().endswith("// flagged")}
    reported = {int(p.split(":")[1]) for p in check_file(path, path)}
    if reported == marked:
        print(f"{len(marked)} marked lines reported, nothing else")
        return 0
    print(f"missed lines {sorted(marked - reported)}, wrongly reported lines {sorted(reported - marked)}")
    return 1


def main(argv):
    if len(argv) == 3 and argv[1] == "--expect-marked":
        return expect_marked(argv[2])
    root = argv[1] if len(argv) > 1 else "."
    folders = argv[2:] or FOLDERS
    problems = []
    for folder in folders:
        base = os.path.join(root, folder)
        if os.path.isfile(base):
            problems += check_file(base, folder)
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            # Fixtures hold the checker's own cases.
            dirnames[:] = sorted(d for d in dirnames if not d.startswith(".") and d != "fixtures")
            for name in sorted(filenames):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(dirpath, name)
                    problems += check_file(path, os.path.relpath(path, root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
