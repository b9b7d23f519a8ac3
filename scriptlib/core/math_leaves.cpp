/*
 * Maps a math routine's name to the entry of a leaf routine declared here with C linkage, and
 * supplies the bodies of two built-ins, GetSunrise and GetSunSet. Each built-in takes two reals,
 * passes them to TSunTime::SetPlace, and returns that sun event's local time as a real.
 */
#include "scriptlib/core/math_leaves.h"

#include "platform/system/suntime.h"

// Hidden visibility keeps the leaf symbols out of the shared object's exported names.
#define KOV_HIDDEN __attribute__((visibility("hidden")))

extern "C" {
#define KOV_MATH_LEAF(n) KOV_HIDDEN void kov_math_##n();
KOV_MATH_LEAF(COS) KOV_MATH_LEAF(SIN) KOV_MATH_LEAF(EXP) KOV_MATH_LEAF(INT) KOV_MATH_LEAF(FRAC) KOV_MATH_LEAF(TRUNC)
KOV_MATH_LEAF(DEGTORAD) KOV_MATH_LEAF(ABS) KOV_MATH_LEAF(ARCTAN) KOV_MATH_LEAF(LN) KOV_MATH_LEAF(SQR) KOV_MATH_LEAF(SQRT)
#undef KOV_MATH_LEAF
}

RoutineEntry MathLeafEntry(std::string_view name) {
  struct Leaf {
    std::string_view name;
    void (*code)();
  };
  static const Leaf kLeaves[] = {
      {"COS", kov_math_COS},     {"SIN", kov_math_SIN},           {"EXP", kov_math_EXP},
      {"INT", kov_math_INT},     {"FRAC", kov_math_FRAC},         {"TRUNC", kov_math_TRUNC},
      {"DEGTORAD", kov_math_DEGTORAD}, {"ABS", kov_math_ABS},     {"ARCTAN", kov_math_ARCTAN},
      {"LN", kov_math_LN},       {"SQR", kov_math_SQR},           {"SQRT", kov_math_SQRT},
  };
  // Linear search by exact, case-sensitive match: "cos" gives null, as does any unlisted name.
  for (const Leaf& l : kLeaves)
    if (l.name == name) return reinterpret_cast<RoutineEntry>(l.code);
  return nullptr;
}

namespace {

void SunEventBuiltin(BuiltinCall& call, SunEvent event) {
  TSunTime sun;
  sun.SetPlace(static_cast<double>(call.Real(0)), static_cast<double>(call.Real(1)));
  call.ReturnReal(static_cast<double>(sun.EventLocal(event)));
}

void GetSunrise(BuiltinCall& call) { SunEventBuiltin(call, SunEvent::Rise); }
void GetSunSet(BuiltinCall& call) { SunEventBuiltin(call, SunEvent::Set); }

// Static storage, so the span that SunBuiltinBodies returns never dangles.
const FigureBuiltinBody kBodies[] = {
    {"GetSunrise", GetSunrise},
    {"GetSunSet", GetSunSet},
};

}  // namespace

std::span<const FigureBuiltinBody> SunBuiltinBodies() { return kBodies; }
