// The compiler class, shared by the files that compile one concern each:
// declarations.cpp, routines.cpp, statements.cpp, designators.cpp,
// objects.cpp (casts, equivalences, object instances), expressions.cpp,
// calls.cpp, units.cpp, forchecks.cpp (index checks FOR loops make needless),
// and scriptcompiler.cpp (the program and the entry points).
#pragma once

#include "compiler/parser/scriptcompiler.h"

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/codegen/codebuffer.h"
#include "compiler/front/lexer.h"
#include "compiler/parser/nameindex.h"

namespace script_compile {

enum class Storage { Global, Local, VarParam, Object };

// An exported entry of a used unit, as this compile imported it: what the
// loader checks the used unit against (QpuUsedEntry).
struct ImportedEntry {
  std::string unit;
  QpuUsedEntry entry;
};

struct Var {
  std::string name;  // upper case
  uint8_t type = stInteger;
  Storage storage = Storage::Global;
  int32_t offset = 0;  // data offset, or EBP displacement
  uint32_t size = 0;
  // arrays
  uint8_t elementType = stNone;
  int32_t low = 0, high = 0;
  uint32_t elementSize = 0;
  bool isConst = false;  // an integer constant: value only
  int32_t constValue = 0;
  uint8_t constType = stNone;  // stIntConst, stRealConst, stStringConst for named constants
  std::string constText;
  std::string recName;  // record type of the variable or of its elements
  bool outside = false;   // a system variable or one of a used unit
  bool exported = false;
  bool cast = false;      // a typecast's copy: "^" dereferences whatever the type
  std::string unit;       // the used unit it comes from
  uint32_t digest = 0;    // of its entry there (QpuVariableDigest)
  bool relied = false;    // the code compiled named it
  bool object = false;    // declared in an object routine: addressed from its block
  // An untyped parameter of a script routine: the EBP offset where the size
  // of its argument lies, which every write through it must stay within.
  int32_t sizeAt = 0;
};

struct Field {
  std::string name;
  uint8_t type = stInteger;
  uint32_t offset = 0, size = 0;
  uint8_t elementType = stNone;
  int32_t low = 0, high = 0;
  uint32_t elementSize = 0;
  std::string recName;
};

struct RecType {
  std::string name;
  uint32_t size = 0;
  std::vector<Field> fields;
  NameIndex fieldIndex;
  // The used units' types its layout comes from (none for one declared
  // here from scratch), and whether the code compiled named it.
  std::vector<ImportedEntry> imported;
  mutable bool relied = false;
  void AddField(const Field& f) {
    fieldIndex.Add(f.name, fields.size());
    fields.push_back(f);
  }
  // The last field of that name (an imported record may repeat one).
  const Field* FindField(const std::string& upper) const {
    const NameIndex::Positions& at = fieldIndex.Of(upper);
    return at.empty() ? nullptr : &fields[at.back()];
  }
};

struct Param {
  std::string name;
  bool byValue = true;
  uint8_t type = stInteger;
  std::string recName;
};

struct Routine {
  std::string name;
  bool function = false;
  uint8_t result = stNone;
  std::vector<Param> params;
  bool own = false;
  bool stdcall = false;
  bool external = false;
  std::string library, entry;
  bool defined = false;
  bool exported = false;
  std::string unit;  // the used unit it comes from
  uint32_t digest = 0;  // of its entry there (QpuRoutineDigest)
  bool relied = false;  // the code compiled named it
  bool object = false;  // SOBJECT: runs on an instance's data block
  uint32_t objectSize = 0;
  bool builtin = false;  // the library's own, registered for every compile
};

// Built-ins whose work is a few instructions, which a call to the library's
// own routine compiles in line (a routine of the unit or of a used unit of
// the same name is called as usual).
enum class InlineBuiltin { None, Length, Lo, Hi, LoWord, HiWord, Ord, Chr, Abs, Sqrt };
InlineBuiltin InlineBuiltinOf(const Routine& r);

// Expression value kinds while code is generated.
enum class Kind { None, Int, Real, Bool, Str };

inline bool IsIntType(uint8_t t) {
  return t == stInteger || t == stByte || t == stWord || t == stColor || t == stIntConst || t == stChar;
}
inline bool IsRealType(uint8_t t) { return t == stReal || t == stSingle || t == stDouble || t == stRealConst; }

inline Kind KindOf(uint8_t t) {
  if (IsIntType(t)) return Kind::Int;
  if (IsRealType(t)) return Kind::Real;
  if (t == stBoolean) return Kind::Bool;
  if (t == stString || t == stStringConst) return Kind::Str;
  return Kind::None;
}

inline uint32_t SizeOfType(uint8_t t) {
  switch (t) {
    case stBoolean: case stByte: case stChar: return 1;
    case stWord: return 2;
    case stInteger: case stColor: case stSingle: case stIntBool: return 4;
    case stReal: return 10;
    case stDouble: return 8;
    case stString: return 256;
    default: return 4;
  }
}

// The most bytes one variable, record or routine's locals may take: far
// beyond any stack or data area, and far below what 32-bit offsets hold, so
// that no variable reaches into the next one.
inline constexpr int64_t kMaxVariableBytes = int64_t(1) << 30;

// Statements and expressions nest by recursion (brackets, arguments,
// indexes, blocks, IF and loop bodies): a source nested deeper than this is
// refused where it goes too deep, long before the compiler's stack runs out.
inline constexpr int kMaxNesting = 1000;

// Register numbers in ModRM order.
enum : uint8_t { rEAX = 0, rECX = 1, rEDX = 2, rEBX = 3, rESP = 4, rEBP = 5, rESI = 6, rEDI = 7 };

// Argument slots 1 to 3 travel in EAX, EDX and ECX.
constexpr uint8_t kSlotReg[4] = {0, rEAX, rEDX, rECX};

// Slots: where each argument of a call goes. Shared by both sides of a call.
struct SlotPlan {
  struct Part {
    int slot = 0;        // 1..3 register, 0 pushed
    uint8_t bytes = 4;   // pushed bytes
  };
  // per parameter: the value part and (for two-slot parameters) the extra part
  std::vector<Part> value, extra;
  std::vector<bool> twoSlots;
  Part stringResult;
  bool hasStringResult = false;
  uint32_t pushed = 0;
};

class Compiler {
 public:
  Compiler(const std::string& source, const BuiltinRegistrars& builtins, CompileOutput& out)
      : out_(out),
        errors_(out.errors),
        unitNames_(&usedUnitIndex_, &typeAliases_, &aliasIndex_),
        lex_(source, errors_, &unitNames_),
        code_(&errors_),
        symbols_(errors_) {
    symbols_.RegisterBuiltins(builtins);
    for (size_t i = 0; i < symbols_.Funcs().size(); ++i) builtinFuncIndex_.Add(symbols_.Funcs()[i].name, i);
    for (size_t i = 0; i < symbols_.Vars().size(); ++i) builtinVarIndex_.Add(symbols_.Vars()[i].name, i);
  }

  void Run();

 private:
  // ---- errors
  bool Failed() const { return errors_.HasError() || errors_.Stop(); }
  void Error(int number) { lex_.ReportCompileError(CompilerErrorText(number)); }
  void ErrorText(const std::string& text) { lex_.ReportCompileError(text); }
  // Counts one level of nesting while it lives; NestingAllowed() is false,
  // with the error recorded, beyond kMaxNesting.
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(++depth) {}
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
   private:
    int& depth_;
  };
  bool NestingAllowed() {
    if (nesting_ <= kMaxNesting) return true;
    ErrorText("Imbrication trop profonde (" + std::to_string(kMaxNesting) + " niveaux au plus)");
    return false;
  }
  bool Expect(uint8_t token, int number) {
    if (lex_.Token() != token) {
      Error(number);
      return false;
    }
    lex_.NextToken();
    return true;
  }

  // ---- emit helpers
  void B(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) code_.EmitByte(b);
  }
  void D(int32_t d) { code_.EmitDword(static_cast<uint32_t>(d)); }
  void CallHelper(const std::string& name) {
    B({0xFF, 0x15});
    code_.AddRoutineFixup(name);
    D(0);
  }
  void CallRoutine(const Routine& r) {
    MayWriteAnything();  // a routine may write any global and what it is handed
    std::string name = FixupName(r.name);
    if (r.own && !r.external && name == r.name) return code_.EmitOwnCall(std::move(name));  // see BindOwnCalls
    B({0xFF, 0x15});
    code_.AddRoutineFixup(std::move(name));
    D(0);
  }
  // Each call to a routine of the unit goes straight to its code where
  // nothing can change what its slot holds, else through the slot.
  void BindOwnCalls();
  // Operand of a data-area variable.
  void GlobalAddress(const std::string& name, int32_t offset) {
    code_.AddVariableFixup(FixupName(name));
    D(offset);
  }
  // op [EBP+d]
  void EbpOp(std::initializer_list<uint8_t> opcode, uint8_t modrm, int32_t d) {
    for (uint8_t b : opcode) code_.EmitByte(b);
    code_.EmitByte(modrm);
    D(d);
  }
  // An x87 fault left pending by the code before (an emulated unit does not
  // trap) stops the statement that made it, before its value is stored or
  // handed on: PUSH EAX; FNSTSW AX; TEST AL,80h; POP EAX; then the test
  // below. Nothing else changes. Where the unit traps, the x87 instruction
  // that stores or hands on the value traps first, so the status read (slow
  // there) is jumped over: CMP byte [traps],0; JNE past it.
  // Without keepEax (nothing waits there), AX is read straight. Code known
  // to run where the unit traps has nothing to read; code known to run
  // where it does not reads without the test (see VersionedLoop).
  void CheckFpuFault(bool keepEax = true) {
    ++x87Tests_;
    if (x87Mode_ == X87Mode::Traps) return;
    if (x87Mode_ == X87Mode::Either) {
      TrapsTest();
      B({0x75, uint8_t(keepEax ? 0x0E : 0x0C)});
    }
    if (keepEax) B({0x50, 0xDF, 0xE0, 0xA8, 0x80, 0x58});
    else B({0xDF, 0xE0, 0xA8, 0x80});
    RaiseIfFpuFault();
  }
  void TrapsTest() {  // CMP byte [traps],0
    B({0x80, 0x3D});
    code_.AddVariableFixup(kQpuX87TrapsName);
    D(0);
    code_.EmitByte(0x00);
  }
  // Where the code being compiled runs: on a unit that traps x87 faults, on
  // one that does not, or either (and it tests which).
  enum class X87Mode : uint8_t { Either, Traps, Quiet };
  X87Mode x87Mode_ = X87Mode::Either;
  static constexpr size_t kLongestVersionedLoop = 2048;  // bytes of one version
  int x87Tests_ = 0;  // tests compiled that depend on the mode
  void VersionedLoop();
  void LoopStatement();
  // With the status word in AX: JZ +6; CALL [TESTVALIDEXTENDED], which
  // raises the fault. Flags are not kept.
  void RaiseIfFpuFault() {
    B({0x74, 0x06});
    CallHelper("TESTVALIDEXTENDED");
  }
  // FLD tbyte [ESI], after a test in integer code, on the flags alone, that
  // sends only a pattern the unit would fault on (and infinities and NaNs,
  // which it sorts) to TESTVALIDEXTENDED: a zero, denormal or normal Real
  // loads as it is.
  void LoadRealAtEsi() {
    B({0xF6, 0x46, 0x07, 0x80, 0x74, 0x0F});              // TEST byte [ESI+7],80h; JZ: integer bit clear
    B({0x66, 0x81, 0x7E, 0x08, 0xFF, 0x7F, 0x74, 0x0F});  // CMP word [ESI+8],7FFFh; JE: infinity or NaN
    B({0x66, 0x83, 0x7E, 0x08, 0xFF, 0x75, 0x0E});        // CMP word [ESI+8],-1; JNE: normal
    B({0x66, 0xF7, 0x46, 0x08, 0xFF, 0x7F, 0x74, 0x06});  // TEST word [ESI+8],7FFFh; JZ: exponent 0
    CallHelper("TESTVALIDEXTENDED");
    B({0xDB, 0x2E});  // FLD tbyte [ESI]
  }
  // A short jump whose displacement LandShort sets to the code position then.
  size_t ShortJump(uint8_t opcode) {
    B({opcode, 0x00});
    return code_.Position() - 1;
  }
  void LandShort(size_t at) {
    code_.PatchByte(at, static_cast<uint8_t>(code_.Position() - (at + 1)));
    code_.MarkJumpTarget();
  }
  void PushIntAsReal() { B({0x50, 0xDB, 0x04, 0x24, 0x83, 0xC4, 0x04}); }  // PUSH EAX; FILD [ESP]; ADD ESP,4
  void RealToInt() { CallHelper("EXT2INT"); }
  void JumpBackTo(size_t target) {
    code_.EmitByte(0xE9);
    D(static_cast<int32_t>(target) - static_cast<int32_t>(code_.Position() + 4));
  }

  // ---- temporaries in the frame
  int32_t Temp(uint32_t size) {
    tempCursor_ -= static_cast<int32_t>((size + 3) & ~3u);
    if (tempCursor_ < frameLow_) frameLow_ = tempCursor_;
    return tempCursor_;
  }

  // ---- symbols
  // The unit written before the current token, when upper names it.
  const std::string* Qualifier(const std::string& upper) {
    const LexToken& t = lex_.Current();
    if (t.unit.empty() || t.code != tkIdentifier || UpperName(t.text) != upper) return nullptr;
    return &t.unit;
  }
  // A qualified reference records its fix-up as "NAME UNIT".
  void NoteQualified(const std::string& name, const std::string& unit) {
    qualifiedName_ = name;
    qualifiedUnit_ = unit;
  }
  std::string FixupName(const std::string& name) {
    if (qualifiedUnit_.empty() || name != qualifiedName_) return name;
    std::string n = name + " " + qualifiedUnit_;
    qualifiedName_.clear();
    qualifiedUnit_.clear();
    return n;
  }
  std::string qualifiedName_, qualifiedUnit_;
  Var* FindVar(const std::string& upper) {
    if (const std::string* unit = Qualifier(upper)) {
      NoteQualified(upper, *unit);
      if (*unit != "SYSTEM") {
        const NameIndex::Positions& at = globalIndex_.Of(upper);
        for (size_t k = at.size(); k-- > 0;)
          if (Var& g = globals_[at[k]]; g.unit == *unit) return Relied(g);
        return nullptr;
      }
      return FindSystemVar(upper);
    }
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it)
      if (it->name == upper) return &*it;
    if (Var* g = FindGlobal(upper)) return g;
    return FindSystemVar(upper);
  }
  // The newest unit-level variable or constant of that name.
  Var* FindGlobal(const std::string& upper) {
    const NameIndex::Positions& at = globalIndex_.Of(upper);
    return at.empty() ? nullptr : Relied(globals_[at.back()]);
  }
  // Marks what a used unit exports as named by the code compiled: the
  // loader checks it against the used unit it finds (UsedEntries).
  template <typename T>
  static T* Relied(T& entry) {
    if (!entry.unit.empty()) entry.relied = true;
    return &entry;
  }
  void AddGlobal(const Var& v) {
    globalIndex_.Add(v.name, globals_.size());
    globals_.push_back(v);
  }
  // A system variable, entered in systemVars_ the first time it is used.
  Var* FindSystemVar(const std::string& upper) {
    if (const NameIndex::Positions& seen = systemVarIndex_.Of(upper); !seen.empty())
      return &systemVars_[seen.front()];
    for (uint32_t i : builtinVarIndex_.Of(upper))
      if (const TVar& v = symbols_.Vars()[i]; v.outside) {
        systemVarIndex_.Add(upper, systemVars_.size());
        systemVars_.push_back({});
        Var& s = systemVars_.back();
        s.name = upper;
        s.type = v.typeCode;
        s.size = v.size;
        s.offset = 0;
        s.outside = true;
        systemVarSeen_ = true;
        return &s;
      }
    return nullptr;
  }
  Routine* FindRoutine(const std::string& upper) {
    const std::string* unit = Qualifier(upper);
    if (unit) NoteQualified(upper, *unit);
    if (!unit) {
      if (const NameIndex::Positions& at = routineIndex_.Of(upper); !at.empty()) return &routines_[at.back()];
    }
    if (!unit || *unit != "SYSTEM") {
      const NameIndex::Positions& at = importedIndex_.Of(upper);
      for (size_t k = at.size(); k-- > 0;)
        if (!unit || importedRoutines_[at[k]].unit == *unit) return Relied(importedRoutines_[at[k]]);
      if (unit) return nullptr;
    }
    if (const NameIndex::Positions& at = builtinCacheIndex_.Of(upper); !at.empty())
      return &builtinCache_[at.front()];
    for (uint32_t i : builtinFuncIndex_.Of(upper)) {
      const TFunc& f = symbols_.Funcs()[i];
      if (f.helper) continue;
      Routine r;
      r.builtin = true;
      r.name = f.name;
      r.function = f.kind == kKindFunction;
      r.result = f.resultType;
      for (auto& p : f.params) r.params.push_back({p.name, p.byValue != 0, p.typeCode, {}});
      builtinCacheIndex_.Add(r.name, builtinCache_.size());
      builtinCache_.push_back(r);
      return &builtinCache_.back();
    }
    return nullptr;
  }
  void AddRoutine(const Routine& r) {
    routineIndex_.Add(r.name, routines_.size());
    routines_.push_back(r);
  }
  void AddImportedRoutine(const Routine& r) {
    importedIndex_.Add(r.name, importedRoutines_.size());
    importedRoutines_.push_back(r);
  }
  const TFunc* FindHelper(const std::string& upper) {
    for (uint32_t i : builtinFuncIndex_.Of(upper))
      if (symbols_.Funcs()[i].helper) return &symbols_.Funcs()[i];
    return nullptr;
  }
  bool IsHelper(const std::string& upper) { return FindHelper(upper) != nullptr; }
  uint8_t HelperResult(const std::string& upper) {
    const TFunc* f = FindHelper(upper);
    return f ? f->resultType : uint8_t(stNone);
  }
  std::string Upper() const { return UpperName(lex_.TokenText()); }

  // Hidden constant for a literal.
  std::string LiteralConst(uint8_t type, const std::string& text, int32_t& offset) {
    std::string name = type == stStringConst ? "'" + text + "'" : text;
    for (uint32_t i : unitVarIndex_.Of(name))
      if (const QpuVariable& v = unitVars_[i]; v.typeCode == type) {
        offset = static_cast<int32_t>(v.address);
        return name;
      }
    QpuVariable v;
    v.name = name;
    v.typeCode = type;
    v.size = type == stStringConst ? 256 : 10;  // a whole String's slot, as a constant's
    v.value = text;
    v.address = dataCursor_;
    dataCursor_ += v.size;
    offset = static_cast<int32_t>(v.address);
    AddUnitVar(v);
    return name;
  }
  void AddUnitVar(const QpuVariable& v) {
    unitVarIndex_.Add(v.name, unitVars_.size());
    unitVars_.push_back(v);
  }

  // Where a designated item lies: [ESI+disp], [abs], [EBP+d], and with an
  // element picked, ESI as the index scaled into [abs] or [EBP+d]. An
  // instruction names it directly, so no address is formed first. A FOR
  // loop's variable held in EBX while its body runs lies there (kHeld).
  struct Place {
    enum Base : uint8_t { kEsi, kEbp, kAbsolute, kHeld } base = kEsi;
    bool indexed = false;  // + ESI << scale
    uint8_t scale = 0;
    int32_t disp = 0;      // as written; for a data-area item its offset plus the addend
    std::string fixup;     // set: a data-area item, bound by a variable fix-up with the addend
    int32_t addend = 0;    // what is added to the variable's address (a field's offset)
    // A variable (or a field of one) that only this unit's code, as it is
    // compiled here, writes without a call or a cast in between.
    bool own = false;
    bool InEsi() const { return base == kEsi && !indexed && disp == 0 && fixup.empty(); }
  };
  static Place Plus(Place p, int32_t by) {
    p.disp = static_cast<int32_t>(static_cast<uint32_t>(p.disp) + static_cast<uint32_t>(by));
    if (!p.fixup.empty()) p.addend = static_cast<int32_t>(static_cast<uint32_t>(p.addend) + static_cast<uint32_t>(by));
    return p;
  }

  // ---- Reals known to hold a pattern the x87 takes as it is (realchecks.cpp)
  // A Real read is checked before it loads (LoadRealAtEsi). One that was
  // checked or stored since the last join, call or cast needs no check
  // again; inside a loop that nothing in it may write raw bytes through
  // (no call, cast, ASM, INLINE or store through an address), a Real known
  // before the loop stays so, and its checks in the loop are jumped over
  // once the loop's end shows it clean.
  struct RealKey {
    uint8_t base = 0;
    int32_t disp = 0;
    std::string fixup;
    bool operator==(const RealKey& o) const { return base == o.base && disp == o.disp && fixup == o.fixup; }
  };
  using RealSet = std::vector<RealKey>;
  struct LoopScope {
    RealSet before;  // known when the loop starts
    bool dirty = false;
    std::vector<std::pair<CodeBuffer::MarkId, size_t>> checks;  // checks of those, where and how long
    size_t serial = 0;
  };
  RealSet knownReals_;
  std::vector<LoopScope> loops_;
  // A loop compiled again (VersionedLoop) knows from the compile before
  // which of its loops, counted in the order they open, are clean: those
  // keep what was known at their start and check nothing of it.
  std::vector<bool> loopsClean_;
  bool loopsKnown_ = false;
  size_t loopSerial_ = 0;
  static bool RealKeyOf(const Place& p, RealKey& key);
  static bool Holds(const RealSet& s, const RealKey& k) { return std::find(s.begin(), s.end(), k) != s.end(); }
  static RealSet Both(const RealSet& a, const RealSet& b);
  void KnowReal(const Place& p);
  void ForgetReals();
  void OpenLoop();
  // Ends the innermost loop; true when nothing in it wrote raw bytes.
  bool CloseLoop(RealSet& before);
  void LoadReal(const Place& p);
  void CheckRealAt(const Place& p);
  bool RealCopy(Var& v);

  // ---- declarations
  void Declarations(bool inRoutine);
  void ConstSection(bool inRoutine);
  void VarSection(bool inRoutine);
  // objectElements: an array's element may be an SOBJECT routine's name.
  bool ReadType(uint8_t& type, uint8_t& elementType, int32_t& low, int32_t& high, std::string& recName,
                bool objectElements = false);
  void TypeSection();
  void FieldChain(uint8_t& type, std::string recName, Place& p);
  std::string chainRecord_;  // the record type where the last field chain ended
  void FieldChain(uint8_t& type, std::string recName) {  // from the address in ESI
    Place p;
    FieldChain(type, std::move(recName), p);
    if (!Failed()) Materialize(p);
  }
  const RecType* FindRec(const std::string& upper) const {
    const NameIndex::Positions& at = recIndex_.Of(upper);
    if (at.empty()) return nullptr;
    recs_[at.front()].relied = true;
    return &recs_[at.front()];
  }
  void AddRec(const RecType& r) {
    recIndex_.Add(r.name, recs_.size());
    recs_.push_back(r);
  }
  // An array type as the element of an array: its elements are records of
  // one field, named like the type, which is the array, and an index after
  // such an element goes into that field. Null when name is no array type.
  const RecType* ArrayTypeRecord(const std::string& name);
  uint32_t ElementSize(uint8_t type, const std::string& recName) const {
    if (type == stRecord) {
      const RecType* r = FindRec(recName);
      return r ? r->size : 0;
    }
    return SizeOfType(type);
  }
  bool SimpleTypeToken(uint8_t tok, uint8_t& type);
  void RoutineDeclaration();
  void EmitParameterCopies(const Routine& rt, const SlotPlan& plan);
  void ParamVar(const Param& p, Var& v);
  int32_t ReadIntegerConstant(bool& ok);
  bool InitialValue(uint8_t type, std::string& text);

  // ---- statements
  void Block();
  void Statement();
  void Assignment();
  void TypeUntypedTarget(Var& v, uint8_t valueType);
  void IfStatement();
  void WhileStatement();
  void RepeatStatement();
  void ForStatement();
  void CaseStatement();
  void ExitStatement();
  void InlineStatement();
  bool AtCast();
  bool ReadCast(Var& out);
  bool EndCast(uint8_t& type, const Var& cast);
  struct Equivalence {
    std::string name, read, write;
    std::string unit;  // the used unit it comes from
    uint32_t digest = 0;
    bool relied = false;
  };
  std::vector<Equivalence> equivalences_;
  NameIndex equivalenceIndex_;
  Equivalence* FindEquivalence(const std::string& upper);
  void AddEquivalence(const Equivalence& e) {
    equivalenceIndex_.Add(e.name, equivalences_.size());
    equivalences_.push_back(e);
  }
  void EquivalenceDeclaration();
  bool SpecialStatement();
  static bool IsInstanceArray(const Var& v) { return v.type == stArray && v.elementType == stObject; }
  const Var* InstanceOf(Var& v, Var& element);
  bool SpecialOperand(Kind& k, uint8_t& type);
  bool AsmStatement();
  void EmitRoutineExit(bool loadResult = true);

  // ---- conditions as jumps
  // A Boolean left in the flags of its last test (cc, the low nibble of
  // Jcc and SETcc, holds when it is TRUE), with jumps already taken once
  // it was known. Only a comparison's 0 or 1 takes this form, so that AND
  // and OR of such values may jump instead of computing bytes; a Boolean
  // "<>", whose value is the bytes' XOR, leaves that byte in AL as well
  // (byteInAl, flags of CMP AL,1), and joins AND and OR as that byte.
  struct JumpValue {
    bool active = false;
    bool byteInAl = false;
    uint8_t cc = 0;
    std::vector<CodeBuffer::PatchId> onTrue, onFalse;
  };
  JumpValue jump_;            // handed from an expression to its user
  // Where a statement's store of an ordinal RESULT from EAX ended, and the
  // nesting of that statement: the routine's end right there needs no load.
  size_t resultStoredEnd_ = SIZE_MAX;
  int resultStoredNesting_ = 0;
  bool jumpRequest_ = false;  // the next Expression may leave its value as jumps
  bool jumpOperand_ = false;  // the next Operand's brackets may
  bool charOperand_ = false;  // the next Operand may leave a character in AL
  bool charInAl_ = false;     // it did: a String of that one character
  bool charResult_ = false;   // a Char variable takes the expression: the character may stay in AL
  // SETcc AL, or the flags left as the expression's value when jumps.
  void Compared(uint8_t cc, bool jumps);
  CodeBuffer::PatchId JumpIf(uint8_t cc) {
    B({0x0F, uint8_t(0x80 | cc)});
    return code_.EmitPatchDword();
  }
  void LandHere(std::vector<CodeBuffer::PatchId>& jumps) {
    for (CodeBuffer::PatchId id : jumps) code_.PatchJumpHere(id);
    jumps.clear();
  }
  void ToAl(JumpValue& j);   // the value as a byte in AL
  void CharToString();       // the character in AL as a String temporary
  // A condition: TRUE goes on, the jumps returned are taken when FALSE.
  bool Condition(std::vector<CodeBuffer::PatchId>& whenFalse);
  // Reading ahead from the current token (which stays current).
  bool ConditionOperandAhead();  // a bracket whose value is a comparison's 0 or 1
  bool PureOperandAhead();       // one that nothing sees skipped: no call, fault or Real
  bool CallFreeOperandAhead();
  bool InlineCallAhead();
  bool ConditionValueAhead();   // one whose code calls nothing that uses the x87
  bool OperandTokens(std::vector<LexToken>& tokens);
  bool CanonicalTokens(const std::vector<LexToken>& t, size_t b, size_t e);
  bool MayBeBooleanTokens(const std::vector<LexToken>& t, size_t b, size_t e);
  int keptOnX87_ = 0;  // left operands waiting on the x87 stack
  // The first operand's load, while it is the last code: a constant, MOV
  // EAX,[place] (an Integer), MOVZX EAX,byte [place] (a Char or a Boolean);
  // taken back when the operand is better used where it lies.
  struct LastLoad {
    size_t start = 0, end = 0;  // end 0: none
    bool constant = false;      // MOV EAX,value (or TRUE, FALSE)
    bool byteLoad = false;      // MOVZX EAX,byte [place]; else MOV EAX,[place]
    int32_t value = 0;
    Place place;
    uint8_t realWidth = 0;      // 4 or 8: FLD dword or qword [place] (a Single or a Double)
  } lastLoad_;
  bool LastLoadIsLast() const { return lastLoad_.end && lastLoad_.end == code_.Position(); }
  // The same, and its place is still there after code that uses ESI (an
  // index, a field, a parameter's or an object's address): a constant, or a
  // place that needs no register.
  bool LastLoadOutlivesEsi() const {
    return LastLoadIsLast() && (lastLoad_.constant || !(lastLoad_.place.indexed || lastLoad_.place.base == Place::kEsi));
  }
  // The last FLD tbyte of a Real at a fixed place, where the code ends then:
  // the same Real right after it is ST(0) itself.
  struct {
    size_t end = 0;
    Place place;
  } lastRealLoad_;
  bool RealJustLoaded(const Place& p) const {
    const Place& q = lastRealLoad_.place;
    return lastRealLoad_.end && lastRealLoad_.end == code_.Position() && !p.indexed && p.base != Place::kEsi &&
           !q.indexed && q.base == p.base && q.disp == p.disp && q.fixup == p.fixup && q.addend == p.addend;
  }
  // The Integer the last code stored from EAX: the next code finds it in
  // EAX still, unless a jump lands between (StoredInEax).
  struct {
    size_t end = SIZE_MAX;
    Place place;
  } storedEax_;
  void NoteStoredFromEax(const Place& p) {
    if (!p.indexed && p.base != Place::kEsi) storedEax_ = {code_.Position(), p};
  }
  bool StoredInEax(const Place& p) const {
    const Place& q = storedEax_.place;
    const size_t end = storedEax_.end;
    if (end != code_.Position() || code_.JumpTargetHere() || p.indexed || p.base == Place::kEsi ||
        q.base != p.base || q.disp != p.disp || q.fixup != p.fixup || q.addend != p.addend)
      return false;
    // The store is still the code's last instruction (none was cut and other code written in its place).
    const std::vector<uint8_t>& c = code_.Code();
    if (p.base == Place::kHeld) return end >= 2 && c[end - 2] == 0x89 && c[end - 1] == 0xC3;  // MOV EBX,EAX
    uint32_t disp = 0;
    if (end < 6 || c[end - 6] != 0x89 || c[end - 5] != (p.base == Place::kAbsolute ? 0x05 : 0x85)) return false;
    std::memcpy(&disp, &c[end - 4], 4);
    return disp == static_cast<uint32_t>(p.disp);
  }
  void DivideReals();                 // ST(1) / ST(0); 0 for a zero or unordered divisor
  void LoadIntAsReal(int32_t value);  // FLD of a Real constant of the same value

  // ---- expressions
  // A right operand that stays where it is: a constant (held in ESI, or
  // pushed for the FPU), or a plain variable addressed by ESI.
  struct PlainOperand {
    enum { Constant, Variable, RealLiteral } where = Constant;
    uint8_t type = stIntConst;
    int32_t value = 0;
    std::string literalName;
    int32_t literalOffset = 0;
    Place place;  // of a Variable
  };
  bool TakePlainOperand(PlainOperand& p);
  bool PlainArithmetic(uint8_t op, Kind& k, const PlainOperand& p, bool jumps);
  void PushPlainAsReal(const PlainOperand& p);
  void IntegerDivision(uint8_t operandRm, bool mayBeMinusOne);
  void DivideByRegister(uint8_t reg);
  void IntegerRemainder(bool mayBeMinusOne);
  bool OperatorAhead();
  bool PlainIntegerAhead(bool last);
  void PlainIntegerHelper(const std::string& helper, const PlainOperand& p);
  bool PlainBoolean(uint8_t op, bool jumps);
  bool FoldBooleanVariable(uint8_t op, JumpValue& left);
  Kind Expression(uint8_t* typeOut = nullptr);
  Kind Operand(uint8_t* typeOut);
  Kind Call(Routine& r, const Var* instance = nullptr, bool writeMode = false);
  Kind CallViaTemps(Routine& r, bool writeMode = false);
  bool WrittenValueStarts(bool& hasArgs, bool& closed);
  // Argument registers of the call being compiled, kept across an argument's code.
  void SaveArgRegs(const bool used[3]);
  void RestoreArgRegs(const bool used[3]);
  void PassFrom(int slot, uint8_t reg, uint32_t& pushed);
  void PassImmediate(int slot, int32_t value, uint32_t& pushed);
  bool PlainIntegerArgument(int slot, uint32_t& pushed);
  bool OpenListItem(const bool used[3], uint8_t& itemType);
  void EmitVarAddressTo(const Var& v, uint8_t reg);
  bool LoadVarArgument(const Param& p, const bool used[3], uint8_t reg, int32_t& bit);
  bool VarArgumentFits(const Param& p, const Var& v, uint8_t vt, const std::string& record) const;
  bool SameRecord(const std::string& a, const std::string& b) const;
  bool PassVarArgument(const Param& p, const SlotPlan& plan, size_t i, const bool used[3], uint32_t& pushed);
  Kind CallResult(const Routine& r, int32_t resultBuffer);
  void EmitInlineBuiltin(InlineBuiltin op);
  void MaskOrdinalResult(uint8_t type);
  bool operandIsCall_ = false;      // the operand just compiled was a call
  // The nesting of an expression whose value only an Integer variable
  // receives, while its first operand is compiled; 0 when none.
  int integerValueAt_ = 0;
  Kind untypedAs_ = Kind::None;     // the left operand an untyped right one joins
  Place place_;  // left by DesignatePlace
  Place PlaceOfVar(const Var& v);
  void EmitMem(std::initializer_list<uint8_t> opcode, uint8_t reg, const Place& p);
  // The register form of an instruction on the variable held in EBX.
  void EmitHeld(std::initializer_list<uint8_t> opcode, uint8_t reg, const Place& p);
  const Var* heldVar_ = nullptr;  // the FOR variable held in EBX while its body compiles
  bool heldMisused_ = false;      // something in that body needs it in memory
  // Whether the code from..to (the body and the loop's own test) leaves the
  // held variable to EBX, and a held limit to EDI, alone (heldloops.cpp).
  bool HeldLoopKept(size_t from, size_t to, const Var& v, bool limitHeld);
  void Materialize(const Place& p);  // the address into ESI
  void DesignatePlace(Var& v, uint8_t& type, bool& stringChar);
  // The address in ESI.
  void Designator(Var& v, uint8_t& type, bool& stringChar) {
    DesignatePlace(v, type, stringChar);
    if (!Failed()) Materialize(place_);
  }
  // An index that leaves EAX alone: a plain integer variable or a constant,
  // give or take a constant, then "]".
  bool SimpleIndexAhead();
  bool SimpleIndexTokens(const std::vector<LexToken>& tokens);
  // The variable read, or null for a constant.
  const Var* SimpleIndex(int32_t& adjust);
  bool PlainAhead(const Var& v, uint8_t& finalType);
  bool AddressLeavesEax(const std::vector<LexToken>& target);
  bool ShortStringAhead(std::string& text);
  bool PlainStringAhead();
  bool AppendInPlace(Var& v);
  bool ChrInPlace(Var& v);
  bool StepInPlace(Var& v);
  Kind LoadFrom(uint8_t type, const Place& p);
  void StoreTo(uint8_t type, Kind value, const Place& p);
  void StoreNarrowReal(bool single, const Place& p);
  // index: the variable the index was read from, when it was one.
  Place ElementPlace(const Var& v, int32_t adjust, const Var* index = nullptr);
  void EmitIndexCheck(uint8_t reg, int32_t low, int32_t high);
  // Writes through an untyped parameter: bytes at p, or bytes from the
  // argument's start, or a String's length and its byte from p (the value's
  // address in EDX); ECX and (for the String) EAX are taken.
  void CheckUntypedWrite(const Var& v, const Place& p, uint32_t bytes);
  void CheckUntypedFits(const Var& v, uint32_t bytes);
  void CheckUntypedString(const Var& v, const Place& p);
  uint32_t VarParamBytes(const Var& v) const;  // what a typed VAR parameter's argument holds
  uint32_t ParamBytes(const Param& p) const;   // what a routine may write through a VAR parameter
  // The size an untyped parameter is handed with its argument: bytes, or
  // (at set) the one the argument, an untyped parameter itself, was handed.
  struct ArgSize {
    int32_t bytes = INT32_MAX;
    int32_t at = 0;
  } argSize_;
  bool sizedArgument_ = false;  // the argument being loaded goes to such a parameter
  bool ConstantIndexFits(int32_t low, int32_t high);
  Kind Load(uint8_t type) { return LoadFrom(type, Place{}); }
  void Store(uint8_t type, Kind value) { StoreTo(type, value, Place{}); }
  void ToReal(Kind& k) {
    if (k == Kind::Int) PushIntAsReal();
    k = Kind::Real;
  }
  void CopyToTemp() {  // EDX addresses a String; make it a temporary of its own
    int32_t t = Temp(256);
    EbpOp({0x8D}, 0x85, t);  // LEA EAX,[EBP+t]
    CallHelper("PSTRCPY");
    EbpOp({0x8D}, 0x95, t);  // LEA EDX,[EBP+t]
    lastStringTemp_ = t;
  }

  CompileOutput& out_;
  CompileErrorState& errors_;
  // Declared names of simple types and of array types.
  struct TypeAlias {
    std::string name;
    uint8_t token = 0;  // the simple type's keyword token, or 0 for an array type
    uint8_t elementType = stNone;
    int32_t low = 0, high = 0;
    std::string recName;
    std::vector<ImportedEntry> imported;  // as a record type's
    mutable bool relied = false;
  };
  std::vector<TypeAlias> typeAliases_;
  NameIndex aliasIndex_;
  const TypeAlias* FindAlias(std::string_view upper) const {
    const NameIndex::Positions& at = aliasIndex_.Of(upper);
    if (at.empty()) return nullptr;
    typeAliases_[at.front()].relied = true;
    return &typeAliases_[at.front()];
  }
  void AddAlias(const TypeAlias& a) {
    aliasIndex_.Add(a.name, typeAliases_.size());
    typeAliases_.push_back(a);
  }
  // The units the unit uses, by name.
  NameIndex usedUnitIndex_;
  void AddUsedUnit(const std::string& name) {
    usedUnitIndex_.Add(name, out_.unit.usedUnits.size());
    out_.unit.usedUnits.push_back(name);
  }
  bool IsUsedUnit(const std::string& name) const { return !usedUnitIndex_.Of(name).empty(); }
  // The lexer reads "UNIT." before a name when UNIT is a used unit, and a
  // simple type's alias as that type's keyword.
  struct UnitNames : LexerSymbols {
    UnitNames(const NameIndex* used, const std::vector<TypeAlias>* aliases, const NameIndex* aliasIndex)
        : used(used), aliases(aliases), aliasIndex(aliasIndex) {}
    int DeclaredTypeToken(std::string_view upperName) override {
      for (uint32_t i : aliasIndex->Of(upperName))
        if ((*aliases)[i].token) return (*aliases)[i].token;
      return -1;
    }
    bool LookupVariableToken(std::string_view, LexVariable&) override { return false; }
    bool IsUsedUnit(std::string_view upperName) override { return qualifiers && !used->Of(upperName).empty(); }
    const NameIndex* used;
    const std::vector<TypeAlias>* aliases;
    const NameIndex* aliasIndex;
    bool qualifiers = true;  // off while a USES clause names units
  };
  UnitNames unitNames_;
  TParser lex_;
  CodeBuffer code_;
  SymbolTables symbols_;

  // The tables searched by name, each with its index (see nameindex.h):
  // variables and routines newest first, types and built-ins oldest first.
  std::vector<Var> globals_;
  NameIndex globalIndex_;
  std::vector<Var> locals_;  // the routine's own: few, scanned
  std::deque<Var> systemVars_;  // handed out by address
  NameIndex systemVarIndex_;
  std::vector<Routine> routines_;
  NameIndex routineIndex_;
  std::vector<RecType> recs_;
  NameIndex recIndex_;
  NameIndex builtinFuncIndex_, builtinVarIndex_;  // symbols_'s built-ins
  bool unitFlag_ = false;
  bool interface_ = false;
  std::vector<std::string> refLines_;
  bool storeTarget_ = false;
  Kind assignedKind_ = Kind::None;  // the value's kind of the last assignment
 public:
  std::string sourceFolder_, modulesFolder_;
  bool sharedGlobals_ = false;  // the unit's globals lie where other processes write
  const std::vector<std::string>& RefLines() const { return refLines_; }
 private:
  void UsesClause();
  void ImportUnit(const std::string& name);
  // The used units' entries the code compiled named, for the unit file.
  void UsedEntries();
  std::string UnitFile(const std::string& name) const;
  void CollectDependencies(const std::string& name, std::vector<std::string>& deps);
  std::pair<int32_t, int32_t> importPlace_{0, 0};
  void Ref(const std::string& line) { refLines_.push_back((storeTarget_ ? "*" : "") + line); }
  std::deque<Routine> builtinCache_;
  NameIndex builtinCacheIndex_;
  std::deque<Routine> importedRoutines_;
  NameIndex importedIndex_;
  std::vector<QpuVariable> unitVars_;
  NameIndex unitVarIndex_;
  uint32_t dataCursor_ = 0;
  bool systemVarSeen_ = false;

  // routine being compiled
  Routine* current_ = nullptr;
  int32_t resultOffset_ = 0;
  uint32_t retBytes_ = 0;
  int32_t localCursor_ = 0;
  int32_t tempCursor_ = 0;
  int nesting_ = 0;  // statements and expressions being compiled, one inside the other
  int32_t frameLow_ = 0;
  int32_t lastStringTemp_ = 0;
  bool stringIsTemp_ = false;
  int32_t bitNumber_ = 0;
  bool objectRoutine_ = false;  // the declaration part of an SOBJECT routine
  uint32_t objectCursor_ = 0;
  int32_t objectBase_ = 0;  // EBP offset of __BASEADRVARSOBJET
  std::vector<std::pair<std::string, std::string>> objects_;  // (object routine, instance)
  void EmitVarAddress(const Var& v);
  void EmitObjectBlocks(const char* helper);

  // ---- index checks that FOR loops make needless (forchecks.cpp)
  // An index V + c inside a FOR over V whose bounds are constants stays in
  // the array when those bounds, moved by c, lie within the array's, as long
  // as nothing in the body may change V. Each loop keeps such checks until
  // its body ends, then blanks them if the body is clean. Whatever may write
  // through a name other than a plain variable's counts as a change.
  struct ForScope {
    const Var* var = nullptr;
    std::string name;
    Storage storage = Storage::Global;
    int32_t offset = 0;
    bool bounded = false;         // first..last hold V's values in the body
    int64_t first = 0, last = 0;
    bool written = false;         // something in the body may change V
    std::vector<std::pair<CodeBuffer::MarkId, size_t>> checks;  // where, length
  };
  std::vector<ForScope> forScopes_;
  bool LoopVarStaysPut(const Var& v) const;
  void OpenForScope(const Var& v, bool bounded, int32_t start, int32_t limit);
  void CloseForScope();
  void MayWrite(const Var& v);
  void MayWriteAnything() {
    for (ForScope& s : forScopes_) s.written = true;
    ForgetReals();
  }
  void NoteTargetWrite(const Var& v, const std::vector<LexToken>& target);
  void NoteIndexCheck(const Var& array, const Var* index, int32_t adjust, CodeBuffer::MarkId mark);
  bool PeekConstantStart(int32_t& start);
  int32_t intBoolPlace_ = 0;
};

// Shared between the files of the compiler.
SlotPlan PlanSlots(const Routine& r);
// An untyped parameter of a script routine travels with its argument's size.
bool SizedUntyped(const Routine& r, const Param& p);
uint32_t ParamPlaceSize(const Param& p);
bool StartsStatement(uint8_t token);
int64_t ConstIntValue(const std::string& t);
double ConstRealValue(const std::string& t);
std::string RealText(double d);
std::string FindUnitFile(const std::string& folder, const std::string& upperName);

}  // namespace script_compile
