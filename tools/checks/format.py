#!/usr/bin/env python3
"""Fails when a C++ source of the repository differs from what clang-format makes of it.

Fixture sources under tests/fixtures are left as they are: some are malformed on purpose.
Usage: format.py ROOT [--fix]
"""
import shutil
import subprocess
import sys
from pathlib import Path


def sources(root: Path) -> list[str]:
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "*.cpp", "*.h"],
                            capture_output=True, text=True)
    if listed.returncode == 0 and listed.stdout.strip():
        names = listed.stdout.split()
    else:
        # Not a git checkout (an exported tree): walk it instead.
        names = [str(p.relative_to(root)) for p in root.rglob("*")
                 if p.suffix in (".cpp", ".h") and "build" not in p.parts and ".cache" not in p.parts]
    return sorted(n for n in names if not n.startswith("tests/fixtures/"))


def main() -> int:
    root = Path(sys.argv[1]).resolve()
    fix = "--fix" in sys.argv[2:]
    tool = shutil.which("clang-format-14") or shutil.which("clang-format")
    if tool is None:
        print("format check: clang-format is not installed (scripts/setup installs it)")
        return 1
    files = sources(root)
    args = [tool, "-i"] if fix else [tool, "--dry-run", "--Werror"]
    failed = False
    # Batches keep each command line well under the system's limit.
    for start in range(0, len(files), 200):
        run = subprocess.run(args + files[start:start + 200], cwd=root, capture_output=True, text=True)
        if run.returncode != 0:
            failed = True
            sys.stdout.write(run.stderr[:20000])
    if failed and not fix:
        print(f"format check: run `python3 tools/checks/format.py {root} --fix` to reformat")
    return 1 if failed and not fix else 0


if __name__ == "__main__":
    sys.exit(main())
