/*
 * Runs the routine whose slot address RUNUSERPROG holds, once per screen cycle, and reports why
 * when it cannot. CallUserProg resolves the address through the loader, checks that the routine is
 * a procedure without parameters, and runs it through CallCompiled. RunUserProg calls it with the
 * active loader and suppresses a report identical to the last one. InstallUserProgCall clears the
 * remembered report and sets the cycle seam, and UninstallUserProgCall clears the seam.
 */
#include "scriptlib/core/user_prog.h"

#include <cstdio>
#include <stdexcept>

#include "platform/controls/forms.h"
#include "platform/system/encoding.h"
#include "runtime/screens/runcycle.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/loader.h"
#include "platform/system/hostreport.h"

namespace {

std::string HexAddress(int32_t address) {
  char text[16];
  // Eight upper-case hex digits of the unsigned value; e.g. slot 0x401A2C prints as 00401A2C.
  std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(address));
  return text;
}

// What was reported last, so that a routine failing in every cycle (about
// every 10 ms) gives one report, not a flood.
int32_t g_reportedAddress = 0;
std::string g_reportedText;

// Before the application object exists, the text goes to ReportToHost. Otherwise it is thrown and
// caught, so that Application->HandleException runs inside the catch block.
void Report(const std::string& text) {
  if (!Application) {
    ReportToHost(text);
    return;
  }
  try {
    throw std::runtime_error(text);
  } catch (...) {
    Application->HandleException(Application);
  }
}

}  // namespace

bool CallUserProg(ScriptLoader& loader, int32_t address, std::string* error) {
  const void* slot = reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(address)));
  const TProgRun* prog = nullptr;
  const LoadedRoutine* routine = loader.FindRoutineBySlot(slot, &prog);
  std::string text;
  if (!routine) {
    text = "RunUserProg: no routine of a loaded unit at " + HexAddress(address);
  } else if (routine->entry.kind != kKindProcedure || !routine->entry.params.empty() ||
             routine->entry.objectFlag || routine->entry.IsExternal()) {
    // Arguments it would take from nowhere, or a result or instance it
    // expects, would unbalance the stack.
    text = "RunUserProg: " + routine->entry.name + " is not a procedure without parameters";
  } else {
    std::string fault;
    // On failure CallCompiled puts its abort text in fault; on success any earlier error text is
    // cleared.
    if (CallCompiled(SlotEntry(routine->slot), &fault)) {
      if (error) error->clear();
      return true;
    }
    text = "RunUserProg: " + routine->entry.name + " (" + prog->Name + "): " + fault;
  }
  if (error) *error = text;
  return false;
}

void RunUserProg(int32_t address) {
  ScriptLoader* loader = ActiveScriptLoader();
  std::string text;
  if (!loader) {
    text = "RunUserProg: no compiled unit is loaded";
  } else if (CallUserProg(*loader, address, &text)) {
    // A good call clears the remembered text, so a later failure at the same address is reported
    // again.
    g_reportedText.clear();
    return;
  }
  // Reports only when the address or the text differs from the last report; e.g. the same slot
  // failing every cycle is reported once.
  if (address == g_reportedAddress && text == g_reportedText) return;
  g_reportedAddress = address;
  g_reportedText = text;
  Report(text);
}

void InstallUserProgCall() {
  g_reportedAddress = 0;
  g_reportedText.clear();
  CycleSeams().CallUserProg = RunUserProg;
}

void UninstallUserProgCall() { CycleSeams().CallUserProg = nullptr; }
