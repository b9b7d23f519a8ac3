/*
 * Tests the Windows-style file helpers: path splitting, text and number parsing, wildcard copy,
 * append, rename, delete, opening text and binary files, and folder creation. The path and text
 * tests use literal strings. The FileOps fixture makes src and dst folders under a TempDir and
 * passes most paths through W, which turns a relative POSIX path into a C:-prefixed backslash
 * path, so each test also checks that the helpers map such names back onto the real files.
 * Messages the helpers show are collected and drained with TakeShownMessages.
 */
#include "runtime/stores/filehelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/controls/showmessage.h"
#include "platform/tests/support/temp_dir.h"

namespace {

// The cases expect the folder part to keep a trailing separator only for a drive root, a dot
// inside a folder name to be ignored, the base name to stop at the first dot and the extension to
// start at the last, so "file.tar.gz" splits into "file" and ".gz".
TEST(FileNames, Parts) {
  struct Case {
    const char* in;
    const char* dir;
    const char* base;
    const char* ext;
  } cases[] = {
      {"C:\\data\\x.txt", "C:\\data", "x", ".txt"},
      {"C:\\x.txt", "C:\\", "x", ".txt"},
      {"x.txt", "", "x", ".txt"},
      {"C:\\a.b\\file.tar.gz", "C:\\a.b", "file", ".gz"},
      {"C:\\a.b\\noext", "C:\\a.b", "noext", ""},
      {"C:x.txt", "C:", "x", ".txt"},
      {"\\\\server\\x", "\\\\server", "x", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileDir(c.in), c.dir) << c.in;
    EXPECT_EQ(ExtractFileBaseName(c.in), c.base) << c.in;
    EXPECT_EQ(GetFileExt(c.in), c.ext) << c.in;
  }
}

TEST(FileNames, TextHelpers) {
  EXPECT_EQ(TrimBlanks(" \t a b\t "), "a b");
  // AssignIfChanged compares case-sensitively: "Abc" into "Abc" reports false, while "abc" reports
  // true and is stored.
  std::string t = "Abc";
  EXPECT_FALSE(AssignIfChanged("Abc", t));
  EXPECT_TRUE(AssignIfChanged("abc", t));
  EXPECT_EQ(t, "abc");
  // StrToFloatOrZero must consume the whole text with a dot as decimal point; a comma, a trailing
  // blank, a lone dot, a bare exponent, trailing letters or an empty string all give 0.
  struct Case {
    const char* in;
    double v;
  } nums[] = {{"3.5", 3.5}, {"3,5", 0}, {"3.5 ", 0}, {"-2e3", -2000}, {"+.5", 0.5}, {"", 0}, {".", 0}, {"1e", 0}, {"12abc", 0}};
  for (const auto& c : nums) EXPECT_DOUBLE_EQ(StrToFloatOrZero(c.in), c.v) << c.in;
}

class FileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    ASSERT_EQ(mkdir((root_ + "/src").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/dst").c_str(), 0755), 0);
    // Drains messages left by earlier tests so each test counts only its own.
    TakeShownMessages();
  }
  std::string W(const std::string& rel) {  // Windows form of a path under the root
    std::string p = "C:" + root_ + "/" + rel;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  }
  void Put(const std::string& rel, const std::string& text) { std::ofstream(root_ + "/" + rel, std::ios::binary) << text; }
  std::string Get(const std::string& rel) {
    std::ifstream f(root_ + "/" + rel, std::ios::binary);
    if (!f) return "<none>";
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> v;
    ListMatchingFiles(v, W(pattern));
    // Sorting makes the comparison independent of the order in which ListMatchingFiles returns
    // names.
    std::sort(v.begin(), v.end());
    return v;
  }
  TempDir tmp_;
  std::string root_;
};

TEST_F(FileOps, CopyAWholeFolderWithItsSubFolders) {
  // Copying an empty folder still counts as success.
  EXPECT_TRUE(CopyFiles(W("src\\*.*"), W("dst\\*.*")));  // empty folder
  Put("src/a.txt", "A");
  Put("src/b", "B");
  for (const char* d : {"/src/sub", "/src/sub/deeper", "/src/empty", "/src/.hidden"})
    ASSERT_EQ(mkdir((root_ + d).c_str(), 0755), 0);
  Put("src/sub/c.txt", "C");
  Put("src/sub/deeper/d.txt", "D");
  Put("src/.hidden/h.txt", "H");
  // A link back up would walk for ever.
  ASSERT_EQ(symlink("..", (root_ + "/src/sub/up").c_str()), 0);
  EXPECT_TRUE(CopyFiles(W("src\\*.*"), W("dst\\*.*")));
  // Only the top-level files appear in the listing, not the copied subfolders.
  EXPECT_EQ(List("dst\\*.*"), (std::vector<std::string>{"a.txt", "b"}));
  EXPECT_EQ(Get("dst/sub/c.txt"), "C");
  EXPECT_EQ(Get("dst/sub/deeper/d.txt"), "D");
  struct stat st;
  // The empty folder is recreated, the folder whose name starts with a dot is skipped, and the
  // link is not copied; lstat is used so that even a dangling link would be found.
  EXPECT_EQ(stat((root_ + "/dst/empty").c_str(), &st), 0);
  EXPECT_NE(stat((root_ + "/dst/.hidden").c_str(), &st), 0);
  EXPECT_NE(lstat((root_ + "/dst/sub/up").c_str(), &st), 0);

  // A copy into a folder of the source does not copy that folder into itself.
  EXPECT_TRUE(CopyFiles(W("src\\*.*"), W("src\\sub\\*.*")));
  // a.txt and the empty folder arrive in src/sub, but src/sub/sub must not exist, as it would if
  // the walk entered the folder it was writing into.
  EXPECT_EQ(Get("src/sub/a.txt"), "A");
  EXPECT_EQ(stat((root_ + "/src/sub/empty").c_str(), &st), 0);
  EXPECT_NE(stat((root_ + "/src/sub/sub").c_str(), &st), 0);

  // A file that cannot be replaced (read-only) makes the whole copy false,
  // and the rest is copied all the same.
  ASSERT_EQ(chmod((root_ + "/dst/sub/c.txt").c_str(), 0444), 0);
  Put("src/sub/deeper/e.txt", "E");
  // Mode 0444 on dst/sub/c.txt makes that one replacement fail, yet the new e.txt deeper down is
  // still expected in dst.
  EXPECT_FALSE(CopyFiles(W("src\\*.*"), W("dst\\*.*")));
  EXPECT_EQ(Get("dst/sub/deeper/e.txt"), "E");
}

TEST_F(FileOps, CopyByBaseNameAndSingleFiles) {
  // With "*" after the base name, each match keeps its extension and takes the new base name, so
  // data.txt and data.bak become new.txt and new.bak.
  EXPECT_FALSE(CopyFiles(W("src\\data.*"), W("dst\\new.*")));  // nothing matches
  Put("src/data.txt", "T");
  Put("src/data.bak", "K");
  EXPECT_TRUE(CopyFiles(W("src\\data.*"), W("dst\\new.*")));
  EXPECT_EQ(Get("dst/new.txt"), "T");
  EXPECT_EQ(Get("dst/new.bak"), "K");
  // AUX is refused as a target name and nothing is written under it.
  EXPECT_FALSE(CopyFiles(W("src\\data.txt"), W("dst\\AUX.txt")));
  EXPECT_EQ(Get("dst/AUX.txt"), "<none>");
  // Names that differ only in case count as the same file: the call succeeds and the content stays
  // "T".
  EXPECT_TRUE(CopyFiles(W("src\\data.txt"), W("SRC\\DATA.TXT")));  // itself, other case
  EXPECT_EQ(Get("src/data.txt"), "T");
  EXPECT_TRUE(CopyFiles(W("src\\data.txt"), W("dst\\one.txt")));
  EXPECT_EQ(Get("dst/one.txt"), "T");
  // A single-file copy takes "?" literally, so d?ta.txt names no file and the copy fails.
  EXPECT_FALSE(CopyFiles(W("src\\d?ta.txt"), W("dst\\two.txt")));  // no expansion
}

TEST_F(FileOps, AppendAndRename) {
  Put("src/a.txt", "123");
  EXPECT_FALSE(AppendFileTo(W("src\\none"), W("dst\\cat")));
  // The first append creates cat; the second adds the same three bytes, giving "123123".
  EXPECT_TRUE(AppendFileTo(W("src\\a.txt"), W("dst\\cat")));
  EXPECT_TRUE(AppendFileTo(W("src\\a.txt"), W("dst\\cat")));
  EXPECT_EQ(Get("dst/cat"), "123123");
  Put("src/data.txt", "1");
  Put("src/data.bak", "2");
  // The folder part of the target is ignored: both files are renamed inside src and nothing
  // appears in dst.
  EXPECT_TRUE(RenameFiles(W("src\\data.*"), W("dst\\new.*")));  // stays in the source folder
  EXPECT_EQ(Get("src/new.txt"), "1");
  EXPECT_EQ(Get("src/new.bak"), "2");
  EXPECT_EQ(Get("dst/new.txt"), "<none>");
  EXPECT_FALSE(RenameFiles(W("src\\new.txt"), W("src\\a.txt")));  // target exists
}

TEST_F(FileOps, DeleteReportsFilesItCannotErase) {
  EXPECT_FALSE(DeleteFiles(W("src\\*.xyz")));
  EXPECT_TRUE(TakeShownMessages().empty());
  Put("src/a.log", "x");
  Put("src/b.log", "y");
  chmod((root_ + "/src/b.log").c_str(), 0444);
  // A file that cannot be erased still leaves the call true, and it is reported by exactly one
  // message naming it in its Windows form.
  EXPECT_TRUE(DeleteFiles(W("src\\*.log")));
  EXPECT_EQ(Get("src/a.log"), "<none>");
  const auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Error DeleteFile " + W("src\\b.log"));
}

TEST_F(FileOps, OpeningCreatesOrReports) {
  TextFile t;
  OpenTextFile(t, W("src\\new.txt"));
  EXPECT_EQ(t.state, FileState::Output);
  WriteLn(t, "line");
  EXPECT_EQ(CloseTextFile(t), 0);
  // WriteLn ends each line with CR LF.
  EXPECT_EQ(Get("src/new.txt"), "line\r\n");
  TextFile a;
  AppendTextFile(a, W("src\\new.txt"));
  WriteLn(a, "more");
  CloseTextFile(a);
  EXPECT_EQ(Get("src/new.txt"), "line\r\nmore\r\n");
  TextFile bad;
  // A missing folder leaves the file Closed and shows one message; the text and binary openers use
  // different message prefixes.
  OpenTextFile(bad, W("nofolder\\x.txt"));
  EXPECT_EQ(bad.state, FileState::Closed);
  BinaryFile b;
  OpenBinaryFile(b, W("nofolder\\y.bin"));
  const auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Error OpenTextFile " + W("nofolder\\x.txt"));
  EXPECT_EQ(shown[1], "Error OpenFile " + W("nofolder\\y.bin"));
}

TEST_F(FileOps, Folders) {
  // ForceFolder creates every missing level at once, FolderExists accepts a trailing backslash,
  // and an empty path throws EInOutError.
  EXPECT_TRUE(ForceFolder(W("a\\b\\c")));
  EXPECT_TRUE(FolderExists(W("a\\b\\c\\")));
  EXPECT_TRUE(RemoveFolder(W("a\\b\\c")));
  EXPECT_FALSE(FolderExists(W("a\\b\\c")));
  EXPECT_THROW(ForceFolder(""), EInOutError);
}

}  // namespace
