#!/usr/bin/env python3
"""Checks that the top-level folders include one another only downwards.

usage: include_layers.py ROOT LINKS

LINKS lists, one folder a line, "<folder>: <folder> <folder> ...", the
folders whose targets the folder's own targets link (CMake writes it at
configure time from the targets' link libraries). A folder may include the
public headers ("cv/...") of the folders it links, directly or through them,
and no others; a quoted include that is not "cv/..." must lie in the folder
itself. The folders' links must not run in a cycle. Tests, benchmarks, fuzz
targets and the shared test helpers are checks rather than layers: their
folders (`tests/`, `bench/`, `fuzz/`, `cv-testing`) are not read, and the
shared test helpers may be included wherever a test build needs them.
"""

import os
import re
import sys

CHECK_FOLDERS = {"bench", "fuzz", "cv-testing"}
SKIPPED_PARTS = {"tests", "data"}
SOURCE_SUFFIXES = (".hpp", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_links(path):
    links = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if ":" not in line:
                continue
            folder, rest = line.split(":", 1)
            links[folder.strip()] = set(rest.split())
    return links


def closure(links, folder):
    seen, todo = set(), [folder]
    while todo:
        for below in links.get(todo.pop(), ()):
            if below not in seen:
                seen.add(below)
                todo.append(below)
    return seen


def find_cycle(links):
    state, path = {}, []

    def visit(folder):
        state[folder] = "open"
        path.append(folder)
        for below in sorted(links.get(folder, ())):
            if state.get(below) == "open":
                return path[path.index(below):] + [below]
            if below not in state:
                cycle = visit(below)
                if cycle:
                    return cycle
        path.pop()
        state[folder] = "done"
        return None

    for folder in sorted(links):
        if folder not in state:
            cycle = visit(folder)
            if cycle:
                return cycle
    return None


def sources(root, folder):
    for here, dirs, files in os.walk(os.path.join(root, folder)):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_PARTS)
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(here, name)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, links = argv[1], read_links(argv[2])
    every = sorted(d for d in os.listdir(root) if os.path.isfile(os.path.join(root, d, "CMakeLists.txt")))
    folders = [d for d in every if d not in CHECK_FOLDERS]
    # Every public header, by its include path, to the folder that has it.
    owner = {}
    for folder in every:
        top = os.path.join(root, folder, "include")
        for here, _, files in os.walk(top):
            for name in files:
                owner[os.path.relpath(os.path.join(here, name), top)] = folder

    errors = []
    cycle = find_cycle(links)
    if cycle:
        errors.append("the folders link in a cycle: " + " -> ".join(cycle))
    for folder in folders:
        allowed = closure(links, folder) | {folder}
        base = os.path.join(root, folder)
        for path in sources(root, folder):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            shown = os.path.relpath(path, root)
            for included in INCLUDE.findall(text):
                if included.startswith("cv/"):
                    other = owner.get(included)
                    if other is None:
                        errors.append(f"{shown} includes {included}, which no folder's include/ has")
                    elif other not in allowed and other not in CHECK_FOLDERS:
                        errors.append(f"{shown} includes {included} of {other}, "
                                      f"which {folder} does not link")
                    continue
                here = os.path.dirname(path)
                places = [here] + [os.path.join(base, d) for d in ("src", "include")]
                if any(os.path.isfile(os.path.join(p, included)) for p in places):
                    continue
                # Not the folder's own: a library outside the tree, unless
                # another folder's sources have it.
                for other in folders:
                    if other != folder and os.path.isfile(os.path.join(root, other, "src", included)):
                        errors.append(f"{shown} includes \"{included}\" of {other}'s sources")
    for e in errors:
        print(e)
    if not errors:
        print(f"{len(folders)} folders include only what they link")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
