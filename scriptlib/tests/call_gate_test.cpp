// The gate between compiled calls and C++ bodies: probe built-ins record
// where each argument arrived, for calls laid out by hand as compiled code
// lays them out; the stack must be balanced and the callee-kept registers
// kept after every call.
#include "scriptlib/core/call_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scriptlib/core/library_vars.h"
#include "scriptlib/tests/support/machine_code.h"

namespace {

using namespace mc;

// The x87 control word's defined bits: exception masks, precision, rounding
// and infinity control. The others are reserved and read back as the machine
// has them.
constexpr uint16_t X87Defined(uint16_t cw) { return cw & 0x1F3F; }

struct Seen {
  BuiltinArg args[kMaxBuiltinParams];
  ScriptString* stringResult = nullptr;
  int calls = 0;
  uint16_t controlWord = 0;
  bool directionFlag = false;
  uintptr_t stackAlignment = 0;
};
Seen seen;

void Probe(BuiltinCall& call) {
  std::memcpy(seen.args, call.args, sizeof seen.args);
  seen.stringResult = call.stringResult;
  ++seen.calls;
  uint32_t flags;
  __asm__ volatile("fnstcw %0\n\tpushf\n\tpop %1" : "=m"(seen.controlWord), "=r"(flags));
  seen.directionFlag = flags & 0x400;
  alignas(16) volatile char probe[16];
  seen.stackAlignment = reinterpret_cast<uintptr_t>(probe) & 15;
  call.ReturnString("result");
  call.ReturnInt(0x1234);
}

struct P {
  uint8_t byValue;
  uint8_t type;
};

BuiltinRoutine Row(const char* name, uint8_t result, std::initializer_list<P> params,
                   BuiltinBody body = Probe) {
  BuiltinRoutine r;
  r.name = name;
  r.kind = result == stNone ? kKindProcedure : kKindFunction;
  r.resultType = result;
  for (const P& p : params) {
    r.params[r.paramCount].byValue = p.byValue;
    r.params[r.paramCount].typeCode = p.type;
    ++r.paramCount;
  }
  r.body = body;
  r.built = true;
  return r;
}

// Kept registers and ESP around the call.
struct Frame {
  uint32_t espBefore = 0, espAfter = 0;
  uint32_t ebx = 0, esi = 0, edi = 0, ebp = 0;
  uint32_t eax = 0;
};

// Runs `setup` (loads slots and pushes), calls the routine's gate, and
// records ESP and the callee-kept registers.
bool CallThrough(const BuiltinRoutine& row, const std::function<void(Code&)>& setup, Frame& f,
                 std::string* error = nullptr) {
  static RoutineEntry slot;
  slot = MakeBuiltinGate(row);
  Code c;
  c.MovImm(EBX, 0x0B0B0B0B).MovImm(ESI, 0x05050505).MovImm(EDI, 0x0D0D0D0D);
  c.Store(&f.espBefore, ESP);
  setup(c);
  c.CallCell(&slot);
  c.Store(&f.espAfter, ESP).Store(&f.ebx, EBX).Store(&f.esi, ESI).Store(&f.edi, EDI);
  c.Store(&f.ebp, EBP).Store(&f.eax, EAX);
  c.Ret();
  Executable exe(c.bytes);
  seen = Seen{};
  return CallCompiled(exe.entry(), error);
}

void ExpectBalancedAndKept(const Frame& f) {
  EXPECT_EQ(f.espAfter, f.espBefore) << "stack not balanced";
  EXPECT_EQ(f.ebx, 0x0B0B0B0Bu);
  EXPECT_EQ(f.esi, 0x05050505u);
  EXPECT_EQ(f.edi, 0x0D0D0D0Du);
}

void PushReal(Code& c, const ScriptReal* r) {
  // ADD ESP,-12; then the 10 bytes at [ESP], as FSTP tbyte [ESP] leaves them.
  c.B({0x83, 0xC4, 0xF4});
  c.FldT(r);
  c.B({0xDB, 0x3C, 0x24});
}

TEST(CallGate, ArgumentPlacesForEachSignature) {
  static const ScriptReal real(2.75L);
  static ScriptString text;
  static ScriptString buffer;
  static int32_t intVar;
  struct Elem {
    uint32_t value;
    uint8_t kind, pad[3];
  };
  static Elem list[3];
  struct Expect {
    int param;
    uint32_t value, extra;
  };
  struct Case {
    const char* what;
    BuiltinRoutine row;
    std::function<void(Code&)> setup;
    std::vector<Expect> expect;
    uint32_t popBytes;
    ScriptString* stringResult;
    int realParam;
  };
  const Case cases[] = {
      {"four Integers: EAX, EDX, ECX, one push",
       Row("P4", stNone, {{1, stInteger}, {1, stInteger}, {1, stInteger}, {1, stInteger}}),
       [](Code& c) { c.MovImm(EAX, 11).MovImm(EDX, 22).MovImm(ECX, 33).PushImm(44); },
       {{0, 11, 0}, {1, 22, 0}, {2, 33, 0}, {3, 44, 0}}, 4, nullptr, -1},
      {"Integer, Real, Integer: the Real takes no slot",
       Row("PIRI", stNone, {{1, stInteger}, {1, stReal}, {1, stInteger}}),
       [](Code& c) {
         c.MovImm(EAX, 1);
         PushReal(c, &real);
         c.MovImm(EDX, 3);
       },
       {{0, 1, 0}, {2, 3, 0}}, 12, nullptr, 1},
      {"String function of two Integers: the buffer in ECX",
       Row("PS2", stString, {{1, stInteger}, {1, stInteger}}),
       [](Code& c) { c.MovImm(EAX, 5).MovImm(EDX, 6).MovImm(ECX, Addr(&buffer)); },
       {{0, 5, 0}, {1, 6, 0}}, 0, &buffer, -1},
      {"String function of three Integers: the buffer pushed last",
       Row("PS3", stString, {{1, stInteger}, {1, stInteger}, {1, stInteger}}),
       [](Code& c) { c.MovImm(EAX, 5).MovImm(EDX, 6).MovImm(ECX, 7).PushImm(Addr(&buffer)); },
       {{0, 5, 0}, {1, 6, 0}, {2, 7, 0}}, 4, &buffer, -1},
      {"VAR String: address then 255",
       Row("PVS", stNone, {{0, stString}, {1, stInteger}}),
       [](Code& c) { c.MovImm(EAX, Addr(&text)).MovImm(EDX, 255).MovImm(ECX, 9); },
       {{0, Addr(&text), 255}, {1, 9, 0}}, 0, nullptr, -1},
      {"VAR String on the stack after three Integers",
       Row("PVS4", stNone, {{1, stInteger}, {1, stInteger}, {1, stInteger}, {0, stString}}),
       [](Code& c) { c.MovImm(EAX, 1).MovImm(EDX, 2).MovImm(ECX, 3).PushImm(Addr(&text)).PushImm(255); },
       {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, Addr(&text), 255}}, 8, nullptr, -1},
      {"VAR IntBool and a Boolean with garbage above DL",
       Row("PIB", stNone, {{0, stIntBool}, {1, stBoolean}}),
       [](Code& c) { c.MovImm(EAX, Addr(&intVar)).MovImm(EDX, 5).MovImm(ECX, 0xDEADBE01); },
       {{0, Addr(&intVar), 5}, {1, 0xDEADBE01, 0}}, 0, nullptr, -1},
      {"open list after one Integer: EDX, ECX",
       Row("POL", stInteger, {{1, stInteger}, {1, stOpenParams}}),
       [](Code& c) { c.MovImm(EAX, 77).MovImm(EDX, Addr(list)).MovImm(ECX, 2); },
       {{0, 77, 0}, {1, Addr(list), 2}}, 0, nullptr, -1},
      {"open list as fourth parameter: two pushes",
       Row("POL4", stInteger, {{1, stInteger}, {1, stInteger}, {1, stInteger}, {1, stOpenParams}}),
       [](Code& c) { c.MovImm(EAX, 1).MovImm(EDX, 2).MovImm(ECX, 3).PushImm(Addr(list)).PushImm(2); },
       {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, Addr(list), 2}}, 8, nullptr, -1},
      {"pushed slots around a Real keep source order",
       Row("PMIX", stNone,
           {{1, stInteger}, {1, stInteger}, {1, stInteger}, {1, stInteger}, {1, stReal}, {1, stInteger}}),
       [](Code& c) {
         c.MovImm(EAX, 1).MovImm(EDX, 2).MovImm(ECX, 3).PushImm(4);
         PushReal(c, &real);
         c.PushImm(6);
       },
       {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {5, 6, 0}}, 20, nullptr, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlanBuiltinCall(c.row).popBytes, c.popBytes);
    Frame f;
    std::string error;
    ASSERT_TRUE(CallThrough(c.row, c.setup, f, &error)) << error;
    ASSERT_EQ(seen.calls, 1);
    for (const Expect& e : c.expect) {
      EXPECT_EQ(seen.args[e.param].value, e.value) << "parameter " << e.param;
      EXPECT_EQ(seen.args[e.param].extra, e.extra) << "parameter " << e.param;
    }
    if (c.realParam >= 0) {
      EXPECT_EQ(seen.args[c.realParam].real, 2.75L);
    }
    EXPECT_EQ(seen.stringResult, c.stringResult);
    if (c.stringResult) {
      EXPECT_EQ(c.stringResult->Str(), "result");
    }
    ExpectBalancedAndKept(f);
    EXPECT_EQ(X87Defined(seen.controlWord), X87Defined(0x037F)) << "the body runs with every x87 fault masked";
    EXPECT_FALSE(seen.directionFlag);
    EXPECT_EQ(seen.stackAlignment, 0u);
  }
}

TEST(CallGate, OrdinalResultInEaxAndDoubleArgument) {
  static const double d = -0.125;
  BuiltinRoutine row = Row("PD", stInteger, {{1, stDouble}, {1, stInteger}});
  Frame f;
  ASSERT_TRUE(CallThrough(row, [](Code& c) {
    c.B({0x83, 0xC4, 0xF8, 0xDD, 0x05}).D(Addr(&d)).B({0xDD, 0x1C, 0x24});  // 8 bytes pushed
    c.MovImm(EAX, 3).B({0xFD});  // and DF left set by the caller
  }, f));
  EXPECT_EQ(seen.args[0].real, -0.125L);
  EXPECT_EQ(seen.args[1].value, 3u);
  EXPECT_FALSE(seen.directionFlag);
  EXPECT_EQ(f.eax, 0x1234u);
  ExpectBalancedAndKept(f);
}

// A built-in that needs the whole x87 unit: called with seven live registers.
void PowBody(BuiltinCall& call) { call.ReturnReal(powl(call.Real(0), call.Real(1))); }

TEST(CallGate, RealResultLandsOnTheCallersLiveX87Stack) {
  static const ScriptReal base(2.0L), exponent(10.0L), live[6] = {1.5L, 2.5L, 3.5L, 4.5L, 5.5L, 6.5L};
  static ScriptReal out[7];
  static uint16_t controlWord;
  BuiltinRoutine row = Row("POWPROBE", stReal, {{1, stReal}, {1, stReal}}, PowBody);
  static RoutineEntry slot;
  slot = MakeBuiltinGate(row);
  Code c;
  for (const ScriptReal& v : live) c.FldT(&v);
  PushReal(c, &base);
  PushReal(c, &exponent);
  c.CallCell(&slot);
  c.B({0xD9, 0x3D}).D(Addr(&controlWord));  // FNSTCW: the script's word is back
  for (ScriptReal& o : out) c.FstpT(&o);
  c.Ret();
  Executable exe(c.bytes);
  std::string error;
  ASSERT_TRUE(CallCompiled(exe.entry(), &error)) << error;
  EXPECT_EQ(out[0].Get(), 1024.0L);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[1 + i].Get(), live[5 - i].Get());
  // Bit 6 and bits 13-15 are reserved: a CPU may read them as 1 where the
  // emulator reads 0.
  EXPECT_EQ(X87Defined(controlWord), X87Defined(kScriptControlWord));
}

void Thrower(BuiltinCall&) { throw std::runtime_error("disk on fire"); }
void Exhausted(BuiltinCall&) { throw std::bad_alloc(); }

TEST(CallGate, AnErrorInABuiltinAbortsThatCallOnly) {
  BuiltinRoutine bad = Row("THROWER", stInteger, {{1, stInteger}}, Thrower);
  BuiltinRoutine good = Row("P1", stNone, {{1, stInteger}});
  Frame f;
  std::string error;
  EXPECT_FALSE(CallThrough(bad, [](Code& c) { c.MovImm(EAX, 1); }, f, &error));
  EXPECT_EQ(error, "THROWER: disk on fire");
  // A request the memory could not hold says so in the run time's words.
  BuiltinRoutine hungry = Row("HUNGRY", stInteger, {{1, stInteger}}, Exhausted);
  EXPECT_FALSE(CallThrough(hungry, [](Code& c) { c.MovImm(EAX, 1); }, f, &error));
  EXPECT_EQ(error, "HUNGRY: Out of memory");
  // The code after the call never ran; the next call runs normally.
  EXPECT_EQ(f.espAfter, 0u);
  ASSERT_TRUE(CallThrough(good, [](Code& c) { c.MovImm(EAX, 8); }, f, &error)) << error;
  EXPECT_EQ(seen.args[0].value, 8u);
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  EXPECT_EQ(X87Defined(cw), X87Defined(0x037F)) << "the caller's control word is back";
}

// Calls an attached entry as compiled code does, with one register argument.
bool RunEntry(RoutineEntry entry, uint32_t eax, uint32_t& result) {
  static RoutineEntry slot;
  static uint32_t out;
  slot = entry;
  out = 0xCCCCCCCC;
  Code c;
  c.MovImm(EAX, eax).CallCell(&slot).Store(&out, EAX).Ret();
  Executable exe(c.bytes);
  std::string error;
  const bool ok = CallCompiled(exe.entry(), &error);
  EXPECT_EQ(error, "");
  result = out;
  return ok;
}

TEST(CallGate, EveryRegistrationRowGetsAnEntryThatRuns) {
  AttachRuntimeEntries();
  for (const BuiltinHelper& h : BuiltinHelpers()) EXPECT_NE(h.entry, nullptr) << h.name;
  const BuiltinRoutine* unbuilt = nullptr;
  for (const BuiltinRoutine& r : BuiltinRoutines()) {
    EXPECT_NE(r.entry, reinterpret_cast<RoutineEntry>(r.body)) << r.name << ": no gate in front of the body";
    // The plan pops no more than the parameters can have pushed.
    EXPECT_LE(PlanBuiltinCall(r).popBytes, 12u * (r.paramCount + 1)) << r.name;
    const bool ordinalResult = r.resultType == stInteger || r.resultType == stWord || r.resultType == stByte;
    if (!unbuilt && !r.built && ordinalResult && r.notFound != 0 && r.paramCount <= 1 &&
        (r.paramCount == 0 || (r.params[0].byValue && r.params[0].typeCode == stInteger)))
      unbuilt = &r;
  }

  // A built row runs its body through its entry...
  const BuiltinRoutine* iset = FindBuiltinRoutine("ISET");
  ASSERT_NE(iset, nullptr);
  LibraryVars.POTENTIEL = 6;
  uint32_t result = 0;
  ASSERT_TRUE(RunEntry(iset->entry, 2, result));
  EXPECT_EQ(result & 0xFF, 1u);
  EXPECT_EQ(LibraryVars.POTENTIEL, 4) << "the body cleared the bit it tested";
  ASSERT_TRUE(RunEntry(iset->entry, 2, result));
  EXPECT_EQ(result & 0xFF, 0u);
  LibraryVars.POTENTIEL = -1;

  // ...and a row with no body yet answers its neutral value.
  if (unbuilt) {
    ASSERT_TRUE(RunEntry(unbuilt->entry, 5, result)) << unbuilt->name;
    EXPECT_EQ(static_cast<int32_t>(result), unbuilt->notFound) << unbuilt->name;
  }
}

}  // namespace

namespace {

TEST(Guard, X87FaultsLeftPendingAreReportedAtTheNextCrossing) {
  // 1/0 under the script's word. Where the unit traps, the next x87
  // instruction faults; where it does not, the gate or the guard sees the
  // pending fault. Either way the call is aborted with the same text.
  const uint8_t divide[] = {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9};  // fld1; fldz; fdivp
  BuiltinRoutine row = Row("P0", stNone, {});
  static RoutineEntry slot;
  slot = MakeBuiltinGate(row);
  for (bool callBuiltin : {false, true}) {
    Code c;
    c.B({divide[0], divide[1], divide[2], divide[3], divide[4], divide[5]});
    if (callBuiltin) c.CallCell(&slot);
    c.B({0xDD, 0xD8}).Ret();  // fstp st(0)
    Executable exe(c.bytes);
    seen = Seen{};
    std::string error;
    EXPECT_FALSE(CallCompiled(exe.entry(), &error));
    EXPECT_EQ(error, "Floating point division by zero");
    EXPECT_EQ(seen.calls, 0) << "the body does not run on a pending fault";
  }
  uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=m"(sw));
  EXPECT_EQ(sw & 0x80, 0) << "nothing left pending for C++";
}

TEST(Guard, TheTrapFlagSaysWhetherAnX87FaultStopsAtTheNextWait) {
  // 1/0, FWAIT, then a mark reached only where the fault did not trap
  // there: compiled code leaves its status tests out where the flag is 1.
  static uint8_t reached;
  reached = 0;
  Code c;
  c.B({0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, 0x9B, 0xC6, 0x05}).D(Addr(&reached)).B({1, 0xDD, 0xD8}).Ret();
  Executable exe(c.bytes);
  const uint8_t traps = *X87FaultsTrapFlag();
  std::string error;
  EXPECT_FALSE(CallCompiled(exe.entry(), &error));
  EXPECT_EQ(error, "Floating point division by zero");
  EXPECT_EQ(traps, reached ? 0 : 1);
  uint16_t sw, cw;
  __asm__ volatile("fnstsw %0\n\tfnstcw %1" : "=m"(sw), "=m"(cw));
  EXPECT_EQ(sw & 0x80, 0) << "nothing left pending for C++";
  EXPECT_EQ(X87Defined(cw), X87Defined(0x037F)) << "the caller's control word is back";
}

TEST(Guard, EndlessRecursionInUnitCodeIsReportedOnTheSignalStack) {
  Code c;
  c.B({0xE8}).D(static_cast<uint32_t>(-5));  // call itself
  Executable exe(c.bytes);
  std::string error;
  EXPECT_FALSE(CallCompiled(exe.entry(), &error));
  EXPECT_EQ(error, "Stack overflow");
  Code fine;
  fine.MovImm(EAX, 1).Ret();
  Executable fineExe(fine.bytes);
  EXPECT_TRUE(CallCompiled(fineExe.entry(), &error)) << error;
}

// Asks the interrupter to stop, again every few milliseconds, until the
// call it watches has ended: as a watchdog does.
class Stopper {
 public:
  Stopper(CallInterrupter& in, int afterMs)
      : thread_([this, &in, afterMs] {
          std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
          while (!done_) {
            in.Interrupt("Stopped");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~Stopper() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::atomic<int> bodyCalls{0};
std::atomic<bool> libraryBusy{false};

// An outside library's routine: a stop must not leave it halfway, so it
// is left only once it has returned to the unit.
__attribute__((stdcall, force_align_arg_pointer)) void SlowLibraryRoutine() {
  libraryBusy = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  libraryBusy = false;
}

TEST(Guard, AnotherThreadStopsAUnitThatRunsOnWhereverItLoops) {
  static RoutineEntry builtinSlot, librarySlot;
  static const BuiltinRoutine row = Row("BUSY", stNone, {}, [](BuiltinCall&) {
    ++bodyCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  builtinSlot = MakeBuiltinGate(row);
  librarySlot = reinterpret_cast<RoutineEntry>(&SlowLibraryRoutine);
  struct Case {
    const char* what;
    std::function<void(Code&)> loop;
  };
  const Case cases[] = {
      {"in unit code", [](Code& c) { c.B({0xEB, 0xFE}); }},                       // jmp $
      {"calling a built-in", [](Code& c) { c.CallCell(&builtinSlot).B({0xEB, 0xF8}); }},
      {"calling an outside library", [](Code& c) { c.CallCell(&librarySlot).B({0xEB, 0xF8}); }},
  };
  // The signals that stop a call, and those that find it elsewhere and
  // return, must leave this thread its own thread-local storage.
  static thread_local int own = 0;
  own = 7;
  CallInterrupter interrupter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Code code;
    c.loop(code);
    Executable exe(code.bytes);
    std::string error;
    {
      Stopper stopper(interrupter, 50);
      EXPECT_FALSE(CallCompiled(exe.entry(), &error));
    }
    EXPECT_EQ(error, "Stopped");
    EXPECT_FALSE(libraryBusy) << "left inside the library";
    EXPECT_EQ(own, 7);
    EXPECT_FALSE(InsideCompiledCall());
    // Until the request is withdrawn every call stops at once.
    Code fine;
    fine.MovImm(EAX, 1).Ret();
    Executable fineExe(fine.bytes);
    EXPECT_FALSE(CallCompiled(fineExe.entry(), &error));
    interrupter.Clear();
    EXPECT_TRUE(CallCompiled(fineExe.entry(), &error)) << error;
  }
  EXPECT_GT(bodyCalls.load(), 0);
}

// Our own code reached through a bad jump: it faults outside any unit.
void FaultingHostCode() {
  volatile uint32_t* volatile wild = reinterpret_cast<uint32_t*>(uintptr_t{0x14});
  *wild = 1;
}

TEST(Guard, FaultsAfterAJumpOutOfTheUnitAbortThatCallOnly) {
  static uint32_t notCode = 0xC3;  // RET, in data that does not execute
  struct Case {
    const char* what;
    uint32_t target;
    const char* text;
  };
  const Case cases[] = {
      {"unmapped address", 0x10, "Access violation at address 00000010"},
      {"our own faulting code", Addr(reinterpret_cast<const void*>(&FaultingHostCode)), "accessing address 00000014"},
      {"data", Addr(&notCode), "Access violation at address "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Code code;
    code.MovImm(EAX, c.target).B({0xFF, 0xD0}).Ret();  // call eax
    Executable exe(code.bytes);
    std::string error;
    EXPECT_FALSE(CallCompiled(exe.entry(), &error));
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
  }
  Code fine;
  fine.MovImm(EAX, 1).Ret();
  Executable fineExe(fine.bytes);
  std::string error;
  EXPECT_TRUE(CallCompiled(fineExe.entry(), &error)) << error;
}

uint32_t HostFlags() {
  uint32_t flags;
  __asm__ volatile("pushfl\n\tpopl %0" : "=r"(flags));
  return flags;
}

// A breakpoint, or the trap flag set with POPF, is the call's error like a
// fault; neither the trap flag nor alignment checking (which a processor
// that checks alignment applies to the host's own unaligned accesses) comes
// back with the call, whether it ends or is aborted.
TEST(Guard, TrapsEndTheirCallAndNoTrapOrAlignmentFlagComesBack) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    const char* error;  // the start of the call's error; null when it ends well
  };
  const Case cases[] = {
      {"INT3", {0xCC, 0xC3}, "Breakpoint at address "},
      {"INT 3", {0xCD, 0x03, 0xC3}, "Breakpoint at address "},
      {"trap flag", {0x68, 0x02, 0x03, 0x00, 0x00, 0x9D, 0x90, 0x90, 0xC3}, "Breakpoint at address "},
      {"alignment checking", {0x68, 0x02, 0x02, 0x04, 0x00, 0x9D, 0xC3}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Executable exe(c.code);
    std::string error;
    EXPECT_EQ(CallCompiled(exe.entry(), &error), c.error == nullptr) << error;
    if (c.error) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    EXPECT_EQ(HostFlags() & 0x40100u, 0u);
  }
}

TEST(Guard, RegisterArgumentsAndNestedGuards) {
  static uint32_t gotEax, gotEdx;
  Code inner;
  inner.Store(&gotEax, EAX).Store(&gotEdx, EDX).Ret();
  Executable innerExe(inner.bytes);
  std::string error;
  ASSERT_TRUE(CallCompiledWith(innerExe.entry(), 0x1111, 0x2222, &error)) << error;
  EXPECT_EQ(gotEax, 0x1111u);
  EXPECT_EQ(gotEdx, 0x2222u);

  // Compiled code -> built-in -> faulting compiled code: only the inner call fails.
  static Executable* faulty;
  static std::string innerError;
  static bool innerOk;
  Code bad;
  bad.B({0x31, 0xC0, 0x99, 0xF7, 0xF8}).Ret();  // idiv by zero
  Executable badExe(bad.bytes);
  faulty = &badExe;
  BuiltinRoutine row = Row("NESTED", stInteger, {}, [](BuiltinCall& call) {
    innerOk = CallCompiled(faulty->entry(), &innerError);
    call.ReturnInt(5);
  });
  Frame f;
  ASSERT_TRUE(CallThrough(row, [](Code&) {}, f, &error)) << error;
  EXPECT_FALSE(innerOk);
  EXPECT_EQ(innerError, "Division by zero");
  EXPECT_EQ(f.eax, 5u);
  ExpectBalancedAndKept(f);
  EXPECT_FALSE(InsideCompiledCall());
}

}  // namespace
