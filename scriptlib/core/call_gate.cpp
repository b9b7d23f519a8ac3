#include "scriptlib/core/call_gate.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <deque>
#include <exception>
#include <mutex>

#include "platform/system/signals.h"
#include "scriptlib/core/math_leaves.h"
#include "platform/system/hostreport.h"

#define KOV_HIDDEN __attribute__((visibility("hidden")))

namespace {

// What the gate's assembly lays out on its aligned stack area.
struct GateFrame {
  const GateDescriptor* desc;
  const uint32_t* regs;
  const uint8_t* args;
  uint32_t status;
  uint32_t ordinal;
  uint32_t failed;
  uint8_t real[12];
};
static_assert(offsetof(GateFrame, regs) == 4 && offsetof(GateFrame, status) == 12 &&
              offsetof(GateFrame, ordinal) == 16 && offsetof(GateFrame, failed) == 20 &&
              offsetof(GateFrame, real) == 24 && sizeof(GateFrame) <= 48);
static_assert(offsetof(GateDescriptor, popBytes) == 0 &&
              offsetof(GateDescriptor, realResult) == 4);

struct GuardFrame {
  sigjmp_buf jump;
  GuardFrame* prev = nullptr;
  volatile int sig = 0;
  volatile int code = 0;
  volatile uint32_t eip = 0;
  volatile uint32_t address = 0;
  volatile uint32_t status = 0;
  volatile int unit = -1;  // the code range of an index fault
  volatile bool pastArgument = false;  // a write through an untyped parameter past its argument
  volatile bool overflow = false;
  const char* volatile interrupt = nullptr;  // the reason it was stopped for
  RoutineEntry entry = nullptr;
  uintptr_t stackTop = 0;  // the compiled code's frames lie below it
  std::string error;
};

thread_local GuardFrame* tGuard = nullptr;
thread_local std::string tGateError;
thread_local CallInterrupter* tInterrupter = nullptr;
// The lowest address of this thread's stack, 0 when unknown.
thread_local uintptr_t tStackLow = 0;

const char* PendingInterrupt() { return tInterrupter ? tInterrupter->Pending() : nullptr; }

std::string Hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// The text of an unmasked x87 fault from the status word's flags.
std::string FpuFaultText(uint32_t status) {
  if (status & 0x01) return "Invalid floating point operation";
  if (status & 0x04) return "Floating point division by zero";
  if (status & 0x08) return "Floating point overflow";
  if (status & 0x10) return "Floating point underflow";
  return "Floating point error";
}

std::string CodeRangeName(int range);

std::string SignalText(const GuardFrame& g) {
  switch (g.sig) {
    case SIGFPE:
      switch (g.code) {
        case FPE_INTDIV: return "Division by zero";
        case FPE_INTOVF: return "Integer overflow";
        case FPE_FLTDIV: return "Floating point division by zero";
        case FPE_FLTOVF: return "Floating point overflow";
        case FPE_FLTUND: return "Floating point underflow";
        case FPE_FLTINV: return "Invalid floating point operation";
        default: return (g.status & 0x80) ? FpuFaultText(g.status) : "Floating point error";
      }
    case SIGTRAP:
      return "Breakpoint at address " + Hex8(g.eip);
    case SIGILL:
      if (g.unit >= 0 && g.pastArgument) return "Ecriture hors de la variable (" + CodeRangeName(g.unit) + ")";
      if (g.unit >= 0) return "Indice hors limites (" + CodeRangeName(g.unit) + ")";
      return "Illegal instruction at address " + Hex8(g.eip);
    default:
      if (g.overflow) return "Stack overflow";
      return "Access violation at address " + Hex8(g.eip) + ", accessing address " + Hex8(g.address);
  }
}

}  // namespace

extern "C" {
KOV_HIDDEN void kov_builtin_gate();
// Our assembly: the gate, the run-time helpers and the maths leaves. None of
// it holds a lock or a C++ object, so a call may be left from anywhere in it.
KOV_HIDDEN extern const char kov_gate_begin[], kov_gate_end[];
KOV_HIDDEN extern const char kov_helpers_begin[], kov_helpers_end[];
KOV_HIDDEN extern const char kov_maths_begin[], kov_maths_end[];
KOV_HIDDEN void kov_x87_trap_probe();
KOV_HIDDEN uint32_t kov_enter_compiled(RoutineEntry entry, uint32_t eax, uint32_t edx, uintptr_t* top);

#define KOV_HELPER(n) KOV_HIDDEN void kov_rt_##n();
KOV_HELPER(MOD) KOV_HELPER(SHL) KOV_HELPER(SHR) KOV_HELPER(ORINT) KOV_HELPER(ANDINT)
KOV_HELPER(XORINT) KOV_HELPER(DIVZERO) KOV_HELPER(EXT2INT) KOV_HELPER(EXT2INTESI)
KOV_HELPER(BYTE2INT) KOV_HELPER(WORD2INT) KOV_HELPER(EAX2REAL) KOV_HELPER(ESI2REAL)
KOV_HELPER(INT2BYTE) KOV_HELPER(STOREBYTEORMAXBYTE) KOV_HELPER(STOREWORDORMAXWORD)
KOV_HELPER(STOREINTORMAXINTEGER) KOV_HELPER(PSTRCPY) KOV_HELPER(PSTRCAT) KOV_HELPER(PSTRCMP)
KOV_HELPER(TESTVALIDEXTENDED) KOV_HELPER(PSTRCPYX) KOV_HELPER(PSTRCATX) KOV_HELPER(PSTRAFFECTX)
#undef KOV_HELPER

// Runs the body of one built-in call; the gate's assembly has saved the x87
// state and aligned the stack.
KOV_HIDDEN void KovGateDispatch(GateFrame* f) {
  const GateDescriptor& d = *f->desc;
  f->ordinal = 0;
  f->failed = 0;
  long double real = 0;
  auto read = [&](const GateArgPlace& p) -> uint32_t {
    if (p.reg >= 0) return f->regs[p.reg];
    uint32_t v;
    std::memcpy(&v, f->args + p.offset, 4);
    return v;
  };
  if (const char* stop = PendingInterrupt()) {
    tGateError = stop;
    f->failed = 1;
  } else if (f->status & 0x80) {
    // The script left an unmasked fault pending; the processor would have
    // trapped on its next x87 instruction.
    tGateError = FpuFaultText(f->status);
    f->failed = 1;
  } else {
    BuiltinCall call;
    call.row = d.row;
    for (int i = 0; i < d.row->paramCount; ++i) {
      const GateParamPlan& p = d.params[i];
      BuiltinArg& a = call.args[i];
      if (p.realBytes == 12) {
        std::memcpy(&a.real, f->args + p.value.offset, 10);
      } else if (p.realBytes == 8) {
        double v;
        std::memcpy(&v, f->args + p.value.offset, 8);
        a.real = v;
      } else {
        a.value = read(p.value);
        if (p.twoSlots) a.extra = read(p.extra);
      }
    }
    if (d.hasStringResult)
      call.stringResult = reinterpret_cast<ScriptString*>(static_cast<uintptr_t>(read(d.stringResult)));
    try {
      if (d.row->body) d.row->body(call);
      f->ordinal = call.ordinal;
      switch (d.row->resultType) {
        case stSingle: real = static_cast<float>(call.real); break;
        case stDouble: real = static_cast<double>(call.real); break;
        default: real = call.real;
      }
    } catch (const std::bad_alloc&) {
      // A request within the limits that memory could not hold.
      tGateError = std::string(d.row->name) + ": Out of memory";
      f->failed = 1;
    } catch (const std::exception& e) {
      tGateError = std::string(d.row->name) + ": " + e.what();
      f->failed = 1;
    } catch (...) {
      tGateError = std::string(d.row->name) + ": unknown error";
      f->failed = 1;
    }
  }
  // A stop asked for while the body ran takes effect on the way back.
  if (const char* stop = PendingInterrupt(); stop && !f->failed) {
    tGateError = stop;
    f->failed = 1;
  }
  if (f->failed) real = 0;
  std::memcpy(f->real, &real, 10);
}

// A built-in failed: leave to the innermost guard. Without one (a call made
// from C++ directly) the gate returns the zero result.
KOV_HIDDEN void KovGateFailed(GateFrame*) {
  if (GuardFrame* g = tGuard) {
    g->error = tGateError;
    siglongjmp(g->jump, 2);
  }
}

// A helper found an unmasked x87 fault pending after waiting for it (an
// emulated unit does not trap): report it as the trap would have.
KOV_HIDDEN void KovRaisePendingFpuFault() {
  uint16_t status;
  __asm__ volatile("fnstsw %0\n\tfninit" : "=m"(status));
  if (GuardFrame* g = tGuard) {
    g->error = FpuFaultText(status);
    siglongjmp(g->jump, 3);
  }
  ReportToHost("x87 fault outside compiled code: " + FpuFaultText(status));
  std::abort();
}
}  // extern "C"

GateDescriptor PlanBuiltinCall(const BuiltinRoutine& row) {
  GateDescriptor d;
  d.row = &row;
  struct Pushed {
    GateArgPlace* place;
    uint16_t size;
  };
  Pushed pushed[2 * kMaxBuiltinParams + 1];
  int pushedCount = 0;
  int slot = 0;
  auto take = [&](GateArgPlace& place) {
    if (slot < 3) place.reg = static_cast<int8_t>(slot);
    else pushed[pushedCount++] = {&place, 4};
    ++slot;
  };
  for (int i = 0; i < row.paramCount && i < kMaxBuiltinParams; ++i) {
    const BuiltinParam& p = row.params[i];
    GateParamPlan& plan = d.params[i];
    if (p.typeCode == stOpenParams || (!p.byValue && (p.typeCode == stString || p.typeCode == stIntBool))) {
      plan.twoSlots = true;
      take(plan.value);
      take(plan.extra);
    } else if (p.byValue && (p.typeCode == stReal || p.typeCode == stDouble)) {
      plan.realBytes = p.typeCode == stReal ? 12 : 8;
      pushed[pushedCount++] = {&plan.value, plan.realBytes};
    } else {
      take(plan.value);
    }
  }
  if (row.resultType == stString) {
    d.hasStringResult = true;
    take(d.stringResult);
  }
  uint32_t total = 0;
  for (int i = 0; i < pushedCount; ++i) total += pushed[i].size;
  // Pushed in source order: the first lies highest.
  uint32_t cursor = total;
  for (int i = 0; i < pushedCount; ++i) {
    cursor -= pushed[i].size;
    pushed[i].place->reg = -1;
    pushed[i].place->offset = static_cast<uint16_t>(cursor);
  }
  d.popBytes = total;
  d.realResult = row.resultType == stReal || row.resultType == stSingle || row.resultType == stDouble;
  return d;
}

namespace {

std::mutex gThunkMutex;

// Thunks live in executable pages that are never freed: slots keep pointing at them.
uint8_t* ThunkSpace(size_t bytes) {
  static uint8_t* page = nullptr;
  static size_t used = 0;
  static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (!page || used + bytes > pageSize) {
    void* p = mmap(nullptr, pageSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      ReportToHost(std::string("built-in gate thunks: ") + std::strerror(errno));
      std::abort();
    }
    page = static_cast<uint8_t*>(p);
    used = 0;
  }
  uint8_t* at = page + used;
  used += (bytes + 15) & ~size_t{15};
  return at;
}

}  // namespace

RoutineEntry MakeBuiltinGate(const BuiltinRoutine& row) {
  std::lock_guard<std::mutex> lock(gThunkMutex);
  static std::deque<GateDescriptor> descriptors;
  descriptors.push_back(PlanBuiltinCall(row));
  uint32_t desc = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&descriptors.back()));
  uint8_t* t = ThunkSpace(10);
  uint32_t next = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t + 10));
  uint32_t rel = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&kov_builtin_gate)) - next;
  t[0] = 0x68;  // PUSH imm32: the descriptor
  std::memcpy(t + 1, &desc, 4);
  t[5] = 0xE9;  // JMP rel32: the gate
  std::memcpy(t + 6, &rel, 4);
  return t;
}

RoutineEntry MakeLeafEntry(const BuiltinRoutine& row, std::string* why) {
  const GateDescriptor plan = PlanBuiltinCall(row);
  if (!row.leaf || plan.realResult || plan.popBytes != row.leafPopBytes) {
    if (why)
      *why = std::string(row.name) + ": the leaf removes " + std::to_string(row.leafPopBytes) +
             " bytes, the call pushes " + std::to_string(plan.popBytes) +
             (plan.realResult ? " and wants a Real" : "");
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gThunkMutex);
  uint8_t* t = ThunkSpace(6);
  uint32_t next = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t + 6));
  uint32_t rel = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(row.leaf)) - next;
  t[0] = 0xFC;  // CLD: compiled code may call with DF set
  t[1] = 0xE9;  // JMP rel32: the leaf
  std::memcpy(t + 2, &rel, 4);
  return t;
}

RoutineEntry RuntimeHelperEntry(std::string_view name) {
  struct Helper {
    std::string_view name;
    void (*code)();
  };
  static const Helper kHelpers[] = {
      {"MOD", kov_rt_MOD},
      {"SHL", kov_rt_SHL},
      {"SHR", kov_rt_SHR},
      {"ORINT", kov_rt_ORINT},
      {"ANDINT", kov_rt_ANDINT},
      {"XORINT", kov_rt_XORINT},
      {"DIVZERO", kov_rt_DIVZERO},
      {"EXT2INT", kov_rt_EXT2INT},
      {"EXT2INTESI", kov_rt_EXT2INTESI},
      {"BYTE2INT", kov_rt_BYTE2INT},
      {"WORD2INT", kov_rt_WORD2INT},
      {"EAX2REAL", kov_rt_EAX2REAL},
      {"ESI2REAL", kov_rt_ESI2REAL},
      {"INT2BYTE", kov_rt_INT2BYTE},
      {"STOREBYTEORMAXBYTE", kov_rt_STOREBYTEORMAXBYTE},
      {"STOREWORDORMAXWORD", kov_rt_STOREWORDORMAXWORD},
      {"STOREINTORMAXINTEGER", kov_rt_STOREINTORMAXINTEGER},
      {"PSTRCPY", kov_rt_PSTRCPY},
      {"PSTRCAT", kov_rt_PSTRCAT},
      {"PSTRCMP", kov_rt_PSTRCMP},
      {"TESTVALIDEXTENDED", kov_rt_TESTVALIDEXTENDED},
      {"PSTRCPYX", kov_rt_PSTRCPYX},
      {"PSTRCATX", kov_rt_PSTRCATX},
      {"PSTRAFFECTX", kov_rt_PSTRAFFECTX},
  };
  for (const Helper& h : kHelpers)
    if (h.name == name) return reinterpret_cast<RoutineEntry>(h.code);
  return nullptr;
}

void AttachRuntimeEntries() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto& helpers = BuiltinHelpers();
    for (size_t i = 0; i < helpers.size(); ++i) AttachHelperEntry(i, RuntimeHelperEntry(helpers[i].name));
    const auto& rows = BuiltinRoutines();
    for (size_t i = 0; i < rows.size(); ++i) {
      RoutineEntry entry = MathLeafEntry(rows[i].name);
      if (!entry && rows[i].leaf) {
        std::string why;
        entry = MakeLeafEntry(rows[i], &why);
        if (!entry) {
          // A leaf that would unbalance the stack is a fault of this build.
          ReportToHost("built-in leaf refused: " + why);
          std::abort();
        }
      }
      AttachRoutineEntry(i, entry ? entry : MakeBuiltinGate(rows[i]));
    }
  });
}

// ---------------------------------------------------------------------------
// The guard.

namespace {

constexpr size_t kMaxCodeRanges = 1024;
std::atomic<uintptr_t> gCodeStart[kMaxCodeRanges];
std::atomic<uintptr_t> gCodeEnd[kMaxCodeRanges];
std::string gCodeName[kMaxCodeRanges];  // written before its start is published

// The registered unit range that holds ip, or -1.
int CodeRangeOf(uintptr_t ip) {
  for (size_t i = 0; i < kMaxCodeRanges; ++i) {
    uintptr_t s = gCodeStart[i].load(std::memory_order_acquire);
    if (s && ip >= s && ip < gCodeEnd[i].load(std::memory_order_relaxed)) return static_cast<int>(i);
  }
  return -1;
}

bool InOwnAssembly(uintptr_t ip) {
  auto in = [ip](const char* b, const char* e) {
    return ip >= reinterpret_cast<uintptr_t>(b) && ip < reinterpret_cast<uintptr_t>(e);
  };
  return in(kov_gate_begin, kov_gate_end) || in(kov_helpers_begin, kov_helpers_end) ||
         in(kov_maths_begin, kov_maths_end);
}

// A fault on the stack's own edge: the address just below or around the
// stack pointer (a push, a call, a new frame's first store), or the thread's
// stack limit. A script frame holds at most its String temporaries and
// locals, which stay well within the margin.
bool StackExhausted(uintptr_t address, uintptr_t esp) {
  constexpr uintptr_t kMargin = 64 * 1024;
  if (address + kMargin >= esp && address < esp + kMargin) return true;
  const uintptr_t low = tStackLow;
  return low && address < low + kMargin && address + 16 * kMargin >= low;
}

constexpr int kInterruptSignal = SIGUSR2;

// While a stop waits for a call to come back from an outside library (or
// any code of ours), unit code is made unexecutable: the first instruction
// of it that runs faults, and the fault leaves the call. Only whole pages
// are protected; a unit's code starts on a page of its own.
std::atomic<bool> gCodeFenced{false};

void SetCodeFence(bool on) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  gCodeFenced.store(on);
  for (size_t i = 0; i < kMaxCodeRanges; ++i) {
    const uintptr_t s = gCodeStart[i].load(std::memory_order_acquire);
    if (!s) continue;
    const uintptr_t from = s & ~(page - 1);
    const uintptr_t to = (gCodeEnd[i].load(std::memory_order_relaxed) + page - 1) & ~(page - 1);
    mprotect(reinterpret_cast<void*>(from), to - from,
             on ? PROT_READ | PROT_WRITE : PROT_READ | PROT_WRITE | PROT_EXEC);
  }
}

void LiftCodeFence() {
  if (gCodeFenced.load()) SetCodeFence(false);
}

// Every signal an instruction of compiled code can raise. SIGTRAP comes of
// INT3, INT 3, ICEBP or a set trap flag; natively INT n and INTO give SIGSEGV.
constexpr int kFaultSignals[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGTRAP};
constexpr size_t kFaultSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];
struct sigaction gPrevious[kFaultSignalCount];

void OnFault(int sig, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  uint32_t eip = static_cast<uint32_t>(uc->uc_mcontext.gregs[REG_EIP]);
  // While a compiled call runs, any fault is that call's: a damaged unit may
  // have jumped anywhere, our own code included, and must not end the program.
  GuardFrame* g = tGuard;
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (sig == SIGSEGV && address == eip && gCodeFenced.load() && CodeRangeOf(eip) >= 0) {
    // Back in unit code behind the fence of a stop.
    const char* stop = PendingInterrupt();
    LiftCodeFence();
    if (g && stop) {
      g->interrupt = stop;
      siglongjmp(g->jump, 4);
    }
    // Another thread's stop: this one runs on (the stop fences again).
    KeepThreadAreaAcrossSignalReturn();
    return;
  }
  if (g) {
    g->sig = sig;
    g->code = info->si_code;
    g->eip = eip;
    g->address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info->si_addr));
    g->status = uc->uc_mcontext.fpregs ? static_cast<uint32_t>(uc->uc_mcontext.fpregs->sw) : 0;
    // Compiled code stops an array index outside its bounds with UD2, and a
    // write through an untyped parameter past its argument with UD2 twice.
    // Only unit code is read: a wild EIP may point at nothing.
    const int unit = sig == SIGILL ? CodeRangeOf(eip) : -1;
    const auto* at = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(eip));
    g->unit = unit >= 0 && at[0] == 0x0F && at[1] == 0x0B ? unit : -1;
    g->pastArgument = g->unit >= 0 && CodeRangeOf(eip + 3) == unit && at[2] == 0x0F && at[3] == 0x0B;
    g->overflow = sig == SIGSEGV &&
                  StackExhausted(reinterpret_cast<uintptr_t>(info->si_addr),
                                 static_cast<uint32_t>(uc->uc_mcontext.gregs[REG_ESP]));
    siglongjmp(g->jump, 1);
  }
  // Not ours: the fault is a fault of the program itself. Hand it to whoever
  // had it before, which by default ends the process when it recurs.
  for (size_t i = 0; i < kFaultSignalCount; ++i)
    if (kFaultSignals[i] == sig) sigaction(sig, &gPrevious[i], nullptr);
  // A trap is not raised again by the instruction after it: raised here, it
  // comes once this handler returns.
  if (sig == SIGTRAP) raise(SIGTRAP);
  KeepThreadAreaAcrossSignalReturn();
}

// A stop asked for by another thread. Left at once from unit code and our
// assembly; elsewhere (a built-in's body, an outside library, the C
// library) the call goes on until the gate sees the request or the fence
// stops it at its first instruction of unit code.
void OnInterrupt(int, siginfo_t*, void* context) {
  GuardFrame* g = tGuard;
  const char* reason = PendingInterrupt();
  const auto* uc = static_cast<const ucontext_t*>(context);
  const uintptr_t eip = static_cast<uint32_t>(uc->uc_mcontext.gregs[REG_EIP]);
  if (g && reason) {
    if (CodeRangeOf(eip) >= 0 || InOwnAssembly(eip)) {
      g->interrupt = reason;
      siglongjmp(g->jump, 4);
    }
    if (!gCodeFenced.load()) SetCodeFence(true);
  }
  KeepThreadAreaAcrossSignalReturn();
}

void EnsureFaultHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kFaultSignalCount; ++i) sigaction(kFaultSignals[i], &sa, &gPrevious[i]);
  });
  // A fault on an exhausted stack still needs a stack to be reported on.
  thread_local bool altStack = false;
  if (!altStack) {
    altStack = true;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
      constexpr size_t kSize = 64 * 1024;
      stack_t ss;
      ss.ss_sp = std::malloc(kSize);  // kept for the thread's life
      ss.ss_size = kSize;
      ss.ss_flags = 0;
      if (ss.ss_sp) sigaltstack(&ss, nullptr);
    }
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* low = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &low, &size) == 0) tStackLow = reinterpret_cast<uintptr_t>(low);
      pthread_attr_destroy(&attr);
    }
  }
}

}  // namespace

namespace {
std::string CodeRangeName(int range) { return gCodeName[range]; }
}  // namespace

void RegisterCompiledCode(const void* start, size_t size, std::string_view unit) {
  uintptr_t s = reinterpret_cast<uintptr_t>(start);
  if (!s || !size) return;
  for (size_t i = 0; i < kMaxCodeRanges; ++i) {
    if (gCodeStart[i].load(std::memory_order_relaxed) == 0) {
      gCodeName[i] = unit;
      gCodeEnd[i].store(s + size, std::memory_order_relaxed);
      gCodeStart[i].store(s, std::memory_order_release);
      return;
    }
  }
}

namespace {

constexpr size_t kMaxDataRanges = 1024;
std::atomic<uintptr_t> gDataStart[kMaxDataRanges];
std::atomic<uintptr_t> gDataEnd[kMaxDataRanges];
std::atomic<size_t> gDataUsed{0};  // no range lies at or past this index

// The end of the range [from, end) that holds address, or 0.
uintptr_t RangeHolding(uintptr_t address, uintptr_t from, uintptr_t end) {
  return address >= from && address < end ? end : 0;
}

}  // namespace

void RegisterScriptData(const void* start, size_t size) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(start);
  if (!s || !size) return;
  for (size_t i = 0; i < kMaxDataRanges; ++i) {
    uintptr_t free = 0;
    if (gDataStart[i].load(std::memory_order_relaxed) == 0 &&
        gDataStart[i].compare_exchange_strong(free, ~uintptr_t{0})) {
      gDataEnd[i].store(s + size, std::memory_order_relaxed);
      gDataStart[i].store(s, std::memory_order_release);
      size_t used = gDataUsed.load();
      while (used < i + 1 && !gDataUsed.compare_exchange_weak(used, i + 1)) {
      }
      return;
    }
  }
}

void UnregisterScriptData(const void* start) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(start);
  if (!s) return;
  for (size_t i = 0; i < gDataUsed.load(); ++i)
    if (gDataStart[i].load(std::memory_order_relaxed) == s) {
      gDataStart[i].store(0, std::memory_order_release);
      return;
    }
}

bool ScriptOwnsMemory(const void* address, uint64_t count, const void* callerStack, uintptr_t* outside) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (count == 0) return true;
  uintptr_t end = 0;  // of the memory that holds the first byte
  // The running call's frames, less the return address of the call.
  if (const GuardFrame* g = tGuard; g && g->stackTop >= 4)
    end = RangeHolding(a, reinterpret_cast<uintptr_t>(callerStack), g->stackTop - 4);
  for (size_t i = 0, n = gDataUsed.load(); !end && i < n; ++i) {
    const uintptr_t s = gDataStart[i].load(std::memory_order_acquire);
    if (s && s != ~uintptr_t{0}) end = RangeHolding(a, s, gDataEnd[i].load(std::memory_order_relaxed));
  }
  for (const BuiltinVariable& v : BuiltinVariables()) {
    if (end) break;
    const auto s = reinterpret_cast<uintptr_t>(v.address);
    end = RangeHolding(a, s, s + v.size);
  }
  if (end && uint64_t{a} + count <= end) return true;
  if (outside) *outside = end ? end : a;
  return false;
}

void FailCompiledCall(const std::string& text) {
  if (GuardFrame* g = tGuard) {
    g->error = text;
    siglongjmp(g->jump, 2);
  }
}

void UnregisterCompiledCode(const void* start) {
  // Memory that goes back to its owner does so executable, as it came.
  LiftCodeFence();
  uintptr_t s = reinterpret_cast<uintptr_t>(start);
  for (size_t i = 0; i < kMaxCodeRanges; ++i)
    if (gCodeStart[i].load(std::memory_order_relaxed) == s) gCodeStart[i].store(0, std::memory_order_release);
}

CallInterrupter::CallInterrupter() : thread_(pthread_self()) {
  EnsureFaultHandlers();
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnInterrupt;
    // Interrupted system calls of built-ins go on as if nothing happened.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(kInterruptSignal, &sa, nullptr);
  });
  tInterrupter = this;
}

CallInterrupter::~CallInterrupter() {
  if (tInterrupter == this) tInterrupter = nullptr;
}

void CallInterrupter::Interrupt(const char* reason) {
  reason_.store(reason, std::memory_order_release);
  pthread_kill(thread_, kInterruptSignal);
}

void CallInterrupter::Clear() {
  reason_.store(nullptr, std::memory_order_release);
  LiftCodeFence();
}

bool InsideCompiledCall() { return tGuard != nullptr; }

std::vector<RoutineEntry> RunningCompiledEntries() {
  std::vector<RoutineEntry> entries;
  for (const GuardFrame* f = tGuard; f; f = f->prev) entries.push_back(f->entry);
  return entries;
}

const uint8_t* X87FaultsTrapFlag() {
  static const uint8_t traps = [] {
    static uint8_t waitedPast = 0;
    std::string error;
    const bool ok = CallCompiledWith(reinterpret_cast<RoutineEntry>(kov_x87_trap_probe),
                                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&waitedPast)), 0, &error);
    // A stop asked for meanwhile leaves the status tests in: slower, never wrong.
    return uint8_t(!ok && !waitedPast && error == "Floating point division by zero");
  }();
  return &traps;
}

bool CallCompiled(RoutineEntry entry, std::string* error) {
  return CallCompiledWith(entry, 0, 0, error);
}

bool CallCompiledWith(RoutineEntry entry, uint32_t eax, uint32_t edx, std::string* error) {
  EnsureFaultHandlers();
  if (const char* stop = PendingInterrupt()) {
    if (error) *error = stop;
    return false;
  }
  // A call made from compiled code (a task that calls itself by name, a hook
  // that sends a message) needs room for our frames besides its own: without
  // it, the overflow would fault in C++ code of ours, not in the unit's.
  if (tGuard && tStackLow) {
    constexpr uintptr_t kNestedCallReserve = 256 * 1024;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < tStackLow + kNestedCallReserve) {
      if (error) *error = "Stack overflow";
      return false;
    }
  }
  GuardFrame frame;
  frame.prev = tGuard;
  frame.entry = entry;
  uint16_t callerWord;
  __asm__ volatile("fnstcw %0" : "=m"(callerWord));
  tGuard = &frame;
  bool ok = true;
  if (sigsetjmp(frame.jump, 1) == 0) {
    uint32_t status = kov_enter_compiled(entry, eax, edx, &frame.stackTop);
    if (status & 0x80) {
      // A fault the compiled code left pending without trapping.
      frame.error = FpuFaultText(status);
      ok = false;
    }
  } else {
    // The trap and alignment-check flags the code may have set go with it.
    __asm__ volatile("fninit\n\tfldcw %0\n\tcld\n\tpushfl\n\tandl $~0x40100, (%%esp)\n\tpopfl"
                     : : "m"(callerWord) : "cc", "memory");
    ok = false;
    if (frame.interrupt) frame.error = frame.interrupt;
    else if (frame.sig) frame.error = SignalText(frame);
  }
  tGuard = frame.prev;
  LiftCodeFence();
  if (error) *error = ok ? std::string() : frame.error;
  return ok;
}
