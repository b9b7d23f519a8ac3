/*
 * Drives the screen run time on a real X display to check how it handles buttons. Start builds two
 * screens with the screen writer and loads them. It compiles a program for each screen, whose main
 * block serves as that screen's cycle, and records each figure's screen spots and the addresses of
 * the program variables that count clicks. Play hands a Sequence to a Person, which moves the
 * pointer and presses buttons and keys through x11probe while this thread runs the application
 * loop; after each step, Observe's reading is compared with what the Model expects. Impl holds the
 * state the two sides share: the cycle counter and the flags that ask a cycle to open or close the
 * modal screen or to stay busy.
 */
#include "tools/clicks/clickbench.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "objects/common/objstream.h"
#include "objects/common/records.h"
#include "objects/registration.h"
#include "platform/controls/forms.h"
#include "platform/display/x11backend.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/x11/person.h"
#include "platform/tests/x11/x11_probe.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenevents.h"
#include "runtime/loader/screenloader.h"
#include "runtime/screens/runcycle.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/sysvars.h"
#include "runtime/tests/support/test_global_store.h"
#include "scriptlib/tests/support/compiled_script.h"
#include "tools/screenwriter/screenwriter.h"

namespace clicks {

namespace {

// The main screen's code: every button's built-in in every cycle.
const char kMainScript[] =
    "PROGRAM CLICKS;\n"
    "VAR C_DRAWN, C_BTN, C_XP, C_OWN, PB, RISES, LASTPB, TG, CK, R1, R2, E1, E2, E3, OPENDLG: INTEGER;\n"
    "BEGIN\n"
    "  IF COMMUT_FIG('DRAWN') THEN IF BUTTON THEN C_DRAWN := C_DRAWN + 1;\n"
    "  IF COMMUT_FIG('BTN') THEN IF BUTTON THEN C_BTN := C_BTN + 1;\n"
    "  IF COMMUT_FIG('PUSH') THEN BEGIN\n"
    "    PUSHBUTTON(PB.0, 75);\n"
    "    IF PB AND 1 = 1 THEN BEGIN\n"
    "      IF LASTPB = 0 THEN RISES := RISES + 1;\n"
    "      LASTPB := 1;\n"
    "    END ELSE LASTPB := 0;\n"
    "  END;\n"
    "  IF COMMUT_FIG('TOGG') THEN TOGGLEBUTTON(TG.0, 84);\n"
    "  IF COMMUT_FIG('XP') THEN IF BUTTON THEN C_XP := C_XP + 1;\n"
    "  IF COMMUT_FIG('OWN') THEN IF BUTTONOWNER('OWNUP', 'OWNDOWN') THEN C_OWN := C_OWN + 1;\n"
    "  IF COMMUT_FIG('CHK') THEN IF GETCHECKBOX THEN CK := 1 ELSE CK := 0;\n"
    "  IF COMMUT_FIG('RAD1') THEN IF GETRADIO THEN R1 := 1 ELSE R1 := 0;\n"
    "  IF COMMUT_FIG('RAD2') THEN IF GETRADIO THEN R2 := 1 ELSE R2 := 0;\n"
    "  IF COMMUT_FIG('EX1') THEN EXCLUSIVE;\n"
    "  IF COMMUT_FIG('EX1') THEN E1 := GETCHECK;\n"
    "  IF COMMUT_FIG('EX2') THEN E2 := GETCHECK;\n"
    "  IF COMMUT_FIG('EX3') THEN E3 := GETCHECK;\n"
    "  IF OPENDLG = 1 THEN BEGIN\n"
    "    OPENDLG := 0;\n"
    "    DISPLAYMODAL('DIALOGUE');\n"
    "  END;\n"
    "END.\n";

// The modal screen's program: both its close button and CLOSEDLG, which the bench sets, run
// CLOSEAPPLI, and the bench then waits for the modal screen to be hidden.
const char kDialogScript[] =
    "PROGRAM DIALOG;\n"
    "VAR C_DLG, CLOSEDLG: INTEGER;\n"
    "BEGIN\n"
    "  IF COMMUT_FIG('DDRAWN') THEN IF BUTTON THEN C_DLG := C_DLG + 1;\n"
    "  IF COMMUT_FIG('FERMER') THEN IF BUTTON THEN CLOSEAPPLI;\n"
    "  IF CLOSEDLG = 1 THEN BEGIN\n"
    "    CLOSEDLG := 0;\n"
    "    CLOSEAPPLI;\n"
    "  END;\n"
    "END.\n";

// A figure of a screen and where it is.
struct Place {
  Target target;
  const char* name;  // the figure's name, or null for a bare spot
  // Rectangle in the form's client coordinates: left, top, right, bottom.
  int x1, y1, x2, y2;
};

// Each Target has exactly one entry; the last three are on the modal screen, and their rectangles
// match the figures Start adds to it by hand.
constexpr Place kPlaces[] = {
    {Target::Drawn, "DRAWN", 20, 20, 120, 60},      {Target::Btn, "BTN", 140, 20, 240, 60},
    {Target::Push, "PUSH", 260, 20, 360, 60},       {Target::Togg, "TOGG", 380, 20, 480, 60},
    {Target::Xp, "XP", 500, 20, 600, 60},           {Target::Own, "OWN", 500, 80, 600, 125},
    {Target::Chk, "CHK", 20, 90, 140, 110},         {Target::Rad1, "RAD1", 160, 90, 280, 110},
    {Target::Rad2, "RAD2", 300, 90, 420, 110},      {Target::Ex1, "EX1", 20, 145, 140, 165},
    {Target::Ex2, "EX2", 160, 145, 280, 165},       {Target::Ex3, "EX3", 300, 145, 420, 165},
    {Target::Auto, "AUTO", 20, 195, 120, 235},      {Target::Manu, "MANU", 140, 195, 240, 235},
    {Target::W4, "W4", 300, 195, 400, 235},         {Target::W5, "W5", 420, 195, 520, 235},
    {Target::Edit, "EDIT", 20, 270, 220, 295},      {Target::Background, nullptr, 300, 300, 620, 400},
    {Target::DlgDrawn, "DDRAWN", 20, 20, 140, 80},  {Target::DlgClose, "FERMER", 160, 20, 280, 80},
    {Target::DlgBackground, nullptr, 20, 110, 280, 180},
};

// A target missing from the table falls back to the first entry instead of failing.
const Place& PlaceOf(Target t) {
  for (const Place& p : kPlaces)
    if (p.target == t) return p;
  return kPlaces[0];
}

// An image button of a toggle group linked to a variable (a Boolean, or a
// bit as "W.4").
std::vector<uint8_t> ToggleButtonData(const std::string& variable, const std::string& caption) {
  // Serialises the object data of a TCButtonEX figure in this order: glyph, caption, layout,
  // enabled flag, the button record carrying the linked variable, hint, then the up and down
  // pictures.
  ScreenStream out;
  WriteShortBuffer(out, "", 255);      // no glyph picture
  WriteShortBuffer(out, caption, 255);
  WriteShortBuffer(out, "Left", 6);
  WriteFlag(out, true);                // enabled
  ButtonRec logic;
  logic.Variable = variable;
  logic.ToggleButton = true;
  logic.Layout = "Left";
  WriteButtonRec(out, logic);
  WriteShortBuffer(out, "", 255);      // hint
  WriteShortBuffer(out, "", 255);      // no up picture
  WriteShortBuffer(out, "", 255);      // no down picture
  return out.TakeData();
}

// Relaxed atomic loads, because the program thread may be writing these variables while the person
// side reads them; a pointer that was never found reads as -1, or 0xFF for a byte.
int32_t Read(const int32_t* p) { return p ? __atomic_load_n(p, __ATOMIC_RELAXED) : -1; }
uint8_t Read(const uint8_t* p) { return p ? __atomic_load_n(p, __ATOMIC_RELAXED) : 0xFF; }

// A compiled program whose main block serves as a screen's cycle.
class CycleUnit {
 public:
  // Sets CurrentForm to the screen's form before compiling and running the unit; Start clears it
  // again once both units are loaded. Returns false with error filled if either stage fails.
  bool Load(const std::string& name, const std::string& source, TCustomForm* form, std::string& error) {
    CurrentForm = form;
    return script_.Compile(source, error, name) && script_.Run(loader_, error, name);
  }
  // One cycle of the screen: calls the program's main entry; on false, Error holds the reason.
  bool operator()() { return loader_.CallEntry(script_.program->MainEntry, &error_); }
  // Address of a program variable of the unit, or null if it has none by that name.
  int32_t* Int(const std::string& name) { return reinterpret_cast<int32_t*>(script_.Address(name)); }
  const std::string& Error() const { return error_; }

 private:
  CompiledScript script_;
  ScriptLoader loader_;
  std::string error_;
};

// Number of button or key transitions an action makes on the display; Play waits this many cycles
// plus four so every transition can reach a cycle. Move, Open and CloseByScript make none.
int EdgesOf(const Action& a) {
  switch (a.op) {
    case Op::Press: case Op::Release: return 1;
    case Op::Click: case Op::KeyTap: return 2;
    case Op::DoubleClick: return 4;
    case Op::KeyDown: case Op::KeyUp: return 1;
    default: return 0;
  }
}

// The actions' keys K, T and X map to the X key names k, t and x; any other letter also becomes x.
const char* KeyName(char k) { return k == 'K' ? "k" : k == 'T' ? "t" : "x"; }

}  // namespace

// Faults first as # lines, then the sequence cut after lastStep, so a replay stops where the last
// difference showed: with 10 steps and lastStep 3, 4 steps are kept. With lastStep -1 the whole
// sequence stays.
std::string Outcome::Report(const Sequence& s) const {
  std::ostringstream out;
  out << "# seed " << s.seed << ", what differed:\n";
  for (const std::string& f : faults) out << "#   " << f << "\n";
  Sequence shown = s;
  if (lastStep >= 0 && lastStep + 1 < static_cast<int>(s.steps.size())) shown.steps.resize(lastStep + 1);
  out << ToText(shown);
  return out.str();
}

struct Bench::Impl {
  // The Application active before Start; Stop puts it back.
  TApplication* saved = nullptr;
  TScreenApplication* app = nullptr;
  // store holds the global variable store's files, and screens holds the .syn files Load writes.
  TempDir store, screens;
  // One slot per registered screen, handed to RegisterScreen; Stop clears it after the screens are
  // gone.
  std::vector<std::unique_ptr<FigureList>> figures;
  CycleUnit mainUnit, dialogUnit;
  Model model;
  TCustomForm* main = nullptr;
  TCustomForm* dialog = nullptr;
  bool started = false;

  // Where each target's three spots are on the screen.
  TPoint spots[kTargetCount][3] = {};
  // The control found by name for each named target; null for the bare spots.
  TControl* figure[kTargetCount] = {};
  // What the person reads.
  int32_t *drawn = nullptr, *btn = nullptr, *xp = nullptr, *own = nullptr, *pb = nullptr, *rises = nullptr,
          *tg = nullptr, *ck = nullptr, *r1 = nullptr, *r2 = nullptr, *e1 = nullptr, *e2 = nullptr, *e3 = nullptr,
          *openDlg = nullptr, *dlgDrawn = nullptr, *closeDlg = nullptr;
  // A bit of a global variable: AUTO, MANU, then bits 4 and 5 of W, in the order Observe reports
  // them.
  struct Bit {
    const uint8_t* byte = nullptr;
    int bit = 0;
  } linked[4];

  // Cycles completed on either screen; the person side waits on this to know the program has
  // caught up.
  std::atomic<uint64_t> cycles{0};
  // Set by the person side and consumed by the next cycle of the main or the modal screen, which
  // then sets OPENDLG or CLOSEDLG to 1 before running the program.
  std::atomic<bool> openAsked{false}, closeAsked{false};
  // A cycle that lasts while the person acts: asked with its length, held
  // while the person acts, let go when they are done and the length passed.
  std::atomic<int> busyAsked{0};
  // inBusy tells the person side that the cycle is being held; busyDone is the person's signal
  // that all the step's actions have been made.
  std::atomic<bool> inBusy{false}, busyDone{false};
  std::vector<std::string> cycleErrors;

  // Runs at the end of a cycle on the program thread. exchange takes a request only once. The loop
  // spins until the person is done and the asked time has passed: asking 200 ms with actions
  // taking 50 ms holds 200 ms, while actions taking 300 ms hold about 300 ms.
  void MaybeBusy() {
    const int ms = busyAsked.exchange(0);
    if (ms <= 0) return;
    const auto start = std::chrono::steady_clock::now();
    inBusy = true;
    while (!busyDone || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms))
      std::this_thread::yield();
    busyDone = false;
    inBusy = false;
  }

  // The flag is set before the unit runs, so the program sees OPENDLG or CLOSEDLG equal to 1 in
  // this very cycle; only the first five errors are kept. The busy hold comes after the cycle is
  // counted.
  void Cycle(CycleUnit& unit, std::atomic<bool>& asked, int32_t* flag) {
    if (asked.exchange(false) && flag) *flag = 1;
    if (!unit() && cycleErrors.size() < 5) cycleErrors.push_back(unit.Error());
    cycles.fetch_add(1);
    MaybeBusy();
  }

  // Writes the built screen to name.syn in the screens directory, loads it back through the run
  // time's loader and registers it with its cycle procedure; on failure, error names the screen.
  TCustomForm* Load(const std::string& name, const ScreenBuilder& b, CycleProc cycle, std::string& error) {
    const std::string file = screens / (name + ".syn");
    const std::vector<uint8_t> bytes = b.Build();
    WriteWholeFile(file, std::string(bytes.begin(), bytes.end()));
    TCustomForm* form = nullptr;
    if (!LoadScreenFile(name, file, form) || !form) {
      error = "screen " + name + " not loaded";
      return nullptr;
    }
    RegisterScreen(name, figures.emplace_back(), std::move(cycle), form);
    return form;
  }

  // Runs application passes until done holds, checking after each pass, or until the given seconds
  // of steady time have passed; returns false on timeout.
  bool RunUntil(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      app->RunOnePass();
      if (done()) return true;
    }
    return false;
  }
};

Bench::Bench() : impl_(std::make_unique<Impl>()) {}
// Stop returns at once if Start never ran.
Bench::~Bench() { Stop(); }

// Checked once per process: the first call's result is kept for all later calls, whether or not a
// display was there.
bool Bench::DisplayReady() {
  static const bool ready = [] {
    if (!kov::InstallDisplayBackend() || !x11probe::Open()) return false;
    // A key held stays one stroke, however long the step holds it.
    x11probe::SetKeyRepeat(false);
    return true;
  }();
  return ready;
}

bool Bench::Start(std::string& error) {
  // Stop comes first, so a repeated Start begins from cleared registries and a fresh Impl.
  Stop();
  Impl& m = *impl_;
  m.saved = Application;
  m.app = new TScreenApplication(nullptr);
  // The bench's own application becomes the global Application the run time uses until Stop.
  Application = m.app;
  m.started = true;
  // Run time lists and variables are reset and the factories registered before the first screen
  // loads.
  ResetRunCycle();
  ClearScreenList();
  ClearAnimatedFigures();
  ResetSystemVariables();
  RegisterFigureFactories();
  RegisterScreenObjects();
  // The Booleans AUTO and MANU and the Integer W, which the toggle groups link to.
  StartTestGlobalStore(m.store, {{"AUTO", stBoolean, 1u}, {"MANU", stBoolean, 1u}, {"W", stInteger, 4u}});
  if (!GlobalVarsBase()) {
    error = "no global variables";
    return false;
  }

  ScreenBuilder b(7, "Clics");
  b.Bounds(30, 30, 670, 450);
  b.Color(0xFFFFFF);
  // Adds a figure at its kPlaces rectangle under its place name, with caption text when one is
  // given.
  auto figure = [&](uint8_t kind, Target t, const char* text) -> FigureRecord& {
    const Place& p = PlaceOf(t);
    FigureRecord& f = b.Figure(kind, p.name, p.x1, p.y1, p.x2, p.y2);
    if (text) SetField(f.Attr.Text, text, "text");
    return f;
  };
  figure(fkRectangle, Target::Drawn, nullptr);
  figure(fkButton, Target::Btn, "Bouton");
  figure(fkButton, Target::Push, "Pousser");
  figure(fkButton, Target::Togg, "Basculer");
  figure(fkXPButton, Target::Xp, "XP");
  figure(fkBitmap, Target::Own, nullptr);
  figure(fkSwitch, Target::Chk, "Case");
  // The radio figures are switches given the class TCRADIO, with a default case record and an
  // empty hint as their object data.
  for (Target t : {Target::Rad1, Target::Rad2}) {
    FigureRecord& r = figure(fkSwitch, t, t == Target::Rad1 ? "Un" : "Deux");
    SetField(r.Attr.RunClassName, "TCRADIO", "class");
    ScreenStream data;
    WriteCaseRec(data, CaseRec{});
    WriteShortBuffer(data, "", 255);  // no hint
    r.ObjectData = data.TakeData();
  }
  // The three check boxes that EXCLUSIVE keeps share group 2.
  for (Target t : {Target::Ex1, Target::Ex2, Target::Ex3}) figure(fkSwitch, t, TargetName(t)).Attr.Group = 2;
  // Each toggle button is linked by variable name, W.4 and W.5 naming bits of W. AUTO and MANU
  // form group 3, W4 and W5 group 4, which the model treats as pairs.
  const std::pair<Target, const char*> linked[] = {
      {Target::Auto, "AUTO"}, {Target::Manu, "MANU"}, {Target::W4, "W.4"}, {Target::W5, "W.5"}};
  for (const auto& [t, variable] : linked) {
    FigureRecord& f = figure(fkButton, t, TargetName(t));
    SetField(f.Attr.RunClassName, "TCButtonEX", "class");
    f.Attr.Group = t == Target::Auto || t == Target::Manu ? 3 : 4;
    f.ObjectData = ToggleButtonData(variable, TargetName(t));
  }
  figure(fkEdit, Target::Edit, nullptr);
  // Main cycle: an open request sets OPENDLG, and the program then calls DISPLAYMODAL.
  m.main = m.Load("CLICS", b, [&m] { m.Cycle(m.mainUnit, m.openAsked, m.openDlg); }, error);
  if (!m.main) return false;

  ScreenBuilder d(7, "Dialogue");
  d.Bounds(700, 60, 1000, 260);
  d.Color(0xFFFFFF);
  d.Figure(fkRectangle, "DDRAWN", 20, 20, 140, 80);
  SetField(d.Figure(fkButton, "FERMER", 160, 20, 280, 80).Attr.Text, "Fermer", "text");
  // Dialog cycle: a close request sets CLOSEDLG, and its program then runs CLOSEAPPLI.
  m.dialog = m.Load("DIALOGUE", d, [&m] { m.Cycle(m.dialogUnit, m.closeAsked, m.closeDlg); }, error);
  if (!m.dialog) return false;

  // The units compile only after their screens are loaded and registered.
  if (!m.mainUnit.Load("CLICKS", kMainScript, m.main, error) ||
      !m.dialogUnit.Load("DIALOG", kDialogScript, m.dialog, error))
    return false;
  CurrentForm = nullptr;
  // Each missing name overwrites error, so only the last missing one is reported.
  for (const char* n : {"C_DRAWN", "C_BTN", "C_XP", "C_OWN", "PB", "RISES", "TG", "CK", "R1", "R2", "E1", "E2", "E3",
                        "OPENDLG"})
    if (!m.mainUnit.Int(n)) error = std::string("no variable ") + n;
  m.drawn = m.mainUnit.Int("C_DRAWN"), m.btn = m.mainUnit.Int("C_BTN"), m.xp = m.mainUnit.Int("C_XP");
  m.own = m.mainUnit.Int("C_OWN"), m.pb = m.mainUnit.Int("PB"), m.rises = m.mainUnit.Int("RISES");
  m.tg = m.mainUnit.Int("TG"), m.ck = m.mainUnit.Int("CK"), m.r1 = m.mainUnit.Int("R1"), m.r2 = m.mainUnit.Int("R2");
  m.e1 = m.mainUnit.Int("E1"), m.e2 = m.mainUnit.Int("E2"), m.e3 = m.mainUnit.Int("E3");
  m.openDlg = m.mainUnit.Int("OPENDLG");
  m.dlgDrawn = m.dialogUnit.Int("C_DLG"), m.closeDlg = m.dialogUnit.Int("CLOSEDLG");
  if (!error.empty()) return false;
  // Each bit address is split into the byte that holds it and the bit inside that byte: bit 12 at
  // address A gives byte A+1, bit 4.
  for (int i = 0; i < 4; ++i) {
    void* address = nullptr;
    int32_t bit = 0;
    if (!GetVarBitAddress(linked[i].second, address, bit)) {
      error = std::string("no variable ") + linked[i].second;
      return false;
    }
    m.linked[i] = Impl::Bit{static_cast<const uint8_t*>(address) + bit / 8, bit % 8};
  }

  // The loop runs from here on, as the program's Run starts it: the objects
  // take their first cycle.
  m.app->NotYetRunning = 0;
  m.main->Show();
  // More than 20 cycles within 20 seconds show that the main screen's loop is running.
  if (!m.RunUntil([&] { return m.cycles > 20; }, 20)) {
    error = "the main screen runs no cycles";
    return false;
  }
  // Figures are found after the first cycles. Spots are converted from client to screen
  // coordinates: DRAWN at 20..120 by 20..60 gives x 45, 70, 95 at y 40.
  for (const Place& p : kPlaces) {
    TCustomForm* form = OnDialog(p.target) ? m.dialog : m.main;
    const int i = static_cast<int>(p.target);
    if (p.name) m.figure[i] = FindFigureByName(form, p.name);
    if (p.name && !m.figure[i]) {
      error = std::string("no figure ") + p.name;
      return false;
    }
    for (int s = 0; s < 3; ++s)
      m.spots[i][s] = form->ClientToScreen(TPoint{p.x1 + (p.x2 - p.x1) * (s + 1) / 4, (p.y1 + p.y2) / 2});
  }
  // Any error from those first cycles fails Start with the first one.
  if (!m.cycleErrors.empty()) {
    error = m.cycleErrors.front();
    return false;
  }
  return true;
}

// Order: clear the screens and the globals that point into forms, restore the saved Application,
// delete the bench's application, process pending messages, then stop the store, clear the
// registries and replace Impl.
void Bench::Stop() {
  Impl& m = *impl_;
  if (!m.started) return;
  m.started = false;
  ClearScreenList();
  ClearAnimatedFigures();
  ResetRunCycle();
  CurrentForm = nullptr;
  CurrentFigure = nullptr;
  ModalCycleProc = nullptr;
  MainScreenForm = nullptr;
  Application = m.saved;
  delete m.app;  // with its forms
  m.app = nullptr;
  m.main = m.dialog = nullptr;
  Application->ProcessMessages();
  StopGlobalStore();
  ClearFigureFactories();
  ClearObjectClasses();
  m.figures.clear();
  impl_ = std::make_unique<Impl>();
}

// Reads every value the model can expect: the counters, the low bits of PB and TG, the four linked
// bits, each button figure's Pressed state as Name.down, and whether the modal screen is visible.
// The person side calls it while the program runs.
Observation Bench::Observe() const {
  const Impl& m = *impl_;
  Observation o;
  o["Drawn"] = Read(m.drawn);
  o["Btn"] = Read(m.btn);
  o["Xp"] = Read(m.xp);
  o["Own"] = Read(m.own);
  o["DlgDrawn"] = Read(m.dlgDrawn);
  // Only bit 0 of PB and TG holds the button's state, the bit PUSHBUTTON and TOGGLEBUTTON were
  // given as PB.0 and TG.0.
  o["Push"] = Read(m.pb) & 1;
  o["Push.rises"] = Read(m.rises);
  o["Togg"] = Read(m.tg) & 1;
  o["Chk"] = Read(m.ck);
  o["Rad1"] = Read(m.r1);
  o["Rad2"] = Read(m.r2);
  o["Ex1"] = Read(m.e1);
  o["Ex2"] = Read(m.e2);
  o["Ex3"] = Read(m.e3);
  const char* const toggles[4] = {"Auto", "Manu", "W4", "W5"};
  for (int i = 0; i < 4; ++i) o[toggles[i]] = (Read(m.linked[i].byte) >> m.linked[i].bit) & 1;
  for (Target t : {Target::Drawn, Target::Btn, Target::Push, Target::Togg, Target::Xp, Target::Own, Target::Auto,
                   Target::Manu, Target::W4, Target::W5, Target::DlgDrawn})
    if (const TControl* f = m.figure[static_cast<int>(t)]) o[std::string(TargetName(t)) + ".down"] = Read(&f->Pressed);
  o["Modal"] = m.dialog && m.dialog->Visible();
  return o;
}

// Native window of the main form; 0 before Start and after Stop.
unsigned long Bench::MainWindow() const {
  return impl_->main ? kov::DisplayBackend()->NativeWindow(impl_->main->Handle()) : 0;
}
TControl* Bench::Figure(Target t) const { return impl_->figure[static_cast<int>(t)]; }
TCustomForm* Bench::MainForm() const { return impl_->main; }

// The Person runs the lambda while this thread drives the loop in RunUntil. The model carries over
// from earlier plays, and Adopt corrects it wherever the program differed.
Outcome Bench::Play(const Sequence& s, bool letGo) {
  Impl& m = *impl_;
  Outcome out;
  Model& model = m.model;
  // Requests left over from an earlier play are dropped.
  m.openAsked = m.closeAsked = false;

  Person person([&](Person& p) {
    bool lost = false;  // something the person waited for never came
    // Once one wait has failed, every later wait fails at once, so the step loop ends without
    // piling up timeouts.
    auto sees = [&](const char* what, const std::function<bool()>& probe) {
      if (!lost && !p.Sees(what, probe)) lost = true;
      return !lost;
    };
    // Waits for the given number of further cycles, counted from now.
    auto settle = [&](int cycles) {
      const uint64_t c0 = m.cycles.load();
      sees("the program's cycles", [&] { return m.cycles.load() >= c0 + static_cast<uint64_t>(cycles); });
    };
    // The spot is taken modulo 3, so any value picks one of the three points.
    auto spot = [&](const Action& a) { return m.spots[static_cast<int>(a.target)][a.spot % 3]; };
    auto act = [&](const Action& a) {
      switch (a.op) {
        case Op::Move: x11probe::MovePointer(spot(a).x, spot(a).y); break;
        case Op::Press: x11probe::PressButton(1, true); break;
        case Op::Release: x11probe::PressButton(1, false); break;
        case Op::Click:
        case Op::DoubleClick:
          x11probe::MovePointer(spot(a).x, spot(a).y);
          for (int i = 0; i < (a.op == Op::Click ? 1 : 2); ++i) {
            x11probe::PressButton(1, true);
            x11probe::PressButton(1, false);
          }
          break;
        case Op::KeyDown: x11probe::PressKey(KeyName(a.key), true); break;
        case Op::KeyUp: x11probe::PressKey(KeyName(a.key), false); break;
        case Op::KeyTap:
          x11probe::PressKey(KeyName(a.key), true);
          x11probe::PressKey(KeyName(a.key), false);
          break;
        // Open and close ask the program only when the model's modal state allows it, then wait to
        // see the screen change.
        case Op::Open:
          if (!model.ModalOpen()) {
            m.openAsked = true;
            sees("the modal screen shown", [&] { return m.dialog->Visible(); });
          }
          break;
        case Op::CloseByScript:
          if (model.ModalOpen()) {
            m.closeAsked = true;
            sees("the modal screen closed", [&] { return !m.dialog->Visible(); });
          }
          break;
      }
    };
    // False when the sequence cannot go on (the screens are not where the
    // model has them).
    auto check = [&](int step) {
      std::vector<std::string> bad = Mismatches(model.Now(), Observe());
      if (bad.empty()) return true;
      // A slow pass may still be on its way: a little longer before it counts.
      settle(20);
      const Observation got = Observe();
      bad = Mismatches(model.Now(), got);
      if (bad.empty()) return true;
      // failedStep keeps the first differing step while lastStep moves on; step numbers in the
      // messages start at 1.
      if (out.failedStep < 0) out.failedStep = step;
      out.lastStep = step;
      for (const std::string& b : bad) out.faults.push_back("after step " + std::to_string(step + 1) + ": " + b);
      // The model takes the program's values and goes on; only a modal state it cannot take stops
      // the sequence, since Adopt leaves the modal state alone.
      model.Adopt(got);
      return got.at("Modal") == model.ModalOpen();
    };

    // The pointer starts over the bare background, away from every figure.
    x11probe::MovePointer(m.spots[static_cast<int>(Target::Background)][0].x,
                          m.spots[static_cast<int>(Target::Background)][0].y);
    settle(3);
    for (size_t i = 0; i < s.steps.size() && !lost; ++i) {
      const Step& step = s.steps[i];
      int edges = 0;
      // Busy step: the cycle is asked to hold, and every action is made while it is held, so one
      // cycle sees them all; the model applies them only afterwards and settles once.
      if (step.busyMs > 0) {
        m.busyAsked = step.busyMs;
        if (!sees("a busy cycle", [&] { return m.inBusy.load(); })) break;
        for (const Action& a : step.actions) act(a), edges += EdgesOf(a);
        m.busyDone = true;
        for (const Action& a : step.actions) model.Apply(a);
        model.Settled();
        // One cycle per transition plus four, counted after the hold ends.
        settle(edges + 4);
      } else {
        // Idle step: each action is made, applied and given its own cycles before the next.
        for (const Action& a : step.actions) {
          act(a);
          model.Apply(a);
          settle(EdgesOf(a) + 4);
          model.Settled();
        }
      }
      // A modal screen closed by its own button: the main screen's cycles again.
      if (m.dialog->Visible() && !model.ModalOpen())
        sees("the modal screen closed", [&] { return !m.dialog->Visible(); });
      if (lost) {
        if (out.failedStep < 0) out.failedStep = static_cast<int>(i);
        out.lastStep = static_cast<int>(i);
        break;
      }
      if (!check(static_cast<int>(i))) break;
    }
    // The program's loop may be inside the modal screen's: closed, so that it
    // comes back to the bench.
    m.closeAsked = true;
  });
  // Up to ten minutes for the person to finish, with the loop running here the whole time.
  const bool done = m.RunUntil([&] { return person.Done(); }, 600);
  std::vector<std::string> faults = person.Faults();
  if (!done) faults.push_back("the sequence did not end in time");
  for (const std::string& e : m.cycleErrors) faults.push_back("screen code: " + e);
  if (!faults.empty()) {
    // Faults that belong to no step count against step 0.
    if (out.failedStep < 0) out.failedStep = out.lastStep = 0;
    out.faults.insert(out.faults.end(), faults.begin(), faults.end());
  }
  if (!letGo) return out;
  // Everything let go, whatever the sequence left.
  x11probe::PressButton(1, false);
  for (const char* k : {"k", "t", "x"}) x11probe::PressKey(k, false);
  if (m.dialog && m.dialog->Visible()) {
    m.closeAsked = true;
    m.RunUntil([&] { return !m.dialog->Visible(); }, 10);
  }
  return out;
}

void Bench::Run(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // RunUntil's own limit of 1 + ms/1000 seconds is later than ms for any ms of 0 or more, so the
  // steady-time check ends the run: 2500 ms gives a 3 s limit.
  impl_->RunUntil([&] { return std::chrono::steady_clock::now() >= end; }, 1 + ms / 1000);
}

// Captures the figure's rectangle from the main window; empty when the target has no figure or no
// main screen exists.
std::vector<uint32_t> Bench::Picture(Target t) const {
  const TControl* f = Figure(t);
  if (!f || !impl_->main) return {};
  return x11probe::Picture(MainWindow(), f->Left(), f->Top(), static_cast<unsigned>(f->Width()),
                           static_cast<unsigned>(f->Height()));
}

}  // namespace clicks
