// Bit tests on integers and word and byte extraction: SETBIT, RESETBIT,
// FIXBIT, TESTBIT, NOT, LOWORD, HIWORD, LO and HI, all leaves.
#pragma once
#include <span>

#include "scriptlib/builtins/figure_builtins.h"

std::span<const BuiltinLeaf> BitwiseBuiltinLeaves();
