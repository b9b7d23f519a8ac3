// Bodies made from a plain function: each template decodes the arguments of
// one signature, calls the function and hands back its result, so that a
// built-in family's table names the function and the signature only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "scriptlib/core/builtin_call.h"

namespace body {

// Procedures and functions without arguments.
template <void (*F)()>
void Proc0(BuiltinCall&) {
  F();
}
template <bool (*F)()>
void Bool0(BuiltinCall& call) {
  call.ReturnBool(F());
}
template <int32_t (*F)()>
void Int0(BuiltinCall& call) {
  call.ReturnInt(F());
}
// One Integer argument.
template <void (*F)(int32_t)>
void ProcInt(BuiltinCall& call) {
  F(call.Int(0));
}
template <int32_t (*F)(int32_t)>
void IntInt(BuiltinCall& call) {
  call.ReturnInt(F(call.Int(0)));
}
template <bool (*F)(int32_t)>
void BoolInt(BuiltinCall& call) {
  call.ReturnBool(F(call.Int(0)));
}
template <void (*F)(int32_t, int32_t)>
void ProcInt2(BuiltinCall& call) {
  F(call.Int(0), call.Int(1));
}
template <bool (*F)(int32_t, int32_t)>
void BoolInt2(BuiltinCall& call) {
  call.ReturnBool(F(call.Int(0), call.Int(1)));
}
template <void (*F)(bool)>
void ProcBool(BuiltinCall& call) {
  F(call.Bool(0));
}
template <void (*F)(std::string_view)>
void ProcStr(BuiltinCall& call) {
  F(call.Str(0));
}
template <std::string (*F)()>
void Str0(BuiltinCall& call) {
  call.ReturnString(F());
}
template <void (*F)(int32_t, int32_t, int32_t)>
void ProcInt3(BuiltinCall& call) {
  F(call.Int(0), call.Int(1), call.Int(2));
}
template <int32_t (*F)(int32_t, int32_t)>
void IntInt2(BuiltinCall& call) {
  call.ReturnInt(F(call.Int(0), call.Int(1)));
}

}  // namespace body
