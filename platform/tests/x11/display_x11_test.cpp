// The controls on a real display, as a person meets them: the pointer moved
// and pressed through XTest, and only what the X server shows is checked
// (the cursor it draws, the windows it maps, the pixels it holds). Run under
// xvfb-run; skipped without a display.
#include <gtest/gtest.h>

#include <X11/cursorfont.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <memory>

#include "platform/controls/bars.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "platform/controls/cursors.h"
#include "platform/controls/datetimepicker.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/controls/listview.h"
#include "platform/controls/pagecontrol.h"
#include "platform/controls/stdctrls.h"
#include "platform/controls/treeview.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "platform/display/x11backend.h"

namespace {

class DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ready_ = kov::InstallDisplayBackend() && x11probe::Open();
  }
  static void TearDownTestSuite() { x11probe::Close(); }

  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    Screen->SetCursor(crDefault);
    form_.reset();
    PumpUntil([] { return true; }, 0);
  }

  // A shown form at (left, top) with the given client size, once the display maps it.
  TForm* MakeForm(int left, int top, int width, int height) {
    form_ = std::make_unique<TForm>(Application);
    form_->SetBounds(left, top, width, height);
    form_->Color = clBtnFace;
    form_->Show();
    const unsigned long xw = kov::DisplayBackend()->NativeWindow(form_->Handle());
    EXPECT_TRUE(PumpUntil([&] {
      for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
        if (w.id == xw) return true;
      return false;
    }));
    return form_.get();
  }

  // Puts the pointer on a point of a control and waits until the display shows want.
  static bool PointerShows(TControl* c, TPoint at, const x11probe::CursorPicture& want) {
    const TPoint p = c->ClientToScreen(at);
    x11probe::MovePointer(p.x, p.y);
    return PumpUntil([&] { return x11probe::ShownCursor() == want; }, 5);
  }

  static inline bool ready_ = false;
  std::unique_ptr<TForm> form_;
};

// A graphic control of a given cursor.
class Spot : public TGraphicControl {
 public:
  Spot(TWinControl* parent, TRect r, TCursor c) : TGraphicControl(parent) {
    SetParent(parent);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    Cursor = c;
  }
};

TEST_F(DisplayTest, ThePointerShowsTheCursorOfWhatLiesUnderIt) {
  TForm* f = MakeForm(40, 40, 320, 200);
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  edit->SetBounds(10, 10, 120, 24);
  auto* panel = new TWinControl(f);
  panel->SetParent(f);
  panel->SetBounds(10, 60, 120, 60);
  new Spot(panel, TRect{60, 10, 100, 50}, crHandPoint);
  auto* splitter = new TSplitter(f);
  splitter->SetParent(f);
  splitter->SetBounds(150, 10, 5, 150);
  auto* topSplitter = new TSplitter(f);
  topSplitter->Align = alTop;
  topSplitter->SetParent(f);
  topSplitter->SetBounds(170, 100, 100, 5);

  const struct {
    TControl* control;
    TPoint at;
    unsigned shape;
  } cases[] = {
      {edit, {20, 10}, XC_xterm},
      {panel, {10, 10}, XC_left_ptr},
      {panel, {70, 20}, XC_hand2},
      {splitter, {2, 70}, XC_sb_h_double_arrow},
      {topSplitter, {50, 2}, XC_sb_v_double_arrow},
      {f, {300, 180}, XC_left_ptr},
  };
  for (const auto& c : cases) {
    const x11probe::CursorPicture want = x11probe::FontCursor(c.shape);
    EXPECT_TRUE(PointerShows(c.control, c.at, want)) << c.control->ClassName() << " at " << c.at.x << ", " << c.at.y;
  }
}

TEST_F(DisplayTest, TheWaitCursorShowsAtOnceEvenWhileNoInputIsRead) {
  TForm* f = MakeForm(40, 40, 200, 120);
  const x11probe::CursorPicture arrow = x11probe::FontCursor(XC_left_ptr),
                                watch = x11probe::FontCursor(XC_watch);
  ASSERT_TRUE(PointerShows(f, TPoint{50, 50}, arrow));
  // Long work: nothing pumps between the change and the look.
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(x11probe::ShownCursor(), watch);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(x11probe::ShownCursor(), arrow);
}

TEST_F(DisplayTest, AProgramCursorShowsItsOwnPicture) {
  auto picture = std::make_shared<CursorImage>();
  picture->Image.width = 4;
  picture->Image.height = 3;
  picture->Image.hasAlpha = true;
  // Opaque red, green and blue rows, the middle one half transparent at its end.
  picture->Image.pixels = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00,
                           0xFF00FF00, 0x80008000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x00000000};
  picture->HotSpot = TPoint{1, 2};
  SetScreenCursor(1, picture);
  TForm* f = MakeForm(40, 40, 200, 120);
  new Spot(f, TRect{20, 20, 80, 80}, 1);
  x11probe::CursorPicture want;
  want.width = 4;
  want.height = 3;
  want.xhot = 1;
  want.yhot = 2;
  want.pixels = picture->Image.pixels;
  EXPECT_TRUE(PointerShows(f, TPoint{40, 40}, want));
  SetScreenCursor(1, nullptr);
  // Without its picture a number shows the arrow.
  EXPECT_TRUE(PointerShows(f, TPoint{41, 41}, x11probe::FontCursor(XC_left_ptr)));
}

TEST_F(DisplayTest, ADragShowsTheDragCursorOverATargetThatTakesItAndNoDropElsewhere) {
  TForm* f = MakeForm(40, 40, 300, 150);
  auto* source = new TWinControl(f);
  source->SetParent(f);
  source->SetBounds(10, 10, 80, 80);
  source->DragMode = dmAutomatic;
  auto* target = new TWinControl(f);
  target->SetParent(f);
  target->SetBounds(200, 10, 80, 80);
  target->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
  const x11probe::CursorPicture arrow = x11probe::FontCursor(XC_left_ptr), noDrop = x11probe::FontCursor(XC_circle),
                                drag = x11probe::FontCursor(XC_dotbox);

  ASSERT_TRUE(PointerShows(source, TPoint{40, 40}, arrow));
  x11probe::PressButton(1, true);
  EXPECT_TRUE(PointerShows(f, TPoint{140, 50}, noDrop));
  EXPECT_TRUE(PointerShows(target, TPoint{40, 40}, drag));
  x11probe::PressButton(1, false);
  EXPECT_TRUE(PumpUntil([&] { return x11probe::ShownCursor() == arrow; }, 5));
}

// A windowed control of one colour, placed in its parent.
TWinControl* Panel(TWinControl* parent, TRect r, TColor color, TAlign align = alNone) {
  auto* p = new TWinControl(parent);
  p->Color = color;
  p->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  p->Align = align;
  p->SetParent(parent);
  return p;
}

constexpr TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF, kBlack = 0;

// The mapped top-level window at a screen rectangle, or 0.
unsigned long WindowAt(const TRect& r) {
  for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
    if (w.x == r.Left && w.y == r.Top && int(w.width) == r.Width() && int(w.height) == r.Height()) return w.id;
  return 0;
}

// 0xRRGGBB of a colour as the display shows it.
long Rgb(TColor c) {
  const TColor v = ColorToRGB(c);
  return long(v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

// Waits until every point of the window shows its colour.
bool Shows(unsigned long window, std::initializer_list<std::pair<TPoint, TColor>> points) {
  return PumpUntil(
      [&] {
        for (const auto& [p, c] : points)
          if (x11probe::Pixel(window, p.x, p.y) != Rgb(c)) return false;
        return true;
      },
      5);
}

TEST_F(DisplayTest, AResizedFormLaysItsControlsOutByAlignmentAndAnchors) {
  TForm* f = MakeForm(40, 40, 300, 200);
  Panel(f, TRect{0, 0, 10, 30}, kRed, alTop);
  Panel(f, TRect{0, 0, 10, 20}, kGreen, alBottom);
  Panel(f, TRect{0, 0, 50, 10}, kBlue, alLeft);
  Panel(f, TRect{0, 0, 10, 10}, kYellow, alClient);
  TWinControl* corner = Panel(f, TRect{250, 150, 270, 170}, kBlack);
  corner->Anchors = akRight | akBottom;
  const unsigned long xw = kov::DisplayBackend()->NativeWindow(f->Handle());
  EXPECT_TRUE(Shows(xw, {{{280, 5}, kRed}, {{280, 195}, kGreen}, {{20, 100}, kBlue}, {{200, 100}, kYellow},
                         {{260, 160}, kBlack}}));

  x11probe::ResizeWindow(xw, 400, 260);
  EXPECT_TRUE(Shows(xw, {{{380, 5}, kRed},
                         {{380, 255}, kGreen},
                         {{20, 200}, kBlue},
                         {{300, 200}, kYellow},
                         {{360, 220}, kBlack},
                         {{260, 160}, kYellow}}));
  EXPECT_EQ(f->ClientWidth(), 400);
}

TEST_F(DisplayTest, DraggingASplitterResizesItsNeighboursWithinTheirMinimumSizes) {
  TForm* f = MakeForm(40, 40, 400, 150);
  Panel(f, TRect{0, 0, 100, 10}, kBlue, alLeft);
  auto* splitter = new TSplitter(f);
  splitter->SetBounds(100, 0, 5, 150);
  splitter->Color = kBlack;
  splitter->MinSize = 30;
  splitter->SetParent(f);
  Panel(f, TRect{0, 0, 10, 10}, kYellow, alClient);
  const unsigned long xw = kov::DisplayBackend()->NativeWindow(f->Handle());
  ASSERT_TRUE(Shows(xw, {{{95, 75}, kBlue}, {{102, 75}, kBlack}, {{110, 75}, kYellow}}));

  auto drag = [&](int fromX, int toX) {
    const TPoint from = f->ClientToScreen(TPoint{fromX, 75});
    x11probe::MovePointer(from.x, from.y);
    PumpUntil([] { return true; }, 0);
    x11probe::PressButton(1, true);
    for (int x = fromX; std::abs(toX - x) > 10; x += toX > fromX ? 10 : -10) {
      x11probe::MovePointer(from.x + x - fromX, from.y);
      PumpUntil([] { return true; }, 0);
    }
    x11probe::MovePointer(from.x + toX - fromX, from.y);
    PumpUntil([] { return true; }, 0);
    x11probe::PressButton(1, false);
  };
  drag(102, 202);
  EXPECT_TRUE(Shows(xw, {{{195, 75}, kBlue}, {{202, 75}, kBlack}, {{210, 75}, kYellow}}));
  // Past the far side the neighbour stops where the client keeps its minimum.
  drag(202, 392);
  EXPECT_TRUE(Shows(xw, {{{360, 75}, kBlue}, {{367, 75}, kBlack}, {{375, 75}, kYellow}}));
  // Nor below its own.
  drag(367, 5);
  EXPECT_TRUE(Shows(xw, {{{25, 75}, kBlue}, {{32, 75}, kBlack}, {{40, 75}, kYellow}}));
}

TEST_F(DisplayTest, ListViewsAndTreesShowTheirBorderStyleAndLook) {
  TForm* f = MakeForm(40, 40, 440, 200);
  struct Case {
    bool tree;
    TBorderStyle style;
    bool ctl3D;
    TColor outer, inner;  // the border's first two columns
  };
  const Case cases[] = {
      {false, bsNoneBorder, true, clWindow, clWindow},       {false, bsSingleBorder, false, clWindowFrame, clWindow},
      {false, bsSingleBorder, true, clBtnShadow, cl3DDkShadow}, {true, bsNoneBorder, false, clWindow, clWindow},
      {true, bsSingleBorder, false, clWindowFrame, clWindow},  {true, bsSingleBorder, true, clBtnShadow, cl3DDkShadow},
  };
  const unsigned long xw = kov::DisplayBackend()->NativeWindow(f->Handle());
  int x = 10;
  for (const Case& c : cases) {
    TWinControl* view = nullptr;
    if (c.tree) {
      auto* t = new TTreeView(f);
      t->BorderStyle = c.style;
      t->Ctl3D = c.ctl3D;
      view = t;
    } else {
      auto* l = new TListView(f);
      l->BorderStyle = c.style;
      l->Ctl3D = c.ctl3D;
      view = l;
    }
    view->Color = clWindow;
    view->SetParent(f);
    view->SetBounds(x, 10, 60, 150);
    EXPECT_TRUE(Shows(xw, {{{x, 120}, c.outer}, {{x + 1, 120}, c.inner}, {{x + 30, 120}, clWindow}}))
        << (c.tree ? "tree" : "list view") << " border " << c.style << " 3-D " << c.ctl3D;
    x += 70;
  }
}

TEST_F(DisplayTest, WithScrollOppositeTheRowOfTheTabChosenTouchesTheSheets) {
  TForm* f = MakeForm(40, 40, 260, 260);
  auto* pc = new TPageControl(f);
  pc->SetParent(f);
  pc->SetBounds(10, 10, 200, 220);
  pc->SetMultiLine(true);
  pc->ScrollOpposite = true;
  for (int i = 1; i <= 9; ++i) {
    auto* sheet = new TTabSheet(f);
    sheet->Color = kYellow;
    sheet->SetText(u"Tab number " + std::u16string(1, char16_t(u'0' + i)));
    sheet->SetPageControl(pc);
  }
  pc->Relayout();
  const unsigned long xw = kov::DisplayBackend()->NativeWindow(f->Handle());
  ASSERT_GT(pc->TabRect(8).Top, pc->TabRect(0).Top) << "the tabs need several rows";
  for (int tab : {8, 0, 4}) {
    const TRect before = pc->TabRect(tab);
    const TPoint at = pc->ClientToScreen(TPoint{(before.Left + before.Right) / 2, (before.Top + before.Bottom) / 2});
    x11probe::MovePointer(at.x, at.y);
    x11probe::PressButton(1, true);
    x11probe::PressButton(1, false);
    ASSERT_TRUE(PumpUntil([&] { return pc->ActivePageIndex() == tab; }));
    // The sheet lies right under the tab's row, wherever the row went.
    const TRect now = pc->TabRect(tab);
    const TPoint under = f->ScreenToClient(pc->ClientToScreen(TPoint{(now.Left + now.Right) / 2, now.Bottom + 4}));
    EXPECT_TRUE(Shows(xw, {{under, kYellow}})) << "tab " << tab;
  }
}

// A drawn figure as the screen run time has them: it paints only while its
// parent shows, so a hidden sheet's paint leaves it out.
class ShownOnlySpot : public TGraphicControl {
 public:
  ShownOnlySpot(TWinControl* parent, TRect r) : TGraphicControl(parent) {
    SetParent(parent);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
  void Paint() override {
    if (!Parent()->Showing()) return;
    Canvas()->Brush.Color = kRed;
    Canvas()->FillRect(TRect{0, 0, Width(), Height()});
  }
};

TEST_F(DisplayTest, ASheetShownByItsTabPaintsWhatItHoldsWithoutAnotherClick) {
  TForm* f = MakeForm(40, 40, 260, 200);
  auto* pc = new TPageControl(f);
  pc->SetParent(f);
  pc->SetBounds(10, 10, 220, 170);
  TTabSheet* sheets[2];
  for (TTabSheet*& s : sheets) {
    s = new TTabSheet(f);
    s->Color = kYellow;
    s->SetText(u"Page");
    s->SetPageControl(pc);
  }
  // On the second sheet: a drawn spot, and a panel holding another one.
  new ShownOnlySpot(sheets[1], TRect{10, 10, 40, 40});
  TWinControl* panel = Panel(sheets[1], TRect{60, 10, 120, 70}, kBlue);
  new ShownOnlySpot(panel, TRect{10, 10, 30, 30});
  const unsigned long xw = kov::DisplayBackend()->NativeWindow(f->Handle());
  const TPoint spot = f->ScreenToClient(sheets[1]->ClientToScreen(TPoint{25, 25}));
  const TPoint inPanel = f->ScreenToClient(panel->ClientToScreen(TPoint{20, 20}));
  const TPoint besidePanel = f->ScreenToClient(panel->ClientToScreen(TPoint{45, 45}));
  ASSERT_TRUE(Shows(xw, {{spot, kYellow}}));  // the first sheet, painted with the second hidden

  const TRect tab = pc->TabRect(1);
  const TPoint at = pc->ClientToScreen(TPoint{(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2});
  x11probe::MovePointer(at.x, at.y);
  x11probe::PressButton(1, true);
  x11probe::PressButton(1, false);
  ASSERT_TRUE(PumpUntil([&] { return pc->ActivePageIndex() == 1; }));
  EXPECT_TRUE(Shows(xw, {{spot, kRed}, {inPanel, kRed}, {besidePanel, kBlue}}));
}

TEST_F(DisplayTest, WhatIsDrawnOutsideAPaintShowsWithoutTheWindowBeingExposedAgain) {
  TForm* f = MakeForm(40, 40, 260, 200);
  auto* spot = new Spot(f, TRect{10, 10, 60, 60}, crDefault);
  TWinControl* panel = Panel(f, TRect{100, 10, 200, 110}, kBlue);
  const unsigned long xw = kov::DisplayBackend()->NativeWindow(f->Handle());
  ASSERT_TRUE(Shows(xw, {{{30, 30}, clBtnFace}, {{150, 60}, kBlue}, {{210, 160}, clBtnFace}}));
  // Drawn straight on the canvases between two paints, as a trend's sample,
  // a script or a pressed figure does: the form's own, a drawn control's
  // (on its parent's surface) and a windowed child's.
  const struct {
    TControl* control;
    TRect r;
    TColor color;
  } cases[] = {{f, {200, 150, 220, 170}, kRed}, {spot, {5, 5, 20, 20}, kGreen}, {panel, {40, 40, 60, 60}, kBlack}};
  for (const auto& c : cases) {
    ASSERT_NE(c.control->Canvas(), nullptr) << c.control->ClassName();
    TCanvas& cv = *c.control->Canvas();
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = c.color;
    cv.FillRect(c.r);
  }
  f->Canvas()->Font.Color = kBlue;
  f->Canvas()->Brush.Style = bsClear;
  f->Canvas()->TextOut(20, 150, "Trend");
  EXPECT_TRUE(Shows(xw, {{{210, 160}, kRed}, {{22, 22}, kGreen}, {{150, 60}, kBlack}, {{95, 60}, clBtnFace}}));
  EXPECT_TRUE(PumpUntil([&] { return x11probe::CountPixels(xw, 15, 145, 80, 30, Rgb(kBlue)) > 10; }, 5));
}

// A loop kept busy never waits: each of its passes runs a cycle that takes
// longer than a frame and invalidates a figure again, and a tick is always
// due. Its windows must still show their paints.
TEST_F(DisplayTest, ALoopThatNeverWaitsStillShowsWhatItPaints) {
  TForm* f = MakeForm(40, 40, 260, 200);
  const unsigned long xw = kov::DisplayBackend()->NativeWindow(f->Handle());
  ASSERT_TRUE(Shows(xw, {{{30, 30}, clBtnFace}}));
  auto* spot = new ShownOnlySpot(f, TRect{10, 10, 60, 60});
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    MSG m;
    if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
      continue;
    }
    spot->Invalidate();
    const auto cycleEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < cycleEnd) {
    }
    PostMessage(f->Handle(), WM_NULL, 0, 0);
    shown = x11probe::Pixel(xw, 30, 30) == Rgb(kRed);
  }
  EXPECT_TRUE(shown);
}

// What a person does in a modal window while the program waits in it: on
// another thread, once a new window of that width shows, the pointer goes
// over it and the keys are typed.
class Typist {
 public:
  Typist(unsigned width, std::vector<const char*> keys) {
    const size_t before = x11probe::ViewableTopLevels().size();
    thread_ = std::thread([=, this] {
      for (int i = 0; i < 1000 && !seen_; ++i) {
        const auto wins = x11probe::ViewableTopLevels();
        if (wins.size() > before)
          for (const auto& w : wins)
            if (w.width == width) {
              seen_ = true;
              x11probe::MovePointer(w.x + int(w.width) / 2, w.y + 10);
            }
        if (!seen_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      for (const char* k : keys) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        x11probe::PressKey(k, true);
        x11probe::PressKey(k, false);
      }
    });
  }
  // The window was seen.
  bool Done() {
    thread_.join();
    return seen_;
  }

 private:
  std::thread thread_;
  std::atomic<bool> seen_ = false;
};

TEST_F(DisplayTest, ThePictureChooserListsThePicturesAndAnswersTheChoiceOrCancel) {
  MakeForm(40, 40, 200, 100);
  TempDir dir;
  for (const char* name : {"b.PNG", "a.bmp", "notes.txt"}) std::ofstream(dir / name) << "x";
  TOpenPictureDialog d;
  d.Title = "Image";
  d.Filter = "Images |*.BMP;*.PNG";
  d.InitialDir = dir.path();
  {
    // The text file is not listed: the third step down stays on the second picture.
    Typist person(340, {"Down", "Down", "Down", "Return"});
    EXPECT_TRUE(d.Execute());
    EXPECT_TRUE(person.Done()) << "no dialog window";
    EXPECT_EQ(d.FileName, ExpandFileName(dir / "b.PNG"));
  }
  {
    Typist person(340, {"Up", "Escape"});
    EXPECT_FALSE(d.Execute());
    EXPECT_TRUE(person.Done());
    EXPECT_EQ(d.FileName, ExpandFileName(dir / "b.PNG"));
  }
}

class PickerTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    TForm* f = MakeForm(60, 60, 320, 260);
    picker_ = new TDateTimePicker(f);
    picker_->SetParent(f);
    picker_->SetBounds(10, 10, 160, 22);
    picker_->SetDate(EncodeDateTime(2026, 3, 10, 0, 0, 0, 0));
  }
  // Presses and lets go at a point of the picker (its calendar lies below it).
  void Click(TPoint at) {
    const TPoint p = picker_->ClientToScreen(at);
    x11probe::MovePointer(p.x, p.y);
    x11probe::PressButton(1, true);
    x11probe::PressButton(1, false);
  }
  void Key(const char* name) {
    x11probe::PressKey(name, true);
    x11probe::PressKey(name, false);
  }
  // Opens the calendar with the button; its window on the display (0 when none).
  unsigned long Open() {
    Click(TPoint{picker_->Width() - 5, 10});
    PumpUntil([&] { return picker_->DroppedDown() && CalendarWindow(); });
    return CalendarWindow();
  }
  unsigned long CalendarWindow() const {
    const TRect cr = picker_->CalendarRect();
    const TPoint at = picker_->ClientToScreen(TPoint{cr.Left, cr.Top});
    return cr.Height() > 0 ? WindowAt(TRect{at.x, at.y, at.x + cr.Width(), at.y + cr.Height()}) : 0;
  }
  // The centre of the calendar's cell of a day of the month shown.
  TPoint DayCell(int day) const {
    const TRect cr = picker_->CalendarRect();
    const TDateTime want = EncodeDateTime(2026, 3, day, 0, 0, 0, 0);
    for (int y = cr.Top; y < cr.Bottom; y += 2)
      for (int x = cr.Left; x < cr.Right; x += 2)
        if (picker_->CalendarDateAt(TPoint{x, y}) == want)
          return TPoint{x + TDateTimePicker::kCellWidth / 2 - 1, y + TDateTimePicker::kCellHeight / 2 - 1};
    return TPoint{-1, -1};
  }
  bool Closed() {
    return PumpUntil([&] { return !picker_->DroppedDown() && !CalendarWindow(); }, 5);
  }
  TDateTimePicker* picker_ = nullptr;
};

TEST_F(PickerTest, TheCalendarDropsDownInAWindowOfItsOwnAndAClickOnADayChoosesIt) {
  const unsigned long calendar = Open();
  ASSERT_NE(calendar, 0u) << "no calendar window below the picker";
  // The chosen day is marked in the window the display shows.
  const TRect cr = picker_->CalendarRect();
  const TPoint marked = DayCell(10);
  EXPECT_TRUE(PumpUntil([&] { return x11probe::Pixel(calendar, marked.x - cr.Left - 8, marked.y - cr.Top) == Rgb(clHighlight); }));
  Click(DayCell(20));
  EXPECT_TRUE(Closed());
  EXPECT_EQ(picker_->Date(), EncodeDateTime(2026, 3, 20, 0, 0, 0, 0));
}

TEST_F(PickerTest, EscapeAndAClickOutsideCloseTheCalendarWithoutAChoice) {
  ASSERT_NE(Open(), 0u);
  Key("Escape");
  EXPECT_TRUE(Closed());
  ASSERT_NE(Open(), 0u);
  Click(TPoint{280, 200});  // on the form, away from picker and calendar
  EXPECT_TRUE(Closed());
  EXPECT_EQ(picker_->Date(), EncodeDateTime(2026, 3, 10, 0, 0, 0, 0));
}

TEST_F(PickerTest, TheArrowKeysMoveTheDateAndReturnKeepsIt) {
  ASSERT_NE(Open(), 0u);
  Key("Right");
  Key("Down");
  PumpUntil([&] { return picker_->Date() == EncodeDateTime(2026, 3, 18, 0, 0, 0, 0); }, 5);
  Key("Return");
  EXPECT_TRUE(Closed());
  EXPECT_EQ(picker_->Date(), EncodeDateTime(2026, 3, 18, 0, 0, 0, 0));
}

}  // namespace
