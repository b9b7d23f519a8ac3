/*
 * Compiles script source in one pass into a QPU unit: x86 machine code, a data-area layout,
 * fix-ups and interface tables. Compiler::Run reads the header and the INTERFACE, IMPLEMENTATION,
 * USES and declaration sections, then the main block, and at the end copies unitVars_, the code
 * and the fix-ups into out_.unit. Declarations fill globals_, locals_, recs_, typeAliases_ and
 * routines_, which FindVar, FindRoutine and FindRec consult while statements and expressions emit
 * code through CodeBuffer. An expression leaves an integer or Boolean in EAX, a real in ST(0) and
 * a String's address in EDX, while an assignment target's address is formed in ESI. PlanSlots
 * decides where each argument of a call travels and is shared by the caller, the callee and
 * PlanScriptCall; CompileSource adds file reading and writes the .QPU and .REF files.
 */
#include "compiler/script_compiler.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "compiler/asmblock.h"
#include "compiler/code_buffer.h"
#include "compiler/lexer.h"

namespace {

// How a variable's address is formed, as EmitVarAddress shows: Global is a data-area offset
// emitted with a variable fix-up, Local is an EBP displacement of the data itself, VarParam is an
// EBP displacement holding a pointer to the data, and Object is an offset inside the instance
// block whose pointer sits at objectBase_.
enum class Storage { Global, Local, VarParam, Object };

// One named symbol of any scope: a variable, a parameter, RESULT, a named constant or an imported
// entry. Several fields change meaning with the kind, so read them together with storage and
// isConst.
struct Var {
  std::string name;  // upper case
  uint8_t type = stInteger;
  Storage storage = Storage::Global;
  int32_t offset = 0;  // data offset, or EBP displacement
  // Bytes taken in its storage; for an array it is (high - low + 1) * elementSize, so ARRAY[1..10]
  // OF Integer takes 40.
  uint32_t size = 0;
  // arrays
  uint8_t elementType = stNone;
  // Array bounds. For an IntBool parameter, high is reused as the EBP displacement of its bit
  // number, which Designator, Store and Operand read.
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
  bool object = false;    // declared in an object routine: addressed from its block
};

// One field of a record; offset is the sum of the sizes of the fields before it, as TypeSection
// and ImportUnit compute it, with no alignment padding.
struct Field {
  std::string name;
  uint8_t type = stInteger;
  uint32_t offset = 0, size = 0;
  uint8_t elementType = stNone;
  int32_t low = 0, high = 0;
  uint32_t elementSize = 0;
  std::string recName;
};

// A record type whose size is the sum of its fields' sizes. A record alias is stored as a full
// copy of its target under the alias's name.
struct RecType {
  std::string name;
  uint32_t size = 0;
  std::vector<Field> fields;
};

// recName is set only for a VAR parameter of a record type; RoutineDeclaration reads a record name
// after a colon only for VAR parameters.
struct Param {
  std::string name;
  bool byValue = true;
  uint8_t type = stInteger;
  std::string recName;
};

// A callable: an own routine, an imported one, an external library entry or a cached built-in. Run
// reports any routine of routines_ whose defined flag is still false after the declarations.
struct Routine {
  std::string name;
  bool function = false;
  uint8_t result = stNone;
  std::vector<Param> params;
  // Declared in this source; SpecialStatement and SpecialOperand use it to refuse calling an own
  // SOBJECT routine without an instance.
  bool own = false;
  bool stdcall = false;
  bool external = false;
  std::string library, entry;
  bool defined = false;
  bool exported = false;
  // Cleared when a PROCEDURE header carries a result type, so the exit emitted at the body's end
  // does not load RESULT into the result register.
  bool loadResultAtEnd = true;
  std::string unit;  // the used unit it comes from
  bool object = false;  // SOBJECT: runs on an instance's data block
  uint32_t objectSize = 0;
};

// Expression value kinds while code is generated.
enum class Kind { None, Int, Real, Bool, Str };

// Types compiled as a 32-bit value in EAX; Char counts here although Load turns a Char variable
// into a one-character String. IntBool is not among them.
bool IsIntType(uint8_t t) {
  return t == stInteger || t == stByte || t == stWord || t == stColor || t == stIntConst || t == stChar;
}
bool IsRealType(uint8_t t) { return t == stReal || t == stSingle || t == stDouble || t == stRealConst; }

// Maps a stored type to the value kind used by the type checks; arrays, records, IntBool and the
// bit marker 100 give Kind::None, which Assignment handles by its own rules.
Kind KindOf(uint8_t t) {
  if (IsIntType(t)) return Kind::Int;
  if (IsRealType(t)) return Kind::Real;
  if (t == stBoolean) return Kind::Bool;
  if (t == stString || t == stStringConst) return Kind::Str;
  return Kind::None;
}

// Bytes of a stored value: Real is the 10-byte extended format read with FLD tbyte, and a String
// takes 256 bytes, a length byte followed by its characters (the copy loops move length + 1
// bytes). Any other code, records included, falls to 4.
uint32_t SizeOfType(uint8_t t) {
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

// Register numbers in ModRM order.
enum : uint8_t { rEAX = 0, rECX = 1, rEDX = 2, rEBX = 3, rESP = 4, rEBP = 5, rESI = 6, rEDI = 7 };

// Argument slots 1 to 3 travel in EAX, EDX and ECX.
constexpr uint8_t kSlotReg[4] = {0, rEAX, rEDX, rECX};

struct SlotPlan;

// The single-pass compiler: parsing, symbol lookup and code emission happen together, so each
// emitting method relies on the register conventions of the expression code and on the lexer
// standing on the token it expects.
class Compiler {
 public:
  // Members are built in declaration order; unitNames_ keeps pointers to out.unit.usedUnits and
  // typeAliases_, so the lexer sees units and aliases added later without being rebuilt.
  Compiler(const std::string& source, const BuiltinRegistrars& builtins, CompileOutput& out)
      : out_(out),
        errors_(out.errors),
        unitNames_(&out.unit.usedUnits, &typeAliases_),
        lex_(source, errors_, &unitNames_),
        code_(&errors_),
        symbols_(errors_) {
    // From here the built-in routines and system variables are reachable through symbols_.Funcs()
    // and symbols_.Vars(), which FindRoutine, IsHelper and FindSystemVar search.
    symbols_.RegisterBuiltins(builtins);
  }

  void Run();

 private:
  // ---- errors
  bool Failed() const { return errors_.HasError() || errors_.Stop(); }
  void Error(int number) { lex_.ReportCompileError(CompilerErrorText(number)); }
  void ErrorText(const std::string& text) { lex_.ReportCompileError(text); }
  // Consumes the token only on a match; on a mismatch it reports the error number and leaves the
  // token for the caller's early return.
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
    // Emits the bytes in the order written; every instruction below is assembled byte by byte
    // through this.
    for (uint8_t b : bytes) code_.EmitByte(b);
  }
  void D(int32_t d) { code_.EmitDword(static_cast<uint32_t>(d)); }
  // An indirect CALL through a dword that a routine fix-up for the name fills; helper names are
  // used as they stand and are never unit-qualified.
  void CallHelper(const std::string& name) {
    B({0xFF, 0x15});
    code_.AddRoutineFixup(name);
    D(0);
  }
  // Like CallHelper, but the name passes through FixupName, so a unit-qualified call records "NAME
  // UNIT" as its fix-up name.
  void CallRoutine(const std::string& name) {
    B({0xFF, 0x15});
    code_.AddRoutineFixup(FixupName(name));
    D(0);
  }
  // Operand of a data-area variable.
  void GlobalAddress(const std::string& name, int32_t offset) {
    // Records a variable fix-up at the current position, then emits offset as the dword it applies
    // to; offset is the entry's place in the data area, or 0 for a system variable.
    code_.AddVariableFixup(FixupName(name));
    D(offset);
  }
  // op [EBP+d]
  void EbpOp(std::initializer_list<uint8_t> opcode, uint8_t modrm, int32_t d) {
    // The ModRM byte picks the register: mod 10 with r/m 101 means [EBP+disp32], so 0x85 is EAX,
    // 0x8D ECX, 0x95 EDX, 0x9D EBX, 0xB5 ESI and 0xBD EDI throughout the file.
    for (uint8_t b : opcode) code_.EmitByte(b);
    code_.EmitByte(modrm);
    D(d);
  }
  void PushIntAsReal() { B({0x50, 0xDB, 0x04, 0x24, 0x83, 0xC4, 0x04}); }  // PUSH EAX; FILD [ESP]; ADD ESP,4
  void RealToInt() { CallHelper("EXT2INT"); }
  // The rel32 of a JMP counts from the end of its own displacement, which starts at Position()
  // right after the opcode, hence the + 4.
  void JumpBackTo(size_t target) {
    code_.EmitByte(0xE9);
    D(static_cast<int32_t>(target) - static_cast<int32_t>(code_.Position() + 4));
  }
  // CMP AL,1; JE +5; JMP forward
  CodeBuffer::PatchId JumpUnlessTrue() {
    // With AL = 1 the JE skips the 5-byte forward JMP and execution falls into the guarded code;
    // the returned id is that JMP, to be patched to where the false path continues.
    B({0x3C, 0x01, 0x74, 0x05});
    return code_.EmitJumpForward();
  }

  // ---- temporaries in the frame
  int32_t Temp(uint32_t size) {
    // Rounds the size up to a multiple of 4 and allocates below tempCursor_; frameLow_ keeps the
    // deepest point, which becomes the frame size. Statement resets tempCursor_, so temporaries
    // live for one statement: from -12, Temp(256) gives -268 and then Temp(1) gives -272.
    tempCursor_ -= static_cast<int32_t>((size + 3) & ~3u);
    if (tempCursor_ < frameLow_) frameLow_ = tempCursor_;
    return tempCursor_;
  }

  // ---- symbols
  // The unit written before the current token, when upper names it.
  const std::string* Qualifier(const std::string& upper) {
    // The lexer stores a "UNIT." prefix in the token's unit field; the returned pointer points
    // into the current token and holds only until the next token is read.
    const LexToken& t = lex_.Current();
    if (t.unit.empty() || t.code != tkIdentifier || UpperName(t.text) != upper) return nullptr;
    return &t.unit;
  }
  // A qualified reference records its fix-up as "NAME UNIT".
  void NoteQualified(const std::string& name, const std::string& unit) {
    // Remembers one qualified name; FixupName consumes it for the first fix-up of that name, so a
    // reference to SIN qualified by unit MATH gets the fix-up name "SIN MATH".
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
  // Qualified by SYSTEM: system variables only; by another unit: that unit's imported globals,
  // newest first. Unqualified: locals, then globals newest first, so a later declaration or import
  // of the same name wins, then system variables. A pointer into globals_ or locals_ is
  // invalidated by their next push_back.
  Var* FindVar(const std::string& upper) {
    if (const std::string* unit = Qualifier(upper)) {
      NoteQualified(upper, *unit);
      if (*unit != "SYSTEM") {
        for (auto it = globals_.rbegin(); it != globals_.rend(); ++it)
          if (it->name == upper && it->unit == *unit) return &*it;
        return nullptr;
      }
      for (auto& s : systemVars_)
        if (s.name == upper) return &s;
      return FindSystemVar(upper);
    }
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it)
      if (it->name == upper) return &*it;
    for (auto it = globals_.rbegin(); it != globals_.rend(); ++it)
      if (it->name == upper) return &*it;
    for (auto& s : systemVars_)
      if (s.name == upper) return &s;
    return FindSystemVar(upper);
  }
  // A system variable is copied into systemVars_ on first use with offset 0 and Global storage, so
  // its address comes only from the variable fix-up on its name.
  Var* FindSystemVar(const std::string& upper) {
    for (auto& v : symbols_.Vars())
      if (v.outside && v.name == upper) {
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
  // Unqualified: own routines, then imported ones, then built-ins. Qualified by a unit: only that
  // unit's imported routines. Qualified by SYSTEM: built-ins only. A built-in is wrapped once into
  // builtinCache_, a deque, so the returned pointer stays valid as more are added; functions
  // flagged helper are never returned.
  Routine* FindRoutine(const std::string& upper) {
    const std::string* unit = Qualifier(upper);
    if (unit) NoteQualified(upper, *unit);
    if (!unit) {
      for (auto it = routines_.rbegin(); it != routines_.rend(); ++it)
        if (it->name == upper) return &*it;
    }
    if (!unit || *unit != "SYSTEM") {
      for (auto it = importedRoutines_.rbegin(); it != importedRoutines_.rend(); ++it)
        if (it->name == upper && (!unit || it->unit == *unit)) return &*it;
      if (unit) return nullptr;
    }
    for (auto& c : builtinCache_)
      if (c.name == upper) return &c;
    for (auto& f : symbols_.Funcs()) {
      if (f.name != upper || f.helper) continue;
      Routine r;
      r.name = f.name;
      r.function = f.kind == kKindFunction;
      r.result = f.resultType;
      for (auto& p : f.params) r.params.push_back({p.name, p.byValue != 0, p.typeCode, {}});
      builtinCache_.push_back(r);
      return &builtinCache_.back();
    }
    return nullptr;
  }
  // Helper functions serve as infix operators ("L name R") in Expression and are refused as
  // statements or plain operands.
  bool IsHelper(const std::string& upper) {
    for (auto& f : symbols_.Funcs())
      if (f.helper && f.name == upper) return true;
    return false;
  }
  std::string Upper() const { return UpperName(lex_.TokenText()); }

  // Hidden constant for a literal.
  std::string LiteralConst(uint8_t type, const std::string& text, int32_t& offset) {
    // Puts a literal into the data area once and returns the name its fix-up uses and its offset.
    // String names carry quotes, so a literal 'X' never shares a name with a symbol X, and the
    // type code keeps a real and a String of the same text apart. For 'AB' the name is "'AB'", the
    // size 4 (text + 2) and dataCursor_ advances by 4; a real takes 10.
    std::string name = type == stStringConst ? "'" + text + "'" : text;
    for (auto& v : unitVars_)
      if (v.name == name && v.typeCode == type) {
        offset = static_cast<int32_t>(v.address);
        return name;
      }
    QpuVariable v;
    v.name = name;
    v.typeCode = type;
    v.size = type == stStringConst ? static_cast<uint32_t>(text.size() + 2) : 10;
    v.value = text;
    v.address = dataCursor_;
    dataCursor_ += v.size;
    offset = static_cast<int32_t>(v.address);
    unitVars_.push_back(v);
    return name;
  }

  // ---- declarations
  void Declarations(bool inRoutine);
  void ConstSection(bool inRoutine);
  void VarSection(bool inRoutine);
  // objectElements: an array's element may be an SOBJECT routine's name.
  bool ReadType(uint8_t& type, uint8_t& elementType, int32_t& low, int32_t& high, std::string& recName,
                bool objectElements = false);
  void TypeSection();
  void FieldChain(uint8_t& type, std::string recName);
  const RecType* FindRec(const std::string& upper) const {
    for (auto& r : recs_)
      if (r.name == upper) return &r;
    return nullptr;
  }
  // A record's size from its type, 0 when the name is unknown; any other type's size from
  // SizeOfType.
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
  int32_t ReadIntegerConstant(bool& ok);

  // ---- statements
  void Block();
  void Statement();
  void Assignment();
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
  };
  std::vector<Equivalence> equivalences_;
  Equivalence* FindEquivalence(const std::string& upper);
  void EquivalenceDeclaration();
  bool SpecialStatement();
  static bool IsInstanceArray(const Var& v) { return v.type == stArray && v.elementType == stObject; }
  const Var* InstanceOf(Var& v, Var& element);
  bool SpecialOperand(Kind& k, uint8_t& type);
  bool AsmStatement();
  void EmitRoutineExit(bool loadResult = true);

  // ---- expressions
  // A right operand that stays where it is: a constant (held in ESI, or
  // pushed for the FPU), or a plain variable addressed by ESI.
  struct PlainOperand {
    // Constant values travel in ESI or through the FPU, a real literal is a hidden constant named
    // by literalName, and a Variable's address is already in ESI with its type in type.
    enum { Constant, Variable, RealLiteral } where = Constant;
    uint8_t type = stIntConst;
    int32_t value = 0;
    std::string literalName;
    int32_t literalOffset = 0;
  };
  bool TakePlainOperand(PlainOperand& p);
  bool PlainArithmetic(uint8_t op, Kind& k, const PlainOperand& p);
  void IntegerDivision(uint8_t operandRm, bool mayBeMinusOne);
  bool PlainBoolean(uint8_t op);
  Kind Expression(uint8_t* typeOut = nullptr);
  Kind Operand(uint8_t* typeOut);
  Kind Call(Routine& r, const Var* instance = nullptr, bool writeMode = false);
  Kind CallViaTemps(Routine& r);
  // Argument registers of the call being compiled, kept across an argument's code.
  void SaveArgRegs(const bool used[3]);
  void RestoreArgRegs(const bool used[3]);
  void PassFrom(int slot, uint8_t reg, uint32_t& pushed);
  void PassImmediate(int slot, int32_t value, uint32_t& pushed);
  bool OpenListItem(const bool used[3], uint8_t& itemType);
  bool PassVarArgument(const Param& p, const SlotPlan& plan, size_t i, const bool used[3], uint32_t& pushed);
  Kind CallResult(const Routine& r, int32_t resultBuffer);
  void Designator(Var& v, uint8_t& type, bool& stringChar);
  void EmitElementAddress(const Var& v);
  Kind Load(uint8_t type);
  void Store(uint8_t type, Kind value);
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
    // A declared type name that is not a record; ReadType expands the array form, the lexer reads
    // the simple form as its keyword.
    std::string name;
    uint8_t token = 0;  // the simple type's keyword token, or 0 for an array type
    uint8_t elementType = stNone;
    int32_t low = 0, high = 0;
    std::string recName;
  };
  // Shared by pointer with unitNames_, so aliases added by TypeSection or ImportUnit reach the
  // lexer at once.
  std::vector<TypeAlias> typeAliases_;
  const TypeAlias* FindAlias(std::string_view upper) const {
    for (auto& a : typeAliases_)
      if (a.name == upper) return &a;
    return nullptr;
  }
  // The lexer reads "UNIT." before a name when UNIT is a used unit, and a
  // simple type's alias as that type's keyword.
  struct UnitNames : LexerSymbols {
    // Answers the lexer's questions about names from the compiler's own tables, without copying
    // them.
    UnitNames(const std::vector<std::string>* used, const std::vector<TypeAlias>* aliases)
        : used(used), aliases(aliases) {}
    int DeclaredTypeToken(std::string_view upperName) override {
      for (auto& a : *aliases)
        if (a.token && a.name == upperName) return a.token;
      return -1;
    }
    bool LookupVariableToken(std::string_view, LexVariable&) override { return false; }
    // While a USES clause is read, qualifiers is false, so a unit name just listed is not taken as
    // the "UNIT." prefix of the next name.
    bool IsUsedUnit(std::string_view upperName) override {
      if (!qualifiers) return false;
      for (auto& u : *used)
        if (u == upperName) return true;
      return false;
    }
    const std::vector<std::string>* used;
    const std::vector<TypeAlias>* aliases;
    bool qualifiers = true;  // off while a USES clause names units
  };
  UnitNames unitNames_;
  TParser lex_;
  CodeBuffer code_;
  SymbolTables symbols_;

  // Searched newest first by FindVar; constants, variables and imported entries share it.
  std::vector<Var> globals_;
  // Cleared at the start and end of each routine body, so a routine never sees another's locals.
  std::vector<Var> locals_;
  std::deque<Var> systemVars_;  // handed out by address
  // Own routines in declaration order; a forward entry and its later body share one element.
  std::vector<Routine> routines_;
  std::vector<RecType> recs_;
  bool unitFlag_ = false;
  // True between INTERFACE and IMPLEMENTATION: routines become exported and forward, constants and
  // variables exported, and types are written to the unit.
  bool interface_ = false;
  // Lines for the .REF file; Ref prefixes "*" while storeTarget_ is set, which marks the target of
  // an assignment.
  std::vector<std::string> refLines_;
  bool storeTarget_ = false;
  // Read by ForStatement to require an integer start value.
  Kind assignedKind_ = Kind::None;  // the value's kind of the last assignment
 public:
  // Public so CompileScriptText can set the folders before Run.
  std::string sourceFolder_, modulesFolder_;
  const std::vector<std::string>& RefLines() const { return refLines_; }
 private:
  void UsesClause();
  void ImportUnit(const std::string& name);
  std::string UnitFile(const std::string& name) const;
  void CollectDependencies(const std::string& name, std::vector<std::string>& deps);
  // Line and column of the USES name being imported, where ImportUnit reports its errors.
  std::pair<int32_t, int32_t> importPlace_{0, 0};
  void Ref(const std::string& line) { refLines_.push_back((storeTarget_ ? "*" : "") + line); }
  // A deque, so pointers FindRoutine returns stay valid as more built-ins are cached.
  std::deque<Routine> builtinCache_;
  std::deque<Routine> importedRoutines_;
  // Every entry of the data area written to the unit: constants, variables and literals, placed at
  // dataCursor_.
  std::vector<QpuVariable> unitVars_;
  // Next free offset of the data area; integer constants do not advance it.
  uint32_t dataCursor_ = 0;
  bool systemVarSeen_ = false;

  // routine being compiled
  Routine* current_ = nullptr;
  // EBP displacement of RESULT, or of the pointer to the caller's buffer for a String result.
  int32_t resultOffset_ = 0;
  // Bytes the caller pushed, removed by the RET n of EmitRoutineExit.
  uint32_t retBytes_ = 0;
  // Bottom of the locals, negative from EBP; parameters and VAR declarations move it down.
  int32_t localCursor_ = 0;
  // Bottom of the temporaries of the statement being compiled.
  int32_t tempCursor_ = 0;
  // Deepest displacement used, patched into the prologue as the frame size.
  int32_t frameLow_ = 0;
  int32_t lastStringTemp_ = 0;
  // Whether EDX points at a temporary this expression owns; then "+" may append in place instead
  // of copying first.
  bool stringIsTemp_ = false;
  // The bit N of a ".N" designator, read by Store and Operand for the marker type 100.
  int32_t bitNumber_ = 0;
  bool objectRoutine_ = false;  // the declaration part of an SOBJECT routine
  // Bytes of an SOBJECT routine's instance block, summed while its VAR section is read.
  uint32_t objectCursor_ = 0;
  int32_t objectBase_ = 0;  // EBP offset of __BASEADRVARSOBJET
  std::vector<std::pair<std::string, std::string>> objects_;  // (object routine, instance)
  void EmitVarAddress(const Var& v);
  void EmitObjectBlocks(const char* helper);
  // EBP displacement of the bit number of the IntBool target Store writes.
  int32_t intBoolPlace_ = 0;
};

// ===================================================================== declarations

bool Compiler::SimpleTypeToken(uint8_t tok, uint8_t& type) {
  // OpenParams is accepted here, so each caller that must not allow it checks the result itself.
  switch (tok) {
    case tkBoolean: type = stBoolean; return true;
    case tkIntegerType: type = stInteger; return true;
    case tkRealType: type = stReal; return true;
    case tkByte: type = stByte; return true;
    case tkChar: type = stChar; return true;
    case tkStringType: type = stString; return true;
    case tkWord: type = stWord; return true;
    case tkTColor: type = stColor; return true;
    case tkSingle: type = stSingle; return true;
    case tkDouble: type = stDouble; return true;
    case tkIntBool: type = stIntBool; return true;
    case tkOpenParams: type = stOpenParams; return true;
    default: return false;
  }
}

// An integer literal, decimal or "$" hexadecimal, or a named integer constant; the value is
// truncated to 32 bits, so "$FFFFFFFF" gives -1. On anything else ok is false and no token is
// consumed.
int32_t Compiler::ReadIntegerConstant(bool& ok) {
  ok = false;
  if (lex_.Token() == tkInteger) {
    const std::string& t = lex_.TokenText();
    int64_t v = 0;
    if (!t.empty() && t[0] == '$')
      v = static_cast<int64_t>(std::strtoull(t.c_str() + 1, nullptr, 16));
    else
      v = std::strtoll(t.c_str(), nullptr, 10);
    ok = true;
    lex_.NextToken();
    return static_cast<int32_t>(v);
  }
  if (lex_.Token() == tkIdentifier) {
    Var* v = FindVar(Upper());
    if (v && v->isConst && v->constType == stIntConst) {
      ok = true;
      lex_.NextToken();
      return v->constValue;
    }
  }
  return 0;
}

// Reads a type: ARRAY[low..high] OF element, a declared array alias, a simple type keyword (simple
// aliases arrive as their keyword) or a record name. Only the outputs the type needs are written,
// so callers initialize the others.
bool Compiler::ReadType(uint8_t& type, uint8_t& elementType, int32_t& low, int32_t& high,
                        std::string& recName, bool objectElements) {
  // A simple keyword or a record name; a record also sets recName, which the caller reads as the
  // variable's or the element's record type.
  auto named = [&](uint8_t& t) {
    if (SimpleTypeToken(lex_.Token(), t)) return true;
    if (lex_.Token() == tkIdentifier && FindRec(Upper())) {
      t = stRecord;
      recName = Upper();
      return true;
    }
    return false;
  };
  if (lex_.Token() == tkArray) {
    lex_.NextToken();
    if (!Expect(tkLeftBracket, 0)) return false;
    bool ok;
    low = ReadIntegerConstant(ok);
    if (!ok) return Error(14), false;
    // The lexer delivers ".." as two dot tokens.
    if (!Expect(tkDot, 60) || !Expect(tkDot, 60)) return false;
    high = ReadIntegerConstant(ok);
    if (!ok) return Error(14), false;
    // Equal bounds give one element; a high bound below the low one is refused.
    if (high < low) return Error(17), false;
    if (!Expect(tkRightBracket, 16)) return false;
    if (!Expect(tkOf, 18)) return false;
    // Only the global VAR section passes objectElements, so arrays of SOBJECT instances exist only
    // at the top level.
    if (objectElements && lex_.Token() == tkIdentifier) {
      if (Routine* o = FindRoutine(Upper()); o && o->object) {  // an array of instances
        elementType = stObject;
        recName = o->name;
        lex_.NextToken();
        type = stArray;
        return true;
      }
    }
    if (!named(elementType)) return ErrorText(lex_.TokenText() + CompilerErrorText(13)), false;
    lex_.NextToken();
    type = stArray;
    return true;
  }
  if (lex_.Token() == tkIdentifier) {
    // An alias with token 0 is an array type and expands to its bounds and element; a simple alias
    // does not arrive here as an identifier because the lexer has turned it into its keyword.
    if (const TypeAlias* a = FindAlias(Upper()); a && !a->token) {
      type = stArray;
      elementType = a->elementType;
      low = a->low;
      high = a->high;
      recName = a->recName;
      lex_.NextToken();
      return true;
    }
  }
  if (!named(type)) {
    ErrorText(lex_.TokenText() + CompilerErrorText(13));
    return false;
  }
  lex_.NextToken();
  return true;
}

// Each entry is either RECORD ... END or an alias, stored like one field named after the type. A
// name already taken by a record, an alias or a non-constant variable is refused. Interface types
// are also written to the unit so that importing units can rebuild them.
void Compiler::TypeSection() {
  lex_.NextToken();
  while (lex_.Token() == tkIdentifier && !Failed()) {
    RecType rec;
    rec.name = Upper();
    if (FindRec(rec.name)) return ErrorText(lex_.TokenText() + CompilerErrorText(12));
    if (Var* v = FindVar(rec.name); v && !v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(11));
    if (FindAlias(rec.name)) return ErrorText(lex_.TokenText() + CompilerErrorText(12));
    lex_.NextToken();
    if (!Expect(tkEqual, 10)) return;
    if (lex_.Token() != tkRecord) {
      // A simple type, a record's other name, or an array: one field named
      // like the type.
      uint8_t keyword = lex_.Token();
      // The alias is built first; whether it is kept depends on the type ReadType returns.
      TypeAlias a;
      a.name = rec.name;
      uint8_t type = stNone;
      if (!ReadType(type, a.elementType, a.low, a.high, a.recName)) return;
      if (type == stOpenParams) return ErrorText("OPENPARAMS" + CompilerErrorText(13));
      if (!Expect(tkSemicolon, 4)) return;
      QpuType q;
      q.name = rec.name;
      // A record alias: a copy of the target's layout under the new name. ReadType returns
      // stRecord only after FindRec succeeded, so target is found. The exported field has size 0,
      // which ImportUnit reads as a record alias.
      if (type == stRecord) {
        const RecType* target = FindRec(a.recName);
        RecType copy = *target;
        copy.name = rec.name;
        recs_.push_back(copy);
        q.fields.push_back({rec.name, stRecord, a.recName, 0, stNone, 0, 0});
        q.size = copy.size;
      } else if (type == stArray) {
        uint32_t el = ElementSize(a.elementType, a.recName);
        typeAliases_.push_back(a);
        q.fields.push_back({rec.name, stArray, a.elementType == stRecord ? a.recName : std::string(), el,
                            a.elementType == stRecord ? uint8_t(stArray) : a.elementType, a.low, a.high});
        q.size = static_cast<uint32_t>((int64_t(a.high) - a.low + 1) * el);
      } else {
        // A simple alias keeps its keyword token, so UnitNames::DeclaredTypeToken makes the lexer
        // read later uses of the name as that keyword.
        a.token = keyword;
        typeAliases_.push_back(a);
        q.fields.push_back({rec.name, type, "", SizeOfType(type), stNone, 0, 0});
        q.size = SizeOfType(type);
      }
      if (interface_) out_.unit.types.push_back(q);
      continue;
    }
    lex_.NextToken();
    // Field groups "A, B: type;" until END; the semicolon before END may be left out.
    while (lex_.Token() == tkIdentifier && !Failed()) {
      std::vector<std::string> names{Upper()};
      lex_.NextToken();
      while (lex_.Token() == tkComma) {
        lex_.NextToken();
        if (lex_.Token() != tkIdentifier) return Error(6);
        names.push_back(Upper());
        lex_.NextToken();
      }
      if (!Expect(tkColon, 3)) return;
      Field f;
      if (!ReadType(f.type, f.elementType, f.low, f.high, f.recName)) return;
      // An array field takes count * element size, any other field its type's size (a record's own
      // size for a record field).
      if (f.type == stArray) {
        f.elementSize = ElementSize(f.elementType, f.recName);
        f.size = static_cast<uint32_t>((int64_t(f.high) - f.low + 1) * f.elementSize);
      } else {
        f.size = ElementSize(f.type, f.recName);
      }
      // The names of one group share the type but each gets the next offset; nothing is padded, so
      // A: Byte; B: Integer puts B at 1 and makes the record 5 bytes. A duplicate name or more
      // than kMaxTypeFields fields ends the section with an error.
      for (auto& n : names) {
        for (auto& other : rec.fields)
          if (other.name == n) return ErrorText(n + CompilerErrorText(9));
        if (rec.fields.size() >= kMaxTypeFields) return ErrorText(rec.name + " " + CompilerErrorText(68));
        f.name = n;
        f.offset = rec.size;
        rec.size += f.size;
        rec.fields.push_back(f);
      }
      if (lex_.Token() == tkSemicolon) lex_.NextToken();
    }
    if (!Expect(tkEnd, 31)) return;
    if (!Expect(tkSemicolon, 4)) return;
    // Only the interface's types are for other units. An array field carries
    // its element's size, and 10 as element type when its elements are records.
    if (interface_) {
      QpuType q;
      q.name = rec.name;
      q.size = rec.size;
      for (auto& f : rec.fields) {
        bool array = f.type == stArray;
        uint8_t el = !array ? uint8_t(stNone) : f.elementType == stRecord ? uint8_t(stArray) : f.elementType;
        q.fields.push_back({f.name, f.type, f.recName, array ? f.elementSize : f.size, el, array ? f.low : 0,
                            array ? f.high : 0});
      }
      out_.unit.types.push_back(q);
    }
    // Added only after its END, so a record cannot name its own type in a field.
    recs_.push_back(rec);
  }
}

// ESI addresses a record of type recName; resolves ".FIELD" and indexes.
void Compiler::FieldChain(uint8_t& type, std::string recName) {
  // While the type stays a record, each ".FIELD" adds the field's offset to ESI. An array field
  // then needs "[index]": ESI is pushed because the index expression may use it, and (index - low)
  // * elementSize is added. A field at offset 8 of type ARRAY[1..5] OF Integer indexed by 3 moves
  // ESI by 8 and then by 8 again.
  while (type == stRecord && lex_.Token() == tkDot && !Failed()) {
    lex_.NextToken();
    const RecType* rec = FindRec(recName);
    const Field* field = nullptr;
    if (rec && lex_.Token() == tkIdentifier)
      for (auto& f : rec->fields)
        if (f.name == Upper()) field = &f;
    if (!field) return Error(64);
    lex_.NextToken();
    if (field->offset) {
      B({0x81, 0xC6});
      D(static_cast<int32_t>(field->offset));
    }
    type = field->type;
    recName = field->recName;
    if (field->type == stArray) {
      if (!Expect(tkLeftBracket, 0)) return;
      B({0x56});  // PUSH ESI
      Kind k = Expression();
      if (k != Kind::Int && k != Kind::Real) return Failed() ? void() : Error(23);
      if (k == Kind::Real) RealToInt();
      if (!Expect(tkRightBracket, 16)) return;
      if (field->low) {
        B({0x2D});
        D(field->low);
      }
      B({0x69, 0xC0});  // IMUL EAX,EAX,size
      D(static_cast<int32_t>(field->elementSize));
      B({0x5E, 0x01, 0xC6});  // POP ESI; ADD ESI,EAX
      type = field->elementType;
    }
  }
}

namespace {

// "$" and "-$" read as hexadecimal; other text through strtod, truncated toward zero, so "3.9"
// gives 3. Text that does not parse gives 0, and so does a value beyond about ±9.2e18, which keeps
// the cast to int64 defined.
int64_t ConstIntValue(const std::string& t) {
  if (!t.empty() && t[0] == '$') return static_cast<int64_t>(std::strtoull(t.c_str() + 1, nullptr, 16));
  if (!t.empty() && t[0] == '-' && t.size() > 1 && t[1] == '$')
    return -static_cast<int64_t>(std::strtoull(t.c_str() + 2, nullptr, 16));
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return 0;
  if (d > 9.2e18 || d < -9.2e18) return 0;
  return static_cast<int64_t>(d);
}

// Hexadecimal forms go through ConstIntValue; other text is read by strtod, 0.0 when nothing
// parses.
double ConstRealValue(const std::string& t) {
  if (!t.empty() && (t[0] == '$' || (t[0] == '-' && t.size() > 1 && t[1] == '$')))
    return static_cast<double>(ConstIntValue(t));
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  return end == t.c_str() ? 0.0 : d;
}

// "." and 15 significant digits whatever the locale, so a unit reads back the
// same on every machine.
std::string RealText(double d) {
  // The snprintf output may hold a locale's decimal comma, which the loop turns into ".".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  for (char* c = buf; *c; ++c)
    if (*c == ',') *c = '.';
  return buf;
}

}  // namespace

// Folds a constant expression at compile time, strictly left to right with no precedence; the
// first operand fixes the kind. With integers, "2 + 3 / 2" becomes 5, then 2.5 through "/", then 2
// when read back as an integer constant.
void Compiler::ConstSection(bool inRoutine) {
  lex_.NextToken();
  while (lex_.Token() == tkIdentifier && !Failed()) {
    Var v;
    v.name = Upper();
    std::string written = lex_.TokenText();
    // A name of an own symbol is refused; one that came from a used unit or the system may be
    // declared again and shadows it.
    if (Var* old = FindVar(v.name); old && !old->outside) return ErrorText(written + CompilerErrorText(9));
    for (auto& l : locals_)
      if (l.name == v.name) return ErrorText(written + CompilerErrorText(9));
    lex_.NextToken();
    if (!Expect(tkEqual, 10)) return;
    // The first operand decides the kind; operators fold left to right.
    auto operand = [&](uint8_t& kind, std::string& text) {
      // An operand is a literal or a named constant, read as its value's text; the right operand's
      // kind is not compared with the left's.
      kind = stNone;
      if (lex_.Token() == tkInteger) kind = stIntConst;
      else if (lex_.Token() == tkReal) kind = stRealConst;
      else if (lex_.Token() == tkString) kind = stStringConst;
      text = lex_.TokenText();
      if (lex_.Token() == tkIdentifier) {
        if (Var* c = FindVar(Upper())) {
          if (c->isConst) {
            kind = c->constType;
            text = c->constType == stIntConst ? std::to_string(c->constValue) : c->constText;
          }
        }
      }
      if (kind == stNone) return false;
      lex_.NextToken();
      return true;
    };
    std::string value;
    uint8_t kind;
    if (!operand(kind, value)) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
    while (!Failed() && lex_.Token() != tkSemicolon) {
      uint8_t op = lex_.Token();
      // The lexer reads "-3" right after an operand as one negative literal; it is taken as a
      // subtraction and the token's text loses its sign, so the token is not advanced and operand
      // reads "3".
      if (op != tkAnd && op != tkOr && op != tkXor && op != tkPlus && op != tkMinus && op != tkSlash &&
          op != tkDiv) {
        // a negative literal right after an operand is a subtraction
        if ((op == tkInteger || op == tkReal) && lex_.IsNegativeLiteral()) {
          op = tkMinus;
          const_cast<LexToken&>(lex_.Current()).text = lex_.TokenText().substr(1);
        } else {
          return ErrorText(lex_.TokenText() + CompilerErrorText(8));
        }
      } else {
        lex_.NextToken();
      }
      std::string opText = lex_.TokenText();
      uint8_t rk;
      std::string right;
      if (!operand(rk, right)) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
      switch (op) {
        // Bitwise operators work on the integer values whatever the kind, and the result is kept
        // as 32-bit integer text.
        case tkAnd: value = std::to_string(int32_t(ConstIntValue(value) & ConstIntValue(right))); break;
        case tkOr: value = std::to_string(int32_t(ConstIntValue(value) | ConstIntValue(right))); break;
        case tkXor: value = std::to_string(int32_t(ConstIntValue(value) ^ ConstIntValue(right))); break;
        case tkPlus: case tkMinus:
          if (kind == stStringConst) {
            if (op == tkMinus) return ErrorText("-" + CompilerErrorText(8));
            value += right;
          } else if (kind == stIntConst) {
            int64_t a = ConstIntValue(value), b = ConstIntValue(right);
            // Wraps modulo 2^32 through uint32, so 2147483647 + 1 gives -2147483648.
            value = std::to_string(int32_t(uint32_t(op == tkPlus ? a + b : a - b)));
          } else {
            double a = ConstRealValue(value), b = ConstRealValue(right);
            value = RealText(op == tkPlus ? a + b : a - b);
          }
          break;
        case tkSlash: {
          double b = ConstRealValue(right);
          double q = b == 0 ? 0 : ConstRealValue(value) / b;  // a zero divisor gives 0, as at run time
          value = kind == stIntConst ? std::to_string(int32_t(ConstIntValue(RealText(q)))) : RealText(q);
          break;
        }
        case tkDiv: {
          int64_t a = ConstIntValue(value), b = ConstIntValue(right);
          // DIV truncates toward zero, so -7 DIV 2 gives -3; a zero divisor gives 0.
          value = std::to_string(int32_t(b == 0 ? 0 : a / b));
          break;
        }
      }
    }
    v.isConst = true;
    v.constType = kind;
    v.type = kind;
    if (kind == stIntConst) v.constValue = static_cast<int32_t>(ConstIntValue(value));
    else v.constText = value;
    // Top-level constants go into the unit's variable list and can be exported; integer constants
    // take no data space, a real takes 10 bytes and a String 256.
    if (!inRoutine) {
      QpuVariable q;
      q.name = v.name;
      q.typeCode = kind;
      q.size = kind == stIntConst ? 4 : kind == stRealConst ? 10 : 256;
      q.address = dataCursor_;
      if (kind != stIntConst) dataCursor_ += q.size;
      q.value = kind == stIntConst ? std::to_string(v.constValue) : value;
      q.exported = interface_ ? 1 : 0;
      v.exported = interface_;
      unitVars_.push_back(q);
      globals_.push_back(v);
    } else {
      locals_.push_back(v);
    }
    if (!Expect(tkSemicolon, 4)) return;
  }
}

// Reads "names: type [= initial];" groups. A global gets a data-area offset and a QpuVariable for
// the unit, a local a negative EBP displacement, and a VAR inside an SOBJECT routine an offset in
// the instance block.
void Compiler::VarSection(bool inRoutine) {
  lex_.NextToken();
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
  while (lex_.Token() == tkIdentifier && !Failed()) {
    // A name already used by an equivalence cannot become a variable.
    if (FindEquivalence(Upper())) return ErrorText(lex_.TokenText() + CompilerErrorText(20));
    std::vector<std::string> names{Upper()};
    lex_.NextToken();
    while (lex_.Token() == tkComma) {
      lex_.NextToken();
      if (lex_.Token() != tkIdentifier) return Error(6);
      names.push_back(Upper());
      lex_.NextToken();
    }
    if (!Expect(tkColon, 3)) return;
    uint8_t type = stNone, el = stNone;
    int32_t low = 0, high = 0;
    std::string recName;
    if (lex_.Token() == tkOpenParams) return ErrorText(lex_.TokenText() + CompilerErrorText(13));
    // At the top level, a type name that is an SOBJECT routine declares instances of it.
    Routine* objectType = lex_.Token() == tkIdentifier && !inRoutine ? FindRoutine(Upper()) : nullptr;
    if (objectType && objectType->object) {  // an instance of an object routine
      type = stObject;
      recName = objectType->name;
      lex_.NextToken();
    } else if (!ReadType(type, el, low, high, recName, !inRoutine)) {
      return;
    }
    if (type == stArray && el == stIntBool) return ErrorText("INTBOOL" + CompilerErrorText(13));
    std::string initial;
    // Only globals take an initial value: one token's text written to the unit, with TRUE and
    // FALSE spelled out.
    if (lex_.Token() == tkEqual && !inRoutine) {
      lex_.NextToken();
      initial = lex_.TokenText();
      if (lex_.Token() == tkTrue) initial = "TRUE";
      if (lex_.Token() == tkFalse) initial = "FALSE";
      lex_.NextToken();
    }
    for (const std::string& n : names) {
      for (auto& l : (inRoutine ? locals_ : globals_))
        if (l.name == n) return ErrorText(n + CompilerErrorText(9));
      Var v;
      v.name = n;
      v.type = type;
      v.elementType = el;
      v.low = low;
      v.high = high;
      v.recName = recName;
      v.elementSize = type == stArray ? ElementSize(el, recName) : 0;
      // ARRAY[1..10] OF Integer gives elementSize 4 and size 40; a record takes its type's size.
      v.size = type == stArray ? static_cast<uint32_t>((int64_t(high) - low + 1) * v.elementSize)
                               : ElementSize(type, recName);
      if (inRoutine && objectRoutine_) {
        v.storage = Storage::Object;
        v.offset = static_cast<int32_t>(objectCursor_);
        objectCursor_ += v.size;
        locals_.push_back(v);
      } else if (inRoutine) {
        v.storage = Storage::Local;
        // Locals grow downward: the first Integer declared with the cursor at 0 gets displacement
        // -4.
        localCursor_ -= static_cast<int32_t>(v.size);
        v.offset = localCursor_;
        locals_.push_back(v);
      } else {
        v.storage = Storage::Global;
        v.offset = static_cast<int32_t>(dataCursor_);
        dataCursor_ += v.size;
        QpuVariable q;
        q.name = n;
        q.address = static_cast<uint32_t>(v.offset);
        q.size = v.size;
        q.typeCode = type;
        q.elementType = type == stArray ? el : 0;
        q.elementSize = v.elementSize;
        q.lowBound = low;
        q.highBound = high;
        q.value = initial;
        q.exported = interface_ ? 1 : 0;
        v.exported = interface_;
        if (type == stRecord) q.typeName = recName;
        if (el == stRecord) q.typeName = recName;
        // Instances are listed in objects_, so EmitObjectBlocks can get and free their blocks.
        if (type == stObject || el == stObject) {
          q.objectType = recName;
          objects_.push_back({recName, n});
        }
        unitVars_.push_back(q);
        globals_.push_back(v);
      }
    }
    if (!Expect(tkSemicolon, 4)) return;
  }
}

// Repeats until the token starts no section; inside a routine only CONST and VAR are read.
void Compiler::Declarations(bool inRoutine) {
  while (!Failed()) {
    if (lex_.Token() == tkConst) ConstSection(inRoutine);
    else if (lex_.Token() == tkType && !inRoutine) TypeSection();
    else if (lex_.Token() == tkVar) VarSection(inRoutine);
    else if (!inRoutine && (lex_.Token() == tkProcedure || lex_.Token() == tkFunction || lex_.Token() == tkSobject))
      RoutineDeclaration();
    else if (!inRoutine && lex_.Token() == tkEquivalent) EquivalenceDeclaration();
    else break;
  }
}

// Slots: where each argument of a call goes. Shared by both sides of a call.
struct SlotPlan {
  // One part of an argument: a register slot 1 to 3 (EAX, EDX, ECX), or 0 for bytes pushed on the
  // stack.
  struct Part {
    int slot = 0;        // 1..3 register, 0 pushed
    uint8_t bytes = 4;   // pushed bytes
  };
  // per parameter: the value part and (for two-slot parameters) the extra part
  std::vector<Part> value, extra;
  // Per parameter, whether it uses the extra part: an open list, a VAR String or a VAR IntBool.
  std::vector<bool> twoSlots;
  Part stringResult;
  bool hasStringResult = false;
  // Total bytes pushed for the call, which the callee removes with RET n.
  uint32_t pushed = 0;
};

// Slots go to parameters in order, 1 to 3 in registers and the rest pushed; STDCALL starts at 4,
// so everything is pushed. A Real or Double by value is always pushed, 12 or 8 bytes, and takes no
// slot. For (a: Integer; VAR s: String; b: Integer): a in EAX, s's address in EDX, its length in
// ECX, b pushed, pushed = 4.
SlotPlan PlanSlots(const Routine& r) {
  SlotPlan plan;
  // Starting past the registers makes every part of a STDCALL call a 4-byte push.
  int slot = r.stdcall ? 4 : 1;
  auto take = [&](SlotPlan::Part& p) {
    if (slot <= 3) {
      p.slot = slot;
    } else {
      p.slot = 0;
      p.bytes = 4;
      plan.pushed += 4;
    }
    ++slot;
  };
  for (const Param& p : r.params) {
    SlotPlan::Part v, e;
    bool two = false;
    if (p.byValue && (p.type == stReal || p.type == stDouble)) {
      v.slot = 0;
      v.bytes = p.type == stReal ? 12 : 8;
      plan.pushed += v.bytes;
    } else {
      take(v);
      two = p.type == stOpenParams || (!p.byValue && (p.type == stString || p.type == stIntBool));
      if (two) take(e);
    }
    plan.value.push_back(v);
    plan.extra.push_back(e);
    plan.twoSlots.push_back(two);
  }
  // A String function receives the address of the caller's result buffer in the slot after the
  // parameters.
  if (r.function && r.result == stString) {
    plan.hasStringResult = true;
    take(plan.stringResult);
  }
  return plan;
}

// The place of a parameter in the frame: its type's size; 4 for a small
// value passed by reference, 8 for an IntBool (address and bit number).
uint32_t ParamPlaceSize(const Param& p) {
  // Untyped parameters count as references. A VAR Byte takes 4 (an address), a value Byte 1, and
  // an IntBool 8 whatever its mode.
  if (p.type == stIntBool) return 8;
  if (!p.byValue || p.type == stUntyped) {
    switch (p.type) {
      case stBoolean: case stByte: case stChar: case stWord: case stUntyped: case stRecord: return 4;
      default: return std::max<uint32_t>(SizeOfType(p.type), 4);
    }
  }
  return SizeOfType(p.type);
}

// Right after the prologue: every parameter gets its place, register
// parameters are stored there, value Strings copied, and stack parameters are
// found above the return address (the last one nearest).
void Compiler::EmitParameterCopies(const Routine& rt, const SlotPlan& plan) {
  // First pass: every parameter and RESULT get a place below EBP. Second pass, last parameter
  // first: registers are stored into those places, pushed parameters are given their stack
  // displacement instead, and value Strings are copied.
  size_t n = rt.params.size();
  std::vector<Var> vars(n);
  for (size_t i = 0; i < n; ++i) {
    const Param& p = rt.params[i];
    Var& v = vars[i];
    v.name = UpperName(p.name);
    v.type = p.type;
    v.recName = p.recName;
    v.storage = (!p.byValue || p.type == stUntyped) ? Storage::VarParam : Storage::Local;
    v.size = ParamPlaceSize(p);
    localCursor_ -= static_cast<int32_t>(v.size);
    v.offset = localCursor_;
    if (p.type == stIntBool) v.high = v.offset + 4;
  }
  Var res;
  if (rt.function) {
    res.name = "RESULT";
    res.type = rt.result;
    res.storage = rt.result == stString ? Storage::VarParam : Storage::Local;
    res.size = SizeOfType(rt.result);
    localCursor_ -= static_cast<int32_t>(res.size);
    res.offset = localCursor_;
  }
  int slotCount = 0;
  for (size_t i = 0; i < n; ++i) {
    if (plan.value[i].slot) slotCount = std::max(slotCount, plan.value[i].slot);
    if (plan.twoSlots[i] && plan.extra[i].slot) slotCount = std::max(slotCount, plan.extra[i].slot);
  }
  bool resultPushed = plan.hasStringResult && plan.stringResult.slot == 0;
  // [EBP] holds the saved EBP and [EBP+4] the return address, so pushed parts start at 8; a pushed
  // String result pointer sits there, moving them to 12.
  int32_t stackPlace = resultPushed ? 12 : 8;
  auto store = [&](int slot, int32_t d, uint8_t width) {  // MOV [EBP+d],AL/DL/CL, AX.. or EAX..
    uint8_t modrm = uint8_t(0x85 | (kSlotReg[slot] << 3));
    if (width == 1) EbpOp({0x88}, modrm, d);
    else if (width == 2) EbpOp({0x66, 0x89}, modrm, d);
    else EbpOp({0x89}, modrm, d);
  };
  // From the last parameter to the first: pushed ones lie in source order.
  for (size_t i = n; i-- > 0;) {
    // Going backwards, the last parameter, pushed last, meets the lowest stack displacement first.
    const Param& p = rt.params[i];
    Var& v = vars[i];
    const SlotPlan::Part& vp = plan.value[i];
    // A Real or Double by value is used where the caller pushed it; its offset moves to the stack.
    if (p.byValue && (p.type == stReal || p.type == stDouble)) {
      v.offset = stackPlace;
      stackPlace += p.type == stReal ? 12 : 8;
      continue;
    }
    if (plan.twoSlots[i]) {
      const SlotPlan::Part& ep = plan.extra[i];
      // For an IntBool the bit number is the extra part, kept at offset + 4 in its 8-byte place
      // when it came in a register, or read from the stack through high.
      if (p.type == stIntBool) {
        if (ep.slot) store(ep.slot, v.offset + 4, 4);
        else {
          v.high = stackPlace;
          stackPlace += 4;
        }
      } else if (!ep.slot) {
        stackPlace += 4;  // a VAR String's length
      }
    }
    if (p.byValue && p.type == stString) {
      // PUSH ECX; MOV ESI,reg or [EBP+s]; LEA EDI,[EBP+d]; XOR ECX,ECX; MOV CL,[ESI]; INC ECX; REP MOVSB; POP ECX
      B({0x51});
      // The callee gets its own 256-byte copy of a value String, so changes never reach the
      // caller's String; ECX is saved because it may still hold slot 3.
      if (vp.slot) B({0x89, uint8_t(0xC6 | (kSlotReg[vp.slot] << 3))});
      else {
        EbpOp({0x8B}, 0xB5, stackPlace);
        stackPlace += 4;
      }
      EbpOp({0x8D}, 0xBD, v.offset);
      B({0x31, 0xC9, 0x8A, 0x0E, 0x41, 0xF3, 0xA4, 0x59});
      continue;
    }
    // A pushed reference or small value is used in place on the stack.
    if (!vp.slot) {
      v.offset = stackPlace;
      stackPlace += 4;
      continue;
    }
    // A Byte, Char, Boolean or Word value is stored at its own width; a reference is always a
    // 4-byte address.
    uint8_t width = 4;
    if (v.storage == Storage::Local) {
      if (p.type == stBoolean || p.type == stByte || p.type == stChar) width = 1;
      else if (p.type == stWord) width = 2;
    }
    store(vp.slot, v.offset, width);
  }
  // RESULT of a String function is a VarParam pointing at the caller's buffer, so the body writes
  // the result there directly.
  if (rt.function) {
    if (rt.result == stString) {
      if (resultPushed) res.offset = 8;
      else store(plan.stringResult.slot, res.offset, 4);
    }
    resultOffset_ = res.offset;
  }
  for (auto& v : vars) locals_.push_back(v);
  if (rt.function) locals_.push_back(res);
  if (rt.object) {
    // __BASEADRVARSOBJET: the instance's block, handed over in EBX
    localCursor_ -= 4;
    // The instance block pointer arrives in EBX and is saved below the parameters, where Object
    // variables find it.
    objectBase_ = localCursor_;
    EbpOp({0x89}, 0x9D, objectBase_);  // MOV [EBP+b],EBX
  }
}

// Reads a routine header, records it in routines_, and unless it is forward or external, compiles
// the body: prologue with a frame size patched later, parameter places, local declarations, block,
// exit, then the QpuRoutine entry of the unit.
void Compiler::RoutineDeclaration() {
  bool function = lex_.Token() == tkFunction;
  bool object = lex_.Token() == tkSobject;
  lex_.NextToken();
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
  Routine r;
  r.name = Upper();
  r.object = object;
  if (Var* v = FindVar(r.name); v && !v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(22));
  std::string asWritten = lex_.TokenText();  // outside libraries' entry names keep their case
  r.function = function;
  r.own = true;
  lex_.NextToken();
  // Groups "[VAR] a, b: type", separated by ";"; a duplicate name within the header is refused.
  if (lex_.Token() == tkLeftParen) {
    lex_.NextToken();
    while (!Failed() && lex_.Token() != tkRightParen) {
      bool byValue = true;
      if (lex_.Token() == tkVar) {
        byValue = false;
        lex_.NextToken();
      }
      std::vector<std::string> names;
      for (;;) {
        if (lex_.Token() != tkIdentifier)
          return ErrorText(lex_.TokenText() + CompilerErrorText(names.empty() ? 8 : 42));
        for (auto& earlier : r.params)
          if (UpperName(earlier.name) == Upper()) return ErrorText(lex_.TokenText() + CompilerErrorText(41));
        for (auto& earlier : names)
          if (UpperName(earlier) == Upper()) return ErrorText(lex_.TokenText() + CompilerErrorText(41));
        names.push_back(lex_.TokenText());
        lex_.NextToken();
        if (lex_.Token() != tkComma) break;
        lex_.NextToken();
      }
      uint8_t type = stUntyped;
      std::string recName;
      if (lex_.Token() == tkColon) {
        lex_.NextToken();
        // A record type is accepted only for VAR parameters; a value parameter must name a simple
        // type.
        if (lex_.Token() == tkIdentifier && FindRec(Upper()) && !byValue) {
          type = stRecord;
          recName = Upper();
        } else if (!SimpleTypeToken(lex_.Token(), type)) {
          return ErrorText(lex_.TokenText() + CompilerErrorText(13));
        }
        lex_.NextToken();
      } else if (byValue) {
        return Error(3);
      }
      // Open lists are refused in script routines.
      if (type == stOpenParams) return Error(56);  // open lists are for built-ins
      for (auto& n : names) {
        if (r.params.size() >= kMaxRoutineParams) return Error(62);
        r.params.push_back({n, byValue, type, recName});
      }
      if (lex_.Token() == tkSemicolon) lex_.NextToken();
      else if (lex_.Token() != tkRightParen) return Error(5);
    }
    if (!Expect(tkRightParen, 5)) return;
  }
  // A result type makes a function, whatever the keyword; without one it is
  // a procedure.
  if (lex_.Token() == tkColon && !function) r.loadResultAtEnd = false;  // only FUNCTION loads RESULT at the end
  // The colon decides: a FUNCTION without one compiles as a procedure.
  function = lex_.Token() == tkColon;
  r.function = function;
  if (function) {
    lex_.NextToken();
    if (lex_.Token() == tkIdentifier && FindRec(Upper())) return Error(66);
    if (!SimpleTypeToken(lex_.Token(), r.result) || r.result == stOpenParams || r.result == stIntBool)
      return Error(43);
    lex_.NextToken();
  }
  if (!Expect(tkSemicolon, 4)) return;
  // STDCALL, optionally followed by a library name String and NAME "entry", makes an external
  // routine with no body.
  if (lex_.Token() == tkStdcall) {
    r.stdcall = true;
    lex_.NextToken();
    if (lex_.Token() == tkString) {  // an outside library's routine
      r.external = true;
      r.library = lex_.TokenText();
      r.entry = asWritten;
      lex_.NextToken();
      if (lex_.Token() == tkName) {
        lex_.NextToken();
        if (lex_.Token() != tkString) return Error(45);
        r.entry = lex_.TokenText();
        lex_.NextToken();
      }
    }
    if (!Expect(tkSemicolon, 4)) return;
  }
  // A second body for a defined routine, or a routine named like a global, is refused with error
  // 62.
  for (auto& o : routines_)
    if (o.name == r.name && o.defined) return Error(62);
  for (auto& g : globals_)
    if (g.name == r.name) return Error(62);
  // FORWARD declares the header now and the body later, under the same name.
  bool forward = lex_.Token() == tkIdentifier && Upper() == "FORWARD";
  if (forward) {
    lex_.NextToken();
    if (!Expect(tkSemicolon, 4)) return;
  }
  // A non-external interface routine is always forward here and exported, its body coming in the
  // implementation.
  if (interface_ && !r.external) {
    forward = true;  // the body follows in the implementation
    r.exported = true;
  }
  // An earlier entry of the same name keeps its own header; the header just read is not stored,
  // and the body compiles against that entry.
  Routine* existing = nullptr;
  for (auto& o : routines_)
    if (o.name == r.name) existing = &o;
  if (!existing) {
    routines_.push_back(r);
    existing = &routines_.back();
  }
  if (forward) return;
  // An external routine gets no code: its library and entry name go into the unit for the loader
  // side.
  if (r.external) {
    existing->defined = true;
    QpuRoutine q;
    q.name = r.name;
    q.kind = function ? kKindFunction : kKindProcedure;
    q.resultType = function ? r.result : uint8_t(stNone);
    q.stdcallFlag = 1;
    q.externalFlag = 1;
    q.exported = interface_ ? 1 : 0;
    q.libraryName = r.library;
    q.entryName = r.entry;
    for (auto& p : r.params) q.params.push_back({uint8_t(p.byValue), p.type, UpperName(p.name)});
    out_.unit.routines.push_back(q);
    return;
  }

  // The body.
  existing->defined = true;
  Routine& rt = *existing;
  // Kept as an index, so current_ can be taken again from routines_ once the declarations are
  // read.
  size_t routineIndex = &rt - routines_.data();
  locals_.clear();
  localCursor_ = 0;
  SlotPlan plan = PlanSlots(rt);
  // Pushed parts lie in source order, the last nearest [EBP+8].
  std::vector<int32_t> pushedAt;  // EBP offsets for pushed parts, in order
  // Displacements of pushed parts from [EBP+8] upward, assigned from the last part, which lies
  // nearest.
  uint32_t above = 0;
  struct PartRef { size_t param; bool extra; };
  std::vector<PartRef> pushedParts;
  std::vector<const SlotPlan::Part*> order;
  for (size_t i = 0; i < rt.params.size(); ++i) {
    if (plan.value[i].slot == 0) pushedParts.push_back({i, false});
    if (plan.twoSlots[i] && plan.extra[i].slot == 0) pushedParts.push_back({i, true});
  }
  // A STDCALL body finds its first parameter nearest the return address.
  if (rt.stdcall) std::reverse(pushedParts.begin(), pushedParts.end());
  // For STDCALL (a, b: Integer) the reversed list is b, a, so a gets 8 and b 12: the first
  // parameter lies nearest the return address.
  bool resultPushed = plan.hasStringResult && plan.stringResult.slot == 0;
  std::vector<int32_t> partOffset(pushedParts.size());
  above = resultPushed ? 4 : 0;
  for (size_t k = pushedParts.size(); k-- > 0;) {
    const PartRef& pr = pushedParts[k];
    const SlotPlan::Part& part = pr.extra ? plan.extra[pr.param] : plan.value[pr.param];
    partOffset[k] = 8 + static_cast<int32_t>(above);
    above += part.bytes;
  }
  // The callee removes what the caller pushed with RET n, so the caller does not adjust ESP after
  // the call.
  retBytes_ = plan.pushed;

  size_t entry = code_.Position();
  // The ADD's immediate is a placeholder patched at the end with the negative frame size.
  B({0x55, 0x89, 0xE5, 0x81, 0xC4});  // PUSH EBP; MOV EBP,ESP; ADD ESP,imm32
  CodeBuffer::PatchId frame = code_.EmitPatchDword();
  // A non-STDCALL routine lays out its parameters in EmitParameterCopies; the STDCALL path below
  // builds each Var against the displacements just computed.
  if (!rt.stdcall) {
    EmitParameterCopies(rt, plan);
  } else {
    // Store forms MOV [EBP+d],reg for slot registers EAX, EDX and ECX.
    static const uint8_t kStoreReg[4] = {0, 0x85, 0x95, 0x8D};  // [EBP+d] <- EAX, EDX, ECX
    auto pushedOffset = [&](size_t param, bool extra) {
      for (size_t k = 0; k < pushedParts.size(); ++k)
        if (pushedParts[k].param == param && pushedParts[k].extra == extra) return partOffset[k];
      return 0;
    };
    // Register slots first: the String copies below need ECX, ESI, EDI.
    std::vector<std::pair<size_t, int32_t>> stringCopies;
    // Each parameter becomes a local Var in order; the result Var follows after the String copies.
    for (size_t i = 0; i < rt.params.size(); ++i) {
      const Param& p = rt.params[i];
      Var v;
      v.name = UpperName(p.name);
      v.type = p.type;
      v.recName = p.recName;
      const SlotPlan::Part& vp = plan.value[i];
      if (!p.byValue || p.type == stUntyped) {
        v.storage = Storage::VarParam;
        if (vp.slot) {
          localCursor_ -= 4;
          v.offset = localCursor_;
          EbpOp({0x89}, kStoreReg[vp.slot], v.offset);
        } else {
          v.offset = pushedOffset(i, false);
        }
        if (plan.twoSlots[i] && p.type == stIntBool) {
          // the bit number beside the address
          int32_t bitPlace;
          if (plan.extra[i].slot) {
            localCursor_ -= 4;
            bitPlace = localCursor_;
            EbpOp({0x89}, kStoreReg[plan.extra[i].slot], bitPlace);
          } else {
            bitPlace = pushedOffset(i, true);
          }
          v.high = bitPlace;  // kept in high for IntBool
        }
      } else if (p.type == stReal || p.type == stDouble) {
        v.storage = Storage::Local;
        v.offset = pushedOffset(i, false);
      } else if (p.type == stString) {
        v.storage = Storage::Local;
        int32_t raw;
        if (vp.slot) {
          localCursor_ -= 4;
          raw = localCursor_;
          EbpOp({0x89}, kStoreReg[vp.slot], raw);
        } else {
          raw = pushedOffset(i, false);
        }
        localCursor_ -= 256;
        v.offset = localCursor_;
        stringCopies.push_back({locals_.size(), raw});
      } else {
        v.storage = Storage::Local;
        if (vp.slot) {
          localCursor_ -= 4;
          v.offset = localCursor_;
          EbpOp({0x89}, kStoreReg[vp.slot], v.offset);
        } else {
          v.offset = pushedOffset(i, false);
        }
      }
      v.size = ElementSize(v.type, v.recName);
      locals_.push_back(v);
    }
    int32_t resultPointer = 0;
    if (plan.hasStringResult) {
      if (plan.stringResult.slot) {
        localCursor_ -= 4;
        resultPointer = localCursor_;
        EbpOp({0x89}, kStoreReg[plan.stringResult.slot], resultPointer);
      } else {
        resultPointer = 8;
      }
    }
    // Each copy moves the length byte plus that many characters into the local place.
    for (auto& [index, raw] : stringCopies) {
      // MOV ESI,[EBP+raw]; LEA EDI,[EBP+d]; XOR ECX,ECX; MOV CL,[ESI]; INC ECX; REP MOVSB
      EbpOp({0x8B}, 0xB5, raw);
      EbpOp({0x8D}, 0xBD, locals_[index].offset);
      B({0x31, 0xC9, 0x8A, 0x0E, 0x41, 0xF3, 0xA4});
    }
    if (rt.function) {
      Var res;
      res.name = "RESULT";
      res.type = rt.result;
      if (rt.result == stString) {
        res.storage = Storage::VarParam;
        res.offset = resultPointer;
      } else {
        res.storage = Storage::Local;
        res.size = SizeOfType(rt.result);
        localCursor_ -= static_cast<int32_t>((res.size + 3) & ~3u);
        res.offset = localCursor_;
      }
      resultOffset_ = res.offset;
      locals_.push_back(res);
    }
  }
  // While objectRoutine_ is set, VarSection places VAR declarations in the instance block and
  // objectCursor_ adds up its size.
  objectRoutine_ = rt.object;
  objectCursor_ = 0;
  Declarations(true);
  objectRoutine_ = false;
  // Rounds the cursor down to a multiple of 4 before temporaries start.
  localCursor_ &= ~3;
  current_ = &routines_[routineIndex];
  current_->objectSize = objectCursor_;
  // Temporaries begin below the locals; frameLow_ then records the deepest one.
  frameLow_ = localCursor_;
  tempCursor_ = localCursor_;
  bool asmBody = false;
  if (!Failed()) {
    // An ASM body leaves the result wherever the block put it, so RESULT is not loaded at the end.
    if (lex_.Token() == tkAsm) {
      asmBody = true;  // the block leaves the result where it wants it
      AsmStatement();
    } else {
      if (lex_.Token() != tkBegin) return Error(33);
      Block();
    }
  }
  if (Failed()) return;
  if (!Expect(tkSemicolon, 4)) return;
  // The epilogue is emitted after the body, so falling off the end and EXIT share the same exit
  // code.
  EmitRoutineExit(!asmBody && current_->loadResultAtEnd);
  // frameLow_ is the deepest displacement used, negative, so adding it to ESP opens the frame.
  int32_t size = frameLow_;
  if (size % 4) size &= ~15;
  code_.Patch(frame, static_cast<uint32_t>(size));
  // The routine's entry in the unit: code offset, kind, flags and parameter list for importers and
  // callers.
  QpuRoutine q;
  q.name = current_->name;
  q.codeOffset = static_cast<uint32_t>(entry);
  q.kind = current_->function ? kKindFunction : kKindProcedure;
  q.resultType = current_->function ? current_->result : uint8_t(stNone);
  q.exported = current_->exported ? 1 : 0;
  q.stdcallFlag = current_->stdcall ? 1 : 0;
  q.objectFlag = current_->object ? 1 : 0;
  q.objectDataSize = current_->objectSize;
  for (auto& p : current_->params) q.params.push_back({uint8_t(p.byValue), p.type, UpperName(p.name)});
  out_.unit.routines.push_back(q);
  current_ = nullptr;
  locals_.clear();
}

// Loads RESULT by type into AL, AX, EAX or ST(0); a String result was already written through the
// caller's buffer. Then LEAVE, and RET n when the caller pushed bytes.
void Compiler::EmitRoutineExit(bool loadResult) {
  if (current_->function && loadResult) {
    int32_t d = resultOffset_;
    switch (current_->result) {
      case stBoolean: case stByte: case stChar: EbpOp({0x8A}, 0x85, d); break;  // MOV AL,[EBP+d]
      case stWord: EbpOp({0x66, 0x8B}, 0x85, d); break;
      case stInteger: case stColor: EbpOp({0x8B}, 0x85, d); break;
      case stReal: EbpOp({0xDB}, 0xAD, d); break;
      case stSingle: EbpOp({0xD9}, 0x85, d); break;
      case stDouble: EbpOp({0xDD}, 0x85, d); break;
      default: break;
    }
  }
  code_.EmitByte(0xC9);  // LEAVE
  if (retBytes_) {
    code_.EmitByte(0xC2);
    code_.EmitWord(static_cast<uint16_t>(retBytes_));
  } else {
    code_.EmitRet();
  }
}

// ===================================================================== statements

bool StartsStatement(uint8_t token) {
  // Type keywords start a statement because a typecast may be the target of an assignment.
  switch (token) {
    case tkIf: case tkRepeat: case tkWhile: case tkBegin: case tkCase: case tkFor: case tkExit:
    case tkIdentifier: case tkInline: case tkAsm:
    case tkBoolean: case tkIntegerType: case tkRealType: case tkByte: case tkChar: case tkStringType: case tkWord:
    case tkTColor: case tkSingle: case tkDouble: case tkOpenParams: case tkNamedType:
      return true;
    default:
      return false;
  }
}

// Every statement must be followed by ";", so the last one before END too.
void Compiler::Block() {
  if (!Expect(tkBegin, 33)) return;
  // Every statement ends with ";", the last one too; anything that starts no
  // statement must be the END.
  while (!Failed() && StartsStatement(lex_.Token())) {
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (!Failed()) Expect(tkEnd, 31);
}

void Compiler::Statement() {
  // Temporaries of the previous statement are released; in the main block (current_ null) they
  // start at 0.
  tempCursor_ = current_ ? localCursor_ : 0;
  switch (lex_.Token()) {
    case tkBegin: Block(); return;
    case tkIf: IfStatement(); return;
    case tkWhile: WhileStatement(); return;
    case tkRepeat: RepeatStatement(); return;
    case tkFor: ForStatement(); return;
    case tkCase: CaseStatement(); return;
    case tkExit: ExitStatement(); return;
    case tkInline: InlineStatement(); return;
    case tkAsm: AsmStatement(); return;
    case tkBoolean: case tkIntegerType: case tkRealType: case tkByte: case tkChar: case tkStringType:
    case tkWord: case tkTColor: case tkSingle: case tkDouble:
      if (AtCast()) return Assignment();
      return Error(60);
    case tkIdentifier: {
      if (SpecialStatement()) return;
      std::string name = Upper();
      // A name that is no variable, or only a constant, is tried as a routine call; a real
      // function result is popped from the FPU stack because nothing uses it.
      if (!FindVar(name) || (FindVar(name)->isConst)) {
        if (Routine* r = FindRoutine(name)) {
          lex_.NextToken();
          Kind k = Call(*r);
          if (k == Kind::Real) B({0xDD, 0xD8});  // FSTP ST(0)
          return;
        }
        if (IsHelper(name)) return ErrorText(CompilerErrorText(54) + name);
      }
      Assignment();
      return;
    }
    default: Error(60);
  }
}

// The value is compiled first: the target is skipped to ":=", the expression compiled, then the
// lexer returns to the target, whose address forms in ESI while the value waits in EAX, ST(0) or
// EDX. Finally the lexer resumes after the value. This order keeps ESI free for the expression's
// code.
void Compiler::Assignment() {
  std::string name = Upper();
  Var cast;
  bool isCast = AtCast();
  Var* v = isCast ? &cast : FindVar(name);
  if (!v || (v->isConst && !isCast)) return ErrorText(lex_.TokenText() + CompilerErrorText(38));
  lex_.SaveStatementStart();
  // Skips the target's tokens without emitting code; its address is compiled after the value.
  while (lex_.Token() != tkAssign && lex_.Token() != tkSemicolon && lex_.Token() != tkEndOfText &&
         lex_.Token() != tkEnd)
    lex_.NextToken();
  if (lex_.Token() != tkAssign) return Error(25);
  lex_.NextToken();
  uint8_t valueType;
  Kind k = Expression(&valueType);
  if (Failed()) return;
  assignedKind_ = k;
  // Back on the target, with the lexer remembering where the value ended.
  lex_.SwapToStatementStart();
  if (isCast && !ReadCast(cast)) return;
  // The target: its address in ESI while the value waits.
  uint8_t targetType;
  bool stringChar = false;
  bool indexed = v->type == stArray || v->type == stRecord;
  // Index and field code goes through Expression, which uses EAX and EDX, so an integer, Boolean
  // or String value is pushed and popped around it; a real value stays in ST(0).
  if (indexed) {
    if (k == Kind::Int || k == Kind::Bool) B({0x50});
    else if (k == Kind::Str) B({0x52});
  }
  storeTarget_ = true;
  Designator(*v, targetType, stringChar);
  storeTarget_ = false;
  if (Failed()) return;
  if (isCast && !EndCast(targetType, cast)) return;
  if (indexed) {
    if (k == Kind::Int || k == Kind::Bool) B({0x58});
    else if (k == Kind::Str) B({0x5A});
  }
  if (targetType == stRecord) return Error(40);
  if (targetType == stArray) return Error(0);
  Kind tk = KindOf(targetType);
  // Int and Real targets take either numeric kind; a bit or IntBool takes a Boolean, a String
  // character a String, and a Char a String or an integer.
  bool fits = (tk == Kind::Int || tk == Kind::Real) ? (k == Kind::Int || k == Kind::Real) : tk == k;
  if (targetType == stIntBool || targetType == 100) fits = k == Kind::Bool;
  if (stringChar) fits = k == Kind::Str;
  if (targetType == stChar) fits = k == Kind::Str || k == Kind::Int;
  if (!fits) return Error(57);
  if (lex_.Token() != tkAssign) return Error(25);
  // The lexer continues after the value compiled earlier.
  lex_.ReturnFromStatementStart();
  if (stringChar) return;  // stored by the designator
  Store(targetType, k);
}

// A non-Boolean condition is an error; with ELSE, the then-part ends in a jump over the else-part.
void Compiler::IfStatement() {
  lex_.NextToken();
  if (Expression() != Kind::Bool) return Failed() ? void() : Error(30);
  auto toElse = JumpUnlessTrue();
  if (!Expect(tkThen, 27)) return;
  Statement();
  if (Failed()) return;
  if (lex_.Token() == tkElse) {
    auto toEnd = code_.EmitJumpForward();
    code_.PatchJumpHere(toElse);
    lex_.NextToken();
    Statement();
    code_.PatchJumpHere(toEnd);
  } else {
    code_.PatchJumpHere(toElse);
  }
}

// The condition is evaluated at the top each pass; the body jumps back and a false condition
// leaves the loop.
void Compiler::WhileStatement() {
  lex_.NextToken();
  size_t top = code_.Position();
  if (Expression() != Kind::Bool) return Failed() ? void() : Error(30);
  auto out = JumpUnlessTrue();
  if (!Expect(tkDo, 28)) return;
  Statement();
  JumpBackTo(top);
  code_.PatchJumpHere(out);
}

// The body runs first; when UNTIL gives TRUE the JE skips the backward jump, otherwise the loop
// repeats.
void Compiler::RepeatStatement() {
  lex_.NextToken();
  size_t top = code_.Position();
  while (!Failed() && StartsStatement(lex_.Token())) {
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (!Expect(tkUntil, 29)) return;
  tempCursor_ = current_ ? localCursor_ : 0;
  if (Expression() != Kind::Bool) return Failed() ? void() : Error(30);
  B({0x3C, 0x01, 0x74, 0x05});
  JumpBackTo(top);
}

// Assignment sets the start value; the limit is evaluated once into EDX, which is pushed around
// the body since the body may change it. At the top, TO continues while variable <= limit and
// DOWNTO while variable >= limit; ESI holds the variable's address at the top on every pass
// because it is formed before the loop and again after the body.
void Compiler::ForStatement() {
  lex_.NextToken();
  if (lex_.Token() != tkIdentifier) return Error(6);
  Var* v = FindVar(Upper());
  if (!v || v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(38));
  uint8_t vt = v->type;
  // Only Integer, Byte, Word and TColor variables may count.
  if (vt != stInteger && vt != stByte && vt != stWord && vt != stColor) return Error(58);
  Assignment();
  if (Failed()) return;
  if (assignedKind_ != Kind::Int) return Error(58);
  bool down;
  if (lex_.Token() == tkTo) down = false;
  else if (lex_.Token() == tkDownto) down = true;
  else return Error(59);
  lex_.NextToken();
  if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
  B({0x89, 0xC2});  // MOV EDX,EAX: the limit, evaluated once
  if (!Expect(tkDo, 28)) return;
  // Loads of v at its width, widened, so Byte and Word loops compare as values.
  auto addressOfV = [&]() { EmitVarAddress(*v); };
  // The address is formed before the top, and again after the body since the body may change ESI.
  addressOfV();
  size_t top = code_.Position();
  // A Byte or Word is compared as its value, widened.
  if (vt == stByte) B({0x0F, 0xB6, 0x0E, 0x39, 0xCA});       // MOVZX ECX,byte [ESI]; CMP EDX,ECX
  else if (vt == stWord) B({0x0F, 0xB7, 0x0E, 0x39, 0xCA});  // MOVZX ECX,word [ESI]; CMP EDX,ECX
  else B({0x3B, 0x16});                                      // CMP EDX,[ESI]
  // JGE or JLE skips the 5-byte jump out when the loop goes on.
  B({uint8_t(down ? 0x7E : 0x7D), 0x05});  // JLE/JGE +5
  auto out = code_.EmitJumpForward();
  // The limit survives the body on the stack.
  B({0x52});  // PUSH EDX
  Statement();
  if (Failed()) return;
  B({0x5A});  // POP EDX
  addressOfV();
  // At the type's last value the loop has run through the limit: a step
  // would wrap around, so it ends there and leaves the limit.
  int32_t bound = down ? (vt == stByte || vt == stWord ? 0 : INT32_MIN)
                       : (vt == stByte ? 255 : vt == stWord ? 65535 : INT32_MAX);
  // When the variable holds the type's last value, stepping would wrap, so the loop ends there: a
  // Byte loop FOR I := 250 TO 255 stops with I = 255 after its sixth pass.
  if (vt == stByte) {
    B({0x80, 0x3E, uint8_t(bound)});  // CMP byte [ESI],bound
  } else if (vt == stWord) {
    B({0x66, 0x81, 0x3E});  // CMP word [ESI],bound
    code_.EmitWord(static_cast<uint16_t>(bound));
  } else {
    B({0x81, 0x3E});  // CMP dword [ESI],bound
    D(bound);
  }
  // The JE's rel32 is patched at the end to jump past the step and the backward jump.
  B({0x0F, 0x84});  // JE out
  CodeBuffer::PatchId atBound = code_.EmitPatchDword();
  size_t jeAt = code_.Position();
  if (vt == stByte) B({0xFE, uint8_t(down ? 0x0E : 0x06)});
  else if (vt == stWord) B({0x66, 0xFF, uint8_t(down ? 0x0E : 0x06)});
  else B({0xFF, uint8_t(down ? 0x0E : 0x06)});
  JumpBackTo(top);
  code_.PatchJumpHere(out);
  // Distance from the end of the JE to the loop's end.
  code_.Patch(atBound, static_cast<uint32_t>(code_.Position() - jeAt));
}

// The selector stays pushed for the whole CASE. Each arm has one integer value expression compared
// with a copy of the selector; a mismatch jumps over the arm, and each arm ends with a jump to
// END, where the selector is popped. Arms and the ELSE statement must end with ";".
void Compiler::CaseStatement() {
  lex_.NextToken();
  if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
  if (!Expect(tkOf, 18)) return;
  // The label expressions overwrite EAX, so the selector waits on the stack.
  B({0x50});  // PUSH EAX: the selector
  std::vector<CodeBuffer::PatchId> ends;
  while (!Failed() && lex_.Token() != tkElse && lex_.Token() != tkEnd) {
    if (lex_.Token() == tkEndOfText) return Error(31);
    if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
    // EBX takes a copy of the selector while it stays on the stack for the next arm.
    B({0x5B, 0x53, 0x39, 0xD8});  // POP EBX; PUSH EBX; CMP EAX,EBX
    B({0x0F, 0x85});              // JNE rel32
    CodeBuffer::PatchId next = code_.EmitPatchDword();
    size_t after = code_.Position();
    if (!Expect(tkColon, 25)) return;
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
    // A matched arm jumps to the common end; the JNE lands right after this jump.
    ends.push_back(code_.EmitJumpForward());
    code_.Patch(next, static_cast<uint32_t>(code_.Position() - after));
  }
  if (lex_.Token() == tkElse) {
    lex_.NextToken();
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (!Expect(tkEnd, 31)) return;
  for (auto id : ends) code_.PatchJumpHere(id);
  B({0x5B});  // POP EBX
}

// Only inside a routine: the same epilogue as the routine's end, RESULT load included.
void Compiler::ExitStatement() {
  if (!current_) return Error(21);
  lex_.NextToken();
  EmitRoutineExit();
}

// ASM ... END: the block sees the script's variables, constants and own
// routines by name for the time it is assembled.
bool Compiler::AsmStatement() {
  // For the time the block is assembled, own globals, integer constants, locals and own routines
  // are appended to the symbol tables; the resize afterwards removes them again.
  lex_.NextToken();
  auto& vars = symbols_.Vars();
  auto& funcs = symbols_.Funcs();
  size_t varMark = vars.size(), funcMark = funcs.size();
  // Only integer constants are mirrored; real and String constants are skipped.
  auto mirror = [&](const Var& v, bool local) {
    TVar t;
    t.name = v.name;
    t.hash = NameHash(v.name);
    t.local = local;
    t.objectField = v.storage == Storage::Object;
    if (v.isConst) {
      if (v.constType != stIntConst) return;
      t.typeCode = stIntConst;
      t.valueText = std::to_string(v.constValue);
    } else {
      t.typeCode = v.type;
      t.address = v.offset;
      t.size = v.size;
    }
    vars.push_back(t);
  };
  // Imported variables are left out, while constants from any source are mirrored.
  for (auto& v : globals_)
    if (!v.outside || v.isConst) mirror(v, false);
  for (auto& v : locals_) mirror(v, v.storage != Storage::Global);
  for (auto& r : routines_) {
    TFunc f;
    f.name = r.name;
    f.hash = NameHash(r.name);
    f.kind = r.function ? kKindFunction : kKindProcedure;
    funcs.push_back(f);
  }
  bool ok = CompileAsmStatement(lex_, symbols_, code_);
  vars.resize(varMark);
  funcs.resize(funcMark);
  return ok;
}

// INLINE(b1, b2, ...): each integer constant is emitted as one byte, truncated to its low 8 bits.
void Compiler::InlineStatement() {
  lex_.NextToken();
  if (!Expect(tkLeftParen, 24)) return;
  for (;;) {
    bool ok;
    int32_t b = ReadIntegerConstant(ok);
    if (!ok) return Error(32);
    code_.EmitByte(static_cast<uint8_t>(b));
    if (lex_.Token() != tkComma) break;
    lex_.NextToken();
  }
  Expect(tkRightParen, 5);
}

// ===================================================================== designators

// The address of a whole variable in ESI, by its storage class.
void Compiler::EmitVarAddress(const Var& v) {
  switch (v.storage) {
    case Storage::Global:
      code_.EmitByte(0xBE);  // MOV ESI,imm32
      GlobalAddress(v.name, v.offset);
      break;
    case Storage::Local: EbpOp({0x8D}, 0xB5, v.offset); break;     // LEA ESI,[EBP+d]
    case Storage::VarParam: EbpOp({0x8B}, 0xB5, v.offset); break;  // MOV ESI,[EBP+d]
    case Storage::Object:
      EbpOp({0x8B}, 0xB5, objectBase_);  // MOV ESI,[EBP+b]
      if (v.offset) {
        B({0x81, 0xC6});
        D(v.offset);
      }
      break;
  }
}

// Init and exit blocks: one data block per object instance.
void Compiler::EmitObjectBlocks(const char* helper) {
  // For each instance: EAX = address of the instance variable, EDX = block size, then the helper
  // (GETMEM at init, FREEMEM at exit). The code ends with RET, being called as its own entry.
  for (auto& [routine, instance] : objects_) {
    Var* v = FindVar(instance);
    Routine* r = FindRoutine(routine);
    if (!v || !r) continue;
    // A block has at least 4 bytes even for an SOBJECT routine without variables.
    uint32_t each = std::max<uint32_t>(r->objectSize, 4);
    bool array = v->type == stArray;
    uint64_t count = array ? uint64_t(int64_t(v->high) - v->low + 1) : 1;
    // An array of instances gets one block, in its first element; the other
    // elements address their own parts of it.
    if (each * count > INT32_MAX) return ErrorText(v->name + " " + CompilerErrorText(17));
    // The check keeps the size inside a positive 32-bit immediate.
    code_.EmitByte(0xB8);  // MOV EAX,imm32: the instance variable
    GlobalAddress(v->name, v->offset);
    code_.EmitByte(0xBA);  // MOV EDX,size
    D(static_cast<int32_t>(each * count));
    CallHelper(helper);
    // After GETMEM, elements 1 to count - 1 receive pointers into element 0's block: with 3
    // instances of 16 bytes, element 1 gets base + 16 and element 2 base + 32.
    if (array && count > 1 && std::string_view(helper) == "GETMEM") {
      code_.EmitByte(0xBE);  // MOV ESI,imm32: element 0
      GlobalAddress(v->name, v->offset);
      B({0x8B, 0x06, 0xB9});  // MOV EAX,[ESI]; MOV ECX,count-1
      D(static_cast<int32_t>(count - 1));
      B({0x05});  // next: ADD EAX,each
      D(static_cast<int32_t>(each));
      B({0x83, 0xC6, 0x04, 0x89, 0x06, 0x49, 0x75, 0xF3});  // ADD ESI,4; MOV [ESI],EAX; DEC ECX; JNZ next
    }
  }
  code_.EmitRet();
}

// ESI holds an element's index: scale it by the element size and add the
// array's address. Sizes the addressing modes reach are scaled there.
void Compiler::EmitElementAddress(const Var& v) {
  // The index is made zero-based by subtracting low, with the short SUB form when low fits a
  // signed byte.
  if (v.low) {
    if (v.low >= -128 && v.low <= 127) B({0x83, 0xEE, uint8_t(v.low)});  // SUB ESI,low
    else {
      B({0x81, 0xEE});
      D(v.low);
    }
  }
  // Sizes 1, 2, 4 and 8 use the SIB scale directly; 10 becomes index * 5 scaled by 2 and 256
  // becomes index * 32 scaled by 8. For ARRAY[1..5] OF Real, index 3 gives 2, then 10, then 20
  // bytes from the start.
  uint32_t size = v.elementSize;
  uint8_t scale = 0xFF;  // SIB scale bits, or none
  // Record elements and arrays reached through a VarParam pointer always take the IMUL path.
  if (v.elementType != stRecord && v.storage != Storage::VarParam) {
    switch (size) {
      case 1: scale = 0; break;
      case 2: scale = 1; break;
      case 4: scale = 2; break;
      case 8: scale = 3; break;
      case 10: B({0x8D, 0x34, 0xB6}); scale = 1; break;       // LEA ESI,[ESI+ESI*4]
      case 256: B({0xC1, 0xE6, 0x05}); scale = 3; break;      // SHL ESI,5
      default: break;
    }
  }
  if (scale != 0xFF) {
    uint8_t sib = uint8_t((scale << 6) | (rESI << 3) | rEBP);
    // An Object array adds its offset in the block, then the block's address from
    // [EBP+objectBase_].
    if (v.storage == Storage::Object) {
      // the global forms with the offset in the block, then the block's address
      if (scale == 0) B({0x8D, 0xB6});
      else B({0x8D, 0x34, sib});
      D(v.offset);
      EbpOp({0x03}, 0xB5, objectBase_);  // ADD ESI,[EBP+b]
    } else if (v.storage == Storage::Global) {
      if (scale == 0) B({0x8D, 0xB6});  // LEA ESI,[ESI+abs]
      else B({0x8D, 0x34, sib});         // LEA ESI,[ESI*s+abs]
      GlobalAddress(v.name, v.offset);
    } else {
      B({0x8D, 0xB4, sib});  // LEA ESI,[EBP+ESI*s+d]
      D(v.offset);
    }
    return;
  }
  // The general path multiplies by the element size, then adds the base by storage.
  if (size != 1) {
    B({0x69, 0xF6});  // IMUL ESI,ESI,size
    D(static_cast<int32_t>(size));
  }
  if (v.storage == Storage::Global) {
    B({0x81, 0xC6});
    GlobalAddress(v.name, v.offset);
  } else if (v.storage == Storage::Local) {
    B({0x81, 0xC6});
    D(v.offset);
    B({0x01, 0xEE});  // ADD ESI,EBP
  } else if (v.storage == Storage::Object) {
    B({0x81, 0xC6});
    D(v.offset);
    EbpOp({0x03}, 0xB5, objectBase_);
  } else {
    EbpOp({0x03}, 0xB5, v.offset);  // ADD ESI,[EBP+d]
  }
}

// Consumes the variable's name and forms the target's address in ESI, following indexes, fields,
// "^", a ".N" bit or S[i]. Outside or exported variables also get a .REF line.
void Compiler::Designator(Var& v, uint8_t& type, bool& stringChar) {
  std::string written = lex_.TokenText();
  lex_.NextToken();
  // .REF lines: the plain name, "NAME." for a record, and for an array "NAME[token]" plus ".FIELD"
  // for record elements.
  if ((v.outside || v.exported) && v.type != stArray && v.type != stRecord) Ref(v.name);
  if ((v.outside || v.exported) && v.type == stRecord) Ref(v.name + ".");
  if ((v.outside || v.exported) && v.type == stArray) {
    std::string line = v.name;
    // Looks ahead to the first index token and a following field, then restores the lexer to the
    // "[" for compiling.
    if (lex_.Token() == tkLeftBracket) {
      lex_.SaveToken();
      lex_.NextToken();
      line += "[" + lex_.TokenText() + "]";
      lex_.NextToken();
      // the first token of the index, and a field of an array of records
      int depth = 0;
      while (lex_.Token() != tkEndOfText && !(depth == 0 && lex_.Token() == tkRightBracket)) {
        if (lex_.Token() == tkLeftBracket) ++depth;
        if (lex_.Token() == tkRightBracket) --depth;
        lex_.NextToken();
      }
      lex_.NextToken();
      if (v.elementType == stRecord && lex_.Token() == tkDot) {
        lex_.NextToken();
        line += "." + lex_.TokenText();
      }
      lex_.RestoreToken();
    }
    Ref(line);
  }
  // type reports what ESI addresses when the method returns; stringChar tells Assignment the store
  // is already done.
  type = v.type;
  stringChar = false;
  auto base = [&](int32_t) { EmitVarAddress(v); };
  // Without an index an array designates the whole array, which Assignment and Operand refuse.
  if (v.type == stArray) {
    if (lex_.Token() != tkLeftBracket) {
      base(0);
      return;
    }
    lex_.NextToken();
    Kind k = Expression();
    if (k != Kind::Int && k != Kind::Real) return Failed() ? void() : Error(23);
    if (!Expect(tkRightBracket, 16)) return;
    if (k == Kind::Real) CallHelper("EXT2INTESI");
    else B({0x89, 0xC6});  // MOV ESI,EAX
    EmitElementAddress(v);
    type = v.elementType;
    FieldChain(type, v.recName);
    return;
  }
  base(0);
  if (v.type == stRecord) {
    FieldChain(type, v.recName);
    return;
  }
  // "^" reads ESI's target as an address, for Integer variables and any cast.
  if (lex_.Token() == tkCaret && (v.type == stInteger || v.cast)) {
    lex_.NextToken();
    B({0x8B, 0x36});  // MOV ESI,[ESI]
    return;
  }
  if (v.type == stIntBool) {
    // the bit number lies beside the address
    if (v.storage != Storage::VarParam) return Error(36);
    // Only a parameter carries a bit number beside its address; intBoolPlace_ tells Store where to
    // find it.
    intBoolPlace_ = v.high;
    type = stIntBool;
    return;
  }
  // V.N: N must be 0..7 for a Byte, 0..15 for a Word and 0..31 for an Integer; type 100 marks a
  // bit and bitNumber_ holds N.
  if (lex_.Token() == tkDot && (v.type == stInteger || v.type == stWord || v.type == stByte)) {
    lex_.NextToken();
    bool ok;
    int32_t bit = lex_.Token() == tkInteger ? ReadIntegerConstant(ok) : (lex_.NextToken(), 0);
    int32_t max = v.type == stByte ? 7 : v.type == stWord ? 15 : 31;
    int text = v.type == stByte ? 67 : v.type == stWord ? 39 : 35;
    if (bit < 0 || bit > max) return ErrorText("(" + v.name + ") " + CompilerErrorText(text));
    Ref(written + "." + std::to_string(bit));
    bitNumber_ = bit;
    type = 100;  // a bit
    return;
  }
  if (lex_.Token() == tkLeftBracket && v.type == stString) {
    // S[i] as an assignment target: the character takes the value's first one.
    lex_.NextToken();
    // The String's address and EDX, the value, wait on the stack while the index expression runs.
    B({0x89, 0xF0, 0x52, 0x50});  // MOV EAX,ESI; PUSH EDX; PUSH EAX
    Kind k = Expression();
    if (k != Kind::Int && k != Kind::Real) return Failed() ? void() : Error(23);
    if (k == Kind::Real) RealToInt();
    if (!Expect(tkRightBracket, 16)) return;
    B({0x89, 0xC3, 0x58, 0x5A});  // MOV EBX,EAX; POP EAX; POP EDX
    CallHelper("PSTRAFFECTX");
    stringChar = true;
  }
}

// Loads the value ESI addresses: small integers zero-extended into EAX, Integer, TColor and
// untyped into EAX, reals onto the FPU stack, and a String's address into EDX.
Kind Compiler::Load(uint8_t type) {
  switch (type) {
    case stBoolean: B({0x0F, 0xB6, 0x06}); return Kind::Bool;
    case stByte: B({0x0F, 0xB6, 0x06}); return Kind::Int;
    case stChar: {
      // A Char reads as a String of one character, so it joins String operators.
      int32_t t = Temp(256);
      // A one-character String in a temporary: length byte 1, then the character.
      EbpOp({0xC6}, 0x85, t);  // MOV byte [EBP+t],1
      code_.EmitByte(1);
      B({0x8A, 0x06});            // MOV AL,[ESI]
      EbpOp({0x88}, 0x85, t + 1);  // MOV [EBP+t+1],AL
      EbpOp({0x8D}, 0x95, t);      // LEA EDX,[EBP+t]
      stringIsTemp_ = true;
      lastStringTemp_ = t;
      return Kind::Str;
    }
    case stWord: B({0x0F, 0xB7, 0x06}); return Kind::Int;
    case stInteger: case stColor: case stUntyped: B({0x8B, 0x06}); return Kind::Int;
    // A Real passes the helper before it is loaded with FLD tbyte.
    case stReal:
      CallHelper("TESTVALIDEXTENDED");
      B({0xDB, 0x2E});
      return Kind::Real;
    case stSingle: B({0xD9, 0x06}); return Kind::Real;
    case stDouble: B({0xDD, 0x06}); return Kind::Real;
    case stString:
      B({0x89, 0xF2});  // MOV EDX,ESI
      stringIsTemp_ = false;
      return Kind::Str;
    default: Error(60); return Kind::None;
  }
}

// Stores the value (AL or EAX, ST(0), or the String in EDX) at ESI, converting by kind: a real
// into an integer type goes through a helper, an integer into a real type is pushed through the
// FPU first.
void Compiler::Store(uint8_t type, Kind k) {
  switch (type) {
    case stBoolean: B({0x88, 0x06}); return;
    case stInteger: case stColor: case stUntyped:
      if (k == Kind::Real) CallHelper("STOREINTORMAXINTEGER");
      else B({0x89, 0x06});
      return;
    // A String value stored into a Char gives its first character.
    case stChar:
      if (k == Kind::Str) {
        // the String's first character; an empty String gives character 0
        B({0x31, 0xC0, 0x80, 0x3A, 0x00, 0x74, 0x03, 0x8A, 0x42, 0x01, 0x88, 0x06});
        return;
      }
      [[fallthrough]];
    case stByte:
      if (k == Kind::Real) CallHelper("STOREBYTEORMAXBYTE");
      else B({0x88, 0x06});
      return;
    case stWord:
      if (k == Kind::Real) CallHelper("STOREWORDORMAXWORD");
      else B({0x66, 0x89, 0x06});
      return;
    // The store pops ST(0), and WAIT follows the FPU store.
    case stReal: case stSingle: case stDouble:
      if (k == Kind::Int) PushIntAsReal();
      if (type == stReal) B({0xDB, 0x3E});
      else if (type == stSingle) B({0xD9, 0x1E});
      else B({0xDD, 0x1E});
      code_.EmitWait();
      return;
    // PSTRCPY copies the String EDX addresses to the place EAX addresses.
    case stString:
      B({0x89, 0xF0});  // MOV EAX,ESI
      CallHelper("PSTRCPY");
      return;
    case stIntBool:  // MOV EBX,ESI; MOV ESI,[EBP+b]; CMP AL,1; JE +5; BTR [EBX],ESI; JMP +3; BTS [EBX],ESI
      B({0x89, 0xF3});
      EbpOp({0x8B}, 0xB5, intBoolPlace_);
      B({0x3C, 0x01, 0x74, 0x05, 0x0F, 0xB3, 0x33, 0xEB, 0x03, 0x0F, 0xAB, 0x33});
      return;
    // Clears or sets bit N of [ESI] by AL.
    case 100:  // CMP AL,1; JE +6; BTR [ESI],N; JMP +4; BTS [ESI],N
      B({0x3C, 0x01, 0x74, 0x06, 0x0F, 0xBA, 0x36, uint8_t(bitNumber_), 0xEB, 0x04, 0x0F, 0xBA, 0x2E,
         uint8_t(bitNumber_)});
      return;
    default: Error(60);
  }
}

// ===================================================================== casts, equivalences, objects

// A type name followed by "(" starts a typecast.
bool Compiler::AtCast() {
  // A simple type keyword, or a record name that no variable shadows, followed by "(" starts a
  // cast; the lexer is restored, so nothing is consumed.
  uint8_t t;
  bool typeName = SimpleTypeToken(lex_.Token(), t) ||
                  (lex_.Token() == tkIdentifier && FindRec(Upper()) && !FindVar(Upper()));
  if (!typeName) return false;
  lex_.SaveToken();
  lex_.NextToken();
  bool paren = lex_.Token() == tkLeftParen;
  lex_.RestoreToken();
  return paren;
}

// Reads "TYPE (" and leaves the parser on the variable's name; out is a
// copy of the variable that reads its storage as that type.
bool Compiler::ReadCast(Var& out) {
  // IntBool and OpenParams cannot be casts; any other name is taken as a record type.
  uint8_t t = stNone;
  std::string rec;
  if (!SimpleTypeToken(lex_.Token(), t)) {
    t = stRecord;
    rec = Upper();
  }
  if (t == stIntBool || t == stOpenParams) return Error(60), false;
  lex_.NextToken();
  if (!Expect(tkLeftParen, 24)) return false;
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(38)), false;
  Var* v = FindVar(Upper());
  if (!v || v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(38)), false;
  out = *v;
  out.cast = true;
  // A cast array keeps its bounds and layout but reads its elements as the new type.
  if (out.type == stArray) {
    out.elementType = t;
    out.recName = rec;
  } else {
    out.type = t;
    out.recName = rec;
    out.size = ElementSize(t, rec);
  }
  return true;
}

// The ")" of a cast, then the fields of a record cast.
bool Compiler::EndCast(uint8_t& type, const Var& cast) {
  // A record cast may continue with field selections, resolved against the cast's record type.
  if (!Expect(tkRightParen, 5)) return false;
  if (type == stRecord) FieldChain(type, cast.type == stArray ? cast.recName : cast.recName);
  return !Failed();
}

// Searched newest first, so a later equivalence of the same name wins.
Compiler::Equivalence* Compiler::FindEquivalence(const std::string& upper) {
  for (auto it = equivalences_.rbegin(); it != equivalences_.rend(); ++it)
    if (it->name == upper) return &*it;
  return nullptr;
}

// EQUIVALENT name = READEQU routine; WRITEEQU routine;
void Compiler::EquivalenceDeclaration() {
  // EQUIVALENT name = READEQU routine; WRITEEQU routine;, the clauses in either order; a repeated
  // clause replaces the earlier routine.
  lex_.NextToken();
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
  Equivalence e;
  e.name = Upper();
  if (Var* v = FindVar(e.name); v && !v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(49));
  lex_.NextToken();
  if (!Expect(tkEqual, 7)) return;
  if (lex_.Token() != tkReadEqu && lex_.Token() != tkWriteEqu) return Error(50);
  // Each clause needs a routine already known to FindRoutine.
  while (!Failed() && (lex_.Token() == tkReadEqu || lex_.Token() == tkWriteEqu)) {
    bool read = lex_.Token() == tkReadEqu;
    lex_.NextToken();
    std::string routine = Upper();
    if (lex_.Token() != tkIdentifier || !FindRoutine(routine))
      return ErrorText(CompilerErrorText(51) + lex_.TokenText() + CompilerErrorText(52));
    lex_.NextToken();
    (read ? e.read : e.write) = routine;
    if (!Expect(tkSemicolon, 4)) return;
  }
  equivalences_.push_back(e);
  out_.unit.equivalences.push_back({e.name, e.read, e.write, uint8_t(interface_ ? 1 : 0)});
}

// The instance a call runs on, the current token being its name. An element
// of an array of instances has its block read before the arguments and kept
// in a frame temporary until the call loads it into EBX.
const Var* Compiler::InstanceOf(Var& v, Var& element) {
  // A plain instance variable is used as it is; its block pointer is read at the call.
  if (v.type == stObject) {
    lex_.NextToken();
    return &v;
  }
  uint8_t type;
  bool stringChar;
  Designator(v, type, stringChar);
  if (Failed()) return nullptr;
  // Only an element designates one instance.
  if (type != stObject) return Error(0), nullptr;  // the whole array: no instance
  element.name = v.name;
  element.storage = Storage::Local;
  // The element's block pointer is read from the element into a temporary, which Call loads into
  // EBX.
  element.offset = Temp(4);
  B({0x8B, 0x36});                          // MOV ESI,[ESI]
  EbpOp({0x89}, 0xB5, element.offset);  // MOV [EBP+t],ESI
  return &element;
}

// Statements that start with a name that is no plain variable: an
// equivalence assigned, or an object routine called through its instance.
bool Compiler::SpecialStatement() {
  // Handles statements that start with an instance (calling its SOBJECT routine), with an
  // equivalence (calling its write routine with the value after ":="), or with an own SOBJECT
  // routine's name (refused). Returns false to let Statement handle plain variables and routines.
  std::string name = Upper();
  Var* v = FindVar(name);
  // An instance's recName names its SOBJECT routine.
  if (v && (v->type == stObject || IsInstanceArray(*v))) {
    Routine* r = FindRoutine(v->recName);
    if (!r) return ErrorText(CompilerErrorText(46) + v->recName + CompilerErrorText(47)), true;
    Var element;
    const Var* instance = InstanceOf(*v, element);
    if (!instance) return true;
    Kind k = Call(*r, instance);
    if (k == Kind::Real) B({0xDD, 0xD8});  // FSTP ST(0)
    return true;
  }
  if (v) return false;
  // Reached only when no variable of that name exists.
  if (Equivalence* e = FindEquivalence(name)) {
    if (e->write.empty()) return ErrorText(CompilerErrorText(51) + name + CompilerErrorText(52)), true;
    Routine* r = FindRoutine(e->write);
    if (!r) return ErrorText(CompilerErrorText(46) + e->write + CompilerErrorText(47)), true;
    lex_.NextToken();
    Call(*r, nullptr, true);
    return true;
  }
  if (Routine* r = FindRoutine(name); r && r->object && r->own) {
    // an object routine runs only on an instance's block
    return ErrorText(CompilerErrorText(46) + name + CompilerErrorText(47)), true;
  }
  return false;
}

// The operand forms that are no plain variable: a cast, an instance's SOBJECT function, and an
// equivalence read through its READEQU function. true means handled, errors included.
bool Compiler::SpecialOperand(Kind& k, uint8_t& type) {
  if (AtCast()) {
    Var cast;
    if (!ReadCast(cast)) return true;
    bool sc;
    Designator(cast, type, sc);
    if (Failed() || !EndCast(type, cast)) return true;
    if (type == stArray) return Error(0), true;
    if (type == stRecord) return Error(40), true;
    k = Load(type);
    return true;
  }
  if (lex_.Token() != tkIdentifier) return false;
  std::string name = Upper();
  Var* v = FindVar(name);
  // A procedure cannot stand as an operand; only functions yield a value.
  if (v && (v->type == stObject || IsInstanceArray(*v))) {
    Routine* r = FindRoutine(v->recName);
    if (!r) return ErrorText(CompilerErrorText(46) + v->recName + CompilerErrorText(47)), true;
    if (!r->function) return Error(66), true;
    Var element;
    const Var* instance = InstanceOf(*v, element);
    if (!instance) return true;
    k = Call(*r, instance);
    type = r->result;
    return true;
  }
  if (v) return false;
  // A READEQU routine must be a function; its result is the equivalence's value.
  if (Equivalence* e = FindEquivalence(name)) {
    Routine* r = e->read.empty() ? nullptr : FindRoutine(e->read);
    if (!r) return ErrorText(CompilerErrorText(51) + name + CompilerErrorText(52)), true;
    if (!r->function) return Error(66), true;
    lex_.NextToken();
    k = Call(*r);
    type = r->result;
    return true;
  }
  if (Routine* r = FindRoutine(name); r && r->object && r->own)
    return ErrorText(CompilerErrorText(46) + name + CompilerErrorText(47)), true;
  return false;
}

// ===================================================================== expressions

Kind Compiler::Operand(uint8_t* typeOut) {
  // Compiles one operand and reports its stored type through typeOut; literals are tagged
  // stIntConst, stRealConst or stStringConst.
  uint8_t type = stNone;
  Kind k = Kind::None;
  if (SpecialOperand(k, type)) {
    if (Failed()) return Kind::None;
    if (typeOut) *typeOut = type;
    return k;
  }
  switch (lex_.Token()) {
    case tkLeftParen: {
      lex_.NextToken();
      k = Expression(&type);
      if (!Expect(tkRightParen, 5)) return Kind::None;
      break;
    }
    // An integer literal is loaded into EAX.
    case tkInteger: {
      bool ok;
      int32_t v = ReadIntegerConstant(ok);
      code_.EmitByte(0xB8);
      D(v);
      type = stIntConst;
      k = Kind::Int;
      break;
    }
    // A real literal becomes a hidden constant in the data area, loaded with FLD tbyte.
    case tkReal: {
      int32_t off;
      std::string name = LiteralConst(stRealConst, lex_.TokenText(), off);
      B({0xDB, 0x2D});  // FLD tbyte [abs]
      GlobalAddress(name, off);
      lex_.NextToken();
      type = stRealConst;
      k = Kind::Real;
      break;
    }
    // A String literal's hidden constant is addressed by EDX; it is no temporary, so "+" must copy
    // it first.
    case tkString: {
      int32_t off;
      std::string name = LiteralConst(stStringConst, lex_.TokenText(), off);
      code_.EmitByte(0xBA);  // MOV EDX,imm32
      GlobalAddress(name, off);
      lex_.NextToken();
      stringIsTemp_ = false;
      type = stStringConst;
      k = Kind::Str;
      break;
    }
    // EAX is cleared, so a Boolean is 0 or 1 in the whole register.
    case tkTrue: case tkFalse:
      B({0x31, 0xC0});
      if (lex_.Token() == tkTrue) B({0xB0, 0x01});
      lex_.NextToken();
      type = stBoolean;
      k = Kind::Bool;
      break;
    // NOT needs parentheses; it flips bit 0 of a Boolean and every bit of an integer.
    case tkNot: {
      lex_.NextToken();
      if (!Expect(tkLeftParen, 24)) return Kind::None;
      k = Expression(&type);
      if (!Expect(tkRightParen, 5)) return Kind::None;
      if (k == Kind::Bool) B({0x34, 0x01});
      else if (k == Kind::Int) B({0xF7, 0xD0});
      else return Error(55), Kind::None;
      break;
    }
    // SIZEOF takes a type keyword, a record type or a variable, and loads its byte count into EAX.
    case tkSizeof: {
      lex_.NextToken();
      if (!Expect(tkLeftParen, 24)) return Kind::None;
      uint32_t size = 0;
      uint8_t t;
      if (SimpleTypeToken(lex_.Token(), t)) size = SizeOfType(t);
      else if (const RecType* rt = lex_.Token() == tkIdentifier ? FindRec(Upper()) : nullptr) size = rt->size;
      else if (Var* v = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr) size = v->size;
      else return Error(37), Kind::None;
      lex_.NextToken();
      if (!Expect(tkRightParen, 5)) return Kind::None;
      code_.EmitByte(0xB8);
      D(static_cast<int32_t>(size));
      type = stIntConst;
      k = Kind::Int;
      break;
    }
    case tkIdentifier: {
      std::string name = Upper();
      Var* v = FindVar(name);
      // A named constant loads like the literal it stands for.
      if (v && v->isConst) {
        lex_.NextToken();
        type = v->constType;
        if (v->constType == stIntConst) {
          code_.EmitByte(0xB8);
          D(v->constValue);
          k = Kind::Int;
        } else if (v->constType == stRealConst) {
          int32_t off;
          std::string n = LiteralConst(stRealConst, v->constText, off);
          B({0xDB, 0x2D});
          GlobalAddress(n, off);
          k = Kind::Real;
        } else {
          int32_t off;
          std::string n = LiteralConst(stStringConst, v->constText, off);
          code_.EmitByte(0xBA);
          GlobalAddress(n, off);
          stringIsTemp_ = false;
          k = Kind::Str;
        }
        break;
      }
      // A name that is no variable must be a function; a procedure or record result cannot be an
      // operand.
      if (!v) {
        if (Routine* r = FindRoutine(name)) {
          lex_.NextToken();
          k = Call(*r);
          type = r->result;
          if (r->result == stNone || r->result == stRecord) return Error(66), Kind::None;
          break;
        }
        if (IsHelper(name)) return ErrorText(CompilerErrorText(54) + name), Kind::None;
        ErrorText(lex_.TokenText() + CompilerErrorText(38));
        return Kind::None;
      }
      bool stringChar = false;
      // A String variable loads as its address, or S[i] as a one-character String built by
      // PSTRCPYX into a temporary.
      if (v->type == stString) {
        lex_.NextToken();
        if (v->outside || v->exported) Ref(v->name);
        EmitVarAddress(*v);
        if (lex_.Token() == tkLeftBracket) {  // one character, as a String of its own
          lex_.NextToken();
          B({0x56});  // PUSH ESI
          Kind ik = Expression();
          if (ik != Kind::Int && ik != Kind::Real) return Failed() ? Kind::None : (Error(23), Kind::None);
          if (ik == Kind::Real) RealToInt();
          if (!Expect(tkRightBracket, 16)) return Kind::None;
          B({0x5A, 0x89, 0xC3});  // POP EDX; MOV EBX,EAX
          int32_t t = Temp(256);
          EbpOp({0x8D}, 0x85, t);
          CallHelper("PSTRCPYX");
          EbpOp({0x8D}, 0x95, t);
          stringIsTemp_ = true;
          lastStringTemp_ = t;
          type = stString;
          k = Kind::Str;
          break;
        }
        type = stString;
        k = Load(stString);
        break;
      }
      Designator(*v, type, stringChar);
      if (Failed()) return Kind::None;
      // A bit reads as a Boolean through BT and SETC.
      if (type == 100) {  // BT [ESI],N; SETC AL
        B({0x0F, 0xBA, 0x26, uint8_t(bitNumber_), 0x0F, 0x92, 0xC0, 0x0F, 0xB6, 0xC0});
        type = stBoolean;
        k = Kind::Bool;
        break;
      }
      // Only an IntBool parameter has its bit number beside it; the bit is read into AL as a
      // Boolean.
      if (type == stIntBool) {
        if (v->storage != Storage::VarParam) return Error(36), Kind::None;
        // MOV EDI,[EBP+b]; BT [ESI],EDI; SETC AL; MOVZX EAX,AL
        EbpOp({0x8B}, 0xBD, v->high);
        B({0x0F, 0xA3, 0x3E, 0x0F, 0x92, 0xC0, 0x0F, 0xB6, 0xC0});
        type = stBoolean;
        k = Kind::Bool;
        break;
      }
      if (type == stArray) return Error(0), Kind::None;
      if (type == stRecord) return Error(40), Kind::None;
      k = Load(type);
      break;
    }
    default:
      Error(6);
      return Kind::None;
  }
  if (typeOut) *typeOut = type;
  return k;
}

// Takes a right operand that needs no saving of the left one: an integer or real literal, an
// integer constant, or a numeric variable with no index, field or "^". When false is returned for
// an identifier, nothing is consumed.
bool Compiler::TakePlainOperand(PlainOperand& p) {
  switch (lex_.Token()) {
    case tkInteger: {
      bool ok;
      p.where = PlainOperand::Constant;
      p.value = ReadIntegerConstant(ok);
      return ok;
    }
    case tkReal:
      p.where = PlainOperand::RealLiteral;
      p.literalName = LiteralConst(stRealConst, lex_.TokenText(), p.literalOffset);
      lex_.NextToken();
      return true;
    case tkIdentifier: break;
    default: return false;
  }
  Var* v = FindVar(Upper());
  if (!v) return false;
  // Only integer constants qualify; real and String constants take the general path.
  if (v->isConst) {
    if (v->constType != stIntConst) return false;
    p.where = PlainOperand::Constant;
    p.value = v->constValue;
    lex_.NextToken();
    return true;
  }
  switch (v->type) {
    case stInteger: case stColor: case stByte: case stWord: case stReal: case stSingle: case stDouble: break;
    default: return false;
  }
  // An index, a bit or a dereference needs the general path.
  lex_.SaveToken();
  // One token of lookahead; the lexer is restored before Designator reads the name.
  lex_.NextToken();
  uint8_t next = lex_.Token();
  lex_.RestoreToken();
  if (next == tkLeftBracket || next == tkDot || next == tkCaret) return false;
  bool stringChar = false;
  Designator(*v, p.type, stringChar);
  p.where = PlainOperand::Variable;
  return !Failed();
}

// IDIV by r (a ModR/M byte with reg field 7 and the operand); a zero divisor
// gives 0, and MinInt / -1 stays MinInt instead of faulting.
void Compiler::IntegerDivision(uint8_t operandRm, bool mayBeMinusOne) {
  // The CMP uses the same operand as the IDIV, with reg field 7. When mayBeMinusOne is false the
  // -1 test is left out; for -1 the NEG computes the quotient without IDIV.
  uint8_t cmp = static_cast<uint8_t>((operandRm & 0xC7) | 0x38);  // CMP r,imm8 (/7)
  B({0x83, cmp, 0x00});                                       // CMP r,0
  if (mayBeMinusOne) {
    B({0x74, 0x0E});                // JE zero
    B({0x83, cmp, 0xFF});           // CMP r,-1
    B({0x75, 0x04, 0xF7, 0xD8});    // JNE div; NEG EAX
    B({0xEB, 0x07});                // JMP past
  } else {
    B({0x74, 0x05});                // JE zero
  }
  B({0x99, 0xF7, operandRm});       // CDQ; IDIV r
  B({0xEB, 0x02, 0x31, 0xC0});      // JMP past; zero: XOR EAX,EAX
}

// op with the left operand in EAX (integer mode) or ST(0) and a plain right
// operand; false when the operator is not arithmetic or a comparison.
bool Compiler::PlainArithmetic(uint8_t op, Kind& k, const PlainOperand& p) {
  // A real right operand turns an integer left one into a real through EAX2REAL before the
  // operator.
  bool realRight = p.where == PlainOperand::RealLiteral ||
                   (p.where == PlainOperand::Variable && IsRealType(p.type));
  if (k == Kind::Int && realRight) {
    CallHelper("EAX2REAL");
    k = Kind::Real;
  }
  bool comparison = op == tkEqual || op == tkNotEqual || op == tkLess || op == tkLessEqual ||
                    op == tkGreater || op == tkGreaterEqual;
  if (k == Kind::Int) {
    // r: ESI itself (a constant, or a widened Byte or Word) or dword [ESI].
    bool inRegister = true;
    // A constant goes into ESI, and a Byte or Word is widened into ESI; an Integer or TColor is
    // used in memory at [ESI].
    if (p.where == PlainOperand::Constant) {
      code_.EmitByte(0xBE);  // MOV ESI,imm32
      D(p.value);
    } else if (p.type == stByte) {
      B({0x0F, 0xB6, 0x36});  // MOVZX ESI,byte [ESI]
    } else if (p.type == stWord) {
      B({0x0F, 0xB7, 0x36});  // MOVZX ESI,word [ESI]
    } else {
      inRegister = false;
    }
    uint8_t rm = inRegister ? 0xF0 : 0x06;  // ESI, or [ESI], with EAX as the other operand
    // An integer comparison ends in SETcc with signed conditions, leaving a Boolean in AL.
    if (comparison) {
      B({uint8_t(inRegister ? 0x39 : 0x3B), rm});  // CMP EAX,ESI / CMP EAX,[ESI]
      uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x9C
                 : op == tkLessEqual ? 0x9E : op == tkGreater ? 0x9F : 0x9D;
      B({0x0F, cc, 0xC0});
      k = Kind::Bool;
      return true;
    }
    switch (op) {
      case tkPlus: B({uint8_t(inRegister ? 0x01 : 0x03), rm}); break;
      case tkMinus: B({uint8_t(inRegister ? 0x29 : 0x2B), rm}); break;
      case tkStar: B({0x0F, 0xAF, uint8_t(inRegister ? 0xC6 : 0x06)}); break;
      case tkSlash: case tkDiv:
        // Only a constant -1 or a memory Integer can divide by -1; a widened Byte or Word never is
        // negative.
        IntegerDivision(inRegister ? 0xFE : 0x3E,
                        p.where == PlainOperand::Constant ? p.value == -1 : !inRegister);
        break;
      default: return false;
    }
    return true;
  }
  // Real mode: the right operand goes on the floating-point stack.
  if (p.where == PlainOperand::Constant) {
    // The left is in ST(0); the right is loaded above it, so ST(0) holds the right and ST(1) the
    // left.
    code_.EmitByte(0x68);  // PUSH imm32; FILD dword [ESP]; WAIT; ADD ESP,4
    D(p.value);
    B({0xDB, 0x04, 0x24});
    code_.EmitWait();
    B({0x83, 0xC4, 0x04});
  } else if (p.where == PlainOperand::RealLiteral) {
    B({0xDB, 0x2D});  // FLD tbyte [abs]
    GlobalAddress(p.literalName, p.literalOffset);
  } else {
    switch (p.type) {
      case stByte: CallHelper("BYTE2INT"); break;
      case stWord: CallHelper("WORD2INT"); break;
      case stInteger: case stColor: B({0xDB, 0x06}); break;  // FILD dword [ESI]
      default: Load(p.type);
    }
  }
  // FCOMPP compares ST(0) (the right) with ST(1) (the left) and SAHF moves the FPU flags to CF and
  // ZF, so the unsigned conditions are used with the roles mirrored: left < right tests "above".
  if (comparison) {
    B({0xDE, 0xD9, 0xDF, 0xE0, 0x9E});  // FCOMPP; FNSTSW AX; SAHF
    uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x97
               : op == tkLessEqual ? 0x93 : op == tkGreater ? 0x92 : 0x96;
    B({0x0F, cc, 0xC0});
    k = Kind::Bool;
    return true;
  }
  switch (op) {
    case tkPlus: B({0xDE, 0xC1}); break;   // FADDP ST(1),ST(0)
    case tkMinus: B({0xDE, 0xE9}); break;  // FSUBP ST(1),ST(0)
    case tkStar: B({0xDE, 0xC9}); break;   // FMULP ST(1),ST(0)
    case tkSlash: case tkDiv: CallHelper("DIVZERO"); break;
    default: return false;
  }
  return true;
}

// A Boolean right operand that is TRUE, FALSE or a plain Boolean variable
// goes to BL and meets the left one in AL; false (nothing taken) otherwise.
bool Compiler::PlainBoolean(uint8_t op) {
  // Handles TRUE, FALSE or a plain Boolean variable after AND, OR, XOR or a comparison; the result
  // stays in AL.
  uint8_t t = lex_.Token();
  if (t == tkTrue || t == tkFalse) {
    B({0xB3, uint8_t(t == tkTrue ? 1 : 0)});  // MOV BL,1 / MOV BL,0
    lex_.NextToken();
  } else if (t == tkIdentifier) {
    Var* v = FindVar(Upper());
    if (!v || v->isConst || v->type != stBoolean) return false;
    lex_.SaveToken();
    lex_.NextToken();
    uint8_t next = lex_.Token();
    lex_.RestoreToken();
    if (next == tkLeftBracket || next == tkDot || next == tkCaret) return false;
    uint8_t type;
    bool stringChar = false;
    Designator(*v, type, stringChar);
    if (Failed()) return true;
    B({0x8A, 0x1E});  // MOV BL,[ESI]
  } else {
    return false;
  }
  // Booleans compare as 0 and 1 with unsigned conditions, so FALSE is less than TRUE.
  switch (op) {
    case tkAnd: B({0x20, 0xD8}); break;                            // AND AL,BL
    case tkOr: B({0x08, 0xD8}); break;                             // OR AL,BL
    case tkXor: case tkNotEqual: B({0x30, 0xD8}); break;           // XOR AL,BL
    case tkEqual: B({0x30, 0xD8, 0xF6, 0xD0, 0x24, 0x01}); break;  // XOR AL,BL; NOT AL; AND AL,1
    case tkLess: case tkLessEqual: case tkGreater: case tkGreaterEqual: {
      uint8_t cc = op == tkLess ? 0x92 : op == tkLessEqual ? 0x96 : op == tkGreater ? 0x97 : 0x93;
      B({0x38, 0xD8, 0x0F, cc, 0xC0});  // CMP AL,BL; SETcc AL: FALSE before TRUE
      break;
    }
    default: Error(60);
  }
  return true;
}

// Operators apply strictly left to right with no precedence, so "1 + 2 * 3" gives 9. A comparison
// ends the expression at once, and a helper name takes the whole rest of the expression as its
// right operand.
Kind Compiler::Expression(uint8_t* typeOut) {
  uint8_t firstType = stNone;
  // An expression cannot start with a helper name; a helper only stands between two operands.
  if (lex_.Token() == tkIdentifier && IsHelper(Upper())) {
    ErrorText(CompilerErrorText(54) + Upper());
    return Kind::None;
  }
  Kind k = Operand(&firstType);
  if (Failed()) return Kind::None;
  uint8_t resultType = firstType;
  for (;;) {
    uint8_t op = lex_.Token();
    bool negativeLiteral = false;
    std::string helper;
    // Helpers are recognised by name, so any function registered as a helper acts as an infix
    // operator.
    if (op == tkIdentifier && IsHelper(Upper())) {
      helper = Upper();
    } else if ((op == tkInteger || op == tkReal) && lex_.IsNegativeLiteral()) {
      negativeLiteral = true;
      op = tkMinus;
    } else if (!(op == tkPlus || op == tkMinus || op == tkStar || op == tkSlash || op == tkDiv ||
                 op == tkAnd || op == tkOr || op == tkXor || op == tkEqual || op == tkNotEqual ||
                 op == tkLess || op == tkLessEqual || op == tkGreater || op == tkGreaterEqual)) {
      break;
    }
    // L name R: the left is pushed, the rest of the expression compiled as R, so in "A name 2 + 1"
    // the right operand is 3. SHL and SHR shift inline by CL; other helpers get the left in EAX
    // and the right in ESI.
    if (!helper.empty()) {
      // L name R: R is the whole rest of the expression.
      lex_.NextToken();
      if (k == Kind::Real) RealToInt();
      else if (k != Kind::Int) return Error(57), Kind::None;
      B({0x50});
      Kind r = Expression();
      if (Failed()) return Kind::None;
      if (r == Kind::Real) RealToInt();
      else if (r != Kind::Int) return Error(57), Kind::None;
      if (helper == "SHL" || helper == "SHR") {
        B({0x89, 0xC1, 0x58});                               // MOV ECX,EAX; POP EAX
        B({0xD3, uint8_t(helper == "SHL" ? 0xE0 : 0xE8)});  // SHL/SHR EAX,CL
      } else {
        B({0x89, 0xC6, 0x58});  // MOV ESI,EAX; POP EAX
        CallHelper(helper);
      }
      if (typeOut) *typeOut = stInteger;
      return Kind::Int;
    }
    // A negative literal read as one token serves as operator and operand: it loses its sign and
    // stays the current token.
    if (!negativeLiteral) lex_.NextToken();
    else {
      // the literal stands without its sign
      std::string text = lex_.TokenText().substr(1);
      const_cast<LexToken&>(lex_.Current()).text = text;
    }
    bool comparison = op == tkEqual || op == tkNotEqual || op == tkLess || op == tkLessEqual ||
                      op == tkGreater || op == tkGreaterEqual;
    // AND, OR and XOR need an integer or Boolean first operand.
    if ((op == tkAnd || op == tkOr || op == tkXor) && firstType != stIntConst && firstType != stBoolean &&
        firstType != stInteger && firstType != stByte && firstType != stWord && firstType != stColor)
      return Error(60), Kind::None;
    if (k == Kind::Real && lex_.Token() == tkSizeof) return Error(65), Kind::None;
    // A numeric left with a simple right operand takes the short path, without saving the left.
    if ((k == Kind::Int || k == Kind::Real) && op != tkAnd && op != tkOr && op != tkXor) {
      PlainOperand plain;
      if (TakePlainOperand(plain)) {
        if (!PlainArithmetic(op, k, plain)) return Error(60), Kind::None;
        if (k == Kind::Bool) {
          if (typeOut) *typeOut = stBoolean;
          return Kind::Bool;
        }
        resultType = k == Kind::Real ? stReal : stInteger;
        continue;
      }
      if (Failed()) return Kind::None;
    }
    // A Boolean right that is simple goes through BL without the stack.
    if (k == Kind::Bool && PlainBoolean(op)) {
      if (Failed()) return Kind::None;
      if (comparison) {
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      continue;
    }
    // Keep the left operand while the right one is compiled.
    int32_t leftString = 0;
    // The left is kept while the right is compiled: pushed from EAX, spilled as 12 bytes from
    // ST(0), or for a String copied to a temporary unless it already is one and the operator is
    // "+".
    if (k == Kind::Int || k == Kind::Bool) B({0x50});
    else if (k == Kind::Str) {
      if (!stringIsTemp_ || op != tkPlus) CopyToTemp();
      leftString = lastStringTemp_;
    } else if (k == Kind::Real) {
      B({0x83, 0xEC, 0x0C, 0xDB, 0x3C, 0x24});  // SUB ESP,12; FSTP tbyte [ESP]
    }
    bool bracketed = lex_.Token() == tkLeftParen;
    uint8_t rightType;
    // A right operand cannot start with "+" or be missing.
    if (lex_.Token() == tkPlus || lex_.Token() == tkSemicolon || lex_.Token() == tkEndOfText ||
        lex_.Token() == tkRightParen) {
      Error(6);
      return Kind::None;
    }
    Kind r = Operand(&rightType);
    if (Failed()) return Kind::None;
    // Type rules.
    bool numericL = k == Kind::Int || k == Kind::Real, numericR = r == Kind::Int || r == Kind::Real;
    // Numbers mix with numbers only, and other kinds only with the same kind.
    if ((numericL != numericR) || (!numericL && k != r)) return Error(57), Kind::None;
    if (k == Kind::Str) {
      // PSTRCAT appends the right String to the left temporary, which then becomes the
      // expression's value.
      if (op == tkPlus) {
        EbpOp({0x8D}, 0x85, leftString);
        CallHelper("PSTRCAT");
        EbpOp({0x8D}, 0x95, leftString);
        stringIsTemp_ = true;
        lastStringTemp_ = leftString;
        resultType = stString;
        continue;
      }
      if (!comparison) return Error(60), Kind::None;
      // PSTRCMP gives 1 in AL for equal Strings; NOT EQUAL flips that bit.
      if (op == tkEqual || op == tkNotEqual) {
        EbpOp({0x8D}, 0x85, leftString);
        CallHelper("PSTRCMP");
        if (op == tkNotEqual) B({0x34, 0x01});
      } else {
        // Byte by byte, the shorter prefix first: ESI left, EDI right.
        // PUSH ESI/EDI kept by hand; the result goes to AL.
        EbpOp({0x8D}, 0xB5, leftString);  // LEA ESI,left
        B({0x89, 0xD7});                  // MOV EDI,EDX
        B({0x0F, 0xB6, 0x0E});            // MOVZX ECX,byte[ESI]   left length
        B({0x0F, 0xB6, 0x1F});            // MOVZX EBX,byte[EDI]   right length
        // compare common prefix
        B({0x39, 0xD9, 0x89, 0xC8, 0x7E, 0x02, 0x89, 0xD8});  // CMP ECX,EBX; MOV EAX,ECX; JLE +2; MOV EAX,EBX
        B({0x46, 0x47});                                      // INC ESI; INC EDI
        B({0x85, 0xC0, 0x74, 0x0B});                          // loop: TEST EAX,EAX; JZ lengths
        B({0x8A, 0x16, 0x3A, 0x17, 0x75, 0x07});              // MOV DL,[ESI]; CMP DL,[EDI]; JNE done
        B({0x46, 0x47, 0x48, 0xEB, 0xF1});                    // INC ESI; INC EDI; DEC EAX; JMP loop
        B({0x39, 0xD9});                                      // lengths: CMP ECX,EBX
        // done: flags of an unsigned compare
        uint8_t cc = op == tkLess ? 0x92 : op == tkLessEqual ? 0x96 : op == tkGreater ? 0x97 : 0x93;
        B({0x0F, cc, 0xC0});
      }
      if (typeOut) *typeOut = stBoolean;
      return Kind::Bool;
    }
    // The left comes back from the stack and meets the right, moved to ECX.
    if (k == Kind::Bool) {
      B({0x89, 0xC1, 0x58});  // MOV ECX,EAX; POP EAX
      if (comparison) {
        B({0x38, 0xC8});  // CMP AL,CL: a Boolean is its low byte
        uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x92
                   : op == tkLessEqual ? 0x96 : op == tkGreater ? 0x97 : 0x93;
        B({0x0F, cc, 0xC0});
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      if (op == tkAnd) B({0x21, 0xC8});
      else if (op == tkOr) B({0x09, 0xC8});
      else if (op == tkXor) B({0x31, 0xC8});
      else return Error(60), Kind::None;
      continue;
    }
    // Numeric. A bracketed right operand follows the left's mode; a plain real
    // one turns an integer left into a real.
    bool real;
    // A bracketed real after an integer left is rounded, so the pair stays integer.
    if (k == Kind::Int && r == Kind::Real && bracketed) {
      RealToInt();
      r = Kind::Int;
    }
    real = k == Kind::Real || r == Kind::Real;
    // A bracketed integer after a real left operand: the pair is computed in
    // integer mode, the left rounded.
    if (k == Kind::Real && r == Kind::Int && bracketed) real = false;
    // Bitwise operators always run in integer mode.
    if (op == tkAnd || op == tkOr || op == tkXor) real = false;
    if (!real) {
      // Integer mode: the right goes to ECX, the left comes back from the stack, a spilled real
      // being rounded.
      if (r == Kind::Real) RealToInt();
      B({0x89, 0xC1});  // MOV ECX,EAX: the right
      if (k == Kind::Real) {
        B({0xDB, 0x2C, 0x24, 0x83, 0xC4, 0x0C});  // FLD tbyte [ESP]; ADD ESP,12
        RealToInt();
      } else {
        B({0x58});  // POP EAX
      }
      if (comparison) {
        B({0x39, 0xC8});
        uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x9C
                   : op == tkLessEqual ? 0x9E : op == tkGreater ? 0x9F : 0x9D;
        B({0x0F, cc, 0xC0});
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      switch (op) {
        case tkPlus: B({0x01, 0xC8}); break;
        case tkMinus: B({0x29, 0xC8}); break;
        case tkStar: B({0x0F, 0xAF, 0xC1}); break;
        case tkSlash: case tkDiv:
          // 0 for a zero divisor; MinInt / -1 stays MinInt.
          B({0x85, 0xC9, 0x74, 0x0E, 0x83, 0xF9, 0xFF, 0x75, 0x04, 0xF7, 0xD8, 0xEB, 0x07, 0x99,
             0xF7, 0xF9, 0xEB, 0x02, 0x31, 0xC0});
          break;
        case tkAnd: B({0x21, 0xC8}); break;
        case tkOr: B({0x09, 0xC8}); break;
        case tkXor: B({0x31, 0xC8}); break;
        default: Error(60); return Kind::None;
      }
      k = Kind::Int;
      resultType = stInteger;
      continue;
    }
    // Real: the right in ST(0), the left below it.
    if (r == Kind::Int) PushIntAsReal();
    // Real mode: the left is brought back under the right, and FXCH leaves the right in ST(0), as
    // PlainArithmetic does.
    if (k == Kind::Int) {
      B({0xDB, 0x04, 0x24, 0x83, 0xC4, 0x04, 0xD9, 0xC9});  // FILD [ESP]; ADD ESP,4; FXCH
    } else {
      B({0xDB, 0x2C, 0x24, 0x83, 0xC4, 0x0C, 0xD9, 0xC9});  // FLD tbyte [ESP]; ADD ESP,12; FXCH
    }
    if (comparison) {
      B({0xDE, 0xD9, 0xDF, 0xE0, 0x9E});  // FCOMPP; FNSTSW AX; SAHF
      uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x97
                 : op == tkLessEqual ? 0x93 : op == tkGreater ? 0x92 : 0x96;
      B({0x0F, cc, 0xC0});
      if (typeOut) *typeOut = stBoolean;
      return Kind::Bool;
    }
    switch (op) {
      case tkPlus: B({0xDE, 0xC1}); break;
      case tkMinus: B({0xDE, 0xE9}); break;
      case tkStar: B({0xDE, 0xC9}); break;
      case tkSlash: case tkDiv: CallHelper("DIVZERO"); break;
      default: Error(60); return Kind::None;
    }
    k = Kind::Real;
    resultType = stReal;
  }
  if (typeOut) *typeOut = resultType;
  return k;
}

// ===================================================================== calls


void Compiler::SaveArgRegs(const bool used[3]) {
  // Saves the registers of slots already filled, since the next argument's code overwrites EAX,
  // EDX and ECX; RestoreArgRegs pops them in reverse order.
  for (int s = 1; s <= 3; ++s)
    if (used[s - 1]) code_.EmitByte(uint8_t(0x50 + kSlotReg[s]));
}

void Compiler::RestoreArgRegs(const bool used[3]) {
  for (int s = 3; s >= 1; --s)
    if (used[s - 1]) code_.EmitByte(uint8_t(0x58 + kSlotReg[s]));
}

// MOV slot,reg for slots 1 to 3, else PUSH reg.
void Compiler::PassFrom(int slot, uint8_t reg, uint32_t& pushed) {
  // No move is emitted when the value is already in the slot's register.
  if (slot >= 1 && slot <= 3) {
    if (kSlotReg[slot] != reg) B({0x89, uint8_t(0xC0 | (reg << 3) | kSlotReg[slot])});
    return;
  }
  code_.EmitByte(uint8_t(0x50 + reg));
  pushed += 4;
}

// An immediate goes into the slot's register, or is pushed; the short PUSH form is used for
// -128..127.
void Compiler::PassImmediate(int slot, int32_t value, uint32_t& pushed) {
  if (slot >= 1 && slot <= 3) {
    code_.EmitByte(uint8_t(0xB8 + kSlotReg[slot]));
    D(value);
    return;
  }
  if (value >= -128 && value <= 127) {
    B({0x6A, uint8_t(value)});
  } else {
    code_.EmitByte(0x68);
    D(value);
  }
  pushed += 4;
}

// One item of an open list: its value or address in ESI.
bool Compiler::OpenListItem(const bool used[3], uint8_t& itemType) {
  // A literal or integer constant is placed in ESI directly; a variable's value, widened, or for
  // Real and String its address, ends in ESI.
  itemType = stNone;
  if (lex_.Token() == tkInteger) {
    bool ok;
    int32_t v = ReadIntegerConstant(ok);
    code_.EmitByte(0xBE);
    D(v);
    itemType = stIntConst;
    return true;
  }
  if (lex_.Token() == tkReal || lex_.Token() == tkString) {
    int32_t off;
    itemType = lex_.Token() == tkReal ? stRealConst : stStringConst;
    std::string name = LiteralConst(itemType, lex_.TokenText(), off);
    code_.EmitByte(0xBE);
    GlobalAddress(name, off);
    lex_.NextToken();
    return true;
  }
  if (lex_.Token() != tkIdentifier) return Error(6), false;
  Var* v = FindVar(Upper());
  if (!v) return ErrorText(lex_.TokenText() + CompilerErrorText(38)), false;
  if (v->isConst) {
    lex_.NextToken();
    itemType = v->constType;
    if (itemType == stIntConst) {
      code_.EmitByte(0xBE);
      D(v->constValue);
    } else {
      int32_t off;
      std::string name = LiteralConst(itemType, v->constText, off);
      code_.EmitByte(0xBE);
      GlobalAddress(name, off);
    }
    return true;
  }
  // An index may need every register: keep the argument registers around it.
  bool indexed = v->type == stArray || v->type == stRecord;
  // Array and record items need Expression for their indexes, so the filled argument registers are
  // saved around them.
  if (indexed) SaveArgRegs(used);
  bool sc;
  Designator(*v, itemType, sc);
  if (Failed()) return false;
  // Single is read as its 32-bit pattern; Double is refused in open lists.
  switch (itemType) {
    case stInteger: case stColor: case stSingle: B({0x8B, 0x36}); break;  // MOV ESI,[ESI]
    case stBoolean: case stByte: case stChar: B({0x0F, 0xB6, 0x36}); break;
    case stWord: B({0x0F, 0xB7, 0x36}); break;
    case stReal: case stString: break;
    case stDouble: return Error(56), false;  // no kind carries a Double
    default: return Error(56), false;
  }
  if (indexed) RestoreArgRegs(used);
  return true;
}

// A VAR (or untyped) argument: an address, and for a String or an IntBool a
// second slot.
bool Compiler::PassVarArgument(const Param& p, const SlotPlan& plan, size_t i, const bool used[3],
                               uint32_t& pushed) {
  // Slot 4 stands for "pushed". A literal or String constant passes its hidden constant with 255
  // as length, the most characters a String holds; a routine name passes a routine fix-up's
  // address.
  int slot = plan.value[i].slot ? plan.value[i].slot : 4;
  int extraSlot = plan.extra[i].slot ? plan.extra[i].slot : 4;
  // A string literal, or a named String constant, passes its hidden constant.
  const Var* named = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr;
  bool stringConst = named && named->isConst && named->constType == stStringConst;
  if ((lex_.Token() == tkString || stringConst) && p.type == stString) {
    int32_t off;
    std::string name = LiteralConst(stStringConst, stringConst ? named->constText : lex_.TokenText(), off);
    code_.EmitByte(0xBE);
    GlobalAddress(name, off);
    lex_.NextToken();
    PassFrom(slot, rESI, pushed);
    PassImmediate(extraSlot, 255, pushed);
    return true;
  }
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(53)), false;
  Var* v = FindVar(Upper());
  if (!v || v->isConst) {
    if (!v && FindRoutine(Upper())) {  // a routine passes the address of its slot
      code_.EmitByte(0xBE);
      code_.AddRoutineFixup(Upper());
      D(0);
      lex_.NextToken();
      PassFrom(slot, rESI, pushed);
      return true;
    }
    return ErrorText(lex_.TokenText() + CompilerErrorText(53)), false;
  }
  auto simpleAddress = [&](uint8_t reg) {  // the address of a whole variable into reg
    if (v->storage == Storage::Global) {
      code_.EmitByte(uint8_t(0xB8 + reg));
      GlobalAddress(v->name, v->offset);
    } else if (v->storage == Storage::Local) {
      EbpOp({0x8D}, uint8_t(0x85 | (reg << 3)), v->offset);
    } else if (v->storage == Storage::VarParam) {
      EbpOp({0x8B}, uint8_t(0x85 | (reg << 3)), v->offset);
    } else {
      EmitVarAddress(*v);
      if (reg != rESI) B({0x89, uint8_t(0xC0 | (rESI << 3) | reg)});
    }
  };
  // V.N passes the variable's address and the bit number N as the second part; N must fit the
  // variable's width.
  if (p.type == stIntBool) {
    lex_.NextToken();
    if ((v->outside || v->exported) && v->type != stArray) Ref(v->name);
    int32_t bit = 0;
    if (lex_.Token() == tkDot) {
      lex_.NextToken();
      bool ok;
      bit = ReadIntegerConstant(ok);
      if (!ok) return Error(32), false;
    }
    uint32_t width = v->type == stByte || v->type == stBoolean ? 8 : v->type == stWord ? 16 : 32;
    if (bit < 0 || uint32_t(bit) >= width)
      return ErrorText("(" + v->name + ") " + CompilerErrorText(width == 8 ? 67 : width == 16 ? 39 : 35)), false;
    // In a register slot the address is formed directly in that register.
    if (slot <= 3) {
      simpleAddress(kSlotReg[slot]);
    } else {
      simpleAddress(rESI);
      PassFrom(slot, rESI, pushed);
    }
    PassImmediate(extraSlot, bit, pushed);
    return true;
  }
  // One token of lookahead tells S from S[i].
  bool charOfString = false;
  if (v->type == stString) {
    lex_.SaveToken();
    lex_.NextToken();
    charOfString = lex_.Token() == tkLeftBracket;
    lex_.RestoreToken();
  }
  // A whole String variable: its address formed in the slot itself.
  if (p.type == stString && v->type == stString && !charOfString) {
    // A whole String's address goes straight into its slot or onto the stack, without ESI.
    lex_.NextToken();
    if (v->outside || v->exported) Ref(v->name);
    if (slot <= 3) {
      simpleAddress(kSlotReg[slot]);
    } else if (v->storage == Storage::Global) {
      code_.EmitByte(0x68);  // PUSH imm32
      GlobalAddress(v->name, v->offset);
      pushed += 4;
    } else if (v->storage == Storage::Local || v->storage == Storage::Object) {
      simpleAddress(rEDI);
      PassFrom(slot, rEDI, pushed);
    } else {
      EbpOp({0xFF}, 0xB5, v->offset);  // PUSH [EBP+d]
      pushed += 4;
    }
    PassImmediate(extraSlot, 255, pushed);
    return true;
  }
  // Indexed forms and S[i] go through Expression, so the filled argument registers are saved
  // around them.
  bool indexed = v->type == stArray || v->type == stRecord || charOfString;
  if (indexed) SaveArgRegs(used);
  uint8_t vt;
  if (charOfString) {
    // S[i]: the address of one character
    lex_.NextToken();
    if (v->outside || v->exported) Ref(v->name);
    simpleAddress(rESI);
    if (!Expect(tkLeftBracket, 0)) return false;
    B({0x56});  // PUSH ESI
    Kind k = Expression();
    if (k != Kind::Int && k != Kind::Real) return Failed() ? false : (Error(23), false);
    if (k == Kind::Real) RealToInt();
    if (!Expect(tkRightBracket, 16)) return false;
    B({0x5E, 0x01, 0xC6});  // POP ESI; ADD ESI,EAX
    vt = stChar;
  } else {
    bool sc;
    Designator(*v, vt, sc);
    if (Failed()) return false;
    if (vt == stArray) vt = v->elementType;
  }
  if (indexed) RestoreArgRegs(used);
  // A mismatched type is allowed only between numeric types; untyped and record parameters accept
  // any variable.
  if (p.type != stUntyped && p.type != stRecord && vt != p.type) {
    auto numeric = [](uint8_t t) {
      return t == stInteger || t == stReal || t == stByte || t == stWord || t == stColor || t == stSingle ||
             t == stDouble;
    };
    if (!(numeric(vt) && numeric(p.type))) return Error(56), false;
  }
  PassFrom(slot, rESI, pushed);
  if (p.type == stString) PassImmediate(extraSlot, 255, pushed);
  return true;
}

// Arguments are compiled left to right straight into their slots; registers filled earlier are
// saved around each later argument's code. Omitted trailing value arguments get defaults, an open
// list is built in an area reserved before anything is pushed, and in write mode the value after
// ":=" becomes the last argument.
Kind Compiler::Call(Routine& r, const Var* instance, bool writeMode) {
  // An outside library's routine takes its arguments in reverse: they wait
  // in temporaries until all are known.
  if (r.stdcall) return CallViaTemps(r);
  SlotPlan plan = PlanSlots(r);
  // An equivalence write needs a routine with at least one parameter, for the value.
  size_t n = r.params.size();
  // Writing an equivalence: the value after ":=" is the last argument.
  if (writeMode && n == 0) return Error(26), Kind::None;
  // written counts the arguments inside the parentheses; in write mode the last parameter comes
  // from ":=".
  size_t written = writeMode ? n - 1 : n;
  // Without "(" every parameter is omitted, which is allowed only when none must be written.
  bool hasArgs = lex_.Token() == tkLeftParen;
  if (written && !hasArgs) return Error(24), Kind::None;
  if (hasArgs) lex_.NextToken();
  bool hasList = false;
  for (auto& p : r.params) hasList = hasList || p.type == stOpenParams;
  CodeBuffer::PatchId area{};
  // The area's size is unknown until the list ends, so the ADD's immediate is patched afterwards.
  if (hasList) {
    B({0x81, 0xC4});  // ADD ESP,-size: the list's area, known when the list ends
    area = code_.EmitPatchDword();
  }
  uint32_t listBytes = 0;
  bool used[3] = {false, false, false};
  uint32_t pushed = 0;  // bytes pushed for this call above the list's area
  // Once an argument is left out, every later one is too.
  bool closed = !hasArgs;
  for (size_t i = 0; i < n && !Failed(); ++i) {
    const Param& p = r.params[i];
    int slot = plan.value[i].slot ? plan.value[i].slot : 4;
    if (writeMode && i == written) {
      if (hasArgs) {
        if (lex_.Token() == tkComma) return Error(5), Kind::None;
        if (!Expect(tkRightParen, 5)) return Kind::None;
        hasArgs = false;
      }
      if (!Expect(tkAssign, 25)) return Kind::None;
      closed = false;
    }
    // ")" before a parameter's turn leaves it out, except the value of an equivalence write.
    bool omitted = closed || (lex_.Token() == tkRightParen && !(writeMode && i == written));
    if (!omitted && i > 0 && !(writeMode && i == written)) {
      if (lex_.Token() != tkComma) return Error(26), Kind::None;
      lex_.NextToken();
    }
    if (omitted) closed = true;
    if (p.type == stOpenParams) {
      uint32_t items = 0;
      while (!omitted && !Failed() && lex_.Token() != tkRightParen && lex_.Token() != tkEndOfText) {
        uint8_t itemType;
        if (!OpenListItem(used, itemType)) return Kind::None;
        uint8_t kind = (itemType == stReal || itemType == stRealConst) ? 3
                     : (itemType == stString || itemType == stStringConst) ? 4
                     : itemType == stBoolean ? 1 : itemType == stChar ? 2 : itemType == stWord ? 17
                     : itemType == stSingle ? 18 : 0;
        // Items lie above the bytes pushed since the area was reserved: the second item after 4
        // pushed bytes is at [ESP+12].
        int32_t at = static_cast<int32_t>(8 * items + pushed);
        B({0x89, 0xB4, 0x24});  // MOV [ESP+p],ESI
        D(at);
        B({0xC6, 0x84, 0x24});  // MOV byte [ESP+p+4],kind
        D(at + 4);
        code_.EmitByte(kind);
        ++items;
        if (lex_.Token() == tkComma) lex_.NextToken();
      }
      // A list over a million items ends with error 34.
      if (items > 1000000) return Error(34), Kind::None;
      listBytes = 8 * items;
      int extraSlot = plan.extra[i].slot ? plan.extra[i].slot : 4;
      int32_t q = static_cast<int32_t>(pushed);
      // The list's address, ESP + pushed, goes into its slot; the item count minus one is the
      // extra part.
      if (slot <= 3) {
        uint8_t reg = kSlotReg[slot];
        if (q == 0) B({0x89, uint8_t(0xE0 | reg)});  // MOV reg,ESP
        else {
          B({0x8D, uint8_t(0x84 | (reg << 3)), 0x24});  // LEA reg,[ESP+q]
          D(q);
        }
      } else if (q == 0) {
        B({0x54});  // PUSH ESP
        pushed += 4;
      } else {
        B({0x8D, 0xB4, 0x24});  // LEA ESI,[ESP+q]
        D(q);
        B({0x56});
        pushed += 4;
      }
      PassImmediate(extraSlot, static_cast<int32_t>(items) - 1, pushed);
      if (slot <= 3) used[slot - 1] = true;
      if (extraSlot <= 3) used[extraSlot - 1] = true;
      closed = true;
      continue;
    }
    // VAR and untyped parameters cannot be left out.
    if (!p.byValue || p.type == stUntyped) {
      if (omitted) return Error(26), Kind::None;
      if (!PassVarArgument(p, plan, i, used, pushed)) return Kind::None;
      if (slot <= 3) used[slot - 1] = true;
      if (plan.twoSlots[i] && plan.extra[i].slot) used[plan.extra[i].slot - 1] = true;
      continue;
    }
    Kind k = Kind::None;
    // A value left out is FALSE, 0, 0.0 or the empty String.
    if (omitted) {
      // A value left out is FALSE, 0, 0.0 or the empty String.
      if (p.type == stBoolean) {
        B({uint8_t(slot == 1 ? 0xB0 : 0xB3), 0x00});  // MOV AL,0 or MOV BL,0
        k = Kind::Bool;
      } else if (p.type == stReal || p.type == stDouble || p.type == stSingle) {
        B({0xD9, 0xEE});  // FLDZ
        k = Kind::Real;
      } else if (p.type == stString) {
        int32_t off;
        std::string name = LiteralConst(stStringConst, "", off);
        code_.EmitByte(0xBF);  // MOV EDI,imm32
        GlobalAddress(name, off);
        k = Kind::Str;
      } else {
        B({0xBE, 0, 0, 0, 0});  // MOV ESI,0
        k = Kind::Int;
      }
    } else {
      // The value is moved out of EAX and EDX before the saved registers come back: an integer to
      // ESI, a String address to EDI, a Boolean to EBX unless it goes to slot 1, which nothing
      // filled earlier.
      SaveArgRegs(used);
      k = Expression();
      if (Failed()) return Kind::None;
      // A Char parameter also takes a String, whose first character is used.
      bool fits = p.type == stString ? k == Kind::Str
                : p.type == stBoolean ? k == Kind::Bool
                : (k == Kind::Int || k == Kind::Real || (p.type == stChar && k == Kind::Str));
      if (!fits) return Error(55), Kind::None;
      if (p.type == stChar && k == Kind::Str) {
        // a character as a String of one: its first character, or 0
        B({0x31, 0xF6, 0x80, 0x3A, 0x00, 0x74, 0x04, 0x0F, 0xB6, 0x72, 0x01});
        k = Kind::Int;
      } else if (k == Kind::Str) B({0x89, 0xD7});                           // MOV EDI,EDX
      else if (k == Kind::Bool && slot != 1) B({0x89, 0xC3});              // MOV EBX,EAX
      else if (k == Kind::Int) B({0x89, 0xC6});                            // MOV ESI,EAX
      RestoreArgRegs(used);
    }
    // The value reaches its slot by parameter type: registers by move, or pushed with pushed
    // growing by the bytes.
    switch (p.type) {
      case stString: PassFrom(slot, rEDI, pushed); break;
      case stBoolean:
        if (slot == 2) B({0x88, 0xDA});       // MOV DL,BL
        else if (slot == 3) B({0x88, 0xD9});  // MOV CL,BL
        else if (slot > 3) PassFrom(slot, rEBX, pushed);
        break;
      // Reals are pushed as 12 or 8 bytes; an integer value is first converted through ESI2REAL.
      case stReal: case stDouble:
        if (k == Kind::Int) CallHelper("ESI2REAL");
        if (p.type == stReal) B({0x83, 0xC4, 0xF4, 0xDB, 0x3C, 0x24});  // ADD ESP,-12; FSTP tbyte [ESP]
        else B({0x83, 0xC4, 0xF8, 0xDD, 0x1C, 0x24});                    // ADD ESP,-8; FSTP qword [ESP]
        code_.EmitWait();
        pushed += p.type == stReal ? 12 : 8;
        break;
      case stSingle:
        if (k == Kind::Int) CallHelper("ESI2REAL");
        // A Single travels as its 32-bit pattern, stored through the stack into the slot's
        // register.
        if (slot == 1) {
          B({0x50, 0xD9, 0x1C, 0x24});  // PUSH EAX; FSTP dword [ESP]
          code_.EmitWait();
          B({0x58});
        } else if (slot <= 3) {
          B({0x50, 0x50, 0xD9, 0x1C, 0x24});
          code_.EmitWait();
          B({uint8_t(0x58 + kSlotReg[slot]), 0x58});  // POP EDX/ECX; POP EAX
        } else {
          B({0x56, 0xD9, 0x1C, 0x24});  // PUSH ESI; FSTP dword [ESP]
          code_.EmitWait();
          pushed += 4;
        }
        break;
      // A real value for an integer parameter is rounded through EXT2INT, whose result is in EAX.
      default:  // Integer, Char, Byte, Word, TColor: 32 bits
        if (k == Kind::Int) {
          PassFrom(slot, rESI, pushed);
        } else if (slot == 1) {
          RealToInt();
        } else if (slot <= 3) {
          B({0x50});
          RealToInt();
          B({uint8_t(slot == 2 ? 0x92 : 0x91), 0x58});  // XCHG EAX,EDX/ECX; POP EAX
        } else {
          B({0x56, 0xDB, 0x1C, 0x24});  // PUSH ESI; FISTP dword [ESP]
          code_.EmitWait();
          pushed += 4;
        }
    }
    // Marks the register as holding an argument, to be saved around the next ones.
    if (slot <= 3) used[slot - 1] = true;
  }
  if (Failed()) return Kind::None;
  // Surplus arguments are refused.
  if (hasArgs) {
    if (lex_.Token() == tkComma) return Error(5), Kind::None;  // more arguments than parameters
    if (!Expect(tkRightParen, 5)) return Kind::None;
  }
  // A String function writes its result into a 256-byte temporary, whose address is passed last.
  int32_t resultBuffer = 0;
  if (plan.hasStringResult) {
    resultBuffer = Temp(256);
    EbpOp({0x8D}, 0xBD, resultBuffer);  // LEA EDI,[EBP+d]
    PassFrom(plan.stringResult.slot ? plan.stringResult.slot : 4, rEDI, pushed);
  }
  // The instance block's pointer is loaded into EBX, from the instance variable or from
  // InstanceOf's temporary.
  if (instance) {  // an object routine finds its instance's block in EBX
    if (instance->storage == Storage::Global) {
      B({0x8B, 0x1D});
      GlobalAddress(instance->name, instance->offset);
    } else {
      EbpOp({0x8B}, 0x9D, instance->offset);
    }
  }
  CallRoutine(r.name);
  Kind result = CallResult(r, resultBuffer);
  // After the call the list's area is given back; the callee removed only the bytes pushed for the
  // arguments.
  if (hasList) {
    code_.Patch(area, static_cast<uint32_t>(-static_cast<int32_t>(listBytes)));
    if (listBytes) {
      B({0x81, 0xC4});  // ADD ESP,size: the list's area goes
      D(static_cast<int32_t>(listBytes));
    }
  }
  return result;
}

// Narrow results are widened in EAX (AND with 0xFF or 0xFFFF; Booleans by MOVZX); a String result
// is addressed by EDX as a temporary.
Kind Compiler::CallResult(const Routine& r, int32_t resultBuffer) {
  if (!r.function) return Kind::None;
  switch (r.result) {
    case stBoolean: B({0x0F, 0xB6, 0xC0}); return Kind::Bool;
    case stByte: case stChar: B({0x25}); D(0xFF); return Kind::Int;
    case stWord: B({0x25}); D(0xFFFF); return Kind::Int;
    case stInteger: case stColor: return Kind::Int;
    case stReal: case stSingle: case stDouble: return Kind::Real;
    case stString:
      EbpOp({0x8D}, 0x95, resultBuffer);
      stringIsTemp_ = true;
      lastStringTemp_ = resultBuffer;
      return Kind::Str;
    default: return Kind::None;
  }
}

// For STDCALL routines: every argument is first evaluated into a frame temporary, then all are
// pushed, in reverse, and loaded, so evaluating one argument cannot disturb another already
// placed.
Kind Compiler::CallViaTemps(Routine& r) {
  SlotPlan plan = PlanSlots(r);
  size_t n = r.params.size();
  // Each argument's value waits in a frame temporary until all are known.
  struct Arg {
    // The value, or the address for a reference, of one argument, with its optional second part.
    int32_t temp = 0;       // the value or address
    int32_t extraTemp = 0;  // second slot's value (when not immediate)
    bool extraImmediate = false;
    int32_t extraValue = 0;
  };
  // One entry per parameter, filled in source order.
  std::vector<Arg> args(n);
  bool hasArgs = lex_.Token() == tkLeftParen;
  // Without parentheses only value parameters may all be left out.
  if (n && !hasArgs) {
    bool allOptional = true;
    for (auto& p : r.params)
      if (!p.byValue) allOptional = false;
    if (!allOptional) return Error(24), Kind::None;
  }
  if (hasArgs) lex_.NextToken();
  bool closed = !hasArgs;
  for (size_t i = 0; i < n && !Failed(); ++i) {
    const Param& p = r.params[i];
    Arg& a = args[i];
    bool omitted = closed || lex_.Token() == tkRightParen;
    if (omitted) {
      closed = true;
      if (!p.byValue) return Error(26), Kind::None;
      // An omitted value becomes 0, 0.0 or the empty String in its temporary.
      a.temp = Temp(p.type == stReal || p.type == stDouble ? 12 : 4);
      if (p.type == stReal || p.type == stDouble || p.type == stSingle) {
        B({0xD9, 0xEE});  // FLDZ
        if (p.type == stReal) EbpOp({0xDB}, 0xBD, a.temp);
        else if (p.type == stDouble) EbpOp({0xDD}, 0x9D, a.temp);
        else EbpOp({0xD9}, 0x9D, a.temp);
      } else if (p.type == stString) {
        int32_t off;
        std::string name = LiteralConst(stStringConst, "", off);
        code_.EmitByte(0xB8);
        GlobalAddress(name, off);
        EbpOp({0x89}, 0x85, a.temp);
      } else {
        EbpOp({0xC7}, 0x85, a.temp);
        D(0);
      }
      continue;
    }
    if (i > 0) {
      if (lex_.Token() != tkComma) return Error(26), Kind::None;
      lex_.NextToken();
    }
    if (p.type == stOpenParams) {
      // Items of 8 bytes: value or address, then the kind byte.
      struct Item { size_t valueAt, kindAt; };
      // Each item's stores are emitted with displacement 0; the displacements are patched once the
      // area's place is known.
      std::vector<Item> items;
      while (!Failed() && lex_.Token() != tkRightParen) {
        uint8_t itemType = stNone;
        if (lex_.Token() == tkInteger) {
          bool ok;
          int32_t v = ReadIntegerConstant(ok);
          code_.EmitByte(0xBE);
          D(v);
          itemType = stIntConst;
        } else if (lex_.Token() == tkReal || lex_.Token() == tkString) {
          int32_t off;
          itemType = lex_.Token() == tkReal ? stRealConst : stStringConst;
          std::string name = LiteralConst(itemType, lex_.TokenText(), off);
          code_.EmitByte(0xBE);
          GlobalAddress(name, off);
          lex_.NextToken();
        } else if (lex_.Token() == tkIdentifier) {
          Var* v = FindVar(Upper());
          if (!v) return ErrorText(lex_.TokenText() + CompilerErrorText(38)), Kind::None;
          if (v->isConst) {
            lex_.NextToken();
            itemType = v->constType;
            if (itemType == stIntConst) {
              code_.EmitByte(0xBE);
              D(v->constValue);
            } else {
              int32_t off;
              std::string name = LiteralConst(itemType, v->constText, off);
              code_.EmitByte(0xBE);
              GlobalAddress(name, off);
            }
          } else {
            bool sc;
            Designator(*v, itemType, sc);
            switch (itemType) {
              case stInteger: case stColor: case stSingle: B({0x8B, 0x36}); break;
              case stBoolean: case stByte: case stChar: B({0x0F, 0xB6, 0x36}); break;
              case stWord: B({0x0F, 0xB7, 0x36}); break;
              default: break;
            }
          }
        } else {
          return Error(6), Kind::None;
        }
        uint8_t kind = (itemType == stReal || itemType == stRealConst) ? 3
                     : (itemType == stString || itemType == stStringConst) ? 4
                     : itemType == stBoolean ? 1 : itemType == stChar ? 2 : itemType == stWord ? 17
                     : itemType == stSingle ? 18 : 0;
        EbpOp({0x89}, 0xB5, 0);  // MOV [EBP+d],ESI (d patched)
        size_t valueAt = code_.Position() - 4;
        EbpOp({0xC6}, 0x85, 0);  // MOV byte [EBP+d],kind
        size_t kindAt = code_.Position() - 4;
        code_.EmitByte(kind);
        items.push_back({valueAt, kindAt});
        if (lex_.Token() == tkComma) lex_.NextToken();
      }
      if (items.empty()) items.reserve(1);
      // The area, at least 8 bytes, is allocated after the items, then each item's value and kind
      // displacements are patched into it.
      int32_t area = Temp(static_cast<uint32_t>(8 * std::max<size_t>(items.size(), 1)));
      for (size_t k = 0; k < items.size(); ++k) {
        code_.PatchDword(items[k].valueAt, static_cast<uint32_t>(area + int32_t(8 * k)));
        code_.PatchDword(items[k].kindAt, static_cast<uint32_t>(area + int32_t(8 * k) + 4));
      }
      // The list's address goes to a temporary; the count minus one passes as an immediate extra
      // part.
      a.temp = Temp(4);
      EbpOp({0x8D}, 0x85, area);  // LEA EAX,[EBP+area]
      EbpOp({0x89}, 0x85, a.temp);
      a.extraImmediate = true;
      a.extraValue = static_cast<int32_t>(items.size()) - 1;
      closed = true;
      continue;
    }
    if (!p.byValue || p.type == stUntyped) {
      // By reference: an address.
      if (lex_.Token() == tkString && p.type == stString) {
        // A String literal passes the address of its hidden constant.
        int32_t off;
        std::string name = LiteralConst(stStringConst, lex_.TokenText(), off);
        code_.EmitByte(0xBE);
        GlobalAddress(name, off);
        lex_.NextToken();
      } else {
        if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(53)), Kind::None;
        Var* v = FindVar(Upper());
        if (!v || v->isConst) {
          if (Routine* rr = FindRoutine(Upper()); rr && !v) {
            (void)rr;
            code_.EmitByte(0xBE);
            code_.AddRoutineFixup(Upper());
            D(0);
            lex_.NextToken();
          } else {
            return ErrorText(lex_.TokenText() + CompilerErrorText(53)), Kind::None;
          }
        } else {
          uint8_t vt;
          bool sc;
          // An IntBool reference passes the variable's address with bit N as the immediate extra
          // part.
          bool intBool = p.type == stIntBool;
          if (intBool) {
            lex_.NextToken();
            EmitVarAddress(*v);
            int32_t bit = 0;
            if (lex_.Token() == tkDot) {
              lex_.NextToken();
              bool ok;
              bit = ReadIntegerConstant(ok);
              if (!ok) return Error(32), Kind::None;
            }
            uint32_t width = v->type == stByte || v->type == stBoolean ? 8 : v->type == stWord ? 16 : 32;
            if (bit < 0 || uint32_t(bit) >= width)
              return ErrorText("(" + v->name + ") " +
                               CompilerErrorText(width == 8 ? 67 : width == 16 ? 39 : 35)),
                     Kind::None;
            a.extraImmediate = true;
            a.extraValue = bit;
            vt = v->type;
          } else {
            Designator(*v, vt, sc);
            if (Failed()) return Kind::None;
            if (vt == stArray) vt = v->elementType;
            if (p.type != stUntyped && p.type != stRecord && vt != p.type) {
              bool numeric = [](uint8_t t) {
                return t == stInteger || t == stReal || t == stByte || t == stWord || t == stColor ||
                       t == stSingle || t == stDouble;
              }(vt) && [](uint8_t t) {
                return t == stInteger || t == stReal || t == stByte || t == stWord || t == stColor ||
                       t == stSingle || t == stDouble;
              }(p.type);
              if (!numeric) return Error(56), Kind::None;
            }
          }
        }
      }
      // Every reference arrives with its address in ESI and is kept in a temporary.
      a.temp = Temp(4);
      EbpOp({0x89}, 0xB5, a.temp);  // MOV [EBP+t],ESI
      // A VAR String's second part is 255, its capacity.
      if (p.type == stString) {
        a.extraImmediate = true;
        a.extraValue = 255;
      }
      continue;
    }
    // Value arguments: the expression's result is checked against the parameter type and stored in
    // a temporary.
    uint8_t et;
    Kind k = Expression(&et);
    if (Failed()) return Kind::None;
    switch (p.type) {
      case stString:
        if (k != Kind::Str) return Error(55), Kind::None;
        // Only the address is kept; the String it points to stays alive because temporaries are
        // not released within the statement.
        a.temp = Temp(4);
        EbpOp({0x89}, 0x95, a.temp);  // MOV [EBP+t],EDX
        // keep the value's temporary alive until the call
        break;
      case stBoolean:
        if (k != Kind::Bool) return Error(55), Kind::None;
        a.temp = Temp(4);
        EbpOp({0x89}, 0x85, a.temp);
        break;
      // An integer is converted to real; the value is stored in the format of the parameter.
      case stReal: case stDouble: case stSingle:
        if (k != Kind::Int && k != Kind::Real) return Error(55), Kind::None;
        ToReal(k);
        a.temp = Temp(12);
        if (p.type == stReal) EbpOp({0xDB}, 0xBD, a.temp);
        else if (p.type == stDouble) EbpOp({0xDD}, 0x9D, a.temp);
        else EbpOp({0xD9}, 0x9D, a.temp);
        code_.EmitWait();
        break;
      default:
        if (k != Kind::Int && k != Kind::Real) return Error(55), Kind::None;
        if (k == Kind::Real) RealToInt();
        a.temp = Temp(4);
        EbpOp({0x89}, 0x85, a.temp);
    }
  }
  if (Failed()) return Kind::None;
  if (hasArgs) {
    if (lex_.Token() == tkComma) return Error(5), Kind::None;
    if (!Expect(tkRightParen, 5)) return Kind::None;
  }
  int32_t resultBuffer = 0;
  // A pushed result pointer goes last, nearest the return address.
  if (plan.hasStringResult) resultBuffer = Temp(256);
  // Pushed parts in source order (reversed for STDCALL), then the registers.
  struct Out { bool extra; size_t i; };
  // Parts to push, built in source order and reversed for STDCALL, so the first parameter is
  // pushed last.
  std::vector<Out> pushes;
  for (size_t i = 0; i < n; ++i) {
    if (plan.value[i].slot == 0) pushes.push_back({false, i});
    if (plan.twoSlots[i] && plan.extra[i].slot == 0) pushes.push_back({true, i});
  }
  if (r.stdcall) std::reverse(pushes.begin(), pushes.end());
  for (const Out& o : pushes) {
    const Param& p = r.params[o.i];
    const Arg& a = args[o.i];
    if (o.extra) {
      if (a.extraImmediate) {
        code_.EmitByte(0x68);
        D(a.extraValue);
      } else {
        EbpOp({0xFF}, 0xB5, a.extraTemp);
      }
    } else if (p.byValue && p.type == stReal) {
      // A Real is pushed as 12 bytes: space is reserved and the 10-byte value copied through the
      // FPU.
      B({0x83, 0xEC, 0x0C});
      EbpOp({0xDB}, 0xAD, a.temp);
      B({0xDB, 0x3C, 0x24});
    } else if (p.byValue && p.type == stDouble) {
      // The high dword is pushed first, so the Double lies on the stack in memory order.
      EbpOp({0xFF}, 0xB5, a.temp + 4);
      EbpOp({0xFF}, 0xB5, a.temp);
    } else {
      EbpOp({0xFF}, 0xB5, a.temp);  // PUSH [EBP+t]
    }
  }
  if (plan.hasStringResult && plan.stringResult.slot == 0) {
    EbpOp({0x8D}, 0xBD, resultBuffer);
    B({0x57});
  }
  // MOV reg,[EBP+d] and MOV reg,imm32 encodings for EAX, EDX and ECX.
  static const uint8_t kLoad[4] = {0, 0x85, 0x95, 0x8D};  // EAX, EDX, ECX from [EBP+d]
  static const uint8_t kImm[4] = {0, 0xB8, 0xBA, 0xB9};
  // Register parts are loaded last, after every push is done.
  for (size_t i = 0; i < n; ++i) {
    if (plan.value[i].slot) EbpOp({0x8B}, kLoad[plan.value[i].slot], args[i].temp);
    if (plan.twoSlots[i] && plan.extra[i].slot) {
      if (args[i].extraImmediate) {
        code_.EmitByte(kImm[plan.extra[i].slot]);
        D(args[i].extraValue);
      } else {
        EbpOp({0x8B}, kLoad[plan.extra[i].slot], args[i].extraTemp);
      }
    }
  }
  if (plan.hasStringResult && plan.stringResult.slot) EbpOp({0x8D}, kLoad[plan.stringResult.slot], resultBuffer);
  // The callee removes the pushed bytes itself.
  CallRoutine(r.name);
  return CallResult(r, resultBuffer);
}

// ===================================================================== program

std::string FindUnitFile(const std::string& folder, const std::string& upperName);

// Reads "USES A, B;" and imports each named unit with the units it depends on; a name already in
// the used list is skipped.
void Compiler::UsesClause() {
  // Unit names are read plain while the clause is read, not as "UNIT." qualifiers.
  unitNames_.qualifiers = false;
  lex_.NextToken();
  std::vector<std::string> clause;
  std::vector<std::pair<int32_t, int32_t>> places;  // where each name was written
  for (;;) {
    // Qualifiers are switched back on before the error return.
    if (lex_.Token() != tkIdentifier) return unitNames_.qualifiers = true, Error(6);
    std::string name = Upper();
    std::pair<int32_t, int32_t> place{lex_.Line(), lex_.Column()};
    lex_.NextToken();
    bool known = false;
    // Only names new to the used list are imported.
    for (auto& u : out_.unit.usedUnits) known = known || u == name;
    if (!known) {
      out_.unit.usedUnits.push_back(name);
      clause.push_back(name);
      places.push_back(place);
    }
    if (lex_.Token() != tkComma) break;
    lex_.NextToken();
  }
  unitNames_.qualifiers = true;
  // Imports start after the ";" so errors refer to the clause that is complete.
  if (!Expect(tkSemicolon, 4)) return;
  // Last name first; each unit's own used units come in before it, deepest
  // first, so their types and routines are known when it is read.
  for (size_t i = clause.size(); i-- > 0;) {
    // Errors of this unit's import are reported at the place its name was written.
    importPlace_ = places[i];
    std::vector<std::string> deps;
    // Dependencies already listed as used are not collected again.
    CollectDependencies(clause[i], deps);
    std::erase(deps, std::string("MVARGLOB"));  // only a clause that names it imports it
    for (size_t d = deps.size(); d-- > 0;) {
      ImportUnit(deps[d]);
      if (Failed()) return;
      // A dependency joins the used list after its import, so later clauses skip it.
      out_.unit.usedUnits.push_back(deps[d]);
    }
    ImportUnit(clause[i]);
    if (Failed()) return;
  }
}

// The source folder ("." when none is set) is searched first, then the modules folder.
std::string Compiler::UnitFile(const std::string& name) const {
  std::string file = FindUnitFile(sourceFolder_.empty() ? "." : sourceFolder_, name);
  return file.empty() ? FindUnitFile(modulesFolder_, name) : file;
}

// Depth first: each used unit of the named unit is added, then its own used units. A name already
// collected or already used ends the walk of that list. A missing or unreadable file, or an
// embedded unit, adds nothing; ImportUnit reports such a file later.
void Compiler::CollectDependencies(const std::string& name, std::vector<std::string>& deps) {
  QpuUnit unit;
  std::string file = UnitFile(name);
  if (file.empty() || !ReadQpuFile(file, unit).ok() || unit.embeddedFlag) return;
  for (auto& used : unit.usedUnits) {
    std::string n = UpperName(used);
    bool seen = false;
    for (auto& d : deps) seen = seen || d == n;
    for (auto& u : out_.unit.usedUnits) seen = seen || u == n;
    if (seen) return;
    deps.push_back(n);
    CollectDependencies(n, deps);
  }
}

// The file of a used unit: the source folder first, then the modules
// folder; names compare without regard to case.
std::string FindUnitFile(const std::string& folder, const std::string& upperName) {
  // A readable file named exactly NAME.QPU is taken at once; otherwise the folder is scanned for a
  // name equal to it regardless of case.
  if (folder.empty()) return {};
  std::string wanted = upperName + ".QPU";
  std::string direct = folder + "/" + wanted;
  if (access(direct.c_str(), R_OK) == 0) return direct;
  std::string found;
  // The length check keeps names of other length from matching after case folding.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (UpperName(e->d_name) == UpperName(wanted) && std::strlen(e->d_name) == wanted.size()) {
        found = folder + "/" + e->d_name;
        break;
      }
    closedir(d);
  }
  return found;
}

// Makes a compiled unit's interface known: exported variables and constants become outside globals
// tagged with the unit, its types become records or aliases unless already known, and its exported
// equivalences and routines are added.
void Compiler::ImportUnit(const std::string& name) {
  std::string file = UnitFile(name);
  // Reported on the name written in the clause, not past it.
  auto fail = [&](const std::string& text) {
    // Errors point at the name in the USES clause.
    errors_.Report(text, importPlace_.first, importPlace_.second);
  };
  if (file.empty()) return fail(name + CompilerErrorText(48));
  QpuUnit used;
  QpuReadResult read = ReadQpuFile(file, used);
  if (!read.ok()) return fail(name + CompilerErrorText(48) + " (" + read.error + ")");
  // Only exported variables are imported; constants keep their values, so they compile inline.
  for (auto& q : used.variables) {
    if (!q.exported) continue;
    Var v;
    v.name = q.name;
    if (q.typeCode == stIntConst || q.typeCode == stRealConst || q.typeCode == stStringConst) {
      v.isConst = true;
      v.type = v.constType = q.typeCode;
      if (q.typeCode == stIntConst) v.constValue = static_cast<int32_t>(ConstIntValue(q.value));
      else v.constText = q.value;
      v.outside = true;
      v.unit = name;
      globals_.push_back(v);
      continue;
    }
    v.type = q.typeCode;
    v.size = q.size;
    v.elementType = q.elementType;
    v.elementSize = q.elementSize;
    v.low = q.lowBound;
    v.high = q.highBound;
    // For instances, recName is the SOBJECT routine's name; otherwise the record type's name.
    v.recName = q.typeCode == stObject || q.elementType == stObject ? q.objectType : q.typeName;
    v.outside = true;
    v.unit = name;
    globals_.push_back(v);
  }
  for (auto& t : used.types) {
    // A type already known by this name is not replaced.
    if (FindRec(t.name) || FindAlias(t.name)) continue;
    // A type of one field named like itself is another name for a simple
    // type, an array type or a record.
    if (t.fields.size() == 1 && t.fields[0].name == t.name) {
      // One field named like the type is how TypeSection writes an alias; size 0 marks a record
      // alias.
      const QpuTypeField& f = t.fields[0];
      // A record alias needs its target already known; without it nothing is added.
      if (f.typeCode == stRecord && f.size == 0) {
        if (const RecType* target = FindRec(f.typeName)) {
          RecType copy = *target;
          copy.name = t.name;
          recs_.push_back(copy);
        }
        continue;
      }
      TypeAlias a;
      a.name = t.name;
      // stArray as element type stands for record elements, as TypeSection writes it.
      if (f.typeCode == stArray) {
        a.elementType = f.elementType == stArray ? uint8_t(stRecord) : f.elementType;
        a.low = f.lowBound;
        a.high = f.highBound;
        a.recName = f.typeName;
        typeAliases_.push_back(a);
        continue;
      }
      // Type code to keyword token, so the lexer reads the alias as that keyword.
      static const std::pair<uint8_t, uint8_t> kTokens[] = {
          {stBoolean, tkBoolean}, {stInteger, tkIntegerType}, {stReal, tkRealType}, {stByte, tkByte},
          {stChar, tkChar},       {stString, tkStringType},   {stWord, tkWord},     {stColor, tkTColor},
          {stSingle, tkSingle},   {stDouble, tkDouble},       {stIntBool, tkIntBool}};
      for (auto& [code, token] : kTokens)
        if (code == f.typeCode) a.token = token;
      if (a.token) {
        typeAliases_.push_back(a);
        continue;
      }
    }
    RecType rec;
    rec.name = t.name;
    // The record's size comes from the file; field offsets are summed again in order.
    rec.size = t.size;
    uint32_t offset = 0;
    for (auto& f : t.fields) {
      Field fd;
      fd.name = f.name;
      fd.type = f.typeCode;
      fd.recName = f.typeName;
      fd.size = f.size;
      fd.offset = offset;
      fd.elementType = f.elementType;
      fd.low = f.lowBound;
      fd.high = f.highBound;
      // The file stores an array field's element size; the field's size is count * element size,
      // [0..9] of 4 bytes giving 40, and 0 when the count is not positive or the total exceeds 32
      // bits.
      if (f.typeCode == stArray) {
        if (fd.elementType == stArray) fd.elementType = stRecord;  // elements that are records
        int64_t count = int64_t(f.highBound) - f.lowBound + 1;
        fd.elementSize = f.size;
        int64_t total = count > 0 ? count * f.size : 0;
        fd.size = total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
      }
      offset += fd.size;
      rec.fields.push_back(fd);
    }
    recs_.push_back(rec);
  }
  // Exported equivalences come with their read and write routine names.
  for (auto& q : used.equivalences)
    if (q.exported) equivalences_.push_back({q.name, q.readRoutine, q.writeRoutine});
  // Exported routines are callable with their parameters, result and flags as written in the unit.
  for (auto& q : used.routines) {
    if (!q.exported) continue;
    Routine r;
    r.name = q.name;
    r.function = q.kind == kKindFunction;
    r.result = q.resultType;
    r.stdcall = q.stdcallFlag != 0;
    r.defined = true;
    r.object = q.objectFlag != 0;
    r.objectSize = q.objectDataSize;
    r.unit = name;
    for (auto& p : q.params) r.params.push_back({p.name, p.byValue != 0, p.typeCode, {}});
    importedRoutines_.push_back(r);
  }
}

// The header decides unit or program, the sections follow in any order and may repeat, and every
// declared routine must then have a body. A unit may end without a main block; otherwise the main
// block is compiled with its own frame. Finally the data, code and fix-ups go into out_.unit.
void Compiler::Run() {
  // Code starts empty for every run.
  code_.Reset();
  // A source without a header is a program.
  if (lex_.Token() == tkUnit) {
    unitFlag_ = true;
    out_.unit.unitFlag = 1;
    lex_.NextToken();
    if (lex_.Token() == tkIdentifier) {  // the name written is not used
      lex_.NextToken();
      if (!Expect(tkSemicolon, 4)) return;
    }
  } else if (lex_.Token() == tkProgram) {
    // "PROGRAM name;": the name is only checked to be an identifier.
    lex_.NextToken();
    if (lex_.Token() != tkIdentifier) return Error(6);
    lex_.NextToken();
    if (!Expect(tkSemicolon, 4)) return;
  }
  // INTERFACE and IMPLEMENTATION only switch interface_; sections in between are read by
  // Declarations or UsesClause.
  for (;;) {
    if (Failed()) return;
    uint8_t t = lex_.Token();
    // A second header is refused.
    if (t == tkProgram || t == tkUnit) {
      return Error(kErrUnknownIdentifier);
    } else if (t == tkInterface) {
      interface_ = true;
      lex_.NextToken();
    } else if (t == tkImplementation) {
      interface_ = false;
      lex_.NextToken();
    } else if (t == tkUses) {
      UsesClause();
    } else if (t == tkConst || t == tkType || t == tkVar || t == tkProcedure || t == tkFunction ||
               t == tkSobject || t == tkEquivalent) {
      Declarations(false);
    } else if (t == tkBegin || t == tkEnd || t == tkEndOfText) {
      break;
    } else {
      return Error(kErrUnknownIdentifier);
    }
  }
  if (Failed()) return;
  // A forward or interface routine whose body never came is refused.
  for (auto& r : routines_)
    if (!r.defined) return ErrorText(CompilerErrorText(46) + r.name + CompilerErrorText(47));
  // A unit ends with "END." or the end of text, without a main block.
  if (unitFlag_ && (lex_.Token() == tkEnd || lex_.Token() == tkEndOfText)) {
    // A unit without a main block: no entry at all, unless instances need
    // their blocks.
    if (lex_.Token() == tkEnd) {
      lex_.NextToken();
      if (lex_.Token() != tkDot) return Error(15);
    }
    QpuUnit& u = out_.unit;
    // Only units with instances get init and exit entries, which get and free the instance blocks.
    if (!objects_.empty()) {
      u.initEntry = static_cast<int32_t>(code_.Position());
      EmitObjectBlocks("GETMEM");
      u.exitEntry = static_cast<int32_t>(code_.Position());
      EmitObjectBlocks("FREEMEM");
    }
    u.variables = unitVars_;
    u.code = code_.Code();
    u.varFixups = code_.VariableFixups();
    u.routineFixups = code_.RoutineFixups();
    // Computed from the unit once its variables are in place.
    u.dataSize = QpuDataSize(u);
    return;
  }
  // A program needs its main block.
  if (lex_.Token() != tkBegin) return Error(33);
  // The init entry lies before the main block's code, as its own routine ending in RET.
  if (!objects_.empty()) {
    out_.unit.initEntry = static_cast<int32_t>(code_.Position());
    EmitObjectBlocks("GETMEM");
  }
  size_t mainEntry = code_.Position();
  // The main block's prologue, with the frame size patched in after the block.
  B({0x55, 0x89, 0xE5, 0x81, 0xC4});
  CodeBuffer::PatchId frame = code_.EmitPatchDword();
  // No routine is current, so locals are empty and temporaries start at 0.
  current_ = nullptr;
  frameLow_ = 0;
  tempCursor_ = 0;
  Block();
  if (Failed()) return;
  // A main block ends with "END.".
  if (lex_.Token() != tkDot) return Error(15);
  B({0xC9, 0xC3});  // LEAVE; RET
  // The deepest temporary decides the frame, as for routines.
  int32_t size = frameLow_;
  if (size % 4) size &= ~15;
  code_.Patch(frame, static_cast<uint32_t>(size));
  // The run time reads the main block's frame size from DEBUTESP.
  for (auto& sv : symbols_.Vars())
    if (sv.outside && sv.name == "DEBUTESP" && sv.typeCode == stInteger && sv.address)
      *reinterpret_cast<int32_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(sv.address))) = size;
  // A code buffer that reports a problem ends the compile with error 34.
  if (!code_.Ok()) return Error(34);
  // The exit entry follows the main block and frees the instance blocks.
  if (!objects_.empty()) {
    out_.unit.exitEntry = static_cast<int32_t>(code_.Position());
    EmitObjectBlocks("FREEMEM");
  }

  QpuUnit& u = out_.unit;
  u.variables = unitVars_;
  u.mainEntry = static_cast<int32_t>(mainEntry);
  u.code = code_.Code();
  u.varFixups = code_.VariableFixups();
  u.routineFixups = code_.RoutineFixups();
  u.dataSize = QpuDataSize(u);
}

}  // namespace

// Output is reset first, so nothing of an earlier compile survives. A stop without a reported
// error gets a general syntax error at 0,0, so a stopped compile never ends without a message.
void CompileScriptText(const std::string& source, const BuiltinRegistrars& builtins, CompileOutput& out,
                       const std::string& sourceFolder) {
  out.unit = QpuUnit{};
  out.refLines.clear();
  out.errors.Reset();
  Compiler c(source, builtins, out);
  // UnitFile searches this folder before the modules folder.
  c.sourceFolder_ = sourceFolder;
  c.modulesFolder_ = out.modulesFolder;
  c.Run();
  if (!out.errors.HasError() && out.errors.Stop()) out.errors.Report(CompilerErrorText(kErrSyntax), 0, 0);
  // .REF lines are handed over even after errors; CompileSource writes them only on success.
  out.refLines = c.RefLines();
}

namespace {

// Lines end in CR LF. They are written to a ".tmp" file that gets the final name only after a
// successful flush; the stream closes at the end of its block, before the rename.
bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    for (auto& l : lines) f << l << "\r\n";
    if (!f.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

// Compiles one source file: the old .REF is removed, the source read and compiled with its own
// folder searched first for units, and on success the .QPU and then the .REF are written.
bool CompileSource(const std::string& sourcePath, const BuiltinRegistrars& builtins, CompileOutput& out) {
  std::string unitPath = UnitFileName(sourcePath, ".QPU");
  std::string refPath = UnitFileName(sourcePath, ".REF");
  // Removed before anything else, so an old .REF never stays beside a new result.
  std::remove(refPath.c_str());
  std::ifstream in(sourcePath, std::ios::binary);
  // A missing source leaves a text-only error and removes the old .QPU.
  if (!in) {
    out.errors.Reset();
    out.errors.SetTextOnly(sourcePath + CompilerErrorText(kErrSourceMissing));
    std::remove(unitPath.c_str());
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The folder is what precedes the last "/" or "\", or "." for a bare file name.
  size_t slash = sourcePath.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "." : sourcePath.substr(0, slash);
  CompileScriptText(text.str(), builtins, out, folder);
  if (!out.ok()) {
    std::remove(unitPath.c_str());  // a stale unit must not run
    return false;
  }
  std::string error;
  // A failed unit write is reported as a compilation error with the writer's message.
  if (!WriteQpuUnitFile(unitPath, out.unit, error)) {
    out.errors.Report(CompilerErrorText(kErrCompilation) + ": " + error, 0, 0);
    return false;
  }
  // Written after the .QPU; a failure here is reported although the .QPU exists.
  if (!WriteTextFile(refPath, out.refLines)) {
    out.errors.Report(CompilerErrorText(kErrCompilation) + ": " + refPath, 0, 0);
    return false;
  }
  return true;
}

// Describes for code outside the compiler how a call to a script routine is laid out: each part's
// register (slot - 1, so 0 EAX, 1 EDX, 2 ECX) or its offset from the lowest pushed byte, and the
// bytes the callee pops. It uses PlanSlots, so it matches what the callee expects.
CallShape PlanScriptCall(const std::vector<std::pair<bool, uint8_t>>& params, uint8_t resultType,
                         bool isFunction, bool stdcall) {
  // A routine is built from the types alone; names do not change the plan.
  Routine r;
  r.function = isFunction;
  r.result = resultType;
  r.stdcall = stdcall;
  for (auto& [byValue, type] : params) r.params.push_back({"", byValue, type, {}});
  SlotPlan plan = PlanSlots(r);
  // Pushed parts in push order; the last one lies at the lowest address.
  std::vector<std::pair<CallArgPlace*, uint8_t>> pushed;
  CallShape shape;
  shape.params.resize(params.size());
  // Register parts get their index; pushed parts are listed in push order with their sizes.
  auto place = [&](const SlotPlan::Part& part, CallArgPlace& out) {
    if (part.slot) out.reg = static_cast<int8_t>(part.slot - 1);
    else pushed.push_back({&out, part.bytes});
  };
  std::vector<size_t> order(params.size());
  for (size_t i = 0; i < params.size(); ++i) order[i] = i;
  // STDCALL parameters are pushed in reverse, so the first lies lowest.
  if (stdcall) std::reverse(order.begin(), order.end());
  for (size_t i : order) {
    CallParamShape& s = shape.params[i];
    s.twoSlots = plan.twoSlots[i];
    // Reals by value record their 12 or 8 pushed bytes.
    if (params[i].first && (params[i].second == stReal || params[i].second == stDouble))
      s.realBytes = plan.value[i].bytes;
    place(plan.value[i], s.value);
    if (s.twoSlots) place(plan.extra[i], s.extra);
  }
  // A String result's pointer is placed after all parameters, so when pushed it lies lowest.
  if (plan.hasStringResult) {
    shape.hasStringResult = true;
    place(plan.stringResult, shape.stringResult);
  }
  uint32_t above = 0;
  // The last part pushed lies at offset 0: for pushed parts p4 then p5, p5 gets 0 and p4 gets 4.
  for (size_t k = pushed.size(); k-- > 0;) {
    pushed[k].first->offset = static_cast<uint16_t>(above);
    above += pushed[k].second;
  }
  // The same byte count the callee removes with RET n.
  shape.popBytes = plan.pushed;
  return shape;
}
