// The task list: every loaded PROGRAM is a task whose main block is one
// cycle, run at the period of its unit. The four task built-ins act on the
// active loader's units by name; the executor runs the list at its periods.
#pragma once
#include <cstdint>
#include <functional>

#include "scriptlib/core/builtin_call.h"

class ScriptLoader;

// RUNTASK, GETTASK, SETTASK, CALLTASK.
void RunTaskBuiltin(BuiltinCall& call);
void GetTaskBuiltin(BuiltinCall& call);
void SetTaskBuiltin(BuiltinCall& call);
void CallTaskBuiltin(BuiltinCall& call);

// Runs the tasks of a loader's RunList from one thread. Each task with State
// 0 runs when its period has passed since it was last due (on the clock's
// tick count); START_PROG is set during its first run. A task that falls
// more than a period behind skips the missed runs rather than catching up
// in a burst. Stopped tasks (State 1), units kept for debugging (State 2)
// and halted units do not run. Nothing runs while the loader is busy. Each
// run goes through the loader's CallUnit, so its observer sees it.
class TaskExecutor {
 public:
  explicit TaskExecutor(ScriptLoader& loader) : loader_(loader) {}
  // Runs the tasks that are due now; returns how many ran. With `stop`, no
  // further task starts once it answers true.
  int RunDue(const std::function<bool()>& stop = {});
  // Milliseconds until the next task is due: 0 when one is due now, -1 when
  // no task would run.
  int32_t MillisToNextDue() const;

 private:
  ScriptLoader& loader_;
};
