#!/usr/bin/env python3
"""Checks that includes point down: between top folders and between the
rooms inside one, and inside a room that has ordered rooms of its own.
Prints every include that points up, and every room that has no place in its
folder's order, and exits 1 when there is one; with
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
    "scriptlib/builtins": [["services"], ["basic"], ["system", "program"], ["screens", "objects"], ["library"]],
    "profibus": [["config"], ["cardregs"], ["sim"], ["bus"], ["gsd"], ["screens"]],
    "exchange": [["lib"]],
    "apps": [["dpconf", "kovbrowser", "qpc", "qrun", "rtengine"]],
    "tools": [["ddeserver", "difftest", "kmxmerge", "screenwriter"], ["clicks"], ["."]],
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
    if len(parts) == 2:
        return top, ("." if top in ROOMS else None)
    if parts[1] == "tests":
        return top, None
    # Rooms nest: a room of a folder that has its own order (a key of ROOMS)
    # is named by its path below the top folder ("builtins/basic").
    room, folder = parts[1], f"{top}/{parts[1]}"
    for i in range(2, len(parts) - 1):
        if folder not in ROOMS or parts[i] == "tests":
            break
        room, folder = f"{room}/{parts[i]}", f"{folder}/{parts[i]}"
    return top, room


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
    if sr and dr and sr != dr:
        # Ordered by the first folder in which the two paths part.
        sp, dp = sr.split("/"), dr.split("/")
        n = 0
        while n < min(len(sp), len(dp)) and sp[n] == dp[n]:
            n += 1
        if n == min(len(sp), len(dp)):
            return False
        order = ROOMS.get("/".join([st] + sp[:n]))
        if order is None:
            return False
        ls, ld = level(order, sp[n]), level(order, dp[n])
        return ls is not None and ld is not None and ld >= ls
    return False


def unplaced(edges):
    """Rooms holding sources that their folder's order does not name."""
    rooms = set()
    for path in edges:
        top, room = room_of(path)
        if room and room != ".":
            rooms.add((top, room))
    def placed(t, r):
        *outer, name = r.split("/")
        order = ROOMS.get("/".join([t] + outer))
        return order is not None and level(order, name) is not None
    return sorted((t, r) for t, r in rooms if not placed(t, r))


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
