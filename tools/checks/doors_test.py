#!/usr/bin/env python3
"""The doors check on small sources: which openings and terminal writes it
names, and which it leaves alone (comments, texts, the doors' own calls)."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doors  # noqa: E402

# (a line of source, the kind of opening or writing it is, or None)
CASES = [
    ('FILE* f = std::fopen(path.c_str(), "rb");', "fopen"),
    ("const int fd = open(path.c_str(), O_RDONLY);", "open"),
    ("int fd = ::open(p, O_RDWR | O_CREAT, 0600);", "open"),
    ("int fd = openat(dir, name, O_RDONLY);", "open"),
    ("std::ifstream in(path, std::ios::binary);", "file stream"),
    ("std::ofstream(path) << text;", "file stream"),
    ("fs::copy_file(a, b, ec);", "file copy"),
    ("void* h = dlopen(path.c_str(), RTLD_NOW);", "library open"),
    ("png_image_write_to_file(&image, name, 0, px, stride, nullptr);", "picture file"),
    ('std::cerr << "bad\\n";', "iostream"),
    ('printf("%s\\n", s);', "printf"),
    ('std::fprintf(stderr, "x: %s\\n", s);', "stdio to a standard stream"),
    ('std::fprintf(\n    stdout, "%d", n);', "stdio to a standard stream"),
    ("std::fputs(usage, stdout);", "stdio to a standard stream"),
    ("write(STDERR_FILENO, kText, sizeof kText - 1);", "write to a standard stream"),
    ("if (std::rename(tmp.c_str(), path.c_str()) != 0) return false;", "rename"),
    ("fs::rename(from, to, ec);", "rename"),
    ("std::remove(refPath.c_str());", "remove"),
    ("::unlink(name.c_str());", "remove"),
    ("fs::remove_all(folder, ec);", "remove"),
    ("const int fd = mkstemp(name.data());", "temporary file"),
    ("link(tmp.c_str(), host.c_str());", "link"),
    ("cairo_surface_t* s = cairo_pdf_surface_create(name.c_str(), w, h);", "file surface"),
    ("cairo_surface_t* s = cairo_svg_surface_create(name, w, h);", "file surface"),
    ('FILE* p = popen("lp", "w");', "shell"),
    ("std::system(command.c_str());", "shell"),
    ("RunProgramAndWait(voice, {\"-w\", wav}, &code);", "child program"),
    ("posix_spawn(&pid, path, nullptr, nullptr, argv, environ);", "child program"),
    # The doors, and what only looks like an opening or a write.
    ("const int fd = OpenHostFile(path, O_RDONLY, kMaxBytes);", None),
    ("WriteErrorLine(\"rtengine: \" + text);", None),
    ("const int fd = shm_open(name.c_str(), O_RDWR, 0);", None),
    ("file.open(name);", None),
    ("stream->open(name);", None),
    ("std::snprintf(buf, sizeof buf, \"%d\", n);", None),
    ("std::fprintf(logFile, \"%d\", n);", None),
    ("write(fd, data, size);", None),
    ("v.erase(std::remove(v.begin(), v.end(), this), v.end());", None),
    ("cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, w, h);", None),
    ("cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);", None),
    ("if (!SaveHostFileAtomic(path, text)) return false;", None),
    ("RemoveHostFile(unitPath);", None),
    ("s.StartProgram = nullptr;", None),
    ("// fopen(path) would block on a pipe", None),
    ('const char* k = "std::cerr << open(x)";', None),
]


def run(sources):
    """The check's exit status and output over files holding the sources."""
    with tempfile.TemporaryDirectory() as root:
        for rel, text in sources.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = doors.main(["doors.py", root])
        return code, out.getvalue()


class Doors(unittest.TestCase):
    def test_each_way_is_named_with_its_line(self):
        for line, kind in CASES:
            with self.subTest(line=line):
                found = doors.findings("runtime/x.cpp", "\n\n" + line + "\n")
                if kind is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual([(f[0], f[1]) for f in found], [(3, kind)])

    def test_a_source_that_opens_otherwise_fails_the_check(self):
        code, out = run({"runtime/stores/x.cpp": "int f() { return open(\"/p\", 0); }\n"})
        self.assertEqual(code, 1)
        self.assertIn("runtime/stores/x.cpp:1: open( (open)", out)

    def test_tests_and_benchmarks_are_not_looked_at(self):
        code, out = run({"runtime/tests/x_test.cpp": "std::ofstream f(\"p\");\n",
                         "bench/x_bench.cpp": "std::ofstream f(\"p\");\n"})
        self.assertNotIn("x_test.cpp", out)
        self.assertNotIn("x_bench.cpp", out)

    def test_an_allowed_place_is_passed_and_one_gone_is_told(self):
        sources = {f: "\n" for f, _, _ in doors.ALLOWED}
        sources["scriptlib/builtins/system/port_access.cpp"] = "int p = ::open(\"/dev/port\", O_RDWR);\n"
        code, out = run(sources)
        self.assertEqual(code, 1)
        self.assertNotIn("port_access.cpp", out)
        self.assertIn("scriptlib/core/loader.cpp: library open is allowed but no longer done there", out)


if __name__ == "__main__":
    unittest.main()
