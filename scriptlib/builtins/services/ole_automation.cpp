/*
 * Converts between script values and automation Variants and hands automation results to scripts
 * as handles. Three fixed Variants sit in a handle table built on first use: SetOleResult
 * overwrites the routine's Variant and returns its unchanging handle, and ScriptVariant maps a
 * handle back to it. The VariantAs functions turn a Variant into a real, an integer, text or a
 * boolean, throwing when a value does not convert. OpenListVariants reads a script's open list
 * from memory, and the host finder is a single global that FindOcxHost calls.
 */
#include "scriptlib/builtins/services/ole_automation.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <strings.h>

#include "runtime/stores/sysvars.h"
#include "scriptlib/core/handle_kinds.h"

namespace {

OcxHostFinder g_finder = nullptr;

// One Variant per routine that hands out handles; the handle stays the same
// and each call overwrites the value behind it.
struct RoutineVariants {
  // Members are built in declaration order: the table first, then the three Variants, and only
  // then the handles, which take their addresses.
  kov::HandleTable<OleVariant> table{kOleVariantHandles};
  OleVariant dispFunc, invokeRead, getProp;
  uint32_t dispFuncHandle = table.Add(&dispFunc);
  uint32_t invokeReadHandle = table.Add(&invokeRead);
  uint32_t getPropHandle = table.Add(&getProp);
};

RoutineVariants& Variants() {
  static RoutineVariants v;
  return v;
}

const char* TypeName(OleVariant::Type t) {
  switch (t) {
    case OleVariant::Empty: return "Empty";
    case OleVariant::Int16: return "Smallint";
    case OleVariant::Int32: return "Integer";
    case OleVariant::Single: return "Single";
    case OleVariant::Double: return "Double";
    case OleVariant::Currency: return "Currency";
    case OleVariant::String: return "String";
    case OleVariant::Boolean: return "Boolean";
    case OleVariant::Int8: return "ShortInt";
    case OleVariant::UInt32: return "LongWord";
    case OleVariant::Pointer: return "Pointer";
  }
  // A type number outside the enumerators falls through to "Unknown".
  return "Unknown";
}

[[noreturn]] void CannotConvert(const OleVariant& v, const char* to) {
  throw std::runtime_error(std::string("Could not convert variant of type (") + TypeName(v.type) +
                           ") into type (" + to + ")");
}

// Blanks are allowed around the number but nothing else: " 3.5 " gives 3.5, while "3.5x", "", an
// out-of-range value, infinity and NaN all fail.
bool ParseReal(const std::string& text, double& out) {
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  if (!*s) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s, &end);
  while (*end == ' ') ++end;
  return *end == 0 && errno == 0 && std::isfinite(out);
}

}  // namespace

OleVariant::Type VariantTypeOfCode(uint8_t code) {
  // Bit 7 is masked off, so 0x88 and 0x08 both give String.
  switch (code & 0x7F) {
    case 3: return OleVariant::Boolean;
    case 4: return OleVariant::Int32;
    case 7: return OleVariant::Int8;
    case 8: return OleVariant::String;
    case 15: return OleVariant::Currency;
    case 19: return OleVariant::Pointer;
    case 20: return OleVariant::Int16;
    case 23: return OleVariant::UInt32;
    case 24: return OleVariant::Single;
    case 25: return OleVariant::Double;
    default: return OleVariant::Empty;
  }
}

std::vector<OleVariant> OpenListVariants(uint32_t address, uint32_t highestIndex) {
  // An empty list travels with -1 as its highest index.
  if (address == 0 || highestIndex == 0xFFFFFFFFu) return {};
  const uint32_t count = highestIndex + 1;
  // Only the last 64 items are kept: highestIndex 99 gives count 100 and items 36 to 99.
  const uint32_t first = count > 64 ? count - 64 : 0;
  std::vector<OleVariant> out;
  for (uint32_t i = first; i < count; ++i) {
    // 8 bytes an item: the value or its address, then the kind byte.
    const auto* item = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address)) + 8 * i;
    uint32_t value;
    std::memcpy(&value, item, 4);
    const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
    OleVariant v;
    switch (item[4]) {
      case 0: v.type = OleVariant::Int32; v.integer = static_cast<int32_t>(value); break;
      case 1: v.type = OleVariant::Boolean; v.integer = (value & 0xFF) != 0; break;
      // Kind 2 holds one character in the value's low byte.
      case 2: v.type = OleVariant::String; v.text = std::string(1, static_cast<char>(value)); break;
      case 3: {
        long double r;
        std::memcpy(&r, at, 10);
        v.type = OleVariant::Double;
        v.real = static_cast<double>(r);
        break;
      }
      case 4: v.type = OleVariant::String; v.text = std::string(static_cast<const ScriptString*>(at)->View()); break;
      case 17: v.type = OleVariant::Int32; v.integer = static_cast<uint16_t>(value); break;
      case 18: {
        float f;
        std::memcpy(&f, &value, 4);
        v.type = OleVariant::Single;
        v.real = f;
        break;
      }
      default: break;  // no Variant for other kinds
    }
    // Kinds with no Variant still add an Empty item, so later items keep their positions.
    out.push_back(std::move(v));
  }
  return out;
}

void SetOcxHostFinder(OcxHostFinder finder) { g_finder = finder; }

std::string_view PropertyWriteErrorText(int32_t code) {
  struct Row {
    uint32_t code;
    std::string_view text;
  };
  static constexpr Row kTexts[] = {
      {0x80020001, "The interface identifier passed in riid is not IID_NULL"},
      {0x80020003, "The requested member does not exist, or the call to Invoke tried to set the value of a read-only property"},
      {0x80020004, "One of the parameter DISPIDs does not correspond to a parameter on the method. In this case, puArgErr should be set to the first argument that contains the error"},
      {0x80020005, "One or more of the arguments could not be coerced. The index within rgVarg of the first parameter with the incorrect type is returned in the puArgErr parameter"},
      {0x80020007, "This implementation of IDispatch does not support named arguments"},
      {0x80020008, "One of the arguments in rgVarg is not a valid Variant type"},
      {0x80020009, "OLE Error"},
      {0x8002000A, "One of the arguments in rgVarg could not be coerced to the specified type"},
      {0x8002000C, "The member being invoked interprets string arguments according to the LCID, and the LCID is not recognized. If the LCID is not needed to interpret arguments, this error should not be returned"},
      {0x8002000E, "The number of elements provided to DISPPARAMS is different from the number of arguments accepted by the method or property"},
      {0x8002000F, "A required parameter was omitted"},
  };
  for (const Row& r : kTexts)
    if (r.code == static_cast<uint32_t>(code)) return r.text;
  return "";
}

OcxHost* FindOcxHost() { return g_finder ? g_finder() : nullptr; }

const OleVariant* ScriptVariant(uint32_t handle) {
  // Handle 0 means no Variant and never reaches the table.
  if (handle == 0) return nullptr;
  const OleVariant* v = Variants().table.Get(handle);
  if (!v) throw std::runtime_error("Invalid variant handle");
  return v;
}

uint32_t SetOleResult(OleResult routine, OleVariant value) {
  RoutineVariants& v = Variants();
  switch (routine) {
    case OleResult::DispFunc: v.dispFunc = std::move(value); return v.dispFuncHandle;
    case OleResult::InvokeRead: v.invokeRead = std::move(value); return v.invokeReadHandle;
    // GetProp continues after the switch, as does a value outside the enumerators, so both write
    // the GetProp Variant.
    case OleResult::GetProp: break;
  }
  v.getProp = std::move(value);
  return v.getPropHandle;
}

double VariantAsReal(const OleVariant& v, const char* to) {
  switch (v.type) {
    case OleVariant::Empty: return 0;
    case OleVariant::Single:
    case OleVariant::Double: return v.real;
    // Currency holds ten-thousandths: 12345 gives 1.2345.
    case OleVariant::Currency: return static_cast<double>(v.integer) / 10000.0;
    // True converts to -1, not 1.
    case OleVariant::Boolean: return v.integer ? -1 : 0;
    case OleVariant::String: {
      double d;
      if (!ParseReal(v.text, d)) CannotConvert(v, to);
      return d;
    }
    // Int8, Int16, Int32, UInt32 and Pointer all use the integer field.
    default: return static_cast<double>(v.integer);
  }
}

int64_t VariantAsInteger(const OleVariant& v, const char* to) {
  if (v.type != OleVariant::Single && v.type != OleVariant::Double && v.type != OleVariant::Currency &&
      v.type != OleVariant::String)
    return v.type == OleVariant::Boolean ? (v.integer ? -1 : 0) : v.integer;
  const double r = std::nearbyint(VariantAsReal(v, to));  // ties to even, as the platform rounds
  // The range covers both signed and unsigned 32-bit values: 4294967295.4 rounds to 4294967295 and
  // passes, 4294967296 throws; 2.5 gives 2 and 3.5 gives 4.
  if (r < -2147483648.0 || r > 4294967295.0) throw std::runtime_error("Arithmetic overflow");
  return static_cast<int64_t>(r);
}

std::string VariantAsText(const OleVariant& v) {
  char buf[40];
  switch (v.type) {
    case OleVariant::Empty: return "";
    // String values are cut to 255 characters.
    case OleVariant::String: return v.text.substr(0, 255);
    case OleVariant::Boolean: return v.integer ? "True" : "False";
    case OleVariant::Single: std::snprintf(buf, sizeof buf, "%.7g", v.real); return buf;
    case OleVariant::Double: std::snprintf(buf, sizeof buf, "%.15g", v.real); return buf;
    // Currency is shown with at most four significant digits, e.g. 25000 as "2.5".
    case OleVariant::Currency: std::snprintf(buf, sizeof buf, "%.4g", VariantAsReal(v, "String")); return buf;
    default: return std::to_string(v.integer);
  }
}

bool VariantAsBoolean(const OleVariant& v) {
  if (v.type == OleVariant::String) {
    // "true" and "false" match in any case; any other string must parse as a number, so "0" is
    // false and "abc" throws naming Boolean.
    if (strcasecmp(v.text.c_str(), "true") == 0) return true;
    if (strcasecmp(v.text.c_str(), "false") == 0) return false;
  }
  return VariantAsReal(v, "Boolean") != 0;
}

