/*
 * Builds the library's process-wide tables of built-in routines, helpers and system variables on
 * first use, and feeds them to a consumer's callbacks. Each signature row is bound first to a body
 * from the local kBodies list and then to one from each family's table, in a fixed order. A later
 * match replaces an earlier one, and any name bound more than once is recorded. Rows left without
 * a body get UnbuiltBuiltin, which returns the not-found value of their result type. Entries can
 * be replaced afterwards through the Attach functions. Variable rows are matched to storage in the
 * library or the screen run time, and the process stops when neither fits.
 */
#include "scriptlib/registration.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scriptlib/alarm_history.h"
#include "scriptlib/basic_bits.h"
#include "scriptlib/basic_bitwise.h"
#include "scriptlib/basic_memory.h"
#include "scriptlib/basic_strings.h"
#include "scriptlib/basic_variables.h"
#include "scriptlib/control_builtins.h"
#include "scriptlib/builtin_rows.h"
#include "scriptlib/date_builtins.h"
#include "scriptlib/dde_builtins.h"
#include "scriptlib/figure_builtins.h"
#include "scriptlib/folder_builtins.h"
#include "scriptlib/form_builtins.h"
#include "scriptlib/library_vars.h"
#include "scriptlib/list_builtins.h"
#include "scriptlib/mail_builtins.h"
#include "scriptlib/math_leaves.h"
#include "scriptlib/media_player.h"
#include "scriptlib/menu_builtins.h"
#include "scriptlib/object_builtins.h"
#include "scriptlib/grid_builtins.h"
#include "scriptlib/ole_automation.h"
#include "scriptlib/opc_client.h"
#include "scriptlib/port_access.h"
#include "scriptlib/process_builtins.h"
#include "scriptlib/screen_builtins.h"
#include "scriptlib/screen_text_builtins.h"
#include "scriptlib/window_builtins.h"
#include "scriptlib/script_print.h"
#include "scriptlib/service_builtins.h"
#include "scriptlib/task_list.h"
#include "scriptlib/text_file_builtins.h"
#include "scriptlib/trend_builtins.h"
#include "scriptlib/unit_builtins.h"
#include "scriptlib/web_browser.h"

namespace {

// Pairs a registered name with the body defined for it among the basic families.
struct BodyBinding {
  std::string_view name;
  BuiltinBody body;
};

// The bodies built so far. Names that share one entry are bound twice.
const BodyBinding kBodies[] = {
    {"COMPUTE2", Compute2},   {"COMPUTE3", Compute3},   {"COMPUTE4", ComputeN},
    {"COMPUTE5", ComputeN},   {"COMPUTE6", ComputeN},   {"COMPUTE7", ComputeN},
    {"COMPUTE8", ComputeN},   {"COMPUTE9", ComputeN},   {"COMPUTE10", ComputeN},
    {"COMPUTE11", ComputeN},  {"COMPUTE12", ComputeN},  {"COMPUTE13", ComputeN},
    {"COMPUTE14", ComputeN},  {"COMPUTE15", ComputeN},  {"COMPUTE16", ComputeN},
    {"DIFFUSE", Diffuse},     {"ISET", Iset},
    {"RUNTASK", RunTaskBuiltin},   {"GETTASK", GetTaskBuiltin},
    {"SETTASK", SetTaskBuiltin},   {"CALLTASK", CallTaskBuiltin},
    {"ADDR", AddrBuiltin},         {"@", AddrBuiltin},            {"LENGTH", LengthBuiltin},
    {"ACTIVEDVE", ActiveDveBuiltin},  {"ENABLETOUCH", EnableTouchBuiltin},
    {"TRANSLATE", TranslateTextBuiltin}, {"ADDTODICO", AddToDicoBuiltin},
    {"GETVARLEN", GetVarLenBuiltin},  {"EXTRACTRES", ExtractResBuiltin},
};

// Integer results whose "not found" value is not 0.
const std::pair<std::string_view, int32_t> kNotFound[] = {
    {"QPUNLOAD", -1},     {"GETTASK", 4},           {"ADDSTRING", -1},
    {"INSERTSTRING", -1}, {"SETSELSTRING", -1},     {"TREEGETSELECTEDITEM", -1},
    {"GETQPUTYPE", stNone},
};

// Casts a body to the entry type, so the body's address is what compiled code calls until a gate
// is attached.
RoutineEntry EntryOf(BuiltinBody body) { return reinterpret_cast<RoutineEntry>(body); }

// Names that found a body in more than one table: the later table would win
// silently, so the tests keep this empty.
std::vector<std::string>& BoundTwice() {
  static std::vector<std::string> names;
  return names;
}

std::vector<BuiltinRoutine>& MutableRoutines() {
  // Built once on first use. The row order stays that of BuiltinRoutineSignatures, which
  // RegisterRange and AttachRoutineEntry index by position.
  static std::vector<BuiltinRoutine> rows = [] {
    std::vector<BuiltinRoutine> v = BuiltinRoutineSignatures();
    for (BuiltinRoutine& r : v) {
      // Counted over kBodies and every family table together, so a name with a body in kBodies and
      // again in a family table is recorded in BoundTwice.
      int bodies = 0;
      // Several names may share one body, e.g. COMPUTE4 to COMPUTE16 all bind ComputeN, and ADDR
      // and @ both bind AddrBuiltin; each name still counts once, so sharing is not a double
      // binding.
      for (const BodyBinding& b : kBodies)
        if (b.name == r.name) {
          r.body = b.body;
          r.built = true;
          ++bodies;
        }
      // Tables are scanned in this order, and each match overwrites the body, so when a name
      // appears in two tables the later table's body stays.
      for (auto table : {FigureBuiltinBodies(), ScreenBuiltinBodies(), MenuBuiltinBodies(),
                         FolderBuiltinBodies(), StringBuiltinBodies(), BitwiseBuiltinBodies(), DateBuiltinBodies(),
                         DdeBuiltinBodies(), MemoryBuiltinBodies(), PortBuiltinBodies(), ObjectBuiltinBodies(),
                         SunBuiltinBodies(), TextFileBuiltinBodies(), AlarmBuiltinBodies(),
                         TrendBuiltinBodies(), UnitBuiltinBodies(), FormBuiltinBodies(),
                         ProcessBuiltinBodies(), MailBuiltinBodies(),
                         GridBuiltinBodies(), MediaBuiltinBodies(),
                         ScreenTextBuiltinBodies(), ControlBuiltinBodies(),
                         ListBuiltinBodies(), WindowBuiltinBodies(), ScriptPrintBuiltinBodies(),
                         OleBuiltinBodies(), OpcBuiltinBodies(), WebBuiltinBodies()})
        for (const FigureBuiltinBody& b : table)
          if (b.name == r.name) {
            r.body = b.body;
            r.built = true;
            ++bodies;
          }
      if (bodies > 1) BoundTwice().emplace_back(r.name);
      // Only rows of an integer-like result type read notFound, through the default branch of
      // UnbuiltBuiltin; every other row keeps 0.
      for (const auto& [name, value] : kNotFound)
        if (name == r.name) r.notFound = value;
      // Every row ends with a body and an entry, so compiled code never reaches a null address
      // through an unbuilt routine.
      if (!r.body) r.body = UnbuiltBuiltin;
      r.entry = EntryOf(r.body);
    }
    return v;
  }();
  return rows;
}

std::vector<BuiltinHelper>& MutableHelpers() {
  static std::vector<BuiltinHelper> rows = [] {
    std::vector<BuiltinHelper> v;
    // Copies the name, kind and result type only; each entry stays null until AttachHelperEntry
    // sets it.
    for (const BuiltinHelperRow& h : BuiltinHelperRows()) v.push_back({h.name, h.kind, h.resultType, nullptr});
    return v;
  }();
  return rows;
}

}  // namespace

// Chooses the default from the row's result type; e.g. a String function returns empty text, a
// Real returns 0, a Boolean False, QPUNLOAD -1, and a procedure nothing. A call without a row
// returns nothing.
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
  // Builds the routine table first, because BoundTwice is filled only during that build.
  MutableRoutines();
  return BoundTwice();
}
const std::vector<BuiltinHelper>& BuiltinHelpers() { return MutableHelpers(); }

const BuiltinRoutine* FindBuiltinRoutine(std::string_view name) {
  // Linear and case-sensitive, so a name must be passed exactly as it was registered.
  for (const BuiltinRoutine& r : BuiltinRoutines())
    if (r.name == name) return &r;
  return nullptr;
}

void AttachRoutineEntry(size_t row, RoutineEntry entry) {
  // An index out of range is ignored. Nothing is registered again, so only registrar calls made
  // afterwards hand out the new entry.
  if (row < MutableRoutines().size()) MutableRoutines()[row].entry = entry;
}
void AttachHelperEntry(size_t row, RoutineEntry entry) {
  if (row < MutableHelpers().size()) MutableHelpers()[row].entry = entry;
}

const std::vector<BuiltinVariable>& BuiltinVariables() {
  static const std::vector<BuiltinVariable> rows = [] {
    // The library's own storage; the others live in the screen run time.
    struct Storage {
      std::string_view name;
      void* address;
      uint32_t size;
    };
    TLibraryVariables& l = LibraryVars;
// #field makes the name the field's own spelling, which is compared with the variable rows.
#define KOV_LIB(field) Storage{#field, &l.field, sizeof l.field}
    const Storage library[] = {
        KOV_LIB(NTVENDORID), KOV_LIB(NTBUSTYPE),  KOV_LIB(DEBUTESP),    KOV_LIB(QPUSOURCE),
        KOV_LIB(POTENTIEL),  KOV_LIB(BT_100),     KOV_LIB(BT_10),       KOV_LIB(START_PROG),
        KOV_LIB(END_PROG),   KOV_LIB(BNONE),      KOV_LIB(RNONE),       KOV_LIB(INONE),
        KOV_LIB(SNONE),      KOV_LIB(XPRINTPAGE), KOV_LIB(YPRINTPAGE),  KOV_LIB(FORMMSGS),
        KOV_LIB(CALLBACKPRINTALARM), KOV_LIB(CALLBACKALARMEX),
    };
#undef KOV_LIB
    std::vector<BuiltinVariable> v;
    for (const BuiltinVariableRow& row : BuiltinVariableRows()) {
      const Storage* own = nullptr;
      // The library's storage wins over the run time's when both know the same name.
      for (const Storage& s : library)
        if (s.name == row.name) own = &s;
      if (own) {
        v.push_back({row.name, row.typeCode, own->address, own->size});
        continue;
      }
      const SystemVariableInfo* s = FindRuntimeSystemVariable(row.name);
      // Stops the process at the first variable row that has no storage of exactly its type, after
      // writing the row's name to stderr. %.*s prints the string_view by its length, so it needs
      // no terminator.
      if (!s || s->typeCode != row.typeCode) {
        std::fprintf(stderr, "system variable %.*s has no storage of its type\n", int(row.name.size()),
                     row.name.data());
        std::abort();
      }
      v.push_back({s->name, s->typeCode, s->address, s->size});
    }
    return v;
  }();
  return rows;
}

void RegisterCompilerHelpers(const RegisterHelper& callback) {
  // Helpers are registered with 0 as the last argument, and routines with 1.
  for (const BuiltinHelper& h : BuiltinHelpers()) callback(h.name, h.kind, h.entry, h.resultType, 0);
}

namespace {
void RegisterRange(const RegisterRoutine& callback, size_t from, size_t to) {
  const auto& rows = BuiltinRoutines();
  // The rows.size() test keeps a short table from being read past; with full tables, rows 0 to 62
  // are basic and rows 63 to 524 are I/O.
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
  // System registration includes the I/O routines, so this one call registers every routine in
  // table order.
  RegisterRange(callback, 0, kBasicRoutineCount);
  RegisterIoRoutines(callback);
}

void RegisterIoRoutines(const RegisterRoutine& callback) {
  RegisterRange(callback, kBasicRoutineCount, kBasicRoutineCount + kIoRoutineCount);
}

void RegisterSystemVariables(const RegisterVariable& callback) {
  // Basic variables are rows 0 to 14, followed by the I/O variables in rows 15 to 99.
  RegisterVariableRange(callback, 0, kBasicVariableCount);
  RegisterIoVariables(callback);
}

void RegisterIoVariables(const RegisterVariable& callback) {
  RegisterVariableRange(callback, kBasicVariableCount, kBasicVariableCount + kIoVariableCount);
}
