// A person at the display: acts on what the X server shows, from a thread
// of their own while the program pumps (a drop-down or a box runs a modal
// loop inside the program's message handling), and notes what was not as
// expected.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/wintypes.h"
#include "platform/tests/x11/x11_probe.h"

class Person {
 public:
  explicit Person(std::function<void(Person&)> walk) : thread_([this, walk] {
    walk(*this);
    done_ = true;
  }) {}
  ~Person() {
    if (thread_.joinable()) thread_.join();
  }
  bool Done() const { return done_; }
  std::vector<std::string> Faults() {
    thread_.join();
    return faults_;
  }

  // Waits (polling, at most 20 s) until probe holds; notes a fault if not.
  bool Sees(const char* what, const std::function<bool()>& probe) {
    for (int i = 0; i < 2000; ++i) {
      if (probe()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fault(std::string("never saw ") + what);
    return false;
  }
  void Fault(std::string what) { faults_.push_back(std::move(what)); }
  static void Click(TPoint p) {
    x11probe::MovePointer(p.x, p.y);
    x11probe::PressButton(1, true);
    x11probe::PressButton(1, false);
  }
  static void Key(const char* name) {
    x11probe::PressKey(name, true);
    x11probe::PressKey(name, false);
  }
  // The drop-down window whose top-left corner is at p, or 0.
  static unsigned long WindowAt(TPoint p) {
    for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
      if (w.x == p.x && w.y == p.y) return w.id;
    return 0;
  }
  static unsigned long Only(TPoint p, TPoint notAt) { return WindowAt(notAt) ? 0 : WindowAt(p); }

 private:
  std::vector<std::string> faults_;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};
