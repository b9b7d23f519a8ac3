// The built-ins' own list: every family's body and leaf tables, in binding
// order, and the start of the families that keep state across a program's
// units. The registration table (core/registration.cpp) binds rows through it.
#include "scriptlib/core/registration.h"

#include <span>
#include <vector>

#include "scriptlib/builtins/alarm_history.h"
#include "scriptlib/builtins/basic_bits.h"
#include "scriptlib/builtins/basic_bitwise.h"
#include "scriptlib/builtins/basic_memory.h"
#include "scriptlib/builtins/basic_strings.h"
#include "scriptlib/builtins/basic_variables.h"
#include "scriptlib/builtins/control_builtins.h"
#include "scriptlib/builtins/date_builtins.h"
#include "scriptlib/builtins/dde_builtins.h"
#include "scriptlib/builtins/figure_builtins.h"
#include "scriptlib/builtins/folder_builtins.h"
#include "scriptlib/builtins/form_builtins.h"
#include "scriptlib/builtins/grid_builtins.h"
#include "scriptlib/builtins/list_builtins.h"
#include "scriptlib/builtins/mail_builtins.h"
#include "scriptlib/builtins/media_player.h"
#include "scriptlib/builtins/menu_builtins.h"
#include "scriptlib/builtins/object_builtins.h"
#include "scriptlib/builtins/ole_automation.h"
#include "scriptlib/builtins/opc_client.h"
#include "scriptlib/builtins/port_access.h"
#include "scriptlib/builtins/process_builtins.h"
#include "scriptlib/builtins/screen_builtins.h"
#include "scriptlib/builtins/screen_text_builtins.h"
#include "scriptlib/builtins/script_print.h"
#include "scriptlib/builtins/service_builtins.h"
#include "scriptlib/builtins/text_file_builtins.h"
#include "scriptlib/builtins/trend_builtins.h"
#include "scriptlib/builtins/unit_builtins.h"
#include "scriptlib/builtins/web_browser.h"
#include "scriptlib/builtins/window_builtins.h"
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

// Builds a new vector on every call: this file's kBodies first, then one span for each family. In
// kBodies, the thirteen names COMPUTE4 to COMPUTE16 all bind to the single ComputeN, and every
// other row has a routine of its own. The spans only view rows, not copy them. kBodies, like the
// string and memory body tables, is a namespace-scope array, so those rows stay valid after the
// returned vector is gone.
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

// Only four families supply leaves: the variable ones (ADDR, @, LENGTH), the string ones, the
// bitwise ones (SETBIT to HI) and the memory ones (MOVE, FILLCHAR). Like the body list, this
// vector is built anew on each call and holds views, not rows.
std::vector<std::span<const BuiltinLeaf>> BuiltinLeafTables() {
  return {VariableBuiltinLeaves(), StringBuiltinLeaves(), BitwiseBuiltinLeaves(), MemoryBuiltinLeaves()};
}

// Of the families listed above, ScriptPrintStart is the only start call made here. Every other
// family is reached only through its rows in the tables.
void StartBuiltinLibrary() { ScriptPrintStart(); }
