// The code buffer that the compiler writes machine code into as it parses,
// the fix-up lists for the loader, pending patches, the register tracker
// (GereReg) and the save stack of the integer left operand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/compileerrors.h"
#include "runtime/stores/qpuformat.h"

struct TVar;
struct TFunc;

inline constexpr size_t kCodeBufferInitialSize = 450000;
// Far beyond any script; offsets stay well inside 32 bits.
inline constexpr size_t kCodeBufferLimit = 64u << 20;

class CodeBuffer {
 public:
  // Errors (text 34 past the limit) go to errors when given.
  explicit CodeBuffer(CompileErrorState* errors = nullptr, size_t limit = kCodeBufferLimit);

  // Starts a compile: no code, no fix-ups, no pending patches.
  void Reset();

  // The code offset of the next byte.
  size_t Position() const { return code_.size(); }
  const std::vector<uint8_t>& Code() const { return code_; }
  // False once the limit was hit; the compile has failed then.
  bool Ok() const { return ok_; }

  void EmitByte(uint8_t b);
  void EmitWord(uint16_t w);
  void EmitDword(uint32_t d);
  void EmitBytes(uint8_t b1, uint8_t b2, uint8_t b3);
  void EmitBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
  void EmitBytesDword(uint8_t b1, uint8_t b2, uint32_t d);
  void EmitWait() { EmitByte(0x9B); }
  void EmitRet() { EmitByte(0xC3); }
  // LEA EAX|EDX|EDI,[EBP+d]; any other register name emits nothing.
  void EmitLeaEbp(std::string_view reg, int32_t d);

  // Writes a dword or a byte at an earlier position; the code pointer stays.
  void PatchDword(size_t position, uint32_t value);
  void PatchByte(size_t position, uint8_t value) {
    if (position < code_.size()) code_[position] = value;
  }
  // Drops the code from position on, with the fix-ups recorded in it: code
  // emitted and then found needless. No patch or mark may lie there.
  void Truncate(size_t position);
  // Moves the code from position up by one byte and writes b there. Fix-ups
  // and pending patches at or after the position move with their code.
  void InsertByte(size_t position, uint8_t b);

  // Pending patches: a 4-byte operand whose value is known only later (a
  // forward jump, a frame size, a reservation size). The handle keeps
  // tracking the operand if code is inserted before it.
  using PatchId = size_t;
  // Emits a zero dword placeholder here and remembers it.
  PatchId EmitPatchDword();
  size_t PatchPosition(PatchId id) const { return patches_[id]; }
  void Patch(PatchId id, uint32_t value) { PatchDword(patches_[id], value); }
  // JMP rel32 forward (E9 and a placeholder); PatchJumpHere makes it land at the current position.
  PatchId EmitJumpForward();
  void PatchJumpHere(PatchId id);
  // Jump targets: the current position is one (a forward jump lands here,
  // or a loop's jump back will). Code after a target cannot count on what
  // the code just before it left in a register.
  void MarkJumpTarget();
  bool JumpTargetHere() const { return !targets_.empty() && targets_.back() == code_.size(); }
  // Instructions written for a variable held in a register while a loop
  // runs: where each starts, so that a check of the loop's code tells them
  // from any other use of that register.
  void NoteHeldUse() { heldUses_.push_back(code_.size()); }
  const std::vector<size_t>& HeldUses() const { return heldUses_; }
  // Divisions whose divisor was tested first (0 and -1 go another way), so
  // that they cannot fault: where each IDIV starts.
  void NoteQuietDivision() { quietDivisions_.push_back(code_.size()); }
  const std::vector<size_t>& QuietDivisions() const { return quietDivisions_; }

  // Marks: positions that move with inserted code, like pending patches.
  using MarkId = size_t;
  MarkId Mark();
  size_t MarkPosition(MarkId id) const { return marks_[id]; }
  // Overwrites length bytes from position with no-operation instructions
  // (the multi-byte forms, fewest instructions first).
  void FillWithNops(size_t position, size_t length);

  // The loader's fix-up lists, in emission order.
  void AddVariableFixup(std::string name, uint32_t addend = 0);
  void AddRoutineFixup(std::string name);
  const std::vector<QpuVarFixup>& VariableFixups() const { return varFixups_; }
  const std::vector<QpuRoutineFixup>& RoutineFixups() const { return routineFixups_; }

  // Calls to a routine of the unit being compiled: six bytes each, bound
  // once the whole unit is known (BindOwnCall), either straight to the
  // routine's code or, like any other call, through its slot.
  struct OwnCall {
    std::string name;     // the routine's upper-case name
    uint32_t codeOffset;  // of the call's first byte
  };
  void EmitOwnCall(std::string name);
  const std::vector<OwnCall>& OwnCalls() const { return ownCalls_; }
  // NOP; CALL rel32 to the code offset target. The return address is the
  // one CALL [slot] leaves.
  void BindOwnCallDirect(const OwnCall& call, uint32_t target);
  // CALL [slot] with its fix-up among the others in code order.
  void BindOwnCallThroughSlot(const OwnCall& call);

  // The variable's 4-byte operand, with a fix-up for a data-area variable.
  // The pending unit qualifier joins the fix-up name and is cleared.
  void EmitVariableAddress(TVar& var, uint32_t addend, std::string& qualifier);
  // CALL [slot] (FF 15) with the routine's fix-up; the operand is its
  // compile-time slot until the loader writes the slot's address.
  void EmitRoutineCall(const TFunc& routine, uint32_t slot, std::string& qualifier);
  // Just the routine's 4-byte operand with its fix-up (the inline assembler's form).
  void EmitRoutineOperand(const TFunc& routine, uint32_t slot, std::string& qualifier);

 private:
  bool Reserve(size_t n);
  static std::string FixupName(std::string_view name, std::string& qualifier);

  CompileErrorState* errors_;
  size_t limit_;
  std::vector<uint8_t> code_;
  std::vector<QpuVarFixup> varFixups_;
  std::vector<QpuRoutineFixup> routineFixups_;
  std::vector<OwnCall> ownCalls_;
  std::vector<size_t> patches_;
  std::vector<size_t> marks_;
  std::vector<size_t> targets_;  // ascending
  std::vector<size_t> heldUses_;  // ascending
  std::vector<size_t> quietDivisions_;  // ascending
  bool ok_ = true;
};

// Register numbers of the tracker; 0 is any other name.
enum GereRegister : int { kRegNone = 0, kRegEax = 1, kRegEbx, kRegEcx, kRegEdx, kRegEdi, kRegEsi };
int GereRegisterNumber(std::string_view name);

// Which registers hold live values, with a stack of contexts for nested
// calls: Save pushes the live ones and opens a fresh context, Restore pops
// them back. EBX and EDI are never pushed.
class GereReg {
 public:
  // The pending unit qualifier lives at qualifier (the lexer's); Save parks
  // it with the context and Restore makes it pending again.
  GereReg(CodeBuffer& code, std::string* qualifier, CompileErrorState* errors = nullptr);

  void Take(std::string_view name) { Set(name, true); }
  void Release(std::string_view name) { Set(name, false); }
  bool IsTaken(std::string_view name) const;
  void Save();
  void Restore();
  void ResetContext();
  void DropContexts();
  size_t Depth() const { return contexts_.size(); }

  // Nesting deeper than any real source; beyond it the compile stops.
  static constexpr size_t kMaxDepth = 1024;

 private:
  struct Context {
    bool inUse[7] = {};
    std::string qualifier;
  };
  void Set(std::string_view name, bool inUse);

  CodeBuffer& code_;
  std::string* qualifier_;
  CompileErrorState* errors_;
  std::vector<Context> contexts_;
};

// The save stack of the integer left operand in EAX.
class EaxStateStack {
 public:
  explicit EaxStateStack(CodeBuffer& code, CompileErrorState* errors = nullptr)
      : code_(code), errors_(errors) {}
  // EAX holds an integer left operand.
  bool integerMode = false;

  void PushEaxState();
  void PopEaxState();
  size_t Depth() const { return flags_.size(); }

 private:
  CodeBuffer& code_;
  CompileErrorState* errors_;
  std::vector<uint8_t> flags_;
};
