// The built-ins' own list: every family's body and leaf tables, in binding
// order, and the start of the families that keep state across a program's
// units. The registration table (core/registration.cpp) binds rows through it.
#include "scriptlib/core/registration.h"

#include <span>
#include <vector>

#include "scriptlib/builtins/basic/bits.h"
#include "scriptlib/builtins/basic/bitwise.h"
#include "scriptlib/builtins/basic/dates.h"
#include "scriptlib/builtins/basic/memory.h"
#include "scriptlib/builtins/basic/strings.h"
#include "scriptlib/builtins/basic/variables.h"
#include "scriptlib/builtins/objects/controls.h"
#include "scriptlib/builtins/objects/folders.h"
#include "scriptlib/builtins/objects/grids.h"
#include "scriptlib/builtins/objects/ladder_grafcet_reports.h"
#include "scriptlib/builtins/objects/lists.h"
#include "scriptlib/builtins/objects/media.h"
#include "scriptlib/builtins/objects/ole.h"
#include "scriptlib/builtins/objects/trends.h"
#include "scriptlib/builtins/objects/web.h"
#include "scriptlib/builtins/program/alarm_history.h"
#include "scriptlib/builtins/program/runtime_services.h"
#include "scriptlib/builtins/program/units.h"
#include "scriptlib/builtins/screens/display.h"
#include "scriptlib/builtins/screens/figures.h"
#include "scriptlib/builtins/screens/forms.h"
#include "scriptlib/builtins/screens/menus.h"
#include "scriptlib/builtins/screens/texts.h"
#include "scriptlib/builtins/screens/windows.h"
#include "scriptlib/builtins/system/dde.h"
#include "scriptlib/builtins/system/mail.h"
#include "scriptlib/builtins/system/opc.h"
#include "scriptlib/builtins/system/port_access.h"
#include "scriptlib/builtins/system/print_spool.h"
#include "scriptlib/builtins/system/processes.h"
#include "scriptlib/builtins/system/text_files.h"
#include "scriptlib/core/math_leaves.h"
#include "scriptlib/core/task_list.h"

namespace {

// The bodies built so far. Names that share one entry are bound twice.
const FigureBuiltinBody kBodies[] = {
    {"COMPUTE2", Compute2},   {"COMPUTE3", Compute3},   {"COMPUTE4", ComputeN},
    {"COMPUTE5", ComputeN},   {"COMPUTE6", ComputeN},   {"COMPUTE7", ComputeN},
    {"COMPUTE8", ComputeN},   {"COMPUTE9", ComputeN},   {"COMPUTE10", ComputeN},
    {"COMPUTE11", ComputeN},  {"COMPUTE12", ComputeN},  {"COMPUTE13", ComputeN},
    {"COMPUTE14", ComputeN},  {"COMPUTE15", ComputeN},  {"COMPUTE16", ComputeN},
    {"DIFFUSE", Diffuse},     {"ISET", Iset},
    {"RUNTASK", RunTaskBuiltin},   {"GETTASK", GetTaskBuiltin},
    {"SETTASK", SetTaskBuiltin},   {"CALLTASK", CallTaskBuiltin},
    {"ACTIVEDVE", ActiveDveBuiltin},  {"ENABLETOUCH", EnableTouchBuiltin},
    {"TRANSLATE", TranslateTextBuiltin}, {"ADDTODICO", AddToDicoBuiltin},
    {"GETVARLEN", GetVarLenBuiltin},  {"EXTRACTRES", ExtractResBuiltin},
};

}  // namespace

// Each call returns a new vector whose first span is the local kBodies, followed by one span per
// family. Within kBodies, COMPUTE4 through COMPUTE16 are thirteen names bound to the same ComputeN
// body, while each remaining row names a distinct routine. The vector holds views into arrays;
// kBodies lives at namespace scope, so its rows outlast the vector, as do the namespace-scope
// string and memory tables.
std::vector<std::span<const FigureBuiltinBody>> BuiltinBodyTables() {
  return {kBodies,
          FigureBuiltinBodies(), ScreenBuiltinBodies(), MenuBuiltinBodies(),
          FolderBuiltinBodies(), StringBuiltinBodies(), DateBuiltinBodies(),
          DdeBuiltinBodies(), MemoryBuiltinBodies(), PortBuiltinBodies(), ObjectBuiltinBodies(),
          SunBuiltinBodies(), TextFileBuiltinBodies(), AlarmBuiltinBodies(),
          TrendBuiltinBodies(), UnitBuiltinBodies(), FormBuiltinBodies(),
          ProcessBuiltinBodies(), MailBuiltinBodies(),
          GridBuiltinBodies(), MediaBuiltinBodies(),
          ScreenTextBuiltinBodies(), ControlBuiltinBodies(),
          ListBuiltinBodies(), WindowBuiltinBodies(), ScriptPrintBuiltinBodies(),
          OleBuiltinBodies(), OpcBuiltinBodies(), WebBuiltinBodies()};
}

// Four families, and no more, contribute leaves: variables (ADDR, @, LENGTH), strings, bitwise
// (SETBIT to HI) and memory (MOVE, FILLCHAR). The vector is rebuilt on every call and only views
// the rows.
std::vector<std::span<const BuiltinLeaf>> BuiltinLeafTables() {
  return {VariableBuiltinLeaves(), StringBuiltinLeaves(), BitwiseBuiltinLeaves(), MemoryBuiltinLeaves()};
}

// Among the families listed, only the print family receives a start call, through
// ScriptPrintStart. The rest are reached solely through their table rows.
void StartBuiltinLibrary() { ScriptPrintStart(); }
