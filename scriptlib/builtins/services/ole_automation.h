// Automation of hosted controls. This machine has no control host, so the
// routines answer as the no-host case does; a host plugs in through
// SetOcxHostFinder (tests install a fake). Results reach the script as
// handles of three Variants kept per routine, each call overwriting its own.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OleVariant {
  // The automation type numbers.
  enum Type : uint16_t {
    Empty = 0, Int16 = 2, Int32 = 3, Single = 4, Double = 5, Currency = 6,
    String = 8, Boolean = 11, Int8 = 16, UInt32 = 19, Pointer = 26,
  };
  Type type = Empty;
  int64_t integer = 0;  // ordinal types and pointers; currency in ten-thousandths
  double real = 0;      // Single and Double
  std::string text;
};

// The Variant type of a result slot for a script type code (bit 7 ignored);
// Empty when the result has no slot.
OleVariant::Type VariantTypeOfCode(uint8_t code);

enum class OleInvoke { Method, PropertyRead, PropertyWrite, MethodOrRead };

class OcxHost {
 public:
  virtual ~OcxHost() = default;
  // The dispatch call with the arguments in the order written; 0 on
  // success, else the failure code.
  virtual int32_t Invoke(int32_t id, OleInvoke how, std::span<const OleVariant> args, OleVariant* result) = 0;
};

// Finds the host of a call; none on this machine.
using OcxHostFinder = OcxHost* (*)();
void SetOcxHostFinder(OcxHostFinder finder);
// The host of a call, null when there is none.
OcxHost* FindOcxHost();

// The routines whose results reach the script as a Variant's handle.
enum class OleResult { DispFunc, InvokeRead, GetProp };
// Overwrites the routine's Variant and gives its handle, the same each time.
uint32_t SetOleResult(OleResult routine, OleVariant value);
// The Variant behind a handle a routine gave; null for 0; any other number
// throws "Invalid variant handle".
const OleVariant* ScriptVariant(uint32_t handle);

// A Variant's value as the script type `to` names (for the error text); a
// value that does not convert, or an integer out of range, throws.
double VariantAsReal(const OleVariant& v, const char* to);
int64_t VariantAsInteger(const OleVariant& v, const char* to);
std::string VariantAsText(const OleVariant& v);
bool VariantAsBoolean(const OleVariant& v);

// The items of a script's open list as Variants, in the order written; of
// more than 64 items only the last 64.
std::vector<OleVariant> OpenListVariants(uint32_t address, uint32_t highestIndex);

// The message a failed property write shows, "" for an unknown code.
std::string_view PropertyWriteErrorText(int32_t code);
