// The run-time helpers, called from machine code the way compiled code calls
// them: operands in registers and on the x87 stack, every register that a
// helper's contract does not name checked afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "scriptlib/core/call_gate.h"
#include "scriptlib/tests/support/machine_code.h"

namespace {

using namespace mc;

// Register values in kRegOrder's order. Call and ExpectKept walk these six fields as a uint32_t
// array starting at &eax, so the members must stay six, in this order, with nothing between them.
struct Regs {
  uint32_t eax, ecx, edx, ebx, esi, edi;
};
constexpr Reg kRegOrder[] = {EAX, ECX, EDX, EBX, ESI, EDI};

// Distinct values in every register the case does not set.
constexpr Regs kFill = {0xA1A1A1A1, 0xC1C1C1C1, 0xD1D1D1D1, 0xB1B1B1B1, 0x51515151, 0xE1E1E1E1};

// One helper call. Call builds a routine that loads x87in and the registers from in, calls the
// helper, then stores the registers to out and the results to x87out; the two status words bracket
// the call so the stack depth it left can be measured.
struct HelperRun {
  Regs in = kFill;
  Regs out{};
  ScriptReal x87in[2];
  ScriptReal x87out[2];
  uint16_t swBefore = 0, swAfter = 0;
  std::string error;

  // Calls the helper with `pushed` values loaded (ST(0) first) and stores
  // `results` values back from the x87 stack.
  bool Call(const char* helper, std::initializer_list<long double> pushed, int results) {
    // The generated code calls through this cell's address, so the cell is static to keep a fixed
    // address. Each Call overwrites it with the named helper before building code.
    static RoutineEntry slot;
    slot = RuntimeHelperEntry(helper);
    EXPECT_NE(slot, nullptr) << helper;
    int n = 0;
    for (long double v : pushed) x87in[n++] = v;
    Code c;
    // swBefore is taken before any operand is loaded, so Pushed measures against the stack as the
    // caller had it, not as the helper received it.
    c.StoreSw(&swBefore);
    // The last FldT ends on top, so loading from the end puts the first listed value in ST(0). For
    // DIVZERO, passed {divisor, dividend}, the divisor is ST(0) and the dividend ST(1).
    for (int i = n - 1; i >= 0; --i) c.FldT(&x87in[i]);
    const uint32_t* in32 = &in.eax;
    // Registers are loaded last, just before the call, and stored first, just after it, so the
    // helper sees exactly in and out holds exactly what it left.
    for (int i = 0; i < 6; ++i) c.Load(kRegOrder[i], in32 + i);
    c.CallCell(&slot);
    uint32_t* out32 = &out.eax;
    for (int i = 0; i < 6; ++i) c.Store(out32 + i, kRegOrder[i]);
    // swAfter is read while the results are still on the stack, before the FstpT pops below remove
    // them.
    c.StoreSw(&swAfter);
    for (int i = 0; i < results; ++i) c.FstpT(&x87out[i]);
    c.Ret();
    Executable exe(c.bytes);
    return CallCompiled(exe.entry(), &error);
  }
  // Values the helper left on the x87 stack, net of what it took.
  int Pushed() const { return ((swBefore >> 11) - (swAfter >> 11)) & 7; }
  long double Out(int i) const { return x87out[i].Get(); }
};

// Registers not in `changed` (by index into kRegOrder) and not the result
// kept their value.
void ExpectKept(const HelperRun& r, std::initializer_list<Reg> changed) {
  const uint32_t* in = &r.in.eax;
  const uint32_t* out = &r.out.eax;
  // A register counts only if changed does not list it. The kFill values make an untouched
  // register recognisable, so a helper that clobbers one fails on that register's index.
  for (int i = 0; i < 6; ++i) {
    bool may = false;
    for (Reg c : changed) may |= c == kRegOrder[i];
    if (!may) {
      EXPECT_EQ(out[i], in[i]) << "register " << i;
    }
  }
}

// Operands go in EAX and ESI, and the result comes back in EAX. MOD takes the dividend's sign (-7
// mod 2 = -1), and INT32_MIN mod -1 gives 0 without a fault. Shift counts are taken mod 32, so SHL
// 1 by 33 gives 2 and SHR -1 by 32 leaves -1. SHR is logical: 0xFFFFFFFF >> 28 is 15.
TEST(RuntimeHelpers, IntegerOperatorsTable) {
  struct Case {
    const char* helper;
    int32_t eax, esi, result;
  };
  const Case cases[] = {
      {"MOD", -7, 2, -1},          {"MOD", 7, -2, 1},           {"MOD", 7, 7, 0},
      {"MOD", INT32_MIN, -1, 0},   {"MOD", INT32_MIN, 3, -2},   {"SHL", 1, 33, 2},
      {"SHL", 3, 31, INT32_MIN},   {"SHR", -1, 28, 15},         {"SHR", -1, 32, -1},
      {"ORINT", 0x0F0, 0x00F, 0xFF},  {"ANDINT", 0x0F0, 0x03C, 0x030},
      {"XORINT", -1, 0x0F, -16},
  };
  for (const Case& c : cases) {
    HelperRun r;
    r.in.eax = static_cast<uint32_t>(c.eax);
    r.in.esi = static_cast<uint32_t>(c.esi);
    ASSERT_TRUE(r.Call(c.helper, {}, 0)) << r.error;
    EXPECT_EQ(static_cast<int32_t>(r.out.eax), c.result) << c.helper << " " << c.eax << ", " << c.esi;
    ExpectKept(r, {EAX});
    EXPECT_EQ(r.Pushed(), 0);
  }
}

// A mod by zero fails the call with the script's error text. The second, fresh run shows the gate
// accepts calls again after a fault: 5 mod 3 = 2.
TEST(RuntimeHelpers, ModByZeroFaultsAndTheNextCallRuns) {
  HelperRun r;
  r.in.eax = 5;
  r.in.esi = 0;
  EXPECT_FALSE(r.Call("MOD", {}, 0));
  EXPECT_EQ(r.error, "Division by zero");
  HelperRun again;
  again.in.eax = 5;
  again.in.esi = 3;
  ASSERT_TRUE(again.Call("MOD", {}, 0)) << again.error;
  EXPECT_EQ(again.out.eax, 2u);
}

TEST(RuntimeHelpers, RealToIntegerRoundsToEvenIntoItsRegister) {
  struct Case {
    const char* helper;
    long double x;
    int32_t result;
  };
  const Case cases[] = {
      {"EXT2INT", 2.5L, 2},      {"EXT2INT", 3.5L, 4},       {"EXT2INT", -0.5L, 0},
      {"EXT2INT", -2.5L, -2},    {"EXT2INT", 2147483647.0L, INT32_MAX},
      {"EXT2INTESI", 3.5L, 4},   {"EXT2INTESI", -7.6L, -8},  {"INT2BYTE", 254.5L, 254},
  };
  for (const Case& c : cases) {
    HelperRun r;
    ASSERT_TRUE(r.Call(c.helper, {c.x}, 0)) << r.error;
    bool intoEsi = std::string(c.helper) == "EXT2INTESI";
    EXPECT_EQ(static_cast<int32_t>(intoEsi ? r.out.esi : r.out.eax), c.result) << c.helper << " " << double(c.x);
    ExpectKept(r, {intoEsi ? ESI : EAX});
    EXPECT_EQ(r.Pushed(), 0) << "the operand is popped";
  }
}

// 3e10 and -3e10 lie outside the 32-bit range, and NaN has no integer, so each raises the
// invalid-operation fault.
TEST(RuntimeHelpers, OutOfRangeRealsFault) {
  for (long double x : {3e10L, -3e10L, std::numeric_limits<long double>::quiet_NaN()}) {
    HelperRun r;
    EXPECT_FALSE(r.Call("EXT2INT", {x}, 0)) << double(x);
    EXPECT_EQ(r.error, "Invalid floating point operation");
  }
  {
    HelperRun r;
    // ST(0) holds the divisor 1e-4900 and ST(1) the dividend 1e4900. The quotient, near 1e9800,
    // lies beyond the extended range, so DIVZERO faults with overflow here.
    EXPECT_FALSE(r.Call("DIVZERO", {1e-4900L, 1e4900L}, 0));
    EXPECT_EQ(r.error, "Floating point overflow");
  }
  HelperRun r;  // the unit is usable afterwards
  ASSERT_TRUE(r.Call("EXT2INT", {41.0L}, 0)) << r.error;
  EXPECT_EQ(r.out.eax, 41u);
}

// DIVZERO divides ST(1) by ST(0) and leaves one value in place of the two, e.g. 7 / 2 = 3.5. A
// zero, negative-zero or NaN divisor gives 0 instead of a fault.
TEST(RuntimeHelpers, DivZeroReplacesBothOperandsByOneValue) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    long double dividend, divisor, result;
  };
  const Case cases[] = {{7, 2, 3.5L}, {-1, 4, -0.25L}, {5, 0, 0}, {5, -0.0L, 0}, {5, nan, 0}};
  for (const Case& c : cases) {
    HelperRun r;
    ASSERT_TRUE(r.Call("DIVZERO", {c.divisor, c.dividend}, 1)) << r.error;
    EXPECT_EQ(r.Pushed(), 1);
    EXPECT_EQ(r.Out(0), c.result) << double(c.dividend) << "/" << double(c.divisor);
    // A zero result must be +0, also for the -0 divisor.
    EXPECT_FALSE(std::signbit(r.Out(0)) && c.result == 0);
    ExpectKept(r, {EAX});
    // ExpectKept skips EAX, so this line checks its upper half separately: only the low 16 bits
    // may differ.
    EXPECT_EQ(r.out.eax >> 16, r.in.eax >> 16) << "only AX may change";
  }
}

// BYTE2INT and WORD2INT read unsigned memory at ESI, set EAX and push the same value. mem holds
// 200 then 0xFF, so the word is 0xFF * 256 + 200 = 65480. EAX2REAL and ESI2REAL read the register
// as signed (-5, INT32_MIN) and leave EAX as it was.
TEST(RuntimeHelpers, OrdinalsToRealsZeroExtend) {
  uint8_t mem[4] = {200, 0xFF, 0, 0};
  struct Case {
    const char* helper;
    uint32_t eax, esi;
    long double real;
    uint32_t eaxOut;
    bool setsEax;
  };
  const Case cases[] = {
      {"BYTE2INT", 0, Addr(mem), 200.0L, 200, true},
      {"WORD2INT", 0, Addr(mem), 65480.0L, 0xFFC8, true},
      {"EAX2REAL", static_cast<uint32_t>(-5), 0, -5.0L, static_cast<uint32_t>(-5), false},
      {"ESI2REAL", 1, static_cast<uint32_t>(INT32_MIN), -2147483648.0L, 1, false},
  };
  for (const Case& c : cases) {
    HelperRun r;
    r.in.eax = c.eax;
    // Rows with esi 0 keep the kFill value in ESI, which ExpectKept then checks like any other
    // register.
    if (c.esi) r.in.esi = c.esi;
    ASSERT_TRUE(r.Call(c.helper, {}, 1)) << r.error;
    EXPECT_EQ(r.Pushed(), 1);
    EXPECT_EQ(r.Out(0), c.real) << c.helper;
    EXPECT_EQ(r.out.eax, c.eaxOut) << c.helper;
    ExpectKept(r, {EAX});
  }
}

TEST(RuntimeHelpers, SaturatingStoresTable) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    const char* helper;
    long double x;
    int64_t stored;
  };
  const Case cases[] = {
      {"STOREBYTEORMAXBYTE", 300.0L, 255},  {"STOREBYTEORMAXBYTE", -5.0L, 0},
      {"STOREBYTEORMAXBYTE", 254.5L, 254},  {"STOREBYTEORMAXBYTE", 254.6L, 255},
      {"STOREBYTEORMAXBYTE", 0.4L, 0},      {"STOREBYTEORMAXBYTE", 255.0L, 255},
      {"STOREBYTEORMAXBYTE", nan, 255},     {"STOREWORDORMAXWORD", 70000.0L, 65535},
      {"STOREWORDORMAXWORD", 1234.5L, 1234}, {"STOREWORDORMAXWORD", -1.0L, 0},
      {"STOREINTORMAXINTEGER", 3e9L, INT32_MAX}, {"STOREINTORMAXINTEGER", -3e9L, INT32_MIN},
      {"STOREINTORMAXINTEGER", -12.5L, -12}, {"STOREINTORMAXINTEGER", nan, INT32_MAX},
  };
  for (const Case& c : cases) {
    uint8_t mem[8];
    // The 0xEE fill marks bytes the helper did not write; the byte just past the width must still
    // hold it.
    std::memset(mem, 0xEE, sizeof mem);
    HelperRun r;
    r.in.esi = Addr(mem);
    ASSERT_TRUE(r.Call(c.helper, {c.x}, 0)) << r.error;
    EXPECT_EQ(r.Pushed(), 0);
    std::string h = c.helper;
    int width = h == "STOREBYTEORMAXBYTE" ? 1 : h == "STOREWORDORMAXWORD" ? 2 : 4;
    // Rebuilds the stored value little-endian at the width the helper name implies, reading the
    // word as unsigned and the int as signed.
    int64_t v = width == 1 ? mem[0] : width == 2 ? int64_t{uint16_t(mem[0] | mem[1] << 8)} : [&] {
      int32_t i;
      std::memcpy(&i, mem, 4);
      return int64_t{i};
    }();
    EXPECT_EQ(v, c.stored) << c.helper << " " << double(c.x);
    EXPECT_EQ(mem[width], 0xEE) << "nothing written past the value";
    ExpectKept(r, {});
  }
}

// Fills the whole buffer with '#' before Set, so a byte past the new length still reads '#' unless
// a helper wrote it. The tests read bytes[n + 1] as the first byte after an n-character String.
ScriptString Str(std::string_view s) {
  ScriptString r;
  std::memset(r.bytes, '#', sizeof r.bytes);
  r.Set(s);
  return r;
}

// EAX points at the destination and EDX at the source. Afterwards EDX holds the destination
// address, and ECX may also have changed.
TEST(RuntimeHelpers, StringCopyAndConcatenation) {
  {
    ScriptString dst = Str("old text"), src = Str("abc");
    HelperRun r;
    r.in.eax = Addr(&dst);
    r.in.edx = Addr(&src);
    ASSERT_TRUE(r.Call("PSTRCPY", {}, 0)) << r.error;
    EXPECT_EQ(dst.Str(), "abc");
    EXPECT_EQ(r.out.edx, Addr(&dst));
    ExpectKept(r, {EAX, ECX, EDX});
  }
  {
    ScriptString dst = Str(std::string(200, 'd'));
    std::string source;
    for (int i = 0; i < 100; ++i) source += char('A' + i % 26);
    ScriptString src = Str(source);
    HelperRun r;
    r.in.eax = Addr(&dst);
    r.in.edx = Addr(&src);
    ASSERT_TRUE(r.Call("PSTRCAT", {}, 0)) << r.error;
    // 200 + 100 characters exceed the 255 limit, so only the first 55 characters of the source are
    // appended.
    EXPECT_EQ(dst.Str(), std::string(200, 'd') + source.substr(0, 55));
    EXPECT_EQ(r.out.edx, Addr(&dst));
    ExpectKept(r, {EAX, ECX, EDX});
  }
  {
    // The same address goes in EAX and EDX, and the append must still use the two original
    // characters.
    ScriptString s = Str("ab");  // a String appended to itself
    HelperRun r;
    r.in.eax = Addr(&s);
    r.in.edx = Addr(&s);
    ASSERT_TRUE(r.Call("PSTRCAT", {}, 0)) << r.error;
    EXPECT_EQ(s.Str(), "abab");
  }
  // The copies go four bytes at a time: every length of the tail, and
  // nothing written past the new end.
  for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 255}) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += char('a' + i % 26);
    ScriptString dst = Str(""), src = Str(text);
    HelperRun r;
    r.in.eax = Addr(&dst);
    r.in.edx = Addr(&src);
    ASSERT_TRUE(r.Call("PSTRCPY", {}, 0)) << r.error;
    EXPECT_EQ(dst.Str(), text) << n;
    if (n < 255) {
      EXPECT_EQ(dst.bytes[n + 1], uint8_t('#')) << n;
    }
    // r is reused with EDX still pointing at src; only EAX changes. "xyz" plus n characters is cut
    // to 255, and below the limit the byte after the new end (index n + 4) stays '#'.
    ScriptString cat = Str("xyz");
    r.in.eax = Addr(&cat);
    ASSERT_TRUE(r.Call("PSTRCAT", {}, 0)) << r.error;
    EXPECT_EQ(cat.Str(), ("xyz" + text).substr(0, 255)) << n;
    if (n + 3 < 255) {
      EXPECT_EQ(cat.bytes[n + 4], uint8_t('#')) << n;
    }
  }
}

// EAX gets 1 for equal and 0 otherwise; the comparison is case-sensitive and length-aware ("ab" vs
// "abc" gives 0). The eight- and nine-character rows put a difference in a full four-byte block's
// first or last byte and in a one-byte tail. longA and longB differ only in the 255th character.
TEST(RuntimeHelpers, StringComparisonTable) {
  struct Case {
    const char* a;
    const char* b;
    uint32_t equal;
  };
  const std::string longA(255, 'a'), longB = std::string(254, 'a') + 'b';
  const Case cases[] = {{"abc", "abc", 1},           {"abc", "ABC", 0},           {"", "", 1},
                        {"ab", "abc", 0},            {"abd", "abc", 0},           {"", "x", 0},
                        {"abcdefgh", "abcdefgh", 1}, {"abcdefgh", "abcdefgX", 0}, {"Xbcdefgh", "abcdefgh", 0},
                        {"abcdefghi", "abcdefghj", 0}, {"abcdefghi", "abcdefghi", 1},
                        {longA.c_str(), longA.c_str(), 1}, {longA.c_str(), longB.c_str(), 0}};
  for (const Case& c : cases) {
    ScriptString a = Str(c.a), b = Str(c.b);
    HelperRun r;
    r.in.eax = Addr(&a);
    r.in.edx = Addr(&b);
    ASSERT_TRUE(r.Call("PSTRCMP", {}, 0)) << r.error;
    EXPECT_EQ(r.out.eax, c.equal) << "'" << c.a << "' '" << c.b << "'";
    ExpectKept(r, {EAX, ECX, EDX});
  }
}

TEST(RuntimeHelpers, CharacterHelpers) {
  {  // PSTRCPYX: one character by EBX mod 256; EBX keeps its low byte
    ScriptString dst = Str("zzz"), src = Str("hello");
    HelperRun r;
    r.in.eax = Addr(&dst);
    r.in.edx = Addr(&src);
    // The low byte, 2, picks the second character, 'e' of "hello". The helper leaves EBX as 2,
    // with its upper bytes cleared.
    r.in.ebx = 0x12345602;
    ASSERT_TRUE(r.Call("PSTRCPYX", {}, 0)) << r.error;
    EXPECT_EQ(dst.Str(), "e");
    EXPECT_EQ(r.out.ebx, 2u);
    EXPECT_EQ(r.out.edx, Addr(&dst));
    ExpectKept(r, {EBX, EDX});
  }
  {  // PSTRCATX appends one character; a full String stays valid
    ScriptString dst = Str("ab"), src = Str("xyz");
    HelperRun r;
    r.in.eax = Addr(&dst);
    r.in.edx = Addr(&src);
    // Index 3 picks 'z', which is appended to "ab".
    r.in.ebx = 3;
    ASSERT_TRUE(r.Call("PSTRCATX", {}, 0)) << r.error;
    EXPECT_EQ(dst.Str(), "abz");
    ExpectKept(r, {EDX});
    // At 255 characters there is no room, and the String must come back unchanged.
    ScriptString full = Str(std::string(255, 'f'));
    r.in.eax = Addr(&full);
    ASSERT_TRUE(r.Call("PSTRCATX", {}, 0)) << r.error;
    EXPECT_EQ(full.Str(), std::string(255, 'f'));
  }
  {  // PSTRAFFECTX past the end grows the length; the slot's bytes stay
    ScriptString dst = Str("ab"), src = Str("Q");
    dst.bytes[3] = 'c';
    dst.bytes[4] = 'd';
    HelperRun r;
    r.in.eax = Addr(&dst);
    r.in.edx = Addr(&src);
    // The low byte, 5, puts src's first character at position 5 of a 2-character String. Bytes 3
    // and 4, set by hand past the old length, become part of it, giving "abcdQ". The 0xAA byte
    // sits above BH and must survive.
    r.in.ebx = 0x00AA0005;
    ASSERT_TRUE(r.Call("PSTRAFFECTX", {}, 0)) << r.error;
    EXPECT_EQ(dst.Str(), "abcdQ");
    EXPECT_EQ(r.out.ebx & 0xFFFF00FF, r.in.ebx & 0xFFFF00FF) << "only BH may change";
    ExpectKept(r, {ECX, EBX});
    r.in.ebx = 1;  // inside: the length stays
    ASSERT_TRUE(r.Call("PSTRAFFECTX", {}, 0)) << r.error;
    EXPECT_EQ(dst.Str(), "QbcdQ");
  }
}

// Lays out an 80-bit extended value: eight significand bytes, then the 16-bit sign-and-exponent
// word. This lets rows build encodings that no arithmetic produces.
ScriptReal Pattern(uint64_t significand, uint16_t exponent) {
  ScriptReal r;
  std::memcpy(r.bytes, &significand, 8);
  std::memcpy(r.bytes + 8, &exponent, 2);
  return r;
}

// TESTVALIDEXTENDED checks the Real at ESI in place. The signalling NaN, pseudo-infinity and
// unnormal rows (exponent set but integer bit clear) must read back as 0. The other rows must keep
// all ten bytes.
TEST(RuntimeHelpers, TestValidExtendedTable) {
  struct Case {
    const char* what;
    ScriptReal value;
    bool zeroed;
  };
  const Case cases[] = {
      {"normal", ScriptReal(-1.5L), false},
      {"signalling NaN", Pattern(0x8000000000000001ull, 0x7FFF), true},
      {"quiet NaN", Pattern(0xC000000000000000ull, 0x7FFF), false},
      {"infinity", Pattern(0x8000000000000000ull, 0xFFFF), false},
      {"pseudo-infinity", Pattern(0, 0x7FFF), true},
      {"unnormal", Pattern(0x4000000000000000ull, 0x3FFF), true},
      {"denormal", Pattern(1, 0), false},
  };
  for (const Case& c : cases) {
    ScriptReal v = c.value;
    HelperRun r;
    r.in.esi = Addr(&v);
    ASSERT_TRUE(r.Call("TESTVALIDEXTENDED", {}, 0)) << r.error;
    if (c.zeroed) {
      EXPECT_EQ(v.Get(), 0.0L) << c.what;
    } else {
      EXPECT_EQ(std::memcmp(v.bytes, c.value.bytes, 10), 0) << c.what;
    }
    EXPECT_EQ(r.Pushed(), 0);
    ExpectKept(r, {});
  }
}

// A fault the value's code left pending (the emulated unit does not trap)
// is raised by the saturating stores and the division before they act on
// the value: nothing is stored.
TEST(RuntimeHelpers, SaturatingStoresAndDivisionRaiseAPendingFault) {
  // Each helper is entered with a zero-divide left pending by the code before it, and with ESI at
  // a sentinel cell. The call must fail with that fault while the cell keeps 0x5A5A5A5A, showing
  // the fault is raised before anything is stored.
  for (const char* helper : {"STOREBYTEORMAXBYTE", "STOREWORDORMAXWORD", "STOREINTORMAXINTEGER", "DIVZERO"}) {
    static RoutineEntry slot;
    slot = RuntimeHelperEntry(helper);
    uint32_t cell = 0x5A5A5A5A;
    Code c;
    c.MovImm(ESI, Addr(&cell));
    c.B({0xD9, 0xE8, 0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9});  // fld1; fld1; fldz; fdivp: 1, then +inf pending
    c.CallCell(&slot);
    c.B({0xDD, 0xD8, 0xDD, 0xD8});  // fstp st(0), twice
    c.Ret();
    Executable exe(c.bytes);
    std::string error;
    EXPECT_FALSE(CallCompiled(exe.entry(), &error)) << helper;
    EXPECT_EQ(error, "Floating point division by zero") << helper;
    EXPECT_EQ(cell, 0x5A5A5A5Au) << helper;
  }
}

TEST(RuntimeHelpers, TestValidExtendedRaisesAPendingFaultAndLeavesTheRealAsItIs) {
  // FLD1, FLDZ, FDIVP under the script word leaves a zero-divide pending
  // where the unit does not trap at once; the helper raises it, as the
  // processor would have, and the Real it was to check is only read.
  static RoutineEntry slot;
  slot = RuntimeHelperEntry("TESTVALIDEXTENDED");
  ScriptReal v(7.0L);
  Code c;
  c.MovImm(ESI, Addr(&v));
  c.B({0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9});  // fld1; fldz; fdivp st(1),st
  c.CallCell(&slot);
  c.B({0xDD, 0xD8});  // fstp st(0)
  c.Ret();
  Executable exe(c.bytes);
  std::string error;
  EXPECT_FALSE(CallCompiled(exe.entry(), &error));
  EXPECT_EQ(error, "Floating point division by zero");
  EXPECT_EQ(v.Get(), 7.0L);
}

}  // namespace
