// The run time's in-memory lists: registered screens, the figures whose
// objects run in the cycle, and the per-cycle hooks. UI thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/stores/pascalregistry.h"

class TControl;
class TCustomForm;

using FigureList = std::vector<TControl*>;
using CycleProc = std::function<void()>;

struct ScreenEntry {
  std::string Name;  // upper case, at most 80 characters
  CycleProc Cycle;   // may be empty
  TCustomForm* Form = nullptr;
  FigureList* Figures = nullptr;  // owned by the screen's unit
  int32_t LastCycleMicros = 0;
  uint8_t Suspended = 0;
  // How many calls of Cycle are running now, whoever called it (the pass,
  // a forced cycle, a print): shared with the registered procedure, which
  // counts itself in and out, so that a copy of it taken by a caller counts
  // too and the count outlives the entry.
  std::shared_ptr<int32_t> CyclesRunning = std::make_shared<int32_t>(0);

  // The screen's cycle is on the call stack: its code is what runs now.
  bool CycleRunning() const { return *CyclesRunning > 0; }
};

// Registration order. Entries keep their address until ClearScreenList.
const std::vector<std::unique_ptr<ScreenEntry>>& ScreenList();
// Creates the figure list when figures is null (the caller owns it), then
// appends a new entry. Duplicate names are accepted.
ScreenEntry& RegisterScreen(std::string_view name, std::unique_ptr<FigureList>& figures,
                            CycleProc cycle, TCustomForm* form);
// The first entry of that name (compared in upper case), or null.
ScreenEntry* FindScreen(std::string_view name);
void ClearScreenList();

// Parallel lists: entry i of AnimatedFigures is a figure whose object is
// active, entry i of AnimatedFigureForms that figure's form.
const std::vector<TControl*>& AnimatedFigures();
const std::vector<TCustomForm*>& AnimatedFigureForms();
void AppendAnimatedFigure(TControl* figure, TCustomForm* form);
// Puts now in the place of the first entry that is old; false when none is.
bool ReplaceAnimatedFigure(TControl* old, TControl* now);
void ClearAnimatedFigures();
// A screen object replaced its placeholder figure by its own control.
void ReplaceAnimatedFigure(const TControl* placeholder, TControl* control);
// A form is going away: its figures leave the run-object lists and its
// screens stop cycling (their entries stay, without form and procedure).
void ForgetScreenForm(const TCustomForm* form);

// Procedures the screen cycle calls at the start of every pass, in order.
using CycleHook = void (*)();
const std::vector<CycleHook>& CycleHookList();
void AddCycleHook(CycleHook hook);
void RemoveCycleHook(CycleHook hook);
void ClearCycleHooks();

// Procedures told that a screen closed (form: its form, hidden) or, with a
// null form, that the program's loop ended; an object holding data not yet
// written writes it then. Each is kept once, for the whole run.
using ScreenClosedHook = void (*)(TCustomForm* form);
void AddScreenClosedHook(ScreenClosedHook hook);
void RunScreenClosedHooks(TCustomForm* form);

