#include "runtime/screens/runcycle.h"

#include <cmath>
#include <cstdio>

#include "platform/system/clock.h"
#include "platform/system/formatsettings.h"
#include "platform/events/messages.h"
#include "platform/media/mmtimer.h"
#include "runtime/screens/component.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/hintwindow.h"
#include "runtime/screens/figurestate.h"

uint8_t TerminateRequested = 0;
uint8_t FirstPass = 1;
UINT TickTimerId = 0;
int32_t TickPeriod = 0;
uint8_t InCycleHooks = 0;
uint8_t MenuHandOverDelay = 0;
int32_t RunObjectIndex = 0;
TCustomForm* DisplayedForm = nullptr;
TPoint LastCursorPos{-1, -1};

namespace {

std::string g_loadStatus;
std::string g_pendingMenuCaption;
uint16_t g_pendingMenuNumber = 0;
std::string g_menuStr;

DWORD g_tick100Last = 0;
DWORD g_tick100Acc = 0;
DWORD g_tick500Last = 0;
bool g_tick500Started = false;

int64_t g_counterFrequency = 0;

// RunObjectsCycle passes on the stack.
int g_objectsCycleDepth = 0;

TApplication* App() { return Application ? Application : kov::DefaultApplication(); }

void DefaultWait() { WaitMessage(); }

UINT g_mmResolution = 1;
void (*g_tickCallback)() = nullptr;
void MMTimerHandler(UINT, UINT, DWORD, DWORD, DWORD) {
  if (auto cb = g_tickCallback) cb();
}

UINT DefaultStartTimer(UINT period, void (*cb)()) { return StartMMTimer(period, cb); }
bool DefaultStopTimer(UINT id) { return StopMMTimer(id); }

RunCycleSeams MakeDefaultSeams() {
  RunCycleSeams s;
  s.WaitForMessage = DefaultWait;
  s.CallUserProg = nullptr;
  s.StartTimer = DefaultStartTimer;
  s.StopTimer = DefaultStopTimer;
  return s;
}

void ProcessOneMessage() {
  MSG m;
  App()->ProcessMessage(m);
}

}  // namespace

RunCycleSeams& CycleSeams() {
  static RunCycleSeams seams = MakeDefaultSeams();
  return seams;
}

const std::string& LoadStatus() { return g_loadStatus; }
void SetLoadStatus(std::string_view status) { g_loadStatus.assign(status.substr(0, 30)); }

void SetLoadStatus(std::initializer_list<std::string_view> pieces) {
  g_loadStatus.clear();
  for (std::string_view p : pieces) {
    if (g_loadStatus.size() >= 30) break;
    g_loadStatus.append(p.substr(0, 30 - g_loadStatus.size()));
  }
}

void HandOverMenuClick(std::string_view caption, uint16_t itemNumber) {
  g_pendingMenuCaption.assign(caption);
  g_pendingMenuNumber = itemNumber;
  MenuHandOverDelay = 0;
}

const std::string& MenuStrValue() { return g_menuStr; }

// ---- clocks -------------------------------------------------------------------------

void ResetCycleClocks() {
  g_tick100Last = GetTickCount();
  g_tick100Acc = 0;
  g_tick500Last = 0;
  g_tick500Started = false;
  int64_t f = 0;
  g_counterFrequency = QueryPerformanceFrequency(&f) && f > 0 ? f : -1;
}

uint32_t Tick100ms() {
  const DWORD now = GetTickCount();
  g_tick100Acc += TickDiff(now, g_tick100Last);
  g_tick100Last = now;
  if (g_tick100Acc > 100) {
    g_tick100Acc -= 100;
    // More than one period behind: start afresh rather than tick in a burst.
    if (g_tick100Acc > 100) g_tick100Acc = 0;
    return 1;
  }
  return 0;
}

uint32_t Tick500ms() {
  const DWORD now = GetTickCount();
  if (!g_tick500Started || TickDiff(now, g_tick500Last) >= 500) {
    g_tick500Started = true;
    g_tick500Last = now;
    return 1;
  }
  return 0;
}

void SnapshotDateTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  const TDateTime dt = EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                      st.wMilliseconds);
  const double day = std::floor(static_cast<double>(dt));
  SystemVars.CDATE = day;
  SystemVars.CTIME = static_cast<double>(dt) - day;
  const FormatSettings& fs = CurrentFormatSettings();
  SystemVars.SCDATE = FormatSystemTime(fs.ShortDateFormat, st, fs);
  SystemVars.SCTIME = FormatSystemTime(fs.LongTimeFormat, st, fs);
  SystemVars.CYEAR = st.wYear;
  SystemVars.CMONTH = static_cast<uint8_t>(st.wMonth);
  SystemVars.CDAY = static_cast<uint8_t>(st.wDay);
  SystemVars.CHOUR = static_cast<uint8_t>(st.wHour);
  SystemVars.CMIN = static_cast<uint8_t>(st.wMinute);
  SystemVars.CSEC = static_cast<uint8_t>(st.wSecond);
  SystemVars.CHSEC = static_cast<uint8_t>(st.wMilliseconds & 0xFF);
}

int64_t MicroTime() {
  if (g_counterFrequency == 0) {
    int64_t f = 0;
    g_counterFrequency = QueryPerformanceFrequency(&f) && f > 0 ? f : -1;
  }
  int64_t c = 0;
  if (g_counterFrequency > 0 && QueryPerformanceCounter(&c)) {
    // Split so the product cannot overflow however long the program runs.
    return c / g_counterFrequency * 1000000 + c % g_counterFrequency * 1000000 / g_counterFrequency;
  }
  return static_cast<int64_t>(GetTickCount()) * 1000;
}

// ---- the cycle ------------------------------------------------------------------------

void RunCycleHooks() {
  InCycleHooks = 1;
  // By index: a hook may add another.
  const auto& hooks = CycleHookList();
  for (size_t i = 0; i < hooks.size(); ++i)
    if (hooks[i]) hooks[i]();
  InCycleHooks = 0;
}

void LatchInputs() {
  TSystemVariables& v = SystemVars;
  const kov::ButtonLatch buttons = kov::TakeButtonEdges();
  v.LBUTTONDOWN = buttons.LeftDown;
  v.LBUTTONUP = buttons.LeftUp;
  v.RBUTTONDOWN = buttons.RightDown;
  v.RBUTTONUP = buttons.RightUp;
  v.DBCLICK = buttons.DoubleClick;
  LatchedKey = PendingKey;
  LatchedKeyWindow = PendingKey != 0 ? PendingKeyWindow : 0;
  LatchedKeyUp = PendingKey == 0xFFFF ? PendingKeyUp : 0;
  LatchedChar = PendingChar;
  PendingKey = 0;
  PendingKeyWindow = 0;
  // A key pressed and released while no cycle ran (a long pass, a quick
  // stroke): this cycle sees the press, the next one the release. The press
  // keeps the window it reached, which need not be the release's.
  if (LatchedKey == 0xFFFF && UnlatchedKeyDown != 0) {
    LatchedKey = UnlatchedKeyDown;
    LatchedKeyUp = 0;
    PendingKey = 0xFFFF;
    PendingKeyWindow = LatchedKeyWindow;
    LatchedKeyWindow = UnlatchedKeyWindow;
  } else {
    PendingKeyUp = 0;
  }
  UnlatchedKeyDown = 0;
  UnlatchedKeyWindow = 0;
  v.EVENTAPP = (LatchedKey != 0 || v.LBUTTONDOWN || v.LBUTTONUP || v.RBUTTONDOWN || v.RBUTTONUP || v.DBCLICK) ? 1 : 0;
  PendingChar = 0;
}

void RunScreensCycle() {
  RunCycleHooks();

  if (MenuHandOverDelay < 3) {
    ++MenuHandOverDelay;
  } else {
    g_menuStr = g_pendingMenuCaption;
    SystemVars.MENUID = g_pendingMenuNumber;
    g_pendingMenuCaption.clear();
    g_pendingMenuNumber = 0;
  }

  LatchInputs();

  SystemVars.BT100 = Tick100ms();
  SystemVars.BT_500 = Tick500ms();
  if (SystemVars.BT_500 == 1) SnapshotDateTime();

  if (TerminateRequested) SystemVars.END_SCEN = 1;

  int64_t t = MicroTime();
  // By index: a screen may register another while it runs.
  const auto& screens = ScreenList();
  for (size_t i = 0; i < screens.size(); ++i) {
    ScreenEntry& e = *screens[i];
    CurrentForm = e.Form;
    const int64_t start = t;
    if (e.Cycle) {
      SetLoadStatus(e.Form ? e.Form->Name() : std::string());
      if (!e.Suspended) {
        e.Cycle();
        t = MicroTime();
        e.LastCycleMicros = static_cast<int32_t>(t - start);
      } else {
        t = MicroTime();
        e.LastCycleMicros = 0;
      }
    }
    SetLoadStatus(kIdleLoadStatus);
    ProcessOneMessage();
  }

  if (SystemVars.RUNUSERPROG != 0) {
    SetLoadStatus("RunUserProg");
    if (CycleSeams().CallUserProg) CycleSeams().CallUserProg(SystemVars.RUNUSERPROG);
  }

  if (TerminateRequested && SystemVars.END_SCEN) {
    TerminateRequested = 0;
    SystemVars.END_SCEN = 0;
    PostQuitMessage(0);
  }
}

void RunObjectsCycle() {
  const auto& figures = AnimatedFigures();
  const auto& forms = AnimatedFigureForms();
  if (figures.empty()) return;
  struct Depth {
    Depth() { ++g_objectsCycleDepth; }
    ~Depth() { --g_objectsCycleDepth; }
  } depth;
  TCustomForm* const savedForm = CurrentForm;
  // An object's first cycle may free the figure that was current.
  KeptCurrentFigure savedFigure;
  const int32_t n = static_cast<int32_t>(figures.size());

  int32_t i = 0;
  while (i < n && forms[i] != DisplayedForm) ++i;
  if (DisplayedForm && i < n) {
    for (;;) {
      CurrentForm = forms[i];
      CurrentFigure = figures[i];
      if (!figures[i]->EventProc && figures[i]->RunObject) AsComponent(figures[i]->RunObject)->Cycle();
      const TCustomForm* used = forms[i];
      ++i;
      if (i >= n || used != DisplayedForm) break;
    }
  }

  if (RunObjectIndex >= n || RunObjectIndex < 0) RunObjectIndex = 0;
  const TCustomForm* const first = forms[RunObjectIndex];
  for (;;) {
    if (RunObjectIndex >= n) {
      RunObjectIndex = 0;
      break;
    }
    const int32_t k = RunObjectIndex;
    CurrentForm = forms[k];
    if (forms[k] != DisplayedForm) {
      CurrentFigure = figures[k];
      if (figures[k]->RunObject) AsComponent(figures[k]->RunObject)->Cycle();
    }
    ++RunObjectIndex;
    if (forms[k] != first) break;
  }

  CurrentForm = savedForm;
  SetLoadStatus(kIdleLoadStatus);
}

void ModalScreenTick() {
  LatchInputs();
  SystemVars.BT100 = Tick100ms();
  SystemVars.BT_500 = Tick500ms();
  if (SystemVars.BT_500 == 1) SnapshotDateTime();
  if (ModalCycleProc) ModalCycleProc();
}

void RunObjectsUnderBox() {
  // A box that an object opens from its pass holds that pass: the objects
  // do not run again inside it.
  if (g_objectsCycleDepth > 0) return;
  TSystemVariables& v = SystemVars;
  // What the screens latched stays theirs: the code that opened the box goes
  // on with it once the box closes.
  struct Kept {
    TSystemVariables& v;
    ScriptBool ld = v.LBUTTONDOWN, lu = v.LBUTTONUP, rd = v.RBUTTONDOWN, ru = v.RBUTTONUP, dbl = v.DBCLICK,
               event = v.EVENTAPP;
    uint32_t bt100 = v.BT100, bt500 = v.BT_500;
    uint16_t key = LatchedKey;
    uint8_t ch = LatchedChar;
    HWND keyWindow = LatchedKeyWindow;
    ~Kept() {
      v.LBUTTONDOWN = ld;
      v.LBUTTONUP = lu;
      v.RBUTTONDOWN = rd;
      v.RBUTTONUP = ru;
      v.DBCLICK = dbl;
      v.EVENTAPP = event;
      v.BT100 = bt100;
      v.BT_500 = bt500;
      LatchedKey = key;
      LatchedChar = ch;
      LatchedKeyWindow = keyWindow;
    }
  } kept{v};
  // The input goes to the box: the objects see none, but their clocks run.
  v.LBUTTONDOWN = v.LBUTTONUP = v.RBUTTONDOWN = v.RBUTTONUP = v.DBCLICK = v.EVENTAPP = 0;
  LatchedKey = 0;
  LatchedChar = 0;
  LatchedKeyWindow = 0;
  v.BT100 = Tick100ms();
  v.BT_500 = Tick500ms();
  if (v.BT_500 == 1) SnapshotDateTime();
  RunObjectsCycle();
}

void RuntimeIdleStep() {
  if (FirstPass) {
    StartRuntimeTick(10);
    FirstPass = 0;
  } else if (SystemVars.SCANFORMS != TickPeriod) {
    // A script changed the period: the tick is restarted here, on this
    // thread, never from the timer's own thread.
    StartRuntimeTick(SystemVars.SCANFORMS);
  }
  RunScreensCycle();
  RunObjectsCycle();
  if (!App()->Terminated()) {
    if (CycleSeams().WaitForMessage) CycleSeams().WaitForMessage();
    App()->ProcessMessages();
    App()->Idle(false);
  }
  SystemVars.EVENTAPP = (PendingKey != 0 || PendingLeftDown || PendingLeftUp || PendingRightDown ||
                         PendingRightUp || PendingDoubleClick)
                            ? 1
                            : 0;
  if (App()->Terminated() && TickTimerId != 0) {
    if (CycleSeams().StopTimer) CycleSeams().StopTimer(TickTimerId);
    TickTimerId = 0;
  }
}

// ---- the tick -------------------------------------------------------------------------------

void TickCallback() { kov::PostWakeUp(); }

UINT StartMMTimer(UINT periodMs, void (*callback)()) {
  if (!callback) return 0;
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return 0;
  UINT r = caps.wPeriodMin < 1 ? 1 : caps.wPeriodMin;
  if (r > caps.wPeriodMax) r = caps.wPeriodMax;
  timeBeginPeriod(r);
  g_mmResolution = r;
  g_tickCallback = callback;
  const UINT id = timeSetEvent(periodMs, r, MMTimerHandler, 0, TIME_PERIODIC);
  if (id == 0) timeEndPeriod(r);
  return id;
}

bool StopMMTimer(UINT id) {
  const bool ok = timeKillEvent(id) == TIMERR_NOERROR;
  timeEndPeriod(g_mmResolution);
  return ok;
}

bool StartRuntimeTick(int32_t periodMs) {
  if (periodMs == TickPeriod) return true;
  if (periodMs <= 0) return false;
  if (TCustomForm* main = App()->MainForm()) kov::SetWakeWindow(main->Handle());
  // The new timer first: when it cannot be made, the old one keeps ticking.
  const UINT id = CycleSeams().StartTimer ? CycleSeams().StartTimer(static_cast<UINT>(periodMs), TickCallback) : 0;
  if (id == 0) return false;
  if (TickTimerId != 0 && CycleSeams().StopTimer) CycleSeams().StopTimer(TickTimerId);
  TickTimerId = id;
  TickPeriod = periodMs;
  SystemVars.SCANFORMS = periodMs;
  return true;
}

void RequestTerminate() { TerminateRequested = 1; }

bool CycleNews(const MSG& m) { return m.message != WM_PAINT && m.message != WM_NULL; }

void ResetRunCycle() {
  if (TickTimerId != 0 && CycleSeams().StopTimer) CycleSeams().StopTimer(TickTimerId);
  CycleSeams() = MakeDefaultSeams();
  TerminateRequested = 0;
  kov::ResetPointerEdges();
  FirstPass = 1;
  TickTimerId = 0;
  TickPeriod = 0;
  InCycleHooks = 0;
  MenuHandOverDelay = 0;
  RunObjectIndex = 0;
  DisplayedForm = nullptr;
  LastCursorPos = TPoint{-1, -1};
  g_loadStatus.clear();
  g_pendingMenuCaption.clear();
  g_pendingMenuNumber = 0;
  g_menuStr.clear();
  ResetCycleClocks();
}

// ---- the changed application ------------------------------------------------------------

void TScreenApplication::Run() {
  if (NotYetRunning) {
    running_ = true;
    NotYetRunning = 0;
    if (MainScreenForm) mainForm_ = MainScreenForm;
    if (mainForm_ && ShowMainForm && mainForm_->WindowState() != wsMinimized) mainForm_->Show();
  }
  if (!mainForm_) return;
  if (!MainScreenForm) MainScreenForm = mainForm_;
  while (!terminated_) {
    // A fault in one pass is reported and the program goes on: an
    // unsaved configuration must not be lost to one bad handler.
    try {
      RunOnePass();
    } catch (...) {
      HandleException(this);
    }
  }
  kov::WriteFormSnapshots();  // the last state, whatever the gap
  running_ = false;
  // What the screens' objects hold is written before the program goes on to its end.
  RunScreenClosedHooks(nullptr);
}

void TScreenApplication::RunOnePass() {
  HandleMessage();
  RuntimeIdleStep();
}

void TScreenApplication::Terminate() {
  TerminateRequested = 1;
  running_ = false;
  CallTerminateProcs();
}

// The form snapshots are written as the plain application's loop writes
// them: on the idle step, and after a message when the loop never idles.
void TScreenApplication::HandleMessage() {
  MSG m;
  if (!ProcessMessage(m)) Idle(false);
  else kov::WriteFormSnapshotsWhenDue();
}

void TScreenApplication::HandleModalMessage(bool wait) {
  MSG m;
  if (ProcessMessage(m)) {
    kov::WriteFormSnapshotsWhenDue();
    if (!CycleNews(m)) return;
  } else {
    Idle(false);
    if (wait && !terminated_ && CycleSeams().WaitForMessage) CycleSeams().WaitForMessage();
  }
  RunObjectsUnderBox();
}

void TScreenApplication::Idle(bool) {
  kov::WriteFormSnapshotsWhenDue();
  TPoint p{};
  GetCursorPos(&p);
  if (p == LastCursorPos) {
    // A resting pointer: the control may have changed its hint meanwhile
    // (a grid sets it by the cell under the pointer in its cycle).
    kov::TrackHint(mouseControl_);
    return;
  }
  LastCursorPos = p;
  TControl* c = DoMouseIdle();
  if (ShowHint && !mouseControl_) CancelHint();
  if (c) {
    const WideString& h = c->Hint;
    const auto bar = h.find(u'|');
    SetHint(bar == WideString::npos ? h : h.substr(bar + 1));
  } else {
    SetHint(WideString());
  }
  // The pop-up hint follows the control under the pointer, as on the platform.
  kov::TrackHint(c);
  if (OnIdle) {
    bool done = true;
    try {
      OnIdle(this, done);
    } catch (...) {
      HandleException(this);
    }
  }
}

uint8_t ForcedCycle = 0;
