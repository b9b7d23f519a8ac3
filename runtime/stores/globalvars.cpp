/*
 * Maps a shared memory area of PLC global variables and reads the compiled unit MVARGLOB.QPU into
 * a table of names, offsets, sizes and type codes, with one entry per element for arrays. Typed
 * getters and setters turn a name into a cached request whose kind decides how bytes are copied in
 * and out, and each copy is clipped to the variable's recorded size. The byte just before the
 * area's base is a reload flag: once it is nonzero, the next lookup rebuilds the table and empties
 * the cache. StartGlobalStore maps the area and loads the table; before it runs, and after
 * StopGlobalStore, the value getters give zero or empty and the setters do nothing.
 */
#include "runtime/stores/globalvars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/sharedmem.h"
#include "platform/controls/showmessage.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/numconv.h"
#include "runtime/stores/projectskey.h"
#include "runtime/stores/realtext.h"
#include "runtime/stores/sysvars.h"

namespace {

// How a cached name is copied in and out of the area.
enum Kind : uint8_t {
  // Each kind chooses a branch of CopyOut and CopyIn and a width in KindWidth; the three bit kinds
  // differ only in how many bytes hold the bits.
  kByteFlag = 0, kBitOfLong = 1, kBitOfWord = 2, kBitOfByte = 3, kByte = 4, kReal = 5,
  kString = 6, kLong = 7, kWord = 8, kSingle = 9, kDouble = 10,
};

// A resolved request: the kind it was first resolved with, the bit for bit kinds (0 otherwise),
// and the variable's offset and size from the table.
struct TVarDemande {
  Kind kind;
  int32_t bit;
  uint32_t offset;
  uint32_t size;
};

// One store per process, reached only through S(), so the table, the cache and the mapping are
// shared by every accessor.
struct Store {
  std::unique_ptr<SharedMemory> area;
  // One byte past the start of the mapping; base[-1] is the reload flag that CheckReload reads.
  uint8_t* base = nullptr;
  uint32_t capacity = 0;
  std::vector<GlobalVarEntry> table;
  // Keyed by AnsiUpperCase of the name, so lookups ignore letter case.
  std::unordered_map<std::string, size_t> byName;  // upper-cased; first entry wins
  // Keyed by the upper-cased text as asked, "X.3" included; the first accessor to resolve a name
  // fixes its kind until the next reload empties the cache.
  std::unordered_map<std::string, TVarDemande> cache;
  std::string projectFolder;
  std::string modulesFolder;
  // Both pointers start at the system variables and may be moved by BindGlobalStoreVariables.
  int32_t* globVarSize = &SystemVars.GLOBVARSIZE;
  int32_t* baseGlobVars = &SystemVars.BASEGLOBVARS;
};

Store& S() {
  static Store s;
  return s;
}

std::string Upper(std::string_view s) { return AnsiUpperCase(s); }

// Bytes per array element for a store type code; codes not listed keep the size recorded in the
// unit, and a result of 0 makes LoadVarTable skip the element entries.
uint32_t ElementSize(uint8_t type, uint32_t recorded) {
  switch (type) {
    case 3: case 6: case 7: return 1;
    case 4: case 23: case 24: return 4;
    case 5: return 10;
    case 9: return 256;
    case 20: return 2;
    case 26: return 8;
    default: return recorded;
  }
}

// The unit records 8-byte doubles as 25; the store reads code 26 as a double.
uint8_t StoreType(uint8_t t) { return t == 25 ? 26 : t; }

// Bytes a kind moves at most; kByteFlag, kBitOfByte and kByte fall to the default of 1.
uint32_t KindWidth(Kind k) {
  switch (k) {
    case kBitOfLong: return 4;
    case kBitOfWord: return 2;
    case kReal: return 10;
    case kString: return 256;
    case kLong: case kSingle: return 4;
    case kWord: return 2;
    case kDouble: return 8;
    default: return 1;
  }
}

// The table is rebuilt only when base[-1] is nonzero; LoadVarTable sets it back to 0 first.
void CheckReload() {
  Store& s = S();
  if (s.base && s.base[-1] != 0) LoadVarTable();
}

// byName holds the first entry of each upper-cased name, so a duplicate name reaches only its
// first entry.
const GlobalVarEntry* FindEntry(std::string_view name) {
  const auto it = S().byName.find(Upper(name));
  return it == S().byName.end() ? nullptr : &S().table[it->second];
}

// Resolves a name for a typed accessor: the cached entry, else a new one of
// the accessor's kind. nullptr when the area is unmapped or the name unknown.
const TVarDemande* Resolve(std::string_view name, Kind kind) {
  // A cached request comes back even when a different kind is asked for now; GetVarString checks
  // the kind for that reason.
  Store& s = S();
  if (!s.base) return nullptr;
  CheckReload();
  std::string key = Upper(name);
  if (auto it = s.cache.find(key); it != s.cache.end()) return &it->second;
  const GlobalVarEntry* e = FindEntry(name);
  if (!e) return nullptr;
  // The cache is a node-based map, so the pointer returned stays valid until the cache is cleared.
  return &s.cache.emplace(std::move(key), TVarDemande{kind, 0, e->offset, e->size}).first->second;
}

// Bit access: "name" or "name.n"; the kind comes from the variable's type.
const TVarDemande* ResolveBit(std::string_view text) {
  Store& s = S();
  if (!s.base || text.empty()) return nullptr;
  CheckReload();
  std::string key = Upper(text);
  if (auto it = s.cache.find(key); it != s.cache.end()) return &it->second;
  std::string_view name = text;
  int32_t bit = 0;
  if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
    name = text.substr(0, dot);
    const std::string digits(text.substr(dot + 1));
    char* end = nullptr;
    const long n = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0') return nullptr;
    // The bit number wraps to 0..31 through an unsigned cast: "X.33" gives bit 1 and "X.-1" gives
    // bit 31.
    bit = static_cast<int32_t>(static_cast<uint32_t>(n) % 32u);
  }
  const GlobalVarEntry* e = FindEntry(name);
  if (!e) return nullptr;
  Kind k;
  switch (e->type & 0x7F) {
    case 4: k = kBitOfLong; break;
    case 20: k = kBitOfWord; break;
    case 7: k = kBitOfByte; break;
    // Any type other than Integer, Word or Byte is read as one flag byte, and its bit number is
    // dropped.
    default: k = kByteFlag; bit = 0; break;
  }
  return &s.cache.emplace(std::move(key), TVarDemande{k, bit, e->offset, e->size}).first->second;
}

// Copies a value out as the entry's kind says, never past the variable's size.
void CopyOut(const TVarDemande& d, void* dst, size_t width) {
  // dst is zeroed first, so a short or missing variable reads as zeros beyond what was copied.
  std::memset(dst, 0, width);
  const uint8_t* p = S().base + d.offset;
  auto* out = static_cast<uint8_t*>(dst);
  switch (d.kind) {
    case kByteFlag:
      if (d.size >= 1 && width >= 1) out[0] = p[0];
      return;
    case kBitOfLong: case kBitOfWord: case kBitOfByte: {
      // A bit past the bytes held reads as 0: for a one-byte variable, "B.9" has n = 1 and 9 >= 8.
      const uint32_t n = std::min(KindWidth(d.kind), d.size);
      uint32_t v = 0;
      std::memcpy(&v, p, n);
      if (width >= 1) out[0] = (d.bit < static_cast<int32_t>(8 * n)) && ((v >> d.bit) & 1u);
      return;
    }
    case kString: {
      if (d.size == 0 || width == 0) return;
      // The length byte is clipped to the variable's size and to dst, e.g. a stored length of 40
      // in an 11-byte string gives 10 characters.
      const size_t len = std::min<size_t>({p[0], d.size - 1, width - 1});
      out[0] = static_cast<uint8_t>(len);
      std::memcpy(out + 1, p + 1, len);
      return;
    }
    default:
      std::memcpy(out, p, std::min<size_t>({KindWidth(d.kind), d.size, width}));
  }
}

void CopyIn(const TVarDemande& d, const void* src, size_t width) {
  uint8_t* p = S().base + d.offset;
  const auto* in = static_cast<const uint8_t*>(src);
  switch (d.kind) {
    case kByteFlag:
      if (d.size >= 1 && width >= 1) p[0] = in[0];
      return;
    case kBitOfLong: case kBitOfWord: case kBitOfByte: {
      const uint32_t n = std::min(KindWidth(d.kind), d.size);
      // Writing a bit the variable cannot hold leaves the area unchanged.
      if (d.bit >= static_cast<int32_t>(8 * n)) return;
      uint32_t v = 0;
      std::memcpy(&v, p, n);
      // Only that bit changes; the other bits are read first and written back.
      v = (width >= 1 && in[0]) ? (v | (1u << d.bit)) : (v & ~(1u << d.bit));
      std::memcpy(p, &v, n);
      return;
    }
    case kString: {
      if (d.size == 0 || width == 0) return;
      // in[0] is the length the caller gives; fewer bytes follow when the variable is shorter.
      const size_t len = std::min<size_t>({in[0], d.size - 1, width - 1});
      p[0] = static_cast<uint8_t>(len);
      std::memcpy(p + 1, in + 1, len);
      return;
    }
    default:
      std::memcpy(p, in, std::min<size_t>({KindWidth(d.kind), d.size, width}));
  }
}

template <typename T>
T Get(std::string_view name, Kind kind) {
  // v starts at zero, so an unknown name or an unmapped area gives 0.
  T v{};
  if (const TVarDemande* d = Resolve(name, kind)) CopyOut(*d, &v, sizeof v);
  return v;
}

template <typename T>
void Set(std::string_view name, Kind kind, T v) {
  if (const TVarDemande* d = Resolve(name, kind)) CopyIn(*d, &v, sizeof v);
}

// The folder of the program file without its trailing separator ("C:\" keeps it).
std::string ProgramDir() {
  std::string f = ProgramFolder();
  // The size test keeps the separator of a drive root such as "C:\", which has 3 characters.
  if (f.size() > 3 && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  return f;
}

std::string ReadProjectFolder() {
  std::string folder = ReadCurrentProject(true);
  // An empty result lets StartGlobalStore fall back to the program folder.
  return FolderExists(folder) ? folder : std::string();
}

}  // namespace

// Lays the variables end to end in declaration order: sizes 4, 10 and 256 give offsets 0, 4 and 14
// and a total of 270. Offsets are clamped to UINT32_MAX, and the total is returned in 64 bits so
// that the caller can compare it with the capacity.
uint64_t LayoutUnitVariables(const QpuUnit& unit, std::vector<uint32_t>& offsets) {
  offsets.clear();
  uint64_t cursor = 0;
  for (const QpuVariable& v : unit.variables) {
    offsets.push_back(static_cast<uint32_t>(std::min<uint64_t>(cursor, UINT32_MAX)));
    cursor += v.DataBytes();
  }
  return cursor;
}

bool MapPlcVarArea() {
  Store& s = S();
  // Safe to call again: an area already mapped is kept.
  if (s.base) return true;
  s.area = SharedMemory::OpenOrCreate(kPlcVarAreaName, kPlcVarAreaSize);
  // At least two bytes are needed: the reload flag and one data byte.
  if (!s.area || s.area->size() < 2) {
    s.area.reset();
    return false;
  }
  s.base = s.area->data() + 1;
  s.capacity = static_cast<uint32_t>(s.area->size() - 1);
  *s.baseGlobVars = static_cast<int32_t>(reinterpret_cast<uintptr_t>(s.base));
  return true;
}

void LoadVarTable() {
  Store& s = S();
  if (!s.base) return;
  // The flag is cleared first, and the table and cache are emptied, so every early return below
  // leaves an empty table that does not reload until the flag is set again.
  s.base[-1] = 0;
  s.table.clear();
  s.byName.clear();
  s.cache.clear();

  std::string bytes;
  // A file in the current folder comes before the archive entry of the same name.
  bool fromDisk = FileExists("MVARGLOB.QPU") && LoadFileBytes("MVARGLOB.QPU", bytes);
  if (!fromDisk) {
    if (!MergedFileExists("MVARGLOB.QPU")) return;
    auto st = OpenMergedFile("MVARGLOB.QPU");
    if (!st) return;
    bytes = st->ReadRest();
  }
  QpuUnit unit;
  const QpuReadResult r =
      ReadQpuUnit(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), unit, QpuReadStage::Variables);
  if (r.status == QpuReadStatus::BadMagic) {
    // The unit stays on disk: a compile replaces it.
    ShowErrorBox("Error", "MVarglob.QPU invalid Version");
    return;
  }
  // A unit cut short before its header, with no variables read, is ignored silently; otherwise
  // whatever was read is laid out.
  if (r.status == QpuReadStatus::Corrupt && unit.variables.empty() && bytes.size() < kQpuHeaderSize) return;
  *s.globVarSize = static_cast<int32_t>(unit.dataSize);

  std::vector<uint32_t> offsets;
  const uint64_t total = LayoutUnitVariables(unit, offsets);
  // A unit larger than the area shows an error and leaves the table empty, so no offset can point
  // past the mapping.
  if (total > s.capacity) {
    ShowErrorBox("Error", "Global Variables too large 400 KBytes Maxi..");
    return;
  }
  for (size_t i = 0; i < unit.variables.size(); ++i) {
    const QpuVariable& v = unit.variables[i];
    // Only exported variables appear in the table; type code 1 is skipped.
    if (!v.exported || v.typeCode == 1) continue;
    const uint32_t off = offsets[i];
    if (v.typeCode != 10) {
      s.table.push_back({v.name, off, v.size, StoreType(v.typeCode)});
      continue;
    }
    const uint8_t et = StoreType(v.elementType);
    // An array gets an entry for the whole array under its own name, typed by its element type,
    // then one entry per index named "name[idx]".
    s.table.push_back({v.name, off, v.size, et});
    const uint32_t esize = ElementSize(et, v.elementSize);
    if (esize == 0) continue;
    uint64_t eoff = off;
    for (int64_t idx = v.lowBound; idx <= v.highBound; ++idx, eoff += esize) {
      if (eoff + esize > static_cast<uint64_t>(off) + v.size) break;  // never past the array
      s.table.push_back({v.name + "[" + std::to_string(idx) + "]", static_cast<uint32_t>(eoff), esize, et});
    }
  }
  // An entry with an empty name at the end of the data, type 18, gives GetVarLen an upper bound
  // past the last variable.
  s.table.push_back({"", static_cast<uint32_t>(total), 0, 18});
  for (size_t i = 0; i < s.table.size(); ++i) s.byName.emplace(Upper(s.table[i].name), i);
}

void StartGlobalStore() {
  Store& s = S();
  s.projectFolder = ReadProjectFolder();
  const std::string dir = ProgramDir();
  // A separator is added only when the program folder does not already end with "\".
  s.modulesFolder = dir + (dir.size() > 0 && dir.back() == '\\' ? "" : "\\") + "Modules";
  if (s.projectFolder.empty()) s.projectFolder = dir;
  s.table.clear();
  s.byName.clear();
  s.cache.clear();
  if (MapPlcVarArea()) LoadVarTable();
}

void StopGlobalStore() {
  Store& s = S();
  s.table.clear();
  s.byName.clear();
  s.cache.clear();
  // With base null, Resolve, ResolveBit and GetVarAddress all give nothing.
  s.base = nullptr;
  s.capacity = 0;
  s.area.reset();
}

uint8_t* GlobalVarsBase() { return S().base; }
uint32_t GlobalVarsCapacity() { return S().capacity; }
bool GlobalVarsAreaUsedElsewhere() { return S().area && S().area->UsedByAnotherProcess(); }
int32_t GlobalVarSize() { return *S().globVarSize; }
const std::vector<GlobalVarEntry>& GlobalVarTable() { return S().table; }

void BindGlobalStoreVariables(int32_t* globVarSize, int32_t* baseGlobVars) {
  Store& s = S();
  // The current values are carried over to the new locations, so rebinding loses neither the size
  // nor the base.
  const int32_t size = *s.globVarSize, base = *s.baseGlobVars;
  s.globVarSize = globVarSize ? globVarSize : &SystemVars.GLOBVARSIZE;
  s.baseGlobVars = baseGlobVars ? baseGlobVars : &SystemVars.BASEGLOBVARS;
  *s.globVarSize = size;
  *s.baseGlobVars = base;
}

std::string& StoreProjectFolder() { return S().projectFolder; }
const std::string& ModulesFolder() { return S().modulesFolder; }
std::string GetProjectFolder() { return S().projectFolder; }
std::string ClearBlanks(std::string_view text) { return TrimBlanks(text); }

int32_t GetVarLong(std::string_view n) { return Get<int32_t>(n, kLong); }
void SetVarLong(std::string_view n, int32_t v) { Set(n, kLong, v); }
uint16_t GetVarWord(std::string_view n) { return Get<uint16_t>(n, kWord); }
void SetVarWord(std::string_view n, uint16_t v) { Set(n, kWord, v); }
uint8_t GetVarByte(std::string_view n) { return Get<uint8_t>(n, kByte); }
void SetVarByte(std::string_view n, uint8_t v) { Set(n, kByte, v); }

std::string GetVarString(std::string_view name) {
  uint8_t buf[256];
  const TVarDemande* d = Resolve(name, kString);
  if (!d) return {};
  CopyOut(*d, buf, sizeof buf);
  // A name cached earlier under another kind yields an empty string rather than that kind's bytes.
  if (d->kind != kString) return {};
  return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
}

void SetVarString(std::string_view name, std::string_view v) {
  uint8_t buf[256];
  const size_t len = std::min<size_t>(v.size(), 255);
  buf[0] = static_cast<uint8_t>(len);
  std::memcpy(buf + 1, v.data(), len);
  // The width 1 + len lets CopyIn clip the text to the variable's size minus its length byte.
  if (const TVarDemande* d = Resolve(name, kString)) CopyIn(*d, buf, 1 + len);
}

long double GetVarReal(std::string_view name) {
  uint8_t buf[16] = {};
  // A Real is 10 bytes; they fill the first 10 bytes of a long double whose remaining bytes stay
  // zero.
  if (const TVarDemande* d = Resolve(name, kReal)) CopyOut(*d, buf, 10);
  long double v = 0;
  std::memcpy(&v, buf, 10);
  return v;
}

void SetVarReal(std::string_view name, long double v) {
  uint8_t buf[16] = {};
  std::memcpy(buf, &v, 10);
  if (const TVarDemande* d = Resolve(name, kReal)) CopyIn(*d, buf, 10);
}

double GetVarSingle(std::string_view n) { return Get<float>(n, kSingle); }
// The value is narrowed to float before it is stored.
void SetVarSingle(std::string_view n, double v) { Set(n, kSingle, static_cast<float>(v)); }
double GetVarDouble(std::string_view n) { return Get<double>(n, kDouble); }
void SetVarDouble(std::string_view n, double v) { Set(n, kDouble, v); }

bool GetVarBit(std::string_view name) {
  uint8_t v = 0;
  if (const TVarDemande* d = ResolveBit(name)) CopyOut(*d, &v, 1);
  return v != 0;
}

void SetVarBit(std::string_view name, bool value) {
  const uint8_t v = value ? 1 : 0;
  if (const TVarDemande* d = ResolveBit(name)) CopyIn(*d, &v, 1);
}

uint8_t GetVarByteElement(std::string_view name, int32_t i) {
  // Builds the same "name[i]" text that LoadVarTable gives each array element entry.
  return GetVarByte(std::string(name) + "[" + std::to_string(i) + "]");
}

void* GetVarAddress(std::string_view name) {
  if (!S().base) return nullptr;
  CheckReload();
  const GlobalVarEntry* e = FindEntry(name);
  return e ? S().base + e->offset : nullptr;
}

uint8_t GetVarType(std::string_view name) {
  // Any dotted name is reported as a bit (3) without being looked up.
  if (name.find('.') != std::string_view::npos) return 3;
  CheckReload();
  const GlobalVarEntry* e = FindEntry(name);
  if (!e) return 18;
  switch (const uint8_t t = e->type & 0x7F) {
    case 3: case 17: return 3;
    case 25: return 5;  // the store reads it as a Real
    case 4: case 5: case 7: case 9: case 20: case 23: case 24: case 26: return t;
    default: return 18;
  }
}

bool GetVarBitAddress(std::string_view name, void*& address, int32_t& bit) {
  const TVarDemande* d = ResolveBit(name);
  if (!d) return false;
  address = S().base + d->offset;
  bit = d->bit;
  return true;
}

namespace {

// The variable's value as a text, a flag or a bit as `on` or `off`.
std::string VarText(std::string_view name, const char* on, const char* off) {
  // A dotted name always goes through the bit path.
  if (name.find('.') != std::string_view::npos) return GetVarBit(name) ? on : off;
  Store& s = S();
  if (!s.base) return {};
  // A name already cached is formatted by its cached kind, which may differ from its table type.
  if (auto it = s.cache.find(Upper(name)); it != s.cache.end()) {
    const TVarDemande& d = it->second;
    uint8_t buf[256];
    CopyOut(d, buf, sizeof buf);
    switch (d.kind) {
      case kByteFlag: case kBitOfLong: case kBitOfWord: case kBitOfByte: return buf[0] ? on : off;
      case kByte: return std::to_string(buf[0]);
      case kLong: { int32_t v; std::memcpy(&v, buf, 4); return std::to_string(v); }
      case kWord: { uint16_t v; std::memcpy(&v, buf, 2); return std::to_string(v); }
      case kString: return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
      case kReal: { long double v = 0; std::memcpy(&v, buf, 10); return RealToText(v); }
      case kSingle: { float v; std::memcpy(&v, buf, 4); return RealToText(v); }
      case kDouble: { double v; std::memcpy(&v, buf, 8); return RealToText(v); }
    }
  }
  CheckReload();
  const GlobalVarEntry* e = FindEntry(name);
  if (!e) return {};
  switch (e->type & 0x7F) {
    // Types 3 and 17 are flags; GetVarBit reads them through ResolveBit as a single byte.
    case 3: case 17: return GetVarBit(name) ? on : off;
    case 4: return std::to_string(GetVarLong(name));
    case 5: return RealToText(GetVarReal(name));
    case 7: return std::to_string(GetVarByte(name));
    case 9: return GetVarString(name);
    case 20: return std::to_string(GetVarWord(name));
    case 24: return RealToText(GetVarSingle(name));
    case 26: return RealToText(GetVarDouble(name));
    default: return {};
  }
}

}  // namespace

std::string GetVarAsText(std::string_view name) { return VarText(name, "True", "False"); }

std::string GetVarAsNumberText(std::string_view name) { return VarText(name, "1", "0"); }

void SetVarFromText(std::string_view name, std::string_view text) {
  const char first = text.empty() ? '\0' : AnsiUpperChar(text[0]);
  // Only a text starting with "F" or "0" (in either letter case) is false; an empty text is true.
  const bool flag = !(first == 'F' || first == '0');
  if (name.find('.') != std::string_view::npos) {
    SetVarBit(name, flag);
    return;
  }
  if (!S().base) return;
  CheckReload();
  const GlobalVarEntry* e = FindEntry(name);
  if (!e) return;
  double r = 0;
  switch (e->type & 0x7F) {
    case 3: case 17: SetVarBit(name, flag); break;
    // An integer parsed whole is cast to the variable's width: 300 stored into a Byte gives 44. A
    // text that does not parse leaves the variable unchanged.
    case 4: if (const auto i = kov::WholeStrToInt64(text)) SetVarLong(name, static_cast<int32_t>(*i)); break;
    case 7: if (const auto i = kov::WholeStrToInt64(text)) SetVarByte(name, static_cast<uint8_t>(*i)); break;
    case 20: if (const auto i = kov::WholeStrToInt64(text)) SetVarWord(name, static_cast<uint16_t>(*i)); break;
    // Surrounding blanks are dropped, and the text must use "." as the decimal separator.
    case 5: if (TryStrToFloatDot(ClearBlanks(text), r)) SetVarReal(name, r); break;
    case 24: if (TryStrToFloatDot(ClearBlanks(text), r)) SetVarSingle(name, r); break;
    case 26: if (TryStrToFloatDot(ClearBlanks(text), r)) SetVarDouble(name, r); break;
    case 9: SetVarString(name, text.substr(0, 255)); break;
    default: break;
  }
}

// Finds the last table entry that starts at or below addrRequested and moves addrRequested to that
// entry's start. It returns the entry's offset, puts the entry's type into the low byte of
// retVarType, and returns the element width. With entries at offsets 0 (Integer) and 4 (Real), an
// address of base + 6 gives offset 4 and length 10.
int32_t GetVarLen(int32_t& addrRequested, int32_t& retAddrStartVar, int32_t& retVarType) {
  Store& s = S();
  if (!s.base || s.table.empty()) return 0;
  const auto addrOf = [&](const GlobalVarEntry& e) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(s.base + e.offset));
  };
  // Offsets never decrease along the table, so the first greater address is a bound search.
  const auto it = std::upper_bound(s.table.begin(), s.table.end(), addrRequested,
                                   [&](int32_t a, const GlobalVarEntry& e) { return a < addrOf(e); });
  if (it == s.table.begin()) return 0;  // below the first variable
  const GlobalVarEntry& e = *(it - 1);
  addrRequested = addrOf(e);
  retAddrStartVar = static_cast<int32_t>(e.offset);
  // The upper bytes of retVarType are kept as the caller passed them.
  retVarType = (retVarType & ~0xFF) | e.type;
  switch (e.type) {
    case 4: case 23: case 24: return 4;
    case 5: return 10;
    case 9: return 256;
    case 20: return 2;
    case 26: return 8;
    default: return 1;
  }
}
