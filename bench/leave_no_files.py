#!/usr/bin/env python3
"""Every benchmark, run briefly with TMPDIR set to an empty folder of its
own, leaves that folder empty; one that writes files (named WRITER) makes
them in that folder, not in /tmp.

  leave_no_files.py BENCH_DIR [--writer NAME]... [--filter NAME=REGEX]...

BENCH_DIR holds the *_bench programs. A benchmark runs with its filter (all
of it by default) and the shortest time the library allows, as a test runs
(KOV_TEST); programs it starts (fpc, ppc386, dpconf) count as its own. A
benchmark that skips a case (no Free Pascal here) still must leave nothing.
"""
import argparse
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile

IN_CREATE = 0x100
IN_MOVED_TO = 0x80
IN_NONBLOCK = 0o4000


class Watch:
    """The names created in a folder (not below it), read through inotify."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(IN_NONBLOCK)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE | IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def created(self):
        names = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return names
            at = 0
            while at < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, at)
                names.append(data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace"))
                at += 16 + length

    def close(self):
        os.close(self.fd)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench_dir")
    ap.add_argument("--writer", action="append", default=[])
    ap.add_argument("--filter", action="append", default=[])
    a = ap.parse_args()
    filters = dict(f.split("=", 1) for f in a.filter)
    benches = sorted(n for n in os.listdir(a.bench_dir) if n.endswith("_bench")
                     and os.access(os.path.join(a.bench_dir, n), os.X_OK))
    failures = []
    for name in sorted(set(a.writer) - set(benches)):
        failures.append(f"{name}: named as a writer, but not built")
    top = tempfile.mkdtemp(prefix="kov-bench-files.")
    try:
        for name in benches:
            folder = os.path.join(top, name)
            os.mkdir(folder)
            watch = Watch(folder)
            env = dict(os.environ, TMPDIR=folder, KOV_TEST="1")
            p = subprocess.run([os.path.join(a.bench_dir, name), "--benchmark_min_time=0.001",
                                "--benchmark_filter=" + filters.get(name, ".")],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            created = watch.created()
            watch.close()
            left = os.listdir(folder)
            print(f"{name}: exit {p.returncode}, made {len(created)}, left {left}")
            if p.returncode != 0:
                failures.append(f"{name} did not run to its end:\n{p.stdout[-1500:]}")
            if left:
                failures.append(f"{name} left {left} in its temporary folder")
            if name in a.writer and not created:
                failures.append(f"{name} wrote nothing in TMPDIR: its files went elsewhere")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
