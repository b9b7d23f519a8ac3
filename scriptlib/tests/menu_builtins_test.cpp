/*
 * Checks the menu, slider, string-change, window-limit and message-hook builtins, both by calling
 * their bodies directly on hand-built screen forms and by compiling and loading small scripts. The
 * fixture installs the screen menu hooks and resets the run cycle and screen API state around each
 * test. MakeScreen builds a form with one main-menu item and makes it current, so builtins act on
 * the latest screen made. The script tests compile sources with the system registrars, load the
 * QPU output and read variables back from their loaded addresses. DISPATCHMES adds hooks to
 * MessageHookList, and CallMessageHook fires them.
 */
#include "scriptlib/builtins/screens/menus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "compiler/parser/scriptcompiler.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/api/screenapimenus.h"
#include "platform/system/hostreport.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"
#include "support/builtin_body_call.h"
#include "platform/tests/support/temp_dir.h"

namespace {

using Call = BuiltinBodyCall;

class MenuBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    InstallScreenMenuHooks();
    ResetRunCycle();
    ResetScreenApiState();
    // Cleared so a menu choice left by another test cannot show up in WINMENU or MENUID.
    SystemVars.WINMENU.Set("");
    SystemVars.MENUID = 0;
  }
  void TearDown() override {
    CurrentForm = nullptr;
    // Menus and items were created with the form as owner, so deleting each form takes them along.
    for (TForm* f : forms_) delete f;
    ResetScreenApiState();
    ResetRunCycle();
  }
  // A screen form with a main menu of one popup holding one item.
  TForm* MakeScreen(const char* name, const char16_t* caption, int32_t number) {
    // Kept in forms_ for TearDown, and made current so the builtins called next act on this form.
    auto* f = new TForm(Application);
    forms_.push_back(f);
    f->SetName(name);
    CurrentForm = f;
    auto* mm = new TMainMenu(f);
    auto* popup = new TMenuItem(f);
    popup->Caption = u"Menu";
    mm->Items()->Add(popup);
    auto* item = new TMenuItem(f);
    item->Caption = caption;
    // The menu builtins address items by this number, not by position.
    item->ItemNumber = number;
    popup->Add(item);
    f->SetMenu(mm);
    return f;
  }
  FakeClock clock_;
  ScopedClock useClock_{clock_};
  std::vector<TForm*> forms_;
};

TEST_F(MenuBuiltins, BodiesReachTheScreenOperations) {
  TForm* f = MakeScreen("EDITOR", u"Open", 12);
  // GETMENUST answers the check state as 0 or 1: 0 at first, 1 after TOGGLEMENU, and 0 for a
  // number no item has.
  EXPECT_EQ(Call("GETMENUST").Int(0, 12).Run().call.ordinal, 0u);
  Call("TOGGLEMENU").Int(0, 12).Run();
  EXPECT_EQ(Call("GETMENUST").Int(0, 12).Run().call.ordinal, 1u);
  EXPECT_EQ(Call("GETMENUST").Int(0, 13).Run().call.ordinal, 0u);
  Call("VALIDMENUITEM").Int(0, 12).Int(1, 0xFF00).Run();  // only the low byte of a Boolean counts
  TMenuItem* open = f->Menu()->FindItem(12, fkItemNumber);
  EXPECT_FALSE(open->Enabled);
  Call("SETMENUSTRING").Int(0, 12).Str(1, "Ouvrir").Run();
  EXPECT_EQ(open->Caption, u"Ouvrir");
  // SETPOPUPSTRING indexes the main menu's top-level popups from 0; index 1 equals the item count,
  // so it is ignored and nothing is added.
  Call("SETPOPUPSTRING").Int(0, 0).Str(1, "Fichier").Run();
  EXPECT_EQ(f->Menu()->Items()->Items(0)->Caption, u"Fichier");
  Call("SETPOPUPSTRING").Int(0, 1).Str(1, "X").Run();  // Id = item count
  EXPECT_EQ(f->Menu()->Items()->Count(), 1);
  EXPECT_EQ(f->Menu()->Items()->Items(0)->Caption, u"Fichier");
  Call("SETPOPUPPSTRING").Int(0, 0).Str(1, "X").Run();  // no popup menu
  EXPECT_EQ(f->Menu()->Items()->Items(0)->Caption, u"Fichier") << "the main menu is not the popup menu";
  auto* popup = new TPopupMenu(f);
  auto* cut = new TMenuItem(f);
  cut->Caption = u"Cut";
  popup->Items()->Add(cut);
  f->PopupMenu = popup;
  // Once a popup menu is attached, SETPOPUPPSTRING with index 0 renames its first item; index 1,
  // past the end, is ignored.
  Call("SETPOPUPPSTRING").Int(0, 0).Str(1, "Couper").Run();
  EXPECT_EQ(cut->Caption, u"Couper");
  Call("SETPOPUPPSTRING").Int(0, 1).Str(1, "X").Run();
  EXPECT_EQ(cut->Caption, u"Couper");
  f->PopupMenu = nullptr;
  // A bitmap file that cannot be loaded leaves the item without a bitmap.
  Call("SETMENUBITMAP").Int(0, 12).Str(1, "Nowhere.png").Run();
  EXPECT_EQ(open->Bitmap(), nullptr);

  // SCALE maps 5 from 0..10 onto 0..100, giving 50; 12 lies past 10 and gives the top end, 100,
  // not 120.
  EXPECT_EQ(Call("SCALE").Real(0, 5).Real(1, 0).Real(2, 10).Real(3, 0).Real(4, 100).Run().call.real, 50.0L);
  EXPECT_EQ(Call("SCALE").Real(0, 12).Real(1, 0).Real(2, 10).Real(3, 0).Real(4, 100).Run().call.real, 100.0L);
  EXPECT_EQ(Call("MOVEFIG").Run().call.ordinal, 0u) << "no press";
  Call("SLIDERVERTICAL").Ref(0, nullptr).Int(1, 10).Run();  // no variable: nothing, and no fault
  // On the screen's start cycle a slider's value is its low end.
  auto* knob = new TControl(f);
  CurrentFigure = knob;
  SystemVars.START_SCEN = 1;
  // For both orientations, the 7 in the variable is replaced by argument 2, 2.5.
  for (const char* slider : {"SLIDERVERTICAL", "SLIDERHORIZONTAL"}) {
    ScriptReal v = 7;
    Call(slider).Ref(0, &v).Int(1, 10).Real(2, 2.5L).Real(3, 9).Run();
    EXPECT_EQ(v.Get(), 2.5L) << slider;
  }
  SystemVars.START_SCEN = 0;
  CurrentFigure = nullptr;

  ScriptString s;
  s.Set("abc");
  // STRCHANGE answers 1 the first time it sees the string and whenever the contents differ from
  // its previous call, and 0 when they are unchanged: abc, abc again, then abd give 1, 0, 1.
  EXPECT_EQ(Call("STRCHANGE").Ref(0, &s).Run().call.ordinal, 1u);
  EXPECT_EQ(Call("STRCHANGE").Ref(0, &s).Run().call.ordinal, 0u);
  s.Set("abd");
  EXPECT_EQ(Call("STRCHANGE").Ref(0, &s).Run().call.ordinal, 1u);

  // The limit is recorded for the current form's window; the first argument becomes MinWidth and
  // the fourth MaxHeight.
  Call("RESTRICTWINSIZE").Int(0, 100).Int(1, 50).Int(2, 300).Int(3, 200).Run();
  ASSERT_NE(WindowLimitList, nullptr);
  ASSERT_EQ(WindowLimitList->size(), 1u);
  EXPECT_EQ(WindowLimitList->front().Window, f->Handle());
  EXPECT_EQ(WindowLimitList->front().MinWidth, 100);
  EXPECT_EQ(WindowLimitList->front().MaxHeight, 200);

  // A routine address that is no slot of loaded code is refused.
  const size_t hooks = MessageHookList.size();
  // Refused values: a reference to a plain integer, the integer 0 and an arbitrary number; none of
  // them adds a hook.
  int32_t notASlot = 0;
  Call("DISPATCHMES").Ref(0, &notASlot).Run();
  Call("DISPATCHMES").Int(0, 0).Run();
  Call("DISPATCHMES").Int(0, 0xDEADBEEF).Run();
  EXPECT_EQ(MessageHookList.size(), hooks);
}

// Script code sees a menu choice through MENUID, MENUSTR and WINMENU on the
// fourth screen cycle after the click, once.
TEST_F(MenuBuiltins, CompiledScriptReadsTheMenuChoice) {
  TempDir tmp;
  const std::string dir = tmp.path();
  const std::string path = dir + "/M.pas";
  std::ofstream(path, std::ios::binary) << "VAR I : INTEGER; S, T : STRING; B : BOOLEAN;\n"
                                           "BEGIN\n"
                                           "  I := MENUID; S := MENUSTR; T := WINMENU; B := GETMENUST(9);\n"
                                           "  IF I = 9 THEN TOGGLEMENU(9);\n"
                                           "END.\n";
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  CompileOutput out;
  // CompileSource writes M.QPU next to the source, and the loader then reads it from there.
  ASSERT_TRUE(CompileSource(path, reg, out)) << out.errors.Text();
  ScriptLoader loader;
  loader.LoadQpuFile(dir + "/M.QPU");
  ASSERT_EQ(loader.LoaderLastError, "");
  TProgRun* prog = loader.FindProgram(dir + "/M.QPU");
  ASSERT_NE(prog, nullptr);
  // Finds a loaded variable's address by name; an unknown name fails the test and returns a static
  // scratch buffer, so the reads below never dereference null.
  auto var = [&](const char* name) -> uint8_t* {
    for (const LoadedVariable& v : prog->Variables)
      if (v.entry.name == name) return v.address;
    ADD_FAILURE() << name;
    static uint8_t none[256];
    return none;
  };

  MakeScreen("FIRST", u"Save", 9);
  TForm* second = MakeScreen("SECOND", u"Go", 9);
  CurrentForm = forms_[0];
  // The click is made on SECOND's item while FIRST is current; both items share number 9, and
  // SECOND is made current before the cycles run.
  second->Menu()->FindItem(9, fkItemNumber)->Click();
  CurrentForm = second;
  struct Seen {
    int32_t id;
    std::string str, win;
    bool checked;
  };
  std::vector<Seen> seen;
  // Each cycle runs the screens once, then the script's main entry, and records what the script
  // read.
  for (int cycle = 1; cycle <= 5; ++cycle) {
    RunScreensCycle();
    std::string error;
    ASSERT_TRUE(loader.CallEntry(prog->MainEntry, &error)) << error;
    int32_t id;
    // Integers are read as 4 bytes through memcpy; the strings are ScriptString objects at their
    // variables' addresses, and the Boolean is a single byte.
    std::memcpy(&id, var("I"), 4);
    seen.push_back({id, std::string(reinterpret_cast<ScriptString*>(var("S"))->View()),
                    std::string(reinterpret_cast<ScriptString*>(var("T"))->View()), *var("B") != 0});
  }
  // The choice reaches the script only on cycle 4, with the item's number and caption, and is gone
  // on cycle 5; WINMENU reads SECOND on every cycle. The script toggled item 9 on cycle 4, so
  // GETMENUST(9) is true only on cycle 5.
  const std::vector<Seen> expected = {{0, "", "SECOND", false},
                                      {0, "", "SECOND", false},
                                      {0, "", "SECOND", false},
                                      {9, "Go", "SECOND", false},
                                      {0, "", "SECOND", true}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i + 1));
    EXPECT_EQ(seen[i].id, expected[i].id);
    EXPECT_EQ(seen[i].str, expected[i].str);
    EXPECT_EQ(seen[i].win, expected[i].win);
    EXPECT_EQ(seen[i].checked, expected[i].checked);
  }
  EXPECT_FALSE(forms_[0]->Menu()->FindItem(9, fkItemNumber)->Checked) << "the current screen's item was toggled";
}

// DISPATCHMES with a routine of a loaded unit: the window's message reaches
// the script routine with its window handle and the message record; once the
// unit's code is gone the routine is no longer called.
TEST_F(MenuBuiltins, DispatchedScriptRoutineSeesTheMessage) {
  TempDir tmp;
  const std::string dir = tmp.path();
  // HOOK records the window handle and the record's first field, then writes 77 into it, so the
  // test sees both arguments and that M is passed by reference.
  std::ofstream(dir + "/Hooks.pas", std::ios::binary)
      << "UNIT Hooks; INTERFACE VAR SEENH, SEENMSG : INTEGER; PROCEDURE HOOK(H : INTEGER; VAR M : INTEGER);\n"
         "IMPLEMENTATION PROCEDURE HOOK(H : INTEGER; VAR M : INTEGER);\n"
         "BEGIN SEENH := H; SEENMSG := M; M := 77; END; END.\n";
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  CompileOutput out;
  ASSERT_TRUE(CompileSource(dir + "/Hooks.pas", reg, out)) << out.errors.Text();
  // Declared outside the loader's scope so it can be used again after the unit is gone.
  TMessage m;
  {
    ScriptLoader loader;
    loader.LoadQpuFile(dir + "/Hooks.QPU");
    ASSERT_EQ(loader.LoaderLastError, "");
    const TFuncRun* hook = loader.FindRoutine("HOOK");
    ASSERT_NE(hook, nullptr);
    // DISPATCHMES accepts the routine's slot, which adds one entry to MessageHookList.
    Call("DISPATCHMES").Ref(0, hook->Slot).Run();
    ASSERT_EQ(MessageHookList.size(), 1u);
    m.Msg = WM_SIZE;
    CallMessageHook(0x1234, m);
    int32_t seenH = 0, seenMsg = 0;
    std::memcpy(&seenH, loader.FindVariable("SEENH")->Address, 4);
    std::memcpy(&seenMsg, loader.FindVariable("SEENMSG")->Address, 4);
    EXPECT_EQ(seenH, 0x1234);
    EXPECT_EQ(seenMsg, int32_t(WM_SIZE));
    EXPECT_EQ(m.Msg, 77u) << "the routine gets the record itself";
  }
  // The loader was destroyed at the closing brace, so the message number keeps the WM_SIZE set
  // here.
  m.Msg = WM_SIZE;
  CallMessageHook(0x1234, m);
  EXPECT_EQ(m.Msg, UINT(WM_SIZE));
}

// A hook whose routine faults: each call is aborted, and the error reaches
// the program's error channel like any other of its unit, the first one in
// full and repeats counted; a program that watches the calls into its units
// sees this one too.
TEST_F(MenuBuiltins, AFaultingScriptHookIsTold) {
  TempDir tmp;
  const std::string dir = tmp.path();
  // Z is never assigned, so 10 MOD Z divides by zero after CALLS has been incremented; the
  // increment stays even though the call is aborted.
  std::ofstream(dir + "/Hooks.pas", std::ios::binary)
      << "UNIT Hooks; INTERFACE VAR CALLS, Q, Z : INTEGER; PROCEDURE HOOK(H : INTEGER; VAR M : INTEGER);\n"
         "IMPLEMENTATION PROCEDURE HOOK(H : INTEGER; VAR M : INTEGER);\n"
         "BEGIN CALLS := CALLS + 1; Q := 10 MOD Z; END; END.\n";
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  CompileOutput out;
  ASSERT_TRUE(CompileSource(dir + "/Hooks.pas", reg, out)) << out.errors.Text();
  ScriptLoader loader;
  loader.LoadQpuFile(dir + "/Hooks.QPU");
  ASSERT_EQ(loader.LoaderLastError, "");
  Call("DISPATCHMES").Ref(0, loader.FindRoutine("HOOK")->Slot).Run();
  TMessage m;
  m.Msg = WM_SIZE;
  CallMessageHook(0x1234, m);
  // The first fault is reported in full, prefixed by the unit's name; after nine more calls the
  // same report carries the count, (10 times).
  EXPECT_EQ(LastHostReport(), "HOOKS: run-time error: Division by zero");
  for (int i = 0; i < 9; ++i) CallMessageHook(0x1234, m);
  EXPECT_EQ(LastHostReport(), "HOOKS: run-time error: Division by zero (10 times)");
  int32_t calls = 0;
  std::memcpy(&calls, loader.FindVariable("CALLS")->Address, 4);
  EXPECT_EQ(calls, 10);

  // Records each finished call into a unit as its name, its kind and the error text.
  struct Watch : UnitCallObserver {
    void CallStarting(const TProgRun&, UnitCallKind) override {}
    void CallEnded(TProgRun& unit, UnitCallKind kind, const std::string& error) override {
      seen.push_back(unit.Name + (kind == UnitCallKind::Routine ? " routine: " : " other: ") + error);
    }
    std::vector<std::string> seen;
  } watch;
  // Detached before leaving scope, because watch is declared after the loader and so is destroyed
  // first.
  loader.CallObserver = &watch;
  CallMessageHook(0x1234, m);
  loader.CallObserver = nullptr;
  EXPECT_EQ(watch.seen, std::vector<std::string>{"HOOKS routine: Division by zero"});
}

}  // namespace
