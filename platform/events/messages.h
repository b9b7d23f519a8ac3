// Window messages with their Windows numbers and parameter packing, and the one
// message queue of the user-interface thread.
//
// Every window lives on the UI thread. PostMessage may be called from any
// thread; SendMessage from another thread blocks until the UI thread serves it
// inside PeekMessage, GetMessage or WaitMessage. All calls are re-entrant: a
// handler may pump messages from inside itself.
#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/system/handles.h"
#include "platform/system/wintypes.h"

// ---- message numbers --------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
// Input-method text: a composition whose result is ready, then (unanswered)
// one WM_IME_CHAR per character, then (unanswered) WM_CHAR.
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_IME_NOTIFY = 0x0282;
constexpr UINT WM_IME_CHAR = 0x0286;
constexpr LPARAM GCS_RESULTSTR = 0x0800;
constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_TOUCH = 0x0240;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Control messages of the class library (sent between controls, never posted by input).
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_GOTFOCUS = CM_BASE + 2;
constexpr UINT CM_LOSTFOCUS = CM_BASE + 3;
constexpr UINT CM_CANCELMODE = CM_BASE + 4;
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_HITTEST = CM_BASE + 10;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr UINT CM_ENTER = CM_BASE + 26;
constexpr UINT CM_EXIT = CM_BASE + 27;
constexpr UINT CM_RELEASE = CM_BASE + 33;
constexpr UINT CM_SHOWHINTCHANGED = CM_BASE + 34;
constexpr UINT CM_CHILDKEY = CM_BASE + 46;
constexpr UINT CM_HINTSHOW = CM_BASE + 48;
constexpr UINT CM_INVALIDATE = CM_BASE + 52;
// A program's window embedded in a control asks for the focus (wParam 0)
// or passes it on to the next control (1) or the previous one (2).
constexpr UINT CM_EMBEDFOCUS = CM_BASE + 60;

// ---- parameters -------------------------------------------------------------
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// WM_GETDLGCODE answers: the keys a control wants for itself.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
// The same bit, answered for the key in wParam: the control uses that key.
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Bits of a key message's long parameter.
constexpr LPARAM KF_ALTDOWN_BIT = 0x20000000;
constexpr LPARAM KF_REPEAT_BIT = 0x40000000;
constexpr uint32_t KF_UP_BIT = 0x80000000u;

// ---- virtual keys -----------------------------------------------------------
constexpr WORD VK_LBUTTON = 0x01;
constexpr WORD VK_RBUTTON = 0x02;
constexpr WORD VK_CANCEL = 0x03;
constexpr WORD VK_MBUTTON = 0x04;
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SEPARATOR = 0x6C;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;
constexpr WORD VK_LSHIFT = 0xA0;
constexpr WORD VK_RSHIFT = 0xA1;
constexpr WORD VK_LCONTROL = 0xA2;
constexpr WORD VK_RCONTROL = 0xA3;
constexpr WORD VK_LMENU = 0xA4;
constexpr WORD VK_RMENU = 0xA5;
constexpr WORD VK_OEM_1 = 0xBA;
constexpr WORD VK_OEM_PLUS = 0xBB;
constexpr WORD VK_OEM_COMMA = 0xBC;
constexpr WORD VK_OEM_MINUS = 0xBD;
constexpr WORD VK_OEM_PERIOD = 0xBE;
constexpr WORD VK_OEM_2 = 0xBF;
constexpr WORD VK_OEM_3 = 0xC0;
constexpr WORD VK_OEM_4 = 0xDB;
constexpr WORD VK_OEM_5 = 0xDC;
constexpr WORD VK_OEM_6 = 0xDD;
constexpr WORD VK_OEM_7 = 0xDE;

// ---- packing ----------------------------------------------------------------
constexpr WORD LOWORD(uint32_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uint32_t v) { return static_cast<WORD>(v >> 16); }
constexpr BYTE LOBYTE(uint32_t v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(uint32_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)); }
// Signed coordinates of a mouse message (negative outside a captured window).
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(LOWORD(static_cast<uint32_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>(HIWORD(static_cast<uint32_t>(l))); }
inline LPARAM PointToLParam(TPoint p) { return MAKELPARAM(p.x, p.y); }
inline TPoint LParamToPoint(LPARAM l) { return TPoint{GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  TPoint pt;  // cursor position in screen coordinates when the message was queued
};

// A message as the window procedures see it; handlers set Result.
// What the size-limit query (WM_GETMINMAXINFO) fills in; LParam points at it.
// A maximum track size of 0 sets no maximum.
struct TMinMaxInfo {
  TPoint Reserved, MaxSize, MaxPosition, MinTrackSize, MaxTrackSize;
};

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;

  WORD WParamLo() const { return LOWORD(WParam); }
  WORD WParamHi() const { return HIWORD(WParam); }
  WORD LParamLo() const { return LOWORD(static_cast<uint32_t>(LParam)); }
  WORD LParamHi() const { return HIWORD(static_cast<uint32_t>(LParam)); }
  // Mouse messages: key flags and position.
  WPARAM Keys() const { return WParam; }
  int XPos() const { return GET_X_LPARAM(LParam); }
  int YPos() const { return GET_Y_LPARAM(LParam); }
  // Key messages: virtual key or character.
  WORD CharCode() const { return static_cast<WORD>(WParam); }
};

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Anything that owns a window handle and receives its messages (controls,
// hidden utility windows). The queue asks it for geometry when it routes input.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual void WindowProcedure(TMessage& m) = 0;
  // Parent window (0 for a top-level window).
  virtual HWND ParentWindow() const { return 0; }
  // Screen position of the client area's origin.
  virtual TPoint ScreenClientOrigin() const { return TPoint{}; }
  virtual bool WindowEnabled() const { return true; }
  virtual bool WindowVisible() const { return true; }
  // The deepest visible, enabled descendant window under a screen point, or
  // 0 when no child is there (the window itself then gets the input).
  virtual HWND ChildWindowAt(TPoint /*screenPt*/) const { return 0; }
};

// ---- windows ----------------------------------------------------------------
// Registers a target and hands out its window handle (0 when the table is full).
HWND CreateWindowHandle(MessageTarget* target);
// Removes the handle; pending sends to it then return 0 and its timers die.
// Safe to call for a handle already destroyed (returns FALSE).
BOOL DestroyWindowHandle(HWND h);
BOOL IsWindow(HWND h);
// The target of a valid handle, else nullptr. UI thread only.
MessageTarget* WindowTarget(HWND h);
HWND GetParent(HWND h);
BOOL IsChild(HWND parent, HWND h);

// ---- queue ------------------------------------------------------------------
BOOL PostMessage(HWND h, UINT msg, WPARAM w, LPARAM l);
BOOL PostThreadMessage(UINT msg, WPARAM w, LPARAM l);
void PostQuitMessage(int exitCode);
LRESULT SendMessage(HWND h, UINT msg, WPARAM w, LPARAM l);
BOOL PeekMessage(MSG* m, HWND h, UINT filterMin, UINT filterMax, UINT flags);
// Blocks until a message arrives; returns 0 for WM_QUIT, -1 for a bad argument.
BOOL GetMessage(MSG* m, HWND h, UINT filterMin, UINT filterMax);
// Blocks until something new arrives in the queue (serving sends meanwhile).
BOOL WaitMessage();
// Like WaitMessage, but gives up after timeoutMs (real milliseconds); true
// when something arrived. For the loop of a backend that must stay responsive.
bool WaitMessageTimeout(int timeoutMs);
LRESULT DispatchMessage(const MSG* m);
// Adds WM_CHAR / WM_SYSCHAR for key messages that make a character.
BOOL TranslateMessage(const MSG* m);
DWORD GetMessageTime();
DWORD GetMessagePos();
BOOL InSendMessage();

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// ---- window timers ----------------------------------------------------------
// With a window: the id is the caller's, a second SetTimer of the same id
// replaces the first. Without a window: a new id is handed out. Returns 0 on failure.
UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND h, UINT_PTR id);

// ---- painting bookkeeping ---------------------------------------------------
// The queue hands out WM_PAINT for an invalidated window when nothing else is
// waiting, as Windows does. Drawing itself is done by the canvas layer.
BOOL InvalidateRect(HWND h, const TRect* r, BOOL erase);
BOOL ValidateRect(HWND h, const TRect* r);
BOOL GetUpdateRect(HWND h, TRect* r, BOOL erase);
BOOL UpdateWindow(HWND h);

// ---- input state ------------------------------------------------------------
HWND SetCapture(HWND h);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND h);
HWND GetFocus();
HWND SetActiveWindow(HWND h);
HWND GetActiveWindow();
// High bit: down; low bit: toggled (Caps Lock style). State as of the last
// input message taken from the queue.
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);
// Flips a key's toggled state (NumLock, CapsLock) in that table.
void ToggleKeyState(int vk);
BOOL GetCursorPos(TPoint* p);
BOOL SetCursorPos(int x, int y);
UINT GetDoubleClickTime();
// Lines one wheel notch scrolls (the KOV_WHEEL_LINES setting, 1 to 100; default 3).
UINT GetWheelScrollLines();
// The lines a KOV_WHEEL_LINES value gives; a value that cannot be used is
// reported (settingnotice.h) and gives the default.
UINT WheelLinesFromSetting(const char* value);
// The result text of the input-method composition last taken from the queue
// (what a composition message with GCS_RESULTSTR refers to), as UTF-16.
std::u16string ImmGetResultString(HWND h);

namespace kov {

// The thread that owns the windows. Set by the first window created or the
// first call that pumps, unless set explicitly before.
void SetUiThread();
bool OnUiThread();
// Makes the calling thread the one that owns the windows unless one does
// already: a display that opens here shows what is asked here, the boxes of
// a program's start before its first window among them.
void ClaimUiThread();

// Mouse and key input as a backend delivers it. The position is in client
// coordinates of the top-level window topLevel. The queue turns it into WM_
// messages when it is taken out, routed as Windows does: to the capture window,
// else the deepest visible enabled child under the point; keys to the focus.
// UI thread only (a backend calls them from PumpInput, tests directly).
// shownAt: when the display saw the input, by its own millisecond clock.
// Two presses make a double click by it, not by when a busy program got
// round to reading them. Without it, the time the input is queued counts.
enum class MouseAction { Move, LeftDown, LeftUp, RightDown, RightUp, MiddleDown, MiddleUp, Wheel };
void QueueMouseInput(HWND topLevel, MouseAction a, TPoint clientPt, int wheelDelta = 0,
                     std::optional<uint32_t> shownAt = std::nullopt);
// The top-level window that contains h (h itself when it has no parent).
HWND TopLevelWindow(HWND h);
// layoutChar: the character the native keyboard layout makes of this press
// (0: none), which TranslateMessage then gives; -1 leaves it to the built-in
// US layout.
void QueueKeyInput(WORD vk, bool down, int layoutChar = -1);
// A character typed without a key (text input methods).
void QueueCharInput(char16_t ch);
// The keys the display holds down now (a window of ours gained the focus):
// taken in turn with the other input, it sets each key's down state as
// GetKeyState gives it, without messages, so that a release that went to
// another window while ours had no focus is not missed. Mouse buttons and
// toggled states are kept.
void QueueKeyboardState(const std::bitset<256>& down);
// Text an input method committed, kept as UTF-16: it reaches the focus as one
// WM_IME_COMPOSITION with GCS_RESULTSTR. Left unanswered, each character
// comes back as WM_IME_CHAR and then as the WM_CHAR of an 8-bit window
// (Windows-1252, '?' for what the code page lacks).
void QueueImeText(const std::u16string& text);
// Overrides the wheel-lines setting (0: back to the setting).
void SetWheelScrollLines(UINT lines);

// The multimedia timer's wake-up: coalesced, callable from any thread, never
// blocks. The UI thread sees it as one WM_NULL to the wake window (or a
// thread message when none is set).
void PostWakeUp();
void SetWakeWindow(HWND h);
uint64_t WakeUpsDelivered();

// The eventfd that a backend's wait must include; readable when the queue has
// something new for the UI thread.
int QueueWakeFd();

// Statistics and test support.
size_t PendingPostedCount();
// Drops every posted message, timer, paint request and input state (tests).
void ResetQueueForTests();

}  // namespace kov
