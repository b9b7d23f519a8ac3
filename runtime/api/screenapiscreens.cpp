#include "runtime/api/screenapiscreens.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/events/backend.h"
#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/controls/menus.h"
#include "platform/controls/pagecontrol.h"
#include "platform/events/messages.h"
#include "platform/system/process.h"
#include "runtime/screens/component.h"
#include "runtime/stores/dictionary.h"
#include "runtime/figures/figures.h"
#include "runtime/screens/runcycle.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"
#include "runtime/figures/unicoderadio.h"
#include "runtime/screens/figurestate.h"

uint8_t WaitCursorOn = 0;

namespace {

TApplication* App() { return Application ? Application : kov::DefaultApplication(); }
TScreen* Scr() { return Screen ? Screen : kov::DefaultScreen(); }

ScreenSeams MakeDefaultSeams() {
  ScreenSeams s;
  s.StartProgram = [](std::string_view cmd) { return ExecuteCommandLine(cmd); };
  s.RunProgramAndWait = [](std::string_view cmd) { return ExecuteCommandLineAndWait(cmd, nullptr); };
  s.WaitForInput = [](DWORD remaining) {
    WaitMessageTimeout(static_cast<int>(std::min<DWORD>(remaining, INT_MAX)));
  };
  return s;
}

// One pending message, n times (fewer when the queue runs dry is no matter:
// an empty queue costs one look).
void ProcessSingleMessages(int n) {
  for (int i = 0; i < n; ++i) {
    MSG m;
    App()->ProcessMessage(m);
  }
}

// Pointers saved across code that runs screens, handles messages or shows a
// modal loop: a component freed meanwhile leaves its pointer null instead
// of dangling.
class SavedPointers final : public TComponent {
 public:
  SavedPointers(TCustomForm* form, TControl* figure, TControl* mouse = nullptr)
      : TComponent(nullptr), form_(form), figure_(figure), mouse_(mouse) {
    for (TComponent* c : Watched())
      if (c) FreeNotification(c);
  }
  ~SavedPointers() override {
    for (TComponent* c : Watched())
      if (c) RemoveFreeNotification(c);
  }
  TCustomForm* Form() const { return form_; }
  TControl* Figure() const { return figure_; }
  TControl* Mouse() const { return mouse_; }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    if (op == opRemove && c) {
      if (c == form_) form_ = nullptr;
      if (c == figure_) figure_ = nullptr;
      if (c == mouse_) mouse_ = nullptr;
    }
    TComponent::Notification(c, op);
  }

 private:
  std::vector<TComponent*> Watched() const { return {form_, figure_, mouse_}; }
  TCustomForm* form_;
  TControl* figure_;
  TControl* mouse_;
};

// Shows a registered screen's form on a monitor.
void ShowScreenOn(ScreenEntry& entry, int32_t monitor) {
  TCustomForm* form = entry.Form;
  // The screen's cycle may free its own form.
  SavedPointers alive(form, nullptr);
  if (form->Visible()) {
    if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
    form->Show();
    if (!form->Active() && form->Enabled()) SetActiveWindow(form->Handle());
    if (form->MonitorNumber != monitor) {
      form->SetMonitorNumber(monitor);
      PlaceOnMonitor(form);
    }
  } else {
    LatchedChar = 0;
    LatchedKey = 0;
    form->DisplayPending = 1;
    {
      SavedPointers saved(CurrentForm, CurrentFigure);
      CurrentForm = form;
      DisplayedForm = form;
      form->SetMonitorNumber(monitor);
      ForcedCycle = 1;
      // The forced cycle may raise; the caller's form and figure come back
      // all the same.
      struct Restore {
        SavedPointers& s;
        ~Restore() {
          ForcedCycle = 0;
          CurrentForm = s.Form();
          CurrentFigure = s.Figure();
        }
      } restore{saved};
      if (entry.Cycle) {
        CycleProc cycle = entry.Cycle;  // the entry may go while it runs
        cycle();
      }
    }
    if (!alive.Form()) return;
    form->Show();
    ProcessSingleMessages(50);
    if (CurrentForm) SystemVars.START_SCEN = CurrentForm->StartPending;
  }
  if (form->FormStyle == fsStayOnTop && form->Visible()) {
    Scr()->BringFormToFront(form);
    CurrentBackend().WindowRaised(form->Handle());
  }
}

// The screen name in a path with an extension: what follows the last
// separator, up to the first ".".
std::string ScreenNameOfPath(std::string_view name) {
  const size_t sep = name.find_last_of("\\/");
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  return std::string(name.substr(0, name.find('.')));
}

// A text shown that is neither its untranslated one nor what the dictionary
// makes of it was set while the screen ran (by a script, an object): it
// becomes the untranslated text, so that a change of language keeps it
// (translated where the dictionary knows it) rather than going back to the
// screen's. An empty one is a text not given yet (a hint set up unshown).
void KeepShownText(WideString& untranslated, const WideString& shown) {
  if (!shown.empty() && shown != untranslated && shown != TranslateWide(untranslated)) untranslated = shown;
}

void KeepTextsSetAtRunTime(TWinControl* control) {
  for (TControl* c : control->GraphicControls()) KeepShownText(c->UntranslatedHint, c->Hint);
  if (auto* box = dynamic_cast<TQCheckBox*>(control))
    KeepShownText(box->UntranslatedCaption, box->Caption());
  else if (auto* radio = dynamic_cast<TUnicodeRadioButton*>(control))
    KeepShownText(radio->UntranslatedCaption, radio->Caption());
  else if (auto* xp = dynamic_cast<TQXPButton*>(control))
    KeepShownText(xp->UntranslatedCaption, xp->Caption());
  else if (auto* sheet = dynamic_cast<TTabSheet*>(control))
    KeepShownText(sheet->UntranslatedCaption, sheet->Caption());
  KeepShownText(control->UntranslatedHint, control->Hint);
  for (TWinControl* w : control->WinControls()) KeepTextsSetAtRunTime(w);
}

void TranslateMenuItems(TMenuItem* item) {
  if (!item) return;
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* sub = item->Items(i);
    if (sub->UntranslatedCaption.empty() || sub->Caption != sub->TranslatedCaption)
      sub->UntranslatedCaption = sub->Caption;
    sub->Caption = TranslateText(sub->UntranslatedCaption);
    sub->TranslatedCaption = sub->Caption;
    TranslateMenuItems(sub);
  }
}

}  // namespace

ScreenSeams& ScreenApiSeams() {
  static ScreenSeams seams = MakeDefaultSeams();
  return seams;
}

// ---- showing screens and starting programs ------------------------------------------

TCustomForm* FindRegisteredScreen(std::string_view name) {
  ScreenEntry* e = FindScreen(name);
  return e ? e->Form : nullptr;
}

int32_t MonitorOfForm(const TCustomForm* form) {
  if (!form) return 1;
  const TRect r = form->BoundsRect();
  int32_t best = 0;
  int64_t bestArea = 0;
  for (int i = 0; i < Scr()->MonitorCount(); ++i) {
    const TRect m = Scr()->Monitors(i).BoundsRect;
    const int64_t w = std::min(r.Right, m.Right) - std::max(r.Left, m.Left);
    const int64_t h = std::min(r.Bottom, m.Bottom) - std::max(r.Top, m.Top);
    if (w > 0 && h > 0 && w * h > bestArea) {
      bestArea = w * h;
      best = i + 1;
    }
  }
  return best > 0 ? best : 1;
}

void DisplayScreen(std::string_view name) {
  const int32_t monitor = MonitorOfForm(CurrentForm);
  ScreenEntry* e = FindScreen(name);
  if (!e) {
    ExecuteProgram(name);
    return;
  }
  // A screen whose form is gone has nothing to show.
  if (e->Form) ShowScreenOn(*e, monitor);
}

void DisplayScreenEx(std::string_view name, int32_t monitor) {
  if (monitor < 1 || monitor > Scr()->MonitorCount()) monitor = 1;
  ScreenEntry* e = FindScreen(name);
  if (e && e->Form) ShowScreenOn(*e, monitor);
}

void DisplayScreenModal(std::string_view name) {
  const std::string screen = ScreenNameOfPath(name);
  const int32_t monitor = MonitorOfForm(CurrentForm);
  ScreenEntry* e = screen.empty() ? nullptr : FindScreen(screen);
  if (!e) {
    ExecuteProgramModal(name);
    return;
  }
  TCustomForm* form = e->Form;
  if (!form) return;
  if (CurrentForm)
    for (int i = 0; i < CurrentForm->ComponentCount(); ++i)
      if (auto* f = dynamic_cast<FBase*>(CurrentForm->Components(i))) f->MouseInside = 0;
  LatchedChar = 0;
  LatchedKey = 0;

  // Saved on this stack frame, so modal screens nest.
  SavedPointers saved(CurrentForm, CurrentFigure, App()->MouseControl());
  const std::function<void()> savedProc = ModalCycleProc;
  const ScriptBool savedStart = SystemVars.START_SCEN;
  const ScriptBool savedEnd = SystemVars.END_SCEN;
  // The modal screen takes the pointer: a press the calling screen saw
  // ends with it, wherever its release goes.
  const bool pressHeld = kov::Figures().LeftLatchedDown;
  struct Restore {
    SavedPointers& s;
    const std::function<void()>& proc;
    ScriptBool start, end;
    bool pressHeld;
    ~Restore() {
      ModalCycleProc = proc;
      CurrentForm = s.Form();
      CurrentFigure = s.Figure();
      SystemVars.START_SCEN = start;
      SystemVars.END_SCEN = end;
      // The control under the mouse again, and inside it as far as the run
      // time knows: the next idle pass tells it when the pointer has gone.
      App()->SetMouseControl(s.Mouse());
      if (TControl* c = s.Mouse()) c->MouseInside = 1;
      if (pressHeld) kov::EndPressTakenElsewhere();
    }
  } restore{saved, savedProc, savedStart, savedEnd, pressHeld};

  ModalCycleProc = e->Cycle;
  CurrentForm = form;
  DisplayedForm = form;
  form->SetMonitorNumber(monitor);
  form->DisplayPending = 1;
  form->ShowModal();
}

void ExecuteProgram(std::string_view commandLine) {
  if (ScreenApiSeams().StartProgram) ScreenApiSeams().StartProgram(commandLine);
}

void ExecuteProgramModal(std::string_view commandLine) {
  if (ScreenApiSeams().RunProgramAndWait) ScreenApiSeams().RunProgramAndWait(commandLine);
}

// ---- ending ---------------------------------------------------------------------------

void CloseAppli() {
  TCustomForm* form = CurrentForm;
  if (!form || form->CloseGuard) return;
  form->CloseGuard = 1;
  SavedPointers saved(form, nullptr);
  if (form == MainScreenForm) {
    RequestTerminate();
  } else {
    form->Hide();
    LatchedChar = 0;
    LatchedKey = 0;
  }
  // The closing cycle may have freed the form.
  if (TCustomForm* f = saved.Form()) f->CloseGuard = 0;
}

// ---- captions, pages and languages ----------------------------------------------------------

void ScreenSetCaption(std::string_view text) {
  TCustomForm* form = CurrentForm;
  if (!form) return;
  form->UntranslatedCaption = AnsiToWide(text);
  const std::string ansi = WideToAnsi(TranslateText(form->UntranslatedCaption));
  form->SetText(AnsiToWide(ansi));
  if (form == MainScreenForm) App()->Title = ansi;
}

std::string ScreenGetCaption() { return CurrentForm ? WideToAnsi(CurrentForm->WideCaption) : std::string(); }

void ScreenSetPage(int32_t page) {
  TCustomForm* form = CurrentForm;
  if (!form || page < 0 || page > 255 || page == form->CurrentPage) return;
  const auto n = static_cast<uint8_t>(page);
  auto* notebook = dynamic_cast<FExtension*>(form->FindComponent("NOTEBOOK1"));
  if (notebook && notebook->ObjKind == fkNoteBook) {
    SavedPointers saved(nullptr, notebook);
    TWinControl* parent = notebook->Parent();
    ShowPageControls(parent, notebook, false);
    form->CurrentPage = n;
    notebook->UpdatePageVisibility();
    ShowPageControls(parent, notebook, true);
    // Showing controls handles messages, which may free the notebook.
    if (!saved.Figure()) return;
    notebook->Repaint();
    ProcessSingleMessages(80);
    return;
  }
  form->CurrentPage = n;
  const bool any = form->ComponentCount() > 0;
  if (any) EnableRefresh(false);
  for (int i = 0; i < form->ComponentCount(); ++i) {
    // Menus and other components that are no controls have no page.
    auto* c = dynamic_cast<TControl*>(form->Components(i));
    if (!c) continue;
    if (c->ObjKind == fkTabSet)
      c->Repaint();
    else
      c->SetVisible(c->Page == 0 || c->Page == n);
  }
  if (any) EnableRefresh(true);
}

int32_t ScreenGetPage() { return CurrentForm ? CurrentForm->CurrentPage : 0; }

int32_t FigSetHint(std::string_view text) {
  TControl* fig = CurrentFigure;
  if (!fig) return 0;
  const WideString wide = AnsiToWide(text);
  const WideString t = TranslateText(wide);
  // The text last given is the one a change of language translates again.
  fig->UntranslatedHint = wide;
  // On even when the hint stays empty: a grid that gives its cells' hints by
  // where the pointer is starts without one.
  fig->ShowHint = true;
  if (fig->Hint == t) return 0;
  fig->Hint = t;
  return 1;
}

int32_t ApplyLanguage(int32_t n) {
  if (n <= 0) n = 1;
  if (n == LanguageNumber()) return 0;
  // By index, on a copy of the forms: relabelling runs no screen code, but
  // a repaint handles no messages either way.
  std::vector<TCustomForm*> forms;
  for (const auto& e : ScreenList())
    if (e->Form) forms.push_back(e->Form);
  // What the screens show now is read in the language it was made in.
  for (TCustomForm* f : forms) KeepTextsSetAtRunTime(f);
  SetLanguageNumber(n);
  SavedPointers saved(CurrentForm, CurrentFigure);
  for (TCustomForm* f : forms) {
    CurrentForm = f;
    RelabelControl(f);
  }
  CurrentForm = saved.Form();
  CurrentFigure = saved.Figure();
  return 1;
}

void RelabelControl(TWinControl* control) {
  if (!control) return;
  for (TControl* c : std::vector<TControl*>(control->GraphicControls())) {
    if (auto* f = dynamic_cast<FBase*>(c); f && f->ObjKind != fkBitmap) {
      f->ForceText = 1;
      f->SetText(WideString(f->Text()));
    }
    c->Hint = TranslateText(c->UntranslatedHint);
  }
  if (auto* box = dynamic_cast<TQCheckBox*>(control))
    box->SetCaption(TranslateText(box->UntranslatedCaption));
  else if (auto* radio = dynamic_cast<TUnicodeRadioButton*>(control))
    radio->SetCaption(TranslateText(radio->UntranslatedCaption));
  else if (auto* xp = dynamic_cast<TQXPButton*>(control))
    xp->SetCaption(TranslateText(xp->UntranslatedCaption));
  if (control->RunObject && ScreenApiSeams().RelabelObject) ScreenApiSeams().RelabelObject(control);
  control->Hint = TranslateText(control->UntranslatedHint);
  for (TWinControl* w : std::vector<TWinControl*>(control->WinControls())) RelabelControl(w);
  if (auto* form = dynamic_cast<TCustomForm*>(control)) {
    // A form no screen or script captioned keeps the text it was given.
    if (form->UntranslatedCaption.empty()) form->UntranslatedCaption = form->WideCaption;
    form->SetText(TranslateText(form->UntranslatedCaption));
    if (form->Menu()) TranslateMenuItems(form->Menu()->Items());
    if (form->PopupMenu) TranslateMenuItems(form->PopupMenu->Items());
  }
  control->Repaint();
}

// ---- cursor, scroll bars and windows ------------------------------------------------------------

void CursorWait() {
  if (WaitCursorOn != 0) return;
  if (CurrentForm) SetCapture(CurrentForm->Handle());
  Scr()->SetCursor(crHourGlass);
  WaitCursorOn = 1;
}

void CursorNormal() {
  if (WaitCursorOn != 1) return;
  ReleaseCapture();
  // The screen's default gives every control its own cursor back, the arrow
  // where a control has none.
  Scr()->SetCursor(crDefault);
  WaitCursorOn = 0;
}

void NormalizeTopMosts() { App()->NormalizeTopMosts(); }
void RestoreTopMosts() { App()->RestoreTopMosts(); }

void AllIconic() {
  for (int i = 0; i < Scr()->FormCount(); ++i) {
    TCustomForm* f = Scr()->Forms(i);
    if (f && f != MainScreenForm && f->Visible()) f->SetWindowState(wsMinimized);
  }
  CurrentBackend().MinimizeOtherPrograms();
}

void ValidXScroll(bool visible) {
  if (CurrentForm && CurrentForm->HorzScrollBar.Visible != visible) CurrentForm->HorzScrollBar.Visible = visible;
}

void ValidYScroll(bool visible) {
  if (CurrentForm && CurrentForm->VertScrollBar.Visible != visible) CurrentForm->VertScrollBar.Visible = visible;
}

void WaitProcessing(int32_t ms) {
  if (ms <= 0) return;
  const DWORD start = GetTickCount();
  const auto wanted = static_cast<DWORD>(ms);
  for (;;) {
    App()->ProcessMessages();
    const DWORD elapsed = TickDiff(GetTickCount(), start);
    // An ending program has no more messages worth waiting for.
    if (elapsed >= wanted || App()->Terminated()) return;
    if (ScreenApiSeams().WaitForInput) ScreenApiSeams().WaitForInput(wanted - elapsed);
  }
}

// ---- shared helpers ----------------------------------------------------------------------------------

std::string UpperText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string LowerText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

long double DegreesToRadians(long double degrees) { return degrees * 0.017453292519943295L; }

void FreeChildControls(TWinControl* control) {
  if (!control) return;
  // Copies of the lists; a child freed with an earlier one (its owner) is
  // no longer a child and is skipped.
  auto isChild = [](const auto& list, const void* c) { return std::find(list.begin(), list.end(), c) != list.end(); };
  for (TControl* c : std::vector<TControl*>(control->GraphicControls()))
    if (isChild(control->GraphicControls(), c)) delete c;
  for (TWinControl* w : std::vector<TWinControl*>(control->WinControls()))
    if (isChild(control->WinControls(), w)) delete w;
}

void ResetScreenWindowState() {
  ScreenApiSeams() = MakeDefaultSeams();
  if (WaitCursorOn) ReleaseCapture();
  WaitCursorOn = 0;
}
