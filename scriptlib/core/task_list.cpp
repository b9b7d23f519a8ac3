#include "scriptlib/core/task_list.h"

#include <algorithm>
#include <vector>

#include "platform/system/clock.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/loader.h"

namespace {

TProgRun* Task(const BuiltinCall& call) {
  ScriptLoader* loader = ActiveScriptLoader();
  return loader ? loader->FindProgram(call.Str(0)) : nullptr;
}

// A period below 1 ms (SETTASK stores any value) runs every millisecond, so
// an engine never spins.
uint32_t PeriodOf(const TProgRun& p) { return static_cast<uint32_t>(std::max<int32_t>(p.Period, 1)); }

// True when the tick `due` has been reached at `now`, across the wrap.
bool Reached(uint32_t now, uint32_t due) { return TickDiff(now, due) < 0x80000000u; }

}  // namespace

void RunTaskBuiltin(BuiltinCall& call) {
  if (TProgRun* p = Task(call)) p->State = call.Bool(1) ? 0 : 1;
}

void GetTaskBuiltin(BuiltinCall& call) {
  TProgRun* p = Task(call);
  call.ReturnInt(p ? p->State : 4);
}

void SetTaskBuiltin(BuiltinCall& call) {
  if (TProgRun* p = Task(call)) p->Period = call.Int(1);
}

void CallTaskBuiltin(BuiltinCall& call) {
  ScriptLoader* loader = ActiveScriptLoader();
  TProgRun* p = Task(call);
  // Its error is the called unit's, told as any run of it is, whoever called.
  if (loader && p && p->MainEntry && !p->Halted) loader->CallUnitCode(p->MainEntry, UnitCallKind::Run);
}

int TaskExecutor::RunDue(const std::function<bool()>& stop) {
  if (!loader_.BeginExecutorBusy()) return 0;
  // A task may load or unload units, so the list is copied and each task
  // is looked up again before it runs.
  std::vector<TProgRun*> tasks = loader_.RunList;
  int ran = 0;
  for (TProgRun* p : tasks) {
    if (stop && stop()) break;
    if (std::find(loader_.RunList.begin(), loader_.RunList.end(), p) == loader_.RunList.end()) continue;
    if (p->State != 0 || !p->MainEntry || p->Halted) continue;
    const uint32_t now = GetTickCount();
    if (p->Started && !Reached(now, p->NextDue)) continue;
    const bool first = !p->Started;
    if (first) {
      p->NextDue = now + PeriodOf(*p);
    } else {
      p->NextDue += PeriodOf(*p);
      if (Reached(now, p->NextDue)) p->NextDue = now + PeriodOf(*p);
    }
    p->Started = true;
    LibraryVars.START_PROG = first ? 1 : 0;
    loader_.CallUnit(*p, p->MainEntry, UnitCallKind::Run);
    LibraryVars.START_PROG = 0;
    ++ran;
  }
  loader_.EndExecutorBusy();
  return ran;
}

int32_t TaskExecutor::MillisToNextDue() const {
  const uint32_t now = GetTickCount();
  int64_t best = -1;
  for (const TProgRun* p : loader_.RunList) {
    if (p->State != 0 || !p->MainEntry || p->Halted) continue;
    int64_t wait = (!p->Started || Reached(now, p->NextDue)) ? 0 : TickDiff(p->NextDue, now);
    if (best < 0 || wait < best) best = wait;
  }
  return static_cast<int32_t>(best);
}
