#!/usr/bin/env python3
"""Mutates a reader's seed files and feeds them to its fuzz driver.

  fuzz_run.py DRIVER SEEDS_FOLDER [--seed N] [--inputs N | --seconds S]
              [--batch N] [--time-limit S] [--rss-limit-mb M] [--keep FOLDER]

Inputs go to the driver in batches (one process each). A batch that crashes,
hangs past the time limit or grows past the memory limit is searched by
halves, and each input that fails alone is kept in the keep folder. The
same seed gives the same inputs. With --seconds the last batch is sized to
the time left and ended when the time is over; a batch still running then is
searched like one that hung, unless it shows that it is only slow.

A driver may tell which input it is on: it appends a line to the file that
KOV_FUZZ_PROGRESS names as it starts each input (the drivers' common main
does). A batch ended while one input has run past the time limit then
names that input, which alone is tried; a batch cut at the end of the time
asked goes on until its current input ends (it was only slow) or runs past
the time limit (it hangs). Exit status 1 when anything was kept.
"""
import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

INTERESTING = [0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
               0x40000000, 0x10000, 0x100]


def put(buf, at, value, width, big):
    if at + width <= len(buf):
        buf[at:at + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "big" if big else "little")


def mutate(rng, data, seeds):
    buf = bytearray(data)
    for _ in range(rng.choice((1, 1, 2, 3, 5))):
        kind = rng.randrange(7)
        n = len(buf)
        if n == 0:
            buf += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 16)))
            continue
        at = rng.randrange(n)
        if kind == 0:  # bit flip
            buf[at] ^= 1 << rng.randrange(8)
        elif kind == 1:  # interesting value
            put(buf, at, rng.choice(INTERESTING), rng.choice((1, 2, 4)), rng.random() < 0.3)
        elif kind == 2:  # insert
            buf[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 32)))
        elif kind == 3:  # delete
            del buf[at:at + rng.randrange(1, 32)]
        elif kind == 4:  # truncate
            del buf[at:]
        elif kind == 5:  # length-field bump
            width, big = rng.choice((2, 4)), rng.random() < 0.3
            if at + width <= n:
                old = int.from_bytes(buf[at:at + width], "big" if big else "little")
                put(buf, at, old + rng.choice((1, -1, 2, 16, 255, 4096, 1 << 20, 1 << 30)), width, big)
        else:  # splice with another seed
            other = rng.choice(seeds)
            if other:
                cut = rng.randrange(len(other))
                buf = buf[:at] + other[cut:]
    return bytes(buf)


def progress_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except OSError:
        return 0


def run(driver, files, time_limit, env, stop_at=None):
    """Runs the driver over files; returns (status, peak RSS in MB, stderr,
    index of the input it was ended on or None).

    A run past its hang limit is ended with status "timeout". At stop_at
    (monotonic time) a run goes on until its current input ends, then is
    ended with status "stopped": the time asked is over, and the inputs it
    ran are no finding. When that input runs past the time limit instead
    (the first one with 5 s more for the start, as the hang limit allows),
    the run is ended with "timeout", or with "cut" when the driver has
    reported no input at all: it may have hung anywhere.
    """
    progress = os.path.join(env["TMPDIR"], "progress")
    with open(progress, "wb"):
        pass
    env = dict(env, KOV_FUZZ_PROGRESS=progress)
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([driver] + files, stdout=subprocess.DEVNULL, stderr=err, env=env,
                                start_new_session=True)
        since = time.monotonic()  # when the current input was first seen, or the start
        hang = since + time_limit * len(files) + 5
        started = 0  # inputs the driver has started
        allowed = time_limit + 5  # for the current input, or for the start and the first input
        status, at = None, None
        while True:
            pid, code, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                status = code
                break
            now = time.monotonic()
            lines = progress_lines(progress)
            if lines != started:
                if stop_at is not None and now > stop_at:
                    status = "stopped"  # what ran at the end of the time asked has ended
                started, since, allowed = lines, now, time_limit
            current = started - 1 if started else None
            if status is None and now > hang:
                status, at = "timeout", current
            elif status is None and stop_at is not None and now > stop_at and now - since > allowed:
                status, at = ("timeout", current) if started else ("cut", None)
            if status is not None:
                os.killpg(proc.pid, signal.SIGKILL)
                pid, _, usage = os.wait4(proc.pid, 0)
                if status == "stopped":
                    at = started - 1
                break
            time.sleep(0.01)
        proc.returncode = -1  # reaped above
        err.seek(0)
        return status, usage.ru_maxrss / 1024, err.read().decode(errors="replace"), at


def failed(result, rss_limit):
    status, rss = result[0], result[1]
    if status == "stopped":
        return False
    return status in ("timeout", "cut") or status != 0 or rss > rss_limit


def isolate(a, env, inputs, stop_at, stuck=None):
    """Yields (path, data, result) for each input of a failed batch that fails
    alone. Halves that pass are dropped whole, so a finding in a large batch
    costs a few runs, not one per input; past the time asked the search ends
    at its first finding. A batch that hung on input number stuck tries that
    input alone: the ones before it ended, the ones after it never ran."""
    pending = [inputs[stuck:stuck + 1]] if stuck is not None else [inputs]
    while pending:
        part = pending.pop()
        half = len(part) // 2
        for piece in (part[half:], part[:half]) if half else (part,):
            result = run(a.driver, [p for p, _ in piece], a.time_limit, env)
            # A piece whose inputs fail only after others of the batch is dropped.
            if not failed(result, a.rss_limit_mb):
                continue
            if len(piece) > 1:
                pending.append(piece)
                continue
            yield piece[0][0], piece[0][1], result
            if stop_at is not None and time.monotonic() > stop_at:
                return


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("driver")
    ap.add_argument("seeds")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--inputs", type=int, default=200)
    ap.add_argument("--seconds", type=float, default=0)
    ap.add_argument("--batch", type=int, default=100)
    ap.add_argument("--time-limit", type=float, default=2.0)
    ap.add_argument("--rss-limit-mb", type=float, default=1024)
    ap.add_argument("--keep", default="fuzz-findings")
    a = ap.parse_args()

    names = sorted(os.listdir(a.seeds))
    seeds = [open(os.path.join(a.seeds, n), "rb").read() for n in names]
    if not seeds:
        sys.exit(f"no seed files in {a.seeds}")
    env = dict(os.environ)
    # An allocation past the memory limit is a finding even when it is freed at once.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "detect_leaks=0") + f":max_allocation_size_mb={int(a.rss_limit_mb)}"
    env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="kovfuzz.")
    # The drivers make their own folders in this one, so nothing is left
    # behind by a driver that crashed or was killed.
    env["TMPDIR"] = work
    kept = done = 0
    start = time.monotonic()
    stop_at = start + a.seconds if a.seconds else None
    per_input = None  # seconds one input costs, from the batches so far
    try:
        # The seeds themselves first: a reader must take its own examples.
        pending = list(seeds)
        while True:
            now = time.monotonic()
            if stop_at is not None:
                if now >= stop_at:
                    break
                # A small first batch shows what an input costs; then each
                # batch is sized to the time left, so the time asked is kept.
                size = min(a.batch, max(len(seeds), 10))
                if per_input:
                    size = max(1, min(a.batch, int((stop_at - now) / per_input)))
            else:
                if done >= a.inputs + len(seeds):
                    break
                size = a.batch
            while len(pending) < size:
                pending.append(mutate(rng, rng.choice(seeds), seeds))
            batch, pending = pending[:size], pending[size:]
            files = []
            for i, data in enumerate(batch):
                path = os.path.join(work, f"in{i}")
                with open(path, "wb") as f:
                    f.write(data)
                files.append(path)
            began = time.monotonic()
            result = run(a.driver, files, a.time_limit, env, stop_at)
            if result[0] == "stopped":
                done += result[3]
                break
            done += len(batch)
            per_input = (time.monotonic() - began) / len(batch)
            if not failed(result, a.rss_limit_mb):
                continue
            stuck = result[3] if result[0] == "timeout" else None
            for path, data, result in isolate(a, env, list(zip(files, batch)), stop_at, stuck):
                os.makedirs(a.keep, exist_ok=True)
                out = os.path.join(a.keep, os.path.basename(a.driver) + "-" + hashlib.sha1(data).hexdigest()[:12])
                with open(out, "wb") as f:
                    f.write(data)
                kept += 1
                status, rss, err, _ = result
                print(f"{out}: status {status}, {rss:.0f} MB\n{err[-2000:]}", file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{os.path.basename(a.driver)}: {done} inputs, {kept} kept, {time.monotonic() - start:.1f} s")
    sys.exit(1 if kept else 0)


if __name__ == "__main__":
    main()
