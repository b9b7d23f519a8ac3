/*
 * Tests the screen window operations: showing screens normally, on a chosen monitor or modally;
 * starting programs for names that are not screens; closing; captions, pages and hints; language
 * changes; the wait cursor, stay-on-top forms, minimising and scroll bars; timed waits and the 100
 * ms tick. Each test owns a shown main screen, CALLER, with a current figure, and builds further
 * registered screens through MakeScreen, whose handlers record into g_seen what each cycle looked
 * like. Program starts go through ScreenApiSeams, replaced by recorders that return false, except
 * where ResetScreenWindowState restores the real start. Most expectations check that the caller's
 * current form, figure and system variables come back after a call.
 */
#include "runtime/api/screenapiscreens.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/events/headless.h"
#include "platform/controls/menus.h"
#include "platform/controls/pagecontrol.h"
#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/dictionary.h"
#include "runtime/figures/figures.h"
#include "runtime/figures/screencontrols.h"
#include "support/cycle_fixture.h"
#include "platform/tests/support/temp_dir.h"

namespace {

// What the screens' handlers saw. Handlers are plain procedures, so the
// test's wishes reach them through here.
struct Seen {
  int calls = 0;
  std::vector<uint8_t> forced;           // ForcedCycle at each call
  std::vector<TCustomForm*> formAtCall;  // CurrentForm at each call
  // DisplayPending of the current form at each call, 0 when no form is current.
  std::vector<uint8_t> displayPending;
  std::function<void()> action;          // run by the handler, when set
};
// One record per handler slot, indexed by Handler's K; it is reset in both SetUp and TearDown so
// that no action capturing a finished test's locals survives.
Seen g_seen[3];

template <int K>
void Handler() {
  // The call is counted before the action runs, so an action that closes or nests screens sees its
  // own call already counted.
  Seen& s = g_seen[K];
  ++s.calls;
  s.forced.push_back(ForcedCycle);
  s.formAtCall.push_back(CurrentForm);
  s.displayPending.push_back(CurrentForm ? CurrentForm->DisplayPending : 0);
  if (s.action) s.action();
}

class ScreenWindowsTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    ResetScreenWindowState();
    for (Seen& s : g_seen) s = Seen{};
    // Recorders that keep each command line as given and report a failed start, so no real program
    // runs.
    ScreenApiSeams().StartProgram = [this](std::string_view cmd) {
      started.emplace_back(cmd);
      return false;
    };
    ScreenApiSeams().RunProgramAndWait = [this](std::string_view cmd) {
      waited.emplace_back(cmd);
      return false;
    };
    // Tests replace the monitor layout; TearDown puts this copy back.
    savedMonitors_ = Headless().Monitors();
    caller = MakeScreen("CALLER", nullptr);
    // CALLER is the main screen, shown and current, so the tests on closing and on captions act on
    // the main screen through it.
    MainScreenForm = caller;
    caller->Show();
    CurrentForm = caller;
    // The current figure that calls must restore when they return.
    callerFigure = new FTracePoint(caller);
    callerFigure->SetParent(caller);
    callerFigure->SetName("Fig");
    CurrentFigure = callerFigure;
  }
  void TearDown() override {
    for (Seen& s : g_seen) s = Seen{};
    Headless().SetMonitors(savedMonitors_);
    ResetScreenWindowState();
    MainDictionary.Clear();
    CycleFixture::TearDown();
  }

  // A registered screen whose one figure "H" runs handler on every cycle.
  // The current form and figure stay as they were.
  TScreenForm* MakeScreen(const char* name, ScreenHandler handler) {
    TCustomForm* const form = CurrentForm;
    TControl* const figure = CurrentFigure;
    TScreenForm* f = nullptr;
    app.CreateForm(f);
    f->SetName(name);
    f->SetBounds(10, 10, 200, 100);
    auto* h = new FTracePoint(f);
    h->SetParent(f);
    h->SetName("H");
    // Each unit is held by pointer, so the reference that the cycle lambda captures stays valid
    // when units_ grows.
    units_.push_back(std::make_unique<ScreenUnit>());
    ScreenUnit& u = *units_.back();
    u.Form = f;
    u.Name = name;
    RegisterScreen(name, u.Figures, [&u] { u.Cycle(); }, f);
    // Without a handler, no event is bound and the screen's cycles call nothing.
    if (handler) BindScreenEvent(*u.Figures, u.Handlers, f, "H", handler, 3);
    CurrentForm = form;
    CurrentFigure = figure;
    return f;
  }

  std::vector<std::string> started, waited;
  TScreenForm* caller = nullptr;
  FTracePoint* callerFigure = nullptr;

 private:
  std::vector<std::unique_ptr<ScreenUnit>> units_;
  std::vector<TRect> savedMonitors_;
};

// ---- DISPLAY, DISPLAYEX -------------------------------------------------------------

TEST_F(ScreenWindowsTest, DisplayOfAHiddenScreenRunsOneForcedCycleThenShowsIt) {
  TScreenForm* other = MakeScreen("OTHER", Handler<0>);
  // The caller has cycled, so the START_SCEN restored from its form is 0 even though 1 is set
  // here; the latched key and char are expected to be cleared by the display.
  caller->StartPending = 0;
  SystemVars.START_SCEN = 1;
  LatchedKey = 65;
  LatchedChar = 'a';

  // Lower-case name: the lookup ignores case, since the screen is registered as OTHER.
  DisplayScreen("other");

  EXPECT_TRUE(other->Visible());
  ASSERT_EQ(g_seen[0].calls, 1);
  // That single cycle ran forced, on the new screen with its display still pending, and
  // ForcedCycle is back at 0 afterwards.
  EXPECT_EQ(g_seen[0].forced[0], 1);
  EXPECT_EQ(g_seen[0].formAtCall[0], other);
  EXPECT_EQ(g_seen[0].displayPending[0], 1);
  EXPECT_EQ(ForcedCycle, 0);
  EXPECT_EQ(DisplayedForm, other);
  // The caller's state is back; START_SCEN comes from the caller's form.
  EXPECT_EQ(CurrentForm, caller);
  EXPECT_EQ(CurrentFigure, callerFigure);
  EXPECT_EQ(SystemVars.START_SCEN, 0);
  EXPECT_EQ(LatchedKey, 0);
  EXPECT_EQ(LatchedChar, 0);
  // A registered name never starts a program.
  EXPECT_TRUE(started.empty());
}

TEST_F(ScreenWindowsTest, DisplayOfAVisibleScreenRaisesItWithoutACycle) {
  TScreenForm* other = MakeScreen("OTHER", Handler<0>);
  other->Show();
  // Minimised and behind the caller, so the call must restore the window state and bring the
  // screen to the front.
  other->SetWindowState(wsMinimized);
  caller->Show();  // now in front
  CurrentForm = caller;
  ASSERT_NE(Screen->ZOrder().front(), other);

  DisplayScreen("OTHER");

  // No cycle runs for a screen that is already shown.
  EXPECT_EQ(g_seen[0].calls, 0);
  EXPECT_EQ(other->WindowState(), wsNormal);
  EXPECT_EQ(Screen->ZOrder().front(), other);
  EXPECT_TRUE(other->Active());
}

TEST_F(ScreenWindowsTest, MonitorComesFromTheCallerOrTheArgument) {
  // Two side-by-side monitors, 800 pixels wide and numbered from 1; the second starts at x 800.
  Headless().SetMonitors({TRect{0, 0, 800, 600}, TRect{800, 0, 1600, 600}});
  TScreenForm* other = MakeScreen("OTHER", nullptr);
  other->DesignBounds = TFigureBounds{10, 10, 200, 100};

  // DISPLAY: the monitor that holds the caller's window.
  caller->SetBounds(900, 50, 200, 100);
  CurrentForm = caller;
  DisplayScreen("OTHER");
  EXPECT_EQ(other->MonitorNumber, 2);
  EXPECT_GE(other->Left(), 800);

  // DISPLAYEX: out-of-range monitors mean the first; a visible form moves.
  struct Case {
    int32_t monitor, want;
  } cases[] = {{1, 1}, {2, 2}, {0, 1}, {3, 1}, {-4, 1}};
  for (const Case& c : cases) {
    DisplayScreenEx("other", c.monitor);
    EXPECT_EQ(other->MonitorNumber, c.want) << c.monitor;
    EXPECT_EQ(other->Left() >= 800, c.want == 2) << c.monitor;
  }
  // With no form, the answer is monitor 1.
  EXPECT_EQ(MonitorOfForm(nullptr), 1);
}

TEST_F(ScreenWindowsTest, UnknownNamesStartProgramsAsWritten) {
  // The whole string, quotes included, goes to the program start unchanged.
  DisplayScreen("Prog.exe /x \"two words\"");
  DisplayScreenEx("NoSuchScreen", 1);  // ignored
  // The modal form waits for the program rather than starting it alongside.
  DisplayScreenModal("C:\\Tools\\Calc.exe -q");
  ExecuteProgram("a;b");
  EXPECT_EQ(started, (std::vector<std::string>{"Prog.exe /x \"two words\"", "a;b"}));
  EXPECT_EQ(waited, (std::vector<std::string>{"C:\\Tools\\Calc.exe -q"}));
  // Registered lookups ignore case; program names never become screens.
  EXPECT_EQ(FindRegisteredScreen("caller"), caller);
  EXPECT_EQ(FindRegisteredScreen("Prog"), nullptr);
}

TEST_F(ScreenWindowsTest, ProgramsRunWithAnArgumentListAndNoShell) {
  ResetScreenWindowState();  // the real program start
  TempDir tmp;
  const std::string dir = tmp.path();
  // Quotes group words; ";" and "$" stay plain characters of a name.
  DisplayScreenModal("touch \"" + dir + "/a b\" " + dir + "/c;d " + dir + "/$(e)");
  EXPECT_TRUE(std::filesystem::exists(dir + "/a b"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/c;d"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/$(e)"));
  // A program that cannot start is ignored, and nothing is reported.
  ExecuteProgramModal("/no/such/program arg");
  ExecuteProgram("no_such_program_here");
  DisplayScreen("NoSuchScreenOrProgram");
  // Programs that fail to start leave nothing in the dialog log.
  EXPECT_TRUE(TakeDialogLog().empty());
}

// ---- DISPLAYMODAL --------------------------------------------------------------------

TEST_F(ScreenWindowsTest, ModalScreenReturnsWithTheCallersStateRestored) {
  TScreenForm* modal = MakeScreen("SCREEN", Handler<0>);
  // The caller's figure is expected to have MouseInside cleared once the modal screen returns.
  callerFigure->MouseInside = 1;
  SystemVars.START_SCEN = 1;
  SystemVars.END_SCEN = 0;
  bool procWasSet = false;
  // A modal cycle procedure set before the call; it must be the one in place afterwards.
  ModalCycleProc = [&procWasSet] { procWasSet = true; };
  // The handler changes variables the caller sees and drops the current figure, all of which the
  // return must undo; it closes the screen from its second call, and after 50 calls it cancels, so
  // the test cannot hang.
  g_seen[0].action = [&] {
    SystemVars.START_SCEN = 0;
    SystemVars.END_SCEN = 1;
    CurrentFigure = nullptr;
    if (g_seen[0].calls >= 2) CloseAppli();
    if (g_seen[0].calls > 50) modal->ModalResult = mrCancel;  // never hang
  };

  // A path with a directory and an extension: the test expects it to reach the registered SCREEN
  // form, not RunProgramAndWait.
  DisplayScreenModal("C:\\Dir\\Screen.syn");

  // The modal screen is hidden on return.
  EXPECT_FALSE(modal->Visible());
  ASSERT_GE(g_seen[0].calls, 2);
  EXPECT_EQ(g_seen[0].formAtCall[0], modal);
  EXPECT_EQ(g_seen[0].displayPending[0], 1);
  EXPECT_EQ(callerFigure->MouseInside, 0);
  EXPECT_EQ(CurrentForm, caller);
  EXPECT_EQ(CurrentFigure, callerFigure);
  EXPECT_EQ(SystemVars.START_SCEN, 1);
  EXPECT_EQ(SystemVars.END_SCEN, 0);
  ASSERT_TRUE(ModalCycleProc);
  ModalCycleProc();
  EXPECT_TRUE(procWasSet);
  EXPECT_TRUE(waited.empty());
}

TEST_F(ScreenWindowsTest, ModalScreensNest) {
  TScreenForm* outer = MakeScreen("OUTER", Handler<0>);
  TScreenForm* inner = MakeScreen("INNER", Handler<1>);
  std::vector<TCustomForm*> outerAfterInner;
  // The outer handler opens INNER modally on its first call and, once that returns, records the
  // current form; it closes OUTER on later calls. Both handlers cancel after 50 calls, so the loop
  // stops even if closing fails.
  g_seen[0].action = [&] {
    if (g_seen[0].calls == 1) {
      DisplayScreenModal("inner");
      outerAfterInner.push_back(CurrentForm);
    } else if (g_seen[0].calls < 50) {
      CloseAppli();
    } else {
      outer->ModalResult = mrCancel;
    }
  };
  g_seen[1].action = [&] {
    if (g_seen[1].calls < 50) CloseAppli();
    else inner->ModalResult = mrCancel;
  };

  DisplayScreenModal("OUTER");

  ASSERT_GE(g_seen[1].calls, 1);
  EXPECT_EQ(g_seen[1].formAtCall[0], inner);
  // Once the inner modal call returns, OUTER is current again, not CALLER.
  EXPECT_EQ(outerAfterInner, (std::vector<TCustomForm*>{outer}));
  EXPECT_FALSE(outer->Visible());
  EXPECT_FALSE(inner->Visible());
  EXPECT_EQ(CurrentForm, caller);
  EXPECT_EQ(CurrentFigure, callerFigure);
  // No modal cycle procedure is left once both have returned.
  EXPECT_FALSE(ModalCycleProc);
}

// ---- CLOSEAPPLI ----------------------------------------------------------------------

TEST_F(ScreenWindowsTest, CloseAppliOnTheMainScreenRequestsTheEnd) {
  CurrentForm = caller;
  // On the main screen the call only sets TerminateRequested: the form stays visible and its
  // CloseGuard is not left set.
  CloseAppli();
  EXPECT_EQ(TerminateRequested, 1);
  EXPECT_TRUE(caller->Visible());
  EXPECT_EQ(caller->CloseGuard, 0);
}

TEST_F(ScreenWindowsTest, CloseAppliReenteredFromTheClosingCycleDoesNothing) {
  TScreenForm* other = MakeScreen("OTHER", Handler<0>);
  other->Show();
  other->StartPending = 0;  // it has cycled
  app.NotYetRunning = 0;  // hiding now gives the screen its closing cycles
  std::vector<uint8_t> guardSeen;
  // Each forced cycle records the guard and calls CloseAppli again, which must do nothing while
  // the guard is set.
  g_seen[0].action = [&] {
    guardSeen.push_back(other->CloseGuard);
    CloseAppli();
  };
  CurrentForm = other;
  // A latched key that the close is expected to clear.
  LatchedKey = 13;

  CloseAppli();

  EXPECT_FALSE(other->Visible());
  // One forced cycle before the hide, one after; the inner calls did nothing.
  EXPECT_EQ(g_seen[0].calls, 2);
  EXPECT_EQ(guardSeen, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(other->CloseGuard, 0);
  EXPECT_EQ(LatchedKey, 0);
  // OTHER is not the main screen, so closing it does not request the end.
  EXPECT_EQ(TerminateRequested, 0);
}

// ---- captions, pages, hints and languages ---------------------------------------------

TEST_F(ScreenWindowsTest, CaptionOfTheMainScreenIsAlsoTheTitle) {
  TScreenForm* other = MakeScreen("OTHER", nullptr);
  CurrentForm = other;
  // The byte E9 arrives as U+00E9 in the wide caption and comes back as the same byte from
  // ScreenGetCaption.
  ScreenSetCaption("R\xE9glages");
  EXPECT_EQ(other->WideCaption, u"R\u00E9glages");
  EXPECT_EQ(ScreenGetCaption(), "R\xE9glages");
  // Only the main screen's caption sets the application title.
  EXPECT_TRUE(app.Title.empty());
  CurrentForm = caller;
  ScreenSetCaption("Main");
  EXPECT_EQ(app.Title, "Main");
  EXPECT_EQ(caller->Caption(), u"Main");
  // With no current form, both getters give their empty values.
  CurrentForm = nullptr;
  EXPECT_EQ(ScreenGetCaption(), "");
  EXPECT_EQ(ScreenGetPage(), 0);
}

TEST_F(ScreenWindowsTest, SetPageShowsTheControlsOfThePage) {
  // Edit controls on the caller with a page number and an object kind; page 0 is shown on every
  // page.
  auto control = [&](uint8_t page, uint8_t kind = 0) {
    auto* e = new TEdit(caller);
    e->SetParent(caller);
    e->Page = page;
    e->ObjKind = kind;
    return e;
  };
  TEdit* always = control(0);
  TEdit* one = control(1);
  TEdit* two = control(2);
  TEdit* tabs = control(3, fkTabSet);  // repainted, never hidden
  auto* menu = new TMainMenu(caller);  // no page: skipped
  (void)menu;
  CurrentForm = caller;

  ScreenSetPage(2);
  EXPECT_EQ(ScreenGetPage(), 2);
  EXPECT_TRUE(always->Visible());
  EXPECT_FALSE(one->Visible());
  EXPECT_TRUE(two->Visible());
  EXPECT_TRUE(tabs->Visible());
  // Refresh suspension is undone once the switch is finished.
  EXPECT_EQ(RefreshSuspended, 0);

  // The current page again, or a page that cannot exist: nothing changes.
  one->Show();
  // 2 is already current, and -1 and 256 do not fit the byte that Page holds, so the control shown
  // stays shown and the page stays 2.
  for (int32_t page : {2, -1, 256}) {
    ScreenSetPage(page);
    EXPECT_TRUE(one->Visible()) << page;
    EXPECT_EQ(ScreenGetPage(), 2) << page;
  }
}

TEST_F(ScreenWindowsTest, SetPageOnANotebookSwitchesFiguresAndControls) {
  // A notebook on page 1 with two pages; the figures lie outside its bounds, yet still follow the
  // page switch.
  auto* nb = new FExtension(caller);
  nb->SetParent(caller);
  nb->SetName("Notebook1");
  nb->SetObjKind(fkNoteBook);
  nb->SetBounds(0, 0, 200, 150);
  nb->Page = 1;
  nb->PageCount = 2;
  auto figure = [&](uint8_t page, int left) {
    auto* f = new FTracePoint(caller);
    f->SetParent(caller);
    f->SetObjKind(fkRectangle);
    f->SetBounds(left, 300, 10, 10);  // outside the notebook
    f->Page = page;
    return f;
  };
  FTracePoint* p1 = figure(1, 10);
  FTracePoint* p2 = figure(2, 30);
  auto* e1 = new TEdit(caller);
  e1->SetParent(caller);
  e1->Page = 1;
  auto* e2 = new TEdit(caller);
  e2->SetParent(caller);
  e2->Page = 2;
  caller->CurrentPage = 1;
  // Start from page 1 shown, with the page-2 figure and edit hidden.
  p2->Hide();
  e2->Hide();
  CurrentForm = caller;

  ScreenSetPage(2);

  EXPECT_EQ(caller->CurrentPage, 2);
  EXPECT_FALSE(p1->Visible());
  EXPECT_TRUE(p2->Visible());
  EXPECT_FALSE(e1->Visible());
  EXPECT_TRUE(e2->Visible());
  EXPECT_TRUE(nb->Visible());
  // No show is left deferred after the switch.
  EXPECT_EQ(DeferredShow, 0);
}

TEST_F(ScreenWindowsTest, WinMessChangesTheHintOnce) {
  // An empty text returns 0 but turns ShowHint on.
  EXPECT_EQ(FigSetHint(""), 0);
  EXPECT_TRUE(callerFigure->ShowHint) << "switched on without a text";
  // FigSetHint returns 1 when the text differs from the last one given and 0 for a repeat; the
  // byte E9 becomes U+00E9.
  struct Step {
    const char* text;
    int32_t result;
  } steps[] = {{"Vanne ouverte", 1}, {"Vanne ouverte", 0}, {"Vanne ferm\xE9" "e", 1}};
  for (const Step& s : steps) EXPECT_EQ(FigSetHint(s.text), s.result) << s.text;
  EXPECT_EQ(callerFigure->Hint, u"Vanne ferm\u00E9e");
  // The last one given: a change of language translates it again.
  EXPECT_EQ(callerFigure->UntranslatedHint, u"Vanne ferm\u00E9e");
  EXPECT_TRUE(callerFigure->ShowHint);
  CurrentFigure = nullptr;
  // With no current figure, the result is 0 and nothing is set.
  EXPECT_EQ(FigSetHint("x"), 0);
}

TEST_F(ScreenWindowsTest, SetLanguageRelabelsEveryScreenOnce) {
  // Each entry holds one text per language, language 1 first; language 4 reads the fourth column,
  // Hallo and Datei.
  MainDictionary.Add(TMotsDico{{u"Bonjour", u"Hello", u"Ciao", u"Hallo", u"Hola", u""}});
  MainDictionary.Add(TMotsDico{{u"Fichier", u"File", u"", u"Datei", u"", u""}});
  TScreenForm* other = MakeScreen("OTHER", nullptr);
  auto* text = new FExtension(other);
  text->SetParent(other);
  text->SetObjKind(fkText);
  text->SetText(u"Bonjour");
  text->UntranslatedHint = u"Fichier";
  auto* panel = new TSimple(other);  // the relabelling goes down windowed children
  panel->SetParent(other);
  auto* box = new TQCheckBox(other);
  box->SetParent(panel);
  box->UntranslatedCaption = u"Bonjour";
  box->UntranslatedHint = u"Bonjour";
  other->SetText(u"Fichier");
  auto* menu = new TMainMenu(other);
  auto* top = new TMenuItem(menu);
  top->Caption = u"Fichier";
  auto* sub = new TMenuItem(menu);
  sub->Caption = u"Bonjour";
  top->Add(sub);
  menu->Items()->Add(top);
  other->SetMenu(menu);
  std::vector<TWinControl*> objectsRelabelled;
  // Records the controls passed to the relabel seam; only box has a RunObject, and only it is
  // expected.
  ScreenApiSeams().RelabelObject = [&](TWinControl* c) { objectsRelabelled.push_back(c); };
  Component object;
  // RunObject is cleared right after the first switch, while object is still alive.
  box->RunObject = &object;
  CurrentForm = caller;
  CurrentFigure = callerFigure;
  ASSERT_EQ(LanguageNumber(), 1);

  // ApplyLanguage returns 1 when the language changes; texts, hints, the form's caption and both
  // menu levels are translated from their untranslated sources, and the current form and figure
  // are restored.
  EXPECT_EQ(ApplyLanguage(4), 1);
  box->RunObject = nullptr;
  EXPECT_EQ(LanguageNumber(), 4);
  EXPECT_EQ(text->DisplayText, u"Hallo");
  EXPECT_EQ(text->Hint, u"Datei");
  EXPECT_EQ(box->Caption(), u"Hallo");
  EXPECT_EQ(box->Hint, u"Hallo");
  EXPECT_EQ(other->WideCaption, u"Datei");
  EXPECT_EQ(top->Caption, u"Datei");
  EXPECT_EQ(sub->Caption, u"Hallo");
  EXPECT_EQ(objectsRelabelled, (std::vector<TWinControl*>{box}));
  EXPECT_EQ(CurrentForm, caller);
  EXPECT_EQ(CurrentFigure, callerFigure);

  // The same language: 0, and nothing is relabelled.
  box->SetCaption(u"kept");
  EXPECT_EQ(ApplyLanguage(4), 0);
  EXPECT_EQ(box->Caption(), u"kept");
  // 0 and below mean language 1.
  EXPECT_EQ(ApplyLanguage(0), 1);
  EXPECT_EQ(LanguageNumber(), 1);
  EXPECT_EQ(box->Caption(), u"kept") << "a caption set meanwhile stays, as a menu's does";
  EXPECT_EQ(other->WideCaption, u"Fichier") << "the first language shows the text as given";
  EXPECT_EQ(top->Caption, u"Fichier");
  EXPECT_EQ(sub->Caption, u"Bonjour");
  // A menu caption changed between two switches is translated from its new text.
  sub->Caption = u"Fichier";
  EXPECT_EQ(ApplyLanguage(2), 1);
  EXPECT_EQ(sub->Caption, u"File");
  EXPECT_EQ(ApplyLanguage(1), 1);
  EXPECT_EQ(sub->Caption, u"Fichier");
  // A caption a script sets is kept as given too.
  CurrentForm = other;
  ScreenSetCaption("Bonjour");
  EXPECT_EQ(ApplyLanguage(2), 1);
  EXPECT_EQ(other->WideCaption, u"Hello");
  EXPECT_EQ(ApplyLanguage(1), 1);
  EXPECT_EQ(other->WideCaption, u"Bonjour");
  CurrentForm = caller;
  // -3 means language 1, which is already current, so the result is 0.
  EXPECT_EQ(ApplyLanguage(-3), 0);
}

// Texts set while the screens run (a hint by WINMESS, a switch's caption by
// SETTEXT, an XP button's, a tab's) stay through changes of language,
// translated where the dictionary knows them; untouched ones are the
// screen's, as before.
TEST_F(ScreenWindowsTest, TextsSetAtRunTimeSurviveAChangeOfLanguage) {
  MainDictionary.Add(TMotsDico{{u"Marche", u"Run", u"Corsa", u"Lauf", u"", u""}});
  MainDictionary.Add(TMotsDico{{u"Arret", u"Stop", u"Ferma", u"Halt", u"", u""}});
  TScreenForm* other = MakeScreen("OTHER", nullptr);
  auto* sw = new TQCheckBox(other);
  sw->SetParent(other);
  sw->SetObjKind(fkSwitch);
  sw->UntranslatedCaption = u"Arret";
  sw->SetCaption(u"Arret");
  auto* kept = new TQCheckBox(other);  // left as the screen made it
  kept->SetParent(other);
  kept->UntranslatedCaption = u"Arret";
  kept->SetCaption(u"Arret");
  auto* xp = new TQXPButton(other);
  xp->SetParent(other);
  xp->SetObjKind(fkXPButton);
  xp->UntranslatedCaption = u"Arret";
  auto* pages = new TPageControl(other);
  pages->SetParent(other);
  auto* sheet = new TTabSheet(pages);
  sheet->SetPageControl(pages);
  sheet->UntranslatedCaption = u"Arret";
  auto* valve = new FTracePoint(other);
  valve->SetParent(other);
  valve->SetName("Valve");

  CurrentForm = other;
  CurrentFigure = sw;
  // Run-time texts: sw's caption, xp's text (known to the dictionary), a tab caption, and two
  // hints, the last of which the dictionary knows.
  FigSetText("sw runtime");
  CurrentFigure = xp;
  FigSetText("Marche");
  sheet->SetCaption(u"page runtime");
  CurrentFigure = valve;
  EXPECT_EQ(FigSetHint("first hint"), 1);
  EXPECT_EQ(FigSetHint("Marche"), 1);
  CurrentForm = caller;
  CurrentFigure = callerFigure;

  // Across languages 3, 2 and 1, texts the dictionary does not know stay as set, Marche is
  // translated for each language, and kept follows its screen text.
  for (const int lang : {3, 2, 1}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(ApplyLanguage(lang), 1);
    const std::u16string run = lang == 3 ? u"Corsa" : lang == 2 ? u"Run" : u"Marche";
    const std::u16string stop = lang == 3 ? u"Ferma" : lang == 2 ? u"Stop" : u"Arret";
    EXPECT_EQ(sw->Caption(), u"sw runtime");
    EXPECT_EQ(xp->Caption(), run);
    EXPECT_EQ(sheet->Caption(), u"page runtime");
    EXPECT_EQ(valve->Hint, run);
    EXPECT_EQ(kept->Caption(), stop);
  }
  // The same text given again in another language changes nothing.
  ASSERT_EQ(ApplyLanguage(2), 1);
  CurrentFigure = valve;
  // The comparison is with the last text given, Marche, not with its translation, so the result is
  // 0.
  EXPECT_EQ(FigSetHint("Marche"), 0);
  CurrentFigure = callerFigure;
}

// ---- cursor, windows, waiting ---------------------------------------------------------------

TEST_F(ScreenWindowsTest, WaitCursorCapturesTheMouseUntilNormal) {
  CurrentForm = caller;
  // The wait cursor shows an hourglass and captures the mouse for the current form; CursorNormal
  // releases both.
  CursorWait();
  EXPECT_EQ(WaitCursorOn, 1);
  EXPECT_EQ(GetCapture(), caller->Handle());
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  CursorNormal();
  EXPECT_EQ(WaitCursorOn, 0);
  EXPECT_EQ(GetCapture(), HWND(0));
  EXPECT_EQ(Screen->Cursor(), crDefault);
  CursorNormal();  // already normal: nothing
  EXPECT_EQ(WaitCursorOn, 0);
}

TEST_F(ScreenWindowsTest, TopMostsNormaliseAndRestoreInPairs) {
  TScreenForm* tool = MakeScreen("TOOL", nullptr);
  tool->FormStyle = fsStayOnTop;
  tool->Show();
  TScreenForm* hidden = MakeScreen("HIDDEN", nullptr);
  hidden->FormStyle = fsStayOnTop;
  // Normalise and restore are counted, so two normalises need two restores before stay-on-top
  // forms come back.
  NormalizeTopMosts();
  NormalizeTopMosts();
  EXPECT_EQ(tool->FormStyle, fsNormal);
  EXPECT_EQ(hidden->FormStyle, fsStayOnTop);  // not shown: left alone
  RestoreTopMosts();
  EXPECT_EQ(tool->FormStyle, fsNormal);
  caller->Show();
  // After the second restore, TOOL is stay-on-top again and in front even of the caller that was
  // just shown.
  RestoreTopMosts();
  EXPECT_EQ(tool->FormStyle, fsStayOnTop);
  EXPECT_EQ(Screen->ZOrder().front(), tool);
  RestoreTopMosts();  // unbalanced: nothing
  // The extra restore leaves the level at 0.
  EXPECT_EQ(app.TopMostLevel(), 0);
}

TEST_F(ScreenWindowsTest, AllIconicMinimisesEveryShownFormButTheMainScreen) {
  TScreenForm* shown = MakeScreen("SHOWN", nullptr);
  shown->Show();
  TScreenForm* hidden = MakeScreen("HIDDEN", nullptr);
  // Only forms shown at the time are minimised, and never the main screen.
  AllIconic();
  EXPECT_EQ(shown->WindowState(), wsMinimized);
  EXPECT_EQ(hidden->WindowState(), wsNormal);
  EXPECT_EQ(caller->WindowState(), wsNormal);
}

TEST_F(ScreenWindowsTest, ScrollBarsFollowTheFlag) {
  CurrentForm = caller;
  // The sequence turns each bar on, repeats the same value, and turns it off.
  for (bool v : {false, true, true, false}) {
    ValidXScroll(v);
    ValidYScroll(!v);
    EXPECT_EQ(caller->HorzScrollBar.Visible, v);
    EXPECT_EQ(caller->VertScrollBar.Visible, !v);
  }
  CurrentForm = nullptr;
  ValidXScroll(true);  // no form: nothing
}

TEST_F(ScreenWindowsTest, WaitProcessingHandlesMessagesUntilTheTimeIsUp) {
  int handled = 0;
  app.OnMessage = [&](MSG& m, bool&) {
    if (m.message == WM_USER) ++handled;
  };
  std::vector<DWORD> waits;
  // Each wait posts one more WM_USER and advances the clock by 40 ms.
  ScreenApiSeams().WaitForInput = [&](DWORD remaining) {
    waits.push_back(remaining);
    PostMessage(caller->Handle(), WM_USER, 0, 0);
    clock.AdvanceMillis(40);
  };
  const DWORD start = GetTickCount();
  PostMessage(caller->Handle(), WM_USER, 0, 0);
  // 100 ms in 40 ms steps: the waits see 100, 60 and 20 ms remaining, after which 120 ms have
  // passed and the loop ends; the message posted first plus one per wait gives 4 handled.
  WaitProcessing(100);
  EXPECT_EQ(TickDiff(GetTickCount(), start), 120u);
  EXPECT_EQ(waits, (std::vector<DWORD>{100, 60, 20}));
  EXPECT_EQ(handled, 4);  // the first, then one after each wait
  // A zero wait returns without waiting.
  WaitProcessing(0);
  EXPECT_EQ(waits.size(), 3u);
  app.OnMessage = nullptr;
}

TEST_F(ScreenWindowsTest, Tick100msKeepsTheAverageWhenCalledEvery30ms) {
  ResetCycleClocks();
  std::vector<int> ticks;
  // Calls come at 30, 60, up to 420 ms, and ticks at 120, 210, 330 and 420 ms, each when the time
  // passes the next multiple of 100 ms; restarting the count at each tick would give calls 4, 8
  // and 12 instead.
  for (int call = 1; call <= 14; ++call) {
    clock.AdvanceMillis(30);
    if (Tick100ms()) ticks.push_back(call);
  }
  EXPECT_EQ(ticks, (std::vector<int>{4, 7, 11, 14}));
}

// ---- shared helpers -----------------------------------------------------------------------------

TEST(ScreenHelpersTest, TextCaseIsAsciiOnly) {
  // Only ASCII letters change case; the bytes E9 and C9 pass through.
  EXPECT_EQ(UpperText("abc-xyz \xE9t\xE9"), "ABC-XYZ \xE9T\xE9");
  EXPECT_EQ(LowerText("ABC-XYZ \xC9T\xC9"), "abc-xyz \xC9t\xC9");
  EXPECT_EQ(UpperText(""), "");
  // The factor is the long double value of pi/180 given here, compared exactly.
  EXPECT_EQ(DegreesToRadians(180), 180 * 0.017453292519943295L);
  EXPECT_EQ(DegreesToRadians(0), 0);
}

TEST_F(ScreenWindowsTest, FreeChildControlsFreesDrawnThenWindowedChildren) {
  auto* panel = new TSimple(caller);
  panel->SetParent(caller);
  // panel's children are drawn, owner and owned; grandChild is a child of owner, and every one but
  // owned is owned by caller.
  auto* drawn = new FTracePoint(caller);
  drawn->SetParent(panel);
  auto* owner = new TSimple(caller);
  owner->SetParent(panel);
  // Owned by a sibling: freed with it, and not a second time.
  auto* owned = new TEdit(owner);
  owned->SetParent(panel);
  auto* grandChild = new TEdit(caller);
  grandChild->SetParent(owner);
  // The panel's children and their children are freed; owned goes with owner, its owner, and is
  // expected not to be freed again.
  FreeChildControls(panel);
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_EQ(caller->ComponentCount(), 3);  // "Fig", "H" and the panel
  // A null parent does nothing.
  FreeChildControls(nullptr);
}

}  // namespace
