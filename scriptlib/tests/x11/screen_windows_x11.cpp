// Screens on a real display, as their scripts and a person use them: what
// controls keep out of sight until asked (tabs of a row too long, the
// fields of a time picker), the windows' states both ways (a screen the
// person minimised, ALLICONIC, a screen stored maximised), texts set at run
// time through a change of language, and menu scripts the loader cannot
// read whole. Run under xvfb-run, with and without a window manager
// (KOV_TEST_WM); skipped without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "objects/common/objstream.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/menus.h"
#include "platform/controls/pagecontrol.h"
#include "platform/controls/datetimepicker.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/screens/screenstream.h"
#include "scriptlib/tests/x11/other_window.h"
#include "scriptlib/tests/x11/screen_x11_fixture.h"

namespace {

using namespace screenx11;
using ScreenWindowsX11 = ScreenCyclesX11;

// A rectangle of a control, in its form's client coordinates.
TRect OnForm(TCustomForm* f, TControl* c, const TRect& r) {
  const TPoint at = f->ScreenToClient(c->ClientToScreen(TPoint{r.Left, r.Top}));
  return TRect{at.x, at.y, at.x + r.Width(), at.y + r.Height()};
}
TPoint Middle(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// ---- what controls keep out of sight ---------------------------------------------------------

// Twelve tabs in a page control 300 pixels wide: the row ends in two arrows
// drawn on the display; the person scrolls the row with them and presses a
// tab that was out of sight (GETPAGE reads its page), then the keys take the
// row back to the first page.
TEST_F(ScreenWindowsX11, TabsOutOfTheRowAreReachedByItsArrowsAndKeys) {
  ScreenBuilder b = MainScreen();
  auto& frame = b.Figure(fkWindow, "PAGES", 20, 20, 320, 220);
  SetField(frame.Attr.RunClassName, "PageContro", "class");
  ScreenStream data("pages");
  data.WriteByte(1);  // tabs on top
  data.WriteInt16(0);
  data.WriteByte(0);  // tabs
  data.WriteInt16(12);
  for (int i = 0; i < 12; ++i) WriteObjString(data, "Onglet " + std::to_string(i));
  data.WriteByte(0);  // one row
  data.WriteByte(0);
  frame.ObjectData = data.TakeData();
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("PAGES", "VAR P: INTEGER;", "  IF COMMUT_FIG('PAGES') THEN P := GETPAGE;", main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  auto* pages = dynamic_cast<TPageControl*>(FindFigureByName(main, "PAGES"));
  ASSERT_NE(pages, nullptr);
  const unsigned long xw = X(main);
  const int32_t* page = unit.Int("P");
  ASSERT_TRUE(pages->TabsScroll()) << "twelve tabs in one row of 300 pixels";
  const TRect left = OnForm(main, pages, pages->ScrollArrowRect(false));
  const TRect right = OnForm(main, pages, pages->ScrollArrowRect(true));
  EXPECT_TRUE(RunUntil(
      [&] {
        return x11probe::CountPixels(xw, left.Left, left.Top, unsigned(left.Width()), unsigned(left.Height()),
                                     Rgb(clGrayText)) >= 4 &&
               x11probe::CountPixels(xw, right.Left, right.Top, unsigned(right.Width()), unsigned(right.Height()),
                                     Rgb(clBtnText)) >= 4;
      },
      10))
      << "the arrows are drawn, the left one greyed at the first tab";
  TPoint last{};
  Person person([&](Person& p) {
    // More presses than the row needs: the arrow does nothing past the last tab.
    for (int k = 0; k < 12; ++k) {
      x11probe::ClickAt(xw, Middle(right).x, Middle(right).y);
      Ticks(p, 3);
    }
    Ticks(p, 5);  // the row has settled: its tabs are read while only painting runs
    const TRect tab = OnForm(main, pages, pages->TabRect(11));
    last = TPoint{tab.Left + 4, Middle(tab).y};
    x11probe::ClickAt(xw, last.x, last.y);
    p.Sees("the last page, pressed on its tab", [&] { return Read(page) == 11; });
    for (int i = 0; i < 11; ++i) Person::Key("Left");
    p.Sees("the first page by the keys", [&] { return Read(page) == 0; });
    Ticks(p, 5);
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 120));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  EXPECT_GE(last.x, 20) << "the last tab was pressed inside the row";
  EXPECT_LT(last.x, left.Left);
  EXPECT_EQ(pages->FirstShownTab(), 0) << "the row followed the page back";
}

// A time picker set to 10:20:30: the person presses the minutes, then Up,
// the up-down buttons and Down; GETTEXT reads each step. The buttons show
// their arrows.
TEST_F(ScreenWindowsX11, TheTimePickerStepsTheFieldChosenByButtonsAndKeys) {
  ScreenBuilder b = MainScreen();
  auto& frame = b.Figure(fkWindow, "HEURE", 20, 20, 170, 41);
  SetField(frame.Attr.RunClassName, "DateTimePi", "class");
  frame.ObjectData = {0};  // a time picker
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("PICKER", "VAR N: INTEGER; T: STRING;",
                                    "  IF COMMUT_FIG('HEURE') THEN BEGIN\n"
                                    "    N := N + 1;\n"
                                    "    IF N = 1 THEN SETTEXT('10:20:30');\n"
                                    "    T := GETTEXT;\n"
                                    "  END;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  auto* picker = dynamic_cast<TDateTimePicker*>(FindFigureByName(main, "HEURE"));
  ASSERT_NE(picker, nullptr);
  const unsigned long xw = X(main);
  const TRect up = OnForm(main, picker, picker->UpButtonRect());
  const TRect down = OnForm(main, picker, picker->DownButtonRect());
  for (const TRect& button : {up, down})
    EXPECT_TRUE(RunUntil(
        [&] {
          return x11probe::CountPixels(xw, button.Left, button.Top, unsigned(button.Width()),
                                       unsigned(button.Height()), Rgb(clBtnText)) >= 4;
        },
        10))
        << "an arrow on each button";
  ASSERT_TRUE(RunUntil([&] { return unit.Str("T") == "10:20:30"; }, 10));
  const TPoint minutes = Middle(OnForm(main, picker, picker->FieldRect(1)));
  std::vector<std::string> shown;
  Person person([&](Person& p) {
    auto sees = [&](const char* what, const char* text) {
      if (p.Sees(what, [&] { return unit.Str("T") == text; })) shown.push_back(text);
    };
    x11probe::ClickAt(xw, minutes.x, minutes.y);
    Ticks(p, 5);
    Person::Key("Up");
    sees("Up step the minutes", "10:21:30");
    x11probe::ClickAt(xw, Middle(up).x, Middle(up).y);
    sees("the up button step them", "10:22:30");
    x11probe::ClickAt(xw, Middle(down).x, Middle(down).y);
    sees("the down button step them back", "10:21:30");
    Person::Key("Down");
    sees("Down step them back", "10:20:30");
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 120));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  EXPECT_EQ(shown, (std::vector<std::string>{"10:21:30", "10:22:30", "10:21:30", "10:20:30"}));
}

// ---- windows' states --------------------------------------------------------------------------

// A second screen beside the main one.
ScreenBuilder SecondScreen() {
  ScreenBuilder b(7, "Second");
  b.Bounds(700, 120, 1000, 320);
  b.Color(0xFFFFFF);
  return b;
}

// The second screen minimised, by the person through the window manager or
// by ALLICONIC, comes back with DISPLAY('S2'); ALLICONIC leaves the main
// screen as it is. Without a window manager a minimised window is unmapped.
TEST_F(ScreenWindowsX11, DisplayRestoresAScreenMinimisedByThePersonOrByAllIconic) {
  CycleUnit unit;
  TCustomForm* second = nullptr;
  // The second form's state, as the program's own thread reads it each cycle.
  std::atomic<int> secondState = wsNormal;
  TCustomForm* main = Screen("MESURES", MainScreen(), [&] {
    unit();
    if (second) secondState = second->WindowState();
  });
  ASSERT_NE(main, nullptr);
  second = Screen("S2", SecondScreen());
  ASSERT_NE(second, nullptr);
  // The person's request reaches the script through ASK: 1 ALLICONIC, 2 DISPLAY.
  ASSERT_NO_FATAL_FAILURE(unit.Load("STATES", "VAR ASK, DONE: INTEGER;",
                                    "  IF ASK = 1 THEN ALLICONIC;\n"
                                    "  IF ASK = 2 THEN DISPLAY('S2');\n"
                                    "  IF ASK <> 0 THEN BEGIN ASK := 0; DONE := DONE + 1; END;",
                                    main));
  int32_t* ask = unit.Int("ASK");
  const int32_t* done = unit.Int("DONE");
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  ASSERT_TRUE(Shows(second, 100, 100, Rgb(clWhite)));
  const unsigned long xs = X(second), xm = X(main);
  const bool manager = x11probe::ManagerRunning();
  auto minimised = [&] {
    const x11probe::WindowStateSeen s = x11probe::StateOf(xs);
    return !s.viewable && (!manager || s.iconic);
  };
  auto restored = [&] {
    const x11probe::WindowStateSeen s = x11probe::StateOf(xs);
    return s.viewable && !s.iconic && !s.hidden;
  };
  std::vector<TWindowState> states;  // the form's, once each change is seen
  Person person([&](Person& p) {
    auto request = [&](int32_t what) {
      const int32_t before = Read(done);
      __atomic_store_n(ask, what, __ATOMIC_RELAXED);
      p.Sees("the script take the request", [&] { return Read(done) > before; });
    };
    if (manager) {
      x11probe::Minimize(xs);
      if (p.Sees("the second screen minimised by the person", minimised)) {
        p.Sees("the form know it", [&] { return secondState == wsMinimized; });
        states.push_back(TWindowState(secondState.load()));
      }
      request(2);
      if (p.Sees("DISPLAY restore it", restored)) {
        Ticks(p, 3);
        states.push_back(TWindowState(secondState.load()));
      }
    }
    request(1);
    if (p.Sees("ALLICONIC minimise it", minimised)) {
      Ticks(p, 3);
      states.push_back(TWindowState(secondState.load()));
    }
    if (!x11probe::StateOf(xm).viewable || x11probe::StateOf(xm).iconic) p.Fault("ALLICONIC minimised the main screen");
    request(2);
    if (p.Sees("DISPLAY restore it again", restored)) {
      Ticks(p, 3);
      states.push_back(TWindowState(secondState.load()));
    }
    Ticks(p, 5);
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 120));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  std::vector<TWindowState> want{wsMinimized, wsNormal};
  if (manager) want.insert(want.begin(), {wsMinimized, wsNormal});
  EXPECT_EQ(states, want);
  EXPECT_EQ(main->WindowState(), wsNormal);
}

// ALLICONIC minimises the windows of other programs too, where a window
// manager can show them again.
TEST_F(ScreenWindowsX11, AllIconicMinimisesOtherProgramsWindows) {
  if (!x11probe::ManagerRunning()) GTEST_SKIP() << "without a window manager nothing could show them again";
  OtherWindow other;
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", MainScreen(), [&] { unit(); });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("ICONIC", "VAR ASK: INTEGER;", "  IF ASK = 1 THEN BEGIN ALLICONIC; ASK := 0; END;", main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  ASSERT_TRUE(RunUntil([&] { return x11probe::StateOf(other.Id()).viewable; }, 10));
  *unit.Int("ASK") = 1;
  EXPECT_TRUE(RunUntil([&] { return x11probe::StateOf(other.Id()).iconic; }, 10)) << "the other program's window";
  EXPECT_TRUE(x11probe::StateOf(X(main)).viewable) << "the main screen stays";
}

// A screen file whose header says "maximised" opens the form over the
// screen (through the window manager when there is one), and the form says so.
TEST_F(ScreenWindowsX11, AScreenStoredMaximisedOpensMaximised) {
  TCustomForm* main = Screen("MESURES", MainScreen());
  ASSERT_NE(main, nullptr);
  ScreenBuilder b = SecondScreen();
  b.Header().Maximized = 1;
  TCustomForm* big = Screen("GRAND", b);
  ASSERT_NE(big, nullptr);
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  CurrentForm = main;
  DisplayScreen("GRAND");
  unsigned width = 0, height = 0;
  x11probe::ScreenSize(width, height);
  const bool manager = x11probe::ManagerRunning();
  EXPECT_TRUE(RunUntil(
      [&] {
        const x11probe::WindowStateSeen s = x11probe::StateOf(X(big));
        // Under a manager its frame takes a little of the screen.
        return s.viewable && (!manager || s.maximized) && s.width + 40 >= width && s.height + 80 >= height;
      },
      20))
      << x11probe::StateOf(X(big)).width << "x" << x11probe::StateOf(X(big)).height << " on " << width << "x"
      << height;
  EXPECT_EQ(big->WindowState(), wsMaximized);
  EXPECT_GE(big->Width() + 40, int(width));
}

// ---- texts through a change of language --------------------------------------------------------

// WINMESS twice on a figure and SETTEXT on a Switch figure, then
// SETLANGUAGE(3): the hint is the second one given and the switch shows
// the script's caption, as drawn before the change.
TEST_F(ScreenWindowsX11, TextsSetAtRunTimeStayThroughAChangeOfLanguage) {
  ScreenBuilder b = MainScreen();
  SetField(b.Figure(fkSwitch, "SW", 20, 20, 220, 42).Attr.Text, "Sw", "text");
  b.Figure(fkRectangle, "VANNE", 20, 80, 120, 140);
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("LANGS", "VAR N, L: INTEGER; R1, R2, R3: BOOLEAN; S: STRING;",
                                    "  N := N + 1;\n"
                                    "  IF N = 2 THEN BEGIN\n"
                                    "    IF COMMUT_FIG('VANNE') THEN BEGIN\n"
                                    "      R1 := WINMESS('first hint'); R2 := WINMESS('second hint');\n"
                                    "    END;\n"
                                    "    IF COMMUT_FIG('SW') THEN SETTEXT('sw runtime');\n"
                                    "  END;\n"
                                    "  IF L = 1 THEN BEGIN SETLANGUAGE(3); L := 2; END;\n"
                                    "  IF L = 2 THEN IF COMMUT_FIG('VANNE') THEN BEGIN R3 := WINMESS('second hint'); L := 3; END;\n"
                                    "  IF COMMUT_FIG('SW') THEN S := GETTEXT;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  TControl* sw = FindFigureByName(main, "SW");
  TControl* valve = FindFigureByName(main, "VANNE");
  ASSERT_TRUE(sw && valve);
  const unsigned long xw = X(main);
  auto caption = [&] { return x11probe::Picture(xw, sw->Left(), sw->Top(), unsigned(sw->Width()), unsigned(sw->Height())); };
  ASSERT_TRUE(RunUntil([&] { return unit.Str("S") == "sw runtime"; }, 10));
  std::vector<uint32_t> before;
  ASSERT_TRUE(RunUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        before = caption();
        return before == caption();
      },
      10));
  *unit.Int("L") = 1;
  ASSERT_TRUE(RunUntil([&] { return *unit.Int("L") == 3; }, 10));
  EXPECT_TRUE(RunUntil([&] { return caption() == before; }, 5)) << "the switch's caption is drawn as before";
  EXPECT_EQ(unit.Str("S"), "sw runtime");
  EXPECT_EQ(valve->Hint, u"second hint");
  const auto flag = [&](const char* name) { return *reinterpret_cast<const uint8_t*>(unit.Int(name)); };
  EXPECT_EQ(flag("R1"), 1);
  EXPECT_EQ(flag("R2"), 1);
  EXPECT_EQ(flag("R3"), 0) << "the hint is that text already";
}

// ---- menu scripts ---------------------------------------------------------------------------------

// DUPLICATEFORM copies a screen with the menu script of its ".RC" file: a
// script with one END too few, or an item number beyond 16 bits, is told in
// a box under the script's name, naming the line; the menu keeps the items
// it could take, the refused one left out.
TEST_F(ScreenWindowsX11, AMenuScriptThatCannotBeReadWholeIsTold) {
  TCustomForm* main = Screen("MESURES", MainScreen());
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  const std::vector<uint8_t> screen = SecondScreen().Build();
  struct Case {
    const char* name;
    const char* script;
    const char* said;
    std::vector<int32_t> numbers;  // of the items the menu kept, depth first
  };
  const Case cases[] = {
      {"MENUA",
       "MENUA MENU\r\nBEGIN\r\n  POPUP \"Fichier\"\r\n  BEGIN\r\n    MENUITEM \"Ouvrir\", 101\r\n"
       "    MENUITEM \"Trop\", 70000\r\n    MENUITEM \"Fermer\", 102\r\n  END\r\nEND\r\n",
       "line 6: item number 70000 is not between 0 and 65535",
       {1, 101, 102}},
      {"MENUB",
       "MENUB MENU\r\nBEGIN\r\n  POPUP \"Fichier\"\r\n  BEGIN\r\n    MENUITEM \"Ouvrir\", 101\r\n"
       "  POPUP \"Aide\"\r\n  BEGIN\r\n    MENUITEM \"Apropos\", 201\r\n  END\r\nEND\r\n",
       "line 10: no END closes the menu",
       {1, 101, 1, 201}},
  };
  const InFolder inScreens(screens_.path());
  for (const Case& c : cases) {
    WriteWholeFile(screens_ / (std::string(c.name) + ".syn"), std::string(screen.begin(), screen.end()));
    WriteWholeFile(screens_ / (std::string(c.name) + ".RC"), c.script);
    TakeDialogLog();
    std::string title;
    std::vector<unsigned long> before;
    for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels()) before.push_back(w.id);
    Person person([&](Person& p) {
      x11probe::ChildWindow box;
      if (!p.Sees("a box", [&] {
            for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
              if (std::find(before.begin(), before.end(), w.id) == before.end() &&
                  !(title = x11probe::WindowTitle(w.id)).empty() && title.find(".RC") != std::string::npos) {
                box = w;
                return true;
              }
            return false;
          }))
        return;
      x11probe::MovePointerTo(box.id, static_cast<int>(box.width) / 2, static_cast<int>(box.height) / 2);
      Person::Key("Return");
    });
    CycleUnit unit;
    ASSERT_NO_FATAL_FAILURE(
        unit.Load("COPY", "", std::string("  DUPLICATEFORM('") + c.name + "', 1, 1, 700, 120);", main));
    EXPECT_EQ(person.Faults(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(title, std::string(c.name) + ".RC");
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_NE(log[0].find(c.said), std::string::npos) << log[0];
    TCustomForm* copy = FindRegisteredScreen(std::string(c.name) + "1");
    ASSERT_NE(copy, nullptr) << c.name;
    ASSERT_NE(copy->Menu(), nullptr) << c.name;
    std::vector<int32_t> numbers;
    std::function<void(TMenuItem*)> walk = [&](TMenuItem* item) {
      for (int i = 0; i < item->Count(); ++i) {
        numbers.push_back(item->Items(i)->ItemNumber);
        walk(item->Items(i));
      }
    };
    walk(copy->Menu()->Items());
    EXPECT_EQ(numbers, c.numbers) << c.name;
  }
}

}  // namespace
