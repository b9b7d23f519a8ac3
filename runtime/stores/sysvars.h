// Script type codes, the script's storage types, and the run time's system
// variables: plain globals that compiled units read and write directly through
// the addresses handed to the registration of built-ins.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The one-byte type code shared by the compiler, the loader, the
// global-variables store and the registration of built-ins.
enum ScriptTypeCode : uint8_t {
  stRealConst = 0,
  stIntConst = 1,
  stStringConst = 2,
  stBoolean = 3,
  stInteger = 4,
  stReal = 5,
  stChar = 6,
  stByte = 7,
  stString = 9,
  stArray = 10,
  stPending = 14,  // a declaration still being read
  stObject = 16,
  stIntBool = 17,
  stNone = 18,
  stUntyped = 19,
  stWord = 20,
  stRecordDecl = 21,
  stRecord = 22,
  stColor = 23,
  stSingle = 24,
  stDouble = 25,
  stOpenParams = 26,
};

using ScriptBool = uint8_t;

// A Real as compiled code stores it: the 80-bit x87 extended value in exactly
// 10 bytes (a long double takes 12 here, so it is never the storage type).
struct ScriptReal {
  uint8_t bytes[10] = {};

  ScriptReal() = default;
  ScriptReal(long double v) { Set(v); }  // NOLINT: reads like a number
  long double Get() const {
    long double v = 0;
    std::memcpy(&v, bytes, sizeof bytes);
    return v;
  }
  void Set(long double v) { std::memcpy(bytes, &v, sizeof bytes); }
  ScriptReal& operator=(long double v) {
    Set(v);
    return *this;
  }
};
static_assert(sizeof(ScriptReal) == 10 && alignof(ScriptReal) == 1);

// A String: a length byte and up to 255 characters in a 256-byte slot.
struct ScriptString {
  uint8_t bytes[256] = {};

  std::string_view View() const { return {reinterpret_cast<const char*>(bytes + 1), bytes[0]}; }
  std::string Str() const { return std::string(View()); }
  // Longer texts are cut to 255 characters.
  void Set(std::string_view s) {
    size_t n = s.size() < 255 ? s.size() : 255;
    bytes[0] = static_cast<uint8_t>(n);
    std::memcpy(bytes + 1, s.data(), n);
  }
  ScriptString& operator=(std::string_view s) {
    Set(s);
    return *this;
  }
};
static_assert(sizeof(ScriptString) == 256);

// Reads and writes a Real at an address that compiled code handed over.
inline long double LoadScriptReal(const void* p) {
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}
inline void StoreScriptReal(void* p, long double v) { std::memcpy(p, &v, 10); }

// The record a trend fills before it calls a script's paint routine for a
// point. Compiled code reads the fields by offset from PAINTSTRUCT.
#pragma pack(push, 1)
struct TrendPaintRecord {
  int32_t DC = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Color = 0;
  int32_t OriginX = 0;
  int32_t OriginY = 0;
  int32_t LastX = 0;
  int32_t LastY = 0;
  int32_t Pen = 0;
  ScriptReal Value;
  ScriptReal LastValue;
  int32_t Canvas = 0;  // 0 on screen; the printer canvas when printing
  uint8_t FirstPoint = 0;
  uint8_t LastPoint = 0;
};
#pragma pack(pop)
static_assert(sizeof(TrendPaintRecord) == 62);
static_assert(offsetof(TrendPaintRecord, Pen) == 32 && offsetof(TrendPaintRecord, Value) == 36 &&
              offsetof(TrendPaintRecord, LastValue) == 46 && offsetof(TrendPaintRecord, Canvas) == 56 &&
              offsetof(TrendPaintRecord, FirstPoint) == 60 && offsetof(TrendPaintRecord, LastPoint) == 61);

// The screen run time's system variables. Fields carry the names under which
// scripts reach them; storage widths are the script types' own.
struct TSystemVariables {
  // Cycle and events.
  ScriptBool START_SCEN = 0;
  ScriptBool END_SCEN = 0;
  ScriptBool EVENTAPP = 1;
  // Registered as Byte, but the cycle stores the tick as a 32-bit value, so
  // the slot is 4 bytes; a script reading it as a byte sees the low byte.
  uint32_t BT100 = 1;
  uint32_t BT_500 = 1;
  int32_t SCANFORMS = 0;
  int32_t RUNUSERPROG = 0;
  // Menus.
  uint16_t MENUID = 0;
  ScriptString WINMENU;
  // Mouse and keys.
  int32_t XMOUSE = 0;
  int32_t YMOUSE = 0;
  int32_t XMOUSEGRID = 8;  // the snap grid of MOVEFIG
  int32_t YMOUSEGRID = 8;
  ScriptBool LBUTTONDOWN = 0;
  ScriptBool LBUTTONUP = 0;
  ScriptBool RBUTTONDOWN = 0;
  ScriptBool RBUTTONUP = 0;
  ScriptBool DBCLICK = 0;
  ScriptBool SHIFTACTIVED = 0;
  ScriptBool CTRLACTIVED = 0;
  ScriptBool ALTACTIVED = 0;
  ScriptString DRAGFROM;
  // Date and time snapshot.
  ScriptReal CDATE;
  ScriptReal CTIME;
  ScriptString SCDATE;
  ScriptString SCTIME;
  uint16_t CYEAR = 0;
  uint8_t CMONTH = 0;
  uint8_t CDAY = 0;
  uint8_t CHOUR = 0;
  uint8_t CMIN = 0;
  uint8_t CSEC = 0;
  uint8_t CHSEC = 0;
  // Screen appearance, set by WINDOWVALID.
  ScriptBool WINAPPARITION = 0;
  ScriptBool WINDISPARITION = 0;
  // Trend paint record; registered as an Integer at its address (its DC).
  TrendPaintRecord PAINTSTRUCT;
  // Translation and global variables.
  ScriptBool DOTRANSLATE = 1;
  int32_t NUMLANG = 1;
  int32_t GLOBVARSIZE = 0;
  int32_t BASEGLOBVARS = 0;
  // Device changes, registered by the basic library.
  int32_t USBCHANGE = 0;
  ScriptString DRIVECHANGE;
  // General-purpose variables shared by all units and screens.
  int32_t INT_SYS[10] = {};
  ScriptReal REAL_SYS[10];
  ScriptBool BOOL_SYS[10] = {};
  ScriptString STR_SYS[10];
};

extern TSystemVariables SystemVars;

// INT_SYS10 holding this value makes the shift trend print each point as wide
// as the horizontal print scale.
inline constexpr int32_t kIntSys10WidePrint = 43588;

// Puts every system variable back to its start value.
void ResetSystemVariables();

struct SystemVariableInfo {
  std::string name;
  uint8_t typeCode;
  void* address;
  uint32_t size;  // bytes of storage at the address
};

// Every system variable that the run time stores, by name; the registration
// of built-ins takes names, type codes and addresses from here.
const std::vector<SystemVariableInfo>& RuntimeSystemVariables();
// The entry of that name (upper case), or null.
const SystemVariableInfo* FindRuntimeSystemVariable(std::string_view name);
