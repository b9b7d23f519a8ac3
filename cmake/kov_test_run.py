#!/usr/bin/env python3
"""Runs one test command in a folder of its own, and leaves nothing behind.

Every test CTest runs, and every test program started by hand, goes through
here. The command and every program it starts get a home, cache, runtime and
temporary folder inside one fresh folder under TMPDIR, so nothing a library
keeps under HOME (WebKit's storage, GStreamer's registry, D-Bus and sound
sockets) reaches the user's folders. Afterwards that folder is removed, and so
are the shared-memory areas the test's programs made (their names carry this
run's tag, see platform/system/sharedmem.cpp), also when a program the test
started was killed before it could remove its own.

A launcher killed itself (CTest ends a test past its time limit by killing
its whole process tree) cleans up nothing; what its run left (its folder
under TMPDIR, the areas tagged with its pid) is removed by the next launcher
that starts or ends, once no process of that pid is alive (which is why
the folder is named after the launcher's pid).

The test's temporary folder lies at least MIN_TMP_PARTS folders deep, however
shallow the user's TMPDIR is, so every run meets paths as deep as a user's.

Usage: kov_test_run.py [--gst-registry FILE] COMMAND [ARG...]; the exit
status is the command's. FILE is a GStreamer registry the tests share (the
build folder's), so that each test does not scan the plugins again.
"""
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

SHM = "/dev/shm"
# A run's folder, "kovrun.<launcher pid>" (short: sockets are made in it),
# or "kovrun.<pid>.<random>" where another user's folder holds that name.
RUN_FOLDER = re.compile(r"kovrun\.(\d+)(?:\.[A-Za-z0-9_]+)?")
# An area's run tag: the launchers' pids from the outermost in, or a test
# program's own pid when it runs without a launcher.
AREA_TAG = re.compile(r"kovtest\.(\d+(?:-\d+)*)\.")
MIN_TMP_PARTS = 12


def remove_areas(tag):
    """Removes the areas of this run and of runs nested in it."""
    if not os.path.isdir(SHM):
        return
    for name in os.listdir(SHM):
        if name.startswith("kovtest." + tag + ".") or name.startswith("kovtest." + tag + "-"):
            try:
                os.unlink(os.path.join(SHM, name))
            except OSError:
                pass


def alive(pid):
    """Whether a process of that pid exists (another user's counts); a pid
    used again by another process keeps a dead run's leftovers a while
    longer, never removes a living run's."""
    if pid <= 1:
        return True
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except OSError:
        pass
    return True


def unheld(path):
    """No program has the area open: each holds a shared lock on it."""
    try:
        with open(path, "rb") as f:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
    except OSError:
        return False


def remove_dead_runs(tmpdir):
    """Removes the folders and areas of launchers that were killed."""
    try:
        names = os.listdir(tmpdir)
    except OSError:
        names = []
    for name in names:
        m = RUN_FOLDER.fullmatch(name)
        path = os.path.join(tmpdir, name)
        if m and not alive(int(m.group(1))) and os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
    if not os.path.isdir(SHM):
        return
    for name in os.listdir(SHM):
        m = AREA_TAG.match(name)
        path = os.path.join(SHM, name)
        if m and not alive(int(m.group(1).split("-")[-1])) and unheld(path):
            try:
                os.unlink(path)
            except OSError:
                pass


def deep_tmp(own):
    """The test's temporary folder inside its own folder, at least
    MIN_TMP_PARTS folders below the root; short names keep socket paths
    made in it within their length."""
    tmp = os.path.join(own, "tmp")
    while len(tmp.strip("/").split("/")) < MIN_TMP_PARTS:
        tmp = os.path.join(tmp, "d")
    return tmp


def main():
    args = sys.argv[1:]
    registry = None
    if args[:1] == ["--gst-registry"] and len(args) >= 2:
        registry, args = args[1], args[2:]
    if not args:
        print("usage: kov_test_run.py [--gst-registry FILE] COMMAND [ARG...]", file=sys.stderr)
        return 2
    outer = os.environ.get("KOV_TEST_RUN", "")
    tag = (outer + "-" if outer else "") + str(os.getpid())
    tmpdir = tempfile.gettempdir()
    remove_dead_runs(tmpdir)
    own = os.path.join(tmpdir, "kovrun.%d" % os.getpid())
    # One there already was left by a killed run whose pid this one has now.
    shutil.rmtree(own, ignore_errors=True)
    try:
        os.mkdir(own, 0o700)
    except OSError:
        own = tempfile.mkdtemp(prefix="kovrun.%d." % os.getpid(), dir=tmpdir)
    env = dict(os.environ, KOV_TEST_RUN=tag, HOME=os.path.join(own, "home"),
               XDG_CACHE_HOME=os.path.join(own, "cache"), XDG_RUNTIME_DIR=os.path.join(own, "run"),
               TMPDIR=deep_tmp(own))
    for key in ("HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        os.mkdir(env[key], 0o700)
    # The temporary folder is reached as /tmp is: by every user (a test may
    # run a step as another user), each keeping to its own files.
    os.chmod(own, 0o755)
    os.makedirs(env["TMPDIR"], 0o755)
    os.chmod(env["TMPDIR"], 0o1777)
    if registry:
        env.setdefault("GST_REGISTRY", registry)
    try:
        child = subprocess.Popen(args, env=env)
    except OSError as e:
        print("kov_test_run.py: cannot start %s: %s" % (args[0], e), file=sys.stderr)
        shutil.rmtree(own, ignore_errors=True)
        return 127

    # A stop request (Ctrl-C, SIGTERM) is passed on, and the clean-up still
    # runs; a SIGKILL leaves it to the next launcher (remove_dead_runs).
    def forward(signum, _frame):
        try:
            child.send_signal(signum)
        except OSError:
            pass

    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, forward)
    status = child.wait()
    shutil.rmtree(own, ignore_errors=True)
    remove_areas(tag)
    remove_dead_runs(tmpdir)
    if status < 0:
        # Ended by a signal: end the same way, so CTest reports it as such.
        if -status not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
        return 128 - status
    return status


if __name__ == "__main__":
    sys.exit(main())
