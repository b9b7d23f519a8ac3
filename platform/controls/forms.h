// Forms, the application object and the screen: showing, hiding, closing,
// modal loops, activation, the application's message loop and its idle step.
//
// Later layers change behaviour through the virtual members (SetVisible,
// Close, CloseQuery, ShowModal's ModalLoopStep, TApplication::Idle, Terminate,
// Run) and the events (OnIdle, OnMessage, terminate procedures, OnHint).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/controls/controls.h"

class TMainMenu;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

// bsSansCaption: a pop-up window with a thin border and no caption.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsSansCaption, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

// FormState bits.
constexpr uint32_t fsCreating = 0x01;
constexpr uint32_t fsVisible = 0x02;
constexpr uint32_t fsShowing = 0x04;
constexpr uint32_t fsModal = 0x08;
constexpr uint32_t fsActivated = 0x20;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TCustomForm : public TScrollingWinControl {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  std::string ClassName() const override { return "TCustomForm"; }

  void SetVisible(bool v) override;
  bool Showing() const override { return visible_; }
  TPoint ClientOrigin() const override { return TPoint{left_, top_}; }
  // A new size is held to the limits the size-limit query gives.
  void SetBounds(int left, int top, int width, int height) override;
  void SetText(const WideString& t) override;
  void SetFocus() override;
  bool CanFocus() const override { return visible_ && enabled_; }
  // The smallest and largest size of the window as the size-limit query
  // (WM_GETMINMAXINFO) last answered; 0 is no limit.
  TSize MinTrackSize() const { return minTrack_; }
  TSize MaxTrackSize() const { return maxTrack_; }
  // Asks the limits again, hands them to the display and holds the present
  // size to them: for whoever changed what the query answers.
  void UpdateSizeLimits();
  void BringToFront() override;

  virtual void Show();
  virtual void Hide();
  // Asks CloseQuery, then runs OnClose; a modal form only gets mrCancel.
  virtual void Close();
  virtual bool CloseQuery();
  // Runs a modal loop until ModalResult is set (or the form is hidden, or the
  // application ends). Raises EInvalidOperation for a visible or disabled form.
  virtual TModalResult ShowModal();
  // Frees the form once the messages already queued for it are handled.
  void Release();

  TModalResult ModalResult = mrNone;
  bool Active() const { return active_; }
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* c);
  // Called when c gets the focus: it becomes the active control.
  bool SetFocusedControl(TWinControl* c);
  // Makes c the active control and gives it the focus when the form is active.
  void FocusControl(TWinControl* c);
  // c (or a control in it) is going away: the form forgets it.
  void DefocusControl(TWinControl* c);
  // Moves the focus to the next (or previous) control in tabbing order after
  // current that can take it, wrapping around; with checkTabStop only controls
  // that take part in tabbing.
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const;

  bool KeyPreview = false;
  // The form stands in for one of the system's own dialogs (a message box,
  // the folder choice...): its keys are no screen's input, and so never
  // reach the program-wide key latches, whose cycle may run after the
  // dialog is gone.
  bool SystemDialog = false;
  // Controls of equal TabOrder are tabbed through in reading order (row by
  // row from the top, each row from the left) rather than as made: set for
  // forms whose controls carry no tab order of their own.
  bool TabInReadingOrder = false;
  // The form's main menu: WM_COMMAND of its items and their shortcut keys
  // reach the items' OnClick.
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* m);
  // True when a shortcut of the main menu took the key.
  virtual bool IsShortCut(WORD key, TShiftState shift);
  TFormBorderStyle BorderStyle = bsSizeable;
  // The window's state. Set by the program, the window follows: minimised,
  // maximised over its monitor (its normal bounds kept for the way back),
  // or restored. What the display's user does to the window comes back
  // through WindowStateShown, so the two never differ for long.
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState s);
  // The display minimised, maximised or restored the window: the form takes
  // the state and asks the display for nothing.
  void WindowStateShown(TWindowState s);
  TPosition Position = poDesigned;
  TFormStyle FormStyle = fsNormal;
  uint32_t FormState = 0;

  TNotifyEvent OnShow, OnHide, OnActivate, OnDeactivate, OnDestroy;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // ---- Screen state of the form ------------------------------------------------
  uint8_t CloseGuard = 0;           // CLOSEAPPLI runs on the form
  uint8_t CanClose = 1;             // the screen allows closing
  uint8_t Closing = 0;              // a close is under way
  uint8_t CycleOnlyWhenActive = 0;
  // Called after the background is erased, with the client rectangle.
  std::function<void(HDC dc, const TRect& rect)> BackgroundPainter;
  // Called on every device-change message with the event code.
  std::function<void(WPARAM event)> DeviceChangeHook;
  uint8_t StartPending = 1;         // the screen has not cycled yet
  uint8_t CurrentPage = 0;          // figures of another page (not 0) are hidden
  uint8_t Reserved = 0;
  std::string ShapeName;            // picture that shapes the window
  std::unique_ptr<TBitmap> ShapeBitmap;
  int32_t MonitorNumber = 1;        // 1-based
  int32_t CycleCount = 0;           // counted up by WINDOWVALID
  WideString WideCaption;
  // The caption as the screen or the script gave it, before translation; a
  // change of language translates this again.
  WideString UntranslatedCaption;
  // Stores the number when it differs.
  void SetMonitorNumber(int32_t n) {
    if (n != MonitorNumber) MonitorNumber = n;
  }

 protected:
  void Dispatch(TMessage& m) override;
  // Asks the limits; true when they changed.
  bool QuerySizeLimits();
  // (w, h) held to the last limits asked.
  void HoldToSizeLimits(int& w, int& h) const;
  TSize minTrack_, maxTrack_;
  bool queryingLimits_ = false;
  virtual void DoShow();
  virtual void DoHide();
  virtual void Activate();
  virtual void Deactivate();
  virtual void DoClose(TCloseAction& action);
  // One pass of the modal loop: handle one message. Later layers add their
  // reduced cycle here.
  virtual void ModalLoopStep();
  // What a modal loop does once ModalResult is set: close-query and close.
  virtual void CloseModal();

  virtual void WMActivate(TMessage& m);
  virtual void WMClose(TMessage& m);
  // Erases the client area with the form's colour, then BackgroundPainter.
  virtual void WMEraseBkgnd(TMessage& m);
  // Reports volume arrival and removal, then calls DeviceChangeHook.
  virtual void WMDeviceChange(TMessage& m);
  void WMSetFocus(TMessage& m) override;
  void Notification(TComponent* c, TOperation op) override;

 private:
  bool active_ = false;
  TWindowState windowState_ = wsNormal;
  // The bounds to restore a maximised form to.
  TRect normalBounds_{};
  TMainMenu* menu_ = nullptr;
  TWinControl* activeControl_ = nullptr;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
  std::string ClassName() const override { return "TForm"; }
};

// ---- TApplication -----------------------------------------------------------
using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using TMessageEvent = std::function<void(MSG& msg, bool& handled)>;
using TExceptionEvent = std::function<void(TObject* sender, const std::string& what)>;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  std::string ClassName() const override { return "TApplication"; }

  // Shows the main form and handles messages until Terminated. Returns at
  // once without a main form.
  virtual void Run();
  // Runs the terminate procedures; when they all agree, posts the quit message.
  virtual void Terminate();
  bool Terminated() const { return terminated_; }
  void SetTerminated(bool t) { terminated_ = t; }
  bool Running() const { return running_; }

  // Takes one message and handles it; false when the queue was empty.
  // WM_QUIT marks the application terminated.
  virtual bool ProcessMessage(MSG& msg);
  void ProcessMessages();
  // One message, or the idle step (which waits) when there is none.
  virtual void HandleMessage();
  // A modal loop's pass: one message, or when none is queued the idle step
  // and, with wait, a wait for the next message or tick, so that a box left
  // open sleeps as the main loop does.
  virtual void HandleModalMessage(bool wait);
  // One pass that never blocks: a message, or the idle step without waiting.
  // True when a message was handled.
  bool Step();
  // The idle step: tracks the control under the mouse and the hint, calls
  // OnIdle, and when nothing asked for more, waits for a message if mayWait.
  virtual void Idle(bool mayWait);
  // Sends mouse-enter and mouse-leave to the control under the pointer when it
  // changed; returns that control.
  TControl* DoMouseIdle();
  // The same for the control under a screen point.
  TControl* DoMouseIdleAt(TPoint screenPt);
  TControl* MouseControl() const { return mouseControl_; }
  // Puts back a control saved from MouseControl (a modal screen ends).
  void SetMouseControl(TControl* c) { mouseControl_ = c; }

  TCustomForm* MainForm() const { return mainForm_; }
  void SetMainForm(TCustomForm* f) { mainForm_ = f; }
  // Creates a form owned by the application; the first becomes the main form.
  template <class T>
  T* CreateForm(T*& ref) {
    ref = new T(this);
    if (!mainForm_) mainForm_ = ref;
    return ref;
  }
  bool ShowMainForm = true;

  // Procedures run by Terminate; any returning false stops the quit.
  void AddTerminateProc(std::function<bool()> proc) { terminateProcs_.push_back(std::move(proc)); }
  bool CallTerminateProcs();
  void ClearTerminateProcs() { terminateProcs_.clear(); }

  // Hints: the long part of the hint of the control under the mouse.
  const WideString& Hint() const { return hint_; }
  void SetHint(const WideString& h);
  bool ShowHint = true;
  virtual void CancelHint();
  int HintCancelCount() const { return hintCancels_; }

  virtual void HandleException(TObject* sender);
  const std::string& LastExceptionText() const { return lastException_; }

  TIdleEvent OnIdle;
  TMessageEvent OnMessage;
  TExceptionEvent OnException;
  TNotifyEvent OnHint;

  std::string Title;
  // 1 from construction until the first Run: hiding a form then runs no
  // forced screen cycle.
  uint8_t NotYetRunning = 1;

  // A control is being destroyed: forget it.
  void ControlDestroyed(TControl* c);

  // Stay-on-top forms give up their place above the others (a dialog of
  // another program must show) until the matching RestoreTopMosts; calls nest.
  void NormalizeTopMosts();
  void RestoreTopMosts();
  int TopMostLevel() const { return topMostLevel_; }
  // The forms normalised by the outermost NormalizeTopMosts, as window handles.
  const std::vector<HWND>& NormalizedTopMosts() const { return normalizedTopMosts_; }

 protected:
  bool terminated_ = false;
  bool running_ = false;
  TCustomForm* mainForm_ = nullptr;
  TControl* mouseControl_ = nullptr;
  WideString hint_;
  int hintCancels_ = 0;
  std::vector<std::function<bool()>> terminateProcs_;
  std::string lastException_;
  int topMostLevel_ = 0;
  std::vector<HWND> normalizedTopMosts_;
};

// ---- TScreen ----------------------------------------------------------------
struct TMonitor {
  int MonitorNum = 0;
  TRect BoundsRect;
  TRect WorkareaRect;
  bool Primary = false;
  int Left() const { return BoundsRect.Left; }
  int Top() const { return BoundsRect.Top; }
  int Width() const { return BoundsRect.Width(); }
  int Height() const { return BoundsRect.Height(); }
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TScreen"; }

  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int i) const;
  TCustomForm* ActiveForm() const { return activeForm_; }
  TWinControl* ActiveControl() const { return activeControl_; }

  int MonitorCount() const;
  TMonitor Monitors(int i) const;
  TMonitor PrimaryMonitor() const { return Monitors(0); }
  int Width() const { return PrimaryMonitor().Width(); }
  int Height() const { return PrimaryMonitor().Height(); }
  TRect DesktopRect() const;
  int PixelsPerInch() const;

  TCursor Cursor() const { return cursor_; }
  // Shown over every form at once, whatever is under the pointer.
  void SetCursor(TCursor c);

  // The visible form under a screen point, front first; nullptr when none.
  TCustomForm* FormAtPoint(TPoint screenPt) const;
  // The control under a screen point: the deepest windowed control, then its
  // graphic child there.
  TControl* ControlAtPoint(TPoint screenPt, bool allowDisabled) const;

  TNotifyEvent OnActiveFormChange, OnActiveControlChange;

  // Bookkeeping by the form classes.
  void AddForm(TCustomForm* f);
  void RemoveForm(TCustomForm* f);
  void BringFormToFront(TCustomForm* f);
  void SetActiveForm(TCustomForm* f);
  void SetActiveControl(TWinControl* c);
  // Front-to-back order of the forms.
  const std::vector<TCustomForm*>& ZOrder() const { return zorder_; }

 private:
  std::vector<TCustomForm*> forms_;
  std::vector<TCustomForm*> zorder_;
  TCustomForm* activeForm_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  TCursor cursor_ = crDefault;
};

// Places a form that is about to become visible on monitor MonitorNumber
// (the first one below 1): centred when it is positioned at the screen
// centre; otherwise, with two monitors or more, at its design left on that
// monitor, kept inside the monitor's right edge.
void PlaceOnMonitor(TCustomForm* form);

// The visible part of a window as a union of rectangles in window
// coordinates; an empty list gives the whole rectangle back.
void SetWindowRegion(HWND h, std::vector<TRect> region);
// The region set for h, or nullptr when the window is rectangular.
const std::vector<TRect>* GetWindowRegion(HWND h);

// Device-change events and the volume record that comes with them.
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_VOLUME = 2;
struct DEV_BROADCAST_VOLUME {
  DWORD dbcv_size;
  DWORD dbcv_devicetype;
  DWORD dbcv_reserved;
  DWORD dbcv_unitmask;
  WORD dbcv_flags;
};
namespace kov {
// Told of a volume arriving or going: the event code and the drive letter.
using VolumeChangeHook = void (*)(WPARAM event, char drive);
void SetVolumeChangeHook(VolumeChangeHook hook);
}  // namespace kov

extern TApplication* Application;
extern TScreen* Screen;

namespace kov {
// The program's default application and screen objects.
TApplication* DefaultApplication();
TScreen* DefaultScreen();
}  // namespace kov
