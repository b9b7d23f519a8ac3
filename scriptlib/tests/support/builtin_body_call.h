// Calls a registered routine's body as the call gate does, with the
// arguments already decoded into their slots; a leaf, which has no body,
// through its entry with the arguments in the slots its row plans.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "scriptlib/core/registration.h"

struct BuiltinBodyCall {
  explicit BuiltinBodyCall(const char* name) {
    call.row = FindBuiltinRoutine(name);
    EXPECT_TRUE(call.row && call.row->built) << name;
    call.stringResult = &result;
  }
  BuiltinBodyCall& Str(int i, const char* s) {
    strings[i] = s;
    return Ref(i, &strings[i]);
  }
  // Signed or unsigned: the slot holds the low 32 bits either way.
  BuiltinBodyCall& Int(int i, int64_t v) {
    call.args[i].value = static_cast<uint32_t>(v);
    return *this;
  }
  BuiltinBodyCall& Ref(int i, void* p) { return Int(i, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))); }
  BuiltinBodyCall& Real(int i, long double v) {
    call.args[i].real = v;
    return *this;
  }
  BuiltinBodyCall& Run() {
    if (call.row && call.row->leaf) RunLeaf();
    else if (call.row) call.row->body(call);
    return *this;
  }
  void RunLeaf();
  BuiltinCall call;
  ScriptString strings[kMaxBuiltinParams];
  ScriptString result;
};
