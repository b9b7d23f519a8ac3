/*
 * Provides the bodies for the scripts' OLE automation routines. The conversions turn a Variant
 * found from the script value into text, a boolean or a number, cutting integers to byte or word
 * width. Property reads and method calls go to the OCX host from FindOcxHost. Read results are
 * stored by SetOleResult in the routine's slot, and its handle is returned. Without a host, reads
 * and calls answer 0 and property writes do nothing.
 */
#include "scriptlib/builtins/objects/ole.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls/dialogs.h"
#include "scriptlib/builtins/services/ole_automation.h"

namespace {

void Vt2Str(BuiltinCall& call) {
  // A script value that maps to no Variant gives an empty string.
  const OleVariant* v = ScriptVariant(call.args[0].value);
  call.ReturnString(v ? VariantAsText(*v) : "");
}
void Vt2Boolean(BuiltinCall& call) {
  const OleVariant* v = ScriptVariant(call.args[0].value);
  call.ReturnBool(v && VariantAsBoolean(*v));
}
void Vt2Byte(BuiltinCall& call) {
  const OleVariant* v = ScriptVariant(call.args[0].value);
  // Cut to 8 bits, so 300 becomes 44; VariantAsInteger is given the target type's name.
  call.ReturnInt(v ? static_cast<uint8_t>(VariantAsInteger(*v, "Byte")) : 0);
}
void Vt2Word(BuiltinCall& call) {
  const OleVariant* v = ScriptVariant(call.args[0].value);
  // Cut to 16 bits, so 70000 becomes 4464.
  call.ReturnInt(v ? static_cast<uint16_t>(VariantAsInteger(*v, "Word")) : 0);
}
void Vt2Integer(BuiltinCall& call) {
  const OleVariant* v = ScriptVariant(call.args[0].value);
  call.ReturnInt(v ? static_cast<int32_t>(VariantAsInteger(*v, "Integer")) : 0);
}
void Vt2Real(BuiltinCall& call) {
  const OleVariant* v = ScriptVariant(call.args[0].value);
  call.ReturnReal(v ? VariantAsReal(*v, "Double") : 0);
}

std::vector<OleVariant> ListArgument(const BuiltinCall& call, int i) {
  // The argument's value and extra together describe an open list, which is turned into Variants
  // for the call.
  return OpenListVariants(call.args[i].value, call.args[i].extra);
}

// Result of a read: the routine's Variant, overwritten, and its handle.
void Read(BuiltinCall& call, std::span<const OleVariant> args, OleResult routine) {
  OcxHost* host = FindOcxHost();
  if (!host) {
    call.ReturnInt(0);
    return;
  }
  OleVariant value;
  // Invoke answers 0 on success; on failure an empty Variant is stored in place of the value.
  const bool read = host->Invoke(call.Int(0), OleInvoke::PropertyRead, args, &value) == 0;
  call.ReturnInt(static_cast<int32_t>(SetOleResult(routine, read ? value : OleVariant{})));
}

void GetPropId(BuiltinCall& call) { Read(call, {}, OleResult::GetProp); }
void InvokeAppletR(BuiltinCall& call) { Read(call, ListArgument(call, 1), OleResult::InvokeRead); }

void InvokeAppletW(BuiltinCall& call) {
  // The method's result is not kept, and 0 is returned with or without a host.
  if (OcxHost* host = FindOcxHost()) host->Invoke(call.Int(0), OleInvoke::Method, ListArgument(call, 1), nullptr);
  call.ReturnInt(0);
}

void SetPropId(BuiltinCall& call) {
  OcxHost* host = FindOcxHost();
  if (!host) return;
  const std::vector<OleVariant> args = ListArgument(call, 1);
  // With no values, the member is invoked as a method or read and the result is dropped.
  if (args.empty()) {
    OleVariant ignored;
    host->Invoke(call.Int(0), OleInvoke::MethodOrRead, args, &ignored);
    return;
  }
  // Otherwise the values are written as a property; a non-zero code shows PropertyWriteErrorText
  // in a message box.
  const int32_t code = host->Invoke(call.Int(0), OleInvoke::PropertyWrite, args, nullptr);
  if (code != 0) MessageBox(0, PropertyWriteErrorText(code), "Error", 0);
}

// Calling a method by its place in an interface's table needs a real control.
void DispFunc(BuiltinCall& call) {
  // Resets the DispFunc slot to an empty Variant and returns 0, whatever the arguments.
  SetOleResult(OleResult::DispFunc, {});
  call.ReturnInt(0);
}

// SAVEPROPOCX and LOADPROPOCX accept their arguments and do nothing.
void NoHost(BuiltinCall&) {}
// OCXGETCLASSNAME always answers an empty string.
void EmptyClassName(BuiltinCall& call) { call.ReturnString(""); }

// VT2DOUBLE and VT2REAL share one body.
const FigureBuiltinBody kBodies[] = {
    {"OCXGETCLASSNAME", EmptyClassName}, {"DISPFUNC", DispFunc},
    {"INVOKEAPPLETW", InvokeAppletW},    {"INVOKEAPPLETR", InvokeAppletR},
    {"GETPROPID", GetPropId},            {"SETPROPID", SetPropId},
    {"VT2DOUBLE", Vt2Real},              {"VT2REAL", Vt2Real},
    {"VT2INTEGER", Vt2Integer},          {"VT2WORD", Vt2Word},
    {"VT2BYTE", Vt2Byte},                {"VT2BOOLEAN", Vt2Boolean},
    {"VT2STR", Vt2Str},                  {"SAVEPROPOCX", NoHost},
    {"LOADPROPOCX", NoHost},
};

}  // namespace

std::span<const FigureBuiltinBody> OleBuiltinBodies() { return kBodies; }
