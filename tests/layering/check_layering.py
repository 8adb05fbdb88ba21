#!/usr/bin/env python3
"""Checks that the sources include only headers of their own folder and of lower levels.

The levels come from the numbered list in the README's "## Layout" section, lowest first:

    1. `src/dvdaddress`, `hooks/include` — what the level holds
    2. `src/runtime`, `dvddec`, `hooks` — ...

The folders of a level are the backticked names before the first " — ". A subfolder belongs to its
folder unless listed itself (the longest listed folder wins). A C/C++ file may include headers of its
own folder and of folders on lower levels: never of a higher level, never of another folder of its
own level. Every file under src/ must belong to a listed folder.

Usage: check_layering.py ROOT      checks the tree at ROOT (exit 1 on any violation)
       check_layering.py --self-test
"""

import os
import re
import subprocess
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
# Where an include is looked for after the including file's own folder, in this order.
INCLUDE_DIRS = ("src", "src/dvdaddress", "dvddec", "hooks/include", "hooks/common")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LEVEL_RE = re.compile(r"^\s*(\d+)\.\s+(.*)$")


def read_levels(root):
    """The listed folders with their levels, {folder: level}; raises ValueError when unusable."""
    try:
        with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise ValueError(f"cannot read the README: {e}")
    in_layout = False
    levels = {}
    for line in lines:
        if line.startswith("## "):
            in_layout = line.strip() == "## Layout"
            continue
        m = LEVEL_RE.match(line) if in_layout else None
        if not m:
            continue
        level = int(m.group(1))
        for folder in re.findall(r"`([^`]+)`", m.group(2).split(" — ", 1)[0]):
            folder = folder.strip().strip("/")
            if folder in levels:
                raise ValueError(f"`{folder}` is listed twice in the README's Layout")
            levels[folder] = level
    if not levels:
        raise ValueError("the README has no numbered list of levels under '## Layout'")
    return levels


def owner(path, levels):
    """The listed folder that a file (relative to the root) belongs to, or None."""
    parts = path.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        folder = "/".join(parts[:n])
        if folder in levels:
            return folder
    return None


def source_files(root):
    """The C/C++ files of the tree, relative to the root: git's files in a checkout, else a walk."""
    files = None
    try:
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"], capture_output=True,
                             text=True, check=True).stdout.strip()
        if os.path.realpath(top) == os.path.realpath(root):
            out = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True, text=True,
                                 check=True).stdout
            files = [p for p in out.split("\0") if p and os.path.isfile(os.path.join(root, p))]
    except (OSError, subprocess.CalledProcessError):
        pass
    if files is None:
        files = []
        for folder, dirs, names in os.walk(root):
            rel = os.path.relpath(folder, root)
            dirs[:] = [d for d in dirs
                       if not d.startswith(".") and not (rel == "." and d.startswith("build"))]
            files += [os.path.normpath(os.path.join(rel, n)) for n in names]
    return sorted(p.replace(os.sep, "/") for p in files
                  if p.endswith(SOURCE_SUFFIXES) and not p.split("/")[0].startswith("build"))


def resolve(root, path, name):
    """The project file (relative to the root) that an include names, or None for a library header."""
    for base in [os.path.dirname(path)] + list(INCLUDE_DIRS):
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(root):
    """Prints the violations and a summary line; the exit code."""
    try:
        levels = read_levels(root)
    except ValueError as e:
        print(f"layering: {e}")
        return 1
    problems = []
    for folder in sorted(levels):
        if not os.path.isdir(os.path.join(root, folder)):
            problems.append(f"README.md: the Layout lists `{folder}`, which does not exist")
    checked = 0
    for path in source_files(root):
        folder = owner(path, levels)
        if folder is None:
            if path.startswith("src/"):
                problems.append(f"{path}: not in the README's Layout")
            continue
        level = levels[folder]
        checked += 1
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError as e:
            problems.append(f"{path}: cannot read: {e}")
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE_RE.match(line)
            target = resolve(root, path, m.group(2)) if m else None
            if target is None:
                continue
            other = owner(target, levels)
            if other is None:
                problems.append(f'{path}:{number}: includes "{m.group(2)}" ({target}, not in the README\'s '
                                f"Layout) from folder {folder} (level {level})")
            elif levels[other] > level or (levels[other] == level and other != folder):
                problems.append(f'{path}:{number}: includes "{m.group(2)}" (folder {other}, level '
                                f"{levels[other]}) from folder {folder} (level {level})")
    for p in problems:
        print(p)
    if problems:
        print(f"layering: {checked} files checked, {len(problems)} problem(s)")
        return 1
    print(f"layering: {checked} files checked, no upward or sideways include")
    return 0


def self_test():
    """Runs the checker on a small tree with known violations; the exit code."""
    files = {
        "README.md": "# T\n\n## Layout\n\n1. `src/low`, `src/top/base` — lowest\n"
                     "2. `src/a`, `src/b` — peers\n3. `src/top` — highest\n\n## Other\n\n4. `src/none`\n",
        "src/low/Low.h": "#include <vector>\n",
        "src/low/Low.cpp": '#include "Low.h"\n',
        "src/low/Bad.cpp": '#include "Low.h"\n#include "top/Top.h"\n',
        "src/top/base/Base.h": "#include <vector>\n",
        "src/top/Top.h": '#include "low/Low.h"\n#include "a/A.h"\n#include <string>\n',
        "src/a/A.h": '#include "top/base/Base.h"\n#include "b/B.h"\n',
        "src/b/B.h": '#include "a/A.h"\n',
        "src/stray/Stray.cpp": "",
        "build/src/low/Gen.h": '#include "top/Top.h"\n',
    }
    expected = [
        'src/a/A.h:2: includes "b/B.h" (folder src/b, level 2) from folder src/a (level 2)',
        'src/b/B.h:1: includes "a/A.h" (folder src/a, level 2) from folder src/b (level 2)',
        'src/low/Bad.cpp:2: includes "top/Top.h" (folder src/top, level 3) from folder src/low (level 1)',
        "src/stray/Stray.cpp: not in the README's Layout",
    ]

    def run(root):
        r = subprocess.run([sys.executable, os.path.abspath(__file__), root], capture_output=True, text=True)
        return r.returncode, r.stdout.splitlines()

    failures = []
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        code, lines = run(root)
        if code != 1 or sorted(lines[:-1]) != expected or "7 files checked" not in lines[-1]:
            failures.append("the tree with violations gave exit %d and:\n  %s" % (code, "\n  ".join(lines)))
        for name in ("src/low/Bad.cpp", "src/b/B.h", "src/stray/Stray.cpp"):
            os.remove(os.path.join(root, name))
        with open(os.path.join(root, "src/a/A.h"), "w", encoding="utf-8") as f:
            f.write('#include "top/base/Base.h"\n')
        code, lines = run(root)
        if code != 0 or lines != ["layering: 5 files checked, no upward or sideways include"]:
            failures.append("the clean tree gave exit %d and:\n  %s" % (code, "\n  ".join(lines)))
        os.rmdir(os.path.join(root, "src/b"))
        code, lines = run(root)
        if code != 1 or "README.md: the Layout lists `src/b`, which does not exist" not in lines:
            failures.append("a missing listed folder gave exit %d and:\n  %s" % (code, "\n  ".join(lines)))
        with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as f:
            f.write("# T\n\n## Layout\n\n- `src/low` lowest\n")
        code, lines = run(root)
        if code != 1:
            failures.append("a README without levels gave exit %d and:\n  %s" % (code, "\n  ".join(lines)))
    for f in failures:
        print("self-test: " + f)
    print("self-test: " + ("FAILED" if failures else "the checker finds exactly the planted violations"))
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print("usage: check_layering.py ROOT | --self-test", file=sys.stderr)
        return 2
    return check(argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
