// Screens on a real display as a screen author's program runs them: screen
// files written by the screen writer and loaded from disk, compiled units as
// the screens' cycles, the run time's own loop and tick, and only what the X
// server shows (and the files written) checked. A person acts from a thread
// of their own while the program runs its loops. Run under xvfb-run, with
// and without a window manager (KOV_TEST_WM); skipped without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "objects/grid/zkgrid.h"
#include "objects/registration.h"
#include "objects/common/records.h"
#include "objects/shifttrend/tcshtrend.h"
#include "objects/tests/support/curve_file.h"
#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/showmessage.h"
#include "platform/controls/stdctrls.h"
#include "platform/display/x11backend.h"
#include "platform/draw/printer.h"
#include "platform/events/messages.h"
#include "platform/system/encoding.h"
#include "platform/tests/support/spawn_self.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/x11/person.h"
#include "platform/tests/x11/x11_probe.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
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
#include "scriptlib/tests/x11/screen_x11_fixture.h"

namespace {

using namespace screenx11;

// ---- a modal screen -----------------------------------------------------------------

// A modal screen whose script writes a counter in every cycle is drawn, and
// its loop sleeps between ticks like the main loop: about one cycle per tick.
TEST_F(ScreenCyclesX11, AModalScreenCountingInEveryCycleIsSeenAndSleepsBetweenTicks) {
  TCustomForm* main = Screen("MESURES", MainScreen());
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Shows(main, 300, 300, Rgb(clWhite)));

  ScreenBuilder d(7, "Comptage");
  d.Bounds(700, 120, 1060, 280);
  d.Color(0xFFFFFF);
  SetField(d.Figure(fkText, "COMPTEUR", 20, 40, 300, 100).Attr.Text, "0", "text");
  CycleUnit counter;
  std::atomic<bool> stop = false;
  TCustomForm* dialog = nullptr;
  dialog = Screen("COMPTAGE", d, [&] {
    counter();
    if (stop) dialog->ModalResult = mrOk;
  });
  ASSERT_NE(dialog, nullptr);
  ASSERT_NO_FATAL_FAILURE(counter.Load(
      "COUNTER", "VAR N: INTEGER;",
      "  IF COMMUT_FIG('COMPTEUR') THEN BEGIN\n    N := N + 1;\n    SETTEXT(INTTOSTR(N));\n  END;", dialog));
  const int32_t* n = counter.Int("N");

  const unsigned long xw = X(dialog);
  int32_t passes = 0;
  uint64_t ticks = 0;
  Person person([&](Person& p) {
    auto text = [&] { return x11probe::Picture(xw, 20, 40, 280, 60); };
    if (p.Sees("the counter drawn in the dialog",
               [&] { return x11probe::CountPixels(xw, 20, 40, 280, 60, Rgb(clBlack)) > 10; })) {
      const std::vector<uint32_t> first = text();
      p.Sees("the counter move on the display", [&] { return text() != first; });
    }
    const int32_t n0 = Read(n);
    const uint64_t t0 = kov::WakeUpsDelivered();
    p.Sees("a hundred ticks", [&] { return kov::WakeUpsDelivered() - t0 >= 100; });
    passes = Read(n) - n0;
    ticks = kov::WakeUpsDelivered() - t0;
    stop = true;
  });
  CurrentForm = main;
  DisplayScreenModal("COMPTAGE");
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  RecordProperty("passes", passes);
  RecordProperty("ticks", static_cast<int>(ticks));
  EXPECT_GT(passes, 0);
  EXPECT_LE(passes, 2 * static_cast<int32_t>(ticks) + 10) << ticks << " ticks";
  EXPECT_EQ(CurrentForm, main);
}

// ---- trends under boxes and menus -----------------------------------------------------

// A recording trend sampling LEVEL (or the variable named) every 50 ms, in
// red, from 0 to 100 (or high), on a 320 x 200 frame.
std::vector<uint8_t> RecordingTrend(const char* pen = "LEVEL", double high = 100) {
  ScreenStream out;
  out.WriteByte(0);  // decimals
  const double low = 0;
  out.Write(&low, 8);
  out.Write(&high, 8);
  for (int32_t v : {4, 4, 1, 1, 0}) out.WriteInt32(v);  // NX, NY, NSubX, NSubY, right border
  TrendRec r;
  r.Period = "50";
  r.Pens[0] = pen;
  r.PenColors[0] = 0x0000FF;
  WriteTrendRec(out, r);
  const std::vector<uint8_t> hint(256, 0);
  out.Write(hint.data(), 256);
  return out.TakeData();
}

// While a message box or a popup menu is open, the trend of the screen
// below goes on sampling and drawing.
TEST_F(ScreenCyclesX11, ATrendKeepsSamplingUnderAMessageBoxAndAPopupMenu) {
  ScreenBuilder b = MainScreen();
  auto& frame = b.Figure(fkWindow, "TENDANCE", 10, 10, 330, 210);
  SetField(frame.Attr.RunClassName, "TCTREND", "class");
  frame.ObjectData = RecordingTrend();
  TCustomForm* main = Screen("MESURES", b);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  const unsigned long xw = X(main);
  auto trend = [&] { return x11probe::Picture(xw, 10, 10, 320, 200); };
  ASSERT_TRUE(RunUntil([&] { return x11probe::CountPixels(xw, 10, 10, 320, 200, 0xFF0000) > 5; }))
      << "the trend draws its samples";

  auto press = [](const char* key) {
    return [key](Person& p, const x11probe::ChildWindow& w) {
      (void)p;
      x11probe::MovePointerTo(w.id, static_cast<int>(w.width) / 2, static_cast<int>(w.height) / 2);
      Person::Key(key);
    };
  };
  struct Case {
    const char* what;
    std::function<void()> open;
    std::function<void(Person&, const x11probe::ChildWindow&)> close;
  };
  TPopupMenu* menu = new TPopupMenu(main);
  for (const char16_t* caption : {u"Zoom", u"Imprimer"}) {
    auto* item = new TMenuItem(menu);
    item->Caption = caption;
    menu->Items()->Add(item);
  }
  const TPoint menuAt = main->ClientToScreen(TPoint{420, 40});
  const Case cases[] = {
      {"a message box", [] { ShowMessage("Mesure en cours"); }, press("Return")},
      {"a popup menu", [&] { menu->Popup(menuAt.x, menuAt.y); }, press("Escape")},
  };
  for (const Case& c : cases) {
    std::vector<unsigned long> before;
    for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels()) before.push_back(w.id);
    auto opened = [&](x11probe::ChildWindow& out) {
      for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
        if (std::find(before.begin(), before.end(), w.id) == before.end()) {
          out = w;
          return true;
        }
      return false;
    };
    Person person([&](Person& p) {
      x11probe::ChildWindow shown;
      if (!p.Sees(c.what, [&] { return opened(shown); })) return;
      const std::vector<uint32_t> first = trend();
      p.Sees("the trend move under it", [&] { return trend() != first; });
      c.close(p, shown);
      if (!p.Sees("it closed", [&] { return !opened(shown); })) Person::Key("Escape");
    });
    c.open();
    EXPECT_EQ(person.Faults(), std::vector<std::string>{}) << c.what;
  }
}

// ---- a switch's grey state ------------------------------------------------------------

TEST_F(ScreenCyclesX11, SetCheckTwoGreysASwitchForGood) {
  ScreenBuilder b = MainScreen();
  SetField(b.Figure(fkSwitch, "MARCHE", 10, 250, 170, 272).Attr.Text, "Marche", "text");
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("SWITCH", "VAR N, G0, G50: INTEGER;",
                                    "  IF COMMUT_FIG('MARCHE') THEN BEGIN\n"
                                    "    N := N + 1;\n"
                                    "    IF N = 1 THEN BEGIN SETCHECK(2); G0 := GETCHECK; END;\n"
                                    "    IF N = 51 THEN G50 := GETCHECK;\n"
                                    "  END;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  ASSERT_TRUE(RunUntil([&] { return *unit.Int("N") > 51; }));
  EXPECT_EQ(*unit.Int("G0"), 2) << "at once";
  EXPECT_EQ(*unit.Int("G50"), 2) << "fifty cycles later";
  // The 13-pixel box beside the caption, its check mark grey.
  TControl* box = FindFigureByName(main, "MARCHE");
  ASSERT_NE(box, nullptr);
  const int bx = box->Left() + 1, by = box->Top() + (box->Height() - 13) / 2;
  EXPECT_TRUE(RunUntil([&] { return x11probe::CountPixels(X(main), bx + 2, by + 2, 9, 9, Rgb(clBtnShadow)) >= 8; }, 5));
  EXPECT_EQ(x11probe::CountPixels(X(main), bx + 2, by + 2, 9, 9, Rgb(clWindowText)), 0u);
}

// ---- clicks and drags -----------------------------------------------------------------

// Four figures a person clicks: a text counting its clicks with BUTTON, a
// drawn button counting them too, a rectangle pushing bit 0 of PB (and
// counting the cycles it is on) and one toggling bit 0 of TG.
const char kClickScript[] =
    "  IF COMMUT_FIG('TXT') THEN BEGIN\n"
    "    IF BUTTON THEN CLKO := CLKO + 1;\n"
    "    IF GETBUTTON THEN GB := 1 ELSE GB := 0;\n"
    "  END;\n"
    "  IF COMMUT_FIG('BTN') THEN IF BUTTON THEN CLKB := CLKB + 1;\n"
    "  IF COMMUT_FIG('PUSH') THEN BEGIN\n"
    "    PUSHBUTTON(PB.0, 0);\n"
    "    IF PB AND 1 = 1 THEN PBN := PBN + 1;\n"
    "  END;\n"
    "  IF COMMUT_FIG('TOGG') THEN TOGGLEBUTTON(TG.0, 0);";

// A click counts once however quick it is: pressed and released within one
// pass of the screens, it is a press in one cycle and a release in the next,
// for a drawn figure, a Button figure, PUSHBUTTON and TOGGLEBUTTON alike; a
// slow press counts as before.
TEST_F(ScreenCyclesX11, AClickWithinOneCycleCountsOnceOnEveryKindOfButton) {
  ScreenBuilder b = MainScreen();
  SetField(b.Figure(fkText, "TXT", 20, 20, 120, 50).Attr.Text, "Compter", "text");
  SetField(b.Figure(fkButton, "BTN", 140, 20, 240, 50).Attr.Text, "Bouton", "text");
  b.Figure(fkRectangle, "PUSH", 260, 20, 360, 50);
  b.Figure(fkRectangle, "TOGG", 380, 20, 480, 50);
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] {
    unit();
    MaybeLongPass();
  });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("CLICKS", "VAR CLKO, GB, CLKB, PB, PBN, TG: INTEGER;", kClickScript, main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  const int32_t *clko = unit.Int("CLKO"), *gb = unit.Int("GB"), *clkb = unit.Int("CLKB"), *pb = unit.Int("PB"),
                *pbn = unit.Int("PBN"), *tg = unit.Int("TG");

  const TPoint away = At(main, 300, 300), text = At(main, 70, 35), button = At(main, 190, 35),
               push = At(main, 310, 35), toggle = At(main, 430, 35);
  Person person([&](Person& p) {
    x11probe::MovePointer(away.x, away.y);
    Ticks(p, 5);
    for (int i = 1; i <= 4; ++i) {
      DuringALongPass(p, [&] { Person::Click(text); });
      p.Sees("the text's click counted", [&] { return Read(clko) == i && Read(gb) == 0; });
      DuringALongPass(p, [&] { Person::Click(button); });
      p.Sees("the button's click counted", [&] { return Read(clkb) == i; });
      DuringALongPass(p, [&] { Person::Click(push); });
      p.Sees("the pushed bit back off after one cycle on", [&] { return Read(pbn) == i && (Read(pb) & 1) == 0; });
      DuringALongPass(p, [&] { Person::Click(toggle); });
      p.Sees("the toggled bit flip once", [&] { return (Read(tg) & 1) == i % 2; });
    }
    // A slow press shows pressed while held and counts on its release.
    x11probe::MovePointer(text.x, text.y);
    x11probe::PressButton(1, true);
    p.Sees("the text pressed", [&] { return Read(gb) == 1; });
    Ticks(p, 30);
    x11probe::PressButton(1, false);
    p.Sees("the slow click counted", [&] { return Read(clko) == 5 && Read(gb) == 0; });
    Ticks(p, 10);
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 300));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  EXPECT_EQ(*clko, 5);
  EXPECT_EQ(*clkb, 4);
  EXPECT_EQ(*pbn, 4);
  EXPECT_EQ(*pb & 1, 0);
  EXPECT_EQ(*tg & 1, 0);
}

// A drag is the button held while the pointer moves: a click on the source,
// the pointer moved with no button held and a click on the target drop
// nothing; a press held over the move drops the value.
TEST_F(ScreenCyclesX11, AClickIsNoDragAndAHeldPressDropsItsValue) {
  ScreenBuilder b = MainScreen();
  SetField(b.Figure(fkText, "SRC", 20, 100, 120, 130).Attr.Text, "Valeur", "text");
  b.Figure(fkRectangle, "DST", 300, 100, 400, 160);
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] {
    unit();
    MaybeLongPass();
  });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("DRAGS", "VAR DROPS: INTEGER; GOT: STRING;",
                                    "  IF COMMUT_FIG('SRC') THEN DRAG('payload');\n"
                                    "  IF COMMUT_FIG('DST') THEN IF DROP THEN BEGIN\n"
                                    "    DROPS := DROPS + 1;\n"
                                    "    GOT := GETDROP;\n"
                                    "  END;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  const int32_t* drops = unit.Int("DROPS");
  const TPoint source = At(main, 70, 115), target = At(main, 350, 130);

  Person person([&](Person& p) {
    // Clicks: one within a pass, one across passes.
    for (bool quick : {true, false}) {
      if (quick) {
        DuringALongPass(p, [&] { Person::Click(source); });
      } else {
        x11probe::MovePointer(source.x, source.y);
        x11probe::PressButton(1, true);
        Ticks(p, 5);
        x11probe::PressButton(1, false);
      }
      Ticks(p, 5);
      for (int step = 1; step <= 4; ++step)
        x11probe::MovePointer(source.x + (target.x - source.x) * step / 4, source.y + (target.y - source.y) * step / 4);
      Ticks(p, 5);
      Person::Click(target);
      Ticks(p, 10);
      if (Read(drops) != 0) p.Fault(quick ? "a quick click dropped" : "a click dropped");
    }
    // A drag.
    x11probe::MovePointer(source.x, source.y);
    Ticks(p, 5);
    x11probe::PressButton(1, true);
    Ticks(p, 5);
    for (int step = 1; step <= 8; ++step)
      x11probe::MovePointer(source.x + (target.x - source.x) * step / 8, source.y + (target.y - source.y) * step / 8);
    Ticks(p, 5);
    x11probe::PressButton(1, false);
    p.Sees("the value dropped", [&] { return Read(drops) == 1; });
    Ticks(p, 10);
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 300));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  EXPECT_EQ(*drops, 1);
  EXPECT_EQ(unit.Str("GOT"), "payload");
}

// A multi-line edit figure shows a line per line with its scroll bar, and
// Return breaks the line: GETLINE reads what the person typed on a line of
// its own.
// Rows of a figure's left 60 pixels (inside a border of 4) that hold black
// text.
int TextRows(unsigned long xw, const TRect& r) {
  const std::vector<uint32_t> pic = x11probe::Picture(xw, r.Left + 4, r.Top + 4, 60, unsigned(r.Height() - 8));
  int rows = 0;
  bool inRow = false;
  for (size_t y = 0; y * 60 < pic.size(); ++y) {
    bool ink = false;
    for (size_t x = 0; x < 60; ++x) ink = ink || pic[y * 60 + x] == 0x000000;
    if (ink && !inRow) ++rows;
    inRow = ink;
  }
  return rows;
}

TEST_F(ScreenCyclesX11, AMultiLineEditShowsItsLinesAndBreaksThemOnReturn) {
  ScreenBuilder b = MainScreen();
  auto& notes = b.Figure(fkEdit, "NOTES", 20, 20, 300, 160);
  notes.Attr.MultiLine() = 1;
  notes.Attr.VScroll() = 1;
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  std::string ten = "'L1'";
  for (int i = 2; i <= 10; ++i) ten += "#13#10'L" + std::to_string(i) + "'";
  ASSERT_NO_FATAL_FAILURE(unit.Load("NOTES", "VAR DONE, HAS: INTEGER; LAST: STRING;",
                                    "  IF COMMUT_FIG('NOTES') THEN BEGIN\n"
                                    "    IF DONE = 0 THEN SETTEXT(" + ten + ");\n"
                                    "    DONE := 1;\n"
                                    "    IF GETLINE(LAST, 10) THEN HAS := 1 ELSE HAS := 0;\n"
                                    "  END;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  const unsigned long xw = X(main);
  TControl* memo = FindFigureByName(main, "NOTES");
  ASSERT_NE(memo, nullptr);
  const TRect r = memo->BoundsRect();
  auto textRows = [&] { return TextRows(xw, r); };
  EXPECT_TRUE(RunUntil([&] { return textRows() >= 5; }, 20)) << textRows() << " rows of text";
  // The scroll bar along the right edge, its arrows in the face colour.
  EXPECT_GT(x11probe::CountPixels(xw, r.Right - 12, r.Top, 8, unsigned(r.Height()), Rgb(clBtnFace)), 20u);

  const int32_t* has = unit.Int("HAS");
  const TPoint inside = At(main, 100, 40);
  Person person([&](Person& p) {
    Person::Click(inside);
    Ticks(p, 5);
    x11probe::PressKey("Control_L", true);
    Person::Key("End");
    x11probe::PressKey("Control_L", false);
    Person::Key("Return");
    x11probe::Type("zz");
    p.Sees("an eleventh line", [&] { return Read(has) == 1; });
    Ticks(p, 5);
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 120));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  EXPECT_EQ(unit.Str("LAST"), "zz");
  EXPECT_EQ(memo->Text(), u"L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nL9\r\nL10\r\nzz");
}

// ---- values a person sets and reads ---------------------------------------------------

// The object data of a horizontal slider or of a knob, both scales from -10
// to 10, every other setting 0, no linked variable, no hint.
std::vector<uint8_t> ScaleObjectData(bool slider) {
  ScreenStream out;
  if (slider) out.WriteByte('H');
  const double max = 10, min = -10;
  out.Write(&max, 8);
  out.Write(&min, 8);
  const std::vector<uint8_t> rest(slider ? 84 - 17 : 78 - 16, 0);
  out.Write(rest.data(), static_cast<int32_t>(rest.size()));
  WriteTrackRec(out, TrackRec{});
  const std::vector<uint8_t> hint(256, 0);
  out.Write(hint.data(), 256);
  return out.TakeData();
}

// A slider, a slider moved by SETTRACKBAR and a knob, each set to 5 then to
// 0, read 0: the value equals 0 and its text, shown in a text figure, is
// "0" as a text figure holding "0" shows it.
TEST_F(ScreenCyclesX11, ASliderAndAKnobSetToZeroReadZero) {
  ScreenBuilder b = MainScreen();
  const std::tuple<const char*, const char*, int> scales[] = {
      {"CURSEUR", "TSLIDER", 20}, {"PISTE", "TSLIDER", 120}, {"BOUTON", "TKNOB", 220}};
  for (const auto& [name, cls, x] : scales) {
    auto& frame = b.Figure(fkWindow, name, x, 20, x + 80, 120);
    SetField(frame.Attr.RunClassName, cls, "class");
    frame.ObjectData = ScaleObjectData(std::string(cls) == "TSLIDER");
  }
  SetField(b.Figure(fkText, "LU", 20, 200, 60, 216).Attr.Text, "?", "text");
  SetField(b.Figure(fkText, "REF", 320, 200, 360, 216).Attr.Text, "0", "text");
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("SCALES", "VAR N, ZS, ZT, ZK: INTEGER; VS, VT, VK: REAL;",
                                    "  N := N + 1;\n"
                                    "  IF N = 5 THEN BEGIN\n"
                                    "    IF COMMUT_FIG('CURSEUR') THEN BEGIN SETSLIDER(5); SETSLIDER(0); VS := GETSLIDER; END;\n"
                                    "    IF COMMUT_FIG('PISTE') THEN BEGIN SETTRACKBAR(5); SETTRACKBAR(0); VT := GETSLIDER; END;\n"
                                    "    IF COMMUT_FIG('BOUTON') THEN BEGIN SETSLIDER(5); SETSLIDER(0); VK := GETSLIDER; END;\n"
                                    "    IF VS = 0 THEN ZS := 1 ELSE ZS := 2;\n"
                                    "    IF VT = 0 THEN ZT := 1 ELSE ZT := 2;\n"
                                    "    IF VK = 0 THEN ZK := 1 ELSE ZK := 2;\n"
                                    "    IF COMMUT_FIG('LU') THEN SETTEXT(FLOATTOSTR(VS));\n"
                                    "  END;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  ASSERT_TRUE(RunUntil([&] { return *unit.Int("N") > 5; }));
  EXPECT_EQ(*unit.Int("ZS"), 1) << "the slider";
  EXPECT_EQ(*unit.Int("ZT"), 1) << "the slider through SETTRACKBAR";
  EXPECT_EQ(*unit.Int("ZK"), 1) << "the knob";
  TControl* shown = FindFigureByName(main, "LU");
  TControl* ref = FindFigureByName(main, "REF");
  ASSERT_TRUE(shown && ref);
  auto picture = [&](TControl* c) {
    return x11probe::Picture(X(main), c->Left(), c->Top(), static_cast<unsigned>(ref->Width()),
                             static_cast<unsigned>(ref->Height()));
  };
  EXPECT_TRUE(RunUntil(
      [&] {
        const std::vector<uint32_t> seen = picture(shown);
        return std::count(seen.begin(), seen.end(), 0u) > 0 && seen == picture(ref);
      },
      10))
      << "the slider's value reads " << WideToAnsi(shown->Text());
}

// The object data of an axis from low to high in 4 divisions, no
// sub-divisions, labels with no decimals right of the ticks.
std::vector<uint8_t> AxisObjectData(long double low, long double high) {
  ScreenStream out;
  const std::vector<uint8_t> hint(256, 0);
  out.Write(hint.data(), 256);
  out.Write(&high, 10);
  out.Write(&low, 10);
  out.WriteByte(1);  // side
  for (int32_t v : {4, 0, 10, 6, 0, 0}) out.WriteInt32(v);  // divisions, sub, lengths, decimals, colour
  return out.TakeData();
}

// Axis labels round as FORMATFLOAT writes a value: 2.5 with no decimals is
// "3". Two axes side by side, one from -5 to 5 (2.5 and 5 in its upper
// half) and one from -3 to 5 (3 and 5 there), show the same upper half.
TEST_F(ScreenCyclesX11, AxisLabelsRoundHalvesAsTheScriptsFormatsDo) {
  ScreenBuilder b = MainScreen();
  const std::tuple<const char*, long double, int> axes[] = {{"HALVES", -5, 20}, {"WHOLE", -3, 120}};
  for (const auto& [name, low, x] : axes) {
    auto& frame = b.Figure(fkWindow, name, x, 20, x + 60, 220);
    SetField(frame.Attr.RunClassName, "TCAXIS", "class");
    frame.ObjectData = AxisObjectData(low, 5);
  }
  TCustomForm* main = Screen("MESURES", b);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  // Above the middle label (the third of five, 0 and 1).
  auto upper = [&](int x) { return x11probe::Picture(X(main), x, 20, 60, 90); };
  EXPECT_TRUE(RunUntil(
      [&] {
        const std::vector<uint32_t> seen = upper(20);
        return std::count(seen.begin(), seen.end(), 0u) > 10 && seen == upper(120);
      },
      10))
      << "the label of 2.5 is not the label of 3";
}

// A memo given three lines by SETTEXT with carriage returns alone shows
// three rows, and GETNUMLINES and GETLINE read those rows.
TEST_F(ScreenCyclesX11, AMemosLinesAreTheRowsItShows) {
  ScreenBuilder b = MainScreen();
  auto& notes = b.Figure(fkEdit, "NOTES", 20, 20, 300, 160);
  notes.Attr.MultiLine() = 1;
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("NOTES", "VAR N, DONE: INTEGER; L0, L2: STRING;",
                                    "  IF COMMUT_FIG('NOTES') THEN BEGIN\n"
                                    "    IF DONE = 0 THEN SETTEXT('C0'#13'C1'#13'C2');\n"
                                    "    DONE := 1;\n"
                                    "    N := GETNUMLINES;\n"
                                    "    IF GETLINE(L0, 0) THEN N := N ELSE L0 := '?';\n"
                                    "    IF GETLINE(L2, 2) THEN N := N ELSE L2 := '?';\n"
                                    "  END;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  TControl* memo = FindFigureByName(main, "NOTES");
  ASSERT_NE(memo, nullptr);
  const TRect r = memo->BoundsRect();
  EXPECT_TRUE(RunUntil([&] { return TextRows(X(main), r) == 3; }, 10)) << TextRows(X(main), r) << " rows shown";
  EXPECT_EQ(*unit.Int("N"), 3);
  EXPECT_EQ(unit.Str("L0"), "C0");
  EXPECT_EQ(unit.Str("L2"), "C2");
}

// A trend's pen on a Boolean draws its ones along the top of the plot as
// well as its zeros along the bottom.
TEST_F(ScreenCyclesX11, ATrendPenOnABooleanDrawsItsOnesAndZeros) {
  ScreenBuilder b = MainScreen();
  auto& frame = b.Figure(fkWindow, "TENDANCE", 10, 10, 330, 210);
  SetField(frame.Attr.RunClassName, "TCTREND", "class");
  frame.ObjectData = RecordingTrend("RUNNING", 1);
  int cycles = 0;
  TCustomForm* main = Screen("MESURES", b, [&] { SetVarBit("RUNNING", ++cycles / 10 % 2 == 1); });
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  const unsigned long xw = X(main);
  // The plot's top and bottom quarters.
  auto red = [&](int top) { return x11probe::CountPixels(xw, 10, top, 320, 50, 0xFF0000); };
  EXPECT_TRUE(RunUntil([&] { return red(10) > 20 && red(160) > 20; }, 20))
      << red(10) << " red pixels along the top, " << red(160) << " along the bottom";
}

// A screen whose script prints its own screen, clearing its request only
// after the call: the print runs no cycle of that screen within itself, so
// one page is printed, and the program goes on cycling and drawing.
TEST_F(ScreenCyclesX11, AScreenPrintingItselfPrintsOnceAndGoesOn) {
  struct PrinterBack {
    bool recording = Printer().Records();
    ~PrinterBack() { Printer().SetMode(recording ? "record" : ""); }
  } back;
  Printer().SetMode("record");
  ScreenBuilder b = MainScreen();
  SetField(b.Figure(fkText, "COMPTEUR", 20, 40, 300, 100).Attr.Text, "0", "text");
  CycleUnit unit;
  int depth = 0, deepest = 0;
  TCustomForm* main = Screen("MESURES", b, [&] {
    // Calls nested deeper than this would never end: the test stops them.
    if (depth == 8) return;
    deepest = std::max(deepest, ++depth);
    unit();
    --depth;
  });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("SELFPRINT", "VAR N, DONE: INTEGER; REQ: BOOLEAN;",
                                    "  N := N + 1;\n"
                                    "  IF N = 10 THEN REQ := TRUE;\n"
                                    "  IF REQ THEN BEGIN\n"
                                    "    PRINTREPORT('MESURES');\n"
                                    "    REQ := FALSE;\n"
                                    "    DONE := DONE + 1;\n"
                                    "  END;\n"
                                    "  IF COMMUT_FIG('COMPTEUR') THEN SETTEXT(INTTOSTR(N));",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  const unsigned long xw = X(main);
  auto counter = [&] { return x11probe::Picture(xw, 20, 40, 280, 60); };
  ASSERT_TRUE(RunUntil([&] { return *unit.Int("N") > 10; }));
  const std::vector<uint32_t> afterPrint = counter();
  EXPECT_TRUE(RunUntil([&] { return *unit.Int("N") > 40 && counter() != afterPrint; }))
      << "the counter stands at " << *unit.Int("N");
  EXPECT_EQ(deepest, 1) << "the screen's script ran within its own print";
  EXPECT_EQ(*unit.Int("DONE"), 1);
  ASSERT_FALSE(Printer().Log().Calls.empty());
  EXPECT_EQ(Printer().Log().Calls.front().Text, "Report - MESURES");
  EXPECT_EQ(Printer().Log().Calls.back().Op, coEndDoc);
}

// An up-down grouped with an edit holding 150, read by the screen's
// generated line V := GETUPDOWN from the start (which builds it before the
// loop runs): at the first cycle after, it stands beside the edit, holds
// the edit's value to its Max of 100, and its down arrow steps the edit to
// 99.
TEST_F(ScreenCyclesX11, AnUpDownReadFromTheStartStillTakesItsEdit) {
  ScreenBuilder b = MainScreen();
  auto& frame = b.Figure(fkWindow, "PAS", 200, 20, 217, 44);
  SetField(frame.Attr.RunClassName, "TCUPDOWN", "class");
  frame.Attr.Group = 3;
  frame.Attr.BorderFlags = 1;  // the attribute word: attach to the group
  std::vector<uint8_t> data;
  {
    ScreenStream out;
    auto buffer = [&](const std::string& text) {
      std::vector<uint8_t> bytes(256, 0);
      bytes[0] = static_cast<uint8_t>(text.size());
      std::copy(text.begin(), text.end(), bytes.begin() + 1);
      out.Write(bytes.data(), 256);
    };
    buffer("Ver");
    out.WriteInt16(100);
    out.WriteInt16(0);
    buffer("Right");
    out.WriteInt32(1);
    WriteCaseRec(out, CaseRec{});
    buffer("");
    data = out.TakeData();
  }
  frame.ObjectData = data;
  auto& edit = b.Figure(fkEdit, "VALEUR", 20, 20, 100, 44);
  edit.Attr.Group = 3;
  SetField(edit.Attr.Text, "150", "text");
  for (const auto& [name, text, y] : {std::tuple("CENT", "100", 80), std::tuple("NEUF", "99", 140)})
    SetField(b.Figure(fkEdit, name, 20, y, 100, y + 24).Attr.Text, text, "text");
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  // The script's run at its loading is the screen's first cycle; the loop
  // starts after it, as Run starts it.
  ASSERT_NO_FATAL_FAILURE(unit.Load("UPDOWN", "VAR V: INTEGER;", "  IF COMMUT_FIG('PAS') THEN V := GETUPDOWN;", main));
  app_->NotYetRunning = 0;
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  TControl* updown = FindFigureByName(main, "PAS");
  TControl* value = FindFigureByName(main, "VALEUR");
  ASSERT_TRUE(updown && value);
  const unsigned long xw = X(main);
  // The left of each edit, where its text stands.
  auto text = [&](int y) { return x11probe::Picture(xw, 22, y + 2, 40, 20); };
  EXPECT_TRUE(RunUntil([&] { return text(20) == text(80); }, 10)) << "the edit never showed 100";
  EXPECT_EQ(updown->Left(), value->Left() + value->Width()) << "beside the edit";
  EXPECT_EQ(*unit.Int("V"), 100);
  const TPoint down = At(main, updown->Left() + updown->Width() / 2, updown->Top() + updown->Height() * 3 / 4);
  Person person([&](Person& p) {
    Person::Click(down);
    p.Sees("the edit stepped down to 99", [&] { return text(20) == text(140); });
    p.Sees("the up-down at 99", [&] { return Read(unit.Int("V")) == 99; });
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 60));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
}

// ---- curve files ----------------------------------------------------------------------

// A shift trend sampling LEVEL every period x 10 ms into its one curve,
// stored scrolled to scrollPos.
std::vector<uint8_t> ShiftTrend(int32_t period = 10, int32_t scrollPos = 0) {
  ShiftTrendSettings s;
  s.CurveCount = 1;
  s.VarName[0] = "LEVEL";
  s.SamplePeriod = period;
  s.ScrollPos = scrollPos;
  std::vector<uint8_t> record(256 + sizeof s, 0);  // no hint, then the settings
  std::memcpy(record.data() + 256, &s, sizeof s);
  return record;
}

ScreenBuilder& WithShiftTrend(ScreenBuilder& b, int32_t period = 10, int32_t scrollPos = 0) {
  auto& frame = b.Figure(fkWindow, "COURBES", 10, 10, 410, 260);
  SetField(frame.Attr.RunClassName, "TCSHTREND", "class");
  frame.ObjectData = ShiftTrend(period, scrollPos);
  return b;
}

TShiftTrend* TrendOn(TCustomForm* f) { return dynamic_cast<TShiftTrend*>(FindFigureByName(f, "COURBES")); }

// A program that ends a few samples after it started, long before the
// autosave, leaves its curve in its file.
TEST_F(ScreenCyclesX11, TheCurveIsWrittenWhenTheProgramEnds) {
  ScreenBuilder b = MainScreen();
  TCustomForm* main = nullptr;
  main = Screen("MESURES", WithShiftTrend(b), [&] {
    TShiftTrend* t = TrendOn(main);
    // What CLOSEAPPLI does in the main screen's cycle.
    if (t && t->Curve(1).Count() >= 5 && !TerminateRequested) {
      CurrentForm = main;
      CloseAppli();
    }
  });
  ASSERT_NE(main, nullptr);
  ASSERT_NE(TrendOn(main), nullptr);
  app_->Run();
  TShiftTrend* t = TrendOn(main);
  ASSERT_NE(t, nullptr);
  EXPECT_GE(t->Curve(1).Count(), 5);
  EXPECT_EQ(CurveFiles(), std::vector<std::string>{"MESURES_COURBES1.SAV"});
  EXPECT_EQ(FileBytes(curves_ / "MESURES_COURBES1.SAV"), CurveFileOf(t->Curve(1)));
}

// CLOSEFORM on a screen whose trend has sampled a few points leaves them in
// its curve file at once.
TEST_F(ScreenCyclesX11, TheCurveIsWrittenWhenCloseformClosesItsScreen) {
  TCustomForm* main = Screen("MESURES", MainScreen());
  ASSERT_NE(main, nullptr);
  ScreenBuilder b(7, "Courbes");
  b.Bounds(700, 120, 1130, 400);
  b.Color(0xFFFFFF);
  TCustomForm* curves = Screen("COURBES", WithShiftTrend(b));
  ASSERT_NE(curves, nullptr);
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  CurrentForm = main;
  DisplayScreen("COURBES");
  TShiftTrend* t = TrendOn(curves);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(RunUntil([&] { return t->Curve(1).Count() >= 5; }));
  CycleUnit closing;
  ASSERT_NO_FATAL_FAILURE(closing.Load("CLOSING", "VAR B: BOOLEAN;", "  B := CLOSEFORM('COURBES');", main));
  EXPECT_FALSE(curves->Visible());
  EXPECT_EQ(CurveFiles(), std::vector<std::string>{"COURBES_COURBES1.SAV"});
  EXPECT_EQ(FileBytes(curves_ / "COURBES_COURBES1.SAV"), CurveFileOf(t->Curve(1)));
}

// ---- what a person reads ---------------------------------------------------------------

std::vector<unsigned long> TopLevelIds() {
  std::vector<unsigned long> ids;
  for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels()) ids.push_back(w.id);
  return ids;
}

// A box that opens on the display (a window that was not there before):
// the person reads its title and answers it with Return.
std::string AnswerNewBox(Person& p, const std::vector<unsigned long>& before) {
  x11probe::ChildWindow box;
  std::string title;
  if (!p.Sees("a box", [&] {
        for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
          if (std::find(before.begin(), before.end(), w.id) == before.end() &&
              !(title = x11probe::WindowTitle(w.id)).empty()) {
            box = w;
            return true;
          }
        return false;
      }))
    return {};
  x11probe::MovePointerTo(box.id, static_cast<int>(box.width) / 2, static_cast<int>(box.height) / 2);
  Person::Key("Return");
  return title;
}

// Value figures write their value as the scripts' formats do: a half of the
// last decimal goes up, and a value beyond the digits a Real holds shows in
// the general form; one beyond a Double, an infinity or no number at all is
// written as FORMATFLOAT writes it, not held to a Double's end. Each is
// seen beside a text figure holding that text.
TEST_F(ScreenCyclesX11, ValueFiguresReadAsTheScriptsFormatsWriteTheirValues) {
  struct Row {
    const char* name;
    int decimals;
    const char* value;
    const char* shown;
  };
  const Row rows[] = {
      {"THREE", 0, "3", "3"},  // the two kinds of figure draw a text alike
      {"HALF", 0, "2.5", "3"},
      {"EIGHTH", 2, "0.125", "0.13"},
      {"HUGE", 0, "STRTOFLOAT('1e300')", "1E300"},
      {"BEYOND", 0, "STRTOFLOAT('1e309')", "1E309"},
      {"FAR", 2, "STRTOFLOAT('1e4000')", "1E4000"},
      {"ENDLESS", 0, "PINF", "INF"},
      {"NONUMBER", 1, "QNAN", "NAN"},
  };
  // An infinity and a quiet NaN as a Real's ten bytes, as a unit may hold them.
  std::string body =
      "  B[7] := $80; B[8] := $FF; B[9] := $7F; MOVE(B, PINF, 10);\n"
      "  B[7] := $C0; MOVE(B, QNAN, 10);\n";
  ScreenBuilder b = MainScreen();
  for (size_t i = 0; i < std::size(rows); ++i) {
    const int y = 20 + 40 * static_cast<int>(i);
    b.Figure(fkValue, rows[i].name, 20, y, 60, y + 16).Attr.Decimals = static_cast<uint8_t>(rows[i].decimals);
    SetField(b.Figure(fkText, std::string("REF") + rows[i].name, 320, y, 360, y + 16).Attr.Text, rows[i].shown,
             "text");
    body += std::string("  IF COMMUT_FIG('") + rows[i].name + "') THEN SETVALUE(" + rows[i].value + ");\n";
  }
  CycleUnit unit;
  TCustomForm* main = Screen("MESURES", b, [&] { unit(); });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("VALUES", "VAR B: ARRAY[0..9] OF BYTE; PINF, QNAN: REAL;", body, main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  for (const Row& r : rows) {
    TControl* value = FindFigureByName(main, r.name);
    TControl* text = FindFigureByName(main, std::string("REF") + r.name);
    ASSERT_TRUE(value && text) << r.name;
    // The text figure's box, at each figure's place.
    auto picture = [&](TControl* c) {
      return x11probe::Picture(X(main), c->Left(), c->Top(), static_cast<unsigned>(text->Width()),
                               static_cast<unsigned>(text->Height()));
    };
    EXPECT_TRUE(RunUntil(
        [&] {
          const std::vector<uint32_t> shown = picture(value);
          return std::count(shown.begin(), shown.end(), 0u) > 0 && shown == picture(text);
        },
        10))
        << r.name << " shows " << dynamic_cast<FExtension*>(value)->ValueText() << ", not " << r.shown;
  }
}

// A screen file a program cannot read is refused with a box that names the
// file, whichever screen is made from it: here copies made by DUPLICATEFORM,
// whose own name ("V91") is no file's.
TEST_F(ScreenCyclesX11, ABadScreenHeaderIsToldUnderTheFilesOwnName) {
  TCustomForm* main = Screen("MESURES", MainScreen());
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  ScreenBuilder good(7, "Copie");
  good.Bounds(700, 120, 900, 260);
  std::vector<uint8_t> nine = good.Build(), letter = nine;
  nine[12] = '9';
  letter[12] = 'A';
  const std::vector<uint8_t> cut(nine.begin(), nine.begin() + 100);
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    const char* said;
  };
  const Case cases[] = {
      {"V9", nine, "V9: V9.syn: unsupported version 9"},
      {"VA", letter, "VA: VA.syn: unsupported version 0"},
      {"VCUT", cut, "VCUT: VCUT.syn: "},
  };
  // DUPLICATEFORM copies the screen's file from the current folder.
  const InFolder inScreens(screens_.path());
  for (const Case& c : cases) {
    WriteWholeFile(screens_ / (std::string(c.name) + ".syn"), std::string(c.bytes.begin(), c.bytes.end()));
    TakeDialogLog();
    std::string title;
    const std::vector<unsigned long> before = TopLevelIds();
    Person person([&](Person& p) { title = AnswerNewBox(p, before); });
    CycleUnit unit;
    ASSERT_NO_FATAL_FAILURE(
        unit.Load("COPY", "", std::string("  DUPLICATEFORM('") + c.name + "', 1, 1, 700, 120);", main));
    EXPECT_EQ(person.Faults(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(title, c.name);
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(log[0].rfind(c.said, 0), 0u) << log[0];
    EXPECT_EQ(FindRegisteredScreen(std::string(c.name) + "1"), nullptr);
  }
}

// A program whose first act is loading a screen with a bad header, before it
// has any window: the box still reaches the display.
TEST(ScreenAtStartX11, TheFirstScreenLoadedTellsItsBadHeader) {
  if (const char* dir = std::getenv("KOV_FIRST_SCREEN_CHILD")) {
    ASSERT_TRUE(kov::InstallDisplayBackend());
    ClearFigureFactories();
    RegisterFigureFactories();
    TCustomForm* form = nullptr;
    EXPECT_FALSE(LoadScreenFile("V9", std::string(dir) + "/V9.syn", form));
    EXPECT_EQ(form, nullptr);
    return;
  }
  if (!kov::InstallDisplayBackend() || !x11probe::Open()) GTEST_SKIP() << "no display";
  TempDir dir;
  std::vector<uint8_t> bytes = ScreenBuilder(7, "Copie").Build();
  bytes[12] = '9';
  WriteWholeFile(dir / "V9.syn", std::string(bytes.begin(), bytes.end()));
  std::string title;
  const std::vector<unsigned long> before = TopLevelIds();
  Person person([&](Person& p) { title = AnswerNewBox(p, before); });
  EXPECT_EQ(RunSelfTest("ScreenAtStartX11.TheFirstScreenLoadedTellsItsBadHeader",
                        {"KOV_FIRST_SCREEN_CHILD=" + dir.path()}),
            0);
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  EXPECT_EQ(title, "V9");
  x11probe::Close();
}

// Sibling folders whose names differ only in case, or whose letters the
// code page cannot hold (both "???" in it), show as two names, and each line
// opens its own folder.
TEST_F(ScreenCyclesX11, TheFolderListShowsEachFolderApartUnderItsOwnName) {
  const std::pair<const char*, const char*> pairs[] = {{"DUP", "dup"}, {"\u0434\u043E\u043C", "\u043C\u0438\u0440"}};
  for (const auto& [one, other] : pairs) {
    SCOPED_TRACE(one);
    TempDir tmp;
    const std::string twins = tmp / "twins";
    std::filesystem::create_directories(twins + "/" + one + "/upper");
    std::filesystem::create_directories(twins + "/" + other + "/lower");
    // The list starts on the process's current folder.
    const InFolder inTwins(twins);
    ScreenBuilder b = MainScreen();
    SetField(b.Figure(fkListBox, "DOSSIERS", 20, 20, 420, 400).Attr.RunClassName, "DirList", "class");
    TCustomForm* main = Screen("MESURES", b);
    ASSERT_NE(main, nullptr);
    auto* list = dynamic_cast<TCustomListBox*>(FindFigureByName(main, "DOSSIERS"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
    // The lines: the ladder down to "twins" (the current folder), then its two folders.
    const int n = list->Items.Count();
    ASSERT_GE(n, 3);
    auto onForm = [&](int line) {
      const TRect r = list->ItemRect(line);
      const TPoint at = main->ScreenToClient(list->ClientToScreen(TPoint{r.Left, r.Top}));
      return TRect{at.x, at.y, at.x + r.Width(), at.y + r.Height()};
    };
    const TRect up = onForm(n - 3), first = onForm(n - 2), second = onForm(n - 1);
    const TRect whole = onForm(0);
    const unsigned long xw = X(main);
    auto picture = [&](const TRect& r, int lines = 1) {
      return x11probe::Picture(xw, r.Left, r.Top, static_cast<unsigned>(r.Width()),
                               static_cast<unsigned>(r.Height() * lines));
    };
    auto doubleClick = [&](const TRect& r) {
      x11probe::ClickAt(xw, r.Left + 40, (r.Top + r.Bottom) / 2);
      x11probe::ClickAt(xw, r.Left + 40, (r.Top + r.Bottom) / 2);
    };
    std::vector<uint32_t> intoFirst, intoSecond;
    Person person([&](Person& p) {
      if (!p.Sees("the two folders' lines", [&] { return !picture(second).empty(); })) return;
      if (picture(first) == picture(second)) p.Fault("the two folders' lines look the same");
      const std::vector<uint32_t> start = picture(whole, n);
      for (int i = 0; i < 2; ++i) {
        doubleClick(i == 0 ? first : second);
        std::vector<uint32_t>& into = i == 0 ? intoFirst : intoSecond;
        if (!p.Sees("the list move into the folder", [&] {
              into = picture(whole, n);
              return !into.empty() && into != start;
            }))
          return;
        // Settled, then back up to "twins".
        p.Sees("the list settle", [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          const std::vector<uint32_t> again = picture(whole, n);
          const bool still = again == into;
          into = again;
          return still;
        });
        doubleClick(up);
        p.Sees("the list back in twins", [&] { return picture(whole, n) != into; });
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
      }
    });
    ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 120));
    EXPECT_EQ(person.Faults(), std::vector<std::string>{});
    EXPECT_NE(intoFirst, intoSecond) << "both lines opened the same folder";
    ClearScreenList();
    ClearAnimatedFigures();
    delete main;
    Application->ProcessMessages();
  }
}

// A double-click on a CONTROL cell's button counts once in GDBCLICK, as a
// double-click on a plain cell does: its first click opened the control,
// and the second press of the pair neither counts nor opens it again.
TEST_F(ScreenCyclesX11, ADoubleClickOnAControlCellsButtonCountsOnce) {
  ScreenBuilder b = MainScreen();
  b.Figure(fkWindow, "GRILLE", 20, 20, 420, 140);
  b.Figure(fkListBox, "LISTE", 20, 300, 140, 360);
  CycleUnit unit;
  int cycles = 0;
  TCustomForm* main = Screen("MESURES", b, [&] {
    // START_SCEN in the first cycle, as a screen unit's cycle has it.
    SystemVars.START_SCEN = ++cycles == 1;
    unit();
    SystemVars.START_SCEN = 0;
  });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("GRID", "VAR N, G: INTEGER;",
                                    "  IF START_SCEN THEN BEGIN\n"
                                    "    IF COMMUT_FIG('LISTE') THEN BEGIN ADDSTRING('Un'); ADDSTRING('Deux'); END;\n"
                                    "    IF COMMUT_FIG('GRILLE') THEN BEGIN\n"
                                    "      G := CUSTOMGRID(3, 3, 1, 1);\n"
                                    "      GSETCOLWIDTH(2, 120);\n"
                                    "      GCOMMAND('CONTROL', 2, 2);\n"
                                    "      GSETCONTROL(2, 2, 'LISTE');\n"
                                    "    END;\n"
                                    "  END;\n"
                                    "  IF COMMUT_FIG('GRILLE') THEN IF GDBCLICK THEN N := N + 1;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  TZkGrid* grid = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (grid = dynamic_cast<TZkGrid*>(FindFigureByName(main, "GRILLE"))) != nullptr; }));
  auto onForm = [&](int col, int row) {
    const TRect r = grid->CellRect(col, row);
    const TPoint at = main->ScreenToClient(grid->ClientToScreen(TPoint{r.Left, r.Top}));
    return TRect{at.x, at.y, at.x + r.Width(), at.y + r.Height()};
  };
  const TRect button = onForm(2, 2), plain = onForm(1, 1);
  const int32_t* n = unit.Int("N");
  const unsigned long xw = X(main);
  int32_t afterButton = -1;
  Person person([&](Person& p) {
    // The cell made current, then the double-click on its button, the first
    // click counted before the second press comes, as a person's is.
    x11probe::ClickAt(xw, (button.Left + button.Right) / 2 - 20, (button.Top + button.Bottom) / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const TPoint at{button.Right - 8, (button.Top + button.Bottom) / 2};
    x11probe::ClickAt(xw, at.x, at.y);
    for (int i = 0; i < 30 && Read(n) < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    x11probe::ClickAt(xw, at.x, at.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    afterButton = Read(n);
    x11probe::ClickAt(xw, (plain.Left + plain.Right) / 2, (plain.Top + plain.Bottom) / 2);
    x11probe::ClickAt(xw, (plain.Left + plain.Right) / 2, (plain.Top + plain.Bottom) / 2);
    p.Sees("the plain cell's double-click counted", [&] { return Read(n) > afterButton; });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 60));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  EXPECT_EQ(afterButton, 1) << "the button's double-click";
  EXPECT_EQ(*n, 2) << "and the plain cell's";
}

// The grid's right-click dialog is GETPALETTECOLOR's: its custom colours
// are the program's shades of blue, not white ones of its own.
TEST_F(ScreenCyclesX11, TheGridsColourDialogShowsTheProgramsCustomColours) {
  ScreenBuilder b = MainScreen();
  b.Figure(fkWindow, "GRILLE", 20, 20, 420, 140);
  CycleUnit unit;
  int cycles = 0;
  TCustomForm* main = Screen("MESURES", b, [&] {
    SystemVars.START_SCEN = ++cycles == 1;
    unit();
    SystemVars.START_SCEN = 0;
  });
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(unit.Load("GRID", "VAR G: INTEGER;",
                                    "  IF START_SCEN THEN IF COMMUT_FIG('GRILLE') THEN BEGIN\n"
                                    "    G := CUSTOMGRID(3, 3, 1, 1);\n"
                                    "    GSETCELLCOLOR(1, 1, 255);\n"
                                    "  END;",
                                    main));
  ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
  TZkGrid* grid = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (grid = dynamic_cast<TZkGrid*>(FindFigureByName(main, "GRILLE"))) != nullptr; }));
  const TRect r = grid->CellRect(1, 1);
  const TPoint cell = grid->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  const std::vector<unsigned long> before = TopLevelIds();
  // Custom colours 3, 13 and 15: blue 48, 208 and 240, none a basic colour.
  const long shades[] = {0x000030, 0x0000D0, 0x0000F0};
  std::vector<unsigned> seen;
  Person person([&](Person& p) {
    Person::Click(cell);
    Ticks(p, 5);
    x11probe::MovePointer(cell.x, cell.y);
    x11probe::PressButton(3, true);
    x11probe::PressButton(3, false);
    x11probe::ChildWindow dialog;
    if (!p.Sees("the colour dialog", [&] {
          for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
            if (std::find(before.begin(), before.end(), w.id) == before.end()) {
              dialog = w;
              return true;
            }
          return false;
        }))
      return;
    p.Sees("its custom colours", [&] {
      seen.clear();
      for (long rgb : shades) seen.push_back(x11probe::CountPixels(dialog.id, 0, 0, dialog.width, dialog.height, rgb));
      return std::all_of(seen.begin(), seen.end(), [](unsigned n) { return n > 100; });
    });
    x11probe::MovePointerTo(dialog.id, static_cast<int>(dialog.width) / 2, static_cast<int>(dialog.height) / 2);
    Person::Key("Escape");
    p.Sees("the dialog closed", [&] { return TopLevelIds().size() == before.size(); });
  });
  ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 120));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  EXPECT_EQ(grid->GetCell(1, 1), u"") << "cancelled";
}

// A CONTROL cell whose list stands visible on the form from the start: on
// its first open the list shows below the cell with its items, and the
// cell keeps its text and its button, as when the list starts hidden.
TEST_F(ScreenCyclesX11, AControlCellKeepsItsTextWhileItsListShows) {
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "the list hidden at first" : "the list shown at first");
    ScreenBuilder b = MainScreen();
    b.Figure(fkWindow, "GRILLE", 20, 20, 420, 140);
    b.Figure(fkListBox, "LISTE", 20, 300, 140, 360);
    CycleUnit unit;
    int cycles = 0;
    TCustomForm* main = Screen("MESURES", b, [&] {
      SystemVars.START_SCEN = ++cycles == 1;
      unit();
      SystemVars.START_SCEN = 0;
    });
    ASSERT_NE(main, nullptr);
    ASSERT_NO_FATAL_FAILURE(unit.Load("GRID", "VAR G: INTEGER;",
                                      std::string("  IF START_SCEN THEN BEGIN\n") +
                                          "    IF COMMUT_FIG('LISTE') THEN BEGIN\n"
                                          "      ADDSTRING('Un'); ADDSTRING('Deux');\n" +
                                          (hidden ? "      HIDECONTROL;\n" : "") +
                                          "    END;\n"
                                          "    IF COMMUT_FIG('GRILLE') THEN BEGIN\n"
                                          "      G := CUSTOMGRID(3, 3, 1, 1);\n"
                                          "      GSETCOLWIDTH(2, 120);\n"
                                          "      GCOMMAND('CONTROL', 2, 2);\n"
                                          "      GSETCONTROL(2, 2, 'LISTE');\n"
                                          "      GSETTEXT(2, 2, 'Deux');\n"
                                          "    END;\n"
                                          "  END;",
                                      main));
    ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
    TZkGrid* grid = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (grid = dynamic_cast<TZkGrid*>(FindFigureByName(main, "GRILLE"))) != nullptr; }));
    const unsigned long xw = X(main);
    const TRect r = grid->CellRect(2, 2);
    const TPoint cell = main->ScreenToClient(grid->ClientToScreen(TPoint{r.Left, r.Top}));
    const TPoint button{cell.x + r.Width() - 8, cell.y + r.Height() / 2};
    auto cellPicture = [&] { return x11probe::Picture(xw, cell.x, cell.y, unsigned(r.Width()), unsigned(r.Height())); };
    // Where the list shows once opened: below the cell, over the grid.
    auto listInk = [&] { return x11probe::CountPixels(xw, cell.x, cell.y + r.Height(), 60, 30, 0x000000); };
    std::vector<uint32_t> before, during;
    Person person([&](Person& p) {
      x11probe::ClickAt(xw, cell.x + 20, button.y);
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      before = cellPicture();
      x11probe::ClickAt(xw, button.x, button.y);  // the current cell's button opens its list
      p.Sees("the list's items below the cell", [&] { return listInk() > 10; });
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      during = cellPicture();
      x11probe::ClickAt(xw, cell.x + 20, button.y);  // puts the list away
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    });
    ASSERT_TRUE(RunUntil([&] { return person.Done(); }, 60));
    EXPECT_EQ(person.Faults(), std::vector<std::string>{});
    EXPECT_GT(std::count(before.begin(), before.end(), 0u), 10) << "the cell's text";
    EXPECT_TRUE(during == before) << std::count(during.begin(), during.end(), 0u) << " black pixels in the cell";
    ClearScreenList();
    ClearAnimatedFigures();
    delete main;
    Application->ProcessMessages();
  }
}

// A curve of 150 points is drawn, whether read back from its file at the
// start or sampled since: the trend's colour shows along 150 columns. So it
// is when the screen stored the view scrolled far past those points.
TEST_F(ScreenCyclesX11, AShortCurveIsDrawn) {
  for (const int32_t stored : {0, 4200})
    for (const bool fromFile : {true, false}) {
      SCOPED_TRACE(std::string(fromFile ? "read back" : "sampled") + ", stored at " + std::to_string(stored));
      if (fromFile) {
        std::string file("\x06KOVANT", 7);
        const int32_t ringStart = 0;
        file.append(reinterpret_cast<const char*>(&ringStart), 4);
        for (int k = 0; k < 150; ++k) {
          const double x = 46000 + k / 86400.0, y = 20 + k % 40;
          const int32_t flags = 0;
          file.append(reinterpret_cast<const char*>(&x), 8).append(reinterpret_cast<const char*>(&y), 8);
          file.append(reinterpret_cast<const char*>(&flags), 4);
        }
        std::ofstream(curves_ / "MESURES_COURBES1.SAV", std::ios::binary) << file;
      }
      ScreenBuilder b = MainScreen();
      TCustomForm* main = Screen("MESURES", WithShiftTrend(b, fromFile ? 1000 : 1, stored));
      ASSERT_NE(main, nullptr);
      TShiftTrend* t = TrendOn(main);
      ASSERT_NE(t, nullptr);
      ASSERT_TRUE(Shows(main, 500, 300, Rgb(clWhite)));
      ASSERT_TRUE(RunUntil([&] { return t->Curve(1).Count() >= 150; }, 60));
      const unsigned long xw = X(main);
      // Columns the red curve crosses (the cursor line, of the same red, is one).
      auto redColumns = [&] {
        const std::vector<uint32_t> pic = x11probe::Picture(xw, 10, 10, 400, 250);
        int columns = 0;
        for (size_t x = 0; x < 400 && pic.size() == 400 * 250; ++x) {
          bool red = false;
          for (size_t y = 0; y < 250 && !red; ++y) red = pic[y * 400 + x] == 0xFF0000;
          columns += red;
        }
        return columns;
      };
      EXPECT_TRUE(RunUntil([&] { return redColumns() >= 140; }, 10))
          << redColumns() << " red columns for " << t->Curve(1).Count() << " points, scrolled to "
          << t->Settings.ScrollPos;
      ClearScreenList();
      ClearAnimatedFigures();
      delete main;
      Application->ProcessMessages();
      std::filesystem::remove_all(curves_ / "MESURES_COURBES1.SAV");
    }
}

}  // namespace
