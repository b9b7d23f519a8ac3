/*
 * Collects machine code into a byte vector capped at a size limit, alongside position lists that
 * must stay in step with the bytes they point into: loader fix-ups, calls within the unit, pending
 * patches, marks, jump targets, held-register uses and guarded divisions. Every emit method passes
 * through Reserve, so once the limit is hit the buffer stops growing and reports one compilation
 * error. InsertByte and Truncate are the operations that move or cut code, and each shifts or
 * trims those lists to match. GereReg and EaxStateStack sit on top of a CodeBuffer and emit push
 * and pop bytes as their saved states are opened and closed.
 */
#include "compiler/codegen/codebuffer.h"

#include <algorithm>

#include "compiler/front/symbols.h"

CodeBuffer::CodeBuffer(CompileErrorState* errors, size_t limit) : errors_(errors), limit_(limit) {
  // Preallocates the smaller of the usual size and the limit; with the default limit that is
  // 450000 bytes.
  code_.reserve(kCodeBufferInitialSize < limit ? kCodeBufferInitialSize : limit);
}

// Every list is cleared along with the code, because offsets left over from an earlier compile
// would point into the new code. Clearing ok_ lets the buffer emit again after a compile that hit
// the limit.
void CodeBuffer::Reset() {
  code_.clear();
  varFixups_.clear();
  routineFixups_.clear();
  ownCalls_.clear();
  patches_.clear();
  marks_.clear();
  targets_.clear();
  heldUses_.clear();
  quietDivisions_.clear();
  ok_ = true;
}

// Checks that n more bytes stay within limit_. The failure is sticky through ok_, so after the
// first overflow every later emit is dropped without a second report. For example, with limit 10
// and 8 bytes emitted, EmitWord fits exactly, and a following EmitByte fails.
bool CodeBuffer::Reserve(size_t n) {
  if (!ok_) return false;
  if (code_.size() + n > limit_) {
    // Rather a failed compile than a unit with code missing.
    ok_ = false;
    if (errors_) errors_->Report(CompilerErrorText(kErrCompilation), 0, 0);
    return false;
  }
  return true;
}

void CodeBuffer::EmitByte(uint8_t b) {
  if (Reserve(1)) code_.push_back(b);
}

void CodeBuffer::EmitWord(uint16_t w) {
  if (!Reserve(2)) return;
  // Little-endian: 0x1234 is written as 34 then 12.
  code_.push_back(static_cast<uint8_t>(w));
  code_.push_back(static_cast<uint8_t>(w >> 8));
}

void CodeBuffer::EmitDword(uint32_t d) {
  if (!Reserve(4)) return;
  for (int i = 0; i < 4; ++i) code_.push_back(static_cast<uint8_t>(d >> (8 * i)));
}

void CodeBuffer::EmitBytes(uint8_t b1, uint8_t b2, uint8_t b3) {
  if (!Reserve(3)) return;
  code_.insert(code_.end(), {b1, b2, b3});
}

void CodeBuffer::EmitBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  if (!Reserve(4)) return;
  code_.insert(code_.end(), {b1, b2, b3, b4});
}

// All six bytes are reserved up front so the two leading bytes are never emitted without their
// operand. The inner EmitDword checks again and passes, since the room was just confirmed.
void CodeBuffer::EmitBytesDword(uint8_t b1, uint8_t b2, uint32_t d) {
  if (!Reserve(6)) return;
  code_.insert(code_.end(), {b1, b2});
  EmitDword(d);
}

// Chooses the second byte from the register named, then emits the instruction with a 32-bit
// displacement. Names that GereRegisterNumber does not map to one of the three registers leave the
// buffer untouched.
void CodeBuffer::EmitLeaEbp(std::string_view reg, int32_t d) {
  uint8_t modrm;
  switch (GereRegisterNumber(reg)) {
    case kRegEax: modrm = 0x85; break;
    case kRegEdx: modrm = 0x95; break;
    case kRegEdi: modrm = 0xBD; break;
    default: return;
  }
  // The cast keeps the bit pattern, so d = -8 is written as F8 FF FF FF.
  EmitBytesDword(0x8D, modrm, static_cast<uint32_t>(d));
}

void CodeBuffer::PatchDword(size_t position, uint32_t value) {
  // The first test also keeps the subtraction from wrapping. A position with fewer than four bytes
  // after it is ignored.
  if (position > code_.size() || code_.size() - position < 4) return;
  for (int i = 0; i < 4; ++i) code_[position + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Every recorded offset at or after the insertion point moves up by one, so it still names the
// same byte. An offset exactly at position therefore ends up after the new byte. Pending patches
// and marks shift like the fix-ups, which is what keeps their handles valid. Inserting at the very
// end is allowed.
void CodeBuffer::InsertByte(size_t position, uint8_t b) {
  if (position > code_.size() || !Reserve(1)) return;
  code_.insert(code_.begin() + static_cast<std::ptrdiff_t>(position), b);
  for (QpuVarFixup& f : varFixups_)
    if (f.codeOffset >= position) ++f.codeOffset;
  for (QpuRoutineFixup& f : routineFixups_)
    if (f.codeOffset >= position) ++f.codeOffset;
  for (OwnCall& c : ownCalls_)
    if (c.codeOffset >= position) ++c.codeOffset;
  for (size_t& p : patches_)
    if (p >= position) ++p;
  for (size_t& m : marks_)
    if (m >= position) ++m;
  for (size_t& t : targets_)
    if (t >= position) ++t;
  for (size_t& u : heldUses_)
    if (u >= position) ++u;
  for (size_t& d : quietDivisions_)
    if (d >= position) ++d;
}

// Each list is trimmed from its back while its last entry lies in the removed code, so this relies
// on the lists being in ascending offset order. Patches and marks are not trimmed, hence the
// header's rule that none may lie in the cut. A position at or past the end does nothing.
void CodeBuffer::Truncate(size_t position) {
  if (position >= code_.size()) return;
  code_.resize(position);
  while (!varFixups_.empty() && varFixups_.back().codeOffset >= position) varFixups_.pop_back();
  while (!routineFixups_.empty() && routineFixups_.back().codeOffset >= position) routineFixups_.pop_back();
  while (!ownCalls_.empty() && ownCalls_.back().codeOffset >= position) ownCalls_.pop_back();
  // A jump landing at the cut stays where it lands; those past it go with their code.
  while (!targets_.empty() && targets_.back() > position) targets_.pop_back();
  while (!heldUses_.empty() && heldUses_.back() >= position) heldUses_.pop_back();
  while (!quietDivisions_.empty() && quietDivisions_.back() >= position) quietDivisions_.pop_back();
}

// The handle is the entry's index. MarkPosition reads the current offset, which InsertByte may
// have moved since.
CodeBuffer::MarkId CodeBuffer::Mark() {
  marks_.push_back(code_.size());
  return marks_.size() - 1;
}

void CodeBuffer::FillWithNops(size_t position, size_t length) {
  // NOP, then 66 90, then NOP r/m32 (0F 1F) with longer and longer
  // operands, the longest with a segment prefix as well.
  static const uint8_t kNops[10][10] = {
      {0x90},
      {0x66, 0x90},
      {0x0F, 0x1F, 0x00},
      {0x0F, 0x1F, 0x40, 0x00},
      {0x0F, 0x1F, 0x44, 0x00, 0x00},
      {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
      {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
      {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x66, 0x2E, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
  };
  // A range that does not lie wholly inside the code is ignored. Otherwise it is filled in chunks
  // of at most ten bytes, each taken from the table row for that length. For example, length 13
  // writes the 10-byte form followed by the 3-byte form.
  if (position > code_.size() || code_.size() - position < length) return;
  while (length > 0) {
    size_t n = length < 10 ? length : 10;
    for (size_t i = 0; i < n; ++i) code_[position + i] = kNops[n - 1][i];
    position += n;
    length -= n;
  }
}

CodeBuffer::PatchId CodeBuffer::EmitPatchDword() {
  // The offset is recorded before the zero dword is emitted, so it names the operand's first byte.
  patches_.push_back(code_.size());
  EmitDword(0);
  return patches_.size() - 1;
}

CodeBuffer::PatchId CodeBuffer::EmitJumpForward() {
  EmitByte(0xE9);
  return EmitPatchDword();
}

// rel32 counts from the end of the operand. For a placeholder at offset 100 and a current position
// of 150, the value written is 150 - 104 = 46. The landing point is then recorded as a jump
// target.
void CodeBuffer::PatchJumpHere(PatchId id) {
  size_t at = patches_[id];
  Patch(id, static_cast<uint32_t>(code_.size() - (at + 4)));
  MarkJumpTarget();
}

void CodeBuffer::MarkJumpTarget() {
  // A position already recorded as the last target is not added again, which keeps targets_
  // ascending and free of repeats.
  if (!JumpTargetHere()) targets_.push_back(code_.size());
}

void CodeBuffer::AddVariableFixup(std::string name, uint32_t addend) {
  // Records the current position, so it must be called just before the operand is emitted, as
  // EmitVariableAddress does.
  varFixups_.push_back({std::move(name), static_cast<uint32_t>(code_.size()), addend});
}

void CodeBuffer::AddRoutineFixup(std::string name) {
  routineFixups_.push_back({std::move(name), static_cast<uint32_t>(code_.size())});
}

void CodeBuffer::EmitOwnCall(std::string name) {
  // Reserve is checked before the call is recorded, so no entry exists without its six bytes. The
  // zero operand is filled in when the call is bound.
  if (!Reserve(6)) return;
  ownCalls_.push_back({std::move(name), static_cast<uint32_t>(code_.size())});
  code_.insert(code_.end(), {0xFF, 0x15, 0, 0, 0, 0});
}

// The six bytes become a one-byte 0x90 filler and a five-byte relative call, so the call still
// ends at the same offset. The displacement counts from that end: for a call at 200 and a target
// of 64, 64 - 206 wraps to 0xFFFFFF72, which is -142.
void CodeBuffer::BindOwnCallDirect(const OwnCall& call, uint32_t target) {
  code_[call.codeOffset] = 0x90;
  code_[call.codeOffset + 1] = 0xE8;
  PatchDword(call.codeOffset + 2, target - (call.codeOffset + 6));
}

// The FF 15 bytes stay in place, and a routine fix-up is added for the operand at codeOffset + 2.
// upper_bound places it after any fix-up at a lower or equal offset, keeping routineFixups_ in
// code order for Truncate.
void CodeBuffer::BindOwnCallThroughSlot(const OwnCall& call) {
  const uint32_t operand = call.codeOffset + 2;
  auto at = std::upper_bound(routineFixups_.begin(), routineFixups_.end(), operand,
                             [](uint32_t offset, const QpuRoutineFixup& f) { return offset < f.codeOffset; });
  routineFixups_.insert(at, {call.name, operand});
}

// Appends the pending qualifier after a space, so name X with qualifier U gives "X U". The
// qualifier is then cleared so it applies to one name only. An empty qualifier leaves the name
// unchanged.
std::string CodeBuffer::FixupName(std::string_view name, std::string& qualifier) {
  std::string n(name);
  if (!qualifier.empty()) n += " " + qualifier;
  qualifier.clear();
  return n;
}

void CodeBuffer::EmitVariableAddress(TVar& var, uint32_t addend, std::string& qualifier) {
  // Locals and object fields get no fix-up and leave the qualifier pending. The fix-up is added
  // before the dword so that its offset names the operand.
  if (!var.local && !var.objectField) AddVariableFixup(FixupName(var.name, qualifier), addend);
  EmitDword(static_cast<uint32_t>(var.address));
  var.referenced = true;
}

void CodeBuffer::EmitRoutineCall(const TFunc& routine, uint32_t slot, std::string& qualifier) {
  // 0x15FF is written low byte first, giving FF 15.
  EmitWord(0x15FF);
  EmitRoutineOperand(routine, slot, qualifier);
}

void CodeBuffer::EmitRoutineOperand(const TFunc& routine, uint32_t slot, std::string& qualifier) {
  AddRoutineFixup(FixupName(routine.name, qualifier));
  EmitDword(slot);
}

// Any other name, including ESP and EBP, gives kRegNone. Set ignores it and IsTaken reports it as
// free.
int GereRegisterNumber(std::string_view name) {
  std::string n = UpperName(name);
  if (n == "EAX") return kRegEax;
  if (n == "EBX") return kRegEbx;
  if (n == "ECX") return kRegEcx;
  if (n == "EDX") return kRegEdx;
  if (n == "EDI") return kRegEdi;
  if (n == "ESI") return kRegEsi;
  return kRegNone;
}

GereReg::GereReg(CodeBuffer& code, std::string* qualifier, CompileErrorState* errors)
    : code_(code), qualifier_(qualifier), errors_(errors) {
  // The base context created here is never popped by Restore, so contexts_.back() is always valid.
  contexts_.emplace_back();
}

void GereReg::Set(std::string_view name, bool inUse) {
  int r = GereRegisterNumber(name);
  if (r != kRegNone) contexts_.back().inUse[r] = inUse;
}

bool GereReg::IsTaken(std::string_view name) const {
  int r = GereRegisterNumber(name);
  return r != kRegNone && contexts_.back().inUse[r];
}

namespace {
// PUSH/POP of EAX, ECX, EDX, ESI in push order.
constexpr int kSaved[] = {kRegEax, kRegEcx, kRegEdx, kRegEsi};
constexpr uint8_t kPush[] = {0x50, 0x51, 0x52, 0x56};
constexpr uint8_t kPop[] = {0x58, 0x59, 0x5A, 0x5E};
}  // namespace

void GereReg::Save() {
  // At kMaxDepth contexts the error is reported, and nothing is pushed, parked or opened.
  if (contexts_.size() >= kMaxDepth) {
    if (errors_) errors_->Report(CompilerErrorText(kErrCompilation), 0, 0);
    return;
  }
  Context& c = contexts_.back();
  for (int i = 0; i < 4; ++i)
    if (c.inUse[kSaved[i]]) code_.EmitByte(kPush[i]);
  // The pending qualifier is parked with the outer context and cleared, so code in the new context
  // starts with none.
  if (qualifier_) {
    c.qualifier = *qualifier_;
    qualifier_->clear();
  }
  contexts_.emplace_back();
}

// Pops the inner context first, then pops the outer context's registers in the reverse of Save's
// push order, so each value returns to its own register. The outer context's flags must be
// unchanged since Save for the pops to match the pushes.
void GereReg::Restore() {
  // The first context stays: an unmatched Restore has nothing to pop.
  if (contexts_.size() < 2) return;
  contexts_.pop_back();
  Context& c = contexts_.back();
  for (int i = 3; i >= 0; --i)
    if (c.inUse[kSaved[i]]) code_.EmitByte(kPop[i]);
  if (qualifier_) *qualifier_ = c.qualifier;
}

// Clears only the current context's flags and qualifier; no code is emitted.
void GereReg::ResetContext() { contexts_.back() = Context{}; }

// Discards every nested context without emitting any pops, then clears the base one.
void GereReg::DropContexts() {
  contexts_.resize(1);
  ResetContext();
}

// Records whether EAX holds an integer operand, and pushes EAX only in that case, so PopEaxState
// knows whether a pop is owed. Past kMaxDepth entries an error is reported and nothing is
// recorded.
void EaxStateStack::PushEaxState() {
  if (flags_.size() >= GereReg::kMaxDepth) {
    if (errors_) errors_->Report(CompilerErrorText(kErrCompilation), 0, 0);
    return;
  }
  flags_.push_back(integerMode ? 1 : 0);
  if (integerMode) code_.EmitByte(0x50);
}

// Restores integerMode from the matching push and pops EAX only if it was pushed. An empty stack
// does nothing.
void EaxStateStack::PopEaxState() {
  if (flags_.empty()) return;
  integerMode = flags_.back() != 0;
  flags_.pop_back();
  if (integerMode) code_.EmitByte(0x58);
}
