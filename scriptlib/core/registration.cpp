#include "scriptlib/core/registration.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scriptlib/core/builtin_rows.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/math_leaves.h"
#include "scriptlib/core/task_list.h"

namespace {

using builtin_rows::RowSource;

uint8_t TypeNameCode(std::string_view t) {
  struct Name {
    std::string_view text;
    uint8_t code;
  };
  static constexpr Name kNames[] = {
      {"Boolean", stBoolean}, {"Integer", stInteger}, {"Real", stReal},
      {"Char", stChar},       {"Byte", stByte},       {"String", stString},
      {"IntBool", stIntBool}, {"untyped", stUntyped}, {"Word", stWord},
      {"Single", stSingle},   {"Double", stDouble},   {"OpenParams", stOpenParams},
  };
  for (const Name& n : kNames)
    if (n.text == t) return n.code;
  return stNone;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The table is code: a row that does not parse is a build fault, found by
// the first registration of any test.
[[noreturn]] void BadRow(const RowSource& r, const char* why) {
  std::fprintf(stderr, "registration row %s: %s\n", r.name, why);
  std::abort();
}

BuiltinRoutine ParseRow(const RowSource& src) {
  BuiltinRoutine r;
  r.name = src.name;
  r.kind = src.kind;
  r.resultType = src.result ? TypeNameCode(src.result) : uint8_t{stNone};
  if (src.result && r.resultType == stNone) BadRow(src, "unknown result type");
  std::string_view rest = src.params;
  while (!Trim(rest).empty()) {
    size_t semi = rest.find(';');
    std::string_view group = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    size_t colon = group.rfind(':');
    if (colon == std::string_view::npos) BadRow(src, "parameter without type");
    uint8_t type = TypeNameCode(Trim(group.substr(colon + 1)));
    if (type == stNone) BadRow(src, "unknown parameter type");
    std::string_view names = Trim(group.substr(0, colon));
    uint8_t byValue = 1;
    if (names.starts_with("var ")) {
      byValue = 0;
      names = Trim(names.substr(4));
    }
    while (!names.empty()) {
      size_t comma = names.find(',');
      if (r.paramCount == kMaxBuiltinParams) BadRow(src, "too many parameters");
      BuiltinParam& p = r.params[r.paramCount++];
      p.byValue = byValue;
      p.typeCode = type;
      p.name = Trim(names.substr(0, comma));
      names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
    }
  }
  for (int i = 0; i < r.paramCount; ++i) {
    r.byValue[i] = r.params[i].byValue;
    r.typeCodes[i] = r.params[i].typeCode;
    r.paramNames[i] = r.params[i].name;
  }
  return r;
}

// Integer results whose "not found" value is not 0.
const std::pair<std::string_view, int32_t> kNotFound[] = {
    {"QPUNLOAD", -1},     {"GETTASK", 4},           {"ADDSTRING", -1},
    {"INSERTSTRING", -1}, {"SETSELSTRING", -1},     {"TREEGETSELECTEDITEM", -1},
    {"GETQPUTYPE", stNone},
};

RoutineEntry EntryOf(BuiltinBody body) { return reinterpret_cast<RoutineEntry>(body); }

// Names that found a body in more than one table: the later table would win
// silently, so the tests keep this empty.
std::vector<std::string>& BoundTwice() {
  static std::vector<std::string> names;
  return names;
}

std::vector<BuiltinRoutine>& MutableRoutines() {
  static std::vector<BuiltinRoutine> rows = [] {
    std::vector<BuiltinRoutine> v;
    for (const RowSource& s : builtin_rows::BasicRows()) v.push_back(ParseRow(s));
    for (const RowSource& s : builtin_rows::IoRows()) v.push_back(ParseRow(s));
    for (BuiltinRoutine& r : v) {
      int bodies = 0;
      for (std::span<const FigureBuiltinBody> table : BuiltinBodyTables())
        for (const FigureBuiltinBody& b : table)
          if (b.name == r.name) {
            r.body = b.body;
            r.built = true;
            ++bodies;
          }
      if (bodies > 1) BoundTwice().emplace_back(r.name);
      for (const auto& [name, value] : kNotFound)
        if (name == r.name) r.notFound = value;
      if (!r.body) r.body = UnbuiltBuiltin;
      r.entry = EntryOf(r.body);
    }
    return v;
  }();
  return rows;
}

std::vector<BuiltinHelper>& MutableHelpers() {
  static std::vector<BuiltinHelper> rows = {
      {"MOD", 12, 4, nullptr},
      {"SHL", 12, 4, nullptr},
      {"SHR", 12, 4, nullptr},
      {"ORINT", 12, 4, nullptr},
      {"ANDINT", 12, 4, nullptr},
      {"XORINT", 12, 4, nullptr},
      {"DIVZERO", 12, 5, nullptr},
      {"EXT2INT", 12, 4, nullptr},
      {"EXT2INTESI", 12, 4, nullptr},
      {"BYTE2INT", 12, 4, nullptr},
      {"WORD2INT", 12, 4, nullptr},
      {"EAX2REAL", 12, 4, nullptr},
      {"ESI2REAL", 12, 4, nullptr},
      {"INT2BYTE", 12, 7, nullptr},
      {"STOREBYTEORMAXBYTE", 12, 7, nullptr},
      {"STOREWORDORMAXWORD", 12, 20, nullptr},
      {"STOREINTORMAXINTEGER", 12, 4, nullptr},
      {"PSTRCPY", 11, 9, nullptr},
      {"PSTRCAT", 12, 9, nullptr},
      {"PSTRCMP", 12, 9, nullptr},
      {"TESTVALIDEXTENDED", 12, 4, nullptr},
      {"PSTRCPYX", 12, 9, nullptr},
      {"PSTRCATX", 12, 9, nullptr},
      {"PSTRAFFECTX", 12, 9, nullptr},
  };
  return rows;
}

}  // namespace

void UnbuiltBuiltin(BuiltinCall& call) {
  if (!call.row) return;
  switch (call.row->resultType) {
    case stString:
      call.ReturnString("");
      break;
    case stReal:
    case stSingle:
    case stDouble:
      call.ReturnReal(0);
      break;
    case stBoolean:
      call.ReturnBool(false);
      break;
    case stNone:
      break;
    default:
      call.ReturnInt(call.row->notFound);
  }
}

const std::vector<BuiltinRoutine>& BuiltinRoutines() { return MutableRoutines(); }

const std::vector<std::string>& BuiltinsBoundTwice() {
  MutableRoutines();
  return BoundTwice();
}
const std::vector<BuiltinHelper>& BuiltinHelpers() { return MutableHelpers(); }

const BuiltinRoutine* FindBuiltinRoutine(std::string_view name) {
  for (const BuiltinRoutine& r : BuiltinRoutines())
    if (r.name == name) return &r;
  return nullptr;
}

void AttachRoutineEntry(size_t row, RoutineEntry entry) {
  if (row < MutableRoutines().size()) MutableRoutines()[row].entry = entry;
}
void AttachHelperEntry(size_t row, RoutineEntry entry) {
  if (row < MutableHelpers().size()) MutableHelpers()[row].entry = entry;
}

const std::vector<BuiltinVariable>& BuiltinVariables() {
  static const std::vector<BuiltinVariable> rows = [] {
    std::vector<BuiltinVariable> v;
    TLibraryVariables& l = LibraryVars;
    auto lib = [&](std::string_view name, uint8_t type, void* addr, uint32_t size) {
      v.push_back({name, type, addr, size});
    };
    auto rt = [&](std::string_view name) {
      const SystemVariableInfo* s = FindRuntimeSystemVariable(name);
      if (!s) {
        std::fprintf(stderr, "system variable %.*s has no storage\n", int(name.size()), name.data());
        std::abort();
      }
      v.push_back({s->name, s->typeCode, s->address, s->size});
    };
#define KOV_LIB(field, type) lib(#field, type, &l.field, sizeof l.field)
    // The basic library's fifteen.
    KOV_LIB(NTVENDORID, stInteger);
    KOV_LIB(NTBUSTYPE, stInteger);
    KOV_LIB(DEBUTESP, stInteger);
    KOV_LIB(QPUSOURCE, stString);
    KOV_LIB(POTENTIEL, stInteger);
    KOV_LIB(BT_100, stInteger);
    KOV_LIB(BT_10, stInteger);
    KOV_LIB(START_PROG, stBoolean);
    KOV_LIB(END_PROG, stBoolean);
    KOV_LIB(BNONE, stBoolean);
    KOV_LIB(RNONE, stReal);
    KOV_LIB(INONE, stInteger);
    KOV_LIB(SNONE, stString);
    rt("USBCHANGE");
    rt("DRIVECHANGE");
    // The screen run time's eighty-five.
    for (std::string_view n : {"DRAGFROM", "DBCLICK", "LBUTTONUP", "LBUTTONDOWN", "RBUTTONUP",
                               "RBUTTONDOWN", "BT_500", "BT100", "CDATE", "CTIME", "SCDATE",
                               "SCTIME", "WINMENU", "CYEAR", "CMONTH", "CDAY", "CHOUR", "CMIN",
                               "CSEC", "CHSEC", "START_SCEN", "END_SCEN", "WINAPPARITION",
                               "WINDISPARITION", "MENUID", "XMOUSE", "YMOUSE", "XMOUSEGRID",
                               "YMOUSEGRID"})
      rt(n);
    KOV_LIB(XPRINTPAGE, stInteger);
    KOV_LIB(YPRINTPAGE, stInteger);
    for (std::string_view n : {"ALTACTIVED", "SHIFTACTIVED", "CTRLACTIVED", "EVENTAPP", "SCANFORMS",
                               "PAINTSTRUCT", "DOTRANSLATE", "RUNUSERPROG", "NUMLANG",
                               "GLOBVARSIZE", "BASEGLOBVARS"})
      rt(n);
    for (const char* group : {"INT_SYS", "REAL_SYS", "BOOL_SYS", "STR_SYS"})
      for (int i = 1; i <= 10; ++i) rt(std::string(group) + std::to_string(i));
    KOV_LIB(FORMMSGS, stInteger);
    KOV_LIB(CALLBACKPRINTALARM, stInteger);
    KOV_LIB(CALLBACKALARMEX, stInteger);
#undef KOV_LIB
    return v;
  }();
  return rows;
}

void RegisterCompilerHelpers(const RegisterHelper& callback) {
  for (const BuiltinHelper& h : BuiltinHelpers()) callback(h.name, h.kind, h.entry, h.resultType, 0);
}

namespace {
void RegisterRange(const RegisterRoutine& callback, size_t from, size_t to) {
  const auto& rows = BuiltinRoutines();
  for (size_t i = from; i < to && i < rows.size(); ++i) {
    const BuiltinRoutine& r = rows[i];
    callback(r.name, r.kind, r.entry, r.resultType, r.paramCount, r.byValue, r.typeCodes,
             r.paramNames, 1);
  }
}
void RegisterVariableRange(const RegisterVariable& callback, size_t from, size_t to) {
  const auto& rows = BuiltinVariables();
  for (size_t i = from; i < to && i < rows.size(); ++i)
    callback(rows[i].name, rows[i].typeCode, rows[i].address);
}
}  // namespace

void RegisterSystemRoutines(const RegisterRoutine& callback) {
  RegisterRange(callback, 0, kBasicRoutineCount);
  RegisterIoRoutines(callback);
}

void RegisterIoRoutines(const RegisterRoutine& callback) {
  RegisterRange(callback, kBasicRoutineCount, kBasicRoutineCount + kIoRoutineCount);
}

void RegisterSystemVariables(const RegisterVariable& callback) {
  RegisterVariableRange(callback, 0, kBasicVariableCount);
  RegisterIoVariables(callback);
}

void RegisterIoVariables(const RegisterVariable& callback) {
  RegisterVariableRange(callback, kBasicVariableCount, kBasicVariableCount + kIoVariableCount);
}
