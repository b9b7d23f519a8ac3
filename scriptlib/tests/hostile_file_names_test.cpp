// Every built-in that takes a file or a folder by its name, to read or to
// write, found in the registration table itself by the marks of its name
// parameters, tried from a compiled script against names that are no file
// of ours: a pipe, a device node of the test's own and a link to it (where
// one can be made), a link to a pipe, a folder, a loop of links, a name
// ending in "\", a 0-byte file, a file past any reader's bound, a file that
// may not be read (as an ordinary user), a case twin, and a full disk (the
// file-size limit). For each: an answer within 2 s; no pipe, device, link or
// folder replaced or removed; the failure told as the built-in's row says
// (False, a box, the run-time error); nothing made or half written. A new
// built-in with a marked name parameter is tried without a line here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "objects/buttons/tcbutton.h"
#include "objects/lists/checklist.h"
#include "objects/lists/sout.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/showmessage.h"
#include "platform/draw/printer.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/tests/support/file_size_limit.h"
#include "platform/tests/support/hostile_names.h"
#include "platform/tests/support/ordinary_user.h"
#include "scriptlib/core/builtin_rows.h"
#include "scriptlib/core/registration.h"
#include "support/object_script_fixture.h"

namespace fs = std::filesystem;

namespace {

// ---- the rows' marks, as the table says them

struct NameParam {
  int index = 0;
  std::string use;     // read, stream, move, write, append, folder, look
  std::string suffix;  // what the built-in adds to the name (".Bmp")
};

struct FileRow {
  const BuiltinRoutine* row = nullptr;
  const builtin_rows::RowSource* source = nullptr;
  std::vector<NameParam> files;
  std::set<std::string> told;  // false, box, error, quiet
  std::string on;
  bool missingQuiet = false;
};

std::string Trim(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool IsFileUse(const std::string& use) {
  for (const char* u : {"read", "stream", "move", "write", "append", "folder", "look"})
    if (use == u) return true;
  return false;
}

// The built-ins with a file parameter, in registration order.
std::vector<FileRow> FileRows() {
  std::vector<FileRow> rows;
  for (const BuiltinRoutine& r : BuiltinRoutines()) {
    const builtin_rows::RowSource* src = builtin_rows::FindRowSource(r.name);
    if (!src || !*src->names) continue;
    FileRow f;
    f.row = &r;
    f.source = src;
    std::string marks = src->names;
    for (size_t at = 0; at <= marks.size();) {
      size_t semi = marks.find(';', at);
      if (semi == std::string::npos) semi = marks.size();
      const std::string entry = marks.substr(at, semi - at);
      at = semi + 1;
      const size_t colon = entry.rfind(':');
      if (colon == std::string::npos) continue;
      const std::string key = Trim(entry.substr(0, colon)), value = Trim(entry.substr(colon + 1));
      if (key == "told") {
        for (size_t p = 0; p <= value.size();) {
          size_t orAt = value.find(" or ", p);
          if (orAt == std::string::npos) orAt = value.size();
          f.told.insert(Trim(value.substr(p, orAt - p)));
          p = orAt + 4;
        }
      } else if (key == "on") {
        f.on = value;
      } else if (key == "missing") {
        f.missingQuiet = value == "quiet";
      } else {
        const std::string use = value.substr(0, value.find(' '));
        if (!IsFileUse(use)) continue;
        NameParam p;
        p.use = use;
        if (value.find(' ') != std::string::npos) p.suffix = Trim(value.substr(value.find(' ')));
        for (int i = 0; i < r.paramCount; ++i)
          if (r.params[i].name == key) p.index = i;
        f.files.push_back(p);
      }
    }
    if (!f.files.empty()) rows.push_back(f);
  }
  return rows;
}

// ---- the names tried

enum class Name { Hostile, Unreadable, CaseTwin, FullDisk };

struct NameCase {
  Name what;
  HostileKind kind;  // for Hostile
  std::string label;
};

std::vector<NameCase> NameCases(std::string& skipped) {
  std::vector<NameCase> cases;
  for (const HostileName& h : EveryHostileName(&skipped))
    cases.push_back({h.kind == HostileKind::Unreadable ? Name::Unreadable : Name::Hostile, h.kind, h.label});
  // Root reads every file: the call is made as an ordinary user instead.
  if (geteuid() == 0) cases.push_back({Name::Unreadable, HostileKind::Unreadable, "unreadable, as nobody"});
  cases.push_back({Name::CaseTwin, HostileKind::Empty, "case twin"});
  cases.push_back({Name::FullDisk, HostileKind::Empty, "full disk"});
  // The line about root's unreadable files is made good above.
  if (const size_t at = skipped.find("unreadable: root"); at != std::string::npos)
    skipped.erase(at, skipped.find('\n', at) + 1 - at);
  return cases;
}

bool IsSpecial(const NameCase& c) {
  return c.what == Name::Hostile && c.kind != HostileKind::Empty && c.kind != HostileKind::Oversize;
}

// Whether the call must fail for a name of that case in a parameter of that use.
bool MustFail(const NameCase& c, const std::string& use) {
  const bool opens = use == "read" || use == "stream" || use == "move" || use == "write" || use == "append";
  if (IsSpecial(c)) return opens;
  if (c.what == Name::Hostile && c.kind == HostileKind::Oversize) return use == "read";
  if (c.what == Name::Unreadable) return use == "read" || use == "stream";
  return false;
}

// What a name holds: its kind and node, where a link leads, a file's bytes.
std::string Snapshot(const std::string& host) {
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0) return "absent";
  std::string s = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_rdev) +
                  " " + std::to_string(st.st_size);
  if (S_ISLNK(st.st_mode)) s += " -> " + fs::read_symlink(host).string();
  if (S_ISREG(st.st_mode) && st.st_size < 4096 && (st.st_mode & S_IRUSR)) s += " " + ReadWholeFile(host);
  return s;
}

// Every name in a folder, below it too, with what it holds.
std::map<std::string, std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    out[it->path().string()] = Snapshot(it->path().string());
  return out;
}

std::string Diff(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string d;
  for (const auto& [k, v] : a)
    if (!b.count(k)) d += " gone: " + k;
    else if (b.at(k) != v) d += " changed: " + k;
  for (const auto& [k, v] : b)
    if (!a.count(k)) d += " made: " + k;
  return d;
}

constexpr auto kAnswerTime = std::chrono::seconds(2);
// The full disk: no file grows past this, a good source is longer.
constexpr rlim_t kFullDiskBytes = 8;
// Every other call: a copy of the file past every bound stops here.
constexpr rlim_t kGuardBytes = 1u << 20;

class HostileFileNames : public ObjectScriptTest {
 protected:
  void SetUp() override {
    ObjectScriptTest::SetUp();
    wasRecording_ = Printer().Records();
    Printer().SetMode("record");
  }
  void TearDown() override {
    Printer().SetMode(wasRecording_ ? "record" : "pdf");
    ObjectScriptTest::TearDown();
  }

  // The program that makes the call: every String argument a variable the
  // test fills, every other argument a neutral value; GO starts it.
  std::string Source(const FileRow& f) {
    const BuiltinRoutine& r = *f.row;
    std::string args;
    std::string after;
    for (int i = 0; i < r.paramCount; ++i) {
      const BuiltinParam& p = r.params[i];
      std::string a;
      switch (p.typeCode) {
        case stString: a = "S" + std::to_string(i); break;
        case stInteger: a = "N" + std::to_string(i); break;
        case stBoolean: a = p.byValue ? "FALSE" : "B" + std::to_string(i); break;
        case stReal: a = "0.0"; break;
        case stWord:
        case stByte: a = "0"; break;
        default: ADD_FAILURE() << r.name << ": a parameter the table cannot pass"; break;
      }
      // A text file a call opened is closed after it.
      if (!p.byValue && p.typeCode == stInteger && p.name == "Handle")
        after += "  FILETEXTCLOSE(N" + std::to_string(i) + ");\n";
      args += (i ? ", " : "") + a;
    }
    std::string before;
    if (f.on == "tree") before = "  TREEADD(0, 'an item of the tree, longer than a full disk');\n";
    if (f.on == "print") before = "  INITPRINTER; PRINTLN('a line');\n", after += "  FPRINT;\n";
    std::string call = std::string(r.name) + (r.paramCount ? "(" + args + ")" : "");
    if (r.kind == kKindFunction) call = "R := " + call;
    std::string vars = "VAR GO, DONE : BOOLEAN;\n";
    for (int i = 0; i < kMaxBuiltinParams; ++i)
      vars += "  S" + std::to_string(i) + " : STRING; N" + std::to_string(i) + " : INTEGER; B" + std::to_string(i) +
              " : BOOLEAN;\n";
    if (r.kind == kKindFunction) vars += "  R : " + std::string(f.source->result) + ";\n";
    return vars + "BEGIN\n  IF GO THEN BEGIN\n  DONE := FALSE;\n" + before + "  " + call + ";\n" + after +
           "  DONE := TRUE;\n  END;\nEND.";
  }

  // What must be current for the call to reach its file.
  void PlaceFor(const std::string& on) {
    if (on == "tree") Place<Sout>(kSoutClass);
    else if (on == "checklist") {
      CheckListBox* list = Place<CheckListBox>(kCheckListBoxClass, fkListBox);
      if (list && list->List()) list->List()->Items.Add(u"an item of the list, longer than a full disk");
    } else if (on == "list") PlaceFigure(fkListBox);
    else if (on == "bitmap") PlaceFigure(fkBitmap);
    else if (on == "button") Place<TCButtonEx>(kTCButtonExClass, fkButton);
    else if (on == "ladder" || on == "grafcet") PlaceFigure(fkWindow);
  }

  void SetString(int i, const std::string& text) {
    reinterpret_cast<ScriptString*>(script_.Address("S" + std::to_string(i)))->Set(text);
  }
  bool Flag(const std::string& name) { return *script_.Address(name) != 0; }
  int32_t Result(const FileRow& f) {
    if (f.row->kind != kKindFunction) return 1;
    const std::string type = f.source->result;
    if (type == "Boolean") return *script_.Address("R");
    if (type == "Integer") return Int("R");
    return 1;
  }

  bool wasRecording_ = false;
};

TEST_F(HostileFileNames, EveryFileTakingBuiltInAgainstEveryName) {
  std::string skipped;
  const std::vector<NameCase> cases = NameCases(skipped);
  const std::vector<FileRow> rows = FileRows();
  size_t params = 0, calls = 0;
  for (const FileRow& f : rows) {
    for (const NameParam& tried : f.files) {
      ++params;
      SCOPED_TRACE(std::string(f.row->name) + " " + std::string(f.row->params[tried.index].name));
      std::string error;
      ASSERT_TRUE(Run(Source(f), error)) << error;
      // A row that tells its failures must be seen telling one: the call
      // reached its file.
      size_t toldAloud = 0;
      const bool tellsAloud = f.told.count("false") || f.told.count("box") || f.told.count("error");
      for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        ++calls;
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        // The other names: a file to read, a name to write, the folder to list.
        for (const NameParam& other : f.files) {
          const std::string base = dir / ("good" + std::to_string(other.index));
          if (other.use == "write" || other.use == "append") SetString(other.index, base + ".out");
          else if (other.use == "folder") SetString(other.index, dir.path() + "\\*.*");
          else {
            WriteWholeFile(base + ".dat" + other.suffix, std::string(64, 'g') + "\r\n");
            SetString(other.index, base + ".dat");
          }
        }
        // The name tried.
        std::string host = dir / "NAME.DAT";
        std::string given = host;
        if (!tried.suffix.empty()) host += tried.suffix;
        switch (c.what) {
          case Name::Hostile:
          case Name::Unreadable: MakeHostileName(c.kind, host, uint64_t{3} << 30); break;
          case Name::CaseTwin:
            WriteWholeFile(dir / "name.dat" + tried.suffix, "the twin");
            WriteWholeFile(host, "upper case");
            break;
          case Name::FullDisk: WriteWholeFile(host, std::string(kFullDiskBytes, 'o')); break;
        }
        if (c.what == Name::Hostile) given = HostileNameAsGiven(c.kind, given);
        if (tried.use == "folder") given += "\\*.*";
        SetString(tried.index, given);
        const auto before = Listing(dir.path());
        const std::string twin = Snapshot(dir / "name.dat" + tried.suffix);
        TakeShownMessages();
        TakeDialogLog();
        PlaceFor(f.on);
        *script_.Address("GO") = 1;

        const PipeRelease release(host, 3000), releaseBeside(host + ".to", 3000);
        const auto start = std::chrono::steady_clock::now();
        bool ran;
        {
          const bool fullDisk = c.what == Name::FullDisk;
          FileSizeLimit limit(fullDisk ? kFullDiskBytes : kGuardBytes);
          std::string why;
          ASSERT_TRUE(limit.Set(why)) << why;
          std::unique_ptr<OrdinaryUser> user;
          if (c.what == Name::Unreadable) user = std::make_unique<OrdinaryUser>();
          ran = RunAgain(error);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        *script_.Address("GO") = 0;
        const bool boxed = !TakeShownMessages().empty() || !TakeDialogLog().empty();
        const bool isFalse = f.told.count("false") && Result(f) == 0;
        const bool erred = !ran;

        EXPECT_LT(took, kAnswerTime) << "no answer within 2 s";
        if (erred) {
          EXPECT_TRUE(f.told.count("error")) << "a run-time error the row does not tell of: " << error;
        }
        const auto after = Listing(dir.path());
        if (IsSpecial(c)) {
          EXPECT_EQ(Snapshot(host), before.count(host) ? before.at(host) : "absent") << "replaced or removed";
          EXPECT_EQ(Snapshot(host + ".to"), before.count(host + ".to") ? before.at(host + ".to") : "absent")
              << "what the link leads to was replaced or removed";
        }
        if (MustFail(c, tried.use)) {
          const bool missing = f.missingQuiet && !FileExists(given);
          const bool told = (f.told.count("false") && isFalse) || (f.told.count("box") && boxed) ||
                            (f.told.count("error") && erred) || f.told.count("quiet") || missing;
          EXPECT_TRUE(told) << "the failure was not told as the row says (" << f.source->names << ")";
          toldAloud += (f.told.count("false") && isFalse) || (f.told.count("box") && boxed) ||
                       (f.told.count("error") && erred);
          EXPECT_EQ(Diff(before, after), "") << "something was made, changed or removed";
        }
        if (c.what == Name::CaseTwin) {
          EXPECT_EQ(Snapshot(dir / "name.dat" + tried.suffix), twin) << "the twin was touched";
        }
        if (c.what == Name::FullDisk && (tried.use == "write" || tried.use == "append")) {
          // Nothing left beside the target, and the target is its old self
          // unless the call wrote it whole (a cut write stops at the limit).
          std::set<std::string> names, was;
          for (const auto& [k, v] : after) names.insert(k);
          for (const auto& [k, v] : before) was.insert(k);
          EXPECT_EQ(names, was) << "a file was left beside the target:" << Diff(before, after);
          const bool changed = Snapshot(host) != before.at(host);
          if (changed) {
            EXPECT_FALSE(isFalse || boxed || erred) << "a failure told, and the target changed";
            EXPECT_NE(fs::file_size(host), kFullDiskBytes) << "the target was cut at the limit";
          } else if (f.told.count("false")) {
            EXPECT_TRUE(isFalse) << "success told, and nothing written";
          }
        }
      }
      if (tellsAloud && tried.use != "look" && tried.use != "folder") {
        EXPECT_GT(toldAloud, 0u) << "no failure was told: the call never reached its file";
      }
    }
  }
  std::printf("%zu built-ins with %zu file parameters, %zu names each: %zu calls\n", rows.size(), params,
              cases.size(), calls);
  if (!skipped.empty()) std::printf("not tried: %s", skipped.c_str());
  EXPECT_GE(rows.size(), 25u) << "the table's marks were lost";
}

}  // namespace
