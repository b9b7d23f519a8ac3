#include "runtime/screens/figurestate.h"

#include "platform/controls/figurehost.h"
#include "platform/events/messages.h"

namespace {

kov::FigureState g_state;

// What the control layer reports lands in the state; what it asks is read from it.
class StateHost : public kov::FigureHost {
 public:
  void MouseMessage(UINT msg, int32_t x, int32_t y) override {
    g_state.MouseClientX = x;
    g_state.MouseClientY = y;
    switch (msg) {
      case WM_LBUTTONDOWN: g_state.PendingLeftDown = 1; break;
      case WM_LBUTTONUP: g_state.PendingLeftUp = 1; break;
      case WM_LBUTTONDBLCLK: g_state.PendingDoubleClick = 1; break;
      case WM_RBUTTONDOWN: g_state.PendingRightDown = 1; break;
      default: break;
    }
  }
  bool RightUpLatched() const override { return g_state.PendingRightUp != 0; }
  void SetRightUpLatched(bool on) override { g_state.PendingRightUp = on ? 1 : 0; }
  void KeyDown(uint16_t key, HWND window) override {
    g_state.PendingKey = g_state.UnlatchedKeyDown = key;
    g_state.PendingKeyWindow = g_state.UnlatchedKeyWindow = window;
  }
  void KeyUp(HWND window) override {
    g_state.PendingKey = 0xFFFF;
    g_state.PendingKeyWindow = window;
  }
  void KeyPress(uint8_t ch) override { g_state.PendingChar = ch; }
  void FilesDropped(const std::string& name) override { g_state.DropName = name; }
  bool InDesignMode() const override { return g_state.DesignMode != 0; }
  TCustomForm* CurrentForm() const override { return g_state.CurrentForm; }
  void SetCurrentForm(TCustomForm* f) override { g_state.CurrentForm = f; }
  void ControlGone(TControl* c) override {
    if (g_state.CurrentFigure == c) g_state.CurrentFigure = nullptr;
  }
  void FormGone(TCustomForm* f) override {
    if (g_state.CurrentForm == f) g_state.CurrentForm = nullptr;
    if (g_state.MainScreenForm == f) g_state.MainScreenForm = nullptr;
  }
};

StateHost g_host;
// In place before main: a program that reads the state links this file.
const bool g_hostInstalled = (kov::SetFigureHost(&g_host), true);

}  // namespace

kov::FigureState& kov::Figures() { return g_state; }

uint8_t& PendingLeftDown = g_state.PendingLeftDown;
uint8_t& PendingLeftUp = g_state.PendingLeftUp;
uint8_t& PendingRightDown = g_state.PendingRightDown;
uint8_t& PendingRightUp = g_state.PendingRightUp;
uint8_t& PendingDoubleClick = g_state.PendingDoubleClick;
uint16_t& PendingKey = g_state.PendingKey;
uint8_t& PendingChar = g_state.PendingChar;
uint16_t& LatchedKey = g_state.LatchedKey;
uint8_t& LatchedChar = g_state.LatchedChar;
uint16_t& UnlatchedKeyDown = g_state.UnlatchedKeyDown;
HWND& PendingKeyWindow = g_state.PendingKeyWindow;
HWND& UnlatchedKeyWindow = g_state.UnlatchedKeyWindow;
HWND& LatchedKeyWindow = g_state.LatchedKeyWindow;
int32_t& MouseClientX = g_state.MouseClientX;
int32_t& MouseClientY = g_state.MouseClientY;
TControl*& CurrentFigure = g_state.CurrentFigure;
TCustomForm*& MainScreenForm = g_state.MainScreenForm;
TCustomForm*& CurrentForm = g_state.CurrentForm;
std::function<void()>& ModalCycleProc = g_state.ModalCycleProc;
uint8_t& HideCycleGuard = g_state.HideCycleGuard;
uint8_t& DesignMode = g_state.DesignMode;
std::string& DropName = g_state.DropName;
