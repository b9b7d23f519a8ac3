// The registry: the current user's keys live in a text file of our own
// (KOV_REGISTRY_FILE, else $XDG_CONFIG_HOME/kovant/registry, else
// ~/.config/kovant/registry; under the test runner, KOV_TEST set, a fresh
// file in the test's own folder, userfolders.h); other roots are read-only trees that the program
// installs (the machine's device list). Names are Windows-1252 texts and
// compare without regard to letter case. Values keep their creation order;
// sub-keys are listed in name order, as Windows lists them.
//
// Every change re-reads the file and writes it whole to a temporary file that
// replaces it by rename, under a lock, so two processes writing at once keep
// both changes. A file that cannot be read is reported and never overwritten.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/winerror.h"
#include "platform/system/wintypes.h"

// Key handles are numbers from a checked table, not pointers.
using HKEY = uint32_t;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Longest key name component and value name, in characters.
inline constexpr DWORD kRegMaxKeyName = 255;
inline constexpr DWORD kRegMaxValueName = 16383;

// Win32-style calls. Strings are zero-terminated 1252 texts; a subKey may be
// nullptr or "" (the key itself) and may start with "\". Results are ERROR_*.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* cls, DWORD options,
                    REGSAM access, void* security, PHKEY result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegFlushKey(HKEY key);
// data == nullptr with cbData asks only for the size. A buffer too small gives
// ERROR_MORE_DATA with the size needed in *cbData.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* cbData);
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData);
LONG RegDeleteValue(HKEY key, const char* name);
// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKey(HKEY key, const char* subKey);
// Deletes a key with everything below it, in one change.
LONG RegDeleteTree(HKEY key, const char* subKey);
// *cchName: in, the buffer in characters; out, the name's length without the 0.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, char* cls,
                  DWORD* cchClass, void* lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* cbData);
LONG RegQueryInfoKey(HKEY key, char* cls, DWORD* cchClass, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values,
                     DWORD* maxValueNameLen, DWORD* maxValueLen, DWORD* securityDescriptor,
                     void* lastWriteTime);

// An in-memory key tree: the store's own data, and the form in which the
// program installs a read-only root. Paths are key names joined by "\".
class RegTree {
 public:
  struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  struct Key {
    std::string name;
    std::vector<Value> values;                 // creation order
    std::vector<std::unique_ptr<Key>> subKeys;  // name order
    Key* Sub(std::string_view n) const;
    Value* FindValue(std::string_view n);
  };

  RegTree();
  RegTree(const RegTree& other);
  RegTree& operator=(const RegTree& other);

  Key& Root() { return *root_; }
  const Key& Root() const { return *root_; }
  // Creates every missing key of the path.
  Key& CreateKey(std::string_view path);
  Key* FindKey(std::string_view path) const;
  // Overwriting keeps the value's position; a new value goes to the end.
  void SetValue(std::string_view path, std::string_view name, DWORD type, std::vector<BYTE> data);
  void SetString(std::string_view path, std::string_view name, std::string_view text);
  void SetDword(std::string_view path, std::string_view name, DWORD v);
  void SetBinary(std::string_view path, std::string_view name, const void* p, size_t n);

 private:
  std::unique_ptr<Key> root_;
};

// Installs a read-only tree as a root (HKEY_LOCAL_MACHINE, HKEY_DYN_DATA...).
// The builder form runs once, at the first open of that root. nullptr removes it.
void InstallReadOnlyRegistry(HKEY root, std::shared_ptr<const RegTree> tree);
void InstallReadOnlyRegistry(HKEY root, std::function<std::shared_ptr<const RegTree>()> builder);

// The file of the current user's keys. An empty path goes back to the setting.
void SetRegistryFile(const std::string& path);
std::string RegistryFile();
// The last problem with the file ("" when none). The first report of a
// corrupt file also goes to the handler (default: ReportToHost).
std::string RegistryError();
void SetRegistryErrorHandler(std::function<void(const std::string&)> handler);

// Raised by TRegistry where the class library raises.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The class-library view of the registry. Key paths starting with "\" count
// from RootKey, others from the current key.
class TRegistry {
 public:
  TRegistry() = default;
  explicit TRegistry(REGSAM access) : Access(access) {}
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey = HKEY_CURRENT_USER;
  REGSAM Access = KEY_ALL_ACCESS;

  HKEY CurrentKey() const { return current_; }
  const std::string& CurrentPath() const { return currentPath_; }

  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  bool CreateKey(const std::string& key);
  void CloseKey();
  bool KeyExists(const std::string& key);
  // Deletes the key and everything below it.
  bool DeleteKey(const std::string& key);
  bool HasSubKeys();
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  bool ValueExists(const std::string& name);
  bool DeleteValue(const std::string& name);
  // Keeps the data; the value moves to the end of the list.
  void RenameValue(const std::string& oldName, const std::string& newName);
  // Size of a value's data, -1 when there is no such value.
  int GetDataSize(const std::string& name);
  DWORD GetDataType(const std::string& name);

  // A missing value reads as ""; data of another type raises.
  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  // A missing value or data of another type raises.
  int ReadInteger(const std::string& name);
  void WriteInteger(const std::string& name, int value);
  bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
  void WriteBool(const std::string& name, bool v) { WriteInteger(name, v ? 1 : 0); }
  // Copies up to bufSize bytes; raises when the buffer is too small.
  int ReadBinaryData(const std::string& name, void* buffer, int bufSize);
  void WriteBinaryData(const std::string& name, const void* buffer, int bufSize);

 private:
  bool Open(const std::string& key, bool canCreate, REGSAM access);
  HKEY BaseFor(const std::string& key) const;
  std::string PathFor(const std::string& key) const;
  void Put(const std::string& name, DWORD type, const void* p, DWORD n);
  HKEY current_ = 0;
  std::string currentPath_;
};
