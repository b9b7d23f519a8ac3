// Source form of the registration table's rows, and the compiler's view of
// the table: every run-time helper, built-in routine and system variable
// with what a compile needs (names, kinds, result and parameter types; the
// order gives the slots), and none of their code or storage. The loader's
// table is built from these rows and adds the bodies and addresses, so a
// program that only compiles links none of the libraries the bodies need.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/front/registration.h"
#include "scriptlib/core/registration.h"

namespace builtin_rows {

struct RowSource {
  const char* name;
  uint8_t kind;
  const char* result;  // type name, null for none
  const char* params;  // "var A: Integer; B, C: String"; empty for none
  // What the row's name parameters name ("" when it has none), for the
  // suite to try every file-taking built-in against hostile names:
  //   "<parameter>: <use>[ <suffix>]; ...; told: <how>[ or <how>]; on: <where>"
  // A file's use: read (read whole, within the bound of its kind), stream
  // (read through, no bound: copied, appended, read by line), move
  // (renamed), write (replaced or made), append (written at its end, or
  // made), folder (listed), look (only looked at); a suffix is what the
  // built-in adds to the name (".Bmp"). A name that is no file's: unit,
  // task, figure, font, form, program, resource, variable, class, control,
  // item, server. told: how a failure with a file is told: false (a False
  // or 0 result), box (a message box), error (the run-time error), quiet
  // (the built-in's Part gives it no way to tell). on: what must be current
  // for the call to reach its file (tree, checklist, list, bitmap, button,
  // form, print, ladder, grafcet). "missing: quiet": a name that is no file
  // at all is met as a missing one, without a word (as the Part says).
  // The build refuses a row whose String parameter is named like a name
  // (Name, File, Mask, Image, Bmp, Bitmap, Source, Destination...) and has
  // no mark.
  const char* names;
};

std::span<const RowSource> BasicRows();
std::span<const RowSource> IoRows();
// The row of a routine, or null.
const RowSource* FindRowSource(std::string_view name);

}  // namespace builtin_rows

struct BuiltinHelperRow {
  std::string_view name;
  uint8_t kind;
  uint8_t resultType;
};

struct BuiltinVariableRow {
  std::string_view name;
  uint8_t typeCode;
};

// The routines in registration order (the basic ones first), without body or entry.
const std::vector<BuiltinRoutine>& BuiltinRoutineSignatures();
std::span<const BuiltinHelperRow> BuiltinHelperRows();
// The basic library's first, then the screen run time's.
std::span<const BuiltinVariableRow> BuiltinVariableRows();

// The registrars a compiler alone uses: the same rows in the same order as
// the loader's, every address null.
void RegisterHelperSignatures(const RegisterHelper& callback);
void RegisterRoutineSignatures(const RegisterRoutine& callback);
void RegisterVariableSignatures(const RegisterVariable& callback);
