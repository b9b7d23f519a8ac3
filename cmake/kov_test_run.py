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

Usage: kov_test_run.py [--gst-registry FILE] COMMAND [ARG...]; the exit
status is the command's. FILE is a GStreamer registry the tests share (the
build folder's), so that each test does not scan the plugins again.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

SHM = "/dev/shm"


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
    own = tempfile.mkdtemp(prefix="kovtest.")
    env = dict(os.environ, KOV_TEST_RUN=tag, HOME=os.path.join(own, "home"),
               XDG_CACHE_HOME=os.path.join(own, "cache"), XDG_RUNTIME_DIR=os.path.join(own, "run"),
               TMPDIR=os.path.join(own, "tmp"))
    for key in ("HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        os.mkdir(env[key], 0o700)
    # The temporary folder is reached as /tmp is: by every user (a test may
    # run a step as another user), each keeping to its own files.
    os.chmod(own, 0o755)
    os.mkdir(env["TMPDIR"])
    os.chmod(env["TMPDIR"], 0o1777)
    if registry:
        env.setdefault("GST_REGISTRY", registry)
    try:
        child = subprocess.Popen(args, env=env)
    except OSError as e:
        print("kov_test_run.py: cannot start %s: %s" % (args[0], e), file=sys.stderr)
        shutil.rmtree(own, ignore_errors=True)
        return 127

    # CTest ends a test that runs past its time with SIGTERM (then SIGKILL):
    # pass it on and still clean up.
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
    if status < 0:
        # Ended by a signal: end the same way, so CTest reports it as such.
        if -status not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
        return 128 - status
    return status


if __name__ == "__main__":
    sys.exit(main())
