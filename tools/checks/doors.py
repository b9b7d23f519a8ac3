#!/usr/bin/env python3
"""The programs' doors, kept by a look at their sources.

Every named file a program opens goes through the files' door
(platform/system/files.h: OpenHostFile and what is built on it), which takes
regular files only, bounds what is read and never waits on a pipe; every
file it writes, replaces or removes goes through the door for writes
(WriteTargetOf, SaveHostFileAtomic, RemoveHostFile...), which replaces a
regular file only (through a link, the file it leads to), never a device, a
pipe or a folder; a PDF or SVG surface is written through a stream of ours,
never made by a file's name; other programs start only through
platform/system/process.h, and each place that starts one says what names
it hands over (a program opens them without our doors); every text a program
puts on its standard output or error goes through the terminal writer
(platform/system/terminal.h), which escapes control characters. A source
that does any of these another way is named here, with its line, and the
check fails.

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

# Ways of writing, replacing or removing a file by its name, past the door
# for writes (WriteTargetOf and what is built on it), which replaces only a
# regular file.
WRITES = [
    ("rename", re.compile(r"(?<![\w.>])(std\s*::\s*|::\s*)?(rename|renameat2?)\s*\(|\bfs\s*::\s*rename\s*\(")),
    ("remove", re.compile(r"(?<![\w.>])(std\s*::\s*|::\s*)?(unlink|unlinkat)\s*\(|\bfs\s*::\s*remove(_all)?\s*\(|"
                          r"(?<![\w.>])(std\s*::\s*|::\s*)?remove\s*\((?:[^(),;]|\([^()]*\))*\)")),
    ("temporary file", re.compile(r"\b(mkstemps?|mkostemps?|tmpfile|tmpnam|mktemp)\s*\(")),
    ("link", re.compile(r"(?<![\w.>])(::\s*)?(link|linkat|symlink|symlinkat)\s*\(|\bfs\s*::\s*create_(hard_|symlink)")),
    # A PDF, PostScript or SVG surface made by name opens and writes the file itself.
    ("file surface", re.compile(r"\bcairo_(pdf|ps|svg|script)_surface_create\s*\(|\bcairo_script_create\s*\(")),
]

# Ways of starting another program, which opens whatever names it is handed
# without our doors: only through platform/system/process.h, and each place
# that starts one says what names, if any, it hands over.
CHILDREN = [
    ("shell", re.compile(r"(?<![\w.>])(std\s*::\s*|::\s*)?(popen|system)\s*\(")),
    ("child program", re.compile(r"(?<![\w.>])(posix_spawnp?|execv|execve|execvp|execvpe|execl|execle|execlp|fork|vfork)\s*\(|"
                                 r"(?<![\w.>])(StartProgram|StartProgramWithChannel|RunProgramAndWait|RunProgramCapturing|"
                                 r"ExecuteCommandLine|ExecuteCommandLineAndWait)\s*\(")),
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
    # Writes.
    ("platform/system/files.cpp", "rename", "the door for writes puts its finished temporary file in place"),
    ("platform/system/files.cpp", "link", "the door for writes puts a new file in place where no name is taken"),
    ("platform/system/files.cpp", "temporary file", "the door for writes makes its temporary file beside the target"),
    ("platform/system/files.cpp", "remove",
     "the door's own temporary files, and the removal of a regular file or link (DeleteFile, RemoveHostFile)"),
    ("runtime/stores/qpuformat.cpp", "rename",
     "a unit is written through a temporary file its writer holds locked, onto the target the door for writes "
     "named first (WriteTargetOf)"),
    ("runtime/stores/qpuformat.cpp", "remove",
     "that temporary file, and those a killed writer left (NAME.~digits, regular, no writer holding their lock)"),
    ("platform/media/gstmedia.cpp", "temporary file",
     "a recording's own file, made new in the temporary folder for GStreamer to write; saved through CopyHostFile"),
    ("platform/media/gstmedia.cpp", "remove", "that recording's own temporary file"),
    ("profibus/screens/varscreen.cpp", "temporary file",
     "the listing's working copy, made new in the temporary folder and removed once printed"),
    ("profibus/screens/varscreen.cpp", "remove", "that working copy"),
    ("tools/ddeserver/ddeserver.cpp", "remove", "the server's own socket, before it binds and when it ends"),
    ("tools/fuzz/drivers/dde.cpp", "remove", "the harness's own socket in its own folder"),
    ("tools/kmxmerge/kmxmerge.cpp", "rename",
     "a build step linked with no library of ours; it replaces the program file the build names"),
    # Other programs.
    ("platform/system/process.h", "child program", "the one place that starts programs, with argument lists"),
    ("platform/system/process.cpp", "child program", "the one place that starts programs, with argument lists"),
    ("platform/display/desktop.cpp", "child program", "REBOOTPC's systemctl, handed a message and no file name"),
    ("runtime/api/screenapiscreens.cpp", "child program",
     "EXECUTE and MODALEXECUTE: the script's own command line; it names a program to run, which is the script's"),
    ("scriptlib/builtins/services/dde_transport.cpp", "child program",
     "OPENDDE starts the server the script names: the script's own command line"),
    ("scriptlib/builtins/services/speech.cpp", "child program",
     "the voice, handed the text and no file name: its wave comes back over a pipe and is saved through the door"),
    ("scriptlib/builtins/services/web_browser.cpp", "child program",
     "the browser program of ours, handed numbers only; pages are the script's URLs"),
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
    for group in (OPENS, WRITES, CHILDREN, PRINTS):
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
        print("Open, write and remove named files through the files' doors (platform/system/files.h), start "
              "programs through platform/system/process.h and write terminal text through the terminal writer "
              "(platform/system/terminal.h).")
    return 1 if bad or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
