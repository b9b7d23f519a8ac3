/*
 * Leaves on a variable itself: ADDR and @ share one function that returns the address it is
 * passed, and LENGTH reads a String's first byte, or 0 for null.
 */
#include "scriptlib/builtins/basic_variables.h"

#include <cstdint>

namespace {

KOV_LEAF uint32_t AddrLeaf(uint32_t address) { return address; }

KOV_LEAF uint32_t LengthLeaf(const ScriptString* s, uint32_t) { return s ? s->bytes[0] : 0; }

const BuiltinLeaf kLeaves[] = {
    KOV_LEAF_ROW("ADDR", AddrLeaf, 0),
    KOV_LEAF_ROW("@", AddrLeaf, 0),
    KOV_LEAF_ROW("LENGTH", LengthLeaf, 0),
};

}  // namespace

std::span<const BuiltinLeaf> VariableBuiltinLeaves() { return kLeaves; }
