/*
 * Builds the process-wide tables of built-in routines, helpers and system variables on first use,
 * and hands their rows to a consumer's callbacks. MutableRoutines starts from the signature rows
 * and binds each to a body from every body table and a leaf from every leaf table. It records any
 * name bound more than once and gives every row still without a body the UnbuiltBuiltin stub. The
 * routine and helper vectors are function-local statics, so the first accessor or registrar call
 * builds them, and AttachRoutineEntry or AttachHelperEntry later overwrites an entry in place.
 * BuiltinVariables matches each variable row to the library's own storage or the screen run
 * time's, and stops the process when neither fits.
 */
#include "scriptlib/core/registration.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scriptlib/core/builtin_rows.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/math_leaves.h"
#include "scriptlib/core/task_list.h"
#include "platform/system/hostreport.h"

namespace {

// Integer results whose "not found" value is not 0.
const std::pair<std::string_view, int32_t> kNotFound[] = {
    {"QPUNLOAD", -1},     {"GETTASK", 4},           {"ADDSTRING", -1},
    {"INSERTSTRING", -1}, {"SETSELSTRING", -1},     {"TREEGETSELECTEDITEM", -1},
    {"GETQPUTYPE", stNone},
};

// A body's address serves as the row's entry until a gate is attached; the cast only changes the
// pointer's type.
RoutineEntry EntryOf(BuiltinBody body) { return reinterpret_cast<RoutineEntry>(body); }

// Names that found a body in more than one table: the later table would win
// silently, so the tests keep this empty.
std::vector<std::string>& BoundTwice() {
  static std::vector<std::string> names;
  return names;
}

std::vector<BuiltinRoutine>& MutableRoutines() {
  // Built once, under the language's rule for initialising function-local statics. The row order
  // stays that of BuiltinRoutineSignatures, and RegisterRange and AttachRoutineEntry index rows by
  // that position.
  static std::vector<BuiltinRoutine> rows = [] {
    std::vector<BuiltinRoutine> v = BuiltinRoutineSignatures();
    for (BuiltinRoutine& r : v) {
      // Counts matches across the body tables and the leaf tables together, so a name with a body
      // in one table and a leaf in another is also recorded as bound twice. Each match overwrites
      // the previous one, so the last table in BuiltinBodyTables order keeps its body.
      int bodies = 0;
      for (std::span<const FigureBuiltinBody> table : BuiltinBodyTables())
        for (const FigureBuiltinBody& b : table)
          if (b.name == r.name) {
            r.body = b.body;
            r.built = true;
            ++bodies;
          }
      for (std::span<const BuiltinLeaf> table : BuiltinLeafTables())
        for (const BuiltinLeaf& l : table)
          if (l.name == r.name) {
            // A leaf match sets no body, so the row's body is still null here and the stub line
            // below fills it; the leaf code and its pop count are kept in their own fields.
            r.leaf = l.code;
            r.leafPopBytes = l.popBytes;
            r.built = true;
            ++bodies;
          }
      if (bodies > 1) BoundTwice().emplace_back(r.name);
      // A name not in kNotFound keeps notFound at 0; e.g. QPUNLOAD gets -1, while an unlisted
      // integer function's stub returns 0.
      for (const auto& [name, value] : kNotFound)
        if (name == r.name) r.notFound = value;
      // Every row ends with a non-null body and entry, so a compiled call to an unbuilt routine
      // runs the stub rather than a null address.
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
    // Helpers start with a null entry; RegisterCompilerHelpers hands out null for any helper whose
    // code was not attached first through AttachHelperEntry.
    for (const BuiltinHelperRow& h : BuiltinHelperRows()) v.push_back({h.name, h.kind, h.resultType, nullptr});
    return v;
  }();
  return rows;
}

}  // namespace

// Chooses the result from the row's result type: empty text for String, 0 for the three real
// types, False for Boolean, nothing for a procedure, and the row's notFound for any other type.
// Without a row it returns nothing.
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
  // Forces the routine table to be built, because BoundTwice is filled only as a side effect of
  // that build; an early call would otherwise see an empty list.
  MutableRoutines();
  return BoundTwice();
}
const std::vector<BuiltinHelper>& BuiltinHelpers() { return MutableHelpers(); }

// Linear, exact and case-sensitive comparison; if two rows share a name, the first one is
// returned.
const BuiltinRoutine* FindBuiltinRoutine(std::string_view name) {
  for (const BuiltinRoutine& r : BuiltinRoutines())
    if (r.name == name) return &r;
  return nullptr;
}

void AttachRoutineEntry(size_t row, RoutineEntry entry) {
  // The index is the row's position in BuiltinRoutines; an index out of range is ignored without
  // notice.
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
    // Pairs each library field with its address and size; #field makes the name the field's own
    // spelling, which is compared with the variable rows.
    TLibraryVariables& l = LibraryVars;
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
      // Library storage is checked first, so a name known to both the library and the screen run
      // time uses the library's field.
      for (const Storage& s : library)
        if (s.name == row.name) own = &s;
      if (own) {
        v.push_back({row.name, row.typeCode, own->address, own->size});
        continue;
      }
      const SystemVariableInfo* s = FindRuntimeSystemVariable(row.name);
      // A missing run-time variable, or one whose type differs from the row, is fatal on first
      // use, because compiled code would otherwise address storage of the wrong type.
      if (!s || s->typeCode != row.typeCode) {
        ReportToHost("system variable " + std::string(row.name) + " has no storage of its type");
        std::abort();
      }
      // Takes the name, type and size from the run-time record; the check above makes its type
      // equal to the row's.
      v.push_back({s->name, s->typeCode, s->address, s->size});
    }
    return v;
  }();
  return rows;
}

void RegisterCompilerHelpers(const RegisterHelper& callback) {
  // Passes 0 as the last argument for every helper, where RegisterRange passes 1 for routines.
  for (const BuiltinHelper& h : BuiltinHelpers()) callback(h.name, h.kind, h.entry, h.resultType, 0);
}

namespace {
void RegisterRange(const RegisterRoutine& callback, size_t from, size_t to) {
  const auto& rows = BuiltinRoutines();
  // Also stops at the table's end, so a short table registers fewer rows instead of reading past
  // it; with full tables, basic routines are rows 0 to 62 and I/O routines are rows 63 to 524.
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
  // Registers the basic rows and then the I/O rows, so this one call hands every routine to the
  // consumer in table order.
  RegisterRange(callback, 0, kBasicRoutineCount);
  RegisterIoRoutines(callback);
}

void RegisterIoRoutines(const RegisterRoutine& callback) {
  RegisterRange(callback, kBasicRoutineCount, kBasicRoutineCount + kIoRoutineCount);
}

void RegisterSystemVariables(const RegisterVariable& callback) {
  // Basic variables are rows 0 to 14, and I/O variables are rows 15 to 99.
  RegisterVariableRange(callback, 0, kBasicVariableCount);
  RegisterIoVariables(callback);
}

void RegisterIoVariables(const RegisterVariable& callback) {
  RegisterVariableRange(callback, kBasicVariableCount, kBasicVariableCount + kIoVariableCount);
}
