#!/usr/bin/env python3
"""The run command's unattended run: the configurator under a virtual X
server with a short run time and a screenshot setting, once as on a fresh
machine (the run command's first-run step makes the demo project current)
once without that step (no project: the project screen is cancelled by
the timed end), and once with a current project whose folder was removed (its
message box is answered by the timed end). Its main window must be found by its title, it must print
where the picture is, the picture must have the main screen's size and not
be one colour, the configuration grid must show the demo table's rows only
in the first run, and both runs must end with 0. Settings that make no sense
must be refused before any window opens. On a current project, with a
display and without, the form snapshot setting writes the main form.

Usage: run_command.py PROGRAM MKDEMO OUTDIR   (exit 77 when xvfb-run or xdotool is missing)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TITLE = "Configurateur Profibus PCIexpress"
TIMEOUT = 120  # seconds; the program may run under emulation


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def png_pixels(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is no PNG file" % path)
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    if depth != 8 or kind not in (2, 6):
        fail("%s: unexpected PNG depth %d or colour type %d" % (path, depth, kind))
    step = 3 if kind == 2 else 4
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        if data[pos + 4:pos + 8] == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * step
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = prev[i]
            c = prev[i - step] if i >= step else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        prev = line
    return width, height, rows


# The configuration grid's description column (column 2) over rows 1 to 8,
# in the main form's picture; the demo table fills each of these rows.
GRID_DESCRIPTIONS = (108, 255, 224, 368)  # left, right, top, bottom


def dark_rows(rows):
    left, right, top, bottom = GRID_DESCRIPTIONS
    return {y for y in range(top, bottom) if any(sum(rows[y][x]) < 200 for x in range(left, right))}


def base_env(home):
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               KOV_CARD="sim")
    for k in ("KOV_RUN_SECONDS", "KOV_SCREENSHOT"):
        env.pop(k, None)
    return env


def refused(program, home):
    for setting, value in (("KOV_RUN_SECONDS", "soon"), ("KOV_RUN_SECONDS", "-3"), ("KOV_RUN_SECONDS", "1e9"),
                           ("KOV_SCREENSHOT", os.path.join(home, "missing", "a.png")),
                           ("KOV_SCREENSHOT", os.path.join(home, "picture.bmp"))):
        env = base_env(home)
        env[setting] = value
        env.pop("DISPLAY", None)
        r = subprocess.run([program], env=env, capture_output=True, encoding="utf-8", timeout=TIMEOUT)
        if r.returncode != 2 or setting not in r.stderr:
            fail("%s=%s was not refused (exit %d, %s)" % (setting, value, r.returncode, r.stderr.strip()))


def main_form_snapshot(folder, what):
    """The main form's picture the snapshot setting wrote into folder."""
    picture = os.path.join(folder, "DPCONF.png")
    if not os.path.isfile(picture):
        fail("%s: no snapshot of the main form among %s" % (what, sorted(os.listdir(folder))))
    width, height, _ = png_pixels(picture)
    if width < 800 or height < 500:
        fail("%s: the main form's snapshot is %dx%d" % (what, width, height))


def run_configurator(program, env, find_window):
    p = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
    found = False
    deadline = time.time() + TIMEOUT
    while find_window and time.time() < deadline and p.poll() is None and not found:
        r = subprocess.run(["xdotool", "search", "--name", "^" + TITLE + "$"], capture_output=True)
        found = r.returncode == 0 and r.stdout.strip() != b""
        if not found:
            time.sleep(0.2)
    try:
        out, err = p.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        fail("the configurator did not end within %d s of a %s s run: %s" % (TIMEOUT, env["KOV_RUN_SECONDS"], err.strip()))
    if find_window and not found:
        fail("no window titled %r (%s)" % (TITLE, err.strip()))
    if p.returncode != 0:
        fail("the configurator ended with %d: %s" % (p.returncode, err.strip()))
    picture = env["KOV_SCREENSHOT"]
    if "Screenshot: " + picture not in out:
        fail("the picture's place was not printed: %r" % out)
    width, height, rows = png_pixels(picture)
    colours = len({px for row in rows for px in row})
    # The main screen is about 930 x 575; a stand-in or a box would be far smaller.
    if width < 800 or height < 500 or colours < 8:
        fail("the picture is %dx%d with %d colours" % (width, height, colours))
    return width, height, rows, err


def inner(program, mkdemo, outdir):
    home = tempfile.mkdtemp(prefix="kov-run-")
    try:
        refused(program, home)
        # Without the first-run step: no project.
        env = base_env(os.path.join(home, "bare"))
        env.update(KOV_RUN_SECONDS="4", KOV_SCREENSHOT=os.path.join(outdir, "dpconf-noproject.png"))
        _, _, rows, _ = run_configurator(program, env, False)
        if dark_rows(rows):
            fail("the grid shows rows without a project")

        # The current project's folder was removed: one message names it (the
        # box waits for a click, which the timed end gives), then the project
        # screen asks for another, and the timed end cancels it.
        env = base_env(os.path.join(home, "gone"))
        gone = os.path.join(home, "gone", "projB")
        r = subprocess.run([mkdemo, "--current", gone], env=env, capture_output=True, encoding="utf-8", timeout=TIMEOUT)
        if r.returncode != 0:
            fail("mkdemo made no project to remove (%s)" % r.stderr.strip())
        shutil.rmtree(gone)
        env.update(KOV_RUN_SECONDS="4", KOV_SCREENSHOT=os.path.join(outdir, "dpconf-gone.png"))
        _, _, _, err = run_configurator(program, env, False)
        told = [line for line in err.splitlines() if "n'existe plus" in line]
        if len(told) != 1 or "projB" not in told[0]:
            fail("the removed project folder was not named once: %r" % err)

        # As the run command does on a fresh machine.
        env = base_env(os.path.join(home, "fresh"))
        snapshots = os.path.join(home, "snapshots")
        os.mkdir(snapshots)
        env.update(KOV_RUN_SECONDS="8", KOV_SCREENSHOT=os.path.join(outdir, "dpconf-screen.png"),
                   KOV_FORM_SNAPSHOTS=snapshots)
        r = subprocess.run([mkdemo, "--first-run"], env=env, capture_output=True, encoding="utf-8", timeout=TIMEOUT)
        demo = os.path.join(env["XDG_DATA_HOME"], "kovant", "demo")
        if r.returncode != 0 or not os.path.isfile(os.path.join(demo, "DPCONF.DP")):
            fail("the first-run step made no demo project (exit %d, %s)" % (r.returncode, r.stderr.strip()))
        width, height, rows, _ = run_configurator(program, env, True)
        shown = dark_rows(rows)
        if len(shown) < 8 * 5:
            fail("the grid shows no demo table (%d text lines in its description column)" % len(shown))
        main_form_snapshot(snapshots, "on a display")
        # The same project without a display.
        shutil.rmtree(snapshots)
        os.mkdir(snapshots)
        env.pop("DISPLAY", None)
        env.pop("KOV_SCREENSHOT")
        env["KOV_RUN_SECONDS"] = "2"
        r = subprocess.run([program], env=env, capture_output=True, encoding="utf-8", timeout=TIMEOUT)
        if r.returncode != 0:
            fail("without a display the configurator ended with %d: %s" % (r.returncode, r.stderr.strip()))
        main_form_snapshot(snapshots, "without a display")
        print("window found, picture %dx%d with the demo table" % (width, height))
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--inner":
        inner(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    program, mkdemo, outdir = sys.argv[1], sys.argv[2], sys.argv[3]
    if not shutil.which("xvfb-run") or not shutil.which("xdotool"):
        print("xvfb-run or xdotool missing")
        sys.exit(77)
    r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, os.path.abspath(__file__),
                        "--inner", program, mkdemo, outdir], timeout=4 * TIMEOUT)
    sys.exit(r.returncode)


if __name__ == "__main__":
    main()
