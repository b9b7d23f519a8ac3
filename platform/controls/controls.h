// The component and control classes: TObject, TComponent, TControl,
// TGraphicControl and TWinControl, with message dispatch and mouse and key
// routing as the Windows class library does it.
//
// Message path of a windowed control: the queue calls WindowProcedure ->
// MainWndProc (catches errors) -> WndProc (virtual) -> Dispatch (virtual, one
// handler per message) -> DefaultHandler (virtual) -> DefWindowProc.
// Mouse messages of a windowed control go first to the graphic child under the
// pointer (or holding the capture): IsControlMouseMsg.
//
// Drawing hooks: controls do not draw here. The drawing layer attaches a
// canvas with SetCanvas() and does its work in Paint() (graphic controls) or
// PaintWindow()/PaintControls() (windowed controls), which WM_PAINT calls.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/controls/runobject.h"
#include "platform/draw/graphics.h"
#include "platform/events/messages.h"
#include "platform/system/wintypes.h"

class TCanvas;     // the drawing layer
class TPopupMenu;  // the menu layer
class TObject;
class TComponent;
class TControl;
class TWinControl;
class TCustomForm;

using WideString = std::u16string;

class EComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Shift state, as a bit set.
using TShiftState = uint16_t;
constexpr TShiftState ssShift = 0x01;
constexpr TShiftState ssAlt = 0x02;
constexpr TShiftState ssCtrl = 0x04;
constexpr TShiftState ssLeft = 0x08;
constexpr TShiftState ssRight = 0x10;
constexpr TShiftState ssMiddle = 0x20;
constexpr TShiftState ssDouble = 0x40;

TShiftState KeysToShiftState(WPARAM keys);
TShiftState KeyDataToShiftState(LPARAM keyData);
// The shift keys as they are now (GetKeyState).
TShiftState KeyboardStateToShiftState();

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// Where a control sits in its parent: along an edge, taking the whole width
// or height left there, or filling what the others leave.
enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
// The parent's edges an unaligned control keeps its distance to: with both
// of an axis it stretches, with the far one only it moves.
using TAnchors = uint8_t;
constexpr TAnchors akLeft = 1, akTop = 2, akRight = 4, akBottom = 8;

enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using TNotifyEvent = std::function<void(TObject* sender)>;
using TDragOverEvent =
    std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton, TShiftState, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState, int wheelDelta, TPoint mousePos, bool& handled)>;
using TContextPopupEvent = std::function<void(TObject* sender, TPoint mousePos, bool& handled)>;

// ---- TObject ----------------------------------------------------------------
class TObject {
 public:
  virtual ~TObject() = default;
  // Finds the handler of m.Msg; DefaultHandler when there is none.
  virtual void Dispatch(TMessage& m) { DefaultHandler(m); }
  virtual void DefaultHandler(TMessage&) {}
  virtual std::string ClassName() const { return "TObject"; }
};

// ---- TComponent -------------------------------------------------------------
constexpr uint32_t csLoading = 0x01;
constexpr uint32_t csReading = 0x02;
constexpr uint32_t csDestroying = 0x08;
constexpr uint32_t csDesigning = 0x10;

enum TOperation { opInsert, opRemove };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }
  // This component as a control, or nullptr: cheaper than a dynamic_cast
  // over a form's thousands of components.
  virtual TControl* AsControl() { return nullptr; }

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Names are identifiers (or empty), unique among the owner's components
  // without regard to case; anything else raises EComponentError.
  virtual void SetName(const std::string& name);
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const;
  int ComponentIndex() const;
  // The owned component of that name, ignoring case; nullptr when none.
  TComponent* FindComponent(const std::string& name) const;
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // Asks to be told (Notification opRemove) when c is destroyed.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);

  uint32_t ComponentState = 0;
  int32_t Tag = 0;

 protected:
  virtual void Notification(TComponent* c, TOperation op);
  // Marks the component as being destroyed (children see it in their handlers).
  void Destroying() { ComponentState |= csDestroying; }

 private:
  void DetachNotifications();

  void ForgetName(TComponent* c);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  // The owned components by name in upper case: a screen of thousands of
  // figures names each one, and each name is checked against the others.
  std::unordered_map<std::string, TComponent*> names_;
  std::vector<TComponent*> freeNotifies_;
};

// ---- TControl ---------------------------------------------------------------
// ControlStyle bits.
constexpr uint32_t csAcceptsControls = 0x0001;
constexpr uint32_t csCaptureMouse = 0x0002;
constexpr uint32_t csClickEvents = 0x0008;
constexpr uint32_t csFramed = 0x0010;
constexpr uint32_t csSetCaption = 0x0020;
constexpr uint32_t csOpaque = 0x0040;
constexpr uint32_t csDoubleClicks = 0x0080;
constexpr uint32_t csNoStdEvents = 0x4000;
// ControlState bits.
constexpr uint32_t csLButtonDown = 0x0001;
constexpr uint32_t csClicked = 0x0002;
constexpr uint32_t csFocusing = 0x0020;
constexpr uint32_t csCreating = 0x0040;

// Left, top, width and height, as the figure fields keep them.
struct TFigureBounds {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const TFigureBounds&, const TFigureBounds&) = default;
};

class TControl : public TComponent {
 public:
  // This control as a windowed one, or nullptr, as dynamic_cast answers
  // (also while constructed or destroyed) without its cost: every control a
  // screen makes asks several times.
  TWinControl* AsWinControl();
  const TWinControl* AsWinControl() const;

  TControl* AsControl() override { return this; }
  explicit TControl(TComponent* owner);
  ~TControl() override;

  std::string ClassName() const override { return "TControl"; }

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* p);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return TRect{left_, top_, left_ + width_, top_ + height_}; }
  virtual TRect ClientRect() const { return TRect{0, 0, width_, height_}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  // Screen position of the client area's origin.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent too.
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);

  const WideString& Caption() const { return text_; }
  const WideString& Text() const { return text_; }
  virtual void SetText(const WideString& t);
  void SetCaption(const WideString& t) { SetText(t); }

  TColor Color = 0x80000005;  // clWindow
  bool ParentColor = true;
  WideString Hint;
  bool ShowHint = false;
  TCursor Cursor = crDefault;
  // Applied whenever the parent's size changes, when the control joins a
  // parent and on the parent's Realign.
  TAlign Align = alNone;
  TAnchors Anchors = akLeft | akTop;
  uint32_t ControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  uint32_t ControlState = 0;

  // Sends m to this control directly (no queue, no window needed).
  LRESULT Perform(UINT msg, WPARAM w, LPARAM l);
  virtual void WndProc(TMessage& m);
  void Dispatch(TMessage& m) override;

  // Repainting: marks the area for the next paint or paints now.
  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }

  // Z-order among the parent's children of the same family (graphic or windowed).
  virtual void BringToFront();
  virtual void SendToBack();

  // The mouse is captured by this control (its messages come here even
  // outside); for a graphic control the capture goes through its parent.
  bool MouseCapture() const;
  void SetMouseCapture(bool on);

  // The drawing layer's canvas, when one is attached (not owned).
  TCanvas* Canvas() const { return canvas_; }
  void SetCanvas(TCanvas* c) { canvas_ = c; }

  TNotifyEvent OnClick, OnDblClick, OnMouseEnter, OnMouseLeave;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Drag and drop between controls. With dmAutomatic a left press starts a
  // drag. A drag that is not immediate starts once the pointer has moved
  // threshold pixels (-1: the system's 5) with the left button held; a move
  // without it ends the drag before it started. The drop reaches the control under
  // the pointer when its DragOver accepted (default: when OnDragOver is set).
  // Right click: OnContextPopup may handle it; else the popup menu, shown
  // by the menu layer's handler (kov::SetPopupMenuHandler).
  TPopupMenu* PopupMenu = nullptr;
  TContextPopupEvent OnContextPopup;
  // Wheel turns reach the focused control; unhandled they go to its parent.
  TMouseWheelEvent OnMouseWheel;

  TDragMode DragMode = dmManual;
  // Shown while this control is dragged over a target that accepts.
  TCursor DragCursor = crDrag;
  void BeginDrag(bool immediate, int threshold = -1);
  void EndDrag(bool drop);
  bool Dragging() const;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TNotifyEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  virtual void DragDrop(TObject* source, int x, int y);
  virtual void DoStartDrag();
  virtual void DoEndDrag(TObject* target, int x, int y);

  // ---- Figure fields --------------------------------------------------------
  // Every control on a screen is a figure: the screen loader stores what the
  // screen file says about it here, screen code polls its input edges, and
  // the screen object attached to it keeps its own values.
  TFigureBounds DesignBounds;  // bounds given while reading or in DesignMode
  TFigureBounds LastBounds;    // bounds after the last change of a drawn figure
  int32_t ObjTag1 = 0, ObjTag2 = 0;
  void* EventProc = nullptr;   // compiled handler bound to the figure
  uint8_t EventKind = 0;
  TControl* GroupPrev = nullptr;
  TControl* GroupNext = nullptr;
  uint8_t ObjKind = 0;         // figure kind code
  TColor FillColor = clWindow;
  TColor FirstLineColor = 0, FirstFillColor = 0;
  uint8_t Page = 0;            // 0: every page
  std::string FontName;
  uint8_t FontStyle = 0;
  int32_t FigureStyle = 0;
  TPoint DragOrigin;
  uint8_t HadFocus = 0;
  int32_t ObjTag3 = 0, ObjTag4 = 0;
  // Read-and-clear edges: set by the handlers, cleared only by their reader.
  uint8_t MouseEntered = 0;
  uint8_t MouseLeft = 1;
  uint8_t LeftDownEdge = 0;
  uint8_t LeftUpEdge = 0;
  uint8_t RightDownEdge = 0;
  uint8_t RightUpEdge = 0;
  uint8_t ToggleMode = 0;      // 1: each press flips the linked bit
  uint8_t Pressed = 0;
  uint32_t* LinkedVar = nullptr;  // word driven by the button handlers
  int32_t LinkedBit = 0;          // 0..31
  TRunObject* RunObject = nullptr;
  std::string RunClassName;
  int32_t FigureOptions = 0;
  // The windowed control has the input focus. TWinControl::Focused() (the
  // window system's own answer) hides it there; reach it through a TControl.
  uint8_t Focused = 0;
  uint8_t Dropped = 0;         // read-and-clear
  TControl* DropSource = nullptr;  // nullptr for dropped files
  uint8_t MouseInside = 0;
  // 1: painted as the platform paints it; 0: a figure the run time paints.
  uint8_t NativePaint = 1;
  TColor LineColor = 0;
  int32_t ObjValue = 0;        // non-zero: also the component-group number
  TControl* CompoPrev = nullptr;
  TControl* CompoNext = nullptr;
  std::string ObjString;
  std::string ObjString2;
  int32_t ObjInt = 0;
  uint8_t QioBoxState = 0;
  WideString UntranslatedHint;
  int32_t PenWidth = 0;        // drawn figures only
  // The font; its height is the stored height of SetFontHeight.
  TFont Font;

  // The figure operations, after the platform's own.
  // Designer outline: only some screen controls implement these.
  virtual void DrawMoveOutline(int dx, int dy, HDC dc);
  virtual void EndMoveOutline(bool apply);
  virtual void SetLineColor(TColor c);
  virtual void SetFillColor(TColor c);
  virtual void SetObjKind(uint8_t kind);
  virtual void SetFontName(const std::string& name);
  virtual void SetFontStyle(uint8_t style);
  virtual void SetFontHeight(int height);
  virtual void SetFontSize(int points);
  virtual int32_t GetFontSize() const;
  // Fits the figure to its text; the text and value figures implement it.
  virtual void SizeToText();
  // The font changed through one of the setters above; a figure that fits
  // itself to its text does it here.
  virtual void FontChanged();
  void SetPage(uint8_t page);

 protected:
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton b, TShiftState s, int x, int y);
  virtual void MouseUp(TMouseButton b, TShiftState s, int x, int y);
  virtual void MouseMove(TShiftState s, int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();

  // One handler per message; later layers override these to add their work.
  virtual void WMLButtonDown(TMessage& m);
  virtual void WMLButtonDblClk(TMessage& m);

 public:
  // What a left press (down) or release does to the figure fields: the edge
  // byte, and the linked bit the button drives.
  void ApplyLeftEdge(bool down);

 protected:
  virtual void WMLButtonUp(TMessage& m);
  virtual void WMRButtonDown(TMessage& m);
  virtual void WMRButtonDblClk(TMessage& m);
  virtual void WMRButtonUp(TMessage& m);
  virtual void WMMButtonDown(TMessage& m);
  virtual void WMMButtonUp(TMessage& m);
  virtual void WMMouseMove(TMessage& m);
  virtual void CMMouseEnter(TMessage& m);
  virtual void CMMouseLeave(TMessage& m);
  virtual void CMVisibleChanged(TMessage& m);
  virtual void CMEnabledChanged(TMessage& m);
  virtual void CMHitTest(TMessage& m);
  virtual void WMCancelMode(TMessage& m);
  virtual void WMContextMenu(TMessage& m);
  virtual void WMMouseWheel(TMessage& m);
  // True when handled. Client coordinates for the popup, screen for the wheel.
  virtual bool DoContextPopup(TPoint mousePos);
  virtual bool DoMouseWheel(TShiftState s, int delta, TPoint mousePos);

  // Before the parent changes or the control is hidden: gives up capture.
  void ReleaseMouseFrom();
  // Invalidates the control's area in its parent (graphic controls); a
  // control just hidden passes evenHidden so the area it leaves is redrawn.
  void InvalidateControl(bool evenHidden = false);

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  WideString text_;
  TCanvas* canvas_ = nullptr;

 private:
  friend class TWinControl;
  bool windowed_ = false;  // set while a TWinControl's own part lives
  void DoMouseDown(TMessage& m, TMouseButton b, TShiftState extra);
  void DoMouseUp(TMessage& m, TMouseButton b);
};

// ---- TGraphicControl --------------------------------------------------------
// A control without a window of its own: it is painted by its parent and gets
// mouse messages through it.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
  std::string ClassName() const override { return "TGraphicControl"; }
  void Dispatch(TMessage& m) override;

  // Draws the control on Canvas(); WM_PAINT from the parent calls it. The
  // base lets an attached screen object paint.
  virtual void Paint();
};

// ---- TWinControl ------------------------------------------------------------
class TWinControl : public TControl, public MessageTarget {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  std::string ClassName() const override { return "TWinControl"; }

  HWND Handle() const { return handle_; }
  bool HandleAllocated() const { return handle_ != 0; }
  void SetParent(TWinControl* p) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetText(const WideString& t) override;

  // Children: graphic controls first, then windowed ones; within each family
  // the last is on top.
  int ControlCount() const { return static_cast<int>(controls_.size() + winControls_.size()); }
  TControl* Controls(int i) const;
  const std::vector<TControl*>& GraphicControls() const { return controls_; }
  const std::vector<TWinControl*>& WinControls() const { return winControls_; }
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  bool ContainsControl(const TControl* c) const;
  // The child at a client point: windowed children first when allowed, topmost first.
  TControl* ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls = false) const;

  // Lays the children out again by their Align.
  void Realign();

  bool Focused() const;
  virtual bool CanFocus() const;
  // Raises EInvalidOperation for a control that cannot take the focus.
  virtual void SetFocus();
  bool TabStop = false;
  int TabOrder = 0;
  // The windowed descendants in tabbing order (TabOrder, then list order), depth first.
  void GetTabOrderList(std::vector<TWinControl*>& out) const;

  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  void BringToFront() override;
  void SendToBack() override;

  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter, OnExit;

  // MessageTarget.
  void WindowProcedure(TMessage& m) override { MainWndProc(m); }
  HWND ParentWindow() const override;
  TPoint ScreenClientOrigin() const override { return ClientOrigin(); }
  bool WindowEnabled() const override { return Enabled(); }
  bool WindowVisible() const override { return Showing() && !windowDeferred_; }
  HWND ChildWindowAt(TPoint screenPt) const override;

  void WndProc(TMessage& m) override;
  void Dispatch(TMessage& m) override;
  void DefaultHandler(TMessage& m) override;

  // Draws the window's own area, then the graphic children. Hooks for the drawing layer.
  virtual void PaintWindow() {}
  virtual void PaintControls(TControl* first);

  // Called by the control layer when the focus enters or leaves the control.
  virtual void DoEnter();
  virtual void DoExit();

  // ---- Figure fields of windowed controls ------------------------------------
  HBITMAP ShapeHandle = 0;   // off-screen bitmap of single-figure repaints; owned
  TSize ShapeBufferSize;     // its size; grows, never shrinks
  uint8_t DisplayPending = 1;
  uint8_t InForcedCycle = 0;
  // Lets the attached screen object paint on the control's window.
  virtual void PaintObject();
  // A window whose showing was deferred (DeferredShow) is shown now.
  void ShowDeferredWindow();
  bool WindowDeferred() const { return windowDeferred_; }

 protected:
  void MainWndProc(TMessage& m);
  // Passes a mouse message to the graphic child under the pointer or
  // holding the capture; true when one got it.
  virtual bool IsControlMouseMsg(TMessage& m);
  virtual void KeyDown(WORD& key, TShiftState s);
  virtual void KeyUp(WORD& key, TShiftState s);
  virtual void KeyPress(char16_t& key);
  // True when the key was eaten (by the form's key preview or the events).
  bool DoKeyDown(TMessage& m);
  bool DoKeyUp(TMessage& m);
  bool DoKeyPress(TMessage& m);

  virtual void WMKeyDown(TMessage& m);
  virtual void WMKeyUp(TMessage& m);
  virtual void WMChar(TMessage& m);
  virtual void WMSetFocus(TMessage& m);
  virtual void WMKillFocus(TMessage& m);
  virtual void WMPaint(TMessage& m);
  virtual void WMCaptureChanged(TMessage& m);
  void CMVisibleChanged(TMessage& m) override;
  void CMEnabledChanged(TMessage& m) override;
  void WMContextMenu(TMessage& m) override;
  // Moves the focus out of this control (and its children) to its form.
  void RemoveFocus();

  std::vector<TControl*> controls_;
  std::vector<TWinControl*> winControls_;

 private:
  void DestroyChildren();
  // The children along the edges and in the rest of the client area; the
  // unaligned ones follow their anchors by the change of the client size.
  void AlignControls(int dw, int dh);
  int aligning_ = 0;
  friend class TControl;
  friend class TCustomForm;

  HWND handle_ = 0;
  bool windowDeferred_ = false;
  // The figure-painting step of a control whose figures the run time paints.
  void PaintFigures(TControl* first);
};

inline TWinControl* TControl::AsWinControl() { return windowed_ ? static_cast<TWinControl*>(this) : nullptr; }
inline const TWinControl* TControl::AsWinControl() const {
  return windowed_ ? static_cast<const TWinControl*>(this) : nullptr;
}

// ---- TScrollingWinControl ----------------------------------------------------
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;

class TScrollingWinControl;

// One scroll bar of a scrolling control: its position scrolls the children.
class TControlScrollBar {
 public:
  TControlScrollBar(TScrollingWinControl* owner, bool horizontal) : owner_(owner), horizontal_(horizontal) {}
  int Position() const { return pos_; }
  // Clamped to 0..Range minus the client extent; moves the children.
  void SetPosition(int p);
  // The scrolled extent: set, or (with the owner's AutoScroll) the far edge
  // of the children.
  int Range() const;
  void SetRange(int r);
  int Increment = 8;
  bool Visible = true;
  // Dragging the thumb scrolls at once; otherwise only when it is let go.
  bool Tracking = false;

 private:
  TScrollingWinControl* owner_;
  bool horizontal_;
  int pos_ = 0;
  int range_ = 0;
};

class TScrollingWinControl : public TWinControl {
 public:
  explicit TScrollingWinControl(TComponent* owner) : TWinControl(owner) {}
  std::string ClassName() const override { return "TScrollingWinControl"; }

  TControlScrollBar HorzScrollBar{this, true};
  TControlScrollBar VertScrollBar{this, false};
  bool AutoScroll = true;

  // Moves every child by (dx, dy).
  virtual void ScrollBy(int dx, int dy);
  // Scrolls so that c is inside the client area.
  void ScrollInView(TControl* c);

 protected:
  void Dispatch(TMessage& m) override;
  void WMScroll(TControlScrollBar& bar, TMessage& m);
};

// ---- Program-wide figure state ----------------------------------------------------
// While set, showing a control does not show its window and full figure
// repaints are skipped.
extern uint8_t DeferredShow;
// Figure repaints are being merged into RepaintRect (under RepaintParent only).
extern uint8_t RefreshSuspended;
extern TRect RepaintRect;  // empty: (32767, 32767, 0, 0)
extern TWinControl* RepaintParent;
// Script routine that sees every window message first; nullptr when none.
extern void* MessageHook;
// NativePaint and ParentColor of new controls; the screen loader clears it
// while it builds a screen.
extern uint8_t NativeControlDefaults;

// Suspends (false) or resumes (true) figure repaints; on resume the merged
// area of the recorded parent is painted in one copy. Other calls do nothing.
void EnableRefresh(bool enable);

// Dropped files, as the shell hands them to a window with WM_DROPFILES.
using HDROP = uint32_t;
HDROP MakeDropFiles(const std::vector<std::string>& names);
// index 0xFFFFFFFF: the number of names; else copies name index (cut to
// size - 1) and returns its length; 0 for a bad handle or index.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);

// The form a control sits on (the control itself when it is a form), or nullptr.
TCustomForm* GetParentForm(const TControl* c);
// The windowed control of a handle, or nullptr (refuses stale and forged handles).
TWinControl* FindControl(HWND h);
// The control holding the mouse capture (a graphic one when its parent holds it).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* c);

namespace kov {
// Hooks between the control layer and the application (forms.cpp).
void ControlDestroyed(TControl* c);
void HandleControlException(TObject* sender);
// Sees every message that reaches the default handling of a windowed control
// (posted and sent alike) before the default procedure; it may change the
// message and its result. One hook; nullptr removes it.
using WindowMessageHook = void (*)(TWinControl* control, TMessage& m);
void SetWindowMessageHook(WindowMessageHook h);
// What the run time keeps of input: the mouse position in form content
// coordinates and the shift state of the last key event. Unset members do nothing.
struct FigureInputHooks {
  void (*MousePosition)(int32_t x, int32_t y) = nullptr;
  void (*ShiftState)(bool shift, bool ctrl, bool alt) = nullptr;
  // Paints a control's screen object (its RunObject) on a device context.
  void (*PaintRunObject)(TControl* control, HDC dc) = nullptr;
};
void SetFigureInputHooks(const FigureInputHooks& hooks);
const FigureInputHooks& GetFigureInputHooks();
// Calls the script routine at MessageHook with the window and the message.
using MessageHookCaller = void (*)(void* code, HWND window, TMessage& m);
void SetMessageHookCaller(MessageHookCaller caller);
// Internal steps of the control layer (figurefields.cpp).
void RepaintFigure(TControl* figure);
void NoteMouseMessage(TWinControl* receiver, const TMessage& m);
void NoteShiftState(TShiftState s);
// Runs MessageHook for a message of c; false when the hook destroyed c.
bool CallMessageHook(TWinControl* c, TMessage& m);
// Shows a control's popup menu at a screen point; true when one was shown.
using PopupMenuHandler = bool (*)(TPopupMenu* menu, TControl* control, TPoint screenPt);
void SetPopupMenuHandler(PopupMenuHandler h);
// A control without a parent (drop-down list, calendar, hint) shown or hidden
// as a pop-up window of its own at its bounds; false without a display.
bool ShowAsPopup(TWinControl* c, bool visible, bool grab);
// The cursor of the drag in progress: the source's DragCursor over a target
// that accepts, crNoDrop elsewhere; crDefault when nothing is dragged.
TCursor DragCursorShown();
}  // namespace kov
