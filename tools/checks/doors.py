#!/usr/bin/env python3
"""The programs' two doors, kept by a look at their sources.

Every named file a program opens goes through the files' door
(platform/system/files.h: OpenHostFile and what is built on it), which takes
regular files only, bounds what is read and never waits on a pipe; every
text a program puts on its standard output or error goes through the
terminal writer (platform/system/terminal.h), which escapes control
characters. A source that opens a file or writes to the terminal any other
way is named here, with its line, and the check fails.

Tests, benchmarks and the compiler's differential tester (tools/difftest)
make their own fixtures in folders of their own, and are not looked at.
The few places allowed to do otherwise are listed below, each with its
reason.

Usage: doors.py SOURCE_ROOT
"""
import os
import re
import sys

FOLDERS = ("platform", "runtime", "objects", "scriptlib", "compiler", "profibus", "exchange", "apps", "tools")
SKIPPED = ("tests", "bench", "fuzz-findings", "difftest")
SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")

# Ways of opening a file by its name.
OPENS = [
    ("fopen", re.compile(r"\b(fopen|fopen64|freopen)\s*\(")),
    ("open", re.compile(r"(?<![\w.>])(::\s*)?(open|open64|openat|creat)\s*\(")),
    ("file stream", re.compile(r"\b(std\s*::\s*)?(basic_)?[io]?fstream\b")),
    ("file copy", re.compile(r"\bcopy_file\s*\(")),
    ("library open", re.compile(r"\bdlopen\s*\(")),
    ("picture file", re.compile(r"\b(png_image_write_to_file|png_image_begin_read_from_file|png_init_io|"
                                r"jpeg_stdio_src|jpeg_stdio_dest|cairo_image_surface_create_from_png|"
                                r"cairo_surface_write_to_png)\s*\(")),
    ("media file", re.compile(r"\bgst_filename_to_uri\s*\(")),
]

# Ways of writing to the terminal.
PRINTS = [
    ("iostream", re.compile(r"\bstd\s*::\s*(cout|cerr|clog)\b")),
    ("printf", re.compile(r"(?<![\w.>])(printf|vprintf|puts|putchar|perror|dprintf)\s*\(")),
    ("stdio to a standard stream", re.compile(
        r"\b(fprintf|vfprintf|fputs|fputc|putc|fwrite)\s*\([^;]*?\b(stdout|stderr)\b", re.S)),
    ("write to a standard stream", re.compile(r"(?<![\w.>])(::\s*)?write\s*\(\s*(STDOUT_FILENO|STDERR_FILENO|1|2)\s*,")),
]

# (file, kind of opening or writing, reason)
ALLOWED = [
    ("platform/system/files.cpp", "open",
     "the door itself; and a folder opened to flush its entries to the disk"),
    ("scriptlib/builtins/system/port_access.cpp", "open",
     "/dev/port and /dev/mem, devices the user names on purpose (KOV_PORTS=machine)"),
    ("scriptlib/core/loader.cpp", "library open",
     "the dynamic loader opens the library itself; the name goes through the door first"),
    ("platform/media/gstmedia.cpp", "media file",
     "GStreamer opens the media file itself; the name goes through the door first"),
    ("tools/kmxmerge/kmxmerge.cpp", "file stream",
     "a build step linked with no library of ours; it reads the program and the files the build names"),
    ("tools/kmxmerge/kmxmerge.cpp", "stdio to a standard stream",
     "a build step linked with no library of ours; its messages name the build's own files"),
    ("apps/kovbrowser/main.cpp", "stdio to a standard stream",
     "the browser program's standard output is its protocol pipe to the program that started it"),
    ("apps/rtengine/unit_watch.cpp", "write to a standard stream",
     "a fixed text from a signal handler, where nothing but write() may run"),
    ("tools/mkscreen.cpp", "stdio to a standard stream",
     "the dump is the screen source form, to be read back, its control characters already escaped"),
]


def strip(text):
    """The source without its comments, string and character literals (their
    insides become blanks), line breaks kept so that lines still count."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            end = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end - 1]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings(relpath, text):
    """(line, kind, what) of every opening and terminal write in a source."""
    code = strip(text)
    found = []
    for group in (OPENS, PRINTS):
        for kind, pattern in group:
            for m in pattern.finditer(code):
                line = code.count("\n", 0, m.start()) + 1
                found.append((line, kind, " ".join(m.group(0).split())))
    return sorted(found)


def allowed(relpath, kind):
    return any(relpath == f and kind == k for f, k, _ in ALLOWED)


def sources(root):
    for top in FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = argv[1]
    bad, used = [], set()
    for rel, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, kind, what in findings(rel, text):
            if allowed(rel, kind):
                used.add((rel, kind))
            else:
                bad.append("%s:%d: %s (%s)" % (rel, line, what, kind))
    stale = ["%s: %s is allowed but no longer done there" % (f, k) for f, k, _ in ALLOWED if (f, k) not in used]
    for b in bad:
        print(b)
    for s in stale:
        print(s)
    if bad:
        print("Open named files through the files' door (platform/system/files.h) and write terminal text "
              "through the terminal writer (platform/system/terminal.h).")
    return 1 if bad or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
