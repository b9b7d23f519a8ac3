#include "scriptlib/builtins/basic/bits.h"

#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/registration.h"

namespace {

// The two smallest keep only each input's lowest bit; the others shift the
// input byte as it is, so a Boolean byte other than 0 or 1 reaches further bits.
void Combine(BuiltinCall& call, int count, bool lowestBitOnly) {
  uint32_t mask = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t b = call.Byte(i);
    if (lowestBitOnly) b &= 1;
    mask |= b << i;
  }
  LibraryVars.POTENTIEL = static_cast<int32_t>(static_cast<uint32_t>(LibraryVars.POTENTIEL) & mask);
}

}  // namespace

void Compute2(BuiltinCall& call) { Combine(call, 2, true); }
void Compute3(BuiltinCall& call) { Combine(call, 3, true); }

void ComputeN(BuiltinCall& call) {
  // Narrowing an empty accumulator leaves it empty.
  if (LibraryVars.POTENTIEL == 0 || !call.row) return;
  Combine(call, call.row->paramCount, false);
}

void Diffuse(BuiltinCall& call) {
  if (LibraryVars.POTENTIEL & call.Int(0)) LibraryVars.POTENTIEL |= call.Int(0);
}

void Iset(BuiltinCall& call) {
  int32_t v = call.Int(0);
  call.ReturnBool((LibraryVars.POTENTIEL & v) == v);
  LibraryVars.POTENTIEL &= ~v;
}
