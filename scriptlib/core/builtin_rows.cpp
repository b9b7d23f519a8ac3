// The rows of the registration table: every built-in routine with its kind,
// result type and parameters as registered, written as the script declares
// them ("var Name: Type; Name2, Name3: Type"), in registration order; the
// run-time helpers and system variables; and the compiler's view of them.
#include "scriptlib/core/builtin_rows.h"
#include "platform/system/hostreport.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace builtin_rows {
namespace {

// ---- the marks of name parameters, checked as the table is built

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Tests whether w occurs anywhere in s, lowering only the characters of s, so w must already be
// lower case for a match to be possible. For example, s "Bitmap Name" and w "name" match at i 7,
// but w "Name" never matches. An empty w matches at i 0 for any s, even an empty one.
constexpr bool ContainsNoCase(std::string_view s, std::string_view w) {
  // Writing the bound as i + w.size() <= s.size() keeps the unsigned arithmetic from wrapping when
  // w is longer than s. In that case the loop never runs and the result is false.
  for (size_t i = 0; i + w.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < w.size() && Lower(s[i + k]) == w[k]) ++k;
    // k reaches w.size() only when every character of w matched in turn. A mismatch stops k short,
    // and the next start position is tried.
    if (k == w.size()) return true;
  }
  return false;
}

// Strips spaces only, not tabs, from both ends, the same way Trim does further down. It is
// constexpr so that the consteval row checks can call it, since Trim cannot be used in a constant
// evaluation.
constexpr std::string_view TrimC(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A String parameter named like this names a file, a folder or something
// else by its name, and its row must say which.
constexpr bool NameLike(std::string_view param) {
  // Every word is lower case, as ContainsNoCase requires, and any substring counts. So "FontName",
  // "Var Name" and "File to attach or empty for raz" are all name-like, while "Server", "Text" and
  // "String" are not.
  constexpr std::string_view kWords[] = {"name", "file",   "mask",   "image", "bmp", "bitmap",
                                         "source", "destination", "folder", "path", "dir"};
  // The first word found settles the answer, so the order of kWords does not change the result.
  for (std::string_view w : kWords)
    if (ContainsNoCase(param, w)) return true;
  return false;
}

// The value of "key: value" among the marks; found tells whether the key is there.
constexpr std::string_view MarkValue(std::string_view marks, std::string_view key, bool& found) {
  // found is cleared before the search, so a caller's earlier value never leaks into the answer
  // when the key is absent.
  found = false;
  // The loop ends once only blanks remain. A trailing ';' therefore adds no entry, and an empty
  // entry between two semicolons has no colon and is skipped.
  while (!TrimC(marks).empty()) {
    const size_t semi = marks.find(';');
    const std::string_view entry = marks.substr(0, semi);
    // Cutting the consumed entry off marks ensures every pass shortens it, so the loop always
    // ends. The last entry, which has no ';', empties marks entirely.
    marks = semi == std::string_view::npos ? std::string_view() : marks.substr(semi + 1);
    // Splitting at the last colon puts everything before it into the key and everything after it
    // into the value, so a value can never contain a colon. "told: box or error" gives key "told"
    // and value "box or error".
    const size_t colon = entry.rfind(':');
    // The key must equal the trimmed text exactly, with case counted, and the first equal entry
    // wins. For example, with marks "File Name: stream; told: box" and key "told", the first
    // entry's key is "File Name". The second entry's key is "told", so the result is "box".
    if (colon != std::string_view::npos && TrimC(entry.substr(0, colon)) == key) {
      found = true;
      // The value is trimmed, so "read  " and "read" compare alike in the checks that follow.
      return TrimC(entry.substr(colon + 1));
    }
  }
  // An absent key yields an empty view with found false. Callers test found and never test the
  // view's emptiness.
  return {};
}

// When s has no space, find returns npos and substr keeps the whole string. "read .Bmp" gives
// "read", and "stream" stays "stream".
constexpr std::string_view FirstWord(std::string_view s) { return s.substr(0, s.find(' ')); }

// Only the first word of a file use is compared. This lets marks such as "read .Bmp" in
// SETMENUBITMAP and PRINTBITMAP pass, with the rest of the text left unchecked.
constexpr bool IsFileUse(std::string_view use) {
  constexpr std::string_view kUses[] = {"read", "stream", "move", "write", "append", "folder", "look"};
  for (std::string_view u : kUses)
    if (FirstWord(use) == u) return true;
  return false;
}

// Unlike IsFileUse, the whole value must equal one of these words, so "form main" fails even
// though it starts with "form".
constexpr bool IsOtherUse(std::string_view use) {
  constexpr std::string_view kUses[] = {"unit",     "task",     "figure", "font",    "form",  "program",
                                        "resource", "variable", "class",  "control", "item",  "server"};
  for (std::string_view u : kUses)
    if (use == u) return true;
  return false;
}

// Splits the told value at each " or " and requires every alternative to be false, box, error or
// quiet. For "box or error", the first pass checks "box", finds " or " at 3 and continues with
// "error". That passes, and with no " or " left it returns true. An empty value or "box or" fails,
// because "box or" contains no " or " with both spaces and is compared whole.
constexpr bool IsTold(std::string_view told) {
  // Each pass either returns or drops at least four characters from told, so the loop ends.
  while (true) {
    const size_t orAt = told.find(" or ");
    const std::string_view how = TrimC(told.substr(0, orAt));
    if (how != "false" && how != "box" && how != "error" && how != "quiet") return false;
    if (orAt == std::string_view::npos) return true;
    // The text after " or " is not trimmed here, but TrimC on the next pass removes any extra
    // spaces.
    told = told.substr(orAt + 4);
  }
}

// The on: value must match one place word exactly. Whether a row has a file parameter does not
// matter here.
constexpr bool IsPlace(std::string_view on) {
  constexpr std::string_view kPlaces[] = {"tree",   "checklist", "list",  "bitmap", "button",
                                          "form",   "print",     "ladder", "grafcet"};
  for (std::string_view p : kPlaces)
    if (on == p) return true;
  return false;
}

// Calls each parameter of a row's declaration with its name and type.
template <class Each>
constexpr void ForEachParam(std::string_view params, Each each) {
  // Walks the declaration text the same way ParseRow does: groups split at ';', names split at
  // ','. A group with no colon silently ends the walk here, while ParseRow rejects such a row when
  // the table is parsed at run time.
  while (!TrimC(params).empty()) {
    const size_t semi = params.find(';');
    const std::string_view group = params.substr(0, semi);
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    // The last colon splits a group, so the type is the text after it and every name before it
    // shares that type.
    const size_t colon = group.rfind(':');
    if (colon == std::string_view::npos) return;
    const std::string_view type = TrimC(group.substr(colon + 1));
    std::string_view names = TrimC(group.substr(0, colon));
    // Only a lower-case "var " prefix makes a reference group, and it covers every name in the
    // group. GETQPUVALUE's "Var Name: String" keeps "Var Name" as the name of a by-value
    // parameter, and SCALE's "Var" is simply the first of five Real names.
    if (names.starts_with("var ")) names = TrimC(names.substr(4));
    while (!names.empty()) {
      const size_t comma = names.find(',');
      // Each name is trimmed before the callback. "B0, B1: Boolean" calls each with "B0" and then
      // "B1", both with type "Boolean". Two commas in a row would pass an empty name.
      each(TrimC(names.substr(0, comma)), type);
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
  }
}

// A row that breaks these rules does not compile: the error points at it.
consteval void CheckNameMarks(const char* params, const char* names) {
  // names holds the row's marks text, such as "File Name: stream; told: box", with one "key:
  // value" entry per parameter or setting.
  const std::string_view marks = names;
  // Set once any parameter's mark is a file use. It decides below whether told: is required or
  // forbidden.
  bool files = false;
  ForEachParam(params, [&](std::string_view param, std::string_view type) {
    bool found = false;
    const std::string_view use = MarkValue(marks, param, found);
    // Throwing inside a consteval call makes that call not a constant expression, so the row
    // itself fails to compile. Only parameters typed exactly String are checked, and by-reference
    // ones count too. P("X", "FileName: String") fails, while adding "FileName: read; told: false"
    // lets it pass.
    if (!found && type == "String" && NameLike(param)) throw "a name parameter of this row has no mark of its use";
    // A mark may also be put on a parameter of any other type, but its use must come from one of
    // the two known lists.
    if (found && !IsFileUse(use) && !IsOtherUse(use)) throw "unknown use in the mark of a name parameter";
    // Only a found mark with a file use sets files. Marks of other uses, such as form or task,
    // leave it unchanged.
    files = files || (found && IsFileUse(use));
  });
  // Every mark names a parameter of the row, or is told, on or missing.
  for (std::string_view rest = marks; !TrimC(rest).empty();) {
    // The second pass walks the marks themselves so that an entry naming nothing is caught, which
    // the per-parameter pass cannot see.
    const size_t semi = rest.find(';');
    const std::string_view entry = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    const size_t colon = entry.rfind(':');
    // Here an empty entry between two semicolons throws, because it has no colon, even though
    // MarkValue skips such an entry.
    if (colon == std::string_view::npos) throw "a mark without its colon";
    const std::string_view key = TrimC(entry.substr(0, colon));
    // These three keys are settings of the row, not parameter names. Any other key must equal a
    // declared name exactly, with case counted.
    bool known = key == "told" || key == "on" || key == "missing";
    // The declaration is walked again for each mark, and a key is known as soon as one parameter
    // name equals it.
    ForEachParam(params, [&](std::string_view param, std::string_view) { known = known || param == key; });
    if (!known) throw "a mark names no parameter of this row";
  }
  bool found = false;
  const std::string_view told = MarkValue(marks, "told", found);
  // A row with any file-use mark must carry a told: entry that IsTold accepts. FILEEXISTS passes
  // with "File Name: look; told: quiet", but dropping its told: entry would stop the row from
  // compiling.
  if (files && (!found || !IsTold(told))) throw "a row with a file parameter must say how a failure is told";
  // The reverse rule: told: is refused on rows whose marks name no file use. GETDVE's "DVE Name:
  // variable" may not add it.
  if (!files && found) throw "told: only for a row with a file parameter";
  const std::string_view on = MarkValue(marks, "on", found);
  if (found && !IsPlace(on)) throw "unknown place in on:";
  const std::string_view missing = MarkValue(marks, "missing", found);
  // missing: accepts the single value quiet, as LOADFORM uses it. Any other value, even one IsTold
  // would allow, does not compile.
  if (found && missing != "quiet") throw "missing: takes quiet only";
}

// Builds a function row. Being consteval, it runs CheckNameMarks while the constexpr tables are
// compiled. When names is left at its default, the row has no marks, so any name-like String
// parameter makes the row fail.
consteval RowSource F(const char* name, const char* result, const char* params, const char* names = "") {
  CheckNameMarks(params, names);
  return {name, kKindFunction, result, params, names};
}
// A procedure row carries a null result, which ParseRow turns into stNone.
consteval RowSource P(const char* name, const char* params, const char* names = "") {
  CheckNameMarks(params, names);
  return {name, kKindProcedure, nullptr, params, names};
}
// Registered as a procedure that still carries a result type; the result
// travels in registers only.
consteval RowSource PR(const char* name, const char* result, const char* params, const char* names = "") {
  // Same as P except that a result type is kept. ParseRow then maps it as it would for a function
  // row, while the kind stays a procedure.
  CheckNameMarks(params, names);
  return {name, kKindProcedure, result, params, names};
}

// The basic library's rows. None carries marks, so none may have a name-like String parameter.
// MOVE's "var Source: untyped" contains "source" but needs no mark because its type is not String.
// The first rows here take the first positions in BuiltinRoutineSignatures.
constexpr RowSource kBasic[] = {
    // Strings, conversions, bits and memory
    F("INTTOSTR", "String", "Value: Integer"),
    F("STRTOINT", "Integer", "Value: String"),
    F("FLOATTOSTR", "String", "Value: Real"),
    F("STRTOFLOAT", "Real", "Value: String"),
    F("INTTOHEX", "String", "Value: Integer; Digits: Integer"),
    P("MOVE", "var Source: untyped; var Destination: untyped; Count: Integer"),
    P("SETBIT", "var Word: Integer; BitNum: Integer"),
    P("RESETBIT", "var Word: Integer; BitNum: Integer"),
    P("FIXBIT", "var Word: Integer; BitNum: Integer; Value: Boolean"),
    F("TESTBIT", "Boolean", "Word: Integer; BitNum: Integer"),
    F("COPY", "String", "Str: String; Start: Integer; Count: Integer"),
    P("VAL", "Str: String; var Target: Real; var Status: Integer"),
    F("POS", "Integer", "Search: String; Str: String"),
    P("DELETE", "var Str: String; Start: Integer; Count: Integer"),
    P("INSERT", "SubStr: String; var Str: String; Position: Integer"),
    F("LENGTH", "Integer", "var String: String"),
    P("GETMEM", "var Variable: Integer; ByteCount: Integer"),
    P("FREEMEM", "var Variable: Integer; ByteCount: Integer"),
    F("NOT", "Boolean", "Variable: Boolean"),
    F("ADDR", "Integer", "var Variable: untyped"),
    F("@", "Integer", "var Variable: untyped"),
    F("CHR", "String", "Value: Integer"),
    F("ORD", "Byte", "Test: String"),
    P("FILLCHAR", "var Variable: untyped; Count: Integer; Value: Byte"),
    F("LOWORD", "Integer", "Value: Integer"),
    F("HIWORD", "Integer", "Value: Integer"),
    F("LO", "Integer", "Value: Integer"),
    F("HI", "Integer", "Value: Integer"),
    // Maths and sun times
    F("COS", "Real", "Value: Real"),
    F("SIN", "Real", "Value: Real"),
    F("EXP", "Real", "Value: Real"),
    F("INT", "Real", "Value: Real"),
    F("FRAC", "Real", "Value: Real"),
    F("TRUNC", "Integer", "Value: Real"),
    F("DEGTORAD", "Real", "Value: Real"),
    F("ABS", "Real", "Value: Real"),
    F("ARCTAN", "Real", "Value: Real"),
    F("LN", "Real", "Value: Real"),
    F("SQR", "Real", "Value: Real"),
    F("SQRT", "Real", "Value: Real"),
    F("GetSunSet", "Real", "Latitude: Real; Longitude: Real"),
    F("GetSunrise", "Real", "Latitude: Real; Longitude: Real"),
    // Port and memory access (4)
    F("READPORT", "Integer", "Adresse: Integer"),
    P("WRITEPORT", "Adresse: Integer; Value: Integer"),
    F("READMEM", "Integer", "Segment: Integer; Offset: Integer"),
    P("WRITEMEM", "Segment: Integer; Offset: Integer; Value: Integer"),
    // Bit accumulator and system variables of the basic library (17)
    P("COMPUTE2", "B0, B1: Boolean"),
    P("COMPUTE3", "B0, B1, B2: Boolean"),
    P("COMPUTE4", "B0, B1, B2, B3: Boolean"),
    P("COMPUTE5", "B0, B1, B2, B3, B4: Boolean"),
    P("COMPUTE6", "B0, B1, B2, B3, B4, B5: Boolean"),
    P("COMPUTE7", "B0, B1, B2, B3, B4, B5, B6: Boolean"),
    P("COMPUTE8", "B0, B1, B2, B3, B4, B5, B6, B7: Boolean"),
    P("COMPUTE9", "B0, B1, B2, B3, B4, B5, B6, B7, B8: Boolean"),
    P("COMPUTE10", "B0, B1, B2, B3, B4, B5, B6, B7, B8, B9: Boolean"),
    P("COMPUTE11", "B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10: Boolean"),
    P("COMPUTE12", "B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11: Boolean"),
    P("COMPUTE13", "B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12: Boolean"),
    P("COMPUTE14", "B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13: Boolean"),
    P("COMPUTE15", "B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14: Boolean"),
    P("COMPUTE16", "B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14, B15: Boolean"),
    P("DIFFUSE", "Value: Integer"),
    F("ISET", "Boolean", "Value: Integer"),
};

// The remaining rows, whose position after kBasic is their registration order. Inserting or moving
// a row shifts every later row's position in BuiltinRoutineSignatures. A String parameter whose
// name holds a word of NameLike needs a mark here, and any file use also needs told:.
constexpr RowSource kIo[] = {
    // Compiled-unit loader and linker (1)
    F("QPUNLOAD", "Integer", "Name: String", "Name: unit"),
    // Task list (4)
    P("RUNTASK", "Task Name: String; Run: Boolean", "Task Name: task"),
    P("SETTASK", "Task Name: String; ms: Integer", "Task Name: task"),
    F("GETTASK", "Integer", "Task Name: String", "Task Name: task"),
    P("CALLTASK", "Task Name: String", "Task Name: task"),
    // Screen controls: texts, lists and values (34)
    P("SETBORDERSTYLE", "Border Style: Word"),
    F("GETVIRKEY", "Word", ""),
    F("GETKEY", "String", ""),
    F("GETTEXTMESSAGE", "String", ""),
    P("SETTEXTMESSAGE", "Text: String"),
    P("SETVALUE", "Value: Real"),
    F("GETVALUE", "Real", ""),
    P("UNFILLED", ""),
    F("GETLINE", "Boolean", "var S: String; Line: Integer"),
    P("EDITINSERT", "String: String"),
    F("ADDSTRING", "Integer", "String: String"),
    F("GETSELSTRING", "String", ""),
    F("INSERTSTRING", "Integer", "String: String; Position: Integer"),
    F("SETSELSTRING", "Integer", "String: String; Position: Integer"),
    F("GETSTRING", "String", "Position: Integer"),
    P("LDIR", "Mask: String", "Mask: folder; told: quiet; on: list"),
    P("LDIREX", "Mask: String", "Mask: folder; told: quiet; on: list"),
    F("SCENBMP", "String", "Position: Integer"),
    F("STRLISTEXIST", "Boolean", "String: String"),
    F("GETTEXT", "String", ""),
    P("SETTEXT", "String: String"),
    P("SETTEXTEX", "String: String"),
    F("UPCASES", "String", "String: String"),
    F("LOCASES", "String", "String: String"),
    F("COMMUT_FIG", "Boolean", "Name: String", "Name: figure"),
    F("GO2", "Boolean", "Name: String", "Name: figure"),
    P("SETPAGE", "#Page: Integer"),
    F("GETPAGE", "Integer", ""),
    F("STRCHANGE", "Boolean", "var String: String"),
    P("FLOODFILL", "IsFlood: Boolean; Color: Integer; Percent: Integer"),
    P("SETFONTNAME", "FontName: String", "FontName: font"),
    P("SETFONTSTYLE", "FontStyle: Integer"),
    P("SETFONTHEIGHT", "FontHeight: Integer"),
    F("GETFONTHEIGHT", "Integer", ""),
    // Text-file and file built-ins (12)
    P("FILETEXTOPEN", "var Handle: Integer; File Name: String", "File Name: stream; told: box"),
    P("FILETEXTAPPEND", "var Handle: Integer; File Name: String", "File Name: append; told: box"),
    P("FILETEXTCLOSE", "var Handle: Integer"),
    P("READLN", "var Handle: Integer; var String: String"),
    P("WRITELN", "var Handle: Integer; String: String"),
    P("WRITE", "var Handle: Integer; String: String"),
    F("EOF", "Boolean", "var Handle: Integer"),
    F("FILEEXISTS", "Boolean", "File Name: String", "File Name: look; told: quiet"),
    F("FILERENAME", "Boolean", "Old Name: String; New Name: String", "Old Name: move; New Name: write; told: false"),
    F("FILECOPY", "Boolean", "Source: String; Destination: String", "Source: stream; Destination: write; told: false"),
    F("FILECONCAT", "Boolean", "Source: String; Destination: String", "Source: stream; Destination: append; told: false"),
    F("CLEARBLANK", "String", "String: String"),
    // Grid built-ins (11)
    P("GSETOPTIONS", "Options: Integer"),
    P("GCOMMAND", "Type: String; Col: Integer; Row: Integer"),
    P("GSETCONTROL", "Col: Integer; Row: Integer; Control Name: String", "Control Name: control"),
    P("GSETCOLWIDTH", "Column: Integer; Width: Integer"),
    F("GGETTEXT", "String", "A Column: Integer; A Row: Integer"),
    P("GSETTEXT", "A Column: Integer; A Row: Integer; Text: String"),
    P("GSETTEXTCURRENT", "Text: String"),
    P("GGETCURRENT", "var Current Column: Integer; var Current Row: Integer"),
    P("GCLEARGRID", ""),
    F("GGETCOLCOUNT", "Integer", ""),
    F("GGETROWCOUNT", "Integer", ""),
    // Date, time, number-format and DDE built-ins (14)
    F("STRTODATETIME", "Real", "String: String"),
    F("STRTOTIME", "Real", "String: String"),
    F("DATETIMETOSTR", "String", "Date+Time: Real"),
    F("DATETOSTR", "String", "Date: Real"),
    F("TIMETOSTR", "String", "Time: Real"),
    F("FORMATDATETIME", "String", "Format: String; DateTime: Real"),
    F("DAYOFWEEK", "Integer", "Date: Real"),
    F("NOW", "Real", ""),
    F("FORMATFLOAT", "String", "Format String: String; Float Value: Real"),
    P("OPENDDE", "Server: String"),
    P("CLOSEDDE", ""),
    F("DDEGETDATA", "String", "Topic: String; Item: String"),
    F("DDESENDDATA", "Boolean", "Topic: String; Item: String; Value: String"),
    F("DDESENDMACRO", "Boolean", "Macro: String"),
    // Object lookup, compiled-unit variables and run-time services (19)
    F("QPLOAD", "Boolean", "QPU Name: String", "QPU Name: read; told: false"),
    F("GETDVE", "Boolean", "DVE Name: String; var Pointer ADRDVE: Integer", "DVE Name: variable"),
    F("GETPROGNAME", "String", "ProgNum: Integer"),
    F("OPENBMP", "Integer", "Bitmap Name: String; var Width: Integer; var Height: Integer; var Palette: Integer", "Bitmap Name: read; told: false"),
    F("GETPARENTNAME", "String", ""),
    F("GETOBJECTNAME", "String", ""),
    F("FINDOBJECTNAME", "String", "ObjectClassName: String", "ObjectClassName: class"),
    F("TYPEFIG", "Integer", ""),
    P("PROCESSMESSAGES", "How Many Messages: Integer"),
    F("GETQPUVALUE", "String", "Var Name: String", "Var Name: variable"),
    P("SETQPUVALUE", "Var Name: String; Value: String", "Var Name: variable"),
    F("GETQPUADDR", "Integer", "Var Name: String", "Var Name: variable"),
    F("GETQPUTYPE", "Integer", "Var Name: String", "Var Name: variable"),
    F("GETPROJECTDIR", "String", ""),
    F("PROFILERADD", "Boolean", "ProgName: String; CycleTime: Integer", "ProgName: unit"),
    F("GETCHRONO", "Single", ""),
    P("PARLE", "text to Speech: String"),
    F("GETHDLECOMPONENT", "Integer", ""),
    F("GETCLIENTORIGIN", "Integer", "var Xorg: Integer; var Yorg: Integer"),
    // OLE automation of hosted ActiveX controls (13)
    F("OCXGETCLASSNAME", "String", ""),
    F("DISPFUNC", "Integer", "offset: Word; CallConv: Integer; TypeRet: Integer; Parameters: OpenParams"),
    F("INVOKEAPPLETW", "Integer", "Id: Integer; Parameters: OpenParams"),
    F("INVOKEAPPLETR", "Integer", "Id: Integer; Parameters: OpenParams"),
    F("GETPROPID", "Integer", "ID: Integer"),
    P("SETPROPID", "ID: Integer; Parameters: OpenParams"),
    F("VT2DOUBLE", "Double", "Variant: Integer"),
    F("VT2REAL", "Real", "Variant: Integer"),
    F("VT2INTEGER", "Integer", "Variant: Integer"),
    F("VT2WORD", "Word", "Variant: Integer"),
    F("VT2BYTE", "Byte", "Variant: Integer"),
    F("VT2BOOLEAN", "Boolean", "Variant: Integer"),
    F("VT2STR", "String", "Variant: Integer"),
    // Tree, check-list, image-list and list-view built-ins (27)
    F("XADDIMAGE", "Boolean", "ImageName: String", "ImageName: read; told: false; on: tree"),
    P("XSETIMAGE", "Node: Integer; Image Number: Integer"),
    P("XALPHASORT", ""),
    F("XGETHIMAGELIST", "Integer", ""),
    F("TREEGETCOUNT", "Integer", ""),
    F("TREEGETITEM", "String", "Index: Integer"),
    P("TREESETITEM", "Index: Integer; Item: String"),
    F("TREEGETSELECTEDITEM", "Integer", ""),
    P("TREESETSELECTEDITEM", "Index: Integer"),
    P("TREEADD", "Index: Integer; Textstr: String"),
    P("TREEADDCHILD", "Index: Integer; Textstr: String"),
    P("TREEDELETE", "Index: Integer"),
    P("TREEINSERTADD", "Index: Integer; Textstr: String"),
    F("TREEISPARENT", "Integer", "Index: Integer"),
    F("TREEGETFULLPATH", "String", "Index: Integer; Separator: String"),
    P("TREEFULLCOLLAPSE", ""),
    F("TREELOADFROMFILE", "Boolean", "FileName: String", "FileName: read; told: false; on: tree"),
    P("TREESAVETOFILE", "FileName: String", "FileName: write; told: error; on: tree"),
    P("TREESETIMAGESIZE", "Image Width: Integer; Image Height: Integer"),
    P("TREESETSELECTEDIMAGE", "Node: Integer; Image Number: Integer"),
    F("LVGETITEM", "String", "Col: Integer; Row: Integer"),
    P("LVADDITEM", "Col: Integer; Row: Integer; String: String"),
    P("LVSETCOLAUTOSIZE", "AutoSize: Boolean"),
    P("CHECKLISTSETSTATE", "Index: Integer; CheckBoxState: Boolean"),
    F("CHECKLISTGETSTATE", "Boolean", "Index: Integer"),
    F("CHECKLISTLOADFROMFILE", "Boolean", "FileName: String", "FileName: read; told: false; on: checklist"),
    P("CHECKLISTSAVETOFILE", "FileName: String", "FileName: write; told: box or error; on: checklist"),
    // Form built-ins, screen duplication and form settings files (12)
    F("CLOSEFORM", "Boolean", "Form Name: String", "Form Name: form"),
    PR("CLOSEALLFORMS", "Boolean", ""),
    PR("DUPLICATEFORM", "Boolean", "FormName: String; FormIndice: Integer; Monitor: Integer; NewLeftPos: Integer; NewTopPos: Integer", "FormName: form"),
    P("SETLANGUAGE", "Lang.Num: Integer"),
    F("FORMSETBOUNDS", "Boolean", "Form Name: String; Top: Integer; Left: Integer; Width: Integer; Height: Integer", "Form Name: form"),
    F("FORMGETBOUNDS", "Boolean", "Form Name: String; var Top: Integer; var Left: Integer; var Width: Integer; var Height: Integer", "Form Name: form"),
    F("FORMVISIBLE", "Boolean", "Form Name: String", "Form Name: form"),
    P("CHANGEBACKGROUNDCOLOR", "BackGround Color: Integer"),
    F("GETFORMHANDLE", "Integer", "Form Name: String", "Form Name: form"),
    P("LOADFORM", "FileName: String", "FileName: read; told: error; on: form; missing: quiet"),
    P("SAVEFORM", "FileName: String", "FileName: write; told: error; on: form"),
    F("FORMPROGCOUNTCALL", "Integer", ""),
    // Web browser built-ins (11)
    F("WEBBROWSERCREATE", "Integer", ""),
    P("WEBNAVIGATE", "Browser: Integer; URL: String"),
    P("WEBGOBACK", "Browser: Integer"),
    P("WEBGOFORWARD", "Browser: Integer"),
    P("WEBGOHOME", "Browser: Integer"),
    P("WEBGOSEARCH", "Browser: Integer"),
    P("WEBREFRESH", "Browser: Integer"),
    P("WEBSTOP", "Browser: Integer"),
    P("WEBSEARCH", "Browser: Integer"),
    P("WEBZOOM", "Browser: Integer; Zoom: Real"),
    P("WEBSCROLLBY", "Browser: Integer; DX: Integer; DY: Integer"),
    // OPC DA client (5)
    F("OPCCLIENTCONNECT", "String", "Name: String; Group: String; TimeBase: Integer", "Name: server"),
    F("OPCCLIENTCLOSE", "Boolean", ""),
    F("OPCCLIENTREADASYNC", "Boolean", "OPCName: String; VarQPU: String", "OPCName: item"),
    F("OPCCLIENTREADSYNC", "String", "OPCName: String; VarQPU: String", "OPCName: item"),
    F("OPCCLIENTWRITESYNC", "Boolean", "OPCName: String; OPCNewValue: String", "OPCName: item"),
    // Screen controls: buttons, sliders and value controls (27)
    P("BUTTONBACKIMAGES", "ImageUP: String; ImageDown: String", "ImageUP: read; ImageDown: read; told: quiet; on: button"),
    F("GETCHECKBOX", "Boolean", ""),
    P("SETCHECKBOX", "State: Boolean"),
    P("LOADBMP", "BmpName: String", "BmpName: read; told: quiet; on: bitmap"),
    P("LOADBMPFROMRES", "BmpName: String", "BmpName: resource"),
    F("TOGGLEOWNER", "Boolean", "NUP: String; NDown: String", "NUP: read; NDown: read; told: quiet; on: bitmap"),
    F("BUTTONOWNER", "Boolean", "NUP: String; NDown: String", "NUP: read; NDown: read; told: quiet; on: bitmap"),
    P("PUSHBUTTON", "var State: IntBool; Key: Word"),
    P("TOGGLEBUTTON", "var State: IntBool; Key: Word"),
    P("VALIDBUTTON", "State: Boolean"),
    F("SCALE", "Real", "Var, InputLowRange, InputHighRange, OutPutLowRange, InputHighRange: Real"),
    P("SLIDERVERTICAL", "var Variable: Real; PixelMax: Integer; LowRange: Real; HighRange: Real"),
    P("SLIDERHORIZONTAL", "var Variable: Real; PixelMax: Integer; LowRange: Real; HighRange: Real"),
    F("SLIDERCHANGE", "Boolean", ""),
    F("SLIDERQIOCHANGE", "Boolean", "QIOValue: Real"),
    F("GETSLIDER", "Real", ""),
    P("SETSLIDER", "Position: Real"),
    F("TRACKCHANGE", "Boolean", ""),
    F("TRACKQIOCHANGE", "Boolean", "QIOValue: Integer"),
    F("GETTRACKBAR", "Integer", ""),
    P("SETTRACKBAR", "Position: Integer"),
    P("SETTRACKEND", "Position: Integer"),
    P("SETTRACKSTART", "Position: Integer"),
    F("GETUPDOWN", "Integer", ""),
    PR("SETUPDOWN", "Integer", "Value: Integer"),
    F("GETRADIO", "Boolean", ""),
    P("SETRADIO", "State: Boolean"),
    // Screen controls: screens, windows, menus, drag and printing (25)
    P("EXECUTE", "ExeName: String", "ExeName: program"),
    P("DISPLAY", "FormName: String", "FormName: form"),
    P("DISPLAYMODAL", "FormName: String", "FormName: form"),
    P("MODALEXECUTE", "ExeName: String", "ExeName: program"),
    F("WINMESS", "Boolean", "String: String"),
    P("SETCAPTION", "Caption: String"),
    F("GETCAPTION", "String", ""),
    P("SETMENUSTRING", "Id: Integer; Value: String"),
    P("SETMENUBITMAP", "Id: Integer; BmpName: String", "BmpName: read .Bmp; told: quiet"),
    P("SETPOPUPSTRING", "Id: Integer; Value: String"),
    P("SETPOPUPPSTRING", "Id: Integer; Value: String"),
    P("DRAG", "Value: String"),
    F("GETDROP", "String", ""),
    F("GETFIGNAME", "String", ""),
    F("WINDOWVALID", "Boolean", ""),
    P("SETCANCLOSE", "CANCLOSE: Boolean"),
    F("MENUSTR", "String", ""),
    P("HARDCOPY", ""),
    F("POPUPMENUCREATE", "Integer", ""),
    P("POPUPMENUDESTROY", "var PopUpHandle: Integer"),
    P("POPUPMENUADDCHILD", "PopUpHandle: Integer; Text: String"),
    P("SETPRINTERFORMAT", "Portrait: Boolean"),
    P("SETPRINTERINDEX", "Printer Num: Integer"),
    F("GETPRINTERINDEX", "Integer", ""),
    P("WINDIALOG", "Dialog Form: Boolean"),
    // Media player (22)
    P("INITPLAYER", "Name: String; Stretched: Boolean", "Name: read; told: quiet"),
    P("NEWMEDIA", "Name: String", "Name: read; told: quiet"),
    P("PLAYMEDIA", ""),
    P("STOPMEDIA", ""),
    P("PAUSEMEDIA", ""),
    P("PAUSEONLYMEDIA", ""),
    P("RESUMEMEDIA", ""),
    P("STEPMEDIA", ""),
    P("BACKMEDIA", ""),
    P("PREVIOUSTRACK", ""),
    P("NEXTTRACK", ""),
    P("REWINDMEDIA", ""),
    F("GETPOSITIONMEDIA", "Integer", ""),
    F("GETLENGTHMEDIA", "Integer", ""),
    F("MEDIAATZERO", "Boolean", ""),
    F("MEDIAATEND", "Boolean", ""),
    F("MEDIAPLAYING", "Boolean", ""),
    P("STARTRECORDINGMEDIA", ""),
    P("SAVERECORDINGMEDIA", ""),
    P("MEDIAOPEN", ""),
    P("MEDIACLOSE", ""),
    F("GETMICROPHONEVOLUME", "Integer", ""),
    // Script print spool (17)
    P("INITPRINTER", ""),
    P("FPRINT", ""),
    P("PRINTLN", "String: String"),
    P("PRINT", "String: String"),
    P("PRINTSIZE", "Size: Integer"),
    P("PRINTATTR", "Attributs: Integer"),
    P("PRINTFONT", "Font Name: String", "Font Name: font"),
    P("PRINTBITMAP", "X Position: Integer; Bitmap Name: String", "Bitmap Name: read .Bmp; told: quiet; on: print"),
    P("SETMARGE", "Marge: Integer"),
    P("SETPEN", "Pen Position: Integer"),
    P("FORMFEED", ""),
    F("GETMAXLINES", "Integer", "Font Name: String; Font Size: Integer", "Font Name: font"),
    P("PRINTCOLOR", "Color: Integer"),
    P("PRINTLINE", "Xorg, YOrg, XEnd, YEnd, Pen Width: Integer"),
    P("PRINTCIRCLE", "Center Of X, Center Of Y, Radius, Pen Width: Integer"),
    F("HPRINTTEXT", "Integer", "Text: String; Font Name: String; Font Size: Integer", "Font Name: font"),
    F("LPRINTTEXT", "Integer", "Text: String; Font Name: String; Font Size: Integer", "Font Name: font"),
    // Mail and HTTP built-ins (3)
    F("XSENDEMAIL", "String", "Mail From: String; Mail Dest.: String; Subject: String; Body (text): String; SMTP: String"),
    F("XSENDEMAILADDFILE", "Boolean", "File to attach or empty for raz: String", "File to attach or empty for raz: read; told: false"),
    F("XEHTTPCMD", "String", "Url: String; Proxy: String; User: String; Password: String; Cmd: String"),
    // Alarm history (4)
    F("TASK_GETHISTOALA", "String", "Index: Integer"),
    F("TASK_NB_HISTOALARMS", "Integer", ""),
    F("TASK_KEEPHISTOALA", "Integer", "HowMany Kept: Integer"),
    P("TASK_DB_ALARM", "Store in DB: Boolean"),
    // Processes, key sending and reboot (5)
    F("EXEDEVANT", "Boolean", "EXE Name: String", "EXE Name: program"),
    F("EXELANCER", "Boolean", "EXE Name: String", "EXE Name: program"),
    F("KILLEXE", "Boolean", "EXE Name: String", "EXE Name: program"),
    F("SENDKEYS", "Boolean", "String: String; Wait: Boolean"),
    PR("REBOOTPC", "Integer", "Machine: String; Text: String"),
    // Services of the screen run time (112)
    P("SAVEPROPOCX", "File Name: String", "File Name: write; told: quiet"),
    P("LOADPROPOCX", "File Name: String", "File Name: read; told: quiet"),
    P("RESTRICTWINSIZE", "WidthMin: Integer; HeightMin: Integer; WidthMax: Integer; HeightMax: Integer"),
    P("SETHANDLEBMP", "New Handle BMP: Integer"),
    F("GETHANDLEBMP", "Integer", ""),
    F("NEXT_GROUP", "Boolean", ""),
    F("PREVIOUS_GROUP", "Boolean", ""),
    F("NEXT_GROUP_COMPO", "Boolean", ""),
    F("PREVIOUS_GROUP_COMPO", "Boolean", ""),
    F("TOPLBDOWN", "Boolean", ""),
    F("TOPRBDOWN", "Boolean", ""),
    F("TOPLBUP", "Boolean", ""),
    F("TOPRBUP", "Boolean", ""),
    F("DOUBLECLICK", "Boolean", ""),
    F("KEYUP", "Boolean", ""),
    F("IS_ME", "Boolean", ""),
    F("GETBUTTON", "Boolean", ""),
    P("SETBUTTON", "On_Off: Boolean"),
    P("SETXORG", "XOrg: Integer"),
    P("SETYORG", "YOrg: Integer"),
    F("GETXORG", "Integer", ""),
    F("GETYORG", "Integer", ""),
    P("SETYFIN", "YEnd: Integer"),
    P("SETXFIN", "XEnd: Integer"),
    F("GETYFIN", "Integer", ""),
    F("GETXFIN", "Integer", ""),
    P("SETCOLOR", "Color: Integer"),
    P("SETFILLCOLOR", "Color: Integer"),
    F("GETCOLOR", "Integer", ""),
    F("GETFILLCOLOR", "Integer", ""),
    P("SETPENWIDTH", "Width: Integer"),
    F("GETPENWIDTH", "Integer", ""),
    P("SETNDECIMALES", "Decimales: Integer"),
    F("GETNDECIMALES", "Integer", ""),
    P("CLOSEAPPLI", ""),
    P("FILLED", ""),
    F("ISFILLED", "Boolean", ""),
    P("DISPLACE", "DX: Integer; DY: Integer"),
    P("ODISPLACE", "DX: Integer; DY: Integer"),
    P("OENLARGE", "DX: Integer; DY: Integer"),
    F("WINBKGNDCOLOR", "Integer", ""),
    P("STRETCHBMP", "State: Integer"),
    F("GETNUMLINES", "Integer", ""),
    F("GETLINELENGTH", "Integer", "LineNumber: Integer"),
    P("GETSELECTION", "var StartPosition: Integer; var EndPosition: Integer"),
    F("GETLINEFROMPOS", "Integer", "CharPosition: Integer"),
    F("SETSELECTION", "Boolean", "StartPosition: Integer; EndPosition: Integer"),
    F("DELETELINE", "Boolean", "LineNumber: Integer"),
    F("DELETESELECTION", "Boolean", ""),
    F("ISMODIFIED", "Boolean", ""),
    P("CLEARMODIFY", ""),
    P("SETREADONLY", "Value: Boolean"),
    F("GET_FOCUS", "Boolean", ""),
    P("HIDECONTROL", ""),
    P("SHOWCONTROL", ""),
    F("CONTROLVISIBLE", "Boolean", ""),
    P("CLEARLIST", ""),
    F("DELETESTRING", "Integer", "Position: Integer"),
    F("GETCOUNT", "Integer", ""),
    F("GETSELINDEX", "Integer", ""),
    F("SETSELINDEX", "Integer", "Index: Integer"),
    F("GETSELCOUNT", "Integer", ""),
    F("GETSELECTED", "Boolean", "Index: Integer"),
    F("GETTEXTLEN", "Integer", ""),
    P("CLEAR", ""),
    F("EDITCR", "Boolean", ""),
    F("EDITESC", "Boolean", ""),
    P("COMBOHIDELIST", ""),
    P("COMBOSHOWLIST", ""),
    F("COMBOSETEDITSEL", "Boolean", "StartPosition: Integer; EndPosition: Integer"),
    P("CHECK", ""),
    P("UNCHECK", ""),
    F("GETCHECK", "Integer", ""),
    P("SETCHECK", "Flag: Integer"),
    F("GETQIOBOX", "Boolean", ""),
    P("SETQIOBOX", "State: Boolean"),
    P("EXCLUSIVE", ""),
    P("EXCLUSIVEBUTTON", ""),
    F("ARRIVE", "Boolean", ""),
    F("DEPART", "Boolean", ""),
    F("BUTTON", "Boolean", ""),
    P("DISPLAYEX", "FormName: String; Monitor: Integer", "FormName: form"),
    F("GETHWND", "Integer", ""),
    F("GETMAINHWND", "Integer", ""),
    P("NORMALIZETOPMOSTS", ""),
    P("RESTORETOPMOSTS", ""),
    P("ALLICONIC", ""),
    F("GETPALETTECOLOR", "Boolean", "var Color: Integer"),
    P("FIRSTCOLORS", ""),
    F("GETMENUST", "Boolean", "Id: Integer"),
    P("VALIDMENUITEM", "Id: Integer; State: Boolean"),
    P("TOGGLEMENU", "IdMenu: Integer"),
    F("DROP", "Boolean", ""),
    P("VALIDXSCROLL", "Visible: Boolean"),
    P("VALIDYSCROLL", "Visible: Boolean"),
    P("CURSORWAIT", ""),
    P("CURSORNORMAL", ""),
    F("BLINKN", "Boolean", ""),
    F("LOOSEFOCUS", "Boolean", ""),
    F("MOVEFIG", "Boolean", ""),
    F("GETANGLE", "Integer", ""),
    P("SETANGLE", "Angle: Integer"),
    P("ACTIVEDVE", ""),
    P("NEXTFOCUS", ""),
    P("ENABLEREFRESH", "Refresh State: Boolean"),
    F("TRANSLATE", "String", "Text To Translate: String"),
    F("ADDTODICO", "Boolean", "DICO File Name: String", "DICO File Name: read; told: false"),
    F("STRINGWIDTH", "Integer", "String: String"),
    F("GETVARLEN", "Integer", "var AddrRequested: Integer; var RetAddrStartVar: Integer; var RetVarType: Integer"),
    F("EXTRACTRES", "Boolean", "Resource Name: String; Destination FileName: String", "Resource Name: resource; Destination FileName: write; told: false"),
    P("DISPATCHMES", "ProcAdr: Integer"),
    P("ENABLETOUCH", ""),
    // Services of the screen objects and controls (81)
    P("WINLADDER", "LadderName: String", "LadderName: read; told: quiet; on: ladder"),
    P("WINLADDERREFRESH", ""),
    P("WINLADDERZOOMIN", ""),
    P("WINLADDERZOOMOUT", ""),
    P("WINLADDERCLEAR", ""),
    P("WINGRAFCET", "GrafcetName: String", "GrafcetName: read; told: quiet; on: grafcet"),
    P("WINGRAFCETREFRESH", ""),
    P("WINGRAFCETZOOMIN", ""),
    P("WINGRAFCETZOOMOUT", ""),
    P("WINGRAFCETCLEAR", ""),
    P("PRINTREPORT", "Form Name: String", "Form Name: form"),
    F("CUSTOMGRID", "Integer", "#Columns: Integer; #Rows: Integer; #FixedCol: Integer; #FixedRows: Integer"),
    P("GSETCOL", "Col Position: Integer"),
    P("GSETROW", "Row Position: Integer"),
    P("GSETCOLCOUNT", "Cols Count: Integer"),
    P("GSETROWCOUNT", "Rows Count: Integer"),
    P("GSETROWHEIGHT", "Row: Integer; Height: Integer"),
    P("GSETFIXEDCOLOR", "Color: Integer"),
    P("GSETTEXTFIXEDCOLOR", "Color: Integer"),
    P("GSETFIXEDCOLS", "# Fixed Columns: Integer"),
    P("GSETFIXEDROWS", "# Fixed Rows: Integer"),
    F("GDEPLACEFOCUS", "Boolean", ""),
    F("GCELLCHANGE", "Boolean", ""),
    F("GDBCLICK", "Boolean", ""),
    F("GGETCOLWIDTH", "Integer", "Column: Integer"),
    F("GGETROWHEIGHT", "Integer", "Row: Integer"),
    P("GVALIDEDIT", ""),
    P("GDEVALIDEDIT", ""),
    P("GSETCELLCOLOR", "Column: Integer; Row: Integer; Color: Integer"),
    F("GGETCELLCOLOR", "Integer", "Column: Integer; Row: Integer"),
    P("GSETTEXTCOLOR", "Column: Integer; Row: Integer; Text Color: Integer"),
    F("GGETTEXTCOLOR", "Integer", "Column: Integer; Row: Integer"),
    P("FLYINGCELLS", "var Flying Column: Integer; var Flying Row: Integer"),
    F("GGETCOLCHANGED", "Integer", ""),
    F("GGETROWCHANGED", "Integer", ""),
    P("GENABLEDISPLAY", "On/Off: Boolean"),
    P("GSETLEFTCOL", "Column: Integer"),
    P("GSETTOPROW", "Row: Integer"),
    F("GGETTOPROW", "Integer", ""),
    P("GSETDODBCLICK", "Enable DBClick: Boolean"),
    P("GSETUNICODE", "Enable UNICODE: Boolean"),
    F("CUSTOMTREND", "Integer", "DivX: Integer; DivY: Integer; SubX: Integer; SubY: Integer; LowRangeY: Real; HighRangeY: Real"),
    P("TDISPLAYGRID", "Display: Boolean"),
    P("TSETTEXTX", "XPosition: Integer; NewText: String"),
    P("TSETPENCILCOLOR", "Pencil: Integer; Color: Integer"),
    P("TSETPOINT", "Pencil: Integer; X Position: Integer; Value: Real"),
    P("TRESETPOINTS", "Pencil: Integer"),
    P("TRESETALLPOINTS", ""),
    F("TGETHANDLEBMP", "Integer", ""),
    P("TSETLRANGEY", "Low Value: Real"),
    P("TSETHRANGEY", "High Value: Real"),
    P("TSETLLEVEL", "Low Level Value: Real"),
    P("TSETHLEVEL", "High Level Value: Real"),
    P("TSETLLEVELCOL", "Low Level Color: Integer"),
    P("TSETHLEVELCOL", "High Level Color: Integer"),
    P("TSETBLEFT", "LeftBar Position: Integer"),
    P("TSETBRIGHT", "RightBar Position: Integer"),
    P("TSETBLEFTCOL", "LeftBar Color: Integer"),
    P("TSETBRIGHTCOL", "RightBar Color: Integer"),
    P("TSETDECIMALS", "Count: Integer"),
    P("TSETBORDERRIGHT", "Pixels Count: Integer"),
    P("TSETCOEF", "Pencil: Integer; Coef: Real"),
    P("TSHIFTLEFT", ""),
    P("TSHIFTRIGHT", ""),
    F("TGETINTERX", "Real", ""),
    F("TGETNPTX", "Integer", ""),
    F("TGETNPTY", "Integer", ""),
    F("TGETGRADUX", "String", "Gradu X Position: Integer"),
    P("TENABLEDISPLAY", "Display: Boolean"),
    F("TYMOUSE", "Real", ""),
    F("TPTXMOUSE", "Integer", ""),
    F("TMOUSEMOVE", "Boolean", ""),
    P("TREGISTERPROC", "PROC ADDR: Integer"),
    F("TGETSELECTION", "Integer", ""),
    F("TGETDIVX", "Integer", ""),
    F("TGETDIVY", "Integer", ""),
    PR("TSETDIVX", "Integer", "Div X: Integer"),
    PR("TSETDIVY", "Integer", "Div Y: Integer"),
    F("TGETYMAX", "Real", ""),
    F("TGETYMIN", "Real", ""),
    P("TRENDTOREPORT", "Report Form Name: String; Report Control Name: String; Trend Handle: Integer", "Report Form Name: form; Report Control Name: control"),
    // Routines of the platform itself (3)
    F("ENCODEDATE", "Real", "Year: Word; Month: Word; Day: Word"),
    F("ENCODETIME", "Real", "Hour: Word; Min: Word; Sec: Word; msec: Word"),
    PR("SHOWMESSAGE", "Boolean", "Text to display: String"),
};

}  // namespace

// The spans view arrays with static storage, so they stay valid for the whole run.
std::span<const RowSource> BasicRows() { return kBasic; }
std::span<const RowSource> IoRows() { return kIo; }

// Searches kBasic before kIo and returns the first row whose name is exactly equal, so "GetSunSet"
// must be asked for in that mixed case. If no row has that name, the result is null.
const RowSource* FindRowSource(std::string_view name) {
  for (std::span<const RowSource> rows : {BasicRows(), IoRows()})
    for (const RowSource& r : rows)
      if (r.name == name) return &r;
  return nullptr;
}

}  // namespace builtin_rows

namespace {

using builtin_rows::RowSource;

// Maps a type word to its code by exact, case-sensitive comparison, so "integer" is unknown. An
// unknown word gives stNone, which ParseRow treats as an error for both results and parameters.
uint8_t TypeNameCode(std::string_view t) {
  struct Name {
    std::string_view text;
    uint8_t code;
  };
  // static constexpr builds the table once, not on every call.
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

// Spaces only, as in TrimC. It is the run-time twin used by ParseRow.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The table is code: a row that does not parse is a build fault, found by
// the first registration of any test.
[[noreturn]] void BadRow(const RowSource& r, const char* why) {
  // The report names the row and the reason. The process then ends with std::abort, so no caller
  // ever sees a partly parsed table.
  ReportToHost(std::string("registration row ") + r.name + ": " + why);
  std::abort();
}

// Turns a row's declaration text into a BuiltinRoutine. For example, "var Xorg: Integer; var Yorg:
// Integer" gives two parameters, Xorg and Yorg, both by reference with code stInteger. SCALE's
// "Var, InputLowRange, …: Real" gives five by-value Real parameters.
BuiltinRoutine ParseRow(const RowSource& src) {
  BuiltinRoutine r;
  r.name = src.name;
  r.kind = src.kind;
  // P rows pass a null result and get stNone without any lookup. F and PR rows must name a known
  // type, or the row is reported.
  r.resultType = src.result ? TypeNameCode(src.result) : uint8_t{stNone};
  if (src.result && r.resultType == stNone) BadRow(src, "unknown result type");
  // Empty parameter text, as in GETVIRKEY, skips the loop and adds no parameters.
  std::string_view rest = src.params;
  while (!Trim(rest).empty()) {
    size_t semi = rest.find(';');
    std::string_view group = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    size_t colon = group.rfind(':');
    // A group with no colon ends the walk quietly in ForEachParam but aborts here.
    if (colon == std::string_view::npos) BadRow(src, "parameter without type");
    uint8_t type = TypeNameCode(Trim(group.substr(colon + 1)));
    if (type == stNone) BadRow(src, "unknown parameter type");
    std::string_view names = Trim(group.substr(0, colon));
    // A group is by value unless it starts with "var ". The flag is set once per group and given
    // to each of its names.
    uint8_t byValue = 1;
    if (names.starts_with("var ")) {
      byValue = 0;
      names = Trim(names.substr(4));
    }
    while (!names.empty()) {
      size_t comma = names.find(',');
      // Capacity is checked before writing. COMPUTE16's sixteen Boolean parameters fill all
      // kMaxBuiltinParams slots, and a seventeenth name would abort instead of writing past the
      // array.
      if (r.paramCount == kMaxBuiltinParams) BadRow(src, "too many parameters");
      BuiltinParam& p = r.params[r.paramCount++];
      p.byValue = byValue;
      p.typeCode = type;
      // Each name is a view into the row's string literal, which has static storage, so it stays
      // valid after parsing.
      p.name = Trim(names.substr(0, comma));
      // As in ForEachParam, an empty name between two commas is still stored as a parameter.
      names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
    }
  }
  // Copies each parameter into the parallel arrays that RegisterRoutineSignatures passes to its
  // callback. Only the first paramCount entries are written.
  for (int i = 0; i < r.paramCount; ++i) {
    r.byValue[i] = r.params[i].byValue;
    r.typeCodes[i] = r.params[i].typeCode;
    r.paramNames[i] = r.params[i].name;
  }
  return r;
}

// Each row supplies a name and the two numbers that RegisterHelperSignatures passes as the kind
// and the result type. The number of rows must equal kHelperCount.
constexpr BuiltinHelperRow kHelpers[] = {
    {"MOD", 12, 4},         {"SHL", 12, 4},        {"SHR", 12, 4},
    {"ORINT", 12, 4},       {"ANDINT", 12, 4},     {"XORINT", 12, 4},
    {"DIVZERO", 12, 5},     {"EXT2INT", 12, 4},    {"EXT2INTESI", 12, 4},
    {"BYTE2INT", 12, 4},    {"WORD2INT", 12, 4},   {"EAX2REAL", 12, 4},
    {"ESI2REAL", 12, 4},    {"INT2BYTE", 12, 7},   {"STOREBYTEORMAXBYTE", 12, 7},
    {"STOREWORDORMAXWORD", 12, 20},                {"STOREINTORMAXINTEGER", 12, 4},
    {"PSTRCPY", 11, 9},     {"PSTRCAT", 12, 9},    {"PSTRCMP", 12, 9},
    {"TESTVALIDEXTENDED", 12, 4},                  {"PSTRCPYX", 12, 9},
    {"PSTRCATX", 12, 9},    {"PSTRAFFECTX", 12, 9},
};

// Fifteen variables of the basic library come first, then those of the screen run time, registered
// in this order with their type codes.
constexpr BuiltinVariableRow kVariables[] = {
    // The basic library's fifteen.
    {"NTVENDORID", stInteger}, {"NTBUSTYPE", stInteger}, {"DEBUTESP", stInteger}, {"QPUSOURCE", stString},
    {"POTENTIEL", stInteger}, {"BT_100", stInteger}, {"BT_10", stInteger}, {"START_PROG", stBoolean},
    {"END_PROG", stBoolean}, {"BNONE", stBoolean}, {"RNONE", stReal}, {"INONE", stInteger},
    {"SNONE", stString}, {"USBCHANGE", stInteger}, {"DRIVECHANGE", stString},
    // The screen run time's eighty-five.
    {"DRAGFROM", stString}, {"DBCLICK", stBoolean}, {"LBUTTONUP", stBoolean}, {"LBUTTONDOWN", stBoolean},
    {"RBUTTONUP", stBoolean}, {"RBUTTONDOWN", stBoolean}, {"BT_500", stByte}, {"BT100", stByte},
    {"CDATE", stReal}, {"CTIME", stReal}, {"SCDATE", stString}, {"SCTIME", stString}, {"WINMENU", stString},
    {"CYEAR", stWord}, {"CMONTH", stByte}, {"CDAY", stByte}, {"CHOUR", stByte}, {"CMIN", stByte},
    {"CSEC", stByte}, {"CHSEC", stByte}, {"START_SCEN", stBoolean}, {"END_SCEN", stBoolean},
    {"WINAPPARITION", stBoolean}, {"WINDISPARITION", stBoolean}, {"MENUID", stWord}, {"XMOUSE", stInteger},
    {"YMOUSE", stInteger}, {"XMOUSEGRID", stInteger}, {"YMOUSEGRID", stInteger}, {"XPRINTPAGE", stInteger},
    {"YPRINTPAGE", stInteger}, {"ALTACTIVED", stBoolean}, {"SHIFTACTIVED", stBoolean},
    {"CTRLACTIVED", stBoolean}, {"EVENTAPP", stBoolean}, {"SCANFORMS", stInteger},
    {"PAINTSTRUCT", stInteger}, {"DOTRANSLATE", stBoolean}, {"RUNUSERPROG", stInteger},
    {"NUMLANG", stInteger}, {"GLOBVARSIZE", stInteger}, {"BASEGLOBVARS", stInteger}, {"INT_SYS1", stInteger},
    {"INT_SYS2", stInteger}, {"INT_SYS3", stInteger}, {"INT_SYS4", stInteger}, {"INT_SYS5", stInteger},
    {"INT_SYS6", stInteger}, {"INT_SYS7", stInteger}, {"INT_SYS8", stInteger}, {"INT_SYS9", stInteger},
    {"INT_SYS10", stInteger}, {"REAL_SYS1", stReal}, {"REAL_SYS2", stReal}, {"REAL_SYS3", stReal},
    {"REAL_SYS4", stReal}, {"REAL_SYS5", stReal}, {"REAL_SYS6", stReal}, {"REAL_SYS7", stReal},
    {"REAL_SYS8", stReal}, {"REAL_SYS9", stReal}, {"REAL_SYS10", stReal}, {"BOOL_SYS1", stBoolean},
    {"BOOL_SYS2", stBoolean}, {"BOOL_SYS3", stBoolean}, {"BOOL_SYS4", stBoolean}, {"BOOL_SYS5", stBoolean},
    {"BOOL_SYS6", stBoolean}, {"BOOL_SYS7", stBoolean}, {"BOOL_SYS8", stBoolean}, {"BOOL_SYS9", stBoolean},
    {"BOOL_SYS10", stBoolean}, {"STR_SYS1", stString}, {"STR_SYS2", stString}, {"STR_SYS3", stString},
    {"STR_SYS4", stString}, {"STR_SYS5", stString}, {"STR_SYS6", stString}, {"STR_SYS7", stString},
    {"STR_SYS8", stString}, {"STR_SYS9", stString}, {"STR_SYS10", stString}, {"FORMMSGS", stInteger},
    {"CALLBACKPRINTALARM", stInteger}, {"CALLBACKALARMEX", stInteger},
};

// Adding or removing a helper row requires changing kHelperCount too, or the build stops here.
static_assert(std::size(kHelpers) == kHelperCount);
// Only the total is checked. Moving an entry between the basic and screen parts still compiles.
static_assert(std::size(kVariables) == kBasicVariableCount + kIoVariableCount);

}  // namespace

// The rows are parsed once, on the first call, into a function-local static whose initialisation
// C++ runs only once even across threads. A malformed row therefore aborts at that first call, and
// every later call returns the same vector.
const std::vector<BuiltinRoutine>& BuiltinRoutineSignatures() {
  static const std::vector<BuiltinRoutine> rows = [] {
    std::vector<BuiltinRoutine> v;
    for (const RowSource& s : builtin_rows::BasicRows()) v.push_back(ParseRow(s));
    // kIo is appended after kBasic, so a routine's index is its position in the two tables read
    // one after the other.
    for (const RowSource& s : builtin_rows::IoRows()) v.push_back(ParseRow(s));
    return v;
  }();
  return rows;
}

// The helper rows in table order, unparsed. Their fields are used as written.
std::span<const BuiltinHelperRow> BuiltinHelperRows() { return kHelpers; }

std::span<const BuiltinVariableRow> BuiltinVariableRows() { return kVariables; }

// Each helper is given the same arguments as the row, with a null third argument and a final 0.
void RegisterHelperSignatures(const RegisterHelper& callback) {
  for (const BuiltinHelperRow& h : kHelpers) callback(h.name, h.kind, nullptr, h.resultType, 0);
}

// Registers the parsed routines in the same order as BuiltinRoutineSignatures, with their parallel
// parameter arrays and a final 1, so the first call here also triggers the parse.
void RegisterRoutineSignatures(const RegisterRoutine& callback) {
  for (const BuiltinRoutine& r : BuiltinRoutineSignatures())
    callback(r.name, r.kind, nullptr, r.resultType, r.paramCount, r.byValue, r.typeCodes, r.paramNames, 1);
}

// Each system variable is registered with its name, its type code and a null third argument, in
// kVariables order.
void RegisterVariableSignatures(const RegisterVariable& callback) {
  for (const BuiltinVariableRow& v : kVariables) callback(v.name, v.typeCode, nullptr);
}
