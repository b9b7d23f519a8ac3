// Crossings between compiled script code and C++.
//
// Into C++: a built-in's slot holds a small thunk that enters one assembly
// gate with the routine's descriptor, or, for a leaf (builtin_call.h), one
// that goes straight to the leaf's function. The descriptor is worked out
// once from the registration row by the slot rules of compiled calls:
//  - slots 1 to 3 are EAX, EDX, ECX; later slots are pushed in source order
//    (the last one nearest ESP), 4 bytes each; the callee removes them;
//  - a value Real is 12 pushed bytes (the 10-byte value at the lower
//    address), a value Double 8, and neither takes a slot;
//  - VAR String (address, 255), VAR IntBool (address, bit number) and an
//    open list (address of element 0, highest index) take two slots;
//  - a String function gets its result buffer's address in the next free
//    slot after all parameters;
//  - ordinal results come back in EAX (AL, AX), real ones in ST(0).
// The gate keeps EBX, ESI, EDI and EBP; EAX, ECX and EDX are not kept.
//
// Out of C++: CallCompiled is the only way into compiled code. It loads the
// script's control word, restores the caller's afterwards, and turns a fault
// raised while the call runs (SIGFPE, SIGSEGV, SIGBUS, SIGILL or SIGTRAP,
// wherever the faulting instruction is: a damaged unit may jump anywhere) or an error
// escaping a built-in into an error text for that call alone. A fault on an
// exhausted stack (endless recursion) is reported as "Stack overflow".
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scriptlib/core/registration.h"

// Round to nearest, 64-bit significand, invalid-operation, zero-divide and
// overflow faults enabled.
inline constexpr uint16_t kScriptControlWord = 0x1332;

// Where each argument of a built-in arrives, worked out from its row.
struct GateArgPlace {
  int8_t reg = -1;          // 0 EAX, 1 EDX, 2 ECX, -1 pushed
  uint16_t offset = 0;      // from the lowest pushed byte, when pushed
};

struct GateParamPlan {
  GateArgPlace value;       // the slot, or the pushed Real/Double
  GateArgPlace extra;       // second slot of VAR String, VAR IntBool, open list
  bool twoSlots = false;
  uint8_t realBytes = 0;    // 12 for a value Real, 8 for a value Double
};

struct GateDescriptor {
  uint32_t popBytes = 0;    // read by the gate: keep first
  uint8_t realResult = 0;   // read by the gate: 1 when the result goes to ST(0)
  const BuiltinRoutine* row = nullptr;
  GateParamPlan params[kMaxBuiltinParams];
  bool hasStringResult = false;
  GateArgPlace stringResult;
};

// Works out the plan of a row. Pure; exposed for tests and for the compiler's checks.
GateDescriptor PlanBuiltinCall(const BuiltinRoutine& row);

// The entry compiled code calls for this row: a thunk into the gate. The row
// must outlive the process's use of the entry (registration rows do).
RoutineEntry MakeBuiltinGate(const BuiltinRoutine& row);

// The entry of a row with a leaf: a thunk that clears DF and jumps to it.
// Null when the leaf does not take the slots the row plans (it would leave
// the stack unbalanced); the text then says why.
RoutineEntry MakeLeafEntry(const BuiltinRoutine& row, std::string* why = nullptr);

// Entry points of the run-time helpers, by registered name; null if unknown.
RoutineEntry RuntimeHelperEntry(std::string_view name);

// Attaches the helpers' code and a gate to every registration row. Idempotent.
void AttachRuntimeEntries();

// Unit code the fault handler may recover from; its unit's name goes into
// the text of an index fault.
void RegisterCompiledCode(const void* start, size_t size, std::string_view unit = {});
void UnregisterCompiledCode(const void* start);

// A unit's data area: memory a built-in may write for compiled code.
void RegisterScriptData(const void* start, size_t size);
void UnregisterScriptData(const void* start);
// Whether count bytes from address lie wholly in a unit's data area, in one
// system variable, or in the frames of the guarded call running on this
// thread: from the compiled caller's stack pointer up to where the call
// started. Else false, with the first address of them outside that memory
// in *outside.
bool ScriptOwnsMemory(const void* address, uint64_t count, const void* callerStack, uintptr_t* outside);
// Ends the guarded call running on this thread with the text as its error
// (for a leaf, which cannot throw). Returns only when none runs.
void FailCompiledCall(const std::string& text);

// Calls compiled code at entry with EAX and EDX set (for handlers that take
// register arguments) under the guard. False with the error text when the
// call was aborted.
bool CallCompiled(RoutineEntry entry, std::string* error = nullptr);
bool CallCompiledWith(RoutineEntry entry, uint32_t eax, uint32_t edx, std::string* error);

// A byte that reads 1 where an unmasked x87 fault traps at the next x87
// instruction that waits (a processor running the code), 0 where only the
// status word tells of it (qemu's user-mode emulator). Found once, by a
// division by zero run under the guard. Compiled code skips its status
// tests where it is 1: the trap stops the statement before its store.
const uint8_t* X87FaultsTrapFlag();

// Stopping the guarded calls of one thread from another (the engine's
// watchdog). The thread that makes the calls creates the interrupter; any
// thread may then ask it to stop them. The running call stops at once where
// the thread runs unit code or our own assembly, and when a built-in it
// called returns; a call into an outside library stops once it is back in
// unit code, so the asker repeats Interrupt until the call has ended. Every
// guarded call of the thread fails with the reason as its error text until
// Clear.
class CallInterrupter {
 public:
  CallInterrupter();
  ~CallInterrupter();
  CallInterrupter(const CallInterrupter&) = delete;
  CallInterrupter& operator=(const CallInterrupter&) = delete;
  // reason must outlive the request (a literal).
  void Interrupt(const char* reason);
  void Clear();
  // The reason asked for, or null.
  const char* Pending() const { return reason_.load(std::memory_order_acquire); }

 private:
  pthread_t thread_;
  std::atomic<const char*> reason_{nullptr};
};

// True while a guarded call runs on this thread.
bool InsideCompiledCall();
// The entries of the guarded calls running on this thread, innermost first.
std::vector<RoutineEntry> RunningCompiledEntries();
