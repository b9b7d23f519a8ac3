// Text files and whole-file operations from compiled scripts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/controls/showmessage.h"
#include "platform/tests/support/hostile_names.h"
#include "platform/tests/support/ordinary_user.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/tests/support/case_table.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

const char* kDecls = "VAR H, H2, I : INTEGER; S, S2 : STRING; B, B2, B3 : BOOLEAN;";

class TextFileBuiltins : public ::testing::Test {
 protected:
  // Runs the statements as a program; the variables stay readable in script_.
  bool Run(const std::string& statements, std::string& error) {
    script_ = std::make_unique<CompiledScript>();
    loader_ = std::make_unique<ScriptLoader>();
    return script_->Compile(std::string(kDecls) + "\nBEGIN\n" + statements + ";\nEND.", error) &&
           script_->Run(*loader_, error);
  }
  void RunOk(const std::string& statements) {
    std::string error;
    ASSERT_TRUE(Run(statements, error)) << error;
  }
  std::string Q(const std::string& name) { return "'" + dir_ / name + "'"; }
  bool Bool(const char* name) {
    const uint8_t* a = script_->Address(name);
    return a && *a != 0;
  }

  TempDir dir_;
  std::unique_ptr<CompiledScript> script_;
  std::unique_ptr<ScriptLoader> loader_;
};

TEST_F(TextFileBuiltins, OpeningAMissingFileCreatesItForWriting) {
  TakeShownMessages();
  RunOk("FILETEXTOPEN(H, " + Q("new.txt") + "); WRITELN(H, 'abc'); WRITELN(H, ''); FILETEXTCLOSE(H)");
  EXPECT_EQ(ReadWholeFile(dir_ / "new.txt"), "abc\r\n\r\n");
  EXPECT_NE(script_->Int("H"), 0);
  EXPECT_TRUE(TakeShownMessages().empty());

  // Appending goes to the end, and creates a missing file too.
  RunOk("FILETEXTAPPEND(H, " + Q("new.txt") + "); WRITELN(H, 'd'); FILETEXTCLOSE(H);" +
        "FILETEXTAPPEND(H, " + Q("other.txt") + "); WRITELN(H, 'e'); FILETEXTCLOSE(H)");
  EXPECT_EQ(ReadWholeFile(dir_ / "new.txt"), "abc\r\n\r\nd\r\n");
  EXPECT_EQ(ReadWholeFile(dir_ / "other.txt"), "e\r\n");

  // A file that can be neither opened nor created: the box, and a closed record.
  RunOk("FILETEXTOPEN(H, " + Q("no/such/folder.txt") + "); FILETEXTCLOSE(H)");
  const auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Error OpenTextFile " + dir_ / "no/such/folder.txt");
}

TEST_F(TextFileBuiltins, ReadingKeeps255CharactersAndMovesToTheNextLine) {
  WriteWholeFile(dir_ / "in.txt", std::string(300, 'x') + "\r\nnext\nlast");
  RunOk("FILETEXTOPEN(H, " + Q("in.txt") + "); READLN(H, S); B := EOF(H); READLN(H, S2);" +
        "READLN(H, S2); B2 := EOF(H); FILETEXTCLOSE(H)");
  EXPECT_EQ(script_->Str("S"), std::string(255, 'x'));
  EXPECT_EQ(script_->Str("S2"), "last");
  EXPECT_FALSE(Bool("B"));
  EXPECT_TRUE(Bool("B2"));
}

TEST_F(TextFileBuiltins, WriteReachesTheDiskAtOnce) {
  RunOk("FILETEXTAPPEND(H, " + Q("w.txt") + "); WRITE(H, 'abc'); WRITE(H, 'de')");
  EXPECT_EQ(ReadWholeFile(dir_ / "w.txt"), "abcde");
  const std::string handle = std::to_string(script_->Int("H"));

  // The handle stays valid across calls until it is closed. Then, like a
  // number no opening returned, it names no open file: every reading and
  // writing call is the I/O error of a file that is not open, and no text
  // goes anywhere. Closing it again does nothing.
  RunOk("H := " + handle + "; FILETEXTCLOSE(H); FILETEXTCLOSE(H)");
  for (const std::string& handleValue : {handle, std::string("12345"), std::string("0")}) {
    for (const char* call : {"READLN(H, S)", "WRITELN(H, 'x')", "WRITE(H, 'y')", "B := EOF(H)"}) {
      std::string error;
      EXPECT_FALSE(Run("H := " + handleValue + "; S := 'old'; " + call + "; S := 'after'", error))
          << call << " on " << handleValue;
      EXPECT_NE(error.find("I/O error 103"), std::string::npos) << call << ": " << error;
      EXPECT_EQ(script_->Str("S"), "old") << call;
    }
  }
  EXPECT_EQ(ReadWholeFile(dir_ / "w.txt"), "abcde");
}

TEST_F(TextFileBuiltins, AnInputOutputErrorAbortsTheCall) {
  WriteWholeFile(dir_ / "r.txt", "line\r\n");
  std::string error;
  EXPECT_FALSE(Run("FILETEXTOPEN(H, " + Q("r.txt") + "); WRITELN(H, 'x'); S := 'after'", error));
  EXPECT_NE(error.find("WRITELN"), std::string::npos) << error;
  EXPECT_NE(error.find("I/O error 105"), std::string::npos) << error;
  EXPECT_NE(script_->Str("S"), "after");

  // Reading a file opened for appending.
  EXPECT_FALSE(Run("FILETEXTAPPEND(H, " + Q("r.txt") + "); READLN(H, S)", error));
  EXPECT_NE(error.find("I/O error 104"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(dir_ / "r.txt"), "line\r\n");
}

// WRITELN keeps its lines in the file's buffer; the disk may refuse them only
// when FILETEXTCLOSE writes them out. That is the I/O error WRITELN would have
// raised, never a quiet loss. A file-size limit at the file's length refuses
// every write as a full disk does (a device such as /dev/full is no file a
// script may open).
TEST_F(TextFileBuiltins, AWriteRefusedWhenTheCloseFlushesIsAnInputOutputError) {
  WriteWholeFile(dir_ / "full.txt", "head\r\n");
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  if (was.rlim_max != RLIM_INFINITY && was.rlim_max < 6) GTEST_SKIP() << "the file-size limit is lower already";
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  std::string error;
  script_ = std::make_unique<CompiledScript>();
  loader_ = std::make_unique<ScriptLoader>();
  ASSERT_TRUE(script_->Compile(std::string(kDecls) + "\nBEGIN\nFILETEXTAPPEND(H, " + Q("full.txt") +
                                   "); WRITELN(H, 'lost'); B := TRUE; FILETEXTCLOSE(H); B2 := TRUE;\nEND.",
                               error))
      << error;
  // Only the run meets the limit: the compile writes files of its own.
  struct rlimit low = was;
  low.rlim_cur = 6;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  const bool ran = script_->Run(*loader_, error);
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(ran);
  EXPECT_EQ(error, "FILETEXTCLOSE: I/O error 101");
  EXPECT_EQ(ReadWholeFile(dir_ / "full.txt"), "head\r\n");
  EXPECT_TRUE(Bool("B"));
  EXPECT_FALSE(Bool("B2")) << "the call ends at the close";
  // The record is gone all the same: the handle names no open file any more.
  const std::string handle = std::to_string(script_->Int("H"));
  RunOk("H := " + handle + "; FILETEXTCLOSE(H)");
  EXPECT_FALSE(Run("H := " + handle + "; WRITELN(H, 'x')", error));
  EXPECT_EQ(error, "WRITELN: I/O error 103");

  // A record that never opened still closes quietly.
  TakeShownMessages();
  RunOk("FILETEXTOPEN(H, " + Q("no/such/folder.txt") + "); FILETEXTCLOSE(H)");
  EXPECT_EQ(TakeShownMessages().size(), 1u);
}

// Handles are numbers a script keeps: one closed long ago never comes back
// as the handle of a file opened since, however many were.
TEST_F(TextFileBuiltins, AClosedHandleStaysClosedHoweverManyFilesAreOpenedAfterIt) {
  std::string error;
  EXPECT_FALSE(Run("FILETEXTAPPEND(H, " + Q("first.txt") + "); FILETEXTCLOSE(H);\n"
                   "FOR I := 1 TO 4095 DO BEGIN FILETEXTAPPEND(H2, " + Q("next.txt") + "); FILETEXTCLOSE(H2); END;\n"
                   "FILETEXTAPPEND(H2, " + Q("next.txt") + "); B := H2 <> H; WRITELN(H, 'stale')",
                   error));
  EXPECT_EQ(error, "WRITELN: I/O error 103");
  EXPECT_TRUE(Bool("B")) << "the new file's handle is another number";
  EXPECT_EQ(ReadWholeFile(dir_ / "next.txt"), "");
}

TEST_F(TextFileBuiltins, WholeFileOperations) {
  WriteWholeFile(dir_ / "a.txt", "A");
  WriteWholeFile(dir_ / "b.txt", "B");
  RunOk("B := FILECONCAT(" + Q("a.txt") + ", " + Q("new.txt") + "); B2 := FILECONCAT(" + Q("a.txt") + ", " +
        Q("b.txt") + ")");
  EXPECT_TRUE(Bool("B"));
  EXPECT_TRUE(Bool("B2"));
  EXPECT_EQ(ReadWholeFile(dir_ / "new.txt"), "A");
  EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), "BA");

  RunOk("B := FILECONCAT(" + Q("missing.txt") + ", " + Q("c.txt") + "); B2 := FILEEXISTS(" + Q("a.txt") +
        ") AND NOT(FILEEXISTS(" + Q("c.txt") + ")) AND NOT(FILEEXISTS('" + dir_.path() + "'))");
  EXPECT_FALSE(Bool("B"));
  EXPECT_TRUE(Bool("B2"));
}

// A file appended to itself is appended once, as it was when the call
// began, however the target grows meanwhile. The file-size limit bounds
// the test should it grow on.
TEST_F(TextFileBuiltins, AFileAppendedToItselfDoublesOnce) {
  WriteWholeFile(dir_ / "self.txt", "eleven char");
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  if (was.rlim_max != RLIM_INFINITY && was.rlim_max < 65536) GTEST_SKIP() << "the file-size limit is lower already";
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  struct rlimit low = was;
  low.rlim_cur = 65536;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  std::string error;
  const bool ran = Run("B := FILECONCAT(" + Q("self.txt") + ", " + Q("SELF.TXT") + ")", error);
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &old, nullptr);
  ASSERT_TRUE(ran) << error;
  EXPECT_TRUE(Bool("B"));
  EXPECT_EQ(ReadWholeFile(dir_ / "self.txt"), "eleven chareleven char");
}

// A disk that fills up part-way through an append. The file-size limit makes
// every write past 12,288 bytes fail as a full disk does, for any user and
// without a mount.
TEST_F(TextFileBuiltins, AnAppendCutShortByAFullDiskIsFalseAndLeavesTheTargetAsItWas) {
  WriteWholeFile(dir_ / "big.bin", std::string(20000, 'x'));
  WriteWholeFile(dir_ / "log.txt", "head\r\n");
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  if (was.rlim_max != RLIM_INFINITY && was.rlim_max < 12288) GTEST_SKIP() << "the file-size limit is lower already";
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  struct rlimit low = was;
  low.rlim_cur = 12288;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  std::string error;
  const bool ran = Run("B := FILECONCAT(" + Q("big.bin") + ", " + Q("log.txt") + "); B2 := FILECONCAT(" +
                           Q("big.bin") + ", " + Q("new.bin") + "); B3 := FILECOPY(" + Q("big.bin") + ", " +
                           Q("copy.bin") + ")",
                       error);
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &old, nullptr);
  ASSERT_TRUE(ran) << error;
  EXPECT_FALSE(Bool("B"));
  EXPECT_FALSE(Bool("B2"));
  EXPECT_FALSE(Bool("B3")) << "FILECOPY";
  EXPECT_EQ(ReadWholeFile(dir_ / "log.txt"), "head\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "copy.bin"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2) << "no file left behind";

  // With room, the same appends and copy succeed.
  RunOk("B := FILECONCAT(" + Q("big.bin") + ", " + Q("log.txt") + "); B2 := FILECOPY(" + Q("big.bin") + ", " +
        Q("copy.bin") + ")");
  EXPECT_TRUE(Bool("B"));
  EXPECT_TRUE(Bool("B2"));
  EXPECT_EQ(ReadWholeFile(dir_ / "log.txt"), "head\r\n" + std::string(20000, 'x'));
}

// A copy that copied nothing is no success, whatever the names' letters:
// a missing file named again in capitals copies nothing; of two files that
// differ in case only, one is copied onto the other; a file onto itself is
// already there.
TEST_F(TextFileBuiltins, ACopyIsTrueOnlyWhenTheTargetHoldsTheSource) {
  WriteWholeFile(dir_ / "twin.txt", "lower");
  WriteWholeFile(dir_ / "TWIN.TXT", "upper");
  WriteWholeFile(dir_ / "one.txt", "one");
  RunOk("B := FILECOPY(" + Q("missing.txt") + ", " + Q("MISSING.TXT") + "); B2 := FILECOPY(" + Q("twin.txt") +
        ", " + Q("TWIN.TXT") + "); B3 := FILECOPY(" + Q("one.txt") + ", " + Q("ONE.TXT") + ")");
  EXPECT_FALSE(Bool("B"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MISSING.TXT"));
  EXPECT_TRUE(Bool("B2"));
  EXPECT_EQ(ReadWholeFile(dir_ / "TWIN.TXT"), "lower");
  EXPECT_EQ(ReadWholeFile(dir_ / "twin.txt"), "lower");
  EXPECT_TRUE(Bool("B3"));
  EXPECT_EQ(ReadWholeFile(dir_ / "one.txt"), "one");
}

// Every failure of an append is one answer, False, and the script goes on:
// a target in a folder that is not there, a folder, a name ending in "\",
// a pipe; and nothing is made or changed.
TEST_F(TextFileBuiltins, EveryAppendThatCannotBeDoneIsFalse) {
  WriteWholeFile(dir_ / "a.txt", "A");
  std::filesystem::create_directory(dir_ / "folder");
  WriteWholeFile(dir_ / "plain.txt", "plain");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const PipeRelease release(dir_ / "pipe");
  for (const char* target : {"nodir\\cat.txt", "folder", "folder\\", "plain.txt\\", "pipe"}) {
    SCOPED_TRACE(target);
    std::string error;
    ASSERT_TRUE(Run("B := TRUE; B := FILECONCAT(" + Q("a.txt") + ", " + Q(target) + "); B2 := TRUE", error)) << error;
    EXPECT_FALSE(Bool("B"));
    EXPECT_TRUE(Bool("B2")) << "the script went on";
  }
  EXPECT_EQ(ReadWholeFile(dir_ / "plain.txt"), "plain");
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "pipe"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "folder"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nodir"));
}

// A file that cannot be read, met by an ordinary user: an append of it makes
// no target, and a copy of a whole folder holding it is False, copies every
// other file, and leaves no copy of it.
TEST_F(TextFileBuiltins, AFileThatCannotBeReadIsNeitherAppendedNorCopied) {
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  std::filesystem::create_directory(dir_ / "src");
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteWholeFile(dir_ / ("src/" + std::string(n)), n);
  ASSERT_EQ(chmod((dir_ / "src/b.txt").c_str(), 0), 0);
  ASSERT_EQ(chmod((dir_ / "src").c_str(), 0777), 0);
  std::string error;
  script_ = std::make_unique<CompiledScript>();
  loader_ = std::make_unique<ScriptLoader>();
  ASSERT_TRUE(script_->Compile(std::string(kDecls) + "\nBEGIN\nIF I = 1 THEN BEGIN B := FILECONCAT(" +
                                   Q("src/b.txt") + ", " + Q("cat.txt") + "); B2 := FILECOPY(" + Q("src\\*.*") +
                                   ", " + Q("dst\\*.*") + "); B3 := TRUE; END;\nEND.",
                               error))
      << error;
  ASSERT_TRUE(script_->Run(*loader_, error)) << error;
  *reinterpret_cast<int32_t*>(script_->Address("I")) = 1;
  bool ran;
  {
    OrdinaryUser user;
    ASSERT_TRUE(user.Taken());
    ran = loader_->CallEntry(script_->program->MainEntry, &error);
  }
  ASSERT_TRUE(ran) << error;
  EXPECT_TRUE(Bool("B3"));
  EXPECT_FALSE(Bool("B"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "cat.txt"));
  EXPECT_FALSE(Bool("B2"));
  EXPECT_EQ(ReadWholeFile(dir_ / "dst/a.txt"), "a.txt");
  EXPECT_EQ(ReadWholeFile(dir_ / "dst/c.txt"), "c.txt");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dst/b.txt"));
}

TEST_F(TextFileBuiltins, CopyingEveryFileCopiesTheWholeFolder) {
  std::filesystem::create_directories(dir_ / "src/sub/deeper");
  std::filesystem::create_directories(dir_ / "dst");
  for (const char* n : {"src/a.txt", "src/sub/b.txt", "src/sub/deeper/c"}) WriteWholeFile(dir_ / n, n);
  RunOk("B := FILECOPY(" + Q("src\\*.*") + ", " + Q("dst\\*.*") + ")");
  EXPECT_TRUE(Bool("B"));
  for (const char* n : {"a.txt", "sub/b.txt", "sub/deeper/c"})
    EXPECT_EQ(ReadWholeFile(dir_ / ("dst/" + std::string(n))), "src/" + std::string(n));

  // Into a folder that is not there yet: it is made first, top-level files
  // and all.
  RunOk("B := FILECOPY(" + Q("src\\*.*") + ", " + Q("new\\dst\\*.*") + ")");
  EXPECT_TRUE(Bool("B"));
  for (const char* n : {"a.txt", "sub/b.txt", "sub/deeper/c"})
    EXPECT_EQ(ReadWholeFile(dir_ / ("new/dst/" + std::string(n))), "src/" + std::string(n)) << n;
}

TEST_F(TextFileBuiltins, WildcardsActOnMatchingFilesOfTheFolderOnly) {
  std::filesystem::create_directories(dir_ / "sub");
  std::filesystem::create_directories(dir_ / "to");
  for (const char* n : {"log1.txt", "log1.csv", "log2.txt", "sub/log1.txt"}) WriteWholeFile(dir_ / n, n);
  RunOk("B := FILECOPY(" + Q("log1.*") + ", " + Q("to/copy.x") + "); B2 := FILERENAME(" + Q("log1.*") + ", " +
        Q("old.x") + ")");
  EXPECT_TRUE(Bool("B"));
  EXPECT_TRUE(Bool("B2"));
  EXPECT_EQ(ReadWholeFile(dir_ / "to/copy.txt"), "log1.txt");
  EXPECT_EQ(ReadWholeFile(dir_ / "to/copy.csv"), "log1.csv");
  EXPECT_EQ(ReadWholeFile(dir_ / "old.txt"), "log1.txt");
  EXPECT_EQ(ReadWholeFile(dir_ / "old.csv"), "log1.csv");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "log1.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "log2.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sub/log1.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "sub/old.txt"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "to"), {}), 2);
}

// With wildcards too, a target that is no regular file (a pipe, a link to
// one) is left as it is and the copy is False; the other files are copied.
TEST_F(TextFileBuiltins, CopiesByWildcardsLeaveWhatIsNoFileAsItIs) {
  std::filesystem::create_directories(dir_ / "src");
  std::filesystem::create_directories(dir_ / "to");
  std::filesystem::create_directories(dir_ / "dst");
  for (const char* n : {"log1.txt", "log1.csv", "src/a.txt", "src/b.txt"}) WriteWholeFile(dir_ / n, n);
  ASSERT_EQ(mkfifo((dir_ / "to/copy.txt").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir_ / "pipe", dir_ / "dst/a.txt");
  const PipeRelease release(dir_ / "to/copy.txt"), releaseLinked(dir_ / "pipe");
  RunOk("B := FILECOPY(" + Q("log1.*") + ", " + Q("to/copy.x") + "); B2 := FILECOPY(" + Q("src\\*.*") + ", " +
        Q("dst\\*.*") + ")");
  EXPECT_FALSE(Bool("B"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "to/copy.txt"));
  EXPECT_EQ(ReadWholeFile(dir_ / "to/copy.csv"), "log1.csv");
  EXPECT_FALSE(Bool("B2"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "dst/a.txt"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "pipe"));
  EXPECT_EQ(ReadWholeFile(dir_ / "dst/b.txt"), "src/b.txt");
}

TEST_F(TextFileBuiltins, ClearBlank) {
  ExpectCaseTable(
      {
          {"", "CLEARBLANK(CHR(9) + ' ' + CHR(9))", ""},
          {"", "CLEARBLANK(' ' + CHR(9) + 'a  b' + CHR(9) + ' ')", "a  b"},
          {"", "CLEARBLANK('')", ""},
      },
      false, "");
}

}  // namespace
