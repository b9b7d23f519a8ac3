// Input sequences for a screen that holds every kind of button, and what the
// click rule says each sequence must leave behind: the generator's half that
// needs no display (clickbench.h plays a sequence on one).
//
// The rule, as the model keeps it:
//   - a click counts once, for the figure it began and ended on, however
//     quick it is and whatever else happened within the same cycle; a double
//     click is two clicks;
//   - a press that ends elsewhere is no click; on a drawn figure (and a
//     two-picture button) a press whose pointer left the figure while a cycle
//     watched is no click either;
//   - a modal screen opened while a press is held ends that press;
//   - once the pointer is up nothing stays latched: no figure shows pressed,
//     a push-button bit is 0 unless its key is held;
//   - a linked variable equals what its button shows, and a press on a
//     member of a toggle group turns the other members off.
// Keys are sampled once a cycle (the last key of a cycle is the one seen), so
// a sequence strikes at most one key within one cycle.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clicks {

// Where the pointer goes. The first group lies on the main screen, the last
// three on the modal one.
enum class Target : uint8_t {
  Drawn,       // a rectangle counting its clicks with BUTTON
  Btn,         // a Button figure counting its clicks with BUTTON
  Push,        // a Button figure driving a bit with PUSHBUTTON, key K
  Togg,        // a Button figure driving a bit with TOGGLEBUTTON, key T
  Xp,          // an XP button counting its clicks with BUTTON
  Own,         // a picture figure counting its clicks with BUTTONOWNER
  Chk,         // a check box
  Rad1, Rad2,  // two radio objects
  Ex1, Ex2, Ex3,  // three check boxes of one group kept by EXCLUSIVE
  Auto, Manu,     // a toggle group of image buttons on two Booleans
  W4, W5,         // a toggle group of image buttons on bits 4 and 5 of W
  Edit,           // an edit field
  Background,     // nothing
  DlgDrawn,       // the modal screen's rectangle counting its clicks
  DlgClose,       // the modal screen's button that closes it
  DlgBackground,
};
constexpr int kTargetCount = static_cast<int>(Target::DlgBackground) + 1;
const char* TargetName(Target t);
bool OnDialog(Target t);

enum class Op : uint8_t {
  Move,          // the pointer to the target
  Press,         // the left button down where the pointer is
  Release,       // the left button up where the pointer is
  Click,         // move, press, release
  DoubleClick,   // move, then two clicks in a row at one point
  KeyDown,       // key: 'K' (the push button's), 'T' (the toggle button's), 'X' (no button's)
  KeyUp,
  KeyTap,        // down and up
  Open,          // the main screen's script opens the modal screen at its next cycle
  CloseByScript, // the modal screen's script closes it at its next cycle
};

struct Action {
  Op op = Op::Move;
  Target target = Target::Background;
  uint8_t spot = 0;  // which of a few points of the target
  char key = 0;
  bool operator==(const Action&) const = default;
};

// A step is either actions one at a time, the program running its cycles
// between them (busyMs 0), or actions made while one cycle lasts busyMs ms,
// all of them reaching the program before its next cycle.
struct Step {
  uint16_t busyMs = 0;
  std::vector<Action> actions;
  bool operator==(const Step&) const = default;
};

struct Sequence {
  uint32_t seed = 0;
  std::vector<Step> steps;
};

// A sequence of about `steps` steps drawn from seed.
Sequence Generate(uint32_t seed, int steps = 12);

// The text form of fixtures: one step a line, "idle:" or "busy N:" and its
// actions ("click Drawn.1", "press", "key-tap X", "open", ...); '#' starts a
// comment.
std::string ToText(const Sequence& s);
std::optional<Sequence> FromText(const std::string& text, std::string& error);

// What may be read after a step: each name with the values allowed.
struct Allowed {
  int lo = 0, hi = 0;
  bool Holds(int v) const { return v >= lo && v <= hi; }
};
using Expectation = std::map<std::string, Allowed>;
using Observation = std::map<std::string, int>;

// Names compared (a figure's count or state; ".down" is what it shows pressed):
//   Drawn Btn Xp Own DlgDrawn: clicks counted; Drawn.down Btn.down Own.down
//   Push.down DlgDrawn.down: shown pressed; Push: the bit; Push.rises: times
//   it went on; Togg, Togg.down; Chk; Rad1 Rad2; Ex1 Ex2 Ex3; Auto Auto.down
//   Manu Manu.down W4 W4.down W5 W5.down; Modal: the modal screen is shown.
class Model {
 public:
  Model();
  void Apply(const Action& a);
  // The program's cycles have seen where things stand (after each action of
  // an idle step, after the whole of a busy one).
  void Settled();
  // What the program must show once it settled after the step.
  Expectation Now() const;
  // Takes the counts and states the program shows where they differ, so
  // that one sequence may show more than one fault (what is held down and
  // where the pointer is stay the model's).
  void Adopt(const Observation& got);
  bool ModalOpen() const { return modal_; }
  bool ButtonHeld() const { return held_; }

 private:
  void Press();
  void Release();
  void Clicked(Target t);
  void Key(char key, bool down);
  bool PushBit() const;
  void SetPushBit(bool before);

  std::map<std::string, int> count_;
  bool modal_ = false;
  bool held_ = false;               // the left button is down
  std::optional<Target> pressOn_;   // where the held press began, while it may still click
  bool leftWhileHeld_ = false;      // the pointer left pressOn_ and a cycle saw it
  Target pointer_ = Target::Background;
  bool pushByPointer_ = false;      // Push held on by the pointer
  bool keyHeld_[3] = {};            // K, T, X
  int toggles_[4] = {};             // Auto, Manu, W4, W5
};

// The names whose values differ from what is allowed, with both.
std::vector<std::string> Mismatches(const Expectation& want, const Observation& got);

}  // namespace clicks
