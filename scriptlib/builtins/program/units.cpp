/*
 * Built-in bodies that look up the current figure and its form, read and write variables by name,
 * load and list units, and reach a few run-time services; each reads its arguments from the
 * BuiltinCall and writes its result back into it. A name holding a blank is resolved through the
 * active script loader and read or written in place by its type code, while any other name goes to
 * the global-variables store. Most bodies answer a missing figure, form or loader with 0, false,
 * -1 or an empty text instead of failing.
 */
#include "scriptlib/builtins/program/units.h"

#include <cstring>
#include <string>

#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "runtime/figures/bitmaploader.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/linkarea.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/builtins/basic/strings.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/builtins/services/speech.h"

namespace {

// ---- the current figure and its form --------------------------------------------

void GetParentName(BuiltinCall& call) {
  // Form, figure and parent must all be present. The result joins the form's name and the parent's
  // name with a backslash, e.g. "Main\Panel1".
  if (!CurrentForm || !CurrentFigure || !CurrentFigure->Parent()) return call.ReturnString("");
  call.ReturnString(CurrentForm->Name() + "\\" + CurrentFigure->Parent()->Name());
}

void GetObjectName(BuiltinCall& call) {
  // This gives the class name of the current figure, not its component name.
  call.ReturnString(CurrentFigure ? CurrentFigure->ClassName() : std::string());
}

void FindObjectName(BuiltinCall& call) {
  if (CurrentForm)
    for (int i = 0; i < CurrentForm->ComponentCount(); ++i) {
      const TComponent* c = CurrentForm->Components(i);
      // The first component whose class name matches the argument, ignoring case, gives its
      // component name. With no match, or with no form, the text is empty.
      if (AnsiSameText(c->ClassName(), call.Str(0))) return call.ReturnString(c->Name());
    }
  call.ReturnString("");
}

void TypeFig(BuiltinCall& call) { call.ReturnInt(CurrentFigure ? CurrentFigure->ObjKind : 0); }

void GetHdleComponent(BuiltinCall& call) {
  // The figure's RunObject pointer is returned cast to a 32-bit integer, or 0 when there is no
  // figure.
  call.ReturnInt(CurrentFigure ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(CurrentFigure->RunObject)) : 0);
}

void GetClientOrigin(BuiltinCall& call) {
  // Without a figure both outputs receive 0. Either output variable may be omitted, and the x
  // coordinate is also the return value.
  TPoint p{0, 0};
  if (CurrentFigure) p = CurrentFigure->ClientOrigin();
  if (auto* x = call.Var<int32_t>(0)) *x = p.x;
  if (auto* y = call.Var<int32_t>(1)) *y = p.y;
  call.ReturnInt(p.x);
}

void ProcessMessagesB(BuiltinCall& call) {
  // The count is read again on each pass. A count of 0 or less pumps no messages.
  for (int32_t i = 0; i < call.Int(0); ++i) Application->ProcessMessages();
}

void OpenBmp(BuiltinCall& call) {
  int32_t width = 0, height = 0;
  HPALETTE palette = 0;
  // Width, height and palette start at 0, so those values reach the script if the loader leaves
  // them untouched. The bitmap and palette handles are handed back as 32-bit integers.
  HBITMAP bitmap = LoadPaletteBitmap(call.Str(0), width, height, palette);
  if (auto* p = call.Var<int32_t>(1)) *p = width;
  if (auto* p = call.Var<int32_t>(2)) *p = height;
  if (auto* p = call.Var<int32_t>(3)) *p = static_cast<int32_t>(palette);
  call.ReturnInt(static_cast<int32_t>(bitmap));
}

// ---- variables by name ------------------------------------------------------------

// "NAME UNIT" names a variable of a loaded unit; a name without a blank one
// of the global-variables store.
const TVarRun* UnitVariable(std::string_view name) {
  ScriptLoader* loader = ActiveScriptLoader();
  // The loader is searched with the upper-cased name.
  return loader ? loader->FindVariable(UpperText(name)) : nullptr;
}

void GetQpuValue(BuiltinCall& call) {
  std::string_view name = call.Str(0);
  // A name without a blank never reaches the loader.
  if (name.find(' ') == std::string_view::npos) return call.ReturnString(GetVarAsText(name));
  const TVarRun* v = UnitVariable(name);
  if (!v || !v->Address) return call.ReturnString("");
  const uint8_t* a = v->Address;
  int32_t i32;
  uint16_t u16;
  // The high bit of the type code is masked off before dispatch. Multi-byte values are copied out
  // with memcpy, which reads them whatever the address's alignment; Boolean reads as "True" for
  // any nonzero byte.
  switch (v->TypeCode & 0x7F) {
    case stBoolean:
      return call.ReturnString(*a ? "True" : "False");
    case stInteger:
      std::memcpy(&i32, a, 4);
      return call.ReturnString(std::to_string(i32));
    case stByte:
      return call.ReturnString(std::to_string(*a));
    case stWord:
      std::memcpy(&u16, a, 2);
      return call.ReturnString(std::to_string(u16));
    case stReal:
      return call.ReturnString(ScriptFloatToStr(LoadScriptReal(a)));
    case stString:
      return call.ReturnString(reinterpret_cast<const ScriptString*>(a)->View());
    default:
      return call.ReturnString("");
  }
}

// Whether the integer that leads the text (blanks, a sign, decimal digits or
// "$"/"x"/"0x" and hexadecimal ones, read as STRTOINT reads them) fits a
// signed 32-bit Integer.
bool LeadingIntegerFits(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  // Blanks only, or no text at all, count as fitting, since there is no integer to overflow.
  if (i == std::string_view::npos) return true;
  bool negative = false;
  if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
  int base = 10;
  // A '$', 'x' or 'X' right after the sign, or a "0x"/"0X" prefix, switches to base 16. For
  // example, "-$80000000" is read as a negative hexadecimal number.
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // The negative limit is one larger than the positive one, so "-2147483648" fits and "2147483648"
  // does not.
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    // OR-ing with 0x20 lowers A-F to a-f for the hexadecimal test. Decimal digits are tested on
    // the raw character.
    const char c = static_cast<char>(s[i] | 0x20);
    const int d = s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = v * base + d;
    // The check runs after every digit, so v never exceeds 16 times the limit plus 15 and cannot
    // overflow 64 bits. The first non-digit ends the scan with the text counted as fitting.
    if (v > limit) return false;
  }
  return true;
}

void SetQpuValue(BuiltinCall& call) {
  std::string_view name = call.Str(0), value = call.Str(1);
  // A name without a blank is set in the global-variables store, which parses the text itself.
  if (name.find(' ') == std::string_view::npos) return SetVarFromText(name, value);
  const TVarRun* v = UnitVariable(name);
  if (!v || !v->Address) return;
  uint8_t* a = v->Address;
  const uint8_t type = v->TypeCode & 0x7F;
  // A number too large for 32 bits would be read up to where it overflows,
  // a value nobody wrote: it changes nothing.
  if ((type == stInteger || type == stByte || type == stWord) && !LeadingIntegerFits(value)) return;
  // With its sign, so that a value GETQPUVALUE gave writes back unchanged.
  const int32_t n = ScriptStrToInt(value);
  // n is parsed once for every type, even where it goes unused. Byte and Word keep only its low 8
  // or 16 bits, so "-1" writes 255 or 65535.
  switch (type) {
    // Only the exact text "True" writes 1; "true" or "1" write 0.
    case stBoolean:
      *a = value == "True" ? 1 : 0;
      break;
    case stInteger:
      std::memcpy(a, &n, 4);
      break;
    case stByte:
      *a = static_cast<uint8_t>(n);
      break;
    case stWord: {
      const uint16_t w = static_cast<uint16_t>(n);
      std::memcpy(a, &w, 2);
      break;
    }
    case stReal:
      StoreScriptReal(a, ScriptStrToFloat(value));
      break;
    case stString:
      // The string is cut to 255 bytes before it is stored.
      reinterpret_cast<ScriptString*>(a)->Set(value.substr(0, 255));
      break;
    default:
      break;
  }
}

void GetQpuAddr(BuiltinCall& call) {
  // The variable's address is returned cast to a 32-bit integer.
  call.ReturnInt(static_cast<int32_t>(reinterpret_cast<uintptr_t>(GetVarAddress(call.Str(0)))));
}
void GetQpuType(BuiltinCall& call) { call.ReturnInt(GetVarType(call.Str(0))); }
void GetProjectDir(BuiltinCall& call) { call.ReturnString(GetProjectFolder()); }

void GetDve(BuiltinCall& call) {
  void* data = nullptr;
  const bool found = FindLinkEntry(call.Str(0), data);
  // The output variable receives the entry's address when the entry is found, else 0. The result
  // says whether it was found.
  if (auto* p = call.Var<int32_t>(1)) *p = found ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(data)) : 0;
  call.ReturnBool(found);
}

// ---- loaded units --------------------------------------------------------------------

void QpLoad(BuiltinCall& call) {
  ScriptLoader* loader = ActiveScriptLoader();
  if (!loader) return call.ReturnBool(false);
  const std::string name(call.Str(0));
  loader->LoadQpuFile(name);
  // A unit that opened but failed to link is no success for the script.
  const bool ok = loader->LoaderLastError.empty();
  // Only a unit that loaded without error is marked LoadedByScript. GETPROGNAME uses that mark to
  // leave off the "***SYSTEM***" prefix.
  if (TProgRun* p = ok ? loader->FindProgram(name) : nullptr) p->LoadedByScript = 1;
  call.ReturnBool(ok);
}

void QpUnload(BuiltinCall& call) {
  ScriptLoader* loader = ActiveScriptLoader();
  TProgRun* p = loader ? loader->FindProgram(call.Str(0)) : nullptr;
  // The result is -1 when there is no loader, the unit is unknown or UnitInUse reports it in use;
  // otherwise it is QPUNLOAD's own result.
  if (!p || loader->UnitInUse(p)) return call.ReturnInt(-1);
  call.ReturnInt(loader->QPUNLOAD(call.Str(0)));
}

void GetProgName(BuiltinCall& call) {
  ScriptLoader* loader = ActiveScriptLoader();
  const int32_t i = call.Int(0);
  // ProgRunList is indexed from 0. An out-of-range index, or no loader, gives an empty text.
  if (!loader || i < 0 || static_cast<size_t>(i) >= loader->ProgRunList.size()) return call.ReturnString("");
  const TProgRun& p = *loader->ProgRunList[static_cast<size_t>(i)];
  // A unit not marked by QPLOAD is prefixed, e.g. a unit named CORE reads "***SYSTEM***CORE".
  call.ReturnString((p.LoadedByScript ? "" : "***SYSTEM***") + p.Name);
}

// Nothing in the system switches the profiler on.
void GetChrono(BuiltinCall& call) { call.ReturnReal(0); }
void ProfilerAdd(BuiltinCall& call) { call.ReturnBool(false); }

// The text is passed straight to SpeakText, and nothing is returned.
void Parle(BuiltinCall& call) { SpeakText(call.Str(0)); }

const FigureBuiltinBody kBodies[] = {
    {"GETPARENTNAME", GetParentName},
    {"GETOBJECTNAME", GetObjectName},
    {"FINDOBJECTNAME", FindObjectName},
    {"TYPEFIG", TypeFig},
    {"GETHDLECOMPONENT", GetHdleComponent},
    {"GETCLIENTORIGIN", GetClientOrigin},
    {"PROCESSMESSAGES", ProcessMessagesB},
    {"OPENBMP", OpenBmp},
    {"GETQPUVALUE", GetQpuValue},
    {"SETQPUVALUE", SetQpuValue},
    {"GETQPUADDR", GetQpuAddr},
    {"GETQPUTYPE", GetQpuType},
    {"GETPROJECTDIR", GetProjectDir},
    {"GETDVE", GetDve},
    {"QPLOAD", QpLoad},
    {"QPUNLOAD", QpUnload},
    {"GETPROGNAME", GetProgName},
    {"GETCHRONO", GetChrono},
    {"PROFILERADD", ProfilerAdd},
    {"PARLE", Parle},
};

}  // namespace

std::span<const FigureBuiltinBody> UnitBuiltinBodies() { return kBodies; }
