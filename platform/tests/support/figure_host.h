// A stand-in for the screen run time's figure host in the platform's own
// tests: it keeps what the control layer reports, answers from its fields,
// and is the host for as long as it lives (the one before it comes back).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls/figurehost.h"

class RecordingFigureHost : public kov::FigureHost {
 public:
  RecordingFigureHost() : before_(&kov::Host()) { kov::SetFigureHost(this); }
  ~RecordingFigureHost() { kov::SetFigureHost(before_); }
  RecordingFigureHost(const RecordingFigureHost&) = delete;
  RecordingFigureHost& operator=(const RecordingFigureHost&) = delete;

  void MouseMessage(UINT msg, int32_t x, int32_t y) override {
    mouse.push_back(msg);
    mouseX = x;
    mouseY = y;
  }
  bool RightUpLatched() const override { return rightUp; }
  void SetRightUpLatched(bool on) override { rightUp = on; }
  void KeyDown(uint16_t key, HWND window) override { keys.push_back({key, window}); }
  void KeyUp(uint16_t, HWND window) override { keys.push_back({0xFFFF, window}); }
  void KeyPress(uint8_t ch) override { chars.push_back(ch); }
  void FilesDropped(const std::string& name) override { dropped = name; }
  bool InDesignMode() const override { return designMode; }
  TCustomForm* CurrentForm() const override { return form; }
  void SetCurrentForm(TCustomForm* f) override { form = f; }
  void ControlGone(TControl* c) override { gone.push_back(c); }
  void FormGone(TCustomForm* f) override { formsGone.push_back(f); }

  struct Key {
    uint16_t key;  // 0xFFFF: a release
    HWND window;
    bool operator==(const Key&) const = default;
  };
  std::vector<UINT> mouse;
  int32_t mouseX = 0, mouseY = 0;
  bool rightUp = false;
  std::vector<Key> keys;
  std::vector<uint8_t> chars;
  std::string dropped;
  bool designMode = false;
  TCustomForm* form = nullptr;
  std::vector<TControl*> gone;
  std::vector<TCustomForm*> formsGone;

 private:
  kov::FigureHost* before_;
};
