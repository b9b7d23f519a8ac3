// What a step of the configuration model has to tell the engineer. The model
// shows nothing itself: it hands its notices back, and the screens show each
// as a box, in order.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct ConfigNotice {
  bool error = false;    // an error box, else an information box
  std::string caption;   // 8-bit, a key of the dictionary
  std::string text;      // 8-bit
  std::string detail;    // more for the log: file, size, cause
};

// Whether a step did its work, and what it has to tell.
struct StepResult {
  bool ok = true;
  std::vector<ConfigNotice> notices;

  explicit operator bool() const { return ok; }
  void Tell(bool error, std::string caption, std::string text, std::string detail = {}) {
    notices.push_back({error, std::move(caption), std::move(text), std::move(detail)});
  }
};
