// A window of another X client, as a program that keys are sent to sees
// them: the key symbols of its key presses, read with the display's NumLock
// state applied. Without Xlib's names in the test.
#pragma once
#include <memory>
#include <string>
#include <vector>

class OtherWindow {
 public:
  OtherWindow();  // its own connection to the display; a mapped window
  ~OtherWindow();
  // Its X window.
  unsigned long Id() const;
  // Takes the keyboard focus; false when it never came.
  bool Focus();
  void SetNumLock(bool on);
  // The names of the key symbols of the next n presses ("Left", "KP_4"),
  // fewer when they stop coming.
  std::vector<std::string> Presses(size_t n);

 private:
  struct Client;
  std::unique_ptr<Client> c_;
};
