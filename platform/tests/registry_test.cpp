#include "platform/system/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The store file sits two folders deep, and those folders do not exist at first, so tests that
// write the file themselves create its parent folders first.
class Registry : public ::testing::Test {
 protected:
  // The store must point at this test's file before the test body opens any key.
  void SetUp() override { SetRegistryFile(file); }
  void TearDown() override {
    // The error handler is cleared so that a handler capturing a test's locals by reference is not
    // left installed for later tests.
    SetRegistryErrorHandler(nullptr);
    // Moving to a name that is never created keeps later code away from this test's file.
    SetRegistryFile(dir / "unused");
  }
  // Forget what this process cached, as a fresh process would.
  void Reload() {
    // Switching to another name and back to the same file makes the next open read the file anew.
    SetRegistryFile(dir / "other");
    SetRegistryFile(file);
  }
  TempDir dir;
  std::string file = dir / "cfg/kovant/registry";
};

// A failed query returns "<missing>", so an assertion failure prints something readable. This
// includes a value longer than the 256-byte buffer. A null name reads the key's default value.
std::string QueryString(HKEY k, const char* name) {
  char buf[256];
  DWORD cb = sizeof buf, type = 0;
  if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb) != ERROR_SUCCESS)
    return "<missing>";
  EXPECT_EQ(type, REG_SZ);
  // For REG_SZ the size includes the terminating zero, so it is dropped: "abc" comes back with cb
  // 4 and yields 3 characters.
  return std::string(buf, cb ? cb - 1 : 0);
}

}  // namespace

TEST_F(Registry, MissingKeyIsCreatedOnOpenAndFoundInAnyCase) {
  {
    TRegistry r;
    // Opening without create fails, which proves the key is absent from the fresh file before the
    // next line creates it.
    EXPECT_FALSE(r.OpenKey("\\SOFTWARE\\Kovant\\ZUZIDIDUV", false));
    ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Kovant\\ZUZIDIDUV", true));
    // The empty name is the key's default value.
    r.WriteString("", "C:\\Projets\\Four");
    r.WriteString("Four", "C:\\Projets\\Four");
  }
  Reload();
  TRegistry r;
  // The path is spelled in a different case, and the lookup happens after a reload, so the match
  // comes from the saved file.
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\KOVANT\\zuzididuv", false));
  EXPECT_EQ(r.ReadString(""), "C:\\Projets\\Four");
  EXPECT_EQ(r.ReadString("FOUR"), "C:\\Projets\\Four");
  EXPECT_TRUE(r.ValueExists("four"));
  EXPECT_EQ(r.ReadString("absent"), "");
  // One key, spelled as it was created.
  ASSERT_TRUE(r.OpenKey("\\software", false));
  // The key is listed once, in the spelling used when it was created, even though other spellings
  // were used to open it.
  EXPECT_THAT(r.GetKeyNames(), ElementsAre("Kovant"));
  // Creating again in another case opens the same key.
  HKEY h = 0;
  DWORD disp = 0;
  // Raw API paths are taken relative to HKEY_CURRENT_USER, and a leading backslash is optional
  // here.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\KOVANT\\Zuzididuv", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &h, &disp), ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(QueryString(h, nullptr), "C:\\Projets\\Four");
  RegCloseKey(h);
}

TEST_F(Registry, ValuesKeepCreationOrderAcrossOverwriteRenameAndReload) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Kovant\\ZUZIDIDUV", true));
  r.WriteString("Beta", "1");
  r.WriteString("", "cur");
  r.WriteString("Alpha", "2");
  r.WriteString("Gamma", "3");
  r.WriteString("ALPHA", "2b");  // overwrite in another case: same place, first spelling
  EXPECT_THAT(r.GetValueNames(), ElementsAre("Beta", "", "Alpha", "Gamma"));
  // Renaming moves the value to the end of the order. Trace: Beta,"",Alpha,Gamma becomes
  // "",Alpha,Gamma,Delta after the rename, then "",Alpha,Delta after deleting gamma, then
  // "",Alpha,Delta,Epsilon.
  r.RenameValue("Beta", "Delta");
  r.DeleteValue("gamma");
  r.WriteString("Epsilon", "5");
  const auto expected = ElementsAre("", "Alpha", "Delta", "Epsilon");
  EXPECT_THAT(r.GetValueNames(), expected);
  EXPECT_EQ(r.ReadString("Delta"), "1");
  EXPECT_EQ(r.ReadString("alpha"), "2b");
  Reload();
  TRegistry again;
  ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\Kovant\\ZUZIDIDUV", false));
  // The order is stored in the file, since it survives the reload.
  EXPECT_THAT(again.GetValueNames(), expected);
}

TEST_F(Registry, SubKeysEnumerateInNameOrder) {
  TRegistry r;
  for (const char* k : {"\\E\\pci", "\\E\\ACPI", "\\E\\Root", "\\E\\HDAUDIO"}) ASSERT_TRUE(r.CreateKey(k));
  ASSERT_TRUE(r.OpenKey("\\E", false));
  // Sub-keys sort without regard to case. Byte order would put "pci" last; here it lands between
  // HDAUDIO and Root.
  EXPECT_THAT(r.GetKeyNames(), ElementsAre("ACPI", "HDAUDIO", "pci", "Root"));
}

TEST_F(Registry, DataTypesRoundTripThroughTheFile) {
  HKEY h = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "\\SOFTWARE\\Kovant\\DPM510", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
  const std::string odd = "a \"q\" \\ b\r\nc\t\x81\xE9\x80";  // quote, backslash, controls, 1252
  const BYTE bin[] = {0, 1, 0xFF, 0, 0x7F};
  const DWORD dw = 0xD000;
  // The size includes the terminating zero, so the store receives the whole C string.
  ASSERT_EQ(RegSetValueEx(h, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd.c_str()),
                          odd.size() + 1), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(h, "Bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(h, "Num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(h, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  // A string without its terminating zero is kept byte for byte too.
  ASSERT_EQ(RegSetValueEx(h, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>("ab"), 2), ERROR_SUCCESS);
  RegCloseKey(h);

  const std::string text = ReadWholeFile(file);
  // A DWORD is written as eight lowercase hex digits, and binary data as comma-separated hex
  // bytes.
  EXPECT_THAT(text, HasSubstr("\"Num\"=dword:0000d000"));
  EXPECT_THAT(text, HasSubstr("\"Bin\"=hex:00,01,ff,00,7f"));
  Reload();

  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Kovant\\DPM510", 0, KEY_READ, &h), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(h, "Text"), odd);
  BYTE buf[16];
  DWORD type = 0, cb = sizeof buf;
  // The value name is matched without regard to case.
  ASSERT_EQ(RegQueryValueEx(h, "bin", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), cb), std::string(reinterpret_cast<const char*>(bin), 5));
  cb = sizeof buf;
  ASSERT_EQ(RegQueryValueEx(h, "Raw", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  // Two bytes come back, with no zero added to the raw REG_SZ value.
  EXPECT_EQ(cb, 2u);
  cb = sizeof buf;
  ASSERT_EQ(RegQueryValueEx(h, "Empty", nullptr, &type, buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 0u);
  // Size query, then a buffer one byte short.
  cb = 0;
  ASSERT_EQ(RegQueryValueEx(h, "Text", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, odd.size() + 1);
  // A buffer one byte short yields ERROR_MORE_DATA and reports the needed size in the count.
  DWORD shortCb = cb - 1;
  std::vector<BYTE> small(shortCb);
  EXPECT_EQ(RegQueryValueEx(h, "Text", nullptr, nullptr, small.data(), &shortCb), ERROR_MORE_DATA);
  EXPECT_EQ(shortCb, cb);
  // A missing value is reported even when no buffer is passed.
  EXPECT_EQ(RegQueryValueEx(h, "Nope", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);

  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly("\\SOFTWARE\\Kovant\\DPM510"));
  EXPECT_EQ(r.ReadInteger("Num"), 0xD000);
  // Each type mismatch, a missing value, and a write to a read-only opened key all throw
  // ERegistryException instead of returning a default.
  EXPECT_THROW(r.ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(r.ReadInteger("Nope"), ERegistryException);
  EXPECT_THROW(r.ReadString("Num"), ERegistryException);
  EXPECT_THROW(r.WriteString("x", "y"), ERegistryException);  // opened read-only
  RegCloseKey(h);
}

TEST_F(Registry, EnumerationInfoAndDeletion) {
  HKEY h = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("\\K", false));
  // These paths have no leading backslash, so they are created under the current key \K.
  r.CreateKey("Sub\\Deep");
  r.CreateKey("Other");
  r.WriteString("LongestName", "0123456789");
  r.WriteInteger("n", 7);

  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKey(h, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName,
                            &maxData, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  // The answers are 5 because "Other" is longer than "Sub", 11 for "LongestName", and 11 for the
  // ten digits plus the terminating zero.
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 11u);
  EXPECT_EQ(maxData, 11u);

  char name[8];
  DWORD cch = sizeof name;
  // Values enumerate in creation order, so index 0 is "LongestName". Its 11 characters plus the
  // zero do not fit in 8.
  EXPECT_EQ(RegEnumValue(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = sizeof name;
  ASSERT_EQ(RegEnumValue(h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "n");
  // The returned count excludes the terminating zero.
  EXPECT_EQ(cch, 1u);
  cch = sizeof name;
  EXPECT_EQ(RegEnumValue(h, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  cch = sizeof name;
  // Only two sub-keys exist, Sub and Other, so index 2 is past the end.
  EXPECT_EQ(RegEnumKeyEx(h, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  HKEY sub = 0;
  ASSERT_EQ(RegOpenKeyEx(h, "sub", 0, KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
  // The raw call refuses to delete a key that still has children, whereas TRegistry::DeleteKey
  // below removes the whole branch.
  EXPECT_EQ(RegDeleteKey(h, "Sub"), ERROR_ACCESS_DENIED);  // has a sub-key
  EXPECT_EQ(RegDeleteKey(h, "Sub\\Deep"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(h, "Sub"), ERROR_SUCCESS);
  // A handle to a deleted key reports it; a closed or made-up handle is refused.
  EXPECT_EQ(RegQueryValueEx(sub, "x", nullptr, nullptr, nullptr, &cch), ERROR_KEY_DELETED);
  RegCloseKey(sub);
  EXPECT_EQ(RegQueryValueEx(sub, "x", nullptr, nullptr, nullptr, &cch), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(0x1234567), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteValue(h, "absent"), ERROR_FILE_NOT_FOUND);

  // A relative path counts from the current key, an absolute one from the root.
  ASSERT_TRUE(r.OpenKey("Other", false));
  // CurrentPath carries no leading backslash.
  EXPECT_EQ(r.CurrentPath(), "K\\Other");
  ASSERT_TRUE(r.OpenKey("\\K", false));
  EXPECT_EQ(r.CurrentPath(), "K");
  EXPECT_FALSE(r.OpenKey("K", false));  // no K below K
  EXPECT_EQ(r.CurrentPath(), "K");      // a failed open keeps the current key

  r.CreateKey("Tree\\A\\B");
  EXPECT_TRUE(r.DeleteKey("Tree"));  // the class deletes a whole branch
  EXPECT_FALSE(r.KeyExists("Tree"));
  EXPECT_THAT(r.GetKeyNames(), ElementsAre("Other"));
  RegCloseKey(h);
}

TEST_F(Registry, CorruptFileIsReportedAndLeftUntouched) {
  // Each entry breaks the format in one way: a wrong header, a value before any key, an
  // unterminated string, a DWORD that is too short, a bad hex digit, one name twice differing only
  // in case, and an unclosed key header.
  const char* bad[] = {
      "not a registry\n",
      "KOVREG 1\n\"v\"=\"outside\"\n",
      "KOVREG 1\n[K]\n\"v\"=\"unterminated\n",
      "KOVREG 1\n[K]\n\"v\"=dword:12\n",
      "KOVREG 1\n[K]\n\"v\"=hex:0g\n",
      "KOVREG 1\n[K]\n\"v\"=\"1\"\n\"V\"=\"2\"\n",
      "KOVREG 1\n[K\n",
  };
  for (const char* content : bad) {
    SCOPED_TRACE(content);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteWholeFile(file, content);
    // Reload makes the next operation read the planted content.
    Reload();
    int reports = 0;
    // The handler is set after Reload, and four failing calls follow. Expecting exactly one report
    // means the error is reported once per load, not once per call.
    SetRegistryErrorHandler([&](const std::string&) { ++reports; });
    TRegistry r;
    EXPECT_FALSE(r.OpenKey("\\K", true));
    EXPECT_FALSE(r.OpenKey("\\K", false));
    HKEY h = 0;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_BADDB);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_BADDB);
    // The file is compared byte for byte, which shows a failed load never rewrites it.
    EXPECT_EQ(ReadWholeFile(file), content);
    EXPECT_THAT(RegistryError(), HasSubstr("corrupt"));
    EXPECT_EQ(reports, 1);
  }
}

// A pipe would block the reader for ever, and a folder is no corrupt file.
TEST_F(Registry, ANameThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;
    std::filesystem::file_type kept;
  };
  const Case cases[] = {
      {"a pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, " is not a regular file",
       std::filesystem::file_type::fifo},
      {"a folder", [&] { std::filesystem::create_directory(file); }, " is a folder, not a file",
       std::filesystem::file_type::directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This clears the pipe or folder left by the previous case.
    std::filesystem::remove_all(file);
    c.make();
    Reload();
    TRegistry r;
    EXPECT_FALSE(r.OpenKey("\\K", true));
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_BADDB);
    EXPECT_THAT(RegistryError(), HasSubstr("registry file " + file + c.says));
    // The file type is unchanged, so nothing replaced the pipe or folder with a file.
    EXPECT_EQ(std::filesystem::status(file).type(), c.kept);
  }
  std::filesystem::remove_all(file);
}

TEST_F(Registry, AWriteThroughALinkGoesToTheFileItNamesAndKeepsTheLink) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(file).parent_path());
  fs::create_directories(dir / "real");
  const std::string target = dir / "real/registry";
  auto writeValue = [&](const char* name) {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\K", true));
    r.WriteString(name, "1");
  };
  struct Case {
    const char* what;
    std::string link;    // what the registry's name links to
    bool targetExists;
  };
  // The relative link is resolved from the link's own folder, cfg/kovant, so "../../real/registry"
  // reaches the same target.
  const Case cases[] = {
      {"a link to the file", target, true},
      {"a relative link", "../../real/registry", true},
      {"a link to a link", dir / "real/second", true},
      {"a link that leads to nothing yet", target, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    fs::remove(target);
    fs::remove(dir / "real/second");
    // The second link is remade each round but used only by the third case.
    fs::create_symlink(target, dir / "real/second");
    if (c.targetExists) {
      // When the target should exist, "old" is written straight into it first, before the link is
      // made.
      SetRegistryFile(target);
      writeValue("old");
    }
    fs::create_symlink(c.link, file);
    Reload();
    writeValue("new");
    // The write left the link in place and wrote a regular file at its final target. In the last
    // case that write created the target.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    // Reading the target directly shows the write went through the link.
    SetRegistryFile(target);
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\K", false));
    EXPECT_EQ(r.ValueExists("old"), c.targetExists);
    EXPECT_TRUE(r.ValueExists("new"));
    SetRegistryFile(file);
  }
}

TEST_F(Registry, AcceptsHandEditedFile) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // The text has a byte-order mark, CRLF line ends, a ';' comment, a blank line, '@' for the
  // default value and hex(1) typed bytes.
  WriteWholeFile(file,
                 "\xEF\xBB\xBFKOVREG 1\r\n; comment\r\n\r\n[SOFTWARE\\Kovant\\DPM510]\r\n"
                 "\"Adresse\"=\"53248\"\r\n@=\"d\xC3\xA9" "faut\"\r\n\"Speed\"=hex(1):31,00\r\n");
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("\\software\\kovant\\dpm510", false));
  EXPECT_THAT(r.GetValueNames(), ElementsAre("Adresse", "", "Speed"));
  EXPECT_EQ(r.ReadString(""), "d\xE9" "faut");
  // The hex(1) bytes are read as a string, with the trailing zero dropped.
  EXPECT_EQ(r.ReadString("Speed"), "1");
}

TEST_F(Registry, TwoProcessesWritingAtOnceKeepEveryValue) {
  TRegistry setup;
  ASSERT_TRUE(setup.OpenKey("\\SOFTWARE\\Kovant\\Shared", true));
  constexpr int kEach = 25;
  auto writeMany = [](const char* prefix) {
    TRegistry w;
    if (!w.OpenKey("\\SOFTWARE\\Kovant\\Shared", true)) return false;
    for (int i = 0; i < kEach; ++i) w.WriteInteger(prefix + std::to_string(i), i);
    return true;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves with _exit so that none of the test framework's exit handling runs in the
  // forked copy.
  if (child == 0) _exit(writeMany("child") ? 0 : 1);
  EXPECT_TRUE(writeMany("parent"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  TRegistry r;
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Kovant\\Shared", false));
  // Fifty names in total means neither process's save overwrote the other's values.
  EXPECT_EQ(r.GetValueNames().size(), 2u * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(r.ReadInteger("child" + std::to_string(i)), i);
    EXPECT_EQ(r.ReadInteger("parent" + std::to_string(i)), i);
  }
  // No temporary file is left beside the store.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
    (void)e;
    ++entries;
  }
  // Only two entries remain, so no temporary file was left behind.
  EXPECT_EQ(entries, 2);  // the file and its lock
}

TEST_F(Registry, ReadOnlyMachineTreeIsBuiltOnceAndRefusesWrites) {
  int builds = 0;
  InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::function<std::shared_ptr<const RegTree>()>([&] {
    ++builds;
    auto t = std::make_shared<RegTree>();
    const char* inst = "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_13A8&DEV_0152\\4&1";
    t->SetString(inst, "DeviceDesc", "Exar's 2-Port UART PCI-Express Card");
    const BYTE alloc[] = {1, 0, 0, 0};
    t->SetBinary(std::string(inst) + "\\Control", "AllocConfig", alloc, sizeof alloc);
    return t;
  }));
  // The factory has not run yet, so the tree is built only on first use.
  EXPECT_EQ(builds, 0);
  HKEY h = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\enum\\pci", 0, KEY_READ, &h),
            ERROR_SUCCESS);
  char name[64];
  DWORD cch = sizeof name;
  ASSERT_EQ(RegEnumKeyEx(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "VEN_13A8&DEV_0152");
  HKEY inst = 0;
  // Opening with full access succeeds, but each change through the handle is refused with
  // ERROR_ACCESS_DENIED.
  ASSERT_EQ(RegOpenKeyEx(h, "VEN_13A8&DEV_0152\\4&1", 0, KEY_ALL_ACCESS, &inst), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(inst, "DeviceDesc"), "Exar's 2-Port UART PCI-Express Card");
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueEx(inst, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(inst, "DeviceDesc"), ERROR_ACCESS_DENIED);
  HKEY created = 0;
  EXPECT_EQ(RegCreateKeyEx(inst, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
            ERROR_ACCESS_DENIED);
  // Several opens, reads and refused writes still built the tree only once.
  EXPECT_EQ(builds, 1);
  RegCloseKey(inst);
  RegCloseKey(h);
  // Nothing of it reaches the user's file.
  EXPECT_FALSE(std::filesystem::exists(file));
  // An empty pointer uninstalls the tree, so later tests see no machine tree.
  InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::shared_ptr<const RegTree>());
}

