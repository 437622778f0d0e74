#!/usr/bin/env python3
"""The source folders form layers: a file includes only its own folder and the folders below it,
and no two files include each other. Prints every include that breaks this; fails if any does."""
import pathlib
import re
import sys

# Lowest first: what the kernel, the disk and the desktop offer, the skin, the models, the
# pages, then the programs.
LAYERS = ["system", "storage", "desktop", "look", "settings", "log", "monitor", "processes",
          "freeing", "pages", "app", "launcher"]

src = pathlib.Path(sys.argv[1])
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
problems = []
edges = {}
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    name = path.relative_to(src).as_posix()
    folder = name.split("/")[0]
    if folder not in LAYERS:
        problems.append(f"{name}: the folder {folder}/ has no place among the layers")
        continue
    for target in include.findall(path.read_text(encoding="utf-8")):
        if "/" not in target:
            continue
        edges.setdefault(name, set()).add(target)
        to = target.split("/")[0]
        if to in LAYERS and LAYERS.index(to) > LAYERS.index(folder):
            problems.append(f"{name} includes {target}, which lies above it")

def unit(file):
    return file.rsplit(".", 1)[0]

# Two units (a header with its source) include each other when a file of each includes the
# other's header.
uses = {}
for file, targets in edges.items():
    uses.setdefault(unit(file), set()).update(unit(t) for t in targets if unit(t) != unit(file))
for a, targets in uses.items():
    for b in targets:
        if a < b and a in uses.get(b, ()):
            problems.append(f"{a} and {b} include each other")

for problem in sorted(set(problems)):
    print(problem)
sys.exit(1 if problems else 0)
