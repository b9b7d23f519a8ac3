// The compiled-unit loader: places a unit's data and code in executable
// memory, gives its variables their initial values, fills its routine slots,
// patches its two fix-up lists and runs its entries under the guard.
//
// Everything read from a unit file is bounded by the file: a short or lying
// unit (fix-ups or entries outside its code, absurd sizes, tables that
// contradict each other or the code they describe, an addend that leaves
// its variable's memory) is refused with a text in LoaderLastError and
// leaves nothing registered.
#pragma once
#include <cstddef>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <utility>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "compiler/front/registration.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/qpuformat.h"

struct TVarRun {
  std::string Name;
  uint8_t TypeCode = 0;
  uint8_t* Address = nullptr;
  int32_t LowBound = 0;
  int32_t HighBound = 0;
  uint8_t ElementType = stNone;
  int32_t ElementSize = 0;
  std::string Unit;
};

struct TFuncRun {
  std::string Name;
  RoutineEntry* Slot = nullptr;
  std::string Unit;
};

// One variable-table entry of a loaded unit and where it was placed.
struct LoadedVariable {
  QpuVariable entry;
  uint8_t* address = nullptr;
};

// A unit's routine slots follow its variables, so a slot may sit at any
// address: read and write it bytewise.
inline RoutineEntry SlotEntry(const void* slot) {
  RoutineEntry entry;
  std::memcpy(&entry, slot, sizeof entry);
  return entry;
}
inline void SetSlotEntry(void* slot, RoutineEntry entry) { std::memcpy(slot, &entry, sizeof entry); }

// One routine of a loaded unit and its slot in the unit's data.
struct LoadedRoutine {
  QpuRoutine entry;
  RoutineEntry* slot = nullptr;
};

struct TProgRun {
  std::string Name;
  double Stamp = 0;
  RoutineEntry InitEntry = nullptr;  // null: absent
  RoutineEntry MainEntry = nullptr;
  RoutineEntry ExitEntry = nullptr;
  uint8_t* CodeStart = nullptr;
  uint32_t CodeSize = 0;
  uint8_t* DataStart = nullptr;
  uint32_t DataSize = 0;
  uint8_t State = 0;
  std::vector<std::string> UsedUnits;
  uint8_t UnitFlag = 0;
  int32_t Period = 1;
  uint8_t LoadedByScript = 0;
  // What holds the unit besides running code: a screen whose cycle runs it
  // (a numbered copy of a screen). While anything holds it, it is in use and
  // never unloaded.
  int Holders = 0;
  // Stopped for good by the program that runs the units (a run far past its
  // time limit): none of its code is called again, not even on unloading.
  bool Halted = false;
  // The task executor's bookkeeping: whether the task has had its first
  // run, and the tick at which the next one is due.
  bool Started = false;
  uint32_t NextDue = 0;
  // Every variable of the unit, exported or not, in file order.
  std::vector<LoadedVariable> Variables;
  // Every routine of the unit, exported or not, in file order.
  std::vector<LoadedRoutine> Routines;
  // Its type table and equivalences, and its exported entries by kind and
  // name (the entry that imports and the registries take), indexed the
  // first time a unit compiled against it is checked.
  std::vector<QpuType> Types;
  std::vector<QpuEquivalence> Equivalences;
  // Per kind (variables, routines, types, equivalences), name to position.
  std::array<std::unordered_map<std::string, size_t>, 4> Exports;
  bool ExportsIndexed = false;

  void* block = nullptr;  // executable memory owned by the entry
  size_t blockSize = 0;
};

// The calls the loader and the task executor make into a unit's code, and a
// routine of it that something else calls (a hook, a screen's cycle).
enum class UnitCallKind : uint8_t { Init, Main, Run, LastRun, Exit, Routine };

// What a program that runs units (the engine) learns of each of those
// calls, on the thread that makes it: before it starts, and its end with
// the error text of an aborted call (empty when it ran through).
class UnitCallObserver {
 public:
  virtual ~UnitCallObserver() = default;
  virtual void CallStarting(const TProgRun& unit, UnitCallKind kind) = 0;
  virtual void CallEnded(TProgRun& unit, UnitCallKind kind, const std::string& error) = 0;
};

class ScriptLoader;
// The loader the task built-ins act on: the one constructed last and still alive.
ScriptLoader* ActiveScriptLoader();

class ScriptLoader {
 public:
  static constexpr size_t kGlobalAreaSize = 400000;
  // Refused beyond this: no script unit comes near it.
  static constexpr uint64_t kMaxUnitBytes = 64u << 20;

  // Registers the helpers, built-ins and system variables under "SYSTEM".
  ScriptLoader();
  ~ScriptLoader();
  ScriptLoader(const ScriptLoader&) = delete;
  ScriptLoader& operator=(const ScriptLoader&) = delete;

  // Loads a unit with its used units, registers it and starts it (init,
  // then main for a UNIT). True as soon as the file was opened and is a
  // compiled unit; success is an empty LoaderLastError.
  bool LoadQpuFile(const std::string& fileName);
  // The same for a copy of the unit file placeOf: its used units and
  // libraries are looked for where those of placeOf would be.
  bool LoadQpuFileAs(const std::string& fileName, const std::string& placeOf);
  // Unloads a unit after the units that use it: a PROGRAM's last cycle with
  // END_PROG set, then its exit entry. The unit's index before, or -1.
  int QPUNLOAD(std::string_view name);
  void UnloadAllUnits();
  // A unit whose code runs on this thread (an entry of it under the guard),
  // that something holds (Holders), or that such a unit uses: unloading it
  // would pull code from under a caller. Nothing unloads or replaces a unit
  // in use: QPUNLOAD gives -1, UnloadAllUnits and reloads keep it, and a
  // newer file of it is refused with the reason in LoaderLastError.
  bool UnitInUse(const TProgRun* prog);

  // Unloads everything, then loads Folder\Name.Qpu and every loaded
  // PROGRAM again from Folder (units come back as their used units).
  void ReloadAllUnits(const std::string& folder, const std::string& name);
  // The stamp of a unit file; 0 when it cannot be read.
  double ReadUnitStamp(const std::string& fileName);
  // The entry of a routine of an outside library, found by the library's
  // file name (as written, then ".so" for ".dll", then "lib" + base + ".so",
  // letter case ignored) in the unit's folder, the program's folder, the
  // program's library folder and the Modules folder, never the current
  // folder. Null with the text in LoaderLastError (when it is still empty)
  // otherwise.
  RoutineEntry BindExternalRoutine(const std::string& library, const std::string& entry,
                                   const std::string& unitFolder = {});

  TProgRun* FindProgram(std::string_view text);
  int FindProgramIndex(std::string_view text) const;
  const TVarRun* FindVariable(std::string_view text) const;
  const TFuncRun* FindRoutine(std::string_view text) const;
  // The routine of a loaded unit whose slot is at that address (what ADDR
  // of a routine gives), or null; its unit in prog when asked.
  const LoadedRoutine* FindRoutineBySlot(const void* slot, const TProgRun** prog = nullptr) const;
  void AddVariable(std::string_view name, uint8_t* address, uint8_t typeCode, uint8_t elementType,
                   int32_t lowBound, int32_t highBound, int32_t elementSize, std::string_view unit);
  void AddRoutine(std::string_view name, RoutineEntry* slot, std::string_view unit);
  // A routine of the run time registered after start-up (a test's probe, a
  // late library): it gets a slot of its own that never moves.
  void AddSystemRoutine(std::string_view name, RoutineEntry entry);

  // Runs one entry of a loaded unit under the guard; false with the text
  // when the call was aborted.
  bool CallEntry(RoutineEntry entry, std::string* error = nullptr);
  // The same for one of the unit's own entries, told to CallObserver; a
  // halted unit is not called (false, no text). Without an observer an
  // aborted call is told through ReportRunError.
  bool CallUnit(TProgRun& unit, RoutineEntry entry, UnitCallKind kind);
  // A call into code of a loaded unit that another caller makes (CALLTASK,
  // a screen's cycle, a hook or callback the unit handed over), with EAX and
  // EDX set: like CallUnit for the unit whose code holds the entry, so its
  // error reaches the program's error channel whoever called. False with
  // the text when the call was aborted or the unit is halted.
  bool CallUnitCode(RoutineEntry entry, UnitCallKind kind, uint32_t eax = 0, uint32_t edx = 0,
                    std::string* error = nullptr);
  UnitCallObserver* CallObserver = nullptr;
  // The program's error channel when it watches no call itself: the
  // application's exception handling, else the host report. The first error
  // of a kind is told with the unit's name, repeats at 10, 100, 1000...
  void ReportRunError(const std::string& unit, const std::string& error);

  // The area of the global-variables unit (from the shared area's byte 1).
  // Without one the loader keeps a private area.
  void SetGlobalArea(uint8_t* variables, size_t size);
  // Opens or creates the shared area "ZAZIVURUV32" that the global-variables
  // store uses, and places the global-variables unit there.
  bool MapSharedGlobalArea();

  // The handshake with a task executor. A load or unload sets LoaderBusy
  // unless an outer one holds it, and waits while an executor on another
  // thread holds ExecutorBusy. An executor runs no task while LoaderBusy is set.
  bool BeginLoaderBusy();
  void EndLoaderBusy(bool began);
  bool BeginExecutorBusy();
  void EndExecutorBusy();

  // Settings. Address files: NAME.VAD (the code's address) and NAME.VID (one
  // line per variable) beside the unit. Embedded files: a unit's files are
  // written into the run time's project folder before it loads, when the
  // current folder holds a file named as the unit (upper case, bare).
  bool WriteAddressFiles = false;
  bool ExtractEmbeddedFiles = true;
  bool RefuseDebugUnits = true;

  std::string LoaderLastError;
  std::string ModulesFolder;
  // Where an installation keeps its libraries: lib/kovant beside the
  // program's bin folder (the build tree is laid out the same way).
  std::string LibraryFolder;
  std::string LastRunError;  // the text of the last aborted entry call
  std::vector<TVarRun> VarRunList;
  std::vector<TFuncRun> FuncRunList;
  std::vector<std::unique_ptr<TProgRun>> ProgRunList;
  std::vector<TProgRun*> RunList;
  std::vector<void*> LibraryHandles;  // never closed
  std::atomic<uint8_t> LoaderBusy{0};
  std::atomic<uint8_t> ExecutorBusy{0};

 private:
  bool LoadUnit(const std::string& fileName, const std::string* placeOf = nullptr);
  // The units that running code or a holder keeps, with every unit they use.
  std::vector<const TProgRun*> UnitsInUse();
  TProgRun* UnitOfCode(const void* code);
  std::map<std::string, uint64_t> reportedErrors_;  // by unit and kind
  void SetError(std::string text);
  void FreeProgram(TProgRun* prog);
  // The memory (a unit's data area, the one being loaded included, or a
  // system variable) that holds an address, as [start, end); {0, 0} when
  // none is known.
  std::pair<uint64_t, uint64_t> MemoryHolding(const uint8_t* address, const TProgRun* loading) const;
  RoutineEntry* NewSlot(RoutineEntry entry);

  // Where each name stands in VarRunList and FuncRunList (routines by
  // upper-case name), so that linking a unit looks each name up at once
  // rather than through every built-in. Filled up to the lists' ends when
  // asked; cut back to the first entry of a unit before its entries go.
  struct NameIndex {
    std::unordered_map<std::string, std::vector<size_t>> at;
    size_t covered = 0;
  };
  template <class List>
  const typename List::value_type* LastNamed(const List& list, NameIndex& index, const std::string& name) const;
  template <class List>
  void EraseUnitEntries(List& list, NameIndex& index, const std::string& unit);
  mutable NameIndex varIndex_, routineIndex_;
  std::deque<RoutineEntry> slots_;  // the routine slot table; cells never move
  // Unit memory: freed blocks are kept for the next loads. A fresh block
  // costs a page fault per page and its unmapping a flush of every thread's
  // address translations, which is most of loading a small unit.
  void* TakeBlock(size_t size);
  void GiveBackBlock(void* block, size_t size);
  std::multimap<size_t, void*> spareBlocks_;
  size_t spareBytes_ = 0;
  void WriteAddressFilesOf(const std::string& folder, const TProgRun& prog);

  std::vector<std::string> loading_;
  std::map<std::string, void*> libraries_;  // by host path
  std::atomic<std::thread::id> executorThread_{};
  bool reloading_ = false;
  std::vector<uint8_t> privateGlobals_;
  uint8_t* globals_ = nullptr;
  size_t globalsSize_ = 0;
};
