// A screen holding every kind of button, run by the run time's own loop on a
// display, and a person at the display playing input sequences on it
// (clickmodel.h) and comparing, after each step, what the program shows with
// what the model allows. The screen's code is a compiled unit; a second
// screen is shown modally by it.
//
// Main screen: a rectangle counting its clicks (BUTTON), a Button figure
// counting its clicks, a Button figure on PUSHBUTTON (key K) and one on
// TOGGLEBUTTON (key T), an XP button counting its clicks, a picture figure
// counting its clicks with BUTTONOWNER, a check box, two radio objects, three
// check boxes kept by EXCLUSIVE, two toggle groups of image buttons linked to
// the Booleans AUTO and MANU and to bits 4 and 5 of the Integer W, an edit.
// Modal screen: a rectangle counting its clicks and a button that closes it.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/wintypes.h"
#include "tools/clicks/clickmodel.h"

class TCustomForm;
class TControl;

namespace clicks {

// How one sequence went. After a step the program differed on, the model
// takes what the program shows and the sequence goes on.
struct Outcome {
  int failedStep = -1;               // the first step after which the program differed, -1: none
  int lastStep = -1;                 // the last one
  std::vector<std::string> faults;   // what differed after which step, or what could not be done
  bool Differed() const { return failedStep >= 0; }
  // The faults and the sequence up to the last step that showed one, in the
  // text form of fixtures (the faults as comments): it plays again as it is.
  std::string Report(const Sequence& s) const;
};

class Bench {
 public:
  Bench();
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Whether a display is there (the bench is skipped without one).
  static bool DisplayReady();

  // On the program's thread: builds the screens afresh, shows the main one
  // and runs its first cycles. False with a reason when it could not.
  bool Start(std::string& error);
  void Stop();

  // On the program's thread: runs the program's loop while a person plays
  // the sequence, checking the program against the model after each step.
  // The model goes on from the sequence played before on this bench. With
  // letGo, whatever the sequence left held is let go afterwards.
  Outcome Play(const Sequence& s, bool letGo = true);
  // On the program's thread: its loop for about ms milliseconds.
  void Run(int ms);
  // What a figure of the main screen shows on the display now.
  std::vector<uint32_t> Picture(Target t) const;

  // What the program shows now (the person's side reads it while it runs).
  Observation Observe() const;
  // The main screen's window and a figure's rectangle in it, for pictures.
  unsigned long MainWindow() const;
  TControl* Figure(Target t) const;
  TCustomForm* MainForm() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace clicks
