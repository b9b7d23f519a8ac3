#include "scriptlib/core/loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/showmessage.h"
#include "platform/events/messages.h"
#include "platform/controls/forms.h"
#include "platform/system/hostreport.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/globalvars.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/embedded_files.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/registration.h"

namespace {

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool SameNoCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// The unit name of a file: its name part up to the first dot, upper case.
std::string UnitNameOf(std::string_view fileName) {
  std::string name = ExtractFileName(fileName);
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return Upper(name);
}

// Tolerant integer reading: blanks, a sign, decimal digits or "$"/"0x" hex;
// reading stops at the first character that does not fit.
int64_t TolerantInteger(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * base + d;
    if (v > 0xFFFFFFFFFull) break;
  }
  return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Reals are written with "." whatever the locale.
long double RealOf(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The initial value of an entry, written within its size.
void WriteInitialValue(uint8_t* at, const QpuVariable& v) {
  uint32_t size = v.DataBytes();
  auto put = [&](const void* bytes, uint32_t n) { std::memcpy(at, bytes, std::min(n, size)); };
  switch (v.typeCode) {
    case stStringConst:
    case stString: {
      if (size == 0) return;
      size_t n = std::min<size_t>({v.value.size(), 255, size - 1});
      at[0] = static_cast<uint8_t>(n);
      std::memcpy(at + 1, v.value.data(), n);
      return;
    }
    case stRealConst:
    case stReal: {
      long double r = RealOf(v.value);
      put(&r, 10);
      return;
    }
    case stDouble: {
      double d = static_cast<double>(RealOf(v.value));
      put(&d, 8);
      return;
    }
    case stSingle: {
      float f = static_cast<float>(RealOf(v.value));
      put(&f, 4);
      return;
    }
    case stIntConst:
    case stInteger:
    case stByte:
    case stWord:
    case stColor: {  // a colour's value text is an integer like the others
      uint32_t i = static_cast<uint32_t>(TolerantInteger(v.value));
      put(&i, 4);
      return;
    }
    case stBoolean: {
      uint8_t b = (Upper(v.value) == "TRUE" || v.value == "1") ? 1 : 0;
      put(&b, 1);
      return;
    }
    case stChar: {  // the character itself
      uint8_t b = v.value.size() == 1 ? static_cast<uint8_t>(v.value[0]) : 0;
      put(&b, 1);
      return;
    }
    case stArray:
    case stRecord:
      std::memset(at, 0, size);
      return;
    default:
      return;
  }
}

// The file names a script's library name may stand for, in the order tried.
std::vector<std::string> LibraryFileNames(const std::string& library) {
  std::string name = ExtractFileName(library);
  std::string ext = ExtractFileExt(name);
  std::string base = name.substr(0, name.size() - ext.size());
  std::vector<std::string> names{name};
  if (SameNoCase(ext, ".dll")) names.push_back(base + ".so");
  names.push_back("lib" + base + ".so");
  return names;
}

ScriptLoader* activeLoader = nullptr;

// The one Windows system library a unit may import from, and the two of its
// routines it may: a message sent or posted to a window of this program, so
// that a unit drives a control by its window handle. They are called as
// compiled code calls outside libraries (stdcall, the stack only 4-aligned,
// the x87 registers possibly in use and the script's control word loaded):
// the x87 state is put aside around the platform's work, and nothing raised
// there reaches compiled code. A handle that is no window of the program
// gives 0 and does nothing.
constexpr std::string_view kSystemMessageLibrary = "user32.dll";

struct alignas(4) SavedX87 {
  uint8_t bytes[108];
};

template <class Body>
int32_t OutsideCompiledCode(Body body) {
  SavedX87 fpu;
  asm volatile("cld\n\tfnsave %0" : "=m"(fpu));
  int32_t result = 0;
  try {
    result = body();
  } catch (...) {
    result = 0;
  }
  asm volatile("frstor %0" : : "m"(fpu));
  return result;
}

__attribute__((stdcall, force_align_arg_pointer)) int32_t UnitSendMessageA(uint32_t h, uint32_t msg,
                                                                                     uint32_t w, int32_t l) {
  return OutsideCompiledCode([&] { return h && IsWindow(h) ? SendMessage(h, msg, w, l) : 0; });
}

__attribute__((stdcall, force_align_arg_pointer)) int32_t UnitPostMessageA(uint32_t h, uint32_t msg,
                                                                                     uint32_t w, int32_t l) {
  return OutsideCompiledCode([&] { return h && IsWindow(h) ? PostMessage(h, msg, w, l) : 0; });
}

// The length of the instance block that starts at offset (the init block
// with GETMEM, the exit block with FREEMEM), or 0 when no such block starts
// there. The compiler lays each out one way: per instance of the unit's own
// MOV EAX,instance; MOV EDX,size; CALL [helper], an array's element pointers
// set up after its GETMEM, then RET. Its operands are fix-ups, so a damaged
// entry that points anywhere else in the code, or past the block's first
// instance, finds no block.
uint32_t InstanceBlockLength(const QpuUnit& unit, uint32_t offset, std::string_view helper) {
  const auto instances = std::count_if(unit.variables.begin(), unit.variables.end(), [](const QpuVariable& v) {
    return v.typeCode == stObject || (v.typeCode == stArray && v.elementType == stObject);
  });
  const std::vector<uint8_t>& code = unit.code;
  auto varAt = [&](uint32_t at) {
    return std::any_of(unit.varFixups.begin(), unit.varFixups.end(),
                       [&](const QpuVarFixup& f) { return f.codeOffset == at; });
  };
  auto helperAt = [&](uint32_t at) {
    return std::any_of(unit.routineFixups.begin(), unit.routineFixups.end(), [&](const QpuRoutineFixup& f) {
      return f.codeOffset == at && Upper(f.name.substr(0, f.name.find(' '))) == helper;
    });
  };
  auto bytes = [&](uint32_t at, std::initializer_list<uint8_t> b) {
    if (uint64_t{at} + b.size() > code.size()) return false;
    return std::equal(b.begin(), b.end(), code.begin() + at);
  };
  constexpr uint32_t kCall = 16, kArraySetUp = 25;
  uint32_t at = offset;
  long found = 0;
  for (; bytes(at, {0xB8}) && varAt(at + 1) && bytes(at + 5, {0xBA}) && bytes(at + 10, {0xFF, 0x15}) &&
         helperAt(at + 12);
       ++found) {
    at += kCall;
    if (helper == "GETMEM" && bytes(at, {0xBE}) && varAt(at + 1) && bytes(at + 5, {0x8B, 0x06, 0xB9}) &&
        bytes(at + 12, {0x05}) && bytes(at + 17, {0x83, 0xC6, 0x04, 0x89, 0x06, 0x49, 0x75, 0xF3}))
      at += kArraySetUp;
  }
  return found > 0 && found == instances && bytes(at, {0xC3}) ? at + 1 - offset : 0;
}

// The size of a value of a simple type; 0 for the others.
uint32_t SimpleTypeSize(uint8_t typeCode) {
  switch (typeCode) {
    case stBoolean: case stChar: case stByte: return 1;
    case stWord: return 2;
    case stInteger: case stColor: case stSingle: return 4;
    case stDouble: return 8;
    case stReal: return 10;
    case stString: return 256;
    default: return 0;
  }
}

// What a variable entry's own fields contradict, or "".
std::string VariableContradiction(const QpuVariable& v) {
  const std::string name = "variable " + v.name + ": ";
  if (v.typeCode != stArray) {
    const bool noElement = v.elementType == 0 || v.elementType == stNone;
    if (!noElement || v.elementSize || v.lowBound || v.highBound) return name + "array fields on no array";
  } else {
    const int64_t count = int64_t{v.highBound} - v.lowBound + 1;
    const uint32_t element = v.elementType == stObject ? 4 : SimpleTypeSize(v.elementType);
    if (count < 1 || v.elementSize == 0 || (element && v.elementSize != element) ||
        (!element && v.elementType != stRecord) || uint64_t(count) * v.elementSize != v.size)
      return name + "array fields disagree";
    return {};
  }
  uint32_t size;
  switch (v.typeCode) {
    case stRealConst: size = 10; break;
    case stIntConst: case stObject: size = 4; break;
    case stStringConst:  // a literal takes its text and more, a named constant a String
      if (v.size < std::min<size_t>(v.value.size(), 255) + 1) return name + "wrong size";
      return {};
    case stIntBool:
      if (v.size != 4 && v.size != 8) return name + "wrong size";
      return {};
    case stRecord:
      if (v.size == 0) return name + "wrong size";
      return {};
    default:
      size = SimpleTypeSize(v.typeCode);
      if (!size) return name + "unknown type";
  }
  return v.size == size ? std::string() : name + "wrong size";
}

bool EndsRoutine(const std::vector<uint8_t>& code, uint32_t at) {
  return (at >= 1 && code[at - 1] == 0xC3) || (at >= 3 && code[at - 3] == 0xC2);
}

// What a unit's tables contradict, of each other or of the code they
// describe, or "". The compiler lays the code out as its routines, each
// ending in a return, then the init block, the main block and the exit
// block; each fix-up patches an operand of its own.
std::string UnitContradiction(const QpuUnit& unit) {
  for (const QpuVariable& v : unit.variables)
    if (std::string why = VariableContradiction(v); !why.empty()) return why;
  if (unit.dataSize != QpuDataSize(unit)) return "the data size disagrees with the variables and routines";
  const std::vector<uint8_t>& code = unit.code;
  const uint32_t codeSize = static_cast<uint32_t>(code.size());
  if (codeSize && !EndsRoutine(code, codeSize)) return "the code does not end with a block's end";
  // Operands: each fix-up's 4 bytes are its own, and no entry starts in them.
  std::vector<uint32_t> operands;
  for (const QpuVarFixup& f : unit.varFixups) operands.push_back(f.codeOffset);
  for (const QpuRoutineFixup& f : unit.routineFixups) operands.push_back(f.codeOffset);
  std::sort(operands.begin(), operands.end());
  for (size_t i = 1; i < operands.size(); ++i)
    if (uint64_t{operands[i - 1]} + 4 > operands[i]) return "two fix-ups share code bytes";
  std::vector<uint32_t> starts;
  for (const QpuRoutine& r : unit.routines)
    if (!r.IsExternal()) starts.push_back(r.codeOffset);
  for (int32_t e : {unit.initEntry, unit.mainEntry, unit.exitEntry})
    if (QpuHasEntry(e)) starts.push_back(static_cast<uint32_t>(e));
  for (uint32_t start : starts) {
    auto after = std::upper_bound(operands.begin(), operands.end(), start);
    if (after != operands.begin() && uint64_t{*(after - 1)} + 4 > start) return "an entry starts in a fix-up";
  }
  // Past the last routine's start, the main block starts where a routine
  // (or the init block) ends. It ends with a return where the exit block
  // or the code begins.
  if (QpuHasEntry(unit.mainEntry)) {
    const auto main = static_cast<uint32_t>(unit.mainEntry);
    if (main >= codeSize) return "an entry lies outside the code";
    const bool last = std::none_of(unit.routines.begin(), unit.routines.end(), [main](const QpuRoutine& r) {
      return !r.IsExternal() && r.codeOffset >= main;
    });
    if (last && main && !EndsRoutine(code, main)) return "an entry lies inside a routine";
    // (An exit entry before it is refused with the instance blocks.)
    const auto exit = static_cast<uint32_t>(unit.exitEntry);
    const uint32_t end = QpuHasEntry(unit.exitEntry) && exit > main && exit <= codeSize ? exit : codeSize;
    if (code[end - 1] != 0xC3) return "an entry starts no block of the unit";
  }
  return {};
}

size_t PageRound(uint64_t n) {
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return static_cast<size_t>((n + page - 1) / page * page);
}

}  // namespace

ScriptLoader* ActiveScriptLoader() { return activeLoader; }

ScriptLoader::ScriptLoader() {
  activeLoader = this;
  ModulesFolder = ProgramFolder() + "/Modules";
  LibraryFolder = ExtractFilePath(ExcludeTrailingPathDelimiter(ProgramFolder())) + "lib\\kovant";
  AttachRuntimeEntries();
  RegisterCompilerHelpers([this](std::string_view name, uint8_t, RoutineEntry address, uint8_t, int32_t) {
    AddRoutine(name, NewSlot(address), "SYSTEM");
  });
  RegisterSystemRoutines([this](std::string_view name, uint8_t, RoutineEntry address, uint8_t, int32_t,
                                const uint8_t*, const uint8_t*, const std::string_view*, int32_t) {
    AddRoutine(name, NewSlot(address), "SYSTEM");
  });
  RegisterSystemVariables([this](std::string_view name, uint8_t typeCode, void* address) {
    AddVariable(name, static_cast<uint8_t*>(address), typeCode, stNone, 0, 0, 0, "SYSTEM");
  });
  StartBuiltinLibrary();
  privateGlobals_.assign(kGlobalAreaSize - 1, 0);
  globals_ = privateGlobals_.data();
  globalsSize_ = privateGlobals_.size();
  // The store's area when it is already open.
  if (GlobalVarsBase()) SetGlobalArea(GlobalVarsBase(), GlobalVarsCapacity());
}

ScriptLoader::~ScriptLoader() {
  if (activeLoader == this) activeLoader = nullptr;
  // Units are not unloaded at the end (their exit code does not run); only
  // their memory goes.
  for (auto& p : ProgRunList) {
    UnregisterCompiledCode(p->CodeStart);
    UnregisterScriptData(p->DataStart);
    if (p->block) munmap(p->block, p->blockSize);
  }
  for (auto& [size, block] : spareBlocks_) munmap(block, size);
}

void* ScriptLoader::TakeBlock(size_t size) {
  if (auto it = spareBlocks_.find(size); it != spareBlocks_.end()) {
    void* block = it->second;
    spareBlocks_.erase(it);
    spareBytes_ -= size;
    return block;
  }
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void ScriptLoader::GiveBackBlock(void* block, size_t size) {
  // Enough for the units of a reload; anything beyond goes back to the system.
  constexpr size_t kSpareLimit = 4u << 20;
  if (spareBytes_ + size > kSpareLimit) {
    munmap(block, size);
    return;
  }
  // A call through a pointer kept from the unloaded unit faults on hlt (a
  // one-byte instruction, so at any offset) instead of running stale code.
  std::memset(block, 0xF4, size);
  spareBlocks_.emplace(size, block);
  spareBytes_ += size;
}

void ScriptLoader::SetGlobalArea(uint8_t* variables, size_t size) {
  globals_ = variables;
  globalsSize_ = size;
}

bool ScriptLoader::MapSharedGlobalArea() {
  if (!MapPlcVarArea()) return false;
  SetGlobalArea(GlobalVarsBase(), GlobalVarsCapacity());
  return true;
}

bool ScriptLoader::BeginLoaderBusy() {
  if (LoaderBusy.exchange(1)) return false;  // an outer load or unload holds it
  // An executor on this thread is the one that called in: it cannot run
  // tasks while its task loads or unloads units, so there is nothing to wait for.
  while (ExecutorBusy && executorThread_.load() != std::this_thread::get_id())
    std::this_thread::yield();
  return true;
}

void ScriptLoader::EndLoaderBusy(bool began) {
  if (began) LoaderBusy = 0;
}

bool ScriptLoader::BeginExecutorBusy() {
  if (LoaderBusy) return false;
  executorThread_ = std::this_thread::get_id();
  ExecutorBusy = 1;
  if (LoaderBusy) {  // a load started meanwhile on another thread: it goes first
    EndExecutorBusy();
    return false;
  }
  return true;
}

void ScriptLoader::EndExecutorBusy() {
  ExecutorBusy = 0;
  executorThread_ = std::thread::id{};
}

RoutineEntry ScriptLoader::BindExternalRoutine(const std::string& library, const std::string& entry,
                                               const std::string& unitFolder) {
  if (SameNoCase(ExtractFileName(library), kSystemMessageLibrary)) {
    if (entry == "SendMessageA") return reinterpret_cast<RoutineEntry>(&UnitSendMessageA);
    if (entry == "PostMessageA") return reinterpret_cast<RoutineEntry>(&UnitPostMessageA);
    // Anything else of it is looked for nowhere, as for every system library.
    if (LoaderLastError.empty()) SetError(library + " Not Found [The specified module could not be found.]");
    return nullptr;
  }
  std::vector<std::string> folders;
  std::string own = ExcludeTrailingPathDelimiter(ExtractFilePath(library));
  if (!own.empty()) {
    // A name with a folder is looked for there only; a relative folder
    // counts from the unit's.
    bool absolute = own[0] == '\\' || own[0] == '/' || (own.size() > 1 && own[1] == ':');
    folders.push_back(absolute || unitFolder.empty() ? own : unitFolder + "\\" + own);
  } else {
    if (!unitFolder.empty()) folders.push_back(unitFolder);
    folders.push_back(ProgramFolder());
    folders.push_back(LibraryFolder);
    folders.push_back(ModulesFolder);
  }
  void* module = nullptr;
  std::string why = "The specified module could not be found.";
  for (const std::string& folder : folders) {
    for (const std::string& name : LibraryFileNames(library)) {
      std::string path = HostPath(IncludeTrailingPathDelimiter(folder) + name);
      if (path.empty() || !FileExists(SystemPath(path))) continue;
      // The dynamic loader opens the file itself: a pipe there would hold
      // it for ever, so the name goes through the files' door first.
      if (!IsRegularHostFile(path, kNoSizeBound)) {
        why = path + " " + WholeFileError(GetLastError(), kNoSizeBound);
        continue;
      }
      if (auto it = libraries_.find(path); it != libraries_.end()) {
        module = it->second;
      } else if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        module = h;
        libraries_[path] = h;
        if (std::find(LibraryHandles.begin(), LibraryHandles.end(), h) == LibraryHandles.end())
          LibraryHandles.push_back(h);
      } else if (const char* e = dlerror()) {
        why = e;
      }
      if (module) break;
    }
    if (module) break;
  }
  if (!module) {
    if (LoaderLastError.empty()) SetError(library + " Not Found" + " [" + why + "]");
    return nullptr;
  }
  void* address = dlsym(module, entry.c_str());
  if (!address) {
    if (LoaderLastError.empty()) SetError(entry + " Not Found");
    return nullptr;
  }
  return reinterpret_cast<RoutineEntry>(address);
}

double ScriptLoader::ReadUnitStamp(const std::string& fileName) {
  QpuUnit unit;
  QpuReadResult r = ReadQpuFile(HostPath(fileName), unit, QpuReadStage::Variables);
  if (r.status == QpuReadStatus::BadMagic) return 0;
  return unit.stamp;
}

void ScriptLoader::ReloadAllUnits(const std::string& folder, const std::string& name) {
  auto fileOf = [&](const std::string& n) { return folder.empty() ? n + ".Qpu" : folder + "\\" + n + ".Qpu"; };
  std::vector<std::string> files{fileOf(name)};
  // A program in use is not unloaded, so it is not loaded again either.
  for (auto& p : ProgRunList)
    if (!p->UnitFlag && !UnitInUse(p.get())) files.push_back(fileOf(p->Name));
  bool outer = !reloading_;
  reloading_ = true;
  UnloadAllUnits();
  std::string firstError;
  for (const std::string& f : files) {
    LoadQpuFile(f);
    if (firstError.empty()) firstError = LoaderLastError;
  }
  if (LoaderLastError.empty()) LoaderLastError = firstError;
  if (outer) reloading_ = false;
}

void ScriptLoader::WriteAddressFilesOf(const std::string& folder, const TProgRun& prog) {
  std::string base = folder.empty() ? prog.Name : folder + "\\" + prog.Name;
  uint32_t code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(prog.CodeStart));
  std::string vad(4, '\0');
  std::memcpy(vad.data(), &code, 4);
  std::string vid;
  for (const LoadedVariable& v : prog.Variables) {
    vid += v.entry.name + "=" + std::to_string(reinterpret_cast<uintptr_t>(v.address)) + "=" +
           std::to_string(v.entry.typeCode) + "=" + std::to_string(v.entry.elementType) + "=" +
           v.entry.typeName + "\r\n";
  }
  DeleteFile(base + ".VAD");
  DeleteFile(base + ".VID");
  SaveFileAtomic(base + ".VAD", vad);
  SaveFileAtomic(base + ".VID", vid);
}

RoutineEntry* ScriptLoader::NewSlot(RoutineEntry entry) {
  slots_.push_back(entry);
  return &slots_.back();
}

void ScriptLoader::AddSystemRoutine(std::string_view name, RoutineEntry entry) {
  AddRoutine(name, NewSlot(entry), "SYSTEM");
}

void ScriptLoader::SetError(std::string text) {
  if (text.size() > 255) text.resize(255);
  LoaderLastError = std::move(text);
}

TProgRun* ScriptLoader::FindProgram(std::string_view text) {
  int i = FindProgramIndex(text);
  return i < 0 ? nullptr : ProgRunList[static_cast<size_t>(i)].get();
}

int ScriptLoader::FindProgramIndex(std::string_view text) const {
  std::string name = UnitNameOf(text);
  for (size_t i = 0; i < ProgRunList.size(); ++i)
    if (ProgRunList[i]->Name == name) return static_cast<int>(i);
  return -1;
}

template <class List>
const typename List::value_type* ScriptLoader::LastNamed(const List& list, NameIndex& index,
                                                        const std::string& name) const {
  for (; index.covered < list.size(); ++index.covered) index.at[list[index.covered].Name].push_back(index.covered);
  auto it = index.at.find(name);
  return it == index.at.end() ? nullptr : &list[it->second.back()];
}

template <class List>
void ScriptLoader::EraseUnitEntries(List& list, NameIndex& index, const std::string& unit) {
  size_t first = 0;
  while (first < list.size() && list[first].Unit != unit) ++first;
  if (first == list.size()) return;
  // A unit's entries stand together near the end: the index loses only
  // what lies from its first one on, and picks up the rest again.
  for (size_t i = first; i < std::min(index.covered, list.size()); ++i) {
    auto it = index.at.find(list[i].Name);
    if (it == index.at.end()) continue;
    while (!it->second.empty() && it->second.back() >= first) it->second.pop_back();
    if (it->second.empty()) index.at.erase(it);
  }
  index.covered = std::min(index.covered, first);
  std::erase_if(list, [&](const typename List::value_type& e) { return e.Unit == unit; });
}

const TVarRun* ScriptLoader::FindVariable(std::string_view text) const {
  size_t blank = text.find(' ');
  std::string_view name = text.substr(0, blank);
  std::string unit = blank == std::string_view::npos ? std::string() : Upper(text.substr(blank + 1));
  if (!unit.empty())
    for (auto it = VarRunList.rbegin(); it != VarRunList.rend(); ++it)
      if (it->Name == name && it->Unit == unit) return &*it;
  return LastNamed(VarRunList, varIndex_, std::string(name));
}

const TFuncRun* ScriptLoader::FindRoutine(std::string_view text) const {
  size_t blank = text.find(' ');
  std::string name = Upper(text.substr(0, blank));
  std::string unit = blank == std::string_view::npos ? std::string() : Upper(text.substr(blank + 1));
  if (!unit.empty())
    for (auto it = FuncRunList.rbegin(); it != FuncRunList.rend(); ++it)
      if (it->Name == name && it->Unit == unit) return &*it;
  return LastNamed(FuncRunList, routineIndex_, name);
}

const LoadedRoutine* ScriptLoader::FindRoutineBySlot(const void* slot, const TProgRun** prog) const {
  for (const auto& p : ProgRunList)
    for (const LoadedRoutine& r : p->Routines)
      if (r.slot == slot) {
        if (prog) *prog = p.get();
        return &r;
      }
  return nullptr;
}

void ScriptLoader::AddVariable(std::string_view name, uint8_t* address, uint8_t typeCode,
                               uint8_t elementType, int32_t lowBound, int32_t highBound,
                               int32_t elementSize, std::string_view unit) {
  std::string u = Upper(unit);
  TVarRun v{std::string(name), typeCode, address, lowBound, highBound, elementType, elementSize, u};
  // A name not yet known needs no search for an entry to replace.
  if (!LastNamed(VarRunList, varIndex_, v.Name)) {
    VarRunList.push_back(std::move(v));
    return;
  }
  for (auto it = VarRunList.rbegin(); it != VarRunList.rend(); ++it)
    if (it->Name == name && it->Unit == u) {
      *it = std::move(v);
      return;
    }
  VarRunList.push_back(std::move(v));
}

void ScriptLoader::AddRoutine(std::string_view name, RoutineEntry* slot, std::string_view unit) {
  FuncRunList.push_back({Upper(name), slot, Upper(unit)});
}

bool ScriptLoader::CallEntry(RoutineEntry entry, std::string* error) {
  std::string text;
  bool ok = CallCompiled(entry, &text);
  if (!ok) LastRunError = text;
  if (error) *error = text;
  return ok;
}

bool ScriptLoader::CallUnit(TProgRun& unit, RoutineEntry entry, UnitCallKind kind) {
  return !unit.Halted && CallUnitCode(entry, kind);
}

bool ScriptLoader::CallUnitCode(RoutineEntry entry, UnitCallKind kind, uint32_t eax, uint32_t edx,
                                std::string* error) {
  TProgRun* unit = UnitOfCode(reinterpret_cast<const void*>(entry));
  if (unit && unit->Halted) {
    if (error) error->clear();
    return false;
  }
  UnitCallObserver* observer = unit ? CallObserver : nullptr;
  if (observer) observer->CallStarting(*unit, kind);
  std::string text;
  const bool ok = CallCompiledWith(entry, eax, edx, &text);
  if (!ok) LastRunError = text;
  // A unit whose code runs is in use: nothing unloaded it meanwhile.
  if (observer) observer->CallEnded(*unit, kind, text);
  else if (!ok) ReportRunError(unit ? unit->Name : std::string("?"), text);
  if (error) *error = text;
  return ok;
}

void ScriptLoader::ReportRunError(const std::string& unit, const std::string& error) {
  // Repeats count by kind: a fault's text names its place after " at address ".
  const std::string kind = error.substr(0, error.find(" at address "));
  const uint64_t times = ++reportedErrors_[unit + '\n' + kind];
  uint64_t n = times;
  while (n % 10 == 0 && n > 1) n /= 10;
  if (n != 1) return;
  const std::string text = unit + ": run-time error: " +
                           (times == 1 ? error : kind + " (" + std::to_string(times) + " times)");
  if (!Application) return ReportToHost(text);
  try {
    throw std::runtime_error(text);
  } catch (...) {
    Application->HandleException(Application);
  }
}

namespace {

// A unit's files are extracted when the current folder holds a file named
// exactly as the unit, upper case, without folder or extension.
bool AsksForEmbeddedFiles(const std::string& unitName) {
  struct stat st {};
  return stat(AnsiUpperCase(unitName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The digest of a loaded unit's exported entry of that kind and name, as
// a compile against its file would have read it: the last of a name, but
// the first of a type's. Nothing when it exports none.
std::optional<uint32_t> ExportedEntryDigest(TProgRun& unit, uint8_t kind, const std::string& name) {
  auto& [variables, routines, types, equivalences] = unit.Exports;
  if (!unit.ExportsIndexed) {
    unit.ExportsIndexed = true;
    variables.reserve(unit.Variables.size());
    for (size_t i = 0; i < unit.Variables.size(); ++i)
      if (const QpuVariable& v = unit.Variables[i].entry; v.exported) variables.insert_or_assign(v.name, i);
    routines.reserve(unit.Routines.size());
    for (size_t i = 0; i < unit.Routines.size(); ++i)
      if (const QpuRoutine& r = unit.Routines[i].entry; r.exported) routines.insert_or_assign(r.name, i);
    for (size_t i = 0; i < unit.Types.size(); ++i) types.emplace(unit.Types[i].name, i);
    for (size_t i = 0; i < unit.Equivalences.size(); ++i)
      if (const QpuEquivalence& e = unit.Equivalences[i]; e.exported) equivalences.insert_or_assign(e.name, i);
  }
  const auto at = [&](const std::unordered_map<std::string, size_t>& index) -> std::optional<size_t> {
    const auto found = index.find(name);
    if (found == index.end()) return std::nullopt;
    return found->second;
  };
  std::optional<size_t> i;
  switch (kind) {
    case kQpuVariableEntry:
      if ((i = at(variables))) return QpuVariableDigest(unit.Variables[*i].entry, unit.Types);
      break;
    case kQpuRoutineEntry:
      if ((i = at(routines))) return QpuRoutineDigest(unit.Routines[*i].entry);
      break;
    case kQpuTypeEntry:
      if ((i = at(types))) return QpuTypeDigest(unit.Types[*i]);
      break;
    case kQpuEquivalenceEntry:
      if ((i = at(equivalences))) return QpuEquivalenceDigest(unit.Equivalences[*i]);
      break;
  }
  return std::nullopt;
}

}  // namespace

bool ScriptLoader::LoadQpuFile(const std::string& fileName) {
  loading_.clear();
  return LoadUnit(fileName);
}

bool ScriptLoader::LoadQpuFileAs(const std::string& fileName, const std::string& placeOf) {
  loading_.clear();
  return LoadUnit(fileName, &placeOf);
}

bool ScriptLoader::LoadUnit(const std::string& fileName, const std::string* placeOf) {
  SetError("File Not Found " + fileName);
  // The program's merged archive first, then the disk, then the Modules folder.
  // Only a regular file of a unit's size is read: a pipe would hold the
  // load up for ever, a device or a huge file eat the memory.
  std::string bytes;
  const auto missing = [] { return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND; };
  bool found = LoadMergedFile(fileName, bytes, kQpuMaxFileBytes);
  const bool inModules = !found && missing();
  if (inModules) found = LoadMergedFile(ModulesFolder + "\\" + fileName, bytes, kQpuMaxFileBytes);
  if (!found) {
    if (!missing()) SetError(fileName + " " + WholeFileError(GetLastError(), kQpuMaxFileBytes));
    return false;
  }
  // A copy is taken to lie where its original lies.
  const std::string& place = placeOf ? *placeOf : fileName;
  std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(place));
  // Libraries are looked for beside the unit file itself: a unit named by a
  // relative path lies in a folder of the current one, which is named in
  // full so that the search never depends on the current folder later on.
  std::string libraryFolder = folder;
  if (inModules && !placeOf)
    libraryFolder = ExcludeTrailingPathDelimiter(ExtractFilePath(ModulesFolder + "\\" + fileName));
  else if (!MergedFileExists(place))
    libraryFolder = ExcludeTrailingPathDelimiter(ExtractFilePath(ExpandFileName(place)));
  std::string unitName = UnitNameOf(fileName);
  LoaderLastError.clear();
  if (bytes.size() < kQpuMagicSize || std::memcmp(bytes.data(), kQpuMagic, kQpuMagicSize) != 0) {
    SetError(fileName + " " + " QPU Version incompatible");
    return false;
  }
  QpuUnit unit;
  QpuReadResult read =
      ReadQpuUnit(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), unit);
  if (!read.ok()) {
    SetError(fileName + " " + read.error);
    return true;
  }
  if (TProgRun* loaded = FindProgram(unitName); loaded && loaded->Stamp == unit.stamp) return true;
  if (unit.debugFlag && RefuseDebugUnits) {
    SetError("Loading Denied with debug Infos" + unitName);
    return true;
  }
  // Entries and fix-ups past the code are refused below, with the unit's
  // memory in hand.
  if (std::string why = UnitContradiction(unit); !why.empty()) {
    SetError(fileName + ": " + why);
    return true;
  }
  if (std::find(loading_.begin(), loading_.end(), unitName) != loading_.end()) {
    SetError("Circular unit reference " + unitName);
    return true;
  }
  if (ExtractEmbeddedFiles && unit.embeddedFlag && AsksForEmbeddedFiles(unitName)) {
    std::string error;
    const std::string& project = StoreProjectFolder();
    if (!::ExtractEmbeddedFiles(unit, project.empty() ? folder : project, error)) {
      SetError(fileName + ": " + error);
      return true;
    }
  }
  // The loaded copy goes, with the units that use it: never from under code
  // that runs it or a screen that holds it.
  if (TProgRun* old = FindProgram(unitName); old && UnitInUse(old)) {
    SetError(fileName + ": " + unitName + " is in use; its newer file is not loaded");
    return true;
  }
  const bool busy = BeginLoaderBusy();
  struct BusyEnd {
    ScriptLoader* l;
    bool began;
    ~BusyEnd() { l->EndLoaderBusy(began); }
  } busyEnd{this, busy};
  QPUNLOAD(unitName);
  // What the last runs of the units unloaded did (a load of their own that
  // failed) is not this load's error.
  LoaderLastError.clear();

  const bool globalUnit = unitName == "MVARGLOB";
  const uint32_t codeSize = static_cast<uint32_t>(unit.code.size());
  std::vector<uint32_t> globalOffsets;
  uint64_t variableBytes = 0;
  if (globalUnit) {
    variableBytes = LayoutUnitVariables(unit, globalOffsets);
    if (variableBytes + 4ull * unit.routines.size() > globalsSize_) {
      // The one error the loader shows. The unit is refused: nothing may be
      // written past the end of the area.
      ShowErrorBox("Error", "Global Variables too large 400 KBytes Maxi..");
      SetError("Global Variables too large 400 KBytes Maxi..");
      return true;
    }
  }
  uint64_t dataBytes = globalUnit ? 0 : std::max<uint64_t>(unit.dataSize, QpuLayoutSize(unit));
  if (dataBytes + codeSize > kMaxUnitBytes) {
    SetError(fileName + " is too large");
    return true;
  }
  // The global variables' initial values go into their area only while no
  // other process uses it: a program that joins an area in use (a running
  // engine's, an outside mapper's) keeps the values found there.
  const bool initialValues = !globalUnit || globals_ != GlobalVarsBase() || !GlobalVarsAreaUsedElsewhere();
  auto prog = std::make_unique<TProgRun>();
  prog->Name = unitName;
  prog->Stamp = unit.stamp;
  prog->Types = std::move(unit.types);
  prog->Equivalences = std::move(unit.equivalences);
  // The code starts on a page of its own: a variable stored on a page that
  // holds code makes the processor (or an emulator) throw away what it has
  // decoded of that page, at every store.
  uint64_t codeOffset = PageRound(dataBytes);
  prog->blockSize = PageRound(std::max<uint64_t>(codeOffset + codeSize, 1));
  void* block = TakeBlock(prog->blockSize);
  if (!block) {
    SetError(fileName + ": out of memory");
    return true;
  }
  // A block used before holds its last unit's data.
  std::memset(block, 0, globalUnit ? 0 : dataBytes);
  prog->block = block;
  prog->DataStart = globalUnit ? globals_ : static_cast<uint8_t*>(block);
  prog->DataSize = static_cast<uint32_t>(globalUnit ? globalsSize_ : dataBytes);
  prog->CodeStart = static_cast<uint8_t*>(block) + codeOffset;
  prog->CodeSize = codeSize;

  // Registrations of this unit are undone if its load fails.
  auto rollback = [&] {
    EraseUnitEntries(VarRunList, varIndex_, unitName);
    EraseUnitEntries(FuncRunList, routineIndex_, unitName);
    GiveBackBlock(prog->block, prog->blockSize);
    return true;
  };

  // Variables, then one slot per routine.
  struct OwnName {
    std::string name;
    uint8_t* address;
  };
  std::vector<OwnName> ownVariables;
  uint64_t cursor = 0;
  ownVariables.reserve(unit.variables.size());
  prog->Variables.reserve(unit.variables.size());
  for (size_t i = 0; i < unit.variables.size(); ++i) {
    QpuVariable& v = unit.variables[i];
    uint8_t* at = prog->DataStart + (globalUnit ? globalOffsets[i] : cursor);
    if (v.exported)
      AddVariable(v.name, at, v.typeCode, v.elementType, v.lowBound, v.highBound,
                  static_cast<int32_t>(v.elementSize), unitName);
    // The unit's own names, exported or not, come before any other unit's:
    // its code was compiled against them.
    ownVariables.push_back({v.name, at});
    if (initialValues) WriteInitialValue(at, v);
    prog->Variables.push_back({std::move(v), at});
    cursor += v.DataBytes();
  }
  if (globalUnit) cursor = variableBytes;
  struct OwnRoutine {
    std::string name;
    RoutineEntry* slot;
  };
  std::vector<OwnRoutine> ownRoutines;
  ownRoutines.reserve(unit.routines.size());
  prog->Routines.reserve(unit.routines.size());
  for (QpuRoutine& r : unit.routines) {
    auto* slot = reinterpret_cast<RoutineEntry*>(prog->DataStart + cursor);
    if (r.IsExternal()) {
      // A library or entry not found leaves the slot empty and the text set;
      // the load then goes on to report and ends without registering.
      SetSlotEntry(slot, BindExternalRoutine(r.libraryName, r.entryName.empty() ? r.name : r.entryName, libraryFolder));
    } else if (r.codeOffset >= codeSize) {
      SetError(fileName + ": routine " + r.name + " lies outside the code");
      return rollback();
    } else {
      SetSlotEntry(slot, reinterpret_cast<RoutineEntry>(prog->CodeStart + r.codeOffset));
    }
    if (r.exported) AddRoutine(r.name, slot, unitName);
    ownRoutines.push_back({r.name, slot});
    prog->Routines.push_back({std::move(r), slot});
    cursor += 4;
  }

  prog->Period = std::max<int32_t>(unit.period, 1);
  prog->UnitFlag = unit.unitFlag;
  loading_.push_back(unitName);
  for (const std::string& used : unit.usedUnits) {
    std::string name = Upper(used);
    prog->UsedUnits.push_back(name);
    if (name == unitName) continue;
    std::string usedFile = folder.empty() ? name + ".QPU" : folder + "/" + name + ".QPU";
    if (TProgRun* loaded = FindProgram(name)) {
      // A used unit whose file changed since it was loaded: everything is
      // loaded afresh, this unit with it.
      if (!reloading_ && FileExists(usedFile) && ReadUnitStamp(usedFile) != loaded->Stamp) {
        loading_.pop_back();
        rollback();
        if (UnitInUse(loaded)) {
          SetError(fileName + ": its used unit " + name + " has a newer file, and the loaded " + name +
                   " is in use");
        } else if (loading_.empty()) {
          ReloadAllUnits(folder, unitName);
        } else {
          SetError("Used unit " + name + " changed while " + unitName + " was loading");
        }
        return true;
      }
      continue;
    }
    if (LoaderLastError.empty()) LoadUnit(usedFile);
    if (!LoaderLastError.empty()) {
      loading_.pop_back();
      return rollback();
    }
  }
  loading_.pop_back();
  // Its code was compiled against the entries of its used units as they
  // were then: against another one it would call a routine with other
  // parameters or reach a variable of another type. Entries it does not
  // name may have come or changed. (A unit written without the list is
  // taken as it is.)
  for (const QpuUsedInterface& i : unit.usedInterfaces) {
    TProgRun* used = Upper(i.unit) == unitName ? nullptr : FindProgram(i.unit);
    if (!used) continue;
    for (const QpuUsedEntry& e : i.entries) {
      if (ExportedEntryDigest(*used, e.kind, e.name) == std::optional<uint32_t>(e.digest)) continue;
      SetError(unitName + " was compiled against another interface of " + used->Name + " (" + e.name +
               "); compile " + unitName + " again");
      return rollback();
    }
  }

  auto entry = [&](int32_t offset, RoutineEntry& out) {
    if (!QpuHasEntry(offset)) return true;
    if (static_cast<uint32_t>(offset) >= codeSize) return false;
    out = prog->CodeStart + offset;
    return true;
  };
  if (!entry(unit.initEntry, prog->InitEntry) || !entry(unit.mainEntry, prog->MainEntry) ||
      !entry(unit.exitEntry, prog->ExitEntry)) {
    SetError(fileName + ": an entry lies outside the code");
    return rollback();
  }
  // The entry blocks follow the routines' code. An entry between two
  // routine starts would run from the middle of the first routine, where no
  // instruction need begin.
  std::vector<uint32_t> starts;
  for (const LoadedRoutine& r : prog->Routines)
    if (!r.entry.IsExternal()) starts.push_back(r.entry.codeOffset);
  std::sort(starts.begin(), starts.end());
  for (int32_t offset : {unit.initEntry, unit.mainEntry, unit.exitEntry}) {
    if (!QpuHasEntry(offset)) continue;
    const auto next = std::upper_bound(starts.begin(), starts.end(), static_cast<uint32_t>(offset));
    if (next != starts.begin() && next != starts.end() && *(next - 1) != static_cast<uint32_t>(offset)) {
      SetError(fileName + ": an entry lies inside a routine");
      return rollback();
    }
  }
  // The init and exit entries start the instance blocks, the init block
  // runs straight into the main block (or, without one, the exit block).
  if (QpuHasEntry(unit.initEntry) || QpuHasEntry(unit.exitEntry)) {
    const uint32_t init = QpuHasEntry(unit.initEntry)
                              ? InstanceBlockLength(unit, static_cast<uint32_t>(unit.initEntry), "GETMEM") : 1;
    const uint32_t exit = QpuHasEntry(unit.exitEntry)
                              ? InstanceBlockLength(unit, static_cast<uint32_t>(unit.exitEntry), "FREEMEM") : 1;
    const int32_t next = QpuHasEntry(unit.mainEntry) ? unit.mainEntry : unit.exitEntry;
    if (!init || !exit ||
        (QpuHasEntry(unit.initEntry) && QpuHasEntry(next) && unit.initEntry + static_cast<int32_t>(init) != next)) {
      SetError(fileName + ": an entry starts no block of the unit");
      return rollback();
    }
  }
  if (codeSize) std::memcpy(prog->CodeStart, unit.code.data(), codeSize);

  auto patch = [&](uint32_t offset, uint32_t value) {
    std::memcpy(prog->CodeStart + offset, &value, 4);
  };
  // The unit's own names first (the last of a name wins), then the
  // registries; each name is looked up once.
  std::unordered_map<std::string, uint8_t*> varIndex(2 * ownVariables.size() + 16);
  for (const OwnName& o : ownVariables) varIndex.insert_or_assign(o.name, o.address);
  std::unordered_map<std::string, RoutineEntry*> routineIndex(2 * ownRoutines.size() + 16);
  for (const OwnRoutine& o : ownRoutines) routineIndex.insert_or_assign(Upper(o.name), o.slot);
  for (const QpuVarFixup& f : unit.varFixups) {
    if (uint64_t{f.codeOffset} + 4 > codeSize) {
      SetError(fileName + ": a fix-up lies outside the code");
      return rollback();
    }
    auto known = varIndex.find(f.name);
    if (known == varIndex.end()) {
      uint8_t* address = nullptr;
      if (f.name == kQpuX87TrapsName) {
        address = const_cast<uint8_t*>(X87FaultsTrapFlag());  // only read
      } else if (const TVarRun* v = FindVariable(f.name)) {
        address = v->Address;
      }
      known = varIndex.emplace(f.name, address).first;
    }
    uint8_t* address = known->second;
    if (!address) {
      SetError("Variable Not Found " + f.name);
      continue;
    }
    // The addend reaches into the variable (a field, an element), never out
    // of the memory that holds it.
    const auto [from, to] = MemoryHolding(address, prog.get());
    const uint64_t target = reinterpret_cast<uintptr_t>(address) + int64_t{static_cast<int32_t>(f.addend)};
    if (from && (target < from || target > to)) {
      SetError(fileName + ": the addend of a fix-up of " + f.name + " leaves its memory");
      return rollback();
    }
    patch(f.codeOffset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)) + f.addend);
  }
  for (const QpuRoutineFixup& f : unit.routineFixups) {
    if (uint64_t{f.codeOffset} + 4 > codeSize) {
      SetError(fileName + ": a fix-up lies outside the code");
      return rollback();
    }
    // A call compiled against the unit's own routine goes to that routine,
    // even when a built-in has the same name.
    // Compiled names are upper case already; only others are copied.
    const bool lower = std::any_of(f.name.begin(), f.name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const std::string upper = lower ? Upper(f.name) : std::string();
    const std::string& key = lower ? upper : f.name;
    auto known = routineIndex.find(key);
    if (known == routineIndex.end()) {
      const TFuncRun* r = FindRoutine(key);
      known = routineIndex.emplace(key, r ? r->Slot : nullptr).first;
    }
    RoutineEntry* slot = known->second;
    if (!slot) {
      SetError("Function Not Found " + Upper(f.name));
      continue;
    }
    patch(f.codeOffset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)));
  }
  if (!LoaderLastError.empty()) return rollback();

  TProgRun* p = prog.get();
  ProgRunList.push_back(std::move(prog));
  std::erase(RunList, p);
  if (!p->UnitFlag) RunList.push_back(p);
  RegisterCompiledCode(p->CodeStart, p->CodeSize, p->Name);
  RegisterScriptData(p->DataStart, p->DataSize);
  if (WriteAddressFiles) WriteAddressFilesOf(folder, *p);
  if (p->InitEntry) CallUnit(*p, p->InitEntry, UnitCallKind::Init);
  if (p->MainEntry && p->UnitFlag) CallUnit(*p, p->MainEntry, UnitCallKind::Main);
  return true;
}

std::pair<uint64_t, uint64_t> ScriptLoader::MemoryHolding(const uint8_t* address, const TProgRun* loading) const {
  auto in = [address](const uint8_t* start, uint64_t size) {
    return start && address >= start && address < start + size;
  };
  if (in(loading->DataStart, loading->DataSize))
    return {reinterpret_cast<uintptr_t>(loading->DataStart), reinterpret_cast<uintptr_t>(loading->DataStart) + loading->DataSize};
  for (const auto& p : ProgRunList)
    if (in(p->DataStart, p->DataSize))
      return {reinterpret_cast<uintptr_t>(p->DataStart), reinterpret_cast<uintptr_t>(p->DataStart) + p->DataSize};
  for (const BuiltinVariable& v : BuiltinVariables())
    if (in(static_cast<const uint8_t*>(v.address), v.size))
      return {reinterpret_cast<uintptr_t>(v.address), reinterpret_cast<uintptr_t>(v.address) + v.size};
  return {0, 0};
}

int ScriptLoader::QPUNLOAD(std::string_view name) {
  TProgRun* prog = FindProgram(name);
  // The units that use this one are not in use either: they would make it so.
  if (!prog || UnitInUse(prog)) return -1;
  const bool busy = BeginLoaderBusy();
  std::erase(RunList, prog);
  int index = FindProgramIndex(name);
  auto user = [&]() -> TProgRun* {
    for (auto it = ProgRunList.rbegin(); it != ProgRunList.rend(); ++it) {
      TProgRun* other = it->get();
      if (other != prog && std::any_of(other->UsedUnits.begin(), other->UsedUnits.end(),
                                       [&](const std::string& u) { return SameNoCase(u, prog->Name); }))
        return other;
    }
    return nullptr;
  };
  while (TProgRun* other = user()) {
    if (QPUNLOAD(std::string(other->Name)) < 0) {
      // A user that stays (its last run made it in use) keeps this unit.
      if (!prog->UnitFlag) RunList.push_back(prog);
      EndLoaderBusy(busy);
      return -1;
    }
  }
  if (!prog->UnitFlag && prog->MainEntry && !prog->Halted) {
    LibraryVars.END_PROG = 1;
    CallUnit(*prog, prog->MainEntry, UnitCallKind::LastRun);
    LibraryVars.END_PROG = 0;
  }
  if (prog->ExitEntry) CallUnit(*prog, prog->ExitEntry, UnitCallKind::Exit);
  FreeProgram(prog);
  EndLoaderBusy(busy);
  return index;
}

std::vector<const TProgRun*> ScriptLoader::UnitsInUse() {
  std::vector<const TProgRun*> users;
  auto add = [&](const TProgRun* p) {
    if (p && std::find(users.begin(), users.end(), p) == users.end()) users.push_back(p);
  };
  for (RoutineEntry e : RunningCompiledEntries()) add(UnitOfCode(reinterpret_cast<const void*>(e)));
  for (const auto& p : ProgRunList)
    if (p->Holders > 0) add(p.get());
  // Every unit such a unit uses, directly or not, is in use too.
  for (size_t i = 0; i < users.size(); ++i)
    for (const std::string& u : users[i]->UsedUnits) add(FindProgram(u));
  return users;
}

bool ScriptLoader::UnitInUse(const TProgRun* prog) {
  const std::vector<const TProgRun*> users = UnitsInUse();
  return std::find(users.begin(), users.end(), prog) != users.end();
}

TProgRun* ScriptLoader::UnitOfCode(const void* code) {
  const auto* at = static_cast<const uint8_t*>(code);
  for (const auto& p : ProgRunList)
    if (at >= p->CodeStart && at < p->CodeStart + p->CodeSize) return p.get();
  return nullptr;
}

void ScriptLoader::UnloadAllUnits() {
  const bool busy = BeginLoaderBusy();
  std::vector<std::string> names;
  for (auto& p : ProgRunList) names.push_back(p->Name);
  // A unit in use stays, and stays in RunList.
  for (const std::string& n : names) QPUNLOAD(n);
  EndLoaderBusy(busy);
}

void ScriptLoader::FreeProgram(TProgRun* prog) {
  std::string unit = prog->Name;
  EraseUnitEntries(VarRunList, varIndex_, unit);
  EraseUnitEntries(FuncRunList, routineIndex_, unit);
  UnregisterCompiledCode(prog->CodeStart);
  UnregisterScriptData(prog->DataStart);
  if (prog->block) GiveBackBlock(prog->block, prog->blockSize);
  std::erase_if(ProgRunList, [&](const std::unique_ptr<TProgRun>& p) { return p.get() == prog; });
}
