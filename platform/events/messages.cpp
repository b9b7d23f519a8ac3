/*
 * Implements a Windows-style message queue for one UI thread: window handles, posted and sent
 * messages, raw input, timers, paint bookkeeping, capture, focus and activation. Other threads
 * push items under the queue mutex and wake the UI thread through an eventfd; a SendMessage from
 * them blocks until the UI thread serves it in ServeSent. PeekMessage takes things out in a fixed
 * order: posted messages and input in arrival order, then WM_QUIT, then WM_PAINT, then the
 * earliest due timer. Raw input becomes a message only when it is looked at (ConvertInput), and
 * its effect on key and click state is applied only when it is removed (CommitInput).
 */
#include "platform/events/messages.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/events/backend.h"
#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/system/settingnotice.h"

namespace {

using kov::MouseAction;

// Never destroyed: other threads may still post while the program exits.
kov::HandleTable<MessageTarget>& Windows() {
  static auto* t = new kov::HandleTable<MessageTarget>(HandleKind::Window);
  return *t;
}

// Ids of timers without a window.
kov::HandleTable<void>& ThreadTimerIds() {
  // Only its handles are used: SetTimer stores a tag pointer and takes the returned handle as the
  // new thread timer's id.
  static auto* t = new kov::HandleTable<void>(HandleKind::Timer);
  return *t;
}

// Windows waiting for WM_PAINT, in the order they were first invalidated,
// found by handle: a form of thousands of controls invalidates each of them
// while it loads. A taken-out entry leaves a hole until holes are half.
class InvalidList {
 public:
  bool Empty() const { return index_.empty(); }
  // The pointer aims into list_ and stays valid only until the next Add or a compacting Erase
  // moves the entries.
  TRect* Find(HWND h) {
    auto it = index_.find(h);
    return it == index_.end() ? nullptr : &list_[it->second].second;
  }
  void Add(HWND h, const TRect& r) {
    index_.emplace(h, list_.size());
    list_.emplace_back(h, r);
  }
  void Erase(HWND h) {
    auto it = index_.find(h);
    if (it == index_.end()) return;
    // The slot is zeroed rather than removed, so the positions index_ holds for later entries stay
    // right; FirstWhere skips zeroed slots.
    list_[it->second].first = 0;
    index_.erase(it);
    // Example: with 40 slots and 19 live entries, 19 < 20, so it compacts; with 32 slots or fewer
    // the holes are kept.
    if (list_.size() > 32 && index_.size() < list_.size() / 2) Compact();
  }
  void Clear() {
    list_.clear();
    index_.clear();
  }
  template <class F>
  bool FirstWhere(F&& take) const {
    for (const auto& [h, r] : list_)
      if (h && take(h)) return true;
    return false;
  }

 private:
  void Compact() {
    std::erase_if(list_, [](const auto& p) { return p.first == 0; });
    // Erasing holes shifts positions, so the index of every live handle is rewritten.
    for (size_t i = 0; i < list_.size(); ++i) index_[list_[i].first] = i;
  }
  std::vector<std::pair<HWND, TRect>> list_;
  std::unordered_map<HWND, size_t> index_;
};

// One queue entry: a posted message or raw input that PeekMessage converts on the way out. Only
// the fields of its kind are meaningful.
struct Item {
  enum Kind : uint8_t { Message, Mouse, Key, Char, Ime, KeyState } kind = Message;
  MSG msg;  // for Message; time and pt filled for every kind
  std::optional<uint32_t> shownAt;  // Mouse: the display's own time of it
  MouseAction action = MouseAction::Move;
  HWND top = 0;
  TPoint clientPt;
  int wheel = 0;
  WORD vk = 0;
  bool down = false;
  char16_t ch = 0;
  bool layoutChar = false;  // Key: ch is what the native layout types
  std::u16string text;      // Ime: the committed text
  std::bitset<256> keysDown;  // KeyState: the keys held down
};

// Lives on the sending thread's stack; the UI thread writes result and done under the queue mutex,
// and the sender waits on sentDone until done is set.
struct SentRecord {
  HWND h;
  UINT msg;
  WPARAM w;
  LPARAM l;
  LRESULT result = 0;
  bool done = false;
};

// h is 0 for a thread timer, whose id then comes from ThreadTimerIds.
struct Timer {
  HWND h;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  uint64_t due;  // clock milliseconds
};

// The last button press that was not itself a double click; the next press of the same button on
// the same window is compared with it.
struct ClickMemory {
  bool valid = false;
  UINT button = 0;
  HWND h = 0;
  DWORD time = 0;
  std::optional<uint32_t> shownAt;
  TPoint pt;
};

struct Queue {
  // Shared with other threads.
  std::mutex mu;
  std::condition_variable sentDone;
  std::deque<Item> posted;
  std::deque<SentRecord*> sent;
  bool quit = false;
  int quitCode = 0;
  // Set when the eventfd has been written and not yet drained, so repeated Signal calls write it
  // once.
  std::atomic<bool> fdSignaled{false};
  // Coalesces PostWakeUp calls into one WM_NULL that DeliverWakeUp queues.
  std::atomic<bool> wakePending{false};
  std::atomic<uint64_t> wakesDelivered{0};
  std::atomic<HWND> wakeWindow{0};
  int fd = -1;

  // UI thread only.
  std::vector<Timer> timers;
  InvalidList invalid;
  HWND capture = 0, focus = 0, active = 0;
  uint8_t keys[256] = {};  // bit 0x80 down, bit 0x01 toggled
  TPoint cursor;
  ClickMemory click;
  // Our tick count less the display's clock, as little as it has been seen:
  // more than that is time input waited to be read.
  std::optional<DWORD> shownToTick;
  DWORD lastTime = 0;
  TPoint lastPt;
  // Depth of sends from other threads being served; InSendMessage reads it.
  int inSend = 0;
  // The last key press taken out whose character the native layout gave.
  MSG layoutKey;
  bool layoutKeyValid = false;
  char16_t layoutKeyChar = 0;
  // The result of the last input-method composition taken out.
  std::u16string imeResult;

  // Non-blocking, so DrainFd does not stall when nothing was written; a read returns the counter
  // and resets it.
  Queue() { fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
};

Queue& Q() {
  static Queue* q = new Queue;  // never destroyed: other threads may post during exit
  return *q;
}

// Empty until a thread claims it; the first thread to create a window, wait, peek or set a timer
// becomes the UI thread.
std::atomic<std::thread::id> g_uiThread{std::thread::id{}};

void EnsureUiThread() {
  std::thread::id none{};
  // Replaces only the empty id, so calls from other threads later leave the claim alone.
  g_uiThread.compare_exchange_strong(none, std::this_thread::get_id());
}

void Signal(Queue& q) {
  // Only the first signaller since the last drain writes, so a burst of posts costs one write.
  if (!q.fdSignaled.exchange(true)) {
    uint64_t one = 1;
    ssize_t n = ::write(q.fd, &one, sizeof one);
    (void)n;
  }
}

void DrainFd(Queue& q) {
  q.fdSignaled.store(false);
  uint64_t v;
  ssize_t n = ::read(q.fd, &v, sizeof v);
  (void)n;
}

// Monotonic milliseconds from the clock abstraction; timer due times use this scale.
uint64_t NowMs() { return CurrentClock().MonotonicNanos() / 1000000u; }

TPoint Add(TPoint a, TPoint b) { return TPoint{a.x + b.x, a.y + b.y}; }
TPoint Sub(TPoint a, TPoint b) { return TPoint{a.x - b.x, a.y - b.y}; }

TPoint OriginOf(HWND h) {
  MessageTarget* t = Windows().Get(h);
  return t ? t->ScreenClientOrigin() : TPoint{};
}

// h of -1 takes only thread messages (hwnd 0), h of 0 takes any, another handle only its own; lo
// and hi both 0 take every message, else the inclusive range.
bool Filtered(const MSG& m, HWND h, UINT lo, UINT hi) {
  if (h == static_cast<HWND>(-1)) {
    if (m.hwnd != 0) return false;
  } else if (h != 0 && m.hwnd != h) {
    return false;
  }
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Built from key state as committed so far, not from the item being converted.
WPARAM MouseKeys(const Queue& q) {
  WPARAM k = 0;
  if (q.keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (q.keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (q.keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (q.keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (q.keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

struct ButtonInfo {
  WORD vk;
  bool down;
  UINT downMsg, upMsg, dblMsg;
};

// False for moves and the wheel, which carry no button.
bool ButtonOf(MouseAction a, ButtonInfo* b) {
  switch (a) {
    case MouseAction::LeftDown: *b = {VK_LBUTTON, true, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}; return true;
    case MouseAction::LeftUp: *b = {VK_LBUTTON, false, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}; return true;
    case MouseAction::RightDown: *b = {VK_RBUTTON, true, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK}; return true;
    case MouseAction::RightUp: *b = {VK_RBUTTON, false, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK}; return true;
    case MouseAction::MiddleDown: *b = {VK_MBUTTON, true, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}; return true;
    case MouseAction::MiddleUp: *b = {VK_MBUTTON, false, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}; return true;
    default: return false;
  }
}

// Example: a press at (100,50) then one at (102,47) is not a double click, since y differs by 3.
constexpr int kDoubleClickHalfBox = 2;  // a 4-pixel square, as the system default

// Milliseconds from the remembered press to this one: by the display's clock
// when both carry it, as the times they were read may lie far apart.
DWORD ClickGap(const ClickMemory& last, const Item& it) {
  // Unsigned subtraction keeps the gap right across a wrap of the 32-bit clock; example:
  // 4294967290 then 10 gives 16.
  if (last.shownAt && it.shownAt) return *it.shownAt - *last.shownAt;
  return it.msg.time - last.time;
}

// Turns queued input into the message Windows would deliver, without changing
// any state. False when the input has nowhere to go (it is then dropped).
bool ConvertInput(const Queue& q, const Item& it, MSG* out) {
  *out = MSG{};
  out->time = it.msg.time;
  out->pt = it.msg.pt;
  if (it.kind == Item::Char || it.kind == Item::Ime) {
    // Characters and compositions go to the focus, falling back to the active window when no live
    // window has the focus.
    HWND target = Windows().Valid(q.focus) ? q.focus : q.active;
    if (!Windows().Valid(target)) return false;
    if (it.kind == Item::Char) *out = MSG{target, WM_CHAR, it.ch, 1, it.msg.time, it.msg.pt};
    else *out = MSG{target, WM_IME_COMPOSITION, 0, GCS_RESULTSTR, it.msg.time, it.msg.pt};
    return true;
  }
  if (it.kind == Item::Key) {
    HWND target = Windows().Valid(q.focus) ? q.focus : q.active;
    if (!Windows().Valid(target)) return false;
    // The item's own Alt press counts, since the key state it changes is committed only after
    // conversion.
    const bool alt = (q.keys[VK_MENU] & 0x80) || (it.vk == VK_MENU && it.down);
    const bool ctrl = q.keys[VK_CONTROL] & 0x80;
    const bool sys = (alt && !ctrl) || it.vk == VK_F10 || it.vk == VK_MENU;
    uint32_t l = 1;
    if (alt) l |= KF_ALTDOWN_BIT;
    // The previous-state bit: set for every release and for a press of a key already down, which
    // is an auto-repeat.
    if (!it.down || (q.keys[it.vk] & 0x80)) l |= KF_REPEAT_BIT;
    if (!it.down) l |= KF_UP_BIT;
    UINT m = it.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    *out = MSG{target, m, it.vk, static_cast<LPARAM>(l), it.msg.time, it.msg.pt};
    return true;
  }
  // Mouse.
  MessageTarget* top = Windows().Get(it.top);
  if (!top) return false;
  // clientPt is relative to the form's client area; moving it to screen coordinates lets the child
  // lookup and the double-click box share one space.
  const TPoint screen = Add(top->ScreenClientOrigin(), it.clientPt);
  HWND target = 0;
  // A live capture takes every mouse message, even over a hidden or disabled form; without one,
  // such a form drops the input.
  if (Windows().Valid(q.capture)) {
    target = q.capture;
  } else {
    if (!top->WindowVisible() || !top->WindowEnabled()) return false;
    target = top->ChildWindowAt(screen);
    // Falls back to the form itself when no child lies under the point.
    if (!Windows().Valid(target)) target = it.top;
  }
  if (it.action == MouseAction::Wheel) {
    // The wheel goes to the focused window, not the one under the cursor, and carries screen
    // coordinates.
    HWND f = Windows().Valid(q.focus) ? q.focus : target;
    *out = MSG{f, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeys(q)), it.wheel), PointToLParam(screen),
               it.msg.time, screen};
    return true;
  }
  const TPoint local = Sub(screen, OriginOf(target));
  WPARAM keys = MouseKeys(q);
  UINT m = WM_MOUSEMOVE;
  ButtonInfo b;
  if (ButtonOf(it.action, &b)) {
    // The button's own bit shows this press or release, since the key state is not yet committed.
    const WPARAM bit = b.vk == VK_LBUTTON ? MK_LBUTTON : b.vk == VK_RBUTTON ? MK_RBUTTON : MK_MBUTTON;
    keys = b.down ? (keys | bit) : (keys & ~bit);
    m = b.down ? b.downMsg : b.upMsg;
    // Example: a left press at 1000 ms, then another on the same window at 1400 ms within two
    // pixels, gives WM_LBUTTONDBLCLK, as 400 <= 500.
    if (b.down && q.click.valid && q.click.button == b.downMsg && q.click.h == target &&
        ClickGap(q.click, it) <= GetDoubleClickTime() &&
        std::abs(screen.x - q.click.pt.x) <= kDoubleClickHalfBox &&
        std::abs(screen.y - q.click.pt.y) <= kDoubleClickHalfBox)
      m = b.dblMsg;
  }
  *out = MSG{target, m, keys, PointToLParam(local), it.msg.time, screen};
  return true;
}

// State changes of input taken out of the queue.
void CommitInput(Queue& q, const Item& it, const MSG& m) {
  if (it.kind == Item::Ime) {
    q.imeResult = it.text;
    return;
  }
  if (it.kind == Item::Key) {
    // A fresh press that carries a layout character arms TranslateMessage to use it; any other key
    // item disarms it.
    q.layoutKeyValid = it.down && it.layoutChar;
    q.layoutKey = m;
    q.layoutKeyChar = it.ch;
    uint8_t& k = q.keys[it.vk];
    if (it.down) {
      // The toggle flips only on the change from up to down, so auto-repeat presses leave Caps
      // Lock's toggle alone.
      if (!(k & 0x80)) k ^= 0x01;
      k |= 0x80;
    } else {
      k &= static_cast<uint8_t>(~0x80);
    }
    // The generic shift keys follow their left and right keys.
    auto merge = [&](WORD gen, WORD l, WORD r) {
      if (it.vk == l || it.vk == r)
        q.keys[gen] = static_cast<uint8_t>((q.keys[gen] & 0x01) | ((q.keys[l] | q.keys[r]) & 0x80));
    };
    merge(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    merge(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    merge(VK_MENU, VK_LMENU, VK_RMENU);
    return;
  }
  if (it.kind != Item::Mouse) return;
  ButtonInfo b;
  if (!ButtonOf(it.action, &b)) return;
  q.keys[b.vk] = b.down ? (q.keys[b.vk] | 0x80) : (q.keys[b.vk] & 0x7F);
  if (!b.down) return;
  if (m.message == b.dblMsg) {
    q.click.valid = false;  // a third click starts a new pair
  } else {
    // Screen point, target and both clocks are kept for ConvertInput to compare the next press
    // against.
    q.click = ClickMemory{true, b.downMsg, m.hwnd, m.time, it.shownAt, m.pt};
  }
}

// The keys held down as the display gave them; buttons keep theirs.
void ApplyKeyState(Queue& q, const std::bitset<256>& down) {
  for (int vk = 0; vk < 256; ++vk) {
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == 0x05 || vk == 0x06) continue;
    // Only the down bit is replaced; toggle bits stay, so a snapshot never changes a toggled state
    // such as Caps Lock's.
    uint8_t& k = q.keys[vk];
    k = static_cast<uint8_t>((k & 0x01) | (down[static_cast<size_t>(vk)] ? 0x80 : 0));
  }
  // A generic shift key is down with its left or right key.
  for (const WORD generic : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
    const WORD left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    // left + 1 is the right-hand key of each pair; the generic key is forced down when either side
    // is, even if the snapshot had it up.
    if ((q.keys[left] | q.keys[left + 1]) & 0x80) q.keys[generic] |= 0x80;
  }
}

// A button going down in an inactive top-level window activates it first.
bool MouseActivate(Queue& q, const MSG& m) {
  if (m.message != WM_LBUTTONDOWN && m.message != WM_RBUTTONDOWN && m.message != WM_MBUTTONDOWN &&
      m.message != WM_LBUTTONDBLCLK && m.message != WM_RBUTTONDBLCLK && m.message != WM_MBUTTONDBLCLK)
    return true;
  const HWND top = kov::TopLevelWindow(m.hwnd);
  // Presses in the form already active, or in a window with no top level, pass straight through.
  if (top == 0 || top == q.active) return true;
  const LRESULT r = SendMessage(m.hwnd, WM_MOUSEACTIVATE, top, MAKELPARAM(1 /*client*/, m.message));
  // MA_NOACTIVATE delivers the press without activating.
  if (r == MA_NOACTIVATE) return true;
  if (IsWindow(top)) {
    SetActiveWindow(top);
  }
  return r != MA_ACTIVATEANDEAT && IsWindow(m.hwnd);
}

// Serves sends from other threads one at a time, dropping the mutex while the window procedure
// runs so senders and posters are not held up; returns how many it served.
int ServeSent(Queue& q) {
  int served = 0;
  for (;; ++served) {
    SentRecord* r;
    {
      std::lock_guard<std::mutex> lock(q.mu);
      if (q.sent.empty()) return served;
      r = q.sent.front();
      q.sent.pop_front();
    }
    LRESULT result = 0;
    // A window destroyed after the send was queued yields 0 but still releases the sender.
    if (MessageTarget* t = Windows().Get(r->h)) {
      TMessage m{r->msg, r->w, r->l, 0};
      ++q.inSend;
      t->WindowProcedure(m);
      --q.inSend;
      result = m.Result;
    }
    {
      std::lock_guard<std::mutex> lock(q.mu);
      r->result = result;
      r->done = true;
    }
    // notify_all, because several threads may each be waiting on their own record.
    q.sentDone.notify_all();
  }
}

// Turns a pending PostWakeUp into one WM_NULL, addressed to the wake window or, when that is gone,
// to the thread.
void DeliverWakeUp(Queue& q) {
  if (!q.wakePending.exchange(false)) return;
  HWND h = q.wakeWindow.load();
  if (h && !Windows().Valid(h)) h = 0;
  Item it;
  it.msg = MSG{h, WM_NULL, 0, 0, GetTickCount(), q.cursor};
  {
    std::lock_guard<std::mutex> lock(q.mu);
    q.posted.push_back(it);
  }
  q.wakesDelivered.fetch_add(1);
}

// Anything to take out right now (posted, input, quit, paint, a due timer)?
bool HasWork(Queue& q) {
  {
    std::lock_guard<std::mutex> lock(q.mu);
    if (!q.posted.empty() || q.quit || !q.sent.empty()) return true;
  }
  // Reads UI-thread-only state outside the lock.
  if (!q.invalid.Empty()) return true;
  const uint64_t now = NowMs();
  for (const Timer& t : q.timers)
    if (t.due <= now) return true;
  return false;
}

// -1 means no timer, so the wait may be unbounded; the result is capped at 1,000,000 ms to fit an
// int.
int MsUntilNextTimer(const Queue& q) {
  if (q.timers.empty()) return -1;
  const uint64_t now = NowMs();
  uint64_t best = UINT64_MAX;
  for (const Timer& t : q.timers) best = std::min(best, t.due);
  if (best <= now) return 0;
  return static_cast<int>(std::min<uint64_t>(best - now, 1000000));
}

// True when something is ready, false when a non-negative timeout ran out; -1 waits for good.
// Nothing is taken out: the caller peeks afterwards.
bool WaitImpl(int timeoutMs) {
  Queue& q = Q();
  EnsureUiThread();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    DrainFd(q);
    // A served send counts as something new, as on Windows.
    if (ServeSent(q) > 0) return true;
    // Native input is pulled in each round, so a display backend's events become queue items
    // before the check.
    CurrentBackend().PumpInput();
    DeliverWakeUp(q);
    if (HasWork(q)) return true;
    int wait = MsUntilNextTimer(q);
    if (timeoutMs >= 0) {
      const int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
      const int left = timeoutMs - elapsed;
      if (left <= 0) return false;
      // Example: timeout 200, 150 ms gone, next timer due in 80 ms: waits 50 ms.
      wait = wait < 0 ? left : std::min(wait, left);
    }
    // Ends on the eventfd, the timeout or whatever the backend watches; the loop then checks
    // again, so an early wake-up only costs a round.
    CurrentBackend().Wait(q.fd, wait);
  }
}

}  // namespace

// ---- windows ----------------------------------------------------------------

HWND CreateWindowHandle(MessageTarget* target) {
  if (!target) return 0;
  EnsureUiThread();
  return Windows().Add(target);
}

// Clears every reference the queue keeps to the handle, so no later focus, capture, timer, paint
// or double click targets it; messages already posted to it are dropped when taken out.
BOOL DestroyWindowHandle(HWND h) {
  if (!Windows().Remove(h)) return FALSE;
  Queue& q = Q();
  if (q.capture == h) q.capture = 0;
  if (q.focus == h) q.focus = 0;
  if (q.active == h) q.active = 0;
  if (q.click.h == h) q.click.valid = false;
  std::erase_if(q.timers, [h](const Timer& t) { return t.h == h; });
  q.invalid.Erase(h);
  return TRUE;
}

BOOL IsWindow(HWND h) { return Windows().Valid(h) ? TRUE : FALSE; }
MessageTarget* WindowTarget(HWND h) { return Windows().Get(h); }

HWND GetParent(HWND h) {
  MessageTarget* t = Windows().Get(h);
  return t ? t->ParentWindow() : 0;
}

BOOL IsChild(HWND parent, HWND h) {
  if (!IsWindow(parent)) return FALSE;
  // Walks the parent chain upward; a window is not its own child.
  for (HWND p = GetParent(h); p; p = GetParent(p))
    if (p == parent) return TRUE;
  return FALSE;
}

// ---- queue ------------------------------------------------------------------

BOOL PostMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // h of 0 posts a thread message.
  if (h != 0 && !Windows().Valid(h)) return FALSE;
  Queue& q = Q();
  Item it;
  it.msg = MSG{h, msg, w, l, GetTickCount(), TPoint{}};
  {
    std::lock_guard<std::mutex> lock(q.mu);
    q.posted.push_back(it);
  }
  // A post on the UI thread needs no wake-up, since that thread looks at the queue before it next
  // waits.
  if (!kov::OnUiThread()) Signal(q);
  return TRUE;
}

BOOL PostThreadMessage(UINT msg, WPARAM w, LPARAM l) { return PostMessage(0, msg, w, l); }

void PostQuitMessage(int exitCode) {
  Queue& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.mu);
    // Only a flag: several calls leave one WM_QUIT with the last code, delivered after every
    // posted message and input item.
    q.quit = true;
    q.quitCode = exitCode;
  }
  if (!kov::OnUiThread()) Signal(q);
}

LRESULT SendMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (!Windows().Valid(h)) return 0;
  Queue& q = Q();
  // On the UI thread the window procedure runs at once, nested in the caller.
  if (kov::OnUiThread()) {
    MessageTarget* t = Windows().Get(h);
    if (!t) return 0;
    TMessage m{msg, w, l, 0};
    t->WindowProcedure(m);
    return m.Result;
  }
  // The record lives on this stack; the wait below keeps it alive until the UI thread has set
  // done.
  SentRecord r{h, msg, w, l};
  std::unique_lock<std::mutex> lock(q.mu);
  q.sent.push_back(&r);
  lock.unlock();
  Signal(q);
  lock.lock();
  // Blocks until served: the UI thread must peek or wait for this to return.
  q.sentDone.wait(lock, [&] { return r.done; });
  return r.result;
}

BOOL PeekMessage(MSG* out, HWND h, UINT lo, UINT hi, UINT flags) {
  if (!out) return FALSE;
  Queue& q = Q();
  EnsureUiThread();
  const bool remove = flags & PM_REMOVE;
  // Sends from other threads are served on every peek, filtered or not, before anything is
  // returned.
  ServeSent(q);
  // Native input arrives here too, as it does for a loop that only peeks.
  CurrentBackend().PumpInput();
  DeliverWakeUp(q);
  // An invalid filter window returns nothing, though the sends and input above were still handled.
  if (h != 0 && h != static_cast<HWND>(-1) && !Windows().Valid(h)) return FALSE;

  // Fast path: an unfiltered take of a plain posted message needs one lock.
  if (remove && h == 0 && lo == 0 && hi == 0) {
    std::unique_lock<std::mutex> lock(q.mu);
    if (!q.posted.empty() && q.posted.front().kind == Item::Message) {
      const MSG m = q.posted.front().msg;
      q.posted.pop_front();
      lock.unlock();
      // A message whose window died after it was posted is dropped here; the loop below then scans
      // from the front.
      if (m.hwnd == 0 || Windows().Valid(m.hwnd)) {
        q.lastTime = m.time;
        q.lastPt = m.pt;
        *out = m;
        return TRUE;
      }
      // Its window died meanwhile: dropped; the general path looks further.
    }
  }

  // Posted messages and input, in arrival order. Only this thread removes
  // items, so an index stays valid while the lock is dropped.
  for (size_t i = 0;; ++i) {
    // Copied so conversion and window procedures run without the lock held.
    Item it;
    {
      std::lock_guard<std::mutex> lock(q.mu);
      if (i >= q.posted.size()) break;
      it = q.posted[i];
    }
    MSG m = it.msg;
    bool deliverable = true;
    if (it.kind == Item::KeyState) {
      // Taken once the input before it is: it is the state after that input.
      std::lock_guard<std::mutex> lock(q.mu);
      bool inputBefore = false;
      // Example: with [message, key, snapshot] queued, the key comes first, so the snapshot waits;
      // once the key is taken out, the snapshot is applied.
      for (size_t j = 0; j < i; ++j) inputBefore = inputBefore || q.posted[j].kind != Item::Message;
      if (!inputBefore) {
        ApplyKeyState(q, it.keysDown);
        q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
      }
      // A snapshot never becomes a message; after an erase the --i makes the next ++i revisit the
      // slot the erase shifted into place.
      continue;
    }
    if (it.kind == Item::Message) {
      if (m.hwnd != 0 && !Windows().Valid(m.hwnd)) deliverable = false;  // window died meanwhile
    } else {
      deliverable = ConvertInput(q, it, &m);
    }
    if (!deliverable) {
      // No window takes it (a disabled one under a modal box), but the
      // button did go down or up: its state says so.
      ButtonInfo b;
      if (it.kind == Item::Mouse && ButtonOf(it.action, &b))
        q.keys[b.vk] = b.down ? (q.keys[b.vk] | 0x80) : (q.keys[b.vk] & 0x7F);
      std::lock_guard<std::mutex> lock(q.mu);
      q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
      --i;
      continue;
    }
    // Items outside the filter stay where they are for a later peek.
    if (!Filtered(m, h, lo, hi)) continue;
    // Without PM_REMOVE the converted input is returned but its state is not committed, so the
    // same item converts again later.
    if (remove) {
      {
        std::lock_guard<std::mutex> lock(q.mu);
        q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
      }
      // Key and button state change only on removal, and before the activation handlers run.
      if (it.kind != Item::Message) {
        CommitInput(q, it, m);
        if (it.kind == Item::Mouse && !MouseActivate(q, m)) {
          // The click was eaten by the activation, whose handlers may have
          // pumped: look again from the front.
          i = static_cast<size_t>(-1);
          continue;
        }
      }
      // Recorded for GetMessageTime and GetMessagePos; a peek that leaves the message queued does
      // not change them.
      q.lastTime = m.time;
      q.lastPt = m.pt;
    }
    *out = m;
    return TRUE;
  }

  {
    std::lock_guard<std::mutex> lock(q.mu);
    if (q.quit) {
      *out = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), q.cursor};
      // Without PM_REMOVE the quit stays pending and is seen again.
      if (remove) q.quit = false;
      return TRUE;
    }
  }

  // WM_PAINT is made, not queued: a window with a pending region yields it on every peek until it
  // is validated, and removing it does not clear the region.
  if (q.invalid.FirstWhere([&](HWND wh) {
        MSG m{wh, WM_PAINT, 0, 0, GetTickCount(), q.cursor};
        if (!Filtered(m, h, lo, hi)) return false;
        *out = m;
        return true;
      }))
    return TRUE;

  const uint64_t now = NowMs();
  Timer* due = nullptr;
  for (Timer& t : q.timers) {
    MSG m{t.h, WM_TIMER, t.id, 0, 0, {}};
    // Among the due timers that pass the filter, the one due earliest wins.
    if (t.due <= now && Filtered(m, h, lo, hi) && (!due || t.due < due->due)) due = &t;
  }
  if (due) {
    *out = MSG{due->h, WM_TIMER, due->id, due->proc ? static_cast<LPARAM>(reinterpret_cast<uintptr_t>(due->proc)) : 0,
               static_cast<DWORD>(now), q.cursor};
    // Example: a 100 ms timer taken 350 ms late gives one WM_TIMER and is next due 100 ms after
    // now.
    if (remove) due->due = now + due->elapse;  // one WM_TIMER however late, as on Windows
    return TRUE;
  }
  return FALSE;
}

// Returns -1 for a null pointer or an invalid filter window, also when that window dies while
// waiting; FALSE for WM_QUIT, TRUE otherwise.
BOOL GetMessage(MSG* m, HWND h, UINT lo, UINT hi) {
  if (!m) return -1;
  if (h != 0 && h != static_cast<HWND>(-1) && !IsWindow(h)) return -1;
  for (;;) {
    if (PeekMessage(m, h, lo, hi, PM_REMOVE)) return m->message == WM_QUIT ? FALSE : TRUE;
    // Woken by anything, including items the filter passes over, then it peeks again.
    WaitImpl(-1);
    if (h != 0 && h != static_cast<HWND>(-1) && !IsWindow(h)) return -1;
  }
}

BOOL WaitMessage() {
  WaitImpl(-1);
  return TRUE;
}

// A negative timeout becomes 0, one non-blocking look, not an endless wait.
bool WaitMessageTimeout(int timeoutMs) { return WaitImpl(timeoutMs < 0 ? 0 : timeoutMs); }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  Queue& q = Q();
  // A timer message with a procedure goes only to that procedure; WM_TIMER without one reaches the
  // window procedure below.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Call only a procedure that a live timer registered, never an address
    // taken from the message itself.
    for (const Timer& t : q.timers) {
      if (t.h == msg->hwnd && t.id == msg->wParam && t.proc &&
          reinterpret_cast<uintptr_t>(t.proc) == static_cast<uintptr_t>(static_cast<uint32_t>(msg->lParam))) {
        TIMERPROC p = t.proc;
        // The last argument is the current tick count, not the message's time.
        p(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
      }
    }
    return 0;
  }
  MessageTarget* t = Windows().Get(msg->hwnd);
  if (!t) return 0;
  TMessage m{msg->message, msg->wParam, msg->lParam, 0};
  t->WindowProcedure(m);
  // The whole window is validated after a WM_PAINT whatever the procedure painted, so the next
  // peek does not repeat it.
  if (msg->message == WM_PAINT) ValidateRect(msg->hwnd, nullptr);
  return m.Result;
}

namespace {

// A US-layout fallback for keys without a layout character. Example: Shift with '2' gives '@';
// Shift with Caps Lock toggled gives a lowercase letter; Ctrl with a letter gives its control
// code, A as 1.
char16_t CharOfKey(const Queue& q, WORD vk) {
  const bool shift = q.keys[VK_SHIFT] & 0x80;
  const bool caps = q.keys[VK_CAPITAL] & 0x01;
  const bool ctrl = q.keys[VK_CONTROL] & 0x80;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<char16_t>(vk - 'A' + 1);
    return (shift != caps) ? vk : static_cast<char16_t>(vk - 'A' + 'a');
  }
  // Ctrl with any key other than a letter types nothing.
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') {
    static const char kShifted[] = ")!@#$%^&*(";
    return shift ? static_cast<char16_t>(kShifted[vk - '0']) : vk;
  }
  // Number pad digits ignore Shift.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<char16_t>('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return 0;
  }
}

}  // namespace

BOOL TranslateMessage(const MSG* m) {
  // Only key presses make characters.
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  Queue& q = Q();
  // The layout's character is used only for the exact press CommitInput last recorded: same
  // window, message, key and time.
  const bool fromLayout = q.layoutKeyValid && m->hwnd == q.layoutKey.hwnd && m->message == q.layoutKey.message &&
                          m->wParam == q.layoutKey.wParam && m->time == q.layoutKey.time;
  const char16_t ch = fromLayout ? q.layoutKeyChar : CharOfKey(q, static_cast<WORD>(m->wParam));
  if (!ch) return FALSE;
  // Ctrl+Tab types nothing, whatever the layout says: it moves the focus or
  // turns a page, and a control that takes Tab must not get a tab from it.
  if (m->wParam == VK_TAB && (q.keys[VK_CONTROL] & 0x80)) return FALSE;
  Item it;
  // A system key press gives WM_SYSCHAR; the key message's lParam is reused.
  it.msg = MSG{m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, m->lParam, m->time, m->pt};
  {
    std::lock_guard<std::mutex> lock(q.mu);
    q.posted.push_front(it);  // the character comes next, before later input
  }
  return TRUE;
}

DWORD GetMessageTime() { return Q().lastTime; }
// Each coordinate is cut to 16 bits as MAKELONG packs it.
DWORD GetMessagePos() { return MAKELONG(static_cast<WORD>(Q().lastPt.x), static_cast<WORD>(Q().lastPt.y)); }
BOOL InSendMessage() { return Q().inSend > 0 ? TRUE : FALSE; }

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_CLOSE:
      // Window owners decide what closing means (forms close themselves).
      return 0;
    case WM_MOUSEACTIVATE: {
      // A child asks its parent first, as the system's default does.
      const HWND p = GetParent(h);
      if (p) {
        const LRESULT r = SendMessage(p, WM_MOUSEACTIVATE, w, l);
        // A nonzero answer from an ancestor decides; otherwise the window activates.
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      // Activation with a zero high word moves the focus into the window unless it or one of its
      // children already has it.
      if (LOWORD(w) != WA_INACTIVE && !HIWORD(w)) {
        const HWND f = GetFocus();
        if (f != h && !IsChild(h, f)) SetFocus(h);
      }
      return 0;
    case WM_RBUTTONUP: {
      const TPoint local = LParamToPoint(l);
      const TPoint o = OriginOf(h);
      // Client point plus the window's origin gives screen coordinates. Example: a release at
      // (10,20) in a window whose client origin is (300,200) sends (310,220).
      return SendMessage(h, WM_CONTEXTMENU, h, MAKELPARAM(local.x + o.x, local.y + o.y));
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL: {
      // Unhandled, they go up to the parent.
      const HWND p = GetParent(h);
      return p ? SendMessage(p, msg, w, l) : 0;
    }
    case WM_IME_COMPOSITION:
      if (l & GCS_RESULTSTR)
        for (const char16_t ch : std::u16string(Q().imeResult)) SendMessage(h, WM_IME_CHAR, ch, 1);
      return 0;
    case WM_IME_CHAR: {
      // An 8-bit window gets the code page's character, '?' when it has none.
      const std::u16string ch = AnsiToWide(WideToAnsi(std::u16string(1, static_cast<char16_t>(w))));
      return ch.empty() ? 0 : SendMessage(h, WM_CHAR, ch[0], l);
    }
    case WM_PAINT:
      ValidateRect(h, nullptr);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased.
      return 1;
    default:
      return 0;
  }
}

// ---- timers -----------------------------------------------------------------

namespace {
char g_timerTag;
}

// Elapse is clamped to the user timer limits. A window timer is keyed by (window, id) and re-armed
// in place when it exists; the return is id, or 1 when id is 0.
UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  Queue& q = Q();
  EnsureUiThread();
  if (h != 0 && !IsWindow(h)) return 0;
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const uint64_t due = NowMs() + elapse;
  if (h == 0) {
    // Without a window an existing id may be re-armed, else a new one is made.
    if (id != 0) {
      for (Timer& t : q.timers)
        if (t.h == 0 && t.id == id) {
          t = Timer{0, id, elapse, proc, due};
          return id;
        }
    }
    // Thread timer ids come from the handle table, so they are unique among live thread timers;
    // KillTimer gives them back.
    const UINT_PTR nid = ThreadTimerIds().Add(reinterpret_cast<void*>(&g_timerTag));
    if (!nid) return 0;
    q.timers.push_back(Timer{0, nid, elapse, proc, due});
    return nid;
  }
  for (Timer& t : q.timers)
    if (t.h == h && t.id == id) {
      t = Timer{h, id, elapse, proc, due};
      return id ? id : 1;
    }
  q.timers.push_back(Timer{h, id, elapse, proc, due});
  return id ? id : 1;
}

BOOL KillTimer(HWND h, UINT_PTR id) {
  Queue& q = Q();
  auto it = std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.h == h && t.id == id; });
  if (it == q.timers.end()) return FALSE;
  q.timers.erase(it);
  if (h == 0) ThreadTimerIds().Remove(id);
  // A WM_TIMER already taken out is harmless; none is left queued.
  return TRUE;
}

// ---- painting bookkeeping ---------------------------------------------------

namespace {
TRect Union(const TRect& a, const TRect& b) {
  // An empty rectangle on either side yields the other.
  if (a.Right <= a.Left || a.Bottom <= a.Top) return b;
  if (b.Right <= b.Left || b.Bottom <= b.Top) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}
// Stands for the whole window when no rectangle is given.
constexpr TRect kEverything{-32768, -32768, 32767, 32767};
}  // namespace

BOOL InvalidateRect(HWND h, const TRect* r, BOOL erase) {
  if (!IsWindow(h)) return FALSE;
  Queue& q = Q();
  const TRect add = r ? *r : kEverything;
  // An empty rectangle succeeds but changes nothing and tells the backend nothing.
  if (add.Right <= add.Left || add.Bottom <= add.Top) return TRUE;
  // One pending rectangle per window, the bounding box of every addition. Example: (0,0,10,10)
  // then (20,20,30,30) leaves (0,0,30,30).
  if (TRect* pending = q.invalid.Find(h))
    *pending = Union(*pending, add);
  else
    q.invalid.Add(h, add);
  CurrentBackend().Invalidated(h, add, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND h, const TRect* r) {
  Queue& q = Q();
  const TRect* pending = q.invalid.Find(h);
  // Nothing pending: TRUE for a live window, FALSE otherwise.
  if (!pending) return IsWindow(h);
  // A rectangle is kept; validating part of it validates it whole when it covers it.
  if (!r || (r->Left <= pending->Left && r->Top <= pending->Top && r->Right >= pending->Right &&
             r->Bottom >= pending->Bottom))
    q.invalid.Erase(h);
  return TRUE;
}

// The erase flag is ignored.
BOOL GetUpdateRect(HWND h, TRect* r, BOOL) {
  Queue& q = Q();
  const TRect* pending = q.invalid.Find(h);
  if (!pending) {
    if (r) *r = TRect{};
    return FALSE;
  }
  if (r) *r = *pending;
  return TRUE;
}

// Paints at once through SendMessage, bypassing the queue, then validates in case the procedure
// did not.
BOOL UpdateWindow(HWND h) {
  if (!IsWindow(h)) return FALSE;
  if (GetUpdateRect(h, nullptr, FALSE)) {
    SendMessage(h, WM_PAINT, 0, 0);
    ValidateRect(h, nullptr);
  }
  return TRUE;
}

// ---- input state ------------------------------------------------------------

HWND SetCapture(HWND h) {
  Queue& q = Q();
  if (h != 0 && !IsWindow(h)) return 0;
  const HWND old = q.capture;
  q.capture = h;
  if (old && old != h && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(h));
  return old;
}

BOOL ReleaseCapture() {
  Queue& q = Q();
  const HWND old = q.capture;
  q.capture = 0;
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  Queue& q = Q();
  // A destroyed capture window reads as none.
  if (q.capture && !IsWindow(q.capture)) q.capture = 0;
  return q.capture;
}

HWND SetFocus(HWND h) {
  Queue& q = Q();
  if (h != 0 && !IsWindow(h)) return 0;
  if (h) {
    // Focusing into another top-level window activates it first.
    const HWND top = kov::TopLevelWindow(h);
    if (top != GetActiveWindow()) SetActiveWindow(top);
  }
  const HWND old = GetFocus();
  // Checked again because activation may have destroyed the window or moved the focus here
  // already.
  if (h == old || (h != 0 && !IsWindow(h))) return old;
  q.focus = h;
  if (old) SendMessage(old, WM_KILLFOCUS, h, 0);
  // The WM_KILLFOCUS handler may move the focus elsewhere; WM_SETFOCUS is sent only if it is still
  // here.
  if (h && q.focus == h) SendMessage(h, WM_SETFOCUS, old, 0);
  return old;
}

HWND GetFocus() {
  Queue& q = Q();
  if (q.focus && !IsWindow(q.focus)) q.focus = 0;
  return q.focus;
}

HWND SetActiveWindow(HWND h) {
  Queue& q = Q();
  if (h != 0 && !IsWindow(h)) return 0;
  // A child window is mapped to its top level.
  h = kov::TopLevelWindow(h);
  const HWND old = GetActiveWindow();
  if (h == old) return old;
  q.active = h;
  if (old) SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<LPARAM>(h));
  // The new window's activation handling moves the focus into it (the default
  // procedure focuses the window itself).
  if (h && q.active == h) SendMessage(h, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), static_cast<LPARAM>(old));
  // Focus left behind in a window that is no longer active is taken away.
  const HWND f = GetFocus();
  // q.active != old guards against a handler that made the old window active again.
  if (f && old && (f == old || IsChild(old, f)) && q.active != old) {
    q.focus = 0;
    SendMessage(f, WM_KILLFOCUS, 0, 0);
  }
  return old;
}

HWND GetActiveWindow() {
  Queue& q = Q();
  if (q.active && !IsWindow(q.active)) q.active = 0;
  return q.active;
}

int16_t GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  const uint8_t k = Q().keys[vk];
  // Down in the high bit, toggled in bit 0, from the queue's committed state rather than the
  // physical keyboard.
  return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

// The same committed state, without the toggle bit.
int16_t GetAsyncKeyState(int vk) { return static_cast<int16_t>(GetKeyState(vk) & 0x8000); }

void ToggleKeyState(int vk) {
  if (vk >= 0 && vk <= 255) Q().keys[vk] ^= 0x01;
}

BOOL GetCursorPos(TPoint* p) {
  if (!p) return FALSE;
  *p = Q().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  Q().cursor = TPoint{x, y};
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

namespace {
UINT g_wheelLines = 0;  // 0: the setting
}

// Unset or empty gives 3; a non-number, trailing text or a value outside 1 to 100 is reported
// through SettingNotUsed and gives 3. Example: "7" gives 7, "7x" gives 3.
UINT WheelLinesFromSetting(const char* value) {
  constexpr UINT kDefault = 3;
  if (!value || !*value) return kDefault;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  if (*end != '\0' || errno == ERANGE || n < 1 || n > 100) {
    SettingNotUsed("KOV_WHEEL_LINES", value, "a number of lines from 1 to 100", std::to_string(kDefault));
    return kDefault;
  }
  return static_cast<UINT>(n);
}

UINT GetWheelScrollLines() {
  if (g_wheelLines) return g_wheelLines;
  // Read once, on the first call made without an override.
  static const UINT fromSetting = WheelLinesFromSetting(std::getenv("KOV_WHEEL_LINES"));
  return fromSetting;
}

// Empty for a window that no longer exists.
std::u16string ImmGetResultString(HWND h) { return Windows().Valid(h) ? Q().imeResult : std::u16string(); }

// ---- backend side -----------------------------------------------------------

namespace kov {

// Overrides any earlier claim, unlike ClaimUiThread.
void SetUiThread() { g_uiThread.store(std::this_thread::get_id()); }
void ClaimUiThread() { EnsureUiThread(); }
bool OnUiThread() { return g_uiThread.load() == std::this_thread::get_id(); }

HWND TopLevelWindow(HWND h) {
  if (!IsWindow(h)) return 0;
  // At most 1000 steps up the parent chain, so a loop of parent links cannot hang it.
  for (int guard = 0; guard < 1000; ++guard) {
    const HWND p = GetParent(h);
    // A dead parent ends the walk at the last live window.
    if (!p || !IsWindow(p)) return h;
    h = p;
  }
  return h;
}

void QueueMouseInput(HWND topLevel, MouseAction a, TPoint clientPt, int wheelDelta, std::optional<uint32_t> shownAt) {
  Queue& q = Q();
  MessageTarget* t = Windows().Get(topLevel);
  // Input for an unknown form is dropped; the cursor moves at once, before the item is taken out.
  if (!t) return;
  q.cursor = Add(t->ScreenClientOrigin(), clientPt);
  Item it;
  it.kind = Item::Mouse;
  it.msg.time = GetTickCount();
  it.shownAt = shownAt;
  // The message tells when the input happened, as far as the display says.
  if (shownAt) {
    const DWORD lag = it.msg.time - *shownAt;
    // The smallest lag seen is taken as the offset between the clocks. Example: tick 5000 with
    // shownAt 1000 gives lag 4000; later tick 7100 with shownAt 3000 gives 4100, so the time
    // becomes 3000 + 4000 = 7000.
    if (!q.shownToTick || static_cast<int32_t>(lag - *q.shownToTick) < 0) q.shownToTick = lag;
    it.msg.time = *shownAt + *q.shownToTick;
  }
  it.msg.pt = q.cursor;
  it.action = a;
  it.top = topLevel;
  it.clientPt = clientPt;
  it.wheel = wheelDelta;
  std::lock_guard<std::mutex> lock(q.mu);
  // Moves in a row collapse into the last one, as the system's input queue does.
  if (a == MouseAction::Move && !q.posted.empty()) {
    Item& last = q.posted.back();
    // Only a trailing move to the same form is replaced, so a move never jumps over a press or key
    // queued after it.
    if (last.kind == Item::Mouse && last.action == MouseAction::Move && last.top == topLevel) {
      last = it;
      return;
    }
  }
  q.posted.push_back(it);
}

void QueueKeyInput(WORD vk, bool down, int layoutChar) {
  Queue& q = Q();
  // Codes 0 and above 255 are ignored; a negative layoutChar means the layout gave none, leaving
  // TranslateMessage to CharOfKey.
  if (vk == 0 || vk > 255) return;
  Item it;
  it.kind = Item::Key;
  it.msg.time = GetTickCount();
  it.msg.pt = q.cursor;
  it.vk = vk;
  it.down = down;
  if (layoutChar >= 0) {
    it.layoutChar = true;
    it.ch = static_cast<char16_t>(layoutChar);
  }
  std::lock_guard<std::mutex> lock(q.mu);
  q.posted.push_back(it);
}

namespace {
// Typed text without a key: one character, or a composition's whole result.
void QueueTextInput(Item::Kind kind, char16_t ch, const std::u16string& text) {
  Queue& q = Q();
  Item it;
  it.kind = kind;
  it.msg.time = GetTickCount();
  it.msg.pt = q.cursor;
  it.ch = ch;
  it.text = text;
  std::lock_guard<std::mutex> lock(q.mu);
  q.posted.push_back(it);
}
}  // namespace

void QueueCharInput(char16_t ch) { QueueTextInput(Item::Char, ch, {}); }

void QueueKeyboardState(const std::bitset<256>& down) {
  Queue& q = Q();
  Item it;
  it.kind = Item::KeyState;
  it.msg.time = GetTickCount();
  it.msg.pt = q.cursor;
  it.keysDown = down;
  std::lock_guard<std::mutex> lock(q.mu);
  // Queued in order, so PeekMessage applies it only after the input queued before it.
  q.posted.push_back(it);
}

void QueueImeText(const std::u16string& text) {
  // An empty composition queues nothing.
  if (!text.empty()) QueueTextInput(Item::Ime, 0, text);
}

// 0 goes back to the KOV_WHEEL_LINES setting.
void SetWheelScrollLines(UINT lines) { g_wheelLines = lines; }

void PostWakeUp() {
  Queue& q = Q();
  // Any number of calls before delivery give one WM_NULL; only the first writes the descriptor.
  if (!q.wakePending.exchange(true)) Signal(q);
}

// Read when the wake-up is delivered, not when it is posted.
void SetWakeWindow(HWND h) { Q().wakeWindow.store(h); }
uint64_t WakeUpsDelivered() { return Q().wakesDelivered.load(); }
int QueueWakeFd() { return Q().fd; }

size_t PendingPostedCount() {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mu);
  return q.posted.size();
}

void ResetQueueForTests() {
  Queue& q = Q();
  // Sends waiting from other threads are served first, so their senders are released before the
  // queue is cleared.
  ServeSent(q);
  {
    std::lock_guard<std::mutex> lock(q.mu);
    q.posted.clear();
    q.quit = false;
  }
  for (const Timer& t : q.timers)
    if (t.h == 0) ThreadTimerIds().Remove(t.id);
  q.timers.clear();
  q.invalid.Clear();
  q.imeResult.clear();
  q.capture = q.focus = q.active = 0;
  std::fill(std::begin(q.keys), std::end(q.keys), 0);
  q.click = ClickMemory{};
  q.layoutKeyValid = false;
  q.cursor = TPoint{};
  q.wakePending.store(false);
  q.wakeWindow.store(0);
  DrainFd(q);
}

}  // namespace kov
