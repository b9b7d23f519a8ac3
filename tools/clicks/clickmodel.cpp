/*
 * Models what the click screen should show, generates random input sequences and reads and writes
 * their text form. Model replays Actions the way the screen takes them: Press and Release record
 * which target a press began on and whether the pointer left it, then apply the click, push,
 * toggle and exclusive rules, while Key tracks the three keys. Now turns that state into exact
 * expected values, which Mismatches compares with an Observation. Generate draws steps from a
 * seeded Mersenne Twister and feeds each step through its own Model, so later choices depend on
 * whether a button is held or the modal screen is open. ToText and FromText use one line per step.
 */
#include "tools/clicks/clickmodel.h"

#include <random>
#include <sstream>

namespace clicks {

namespace {

// Indexed by Target's value, so the order must follow the enum; these names are also the keys of
// Observations and of the text form.
constexpr const char* kNames[kTargetCount] = {"Drawn", "Btn",  "Push", "Togg", "Xp",   "Own",        "Chk",
                                              "Rad1",  "Rad2", "Ex1",  "Ex2",  "Ex3",  "Auto",       "Manu",
                                              "W4",    "W5",   "Edit", "Background", "DlgDrawn", "DlgClose",
                                              "DlgBackground"};

// Counted with BUTTON or BUTTONOWNER.
bool Counts(Target t) {
  return t == Target::Drawn || t == Target::Btn || t == Target::Xp || t == Target::Own || t == Target::DlgDrawn;
}
// A press on these whose pointer left while a cycle watched is no click.
bool LeavingCancels(Target t) { return t == Target::Drawn || t == Target::Own || t == Target::DlgDrawn; }

// Index into toggles_: 0-1 and 2-3 are the two groups, so i ^ 1 is the other member of a pair.
int ToggleIndex(Target t) {
  switch (t) {
    case Target::Auto: return 0;
    case Target::Manu: return 1;
    case Target::W4: return 2;
    case Target::W5: return 3;
    default: return -1;
  }
}
const char* const kToggleNames[4] = {"Auto", "Manu", "W4", "W5"};

// Index into keyHeld_: K is 0, T is 1, any other letter 2.
int KeyIndex(char k) { return k == 'K' ? 0 : k == 'T' ? 1 : 2; }

Allowed Exactly(int v) { return Allowed{v, v}; }

}  // namespace

const char* TargetName(Target t) {
  const int i = static_cast<int>(t);
  // Values outside the enum give "?", which no name in FromText matches.
  return i >= 0 && i < kTargetCount ? kNames[i] : "?";
}

bool OnDialog(Target t) { return t == Target::DlgDrawn || t == Target::DlgClose || t == Target::DlgBackground; }

// ---- the model ----------------------------------------------------------------------

Model::Model() {
  // Every counter Now reads starts at zero, so its count_.at lookups find them; Push.rises counts,
  // while Togg, Chk, Rad and Ex hold 0 or 1 states.
  for (const char* n : {"Drawn", "Btn", "Xp", "Own", "DlgDrawn", "Push.rises", "Togg", "Chk", "Rad1", "Rad2", "Ex1",
                        "Ex2", "Ex3"})
    count_[n] = 0;
}

// The push button shows down while the pointer presses it or key K is held.
bool Model::PushBit() const { return pushByPointer_ || keyHeld_[0]; }

// Given the bit as it was before a change, adds a rise only for 0 to 1.
void Model::SetPushBit(bool before) {
  if (!before && PushBit()) ++count_["Push.rises"];
}

void Model::Apply(const Action& a) {
  switch (a.op) {
    case Op::Move: pointer_ = a.target; break;
    case Op::Press: Press(); break;
    case Op::Release: Release(); break;
    case Op::Click:
      pointer_ = a.target;
      Press();
      Release();
      break;
    case Op::DoubleClick:
      pointer_ = a.target;
      for (int i = 0; i < 2; ++i) {
        Press();
        Release();
      }
      break;
    case Op::KeyDown: Key(a.key, true); break;
    case Op::KeyUp: Key(a.key, false); break;
    case Op::KeyTap:
      Key(a.key, true);
      Key(a.key, false);
      break;
    case Op::Open:
      if (modal_) break;
      modal_ = true;
      // The modal screen takes the pointer: a press held on the main screen ends.
      if (held_ && pressOn_ && !OnDialog(*pressOn_)) pressOn_.reset();
      {
        // The push button loses its pointer press; a held K still keeps the bit up, and a fall
        // counts nothing.
        const bool before = PushBit();
        pushByPointer_ = false;
        SetPushBit(before);
      }
      break;
    case Op::CloseByScript:
      if (!modal_) break;
      modal_ = false;
      // Closing ends a press held on the modal screen; held_ stays set, but no click can follow.
      if (held_ && pressOn_ && OnDialog(*pressOn_)) pressOn_.reset();
      break;
  }
}

// Each press first forgets the previous press target; a press on the screen that takes no input
// sets held_ but records no target, so its release clicks nothing.
void Model::Press() {
  held_ = true;
  leftWhileHeld_ = false;
  pressOn_.reset();
  const Target t = pointer_;
  // A disabled screen under a modal one takes no input; a hidden one is not there.
  if (modal_ != OnDialog(t)) return;
  pressOn_ = t;
  const bool before = PushBit();
  switch (t) {
    case Target::Push: pushByPointer_ = true; break;
    // Togg flips on the press, not on the click.
    case Target::Togg: count_["Togg"] ^= 1; break;
    case Target::Ex1:
    case Target::Ex2:
    case Target::Ex3:
      // EXCLUSIVE keeps the pressed member: the others go off.
      for (const char* n : {"Ex1", "Ex2", "Ex3"})
        if (n != std::string(TargetName(t))) count_[n] = 0;
      break;
    default:
      // A press flips a toggle button; turning one on turns its pair off (AUTO on while MANU is on
      // leaves AUTO 1, MANU 0), while turning one off leaves the other alone.
      if (const int i = ToggleIndex(t); i >= 0) {
        toggles_[i] ^= 1;
        if (toggles_[i]) toggles_[i ^ 1] = 0;  // the other member of its group
      }
      break;
  }
  SetPushBit(before);
}

// Release always lowers the pointer's push press. A click counts only if the pointer is on the
// target the press began on, that target's screen is the one taking input, and, for Drawn, Own and
// DlgDrawn, the pointer never left during the press.
void Model::Release() {
  const Target t = pointer_;
  const bool before = PushBit();
  pushByPointer_ = false;
  SetPushBit(before);
  held_ = false;
  const std::optional<Target> began = pressOn_;
  pressOn_.reset();
  if (!began || *began != t || modal_ != OnDialog(t)) return;
  if (leftWhileHeld_ && LeavingCancels(t)) return;
  Clicked(t);
}

// Chk and the Ex boxes flip on each click; a radio click sets it and clears the other radio;
// DlgClose's click ends the modal state, as its CLOSEAPPLI does.
void Model::Clicked(Target t) {
  if (Counts(t)) ++count_[TargetName(t)];
  switch (t) {
    case Target::Chk: count_["Chk"] ^= 1; break;
    case Target::Rad1:
    case Target::Rad2:
      count_["Rad1"] = t == Target::Rad1;
      count_["Rad2"] = t == Target::Rad2;
      break;
    case Target::Ex1:
    case Target::Ex2:
    case Target::Ex3: count_[TargetName(t)] ^= 1; break;
    case Target::DlgClose: modal_ = false; break;
    default: break;
  }
}

void Model::Key(char key, bool down) {
  // With no window manager the keys go to the window under the pointer: over
  // the place of a closed modal screen there is none.
  if (!modal_ && OnDialog(pointer_)) return;
  const int k = KeyIndex(key);
  // A repeated down or up changes nothing, so a held key stays one stroke.
  if (keyHeld_[k] == down) return;
  const bool before = PushBit();
  keyHeld_[k] = down;
  // The keys reach the main screen's buttons only while it runs its cycles.
  if (modal_) {
    // While modal, K is never recorded as held; T and X stay recorded.
    if (k == 0) keyHeld_[k] = false;
    return;
  }
  // T flips the toggle button on its down stroke only.
  if (k == 1 && down) count_["Togg"] ^= 1;
  SetPushBit(before);
}

// Takes the observed value for every counter and toggle the Observation holds; the modal state,
// held buttons and keys stay as the model has them.
void Model::Adopt(const Observation& got) {
  for (auto& [name, value] : count_)
    if (const auto it = got.find(name); it != got.end()) value = it->second;
  for (int i = 0; i < 4; ++i)
    if (const auto it = got.find(kToggleNames[i]); it != got.end()) toggles_[i] = it->second;
}

// Runs only after cycles have had time to pass, so moving away and back within one busy cycle does
// not count as leaving.
void Model::Settled() {
  if (held_ && pressOn_ && pointer_ != *pressOn_) leftWhileHeld_ = true;
}

// Only exact values are expected. While modal, only Modal, DlgDrawn and, with nothing held,
// DlgDrawn.down are expected, because the main screen runs no cycles then.
Expectation Model::Now() const {
  Expectation e;
  auto count = [&](const char* n) { return count_.at(n); };
  e["Modal"] = Exactly(modal_);
  e["DlgDrawn"] = Exactly(count("DlgDrawn"));
  if (modal_) {
    if (!held_) e["DlgDrawn.down"] = Exactly(0);
    return e;
  }
  for (const char* n : {"Drawn", "Btn", "Xp", "Own", "Chk", "Rad1", "Rad2", "Ex1", "Ex2", "Ex3"}) e[n] = Exactly(count(n));
  // Both Push's bit and its figure's pressed state must equal the push bit.
  e["Push"] = e["Push.down"] = Exactly(PushBit());
  e["Push.rises"] = Exactly(count("Push.rises"));
  e["Togg"] = e["Togg.down"] = Exactly(count("Togg"));
  for (int i = 0; i < 4; ++i) {
    e[kToggleNames[i]] = Exactly(toggles_[i]);
    e[std::string(kToggleNames[i]) + ".down"] = Exactly(toggles_[i]);
  }
  // Once the pointer is up, nothing shows pressed.
  if (!held_)
    for (const char* n : {"Drawn.down", "Btn.down", "Own.down", "Xp.down"}) e[n] = Exactly(0);
  return e;
}

// A wanted name the Observation lacks also counts; extra observed names are ignored. Wanting Btn 3
// but reading 4 gives "Btn: 4, not 3".
std::vector<std::string> Mismatches(const Expectation& want, const Observation& got) {
  std::vector<std::string> out;
  for (const auto& [name, allowed] : want) {
    const auto it = got.find(name);
    std::ostringstream s;
    if (it == got.end()) {
      s << name << ": not read";
    } else if (!allowed.Holds(it->second)) {
      s << name << ": " << it->second << ", not ";
      if (allowed.lo == allowed.hi) s << allowed.lo;
      else s << allowed.lo << ".." << allowed.hi;
    } else {
      continue;
    }
    out.push_back(s.str());
  }
  return out;
}

// ---- the generator ---------------------------------------------------------------------

namespace {

class Draw {
 public:
  explicit Draw(uint32_t seed) : rng_(seed) {}
  // Uniform over 0..n-1; n must be at least 1.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < percent; }
  // A busy cycle's length: mostly short, now and then up to half a second.
  uint16_t BusyMs() {
    // Half the time 1 to 30 ms, 35% of the time 30 to 149 ms, and 15% of the time 150 to 500 ms.
    const int r = Below(100);
    if (r < 50) return static_cast<uint16_t>(1 + Below(30));
    if (r < 85) return static_cast<uint16_t>(30 + Below(120));
    return static_cast<uint16_t>(150 + Below(351));
  }
  // A person goes back to the figure they used last now and then (a button
  // clicked again once a box has gone).
  Target MainTarget() {
    // One time in four, the last main target comes back.
    if (lastMain_ && Chance(25)) return *lastMain_;
    lastMain_ = AnyMainTarget();
    return *lastMain_;
  }
  Target AnyMainTarget() {
    // The figures whose rules meet at the seams come up more often.
    static constexpr Target kPool[] = {
        Target::Drawn, Target::Drawn, Target::Drawn, Target::Btn,  Target::Btn,  Target::Push, Target::Push,
        Target::Push,  Target::Togg,  Target::Xp,    Target::Xp,   Target::Own,  Target::Chk,  Target::Rad1,
        Target::Rad2,  Target::Ex1,   Target::Ex2,   Target::Ex3,  Target::Auto, Target::Auto, Target::Manu,
        Target::Manu,  Target::W4,    Target::W5,    Target::Edit, Target::Edit, Target::Background};
    return kPool[Below(static_cast<int>(std::size(kPool)))];
  }
  Target DialogTarget() {
    static constexpr Target kPool[] = {Target::DlgDrawn, Target::DlgDrawn, Target::DlgBackground};
    return kPool[Below(static_cast<int>(std::size(kPool)))];
  }
  // The spot is drawn from the three points; the key stays 0 because only key actions use it.
  Action At(Op op, Target t) { return Action{op, t, static_cast<uint8_t>(Below(3)), 0}; }

 private:
  std::mt19937 rng_;
  std::optional<Target> lastMain_;
};

}  // namespace

Sequence Generate(uint32_t seed, int steps) {
  Draw d(seed);
  Model m;
  Sequence s;
  s.seed = seed;
  // Tracks whether the generator holds X down, so KeyUp X only follows a KeyDown X, and the end
  // step releases it.
  bool xHeld = false;
  // Applies the step to the model the way Play does: in an idle step each action settles, in a
  // busy step only the end of the step does.
  auto add = [&](Step step) {
    for (const Action& a : step.actions) {
      m.Apply(a);
      if (step.busyMs == 0) m.Settled();
    }
    m.Settled();
    s.steps.push_back(std::move(step));
  };
  auto target = [&] {
    // Now and then the other screen: a disabled one takes nothing.
    if (m.ModalOpen()) return d.Chance(85) ? d.DialogTarget() : d.MainTarget();
    return d.MainTarget();
  };
  for (int i = 0; i < steps; ++i) {
    Step step;
    const int r = d.Below(100);
    if (m.ButtonHeld()) {
      // A press held: the pointer goes elsewhere, comes back, a key is
      // struck, the modal screen opens or closes, or the button goes up.
      if (r < 25) {
        step.actions.push_back(d.At(Op::Move, target()));
      } else if (r < 35 && !m.ModalOpen()) {
        step.actions.push_back(Action{Op::Open});
      } else if (r < 40 && m.ModalOpen()) {
        step.actions.push_back(Action{Op::CloseByScript});
      } else if (r < 50) {
        step.actions.push_back(Action{Op::KeyTap, Target::Background, 0, 'X'});
      } else if (r < 75) {
        // A busy step that lets go of the press, perhaps after a move, and then makes up to two
        // more clicks, all inside one held cycle.
        step.busyMs = d.BusyMs();
        if (d.Chance(50)) step.actions.push_back(d.At(Op::Move, target()));
        step.actions.push_back(Action{Op::Release});
        const int more = d.Below(3);
        for (int k = 0; k < more; ++k) step.actions.push_back(d.At(d.Chance(75) ? Op::Click : Op::DoubleClick, target()));
      } else {
        step.actions.push_back(Action{Op::Release});
      }
    } else if (m.ModalOpen()) {
      if (r < 35) step.actions.push_back(d.At(Op::Click, target()));
      else if (r < 45) step.actions.push_back(d.At(Op::DoubleClick, target()));
      else if (r < 60) {
        step.actions.push_back(d.At(Op::Move, target()));
        step.actions.push_back(Action{Op::Press});
      } else if (r < 70) step.actions.push_back(d.At(Op::Click, Target::DlgClose));
      else if (r < 80) step.actions.push_back(Action{Op::CloseByScript});
      else {
        step.busyMs = d.BusyMs();
        const int n = 1 + d.Below(3);
        for (int k = 0; k < n; ++k) step.actions.push_back(d.At(d.Chance(80) ? Op::Click : Op::DoubleClick, target()));
      }
    } else if (r < 22) {
      step.actions.push_back(d.At(Op::Click, target()));
    } else if (r < 28) {
      step.actions.push_back(d.At(Op::DoubleClick, target()));
    } else if (r < 40) {
      // A press held over the next steps.
      step.actions.push_back(d.At(Op::Move, target()));
      step.actions.push_back(Action{Op::Press});
    } else if (r < 70) {
      // Clicks within one cycle, with perhaps a stroke of a key of no button
      // or of the toggle button; the push button's key only strikes alone.
      step.busyMs = d.BusyMs();
      const int n = 1 + d.Below(3);
      // Over a third of these steps get one key stroke at position 0..n among the clicks; position
      // n puts it after the last click.
      const int keyAt = d.Chance(35) ? d.Below(n + 1) : -1;
      for (int k = 0; k <= n; ++k) {
        if (k == keyAt) step.actions.push_back(Action{Op::KeyTap, Target::Background, 0, d.Chance(70) ? 'X' : 'T'});
        if (k < n) step.actions.push_back(d.At(d.Chance(80) ? Op::Click : Op::DoubleClick, target()));
      }
      if (d.Chance(15)) {
        step.actions.push_back(d.At(Op::Move, target()));
        step.actions.push_back(Action{Op::Press});
      }
    } else if (r < 78) {
      // A key step: X may stay held across steps, while K may be held across a pointer move and
      // released in the same step.
      const char key = "KTX"[d.Below(3)];
      if (key == 'X' && !xHeld && d.Chance(50)) {
        step.actions.push_back(Action{Op::KeyDown, Target::Background, 0, 'X'});
        xHeld = true;
      } else if (key == 'K' && d.Chance(50)) {
        // Held a while, with the program cycling meanwhile.
        step.actions.push_back(Action{Op::KeyDown, Target::Background, 0, 'K'});
        step.actions.push_back(d.At(Op::Move, target()));
        step.actions.push_back(Action{Op::KeyUp, Target::Background, 0, 'K'});
      } else {
        step.actions.push_back(Action{Op::KeyTap, Target::Background, 0, key});
      }
    } else if (r < 84 && xHeld) {
      step.actions.push_back(Action{Op::KeyUp, Target::Background, 0, 'X'});
      xHeld = false;
    } else if (r < 92) {
      step.actions.push_back(Action{Op::Open});
    } else {
      step.actions.push_back(d.At(Op::Move, target()));
    }
    add(std::move(step));
  }
  // Everything let go, the modal screen closed: nothing may stay latched.
  Step end;
  if (m.ButtonHeld()) end.actions.push_back(Action{Op::Release});
  if (xHeld) end.actions.push_back(Action{Op::KeyUp, Target::Background, 0, 'X'});
  if (!end.actions.empty()) add(std::move(end));
  // Closing is a separate step after the releases.
  if (m.ModalOpen()) add(Step{0, {Action{Op::CloseByScript}}});
  return s;
}

// ---- text ---------------------------------------------------------------------------

namespace {

const char* OpName(Op op) {
  switch (op) {
    case Op::Move: return "move";
    case Op::Press: return "press";
    case Op::Release: return "release";
    case Op::Click: return "click";
    case Op::DoubleClick: return "double";
    case Op::KeyDown: return "key-down";
    case Op::KeyUp: return "key-up";
    case Op::KeyTap: return "key-tap";
    case Op::Open: return "open";
    case Op::CloseByScript: return "close";
  }
  return "?";
}

bool HasTarget(Op op) { return op == Op::Move || op == Op::Click || op == Op::DoubleClick; }
bool HasKey(Op op) { return op == Op::KeyDown || op == Op::KeyUp || op == Op::KeyTap; }

// Empty or all-blank input gives an empty string.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

// One line per step: "idle:" or "busy N:", then comma-separated actions; target actions add
// Name.spot and key actions the key letter, as in "busy 40: click Btn.2, key-tap X".
std::string ToText(const Sequence& s) {
  std::ostringstream out;
  out << "# seed " << s.seed << "\n";
  for (const Step& step : s.steps) {
    if (step.busyMs) out << "busy " << step.busyMs << ":";
    else out << "idle:";
    for (size_t i = 0; i < step.actions.size(); ++i) {
      const Action& a = step.actions[i];
      out << (i ? ", " : " ") << OpName(a.op);
      if (HasTarget(a.op)) out << " " << TargetName(a.target) << "." << int(a.spot);
      if (HasKey(a.op)) out << " " << a.key;
    }
    out << "\n";
  }
  return out.str();
}

// Text after # and blank lines are skipped; the seed line is itself a comment, so the seed is not
// read back.
std::optional<Sequence> FromText(const std::string& text, std::string& error) {
  Sequence s;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return fail("no ':'");
    Step step;
    const std::string head = Trim(line.substr(0, colon));
    // busy takes 1 to 5000 ms; atoi gives 0 for text that is not a number, which fails the range.
    if (head.rfind("busy ", 0) == 0) {
      const int ms = std::atoi(head.c_str() + 5);
      if (ms < 1 || ms > 5000) return fail("a busy cycle of 1 to 5000 ms");
      step.busyMs = static_cast<uint16_t>(ms);
    } else if (head != "idle") {
      return fail("'idle' or 'busy N' expected");
    }
    std::istringstream actions(line.substr(colon + 1));
    std::string item;
    while (std::getline(actions, item, ',')) {
      std::istringstream words(Trim(item));
      std::string op, arg;
      // Words after the second are ignored, and actions with neither target nor key ignore arg.
      words >> op >> arg;
      Action a;
      bool known = false;
      for (Op o : {Op::Move, Op::Press, Op::Release, Op::Click, Op::DoubleClick, Op::KeyDown, Op::KeyUp, Op::KeyTap,
                   Op::Open, Op::CloseByScript})
        if (op == OpName(o)) a.op = o, known = true;
      if (!known) return fail("unknown action '" + op + "'");
      if (HasTarget(a.op)) {
        const size_t dot = arg.find('.');
        const std::string name = arg.substr(0, dot);
        bool found = false;
        for (int t = 0; t < kTargetCount; ++t)
          if (name == TargetName(static_cast<Target>(t))) a.target = static_cast<Target>(t), found = true;
        if (!found) return fail("unknown target '" + name + "'");
        // The spot after the dot is reduced modulo 3, so Btn.4 becomes spot 1; with no dot it is
        // 0.
        a.spot = dot == std::string::npos ? 0 : static_cast<uint8_t>(std::atoi(arg.c_str() + dot + 1) % 3);
      } else if (HasKey(a.op)) {
        if (arg != "K" && arg != "T" && arg != "X") return fail("key K, T or X expected");
        a.key = arg[0];
      }
      step.actions.push_back(a);
    }
    // "idle:" with nothing after the colon fails here.
    if (step.actions.empty()) return fail("no action");
    s.steps.push_back(std::move(step));
  }
  return s;
}

}  // namespace clicks
