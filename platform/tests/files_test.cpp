/*
 * Checks a layer that maps drive-letter names such as C:\dir\x onto the host tree, matching each
 * existing part without regard to case, and the searches, copies, moves, deletes, atomic saves,
 * bounded whole-file reads and Pascal-style text and record files built on it. Each test makes its
 * own TempDir, writes the host side with the standard library, drives the layer through drive-form
 * names and then checks the host again. The Door tests run every open and write path against the
 * hostile names from support: pipes, devices, links, folders and the like. They require that
 * nothing waited, was replaced or was left beside the name. Errors are read through GetLastError
 * or IOResult, so each check must directly follow the call that set the error.
 */
#include "platform/system/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/system/cmdline.h"
#include "platform/system/streams.h"
#include "support/file_size_limit.h"
#include "support/hostile_names.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// The system's form of a host path below the temporary folder.
std::string Win(const TempDir& d, const std::string& rest = "") {
  // Prefixes C: to the host path and joins rest with a backslash, so host /tmp/abc with rest "x\y"
  // gives "C:/tmp/abc\x\y"; the layer must therefore accept both slashes in one name, and an empty
  // rest names the folder itself.
  return "C:" + d.path() + (rest.empty() ? "" : "\\" + rest);
}

// Collects names in the order FindFirst and FindNext give them, stopping at the first nonzero
// code.
std::vector<std::string> Listing(const std::string& pattern, int attr) {
  std::vector<std::string> out;
  TSearchRec r;
  for (int rc = FindFirst(pattern, attr, r); rc == 0; rc = FindNext(r)) out.push_back(r.Name);
  // FindClose runs even when FindFirst found nothing, so a record from a failed search must still
  // be closable.
  FindClose(r);
  return out;
}

}  // namespace

TEST(Names, ExistingNamesResolveWithoutRegardToCase) {
  TempDir d;
  fs::create_directories(d / "Proj/Sub");
  WriteWholeFile(d / "Proj/MVARGLOB.PAS", "unit");
  EXPECT_TRUE(FileExists(Win(d, "proj\\MVarGlob.pas")));
  // The .. step is kept rather than folded away, yet every part that exists is spelled as on disk,
  // so sub is resolved to Sub before the parent step.
  EXPECT_EQ(HostPath(Win(d, "PROJ/sub\\..\\mvarglob.pas")), d / "Proj/Sub/../MVARGLOB.PAS");
  // A new name keeps its case; existing folders on the way keep theirs.
  ASSERT_TRUE(SaveFileAtomic(Win(d, "PROJ\\SUB\\New.Txt"), "x"));
  EXPECT_TRUE(fs::exists(d / "Proj/Sub/New.Txt"));
  std::string h;
  // Only drive C maps onto the host, and an empty name resolves to nothing.
  EXPECT_FALSE(ResolvePath("D:\\x", h));
  EXPECT_FALSE(ResolvePath("", h));
  // The bare drive root maps to the host root.
  EXPECT_EQ(HostPath("c:\\"), "/");
}

TEST(Names, WildcardsFollowWindowsRules) {
  // Windows reading of masks: *.* also matches names with no dot and names that start with one, *.
  // matches only names without a dot, and *.gsd must match the last extension whole, so x.gsdx and
  // x.gsd.bak fail. The last pair differs in a byte above 0x7F as well as in ASCII case, and still
  // matches.
  struct { const char* name; const char* mask; bool match; } cases[] = {
      {"abc", "*.*", true},        {"a.b.c", "*.*", true},      {".hidden", "*.*", true},
      {"x.GSD", "*.gsd", true},    {"X.gsd", "*.GSD", true},    {"x.gsdx", "*.gsd", false},
      {"gsd", "*.gsd", false},     {"x.gsd.bak", "*.gsd", false}, {"abc", "*.", true},
      {"a.b", "*.", false},        {"data", "data.*", true},    {"Data.txt", "DATA.*", true},
      {"datax.txt", "data.*", false}, {"a1.txt", "a?.txt", true}, {"a.txt", "a?.txt", false},
      {"hello", "h*l*o", true},    {"hell", "h*l*o", false},    {"abc", "*", true},
      {"d\xC9" "faut.dp", "D\xE9" "FAUT.DP", true},
  };
  for (auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(Names, PartsOfNames) {
  // Both separators split names, and a dot inside a folder name, as in a.b, is never taken for the
  // file's extension.
  EXPECT_EQ(ExtractFileDir("C:\\data\\x.txt"), "C:\\data");
  // A root keeps its trailing separator, so the result still names the root and not the bare
  // drive.
  EXPECT_EQ(ExtractFileDir("C:\\x.txt"), "C:\\");
  EXPECT_EQ(ExtractFileDir("x.txt"), "");
  EXPECT_EQ(ExtractFilePath("C:\\data/x.txt"), "C:\\data/");
  EXPECT_EQ(ExtractFileName("C:\\a.b\\file.tar.gz"), "file.tar.gz");
  EXPECT_EQ(ExtractFileExt("C:\\a.b\\file.tar.gz"), ".gz");
  EXPECT_EQ(ExtractFileExt("C:\\a.b\\file"), "");
  EXPECT_EQ(ChangeFileExt("C:\\a.b\\file", ".QPU"), "C:\\a.b\\file.QPU");
  EXPECT_EQ(ChangeFileExt("x.pas", ".qpu"), "x.qpu");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\"), "C:\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a\\"), "C:\\a");
  // The drive letter is upper-cased, every / becomes \, and . and .. parts are folded: a\..\b\.\c
  // gives b\c.
  EXPECT_EQ(ExpandFileName("c:/a\\..\\b\\.\\c"), "C:\\b\\c");
  EXPECT_EQ(ExpandFileName("C:\\"), "C:\\");
  // SystemPath and ShownPath convert between host form and drive form; a relative or already-host
  // name only has its separators turned.
  EXPECT_EQ(SystemPath("/tmp/x"), "C:\\tmp\\x");
  EXPECT_EQ(ShownPath("C:\\tmp\\x"), "/tmp/x");
  EXPECT_EQ(ShownPath("c:"), "/");
  EXPECT_EQ(ShownPath("sub\\x"), "sub/x");
  EXPECT_EQ(ShownPath("/tmp/x"), "/tmp/x");
  // The running test binary is reported in drive form, and ProgramFolder must end with a
  // separator, since plain concatenation rebuilds the full name.
  const std::string exe = ProgramFileName();
  EXPECT_EQ(exe.substr(0, 3), "C:\\");
  EXPECT_EQ(ExtractFileName(exe), "platform_tests");
  EXPECT_EQ(ProgramFolder() + "platform_tests", exe);
}

// A folder typed in a UTF-8 terminal, relative or whole, names the same
// file as the system's own text for it, whatever the letters' case.
TEST(Names, ACommandLinePathIsTheSystemsNameOfTheSameFile) {
  TempDir d;
  // The folder name carries a two-byte UTF-8 sequence. The parsed operand holds it as one byte, so
  // ParseCommandLine converts terminal text to the system's one-byte form.
  ASSERT_TRUE(fs::create_directories(d / "proj\xC3\xA9"));
  WriteWholeFile(d / "proj\xC3\xA9/L2.QPU", "");
  const std::string whole = d / "proj\xC3\xA9/L2.QPU", upper = d / "PROJ\xC3\x89/l2.qpu";
  const char* argv[] = {"prog", whole.c_str(), "--file", upper.c_str()};
  // --file is declared as taking a value, so the path after it goes into options and only the
  // first path remains an operand.
  const CommandLine cl = ParseCommandLine(4, argv, {{"--file", true}});
  ASSERT_EQ(cl.operands.size(), 1u);
  EXPECT_EQ(cl.operands[0], d.path() + "/proj\xE9/L2.QPU");
  EXPECT_TRUE(FileExists(cl.operands[0]));
  EXPECT_TRUE(FileExists(cl.options.at("--file")));
  // The upper-case spelling resolves back to the exact host name, in UTF-8 again.
  EXPECT_EQ(HostPath(cl.options.at("--file")), whole);
}

TEST(Names, OnlyPlainNamesAreJoinedInsideAFolder) {
  // Refused are empty and dot-only names, anything with a separator, a drive prefix or a line
  // break; the out argument is left untouched on refusal.
  for (const char* bad : {"", ".", "..", "..\\x", "../x", "a\\b", "a/b", "C:x", "a\nb"}) {
    std::string out = "unchanged";
    EXPECT_FALSE(JoinPlainName("C:\\proj", bad, out)) << bad;
    EXPECT_EQ(out, "unchanged");
  }
  std::string out;
  // A trailing separator on the folder is not doubled, and dots inside a name are allowed.
  ASSERT_TRUE(JoinPlainName("C:\\proj\\", "a..b.DP", out));
  EXPECT_EQ(out, "C:\\proj\\a..b.DP");
  ASSERT_TRUE(JoinPlainName("C:\\proj", "Four", out));
  EXPECT_EQ(out, "C:\\proj\\Four");
}

TEST(Search, ListsInNameOrderWithWindowsAttributes) {
  TempDir d;
  // Each file holds 5 bytes, which the Size check below relies on.
  for (const char* n : {"B.gsd", "a.GSD", "readme.txt", ".hidden", "ro.gsd"}) WriteWholeFile(d / n, "12345");
  fs::create_directory(d / "Sub.gsd");
  // Clearing the write bits is how a host file comes to carry faReadOnly.
  ASSERT_EQ(chmod((d / "ro.gsd").c_str(), 0444), 0);

  // Sorted by name without regard to case, so a.GSD comes before B.gsd. With attribute 0 only
  // plain files are listed, so the folder Sub.gsd is left out although it matches.
  EXPECT_THAT(Listing(Win(d, "*.gsd"), 0), ElementsAre("a.GSD", "B.gsd", "ro.gsd"));
  // faDirectory adds folders and the . and .. entries, but .hidden still needs faAnyFile, since a
  // leading dot makes a name hidden.
  EXPECT_THAT(Listing(Win(d, "*.*"), faDirectory),
              ElementsAre(".", "..", "a.GSD", "B.gsd", "readme.txt", "ro.gsd", "Sub.gsd"));
  EXPECT_THAT(Listing(Win(d, "*"), faAnyFile),
              ElementsAre(".", "..", ".hidden", "a.GSD", "B.gsd", "readme.txt", "ro.gsd", "Sub.gsd"));

  // Attributes come from the host: each regular file here carries faArchive, read-only comes from
  // the missing write bits, hidden from the leading dot, and a folder carries faDirectory alone.
  struct { const char* name; int attr; } attrs[] = {
      {"ro.gsd", faReadOnly | faArchive}, {"a.gsd", faArchive}, {".hidden", faHidden | faArchive},
      {"sub.GSD", faDirectory}};
  for (auto& a : attrs) {
    TSearchRec r;
    ASSERT_EQ(FindFirst(Win(d, a.name), faAnyFile, r), 0) << a.name;
    EXPECT_EQ(r.Attr, a.attr) << a.name;
    EXPECT_EQ(FileGetAttr(Win(d, a.name)), a.attr) << a.name;
    FindClose(r);
  }
  TSearchRec r;
  ASSERT_EQ(FindFirst(Win(d, "B.GSD"), 0, r), 0);
  EXPECT_EQ(r.Size, 5);
  // Time is filled in, not left at zero.
  EXPECT_NE(r.Time, 0);
  // An exact name matches one entry only, after which the search reports ERROR_NO_MORE_FILES.
  EXPECT_EQ(FindNext(r), ERROR_NO_MORE_FILES);
  FindClose(r);
  // Nothing matching in an existing folder is ERROR_FILE_NOT_FOUND; a missing folder is
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(FindFirst(Win(d, "*.dp"), faAnyFile, r), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirst(Win(d, "nowhere\\*.*"), faAnyFile, r), ERROR_PATH_NOT_FOUND);
  // An empty folder still lists itself, so "has entries" means "exists".
  fs::create_directory(d / "Empty");
  EXPECT_THAT(Listing(Win(d, "EMPTY\\*.*"), faDirectory), ElementsAre(".", ".."));
}

// The folder list's search: what FindFirst finds with the folder attribute,
// links to folders among them, dangling links, files and hidden folders not.
TEST(Search, FoldersAloneAsTheFullSearchFindsThem) {
  TempDir d;
  for (const char* n : {"Sub", "other", ".hid", "Target"}) fs::create_directory(d / n);
  WriteWholeFile(d / "file.txt", "x");
  // A link to a folder counts as a folder. Links to a file and dangling links do not, and .hid is
  // dropped because faDirectory without faHidden excludes names that start with a dot.
  fs::create_directory_symlink(d / "Target", d / "ToFolder");
  fs::create_symlink(d / "file.txt", d / "ToFile");
  fs::create_symlink(d / "gone", d / "Dangling");

  std::vector<std::string> full;
  TSearchRec r;
  for (int rc = FindFirst(Win(d, "*.*"), faDirectory, r); rc == 0; rc = FindNext(r))
    if ((r.Attr & faDirectory) && r.Name != "." && r.Name != "..") full.push_back(r.Name);
  FindClose(r);
  std::vector<std::string> folders = FindFolders(Win(d, "*.*"));
  // The order of FindFolders is not part of its contract, so both lists are sorted before they are
  // compared.
  std::sort(folders.begin(), folders.end());
  std::sort(full.begin(), full.end());
  // std::sort compares bytes, so the capitalised names come before other.
  EXPECT_THAT(folders, ElementsAre("Sub", "Target", "ToFolder", "other"));
  EXPECT_EQ(folders, full);
  // The mask narrows the folders, and t* takes both T names without regard to case.
  EXPECT_THAT(FindFolders(Win(d, "t*")), ::testing::UnorderedElementsAre("Target", "ToFolder"));
  // A search in a missing folder gives an empty list, not an error.
  EXPECT_TRUE(FindFolders(Win(d, "nowhere\\*.*")).empty());
}

TEST(FileOps, CopyMoveDeleteRespectExistingAndReadOnlyTargets) {
  TempDir d;
  WriteWholeFile(d / "a.txt", "new");
  WriteWholeFile(d / "b.txt", "old");
  WriteWholeFile(d / "ro.txt", "keep");
  ASSERT_TRUE(FileSetAttr(Win(d, "RO.TXT"), faReadOnly));

  // With fail-if-exists set, B.TXT resolves to the existing b.txt, so the copy is refused and
  // b.txt keeps old.
  EXPECT_FALSE(CopyFile(Win(d, "a.txt"), Win(d, "B.TXT"), true));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadWholeFile(d / "b.txt"), "old");
  ASSERT_TRUE(CopyFile(Win(d, "A.txt"), Win(d, "b.TXT"), false));
  EXPECT_EQ(ReadWholeFile(d / "b.txt"), "new");
  // A read-only target is refused even when overwriting is allowed.
  EXPECT_FALSE(CopyFile(Win(d, "a.txt"), Win(d, "ro.txt"), false));
  EXPECT_EQ(ReadWholeFile(d / "ro.txt"), "keep");
  EXPECT_FALSE(CopyFile(Win(d, "missing"), Win(d, "c.txt"), false));
  ASSERT_TRUE(CopyFile(Win(d, "a.txt"), Win(d, "c.txt"), true));
  EXPECT_EQ(ReadWholeFile(d / "c.txt"), "new");

  // MoveFile refuses an existing target, and the source stays where it was.
  EXPECT_FALSE(MoveFile(Win(d, "a.txt"), Win(d, "C.TXT")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(fs::exists(d / "a.txt"));
  ASSERT_TRUE(MoveFile(Win(d, "a.txt"), Win(d, "moved.txt")));
  EXPECT_FALSE(fs::exists(d / "a.txt"));
  // A move that only changes case renames on disk instead of finding its own source as an existing
  // target.
  ASSERT_TRUE(MoveFile(Win(d, "moved.txt"), Win(d, "MOVED.TXT")));  // only the case changes
  EXPECT_TRUE(fs::exists(d / "MOVED.TXT"));
  EXPECT_FALSE(fs::exists(d / "moved.txt"));

  // Deleting a read-only file is refused with ERROR_ACCESS_DENIED and leaves the file.
  EXPECT_FALSE(DeleteFile(Win(d, "ro.txt")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(fs::exists(d / "ro.txt"));
  EXPECT_FALSE(DeleteFile(Win(d, "nothing.txt")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(DeleteFile(Win(d, "c.TXT")));
  EXPECT_FALSE(fs::exists(d / "c.txt"));

  // ForceDirectories creates every missing level. CreateDir on an existing folder fails, and
  // RemoveDir refuses a folder with entries, with ERROR_DIR_NOT_EMPTY.
  ASSERT_TRUE(ForceDirectories(Win(d, "x\\y\\z")));
  EXPECT_TRUE(DirectoryExists(Win(d, "X\\Y\\Z")));
  EXPECT_FALSE(CreateDir(Win(d, "x")));
  EXPECT_FALSE(RemoveDir(Win(d, "X")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(RemoveDir(Win(d, "X\\Y\\Z")));
  EXPECT_FALSE(DirectoryExists(Win(d, "x\\y\\z")));
}

TEST(FileOps, AtomicSaveReplacesWholeFileOrNothing) {
  TempDir d;
  WriteWholeFile(d / "Conf.DP", "old");
  ASSERT_EQ(chmod((d / "Conf.DP").c_str(), 0640), 0);
  // The length is given because the data holds a NUL; the save must write all 8 bytes.
  ASSERT_TRUE(SaveFileAtomic(Win(d, "conf.dp"), std::string("new\0data", 8)));
  EXPECT_EQ(ReadWholeFile(d / "Conf.DP"), std::string("new\0data", 8));
  struct stat st;
  ASSERT_EQ(stat((d / "Conf.DP").c_str(), &st), 0);
  // The 0640 bits survive the replacement, so the new file takes the old mode and not a default
  // one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_TRUE(FileSetAttr(Win(d, "conf.dp"), faReadOnly));
  // A read-only target makes the save fail and leaves the old bytes whole.
  EXPECT_FALSE(SaveFileAtomic(Win(d, "conf.dp"), "lost"));
  EXPECT_EQ(ReadWholeFile(d / "Conf.DP"), std::string("new\0data", 8));
  EXPECT_FALSE(SaveFileAtomic(Win(d, "nofolder\\x.dp"), "x"));
  // Saving through a link replaces the file it points to and keeps the link.
  fs::create_directory(d / "real");
  WriteWholeFile(d / "real/target.txt", "old");
  fs::create_symlink(d / "real/target.txt", d / "link.txt");
  ASSERT_TRUE(SaveFileAtomic(Win(d, "LINK.TXT"), "new"));
  EXPECT_TRUE(fs::is_symlink(d / "link.txt"));
  EXPECT_EQ(ReadWholeFile(d / "real/target.txt"), "new");
  fs::remove(d / "link.txt");
  fs::remove_all(d / "real");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1);
  std::string back;
  ASSERT_TRUE(LoadFileBytes(Win(d, "CONF.DP"), back));
  EXPECT_EQ(back.size(), 8u);
}

TEST(PascalFiles, WholeFilesReadBackWhateverTheirSize) {
  TempDir d;
  // The sizes cover empty, one byte and both sides of 4096 and of 65536.
  for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(65537), size_t(300000)}) {
    std::string bytes(size, '\0');
    // Each byte is i*7+3 cut to a char, for example byte 1 is 10 and byte 2 is 17, so a chunk read
    // out of place would differ.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    const std::string name = "F" + std::to_string(size) + ".bin";
    {
      std::FILE* f = std::fopen((d.path() + "/" + name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
      std::fclose(f);
    }
    std::string asText;
    std::vector<uint8_t> asBytes;
    ASSERT_TRUE(LoadFileBytes(Win(d, name), asText)) << size;
    // The string and the byte-vector overloads must return the same bytes.
    ASSERT_TRUE(LoadFileBytes(Win(d, name), asBytes)) << size;
    EXPECT_EQ(asText, bytes) << size;
    EXPECT_EQ(std::string(asBytes.begin(), asBytes.end()), bytes) << size;
  }
  // A file that tells no size until read (a kernel file) still reads whole.
  std::string status;
  // A /proc file reports size 0 to stat yet has content, so the reader must read to the end rather
  // than trust the size.
  ASSERT_TRUE(LoadFileBytes("C:/proc/self/status", status));
  EXPECT_NE(status.find("VmRSS"), std::string::npos);
}

// Only a regular file of the size asked is read: a pipe would wait for a
// writer, a device never end, a larger file fill the memory.
TEST(PascalFiles, WholeFilesAreReadOnlyFromRegularFilesOfTheirSize) {
  TempDir d;
  ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", d / "zero");
  fs::create_directory(d / "folder");
  // Exactly 100 bytes, so a bound of 99 refuses the file and a bound of 100 accepts it.
  WriteWholeFile(d / "hundred", std::string(100, 'h'));
  const struct {
    const char* name;
    uint64_t most;
    DWORD error;
    const char* said;
  } cases[] = {
      {"pipe", 1000, ERROR_BAD_FILE_TYPE, "is not a regular file"},
      {"zero", 1000, ERROR_BAD_FILE_TYPE, "is not a regular file"},
      {"folder", 1000, ERROR_ACCESS_DENIED, "cannot be read"},
      {"missing", 1000, ERROR_FILE_NOT_FOUND, "not found"},
      {"hundred", 99, ERROR_FILE_TOO_LARGE, "is larger than 99 bytes, the most that is read"},
      {"hundred", 100, ERROR_SUCCESS, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.most));
    std::string data = "old";
    // The error is cleared first, so a success that never sets it still reads as ERROR_SUCCESS.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadFileBytes(Win(d, c.name), data, c.most), c.error == ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), c.error);
    // On any refusal the output is emptied, not left as old.
    EXPECT_EQ(data.size(), c.error == ERROR_SUCCESS ? 100u : 0u);
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(WholeFileError(GetLastError(), c.most), c.said);
    }
  }
  // A bound in whole megabytes is shown in MB: 64u << 20 is 67108864 bytes, shown as 64 MB.
  EXPECT_EQ(WholeFileError(ERROR_FILE_TOO_LARGE, 64u << 20), "is larger than 64 MB, the most that is read");
  // A file that grows past the bound while read is refused as well.
  std::string status;
  // The status file is larger than 16 bytes but stat gives no size for it, so the bound must be
  // caught while reading.
  EXPECT_FALSE(LoadFileBytes("C:/proc/self/status", status, 16));
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
}

// Every way a name is opened, to read it, to write in it or a line at a
// time, refuses at once what is no regular file of its size, and empties
// nothing in its place.
TEST(Door, EveryOpenRefusesWhatIsNoRegularFileAtOnce) {
  constexpr uint64_t kBound = 1000;
  for (const HostileName& h : HostileNames()) {
    SCOPED_TRACE(h.label);
    TempDir d;
    const std::string host = d / "NAME.TXT";
    // Oversize kinds are made one byte past the bound, 1001 bytes.
    MakeHostileName(h.kind, host, kBound + 1);
    const PipeRelease release(host);
    const auto start = std::chrono::steady_clock::now();
    struct stat before {};
    // lstat does not follow links, so comparing mode, size and inode afterwards shows whether the
    // name itself was truncated or replaced.
    lstat(host.c_str(), &before);

    EXPECT_LT(OpenHostFile(host, O_RDONLY, kBound), 0);
    std::string data;
    EXPECT_FALSE(LoadFileBytes(Win(d, "NAME.TXT"), data, kBound));
    EXPECT_EQ(data, "");
    // Oversize and Unreadable are regular files that a writer may open, so the write-side refusals
    // are checked only for the other kinds.
    const bool regular = h.kind == HostileKind::Oversize || h.kind == HostileKind::Unreadable;
    if (!regular) {
      EXPECT_LT(OpenHostFile(host, O_WRONLY | O_CREAT | O_TRUNC), 0);
    }
    TextFile t;
    AssignFile(t, Win(d, "NAME.TXT"));
    // Reading IOResult once clears any code left from before, so the checks below see only their
    // own call's code.
    IOResult();
    if (h.kind != HostileKind::Oversize) {  // within the text files' bound
      Reset(t);
      EXPECT_NE(IOResult(), 0);
    }
    if (!regular) {
      Rewrite(t);
      EXPECT_NE(IOResult(), 0);
      Append(t);
      EXPECT_NE(IOResult(), 0);
      // Never tried through a link to a device: a save that followed it
      // would replace the device itself.
      if (h.kind != HostileKind::Zero) {
        EXPECT_FALSE(SaveFileAtomic(Win(d, "NAME.TXT"), "new"));
      }
      EXPECT_FALSE(CopyFile(Win(d, "NAME.TXT"), Win(d, "COPY.TXT"), false));
    }
    TFileStream* stream = nullptr;
    // The constructor throws, so stream stays null and the delete does nothing.
    EXPECT_THROW(stream = new TFileStream(Win(d, "NAME.TXT"), fmOpenRead, kBound), EFOpenError);
    delete stream;

    // An open that waited for a pipe writer would run past three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "something waited";
    struct stat after {};
    lstat(host.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
  }
}

// What a name holds, to tell that a write left it as it was: its kind, its
// node, what a link leads to, what a regular file holds.
std::string Snapshot(const std::string& host) {
  // The string joins mode, inode and device number, plus the link text or the file contents, so
  // any replacement or write changes it; a missing name gives "absent".
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0) return "absent";
  std::string s = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_rdev);
  if (S_ISLNK(st.st_mode)) s += " -> " + fs::read_symlink(host).string();
  if (S_ISREG(st.st_mode)) s += " " + ReadWholeFile(host);
  return s;
}

// Every way a file is written, replaced, moved or removed leaves what is
// no regular file of ours as it was, at once: a device (of the test's own)
// or a pipe, under its name or behind a link, a folder, a loop of links, a
// name ending in a separator. Nothing is left beside it either.
TEST(Door, EveryWriteLeavesWhatIsNoRegularFileAsItIs) {
  std::string skipped;
  for (const HostileName& h : EveryHostileName(&skipped)) {
    if (h.kind == HostileKind::Empty || h.kind == HostileKind::Oversize || h.kind == HostileKind::Unreadable)
      continue;  // regular files: a writer may replace them
    SCOPED_TRACE(h.label);
    TempDir d;
    WriteWholeFile(d / "source.txt", "source");
    const std::string host = d / "NAME.TXT";
    MakeHostileName(h.kind, host, 0);
    const std::string given = HostileNameAsGiven(h.kind, host);
    // The trailing-separator kind gets a backslash on its drive form too, so both forms end in a
    // separator.
    const std::string win = Win(d, "NAME.TXT") + (h.kind == HostileKind::TrailingSlash ? "\\" : "");
    const PipeRelease release(h.kind == HostileKind::PipeLink ? host + ".to" : host);
    // beside is "absent" unless the kind made a name with .to appended; both snapshots must match
    // afterwards.
    const std::string before = Snapshot(host), beside = Snapshot(host + ".to");
    const auto start = std::chrono::steady_clock::now();

    std::string target;
    EXPECT_FALSE(WriteTargetOf(given, target));
    EXPECT_FALSE(SaveHostFileAtomic(given, "new"));
    EXPECT_FALSE(SaveFileAtomic(win, "new"));
    EXPECT_FALSE(CopyHostFile(d / "source.txt", given, false));
    EXPECT_FALSE(CopyFile(Win(d, "source.txt"), win, false));
    EXPECT_FALSE(SaveHostFileNew(given, "new"));
    // Only bare pipes and devices are also tried with MoveFile, and together with folders with
    // DeleteFile.
    const bool special = h.kind == HostileKind::Pipe || h.kind == HostileKind::Device;
    if (h.kind != HostileKind::TrailingSlash) {
      EXPECT_FALSE(RemoveHostFile(given));
    }
    if (special || h.kind == HostileKind::Folder) {
      EXPECT_FALSE(DeleteFile(win));
    }
    if (special) {
      EXPECT_FALSE(MoveFile(win, Win(d, "moved")));
    }

    // A call that opened a pipe and waited for a writer would exceed two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "something waited";
    EXPECT_EQ(Snapshot(host), before);
    EXPECT_EQ(Snapshot(host + ".to"), beside);
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(d.path())) entries += e.path().filename() != "";
    // source.txt and NAME.TXT make two entries, plus the .to name when one was made; any more
    // means a temporary file stayed.
    EXPECT_EQ(entries, size_t{2} + (beside != "absent")) << "a temporary file was left";
  }
  // Kinds that could not be made are printed rather than failed.
  if (skipped.find("device") != std::string::npos) std::printf("not tried: %s", skipped.c_str());
}

// A write that does not reach its end (a full disk, the file-size limit)
// fails, and leaves the old file whole and nothing beside it.
TEST(Door, AWriteCutShortFailsAndLeavesTheOldFile) {
  TempDir d;
  WriteWholeFile(d / "old.txt", "old");
  WriteWholeFile(d / "big.bin", std::string(8192, 'b'));
  const std::string big(8192, 'n');
  {
    // The process's file-size limit is 4096 bytes within this block only. If it cannot be set, the
    // test is skipped rather than failed.
    FileSizeLimit limit(4096);
    std::string why;
    if (!limit.Set(why)) GTEST_SKIP() << why;
    // 8192 bytes cannot be written under the limit, so the save fails with ERROR_FILE_TOO_LARGE
    // and old.txt is not touched.
    EXPECT_FALSE(SaveHostFileAtomic(d / "old.txt", big));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(WriteFailureText(GetLastError()), "the file-size limit was reached");
    EXPECT_FALSE(SaveHostFileNew(d / "new.txt", big));
    EXPECT_FALSE(CopyHostFile(d / "big.bin", d / "old.txt", false));
  }
  EXPECT_EQ(ReadWholeFile(d / "old.txt"), "old");
  // Only old.txt and big.bin remain: neither new.txt nor a temporary file was left half-written.
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 2);
  // A new file's name that is taken, by anything, stays as it is.
  ASSERT_EQ(mkfifo((d / "taken").c_str(), 0600), 0);
  // A fifo takes the name, so SaveHostFileNew must refuse any existing name, not only a regular
  // file, with ERROR_FILE_EXISTS.
  EXPECT_FALSE(SaveHostFileNew(d / "taken", "x"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(SaveHostFileNew(d / "fresh", "x"));
  EXPECT_EQ(ReadWholeFile(d / "fresh"), "x");
}

// Through a link, a copy replaces the file the link leads to, and the link
// stays, as a save does.
TEST(Door, ACopyThroughALinkReplacesItsFile) {
  TempDir d;
  WriteWholeFile(d / "source.txt", "source");
  fs::create_directory(d / "real");
  WriteWholeFile(d / "real/target.txt", "old");
  fs::create_symlink(d / "real/target.txt", d / "link.txt");
  // The link resolves without regard to case, like any other name.
  ASSERT_TRUE(CopyFile(Win(d, "source.txt"), Win(d, "LINK.TXT"), false));
  EXPECT_TRUE(fs::is_symlink(d / "link.txt"));
  EXPECT_EQ(ReadWholeFile(d / "real/target.txt"), "source");
}

TEST(PascalFiles, TextLinesAndIoResults) {
  TempDir d;
  TextFile t;
  AssignFile(t, Win(d, "Out.txt"));
  Rewrite(t);
  WriteLn(t, "un");
  Write(t, "deux");
  WriteLn(t);
  CloseFile(t);
  EXPECT_EQ(IOResult(), 0);
  // Text lines are ended with CR LF, and a WriteLn with no text writes the ending alone.
  EXPECT_EQ(ReadWholeFile(d / "Out.txt"), "un\r\ndeux\r\n");
  AssignFile(t, Win(d, "out.TXT"));
  // Append reopens by a spelling that differs in case and adds at the end.
  Append(t);
  WriteLn(t, "trois");
  CloseFile(t);
  EXPECT_EQ(ReadWholeFile(d / "Out.txt"), "un\r\ndeux\r\ntrois\r\n");

  // LF, CR LF and a lone CR all end a line, and a last line without an ending is still read.
  WriteWholeFile(d / "in.txt", "a\nb\r\nc\rd");
  AssignFile(t, Win(d, "IN.txt"));
  Reset(t);
  std::vector<std::string> lines;
  std::string line;
  while (!Eof(t) && ReadLn(t, line)) lines.push_back(line);
  EXPECT_THAT(lines, ElementsAre("a", "b", "c", "d"));
  WriteLn(t, "x");
  // Writing to a file opened by Reset sets kIoNotOpenForOutput. IOResult hands out the code once
  // and resets it to 0.
  EXPECT_EQ(IOResult(), kIoNotOpenForOutput);
  EXPECT_EQ(IOResult(), 0);  // reading cleared it
  CloseFile(t);

  // Each open reports its own code: a missing file differs from a missing folder.
  struct { std::string name; void (*open)(TextFile&); int code; } errors[] = {
      {Win(d, "missing.txt"), Reset, kIoFileNotFound},
      {Win(d, "missing.txt"), Append, kIoFileNotFound},
      {Win(d, "nofolder\\x.txt"), Reset, kIoPathNotFound},
      {Win(d, "nofolder\\x.txt"), Rewrite, kIoPathNotFound},
  };
  for (auto& e : errors) {
    AssignFile(t, e.name);
    e.open(t);
    EXPECT_EQ(IOResult(), e.code) << e.name;
  }
  WriteWholeFile(d / "ro.txt", "keep");
  chmod((d / "ro.txt").c_str(), 0444);
  AssignFile(t, Win(d, "ro.txt"));
  Rewrite(t);
  EXPECT_EQ(IOResult(), kIoAccessDenied);
  // The refused Rewrite did not truncate the read-only file.
  EXPECT_EQ(ReadWholeFile(d / "ro.txt"), "keep");
  TextFile unassigned;
  Reset(unassigned);
  // Reset on a file never given a name reports kIoNotAssigned.
  EXPECT_EQ(IOResult(), kIoNotAssigned);
  CloseFile(unassigned);
  // The CloseFile on the unassigned file leaves an error, which InOutCheck raises as EInOutError.
  EXPECT_THROW(InOutCheck(), EInOutError);
}

TEST(PascalFiles, BinaryRecords) {
  TempDir d;
  BinaryFile b;
  AssignFile(b, Win(d, "Data.bin"));
  // Record size 1, so the 10 bytes are 10 records and Seek counts bytes.
  Rewrite(b, 1);
  const char bytes[] = "0123456789";
  BlockWrite(b, bytes, 10);
  EXPECT_EQ(FileSize(b), 10);
  Seek(b, 4);
  char buf[16] = {};
  int got = -1;
  // From position 4 only 6 of 16 records remain; with a result pointer the short read returns the
  // count and is no error.
  BlockRead(b, buf, 16, &got);
  EXPECT_EQ(got, 6);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_TRUE(Eof(b));
  EXPECT_EQ(IOResult(), 0);
  Seek(b, 8);
  BlockRead(b, buf, 4);  // short without a result: an error
  EXPECT_EQ(IOResult(), kIoReadError);
  CloseFile(b);

  AssignFile(b, Win(d, "DATA.BIN"));
  // With 4-byte records FileSize is 10/4 = 2 whole records, and reading 2 of them fills 8 bytes.
  Reset(b, 4);
  EXPECT_EQ(FileSize(b), 2);
  BlockRead(b, buf, 2);
  EXPECT_EQ(std::string(buf, 8), "01234567");
  CloseFile(b);
  EXPECT_EQ(IOResult(), 0);

  chmod((d / "Data.bin").c_str(), 0444);
  Reset(b, 1);  // read and write by default: refused on a read-only file
  EXPECT_EQ(IOResult(), kIoAccessDenied);
  // FileMode 0 opens read-only. It is a global, so the end of the test sets it back to 2 for later
  // tests.
  FileMode = 0;
  Reset(b, 1);
  EXPECT_EQ(IOResult(), 0);
  BlockWrite(b, "x", 1);
  EXPECT_EQ(IOResult(), kIoNotOpenForOutput);
  CloseFile(b);
  FileMode = 2;
}
