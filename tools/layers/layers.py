#!/usr/bin/env python3
"""Checks that includes point down: between top folders and between the
rooms inside one. Prints every include that points up, and every room that
has no place in its folder's order, and exits 1 when there is one; with
--dot FILE it also writes the room graph for Graphviz (upward edges in red).

Usage: layers.py [--dot FILE] [SOURCE_ROOT]
"""
import os
import re
import sys

# Bottom first. Folders on one level may not include each other.
TOP = [["platform"], ["runtime"], ["objects"], ["compiler"], ["scriptlib"], ["profibus"],
       ["exchange", "tools"], ["apps"], ["bench", "tools/fuzz"]]
# Each folder's rooms, bottom first, on the same terms: rooms on one level
# may not include each other. "." stands for the files of the folder itself.
ROOMS = {
    "platform": [["system"], ["draw"], ["events"], ["controls"], ["display"], ["media"]],
    "runtime": [["stores"], ["screens"], ["figures"], ["api"], ["loader"]],
    "objects": [
        ["common"],
        ["uniedit", "viewers"],
        ["buttons"],
        ["bars", "edits", "folders", "grafcet", "grid", "ladder", "lists", "pages", "pickers", "radios",
         "scriptedit", "shifttrend", "sliders", "spool", "tracks", "trends"],
        ["reports"],
        ["."],
    ],
    "compiler": [["asm"], ["front"], ["codegen"], ["parser"]],
    "scriptlib": [["core"], ["builtins"]],
    "profibus": [["config"], ["cardregs"], ["sim"], ["bus"], ["gsd"], ["screens"]],
    "exchange": [["lib"]],
    "apps": [["dpconf", "kovbrowser", "qpc", "qrun", "rtengine"]],
    "tools": [["ddeserver", "kmxmerge", "screenwriter"], ["."]],
    "bench": [["support", "virtualbus"], ["."]],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".cpp", ".h", ".c", ".S", ".def")


def level(order, name):
    for i, names in enumerate(order):
        if name in names:
            return i
    return None


def room_of(path):
    parts = path.split("/")
    top = parts[0]
    # The fuzz harness drives the readers of every program, the apps' too.
    if path.startswith("tools/fuzz/"):
        return "tools/fuzz", None
    if len(parts) > 2 and parts[1] != "tests":
        return top, parts[1]
    if len(parts) == 2 and top in ROOMS:
        return top, "."
    return top, None


def scan(root):
    edges = {}
    for top in [t for level_ in TOP for t in level_ if "/" not in t]:
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if d not in ("tests", "build")]
            for f in files:
                if not f.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, f), root)
                edges.setdefault(path, [])
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as fh:
                    for inc in INCLUDE.findall(fh.read()):
                        if os.path.exists(os.path.join(root, inc)):
                            edges.setdefault(path, []).append(inc)
    return edges


def upward(src, dst):
    (st, sr), (dt, dr) = room_of(src), room_of(dst)
    if st != dt:
        ls, ld = level(TOP, st), level(TOP, dt)
        return ls is not None and ld is not None and ld >= ls
    if st in ROOMS and sr and dr and sr != dr:
        ls, ld = level(ROOMS[st], sr), level(ROOMS[st], dr)
        return ls is not None and ld is not None and ld >= ls
    return False


def unplaced(edges):
    """Rooms holding sources that their folder's order does not name."""
    rooms = set()
    for path in edges:
        top, room = room_of(path)
        if room and room != ".":
            rooms.add((top, room))
    return sorted((t, r) for t, r in rooms if t not in ROOMS or level(ROOMS[t], r) is None)


def main(argv):
    dot = None
    if len(argv) > 1 and argv[1] == "--dot":
        dot = argv[2]
        argv = argv[:1] + argv[3:]
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    edges = scan(root)
    bad = sorted((s, d) for s, ds in edges.items() for d in ds if upward(s, d))
    for s, d in bad:
        print(f"{s} includes {d}, which lies above it or beside it")
    lost = unplaced(edges)
    for t, r in lost:
        print(f"{t}/{r} has no place in the order of {t}'s rooms")
    if dot:
        def node(p):
            t, r = room_of(p)
            return f"{t}/{r}" if r and r != "." else t
        weights = {}
        for s, ds in edges.items():
            for d in ds:
                a, b = node(s), node(d)
                if a != b:
                    weights[(a, b)] = weights.get((a, b), 0) + 1
        with open(dot, "w", encoding="utf-8") as out:
            out.write("digraph includes {\n  rankdir=BT;\n  node [shape=box];\n")
            for (a, b), n in sorted(weights.items()):
                red = any(node(s) == a and node(d) == b for s, d in bad)
                colour = ' color=red fontcolor=red' if red else ''
                out.write(f'  "{a}" -> "{b}" [label={n}{colour}];\n')
            out.write("}\n")
    print(f"{len(bad)} upward includes, {len(lost)} rooms without a place")
    return 1 if bad or lost else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
