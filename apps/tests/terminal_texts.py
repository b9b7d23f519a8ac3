#!/usr/bin/env python3
"""Names holding control characters (ESC, which starts a terminal sequence,
and BEL), on every path a text takes to the terminal: a script's failed
FILETEXTOPEN in qrun and in the engine, the configurator's file fault for a
project folder the registry names, the registry's own notices, a refused
KOV_SCREENSHOT, the exchange library's KOV_SIM_BUS and KOV_SIM_LOG notices
as the engine prints them, the speech program's own messages and a wave
file of PARLE it cannot write, and the screen tool's messages. Each reaches the
terminal with its control characters written as "\\x1B" and "\\x07", and no
control character but the line ends reaches it raw.

Usage: terminal_texts.py BIN_DIR
"""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402

NAME = "x\x1b[2J\x07y"         # what a hostile name holds
SHOWN = "x\\x1B[2J\\x07y"       # what the terminal must get instead
RAW = re.compile(r"[\x00-\x09\x0b-\x1f\x7f]")


def script_name(text):
    """A script's string expression for a text with control characters."""
    return " + ".join("CHR(%d)" % ord(c) if ord(c) < 32 else "'%s'" % c for c in text)


def said(user, what, err, shown):
    user.check(shown in err, "%s: %r not in %r" % (what, shown, err))
    user.check(not RAW.search(err), "%s: a raw control character reached the terminal: %r" % (what, err))


def compile_unit(user, folder, name, source):
    with open(os.path.join(folder, name + ".pas"), "w", encoding="latin-1") as f:
        f.write(source)
    code, out, err = user.run(["qpc", name + ".pas"], folder)
    user.check(code == 0, "qpc %s: exit %d, %s" % (name, code, err))


def text_file_boxes(user):
    folder = os.path.join(user.home, "boxes")
    os.makedirs(folder)
    compile_unit(user, folder, "T", "PROGRAM T; VAR H : INTEGER;\nBEGIN\n  FILETEXTOPEN(H, 'nodir/' + %s);\n"
                 "  FILETEXTCLOSE(H);\nEND.\n" % script_name(NAME))
    code, out, err = user.run(["qrun", "T.QPU"], folder)
    said(user, "qrun's FILETEXTOPEN box", err, "Error OpenTextFile nodir/" + SHOWN)
    with open(os.path.join(folder, "Serveur.cfg"), "w") as f:
        f.write("T\r\n")
    code, out, err = user.run(["rtengine", folder, "--cycles", "1"], folder)
    said(user, "rtengine's FILETEXTOPEN box", err, "Error OpenTextFile nodir/" + SHOWN)


def configurator_and_registry(user):
    # A project folder with control characters in its name, current in the
    # registry, whose configuration file is damaged.
    project = os.path.join(user.home, "projet " + NAME)
    code, out, err = user.run(["mkdemo", "--current", "--", project], user.home)
    user.check(code == 0, "mkdemo: exit %d, %r" % (code, err))
    with open(os.path.join(project, "DPCONF.DP"), "wb") as f:
        f.write(b"short")
    code, out, err = user.run(["dpconf"], user.home, env={"KOV_RUN_SECONDS": "1"})
    said(user, "dpconf's file fault", err, "D\u00e9faut fichier (C:")
    said(user, "dpconf's file fault", err, "projet " + SHOWN + "\\DPCONF.DP: 5 bytes")

    code, out, err = user.run(["dpconf"], user.home, env={"KOV_SCREENSHOT": NAME + ".png.txt"})
    user.check(code == 2, "dpconf with a KOV_SCREENSHOT it cannot take: exit %d" % code)
    said(user, "the KOV_SCREENSHOT refusal", err, 'not "' + SHOWN + '.png.txt"')

    registry = os.path.join(user.home, "reg " + NAME)
    os.mkfifo(registry)
    code, out, err = user.run(["rtengine"], user.home, env={"KOV_REGISTRY_FILE": registry})
    said(user, "the registry's notice", err, "registry: registry file " + os.path.join(user.home, "reg " + SHOWN))


def exchange_notices(user):
    demo = os.path.join(user.home, "demo")
    user.exchange_project(demo)
    code, out, err = user.run(["rtengine", demo, "--cycles", "2"], demo,
                              env={"KOV_SIM_BUS": os.path.join(demo, "bus " + NAME),
                                   "KOV_SIM_LOG": os.path.join(demo, "no folder " + NAME, "bus.log")})
    said(user, "KOV_SIM_BUS's notice", err, 'KOV_SIM_BUS="%s' % os.path.join(demo, "bus " + SHOWN))
    said(user, "KOV_SIM_LOG's notice", err, 'KOV_SIM_LOG="%s' % os.path.join(demo, "no folder " + SHOWN))


def speech(user):
    folder = os.path.join(user.home, "speech")
    os.makedirs(folder)
    compile_unit(user, folder, "S", "PROGRAM S;\nBEGIN\n  PARLE('hello');\nEND.\n")
    # The voice's own messages come through the program's writer: a voice of
    # the test's, found first on the PATH, says something hostile.
    voices = os.path.join(user.home, "voices")
    os.makedirs(voices)
    with open(os.path.join(voices, "espeak-ng"), "w") as f:
        f.write("#!/bin/sh\nprintf 'the voice: %s\\n' >&2\n" % NAME.replace("\x1b", "\\033").replace("\x07", "\\007"))
    os.chmod(os.path.join(voices, "espeak-ng"), 0o755)
    code, out, err = user.run(["qrun", "S.QPU"], folder, env={"PATH": voices + os.pathsep + os.environ["PATH"]})
    said(user, "the voice's own message", err, "espeak-ng: the voice: " + SHOWN)
    # A wave file in a folder that is not there: the program says so.
    if not shutil.which("espeak-ng"):
        print("not tried: the speech's wave file: espeak-ng is not installed")
        return
    wav = os.path.join(folder, "no folder " + NAME, "x.wav")
    code, out, err = user.run(["qrun", "S.QPU"], folder, env={"KOV_SPEECH_WAV": wav})
    said(user, "PARLE's wave file", err, 'KOV_SPEECH_WAV="%s' % os.path.join(folder, "no folder " + SHOWN))


def screen_tool(user):
    tool = os.path.join(os.path.dirname(os.path.abspath(user.bin_dir)), "tools", "mkscreen")
    code, out, err = user.run([tool, os.path.join(user.home, NAME + ".txt"), "OUT.syn"], user.home)
    user.check(code == 1, "mkscreen on a missing source: exit %d" % code)
    said(user, "mkscreen's message", err, "mkscreen: " + os.path.join(user.home, SHOWN + ".txt") + " not found")


def test(user):
    text_file_boxes(user)
    configurator_and_registry(user)
    exchange_notices(user)
    speech(user)
    screen_tool(user)


if __name__ == "__main__":
    programs.main("terminal", test, "control characters in names reach the terminal escaped on every path",
                  LC_ALL="C.UTF-8")
