/*
 * Lets a screen's code bind argumentless handlers to its figures by name and runs the due handlers
 * in each pass of the screen's cycle. Whether a screen runs in a pass is decided from the form's
 * flags and the globals ForcedCycle and SystemVars. RunScreenCycleByName forces one out-of-turn
 * cycle and saves and restores CurrentForm, CurrentFigure and the scenario flags around it.
 * TScreenForm sends hiding and closing through that forced cycle, so the screen can refuse by
 * clearing CanClose. Its modal loop also ends when a watched form disappears.
 */
#include "runtime/loader/screenevents.h"

#include "platform/controls/ctrlpaint.h"
#include "platform/events/messages.h"
#include "runtime/screens/component.h"
#include "runtime/screens/runcycle.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"


namespace {

// Falls back to the default application while the global Application is null.
TApplication* App() { return Application ? Application : kov::DefaultApplication(); }

// Folds only ASCII a–z by subtracting 32, so "Btn1" matches "BTN1", but any other byte must match
// exactly; different lengths fail at once.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Whether the screen of form runs in this pass.
bool ScreenRuns(const TCustomForm* form) {
  // A forced cycle overrides every other test, including visibility and END_SCEN.
  if (ForcedCycle == 1) return true;
  // A form that never cycled is not cycled while ending, visible or not.
  if (SystemVars.END_SCEN) return form->StartPending != 1;
  if (!form->Visible()) return false;
  // A hidden form never runs here; a visible one flagged CycleOnlyWhenActive runs only while
  // active, so a dialog left in the background is skipped.
  return form->CycleOnlyWhenActive != 1 || form->Active();
}

}  // namespace

TControl* FindFigureByName(TCustomForm* form, std::string_view name) {
  if (!form || name.empty()) return nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    TComponent* c = form->Components(i);
    // A matching component that is not a control is passed over, and the search goes on to later
    // components.
    if (SameNameIgnoringCase(c->Name(), name))
      if (auto* ctl = dynamic_cast<TControl*>(c)) return ctl;
  }
  return nullptr;
}

bool BindScreenEvent(FigureList& figures, std::unique_ptr<HandlerList>& handlers, TCustomForm* form,
                     std::string_view figureName, ScreenHandler handler, int eventKind) {
  // CurrentForm changes even when no figure is found.
  CurrentForm = form;
  TControl* fig = FindFigureByName(form, figureName);
  if (!fig) return false;
  CurrentFigure = fig;
  if (!handlers) handlers = std::make_unique<HandlerList>();
  fig->EventKind = static_cast<uint8_t>(eventKind);
  fig->EventProc = reinterpret_cast<void*>(handler);
  // Figures and handlers are appended together, so index i of both lists names the same binding,
  // which RunScreenFigures relies on.
  handlers->push_back(handler);
  figures.push_back(fig);
  return true;
}

bool IsEventDue(TControl* figure) {
  CurrentFigure = figure;
  // The run object cycles in every pass, even when the figure has no handler.
  if (figure->RunObject) {
    // Its first cycle may put a control of its own in the figure's place.
    TrackedFigure tracked(figure);
    AsComponent(figure->RunObject)->Cycle();
    figure = tracked.get();
    // The tracker yields null when the figure was freed during that cycle.
    if (!figure) return false;
  }
  if (!figure->EventProc) return false;
  EventState s;
  s.Start = SystemVars.START_SCEN != 0;
  s.End = SystemVars.END_SCEN != 0;
  s.EventApp = SystemVars.EVENTAPP != 0;
  s.Bt100 = static_cast<int32_t>(SystemVars.BT100);
  s.Bt500 = static_cast<int32_t>(SystemVars.BT_500);
  return EventKindDue(figure->EventKind, s);
}

void RunScreenFigures(TCustomForm* form, const FigureList& figures, const HandlerList* handlers) {
  if (!form || !ScreenRuns(form)) return;
  // During the handlers, START_SCEN tells whether this form's start is still pending.
  SystemVars.START_SCEN = form->StartPending;
  const size_t n = figures.size();
  for (size_t i = 0; i < n; ++i) {
    TControl* fig = figures[i];
    if (!IsEventDue(fig)) continue;
    SetLoadStatus(fig->Name());
    // Guards against a handler list shorter than the figure list or holding null entries.
    if (handlers && i < handlers->size() && (*handlers)[i]) (*handlers)[i]();
  }
  // The flags are cleared only after the loop, so every handler of the pass sees the same start
  // flag.
  form->StartPending = 0;
  form->DisplayPending = 0;
}

bool WindowValid() {
  TCustomForm* form = CurrentForm;
  if (!form || !ScreenRuns(form)) return false;
  SystemVars.START_SCEN = form->StartPending;
  form->StartPending = 0;
  SystemVars.WINAPPARITION = form->DisplayPending;
  SystemVars.WINDISPARITION = form->InForcedCycle;
  form->DisplayPending = 0;
  if (!CurrentFigure) CurrentFigure = form;
  ++form->CycleCount;
  return true;
}

void RunScreenCycleByName(std::string_view name) {
  if (name.empty()) return;
  ScreenEntry* e = FindScreen(name);
  if (!e || !e->Form) return;
  TCustomForm* form = e->Form;
  // A form whose start is still pending has never cycled and is not forced.
  if (form->StartPending == 1) return;
  form->InForcedCycle = 1;
  // Saving these lets a forced cycle run from inside another screen's handler without disturbing
  // the outer pass.
  TCustomForm* const savedForm = CurrentForm;
  KeptCurrentFigure savedFigure;
  const ScriptBool savedStart = SystemVars.START_SCEN;
  const ScriptBool savedEnd = SystemVars.END_SCEN;
  CurrentForm = form;
  // ForcedCycle makes ScreenRuns true, so even a hidden form cycles.
  ForcedCycle = 1;
  if (e->Cycle) e->Cycle();
  ForcedCycle = 0;
  CurrentForm = savedForm;
  CurrentFigure = savedFigure.saved();
  SystemVars.START_SCEN = savedStart;
  SystemVars.END_SCEN = savedEnd;
  form->InForcedCycle = 0;
}

// ---- screen units --------------------------------------------------------------------

void ScreenUnit::Cycle() const {
  if (Figures) RunScreenFigures(Form, *Figures, Handlers.get());
}

bool ScreenUnit::Start(std::string_view screenName, std::span<const Binding> bindings,
                       const std::function<void()>& ownStart) {
  if (!LoadScreen(screenName, 0, Form)) return false;
  Name.assign(screenName);
  // The lambda captures this, so the unit must outlive its registration.
  RegisterScreen(screenName, Figures, [this] { Cycle(); }, Form);
  // A binding whose figure is missing is dropped without notice.
  for (const Binding& b : bindings) BindScreenEvent(*Figures, Handlers, Form, b.FigureName, b.Handler, b.EventKind);
  CurrentForm = Form;
  if (ownStart) ownStart();
  if (Form == MainScreenForm) {
    ForcedCycle = 1;
    RunScreensCycle();
    ForcedCycle = 0;
  } else {
    RunScreensCycle();
  }
  return true;
}

// ---- the close protocol ------------------------------------------------------------------

TScreenForm::~TScreenForm() {
  // Clears every global that points at this form, so no later pass dereferences it.
  ForgetScreenForm(this);
  if (CurrentForm == this) CurrentForm = nullptr;
  if (CurrentFigure && CurrentFigure->Owner() == this) CurrentFigure = nullptr;
  if (DisplayedForm == this) DisplayedForm = nullptr;
  if (MainScreenForm == this) MainScreenForm = nullptr;
}

void TScreenForm::SetVisible(bool v) {
  const bool closing = !v && Visible();
  // HideCycleGuard stops a forced cycle that hides the form again from starting another cycle.
  if (closing && !App()->NotYetRunning && HideCycleGuard == 0) {
    HideCycleGuard = 1;
    RunScreenCycleByName(Name());
    HideCycleGuard = 0;
    // Returning before TForm::SetVisible leaves the form shown.
    if (CanClose == 0) return;
  }
  TForm::SetVisible(v);
  if (closing && !Visible()) RunScreenClosedHooks(this);
}

void TScreenForm::Hide() {
  if (!Visible()) return;
  SetVisible(false);
  if (App()->Terminated()) return;
  // Close sets Closing, so a hide coming from Close skips the second cycle and resets the flag.
  if (Closing == 1)
    Closing = 0;
  else
    RunScreenCycleByName(Name());
}

bool TScreenForm::CloseQuery() {
  if (FormStyle == fsMDIForm) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      // Any MDI child that refuses stops the parent from closing.
      if (f != this && f->FormStyle == fsMDIChild && !f->CloseQuery()) return false;
    }
  }
  bool can = CanClose != 0;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TScreenForm::Close() {
  if (FormState & fsModal) {
    ModalResult = mrCancel;
  } else if (CloseQuery()) {
    Closing = 1;
    TCloseAction action = caHide;
    DoClose(action);
    // CanClose is read after DoClose, so a handler that clears it cancels the action.
    if (action != caNone && CanClose == 1) {
      if (App()->MainForm() == this)
        App()->Terminate();
      else if (action == caHide)
        Hide();
      else if (action == caMinimize)
        SetWindowState(wsMinimized);
      else
        Release();
    }
  }
  // Reset on every path, so a refusal lasts for one attempt only.
  CanClose = 1;
}

TModalResult TScreenForm::ShowModal() {
  TCustomForm* watched = ModalCycleProc ? CurrentForm : Screen->ActiveForm();
  const HWND saved = watched_;
  // A handle is kept rather than a pointer, so FindControl later returns null for a freed form.
  watched_ = watched && watched != this ? watched->Handle() : 0;
  struct Restore {
    TScreenForm* f;
    HWND h;
    // Restores the outer watched handle even when ShowModal throws, so nested modal loops keep
    // theirs.
    ~Restore() { f->watched_ = h; }
  } restore{this, saved};
  return TForm::ShowModal();
}

void TScreenForm::ModalLoopStep() {
  MSG m;
  bool pass = true;
  if (!App()->ProcessMessage(m)) {
    App()->Idle(false);
    // Nothing queued: wait here rather than spin; the tick wakes us.
    if (!App()->Terminated() && ModalResult == mrNone && CycleSeams().WaitForMessage)
      CycleSeams().WaitForMessage();
  } else {
    kov::WriteFormSnapshotsWhenDue();
    // A message that CycleNews consumes skips this pass's tick and object cycle.
    pass = CycleNews(m);
  }
  if (pass) {
    ModalScreenTick();
    RunObjectsCycle();
  }
  if (watched_ != 0 && ModalResult == mrNone) {
    TWinControl* w = FindControl(watched_);
    // Hidden without its screen's cycle: the loop simply ends, with 0.
    if (!w || !w->Visible()) TForm::SetVisible(false);
  }
}
