#!/usr/bin/env python3
"""Checks that includes point down: between top folders and between the
rooms inside one. Prints every include that points up and exits 1 when there
is one; with --dot FILE it also writes the room graph for Graphviz (upward
edges in red).

Usage: layers.py [--dot FILE] [SOURCE_ROOT]
"""
import os
import re
import sys

# Bottom first. Folders on one level may not include each other.
TOP = [["platform"], ["runtime"], ["objects"], ["compiler"], ["scriptlib"], ["profibus"],
       ["exchange", "tools"], ["apps"], ["bench", "tools/fuzz"]]
ROOMS = {
    "platform": [["system"], ["draw"], ["events"], ["controls"], ["display"], ["media"]],
    "runtime": [["stores"], ["screens"], ["figures"], ["api"], ["loader"]],
    "compiler": [["asm"], ["front"], ["codegen"], ["parser"]],
    "scriptlib": [["core"], ["builtins"]],
    "profibus": [["config"], ["sim"], ["bus"], ["gsd"], ["screens"]],
}
# Known exceptions, each with its reason.
ALLOWED = {
    # The simulated card is a model of the real card: it serves the card's
    # register window and starts with the card's divisor table and settings.
    ("profibus/sim/uart.h", "profibus/bus/regwindow.h"),
    ("profibus/sim/simcard.cpp", "profibus/bus/card.h"),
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
    if top in ROOMS and len(parts) > 2 and parts[1] != "tests":
        return top, parts[1]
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
        return ls is not None and ld is not None and ld > ls
    return False


def main(argv):
    dot = None
    if len(argv) > 1 and argv[1] == "--dot":
        dot = argv[2]
        argv = argv[:1] + argv[3:]
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    edges = scan(root)
    bad = sorted((s, d) for s, ds in edges.items() for d in ds if upward(s, d) and (s, d) not in ALLOWED)
    for s, d in bad:
        print(f"{s} includes {d}, which lies above it")
    if dot:
        def node(p):
            t, r = room_of(p)
            return f"{t}/{r}" if r else t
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
    print(f"{len(bad)} upward includes")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
