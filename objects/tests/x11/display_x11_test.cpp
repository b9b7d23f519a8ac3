// Screen objects on a real display, as a person meets them: the pointer
// moved and pressed and the keys typed through XTest, and only what the X
// server shows is checked. Run under xvfb-run; skipped without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "objects/grid/zkgrid.h"
#include "objects/ladder/cadrelad.h"
#include "objects/trends/customtrend.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "platform/display/x11backend.h"
#include "platform/events/clipboard.h"
#include "platform/system/encoding.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

long Rgb(TColor c) {
  const TColor v = ColorToRGB(c);
  return long(v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

class ObjectsDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready_ = kov::InstallDisplayBackend() && x11probe::Open(); }
  static void TearDownTestSuite() { x11probe::Close(); }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no display";
    form_ = std::make_unique<TForm>(Application);
    form_->SetBounds(40, 40, 400, 300);
    form_->Show();
    xw_ = kov::DisplayBackend()->NativeWindow(form_->Handle());
    CurrentForm = form_.get();
  }
  void TearDown() override {
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    form_.reset();
    PumpUntil([] { return true; }, 0);
  }
  // Waits until the point of the control shows the colour.
  bool Shows(TControl* c, TPoint at, TColor color) {
    const TPoint p = form_->ScreenToClient(c->ClientToScreen(at));
    const bool ok = PumpUntil([&] { return x11probe::Pixel(xw_, p.x, p.y) == Rgb(color); }, 5);
    if (!ok) std::printf("at %d,%d: %06lx, not %06lx\n", p.x, p.y, x11probe::Pixel(xw_, p.x, p.y), Rgb(color));
    return ok;
  }
  void Press(TControl* c, TPoint at, bool down) {
    const TPoint p = c->ClientToScreen(at);
    x11probe::MovePointer(p.x, p.y);
    PumpUntil([] { return true; }, 0);
    x11probe::PressButton(1, down);
    PumpUntil([] { return true; }, 0);
  }

  // A key pressed and let go, as a person does, with the pointer where it is.
  static void Tap(const char* key, const char* held = nullptr) {
    if (held) x11probe::PressKey(held, true);
    x11probe::PressKey(key, true);
    x11probe::PressKey(key, false);
    if (held) x11probe::PressKey(held, false);
    PumpUntil([] { return true; }, 0);
  }
  // A grid on the form as the screen code makes one, editing in Unicode.
  TZkGrid* MakeGrid() {
    GridDisplayEnabled = true;
    TWinControl placeholder(nullptr);
    placeholder.SetParent(form_.get());
    placeholder.SetBounds(10, 10, 360, 120);
    auto* g = new TZkGrid(form_.get(), &placeholder, GridStartValues{3, 4, 1, 1});
    placeholder.SetParent(nullptr);
    g->UnicodeEditing = true;
    return g;
  }
  // A click in the middle of a cell, which makes it the current one.
  void ClickCell(TZkGrid* g, int col, int row) {
    const TRect r = g->CellRect(col, row);
    const TPoint p = form_->ScreenToClient(g->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
    x11probe::ClickAt(xw_, p.x, p.y);
    PumpUntil([&] { return g->Focused(); }, 5);
  }

  static inline bool ready_ = false;
  std::unique_ptr<TForm> form_;
  unsigned long xw_ = 0;
};

TEST_F(ObjectsDisplayTest, TheLadderViewerDrawsItsScrollBarsAndScrollsByThem) {
  auto* figure = new TWinControl(form_.get());
  figure->SetName("Lad");
  figure->SetParent(form_.get());
  figure->SetBounds(10, 10, 300, 200);
  CurrentFigure = figure;
  TCadreLad* v = TCadreLad::CreateInPlaceOfCurrentFigure();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->BarShown(true));
  const kov::ScrollBarLayout bar = v->BarLayout(true);
  const int x = bar.bar.Left + bar.bar.Width() / 2;
  // The track below the thumb, then the arrow's face.
  EXPECT_TRUE(Shows(v, TPoint{x, bar.lineDown.Top - 3}, clScrollBar));
  EXPECT_TRUE(Shows(v, TPoint{bar.lineUp.Left + 3, bar.lineUp.Top + 3}, clBtnFace));

  const TPoint down{x, (bar.lineDown.Top + bar.lineDown.Bottom) / 2};
  Press(v, down, true);
  Press(v, down, false);
  EXPECT_TRUE(PumpUntil([&] { return v->VPos() == 11; }, 5)) << v->VPos();

  // The thumb dragged to the middle of the track scrolls to the middle.
  const kov::ScrollBarLayout now = v->BarLayout(true);
  const int middle = (now.track.Top + now.track.Bottom) / 2;
  Press(v, TPoint{x, (now.thumb.Top + now.thumb.Bottom) / 2}, true);
  Press(v, TPoint{x, middle}, false);
  EXPECT_TRUE(PumpUntil([&] { return std::abs(v->VPos() - v->VRange() / 2) < v->VRange() / 10; }, 5)) << v->VPos();
  EXPECT_TRUE(Shows(v, TPoint{x + 3, middle}, clBtnFace));
}

TEST_F(ObjectsDisplayTest, ASubWindowPaintsItsBorderStyle) {
  struct Case {
    TBorderStyle style;
    bool ctl3D;
    TColor outer;
  };
  const Case cases[] = {{bsNoneBorder, true, clWhite}, {bsSingleBorder, false, clWindowFrame},
                        {bsSingleBorder, true, clBtnShadow}};
  int left = 10;
  for (const Case& c : cases) {
    auto* w = new TSimple(form_.get());
    w->BorderStyle = c.style;
    w->Ctl3D = c.ctl3D;
    w->Color = clWhite;
    w->SetParent(form_.get());
    w->SetBounds(left, 10, 80, 80);
    EXPECT_TRUE(Shows(w, TPoint{-w->BorderWidth(), 40}, c.outer)) << c.style << " " << c.ctl3D;
    left += 100;
  }
}

// Samples and presses change the figures in the cycle, outside any paint:
// the window shows them without being exposed again.
TEST_F(ObjectsDisplayTest, ATrendShowsEachSampleAsItIsTaken) {
  auto* placeholder = new TWinControl(form_.get());
  placeholder->SetName("Curve");
  placeholder->SetParent(form_.get());
  placeholder->SetBounds(10, 10, 300, 200);
  placeholder->FillColor = clWhite;
  placeholder->LineColor = clBlack;
  CurrentFigure = placeholder;
  SystemVars.START_SCEN = 1;
  TrendDrawingEnabled = 1;
  ASSERT_NE(CustomTrend(5, 5, 0, 0, 0, 100), 0);
  auto* t = dynamic_cast<TCustomTrend*>(CurrentFigure);
  ASSERT_NE(t, nullptr);
  const TColor pen = 0x0000FF;
  t->SetPenColor(1, pen);
  ASSERT_TRUE(Shows(t, TPoint{t->Width() / 2, t->Height() / 2}, clWhite));
  for (int column = 1; column <= 100; ++column) t->SetPoint(1, column, 50);
  const TPoint o = form_->ScreenToClient(t->ClientToScreen(TPoint{0, 0}));
  EXPECT_TRUE(PumpUntil(
      [&] { return x11probe::CountPixels(xw_, o.x, o.y, unsigned(t->Width()), unsigned(t->Height()), Rgb(pen)) >= 50; },
      5));
}

TEST_F(ObjectsDisplayTest, ADrawnButtonSetByTheScriptShowsPressedAtOnce) {
  // As the screen loader makes them: figures the run time paints itself.
  form_->NativePaint = 0;
  auto* button = new FExtension(form_.get());
  button->NativePaint = 0;
  button->SetParent(form_.get());
  button->SetObjKind(fkButton);
  button->SetBounds(20, 20, 120, 40);
  const TRect r = button->BoundsRect();
  // The window shows the button raised, as painted.
  auto drawn = [&] {
    std::vector<TColor> v;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) v.push_back(form_->Canvas()->GetPixel(x, y));
    return v;
  };
  auto shown = [&](const std::vector<TColor>& want) {
    size_t i = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (x11probe::Pixel(xw_, x, y) != Rgb(want[i++])) return false;
    return true;
  };
  ASSERT_TRUE(PumpUntil([&] { return form_->Canvas() && shown(drawn()); }, 5));
  const std::vector<TColor> raised = drawn();
  CurrentFigure = button;
  figapi::SetButton(true);
  ASSERT_TRUE(figapi::GetButton());
  const std::vector<TColor> pressed = drawn();
  ASSERT_NE(pressed, raised) << "the pressed look differs";
  EXPECT_TRUE(PumpUntil([&] { return shown(pressed); }, 5));
}

// ---- the grid's hosted list ---------------------------------------------------------------

// While a list a CONTROL cell brought is over the grid, the grid draws
// nothing; a request to paint it meanwhile (the focus coming back, a
// change of its cells) leaves its rows in sight rather than wiping them.
TEST_F(ObjectsDisplayTest, TheGridKeepsItsRowsWhileAHostedListIsShown) {
  TZkGrid* g = MakeGrid();
  // Not the current cell, which the focus shows otherwise.
  g->SetCell(2, 2, u"Diagnosis alarm");
  const TRect r = g->CellRect(2, 2);
  const TPoint o = form_->ScreenToClient(g->ClientToScreen(TPoint{r.Left, r.Top}));
  auto inked = [&] {
    return x11probe::CountPixels(xw_, o.x, o.y, unsigned(r.Width()), unsigned(r.Height()), Rgb(clBlack));
  };
  ASSERT_TRUE(PumpUntil([&] { return inked() > 20; }, 5));
  const unsigned before = inked();
  g->HostedShown = true;
  g->SetFocus();
  g->Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(g->Handle(), nullptr, FALSE); }, 5));
  EXPECT_FALSE(PumpUntil([&] { return inked() != before; }, 1)) << "the row's text is wiped";
  g->HideHostedControl();
  EXPECT_TRUE(PumpUntil([&] { return inked() > 20; }, 5));
}

// ---- the grid's wide-text cell editor -------------------------------------------------------

// Return opens the editor on the cell and Return closes it: a cell nobody
// edited keeps its text as it was, trailing blanks and line break included.
TEST_F(ObjectsDisplayTest, TheWideCellEditorLeavesAnUneditedCellAsItWas) {
  TZkGrid* g = MakeGrid();
  const std::u16string texts[] = {u"abc  ", u"one\r\ntwo"};
  g->SetCell(1, 1, texts[0]);
  g->SetCell(1, 2, texts[1]);
  g->CellChanged = false;
  for (int row : {1, 2}) {
    ClickCell(g, 1, row);
    Tap("Return");
    ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor() && g->UniEditor()->Focused(); }, 5));
    // The editor is on the cell, showing its text in the grid's line colour.
    const TRect r = g->CellRect(1, row);
    const TPoint o = form_->ScreenToClient(g->ClientToScreen(TPoint{r.Left, r.Top}));
    EXPECT_TRUE(PumpUntil([&] {
      return x11probe::CountPixels(xw_, o.x, o.y, unsigned(r.Width()), unsigned(r.Height()), Rgb(g->LineColor)) > 0;
    }, 5));
    Tap("Return");
    ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
    EXPECT_EQ(g->GetCell(1, row), texts[row - 1]);
    EXPECT_FALSE(g->CellChanged) << "row " << row;
  }
  // Edited, the blanks stay where the person left them.
  ClickCell(g, 1, 1);
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown; }, 5));
  x11probe::Type("d");
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 1), u"abc  d");
  EXPECT_TRUE(g->CellChanged);
}

// Find and Replace opened from the cell's editor act on the cell: the
// editor stays open while its dialog has the focus, and the replaced text
// is the cell's when the editor closes.
TEST_F(ObjectsDisplayTest, ReplaceAllFromTheCellEditorChangesTheCell) {
  TZkGrid* g = MakeGrid();
  g->SetCell(1, 1, u"a b a");
  g->CellChanged = false;
  ClickCell(g, 1, 1);
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor()->Focused(); }, 5));
  TInplaceEditUni* e = g->UniEditor();
  Tap("Home");  // Replace All replaces from the caret on
  Tap("r", "Control_L");
  TCustomForm* dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 0; i < Screen->FormCount() && !dialog; ++i)
      if (TCustomForm* f = Screen->Forms(i); f->Visible() && e->ReplaceDialog()->HoldsWindow(f->Handle())) dialog = f;
    return dialog != nullptr;
  }, 5)) << "no replace window";
  EXPECT_TRUE(g->EditorShown) << "opening its dialog closed the editor";
  const unsigned long dw = kov::DisplayBackend()->NativeWindow(dialog->Handle());
  // The person types what to find and what to put, field by field.
  std::vector<TEdit*> fields;
  TButton* all = nullptr;
  for (TWinControl* c : dialog->WinControls()) {
    if (auto* f = dynamic_cast<TEdit*>(c)) fields.push_back(f);
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Caption().find(u"All") != std::u16string::npos) all = b;
  }
  ASSERT_EQ(fields.size(), 2u);
  ASSERT_NE(all, nullptr);
  for (size_t i = 0; i < fields.size(); ++i) {
    x11probe::ClickAt(dw, fields[i]->Left() + 5, fields[i]->Top() + fields[i]->Height() / 2);
    PumpUntil([&] { return fields[i]->Focused(); }, 5);
    Tap("End");
    Tap("Home", "Shift_L");
    x11probe::Type(i == 0 ? "a" : "X");
    ASSERT_TRUE(PumpUntil([&] { return fields[i]->Text() == (i == 0 ? u"a" : u"X"); }, 5));
  }
  EXPECT_TRUE(g->EditorShown);
  x11probe::ClickAt(dw, all->Left() + all->Width() / 2, all->Top() + all->Height() / 2);
  ASSERT_TRUE(PumpUntil([&] { return e->CellText() == u"X b X"; }, 5)) << "the editor holds what it held";
  EXPECT_TRUE(g->EditorShown);
  EXPECT_TRUE(PumpUntil([&] { return e->Focused(); }, 5));
  x11probe::MovePointerTo(xw_, 20, 150);
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 1), u"X b X");
  EXPECT_TRUE(g->CellChanged);
}

// A line longer than the editor's 128 columns, pasted on one line, stays
// editable at its end: End goes there and what is typed goes after it.
TEST_F(ObjectsDisplayTest, TheCellEditorTypesAtTheEndOfALongPastedLine) {
  TZkGrid* g = MakeGrid();
  std::u16string digits;
  for (int i = 0; i < 300; ++i) digits += static_cast<char16_t>(u'0' + i % 10);
  ASSERT_TRUE(kov::PutClipboardText(digits, 0));
  ClickCell(g, 1, 1);
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor()->Focused(); }, 5));
  Tap("v", "Control_L");
  ASSERT_TRUE(PumpUntil([&] { return g->UniEditor()->CellText() == digits; }, 5));
  Tap("Home");
  Tap("End");
  x11probe::Type("Z");
  x11probe::Type("Y");
  EXPECT_TRUE(PumpUntil([&] { return g->UniEditor()->CellText() == digits + u"ZY"; }, 5))
      << "caret at column " << g->UniEditor()->CaretX();
  EXPECT_EQ(g->UniEditor()->CaretX(), 302);
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 1), digits + u"ZY");
}

// Select All, copy and delete in the cell editor take whole lines, tabs
// and all; a selection grown key by key from the end takes a character a key,
// a tab at once. The picture shows the selection to the line's last column.
TEST_F(ObjectsDisplayTest, TheCellEditorSelectsLinesWithTabsByCharacters) {
  TZkGrid* g = MakeGrid();
  TInplaceEditUni* e = nullptr;
  auto open = [&](int row) {
    ClickCell(g, 1, row);
    Tap("Return");
    ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor() && g->UniEditor()->Focused(); }, 5));
    e = g->UniEditor();
  };
  auto close = [&] {
    Tap("Return");
    ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  };
  auto clipboard = [] { return kov::ClipboardText(0).value_or(u""); };
  auto copied = [&](const std::u16string& want) { return PumpUntil([&] { return clipboard() == want; }, 5); };
  std::u16string tenThousand(10000, u'x');
  tenThousand[5000] = u'\t';
  g->SetCell(1, 1, u"caf\u00e9\tx  ");
  g->SetCell(1, 2, u"ab\tcdefgh");
  g->SetCell(1, 3, tenThousand);

  // Select All and Delete empty the cell.
  ASSERT_NO_FATAL_FAILURE(open(1));
  Tap("a", "Control_L");
  Tap("Delete");
  ASSERT_NO_FATAL_FAILURE(close());
  EXPECT_EQ(g->GetCell(1, 1), u"");

  // Select All shows the whole line selected, and copies all of it.
  ASSERT_NO_FATAL_FAILURE(open(2));
  Tap("a", "Control_L");
  const int32_t cw = e->CharWidth();
  // The editor scrolls to show the caret past the line's end: where the h is
  // is read as the picture is.
  EXPECT_TRUE(PumpUntil([&] {
    const TPoint h = form_->ScreenToClient(e->ClientToScreen(TPoint{e->OffsetX() + 13 * cw, 0}));
    return x11probe::CountPixels(xw_, h.x, h.y, unsigned(cw), unsigned(e->LineHeight), Rgb(clHighlight)) > 0;
  }, 5)) << "the last column, of the h, is not shown selected";
  Tap("c", "Control_L");
  EXPECT_TRUE(copied(u"ab\tcdefgh")) << "copied " << clipboard().size() << " characters";
  // Nine characters from the end, a key each.
  kov::PutClipboardText(u"", 0);
  Tap("End");
  for (int i = 0; i < 9; ++i) Tap("Left", "Shift_L");
  Tap("c", "Control_L");
  EXPECT_TRUE(copied(u"ab\tcdefgh")) << "nine keys copied " << clipboard().size() << " characters";
  // A double click selects the whole text.
  kov::PutClipboardText(u"", 0);
  Tap("Home");
  ASSERT_TRUE(PumpUntil([&] { return e->GetCaretXY().x == 0 && e->OffsetX() == 0; }, 5));
  const TPoint in = form_->ScreenToClient(e->ClientToScreen(TPoint{cw + cw / 2, e->LineHeight / 2}));
  x11probe::ClickAt(xw_, in.x, in.y);
  x11probe::ClickAt(xw_, in.x, in.y);
  Tap("c", "Control_L");
  EXPECT_TRUE(copied(u"ab\tcdefgh")) << "a double click copied " << clipboard().size() << " characters";
  Tap("Delete");
  ASSERT_NO_FATAL_FAILURE(close());
  EXPECT_EQ(g->GetCell(1, 2), u"");

  ASSERT_NO_FATAL_FAILURE(open(3));
  Tap("a", "Control_L");
  Tap("c", "Control_L");
  EXPECT_TRUE(copied(tenThousand)) << "copied " << clipboard().size() << " characters";
  Tap("Escape");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 3), tenThousand);
}

// Each edit of a cell starts with no selection: what was selected when the
// last edit ended is not replaced by the next one's typing.
TEST_F(ObjectsDisplayTest, EachCellEditStartsWithNoSelection) {
  TZkGrid* g = MakeGrid();
  ClickCell(g, 1, 2);
  x11probe::Type("abc def");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor()->CellText() == u"abc def"; }, 5));
  Tap("Left");
  Tap("Left");
  Tap("Left", "Shift_L");
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 2), u"abc def");
  Tap("Up");
  ASSERT_TRUE(PumpUntil([&] { return g->Current().Y == 1; }, 5));
  x11probe::Type("klm");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor()->CellText().size() >= 3; }, 5));
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 1), u"klm");
  // The cell shows the three letters as wide as the same text put there by
  // the script's side.
  g->SetCell(2, 1, u"klm");
  g->Invalidate();
  auto inkWidth = [&](int col) {
    const TRect r = g->CellRect(col, 1);
    const TPoint o = form_->ScreenToClient(g->ClientToScreen(TPoint{r.Left + 2, r.Top + 2}));
    const unsigned w = unsigned(r.Width() - 4), h = unsigned(r.Height() - 4);
    const std::vector<uint32_t> pic = x11probe::Picture(xw_, o.x, o.y, w, h);
    const uint32_t ground = pic[w - 1];
    int left = int(w), right = -1;
    for (size_t k = 0; k < pic.size(); ++k)
      if (pic[k] != ground) left = std::min(left, int(k % w)), right = std::max(right, int(k % w));
    return right - left + 1;
  };
  EXPECT_TRUE(PumpUntil([&] { return inkWidth(2) > 0 && std::abs(inkWidth(1) - inkWidth(2)) <= 1; }, 5))
      << "typed " << inkWidth(1) << " pixels wide, set " << inkWidth(2);
  // An edit undone, then a new one on the next cell.
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown; }, 5));
  Tap("Home", "Shift_L");
  Tap("Delete");
  Tap("z", "Control_L");
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 1), u"klm");
  Tap("Down");
  ASSERT_TRUE(PumpUntil([&] { return g->Current().Y == 2; }, 5));
  x11probe::Type("xyz");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor()->CellText().size() >= 3; }, 5));
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 2), u"xyz");
}

// Text selected with Home and Shift+End, then one click inside the selection
// without moving: the caret goes where the press was and the selection goes
// (the picture shows no selected text), so what is typed next goes in there
// instead of replacing the selection.
TEST_F(ObjectsDisplayTest, AClickInsideTheSelectionPutsTheCaretThere) {
  TZkGrid* g = MakeGrid();
  g->SetCell(1, 1, u"one two");
  ClickCell(g, 1, 1);
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor()->Focused(); }, 5));
  TInplaceEditUni* e = g->UniEditor();
  Tap("Home");
  Tap("End", "Shift_L");
  const TRect area = e->ClientRect();
  const TPoint o = form_->ScreenToClient(e->ClientToScreen(TPoint{0, 0}));
  auto selected = [&] {
    return x11probe::CountPixels(xw_, o.x, o.y, unsigned(area.Width()), unsigned(e->LineHeight), Rgb(clHighlight));
  };
  ASSERT_TRUE(PumpUntil([&] { return e->GetSelText() == u"one two" && selected() > 0; }, 5));
  ASSERT_TRUE(PumpUntil([&] { return e->OffsetX() == 0; }, 5));
  const TPoint in = form_->ScreenToClient(e->ClientToScreen(TPoint{2 * e->CharWidth(), e->LineHeight / 2}));
  x11probe::ClickAt(xw_, in.x, in.y);
  EXPECT_TRUE(PumpUntil([&] { return !e->SelAvail() && selected() == 0; }, 5)) << "the selection stays";
  EXPECT_EQ(e->GetCaretXY(), (TPoint{2, 0}));
  x11probe::Type("Q");
  ASSERT_TRUE(PumpUntil([&] { return e->CellText().size() == 8; }, 5)) << "typed over the selection";
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 1), u"onQe two");
}

// Replace (Ctrl+R) with a Find text the selection is not: the selection
// keeps its text (and, nothing found, the dialog closes). Found by Find
// Next, the selection is what Replace replaces.
TEST_F(ObjectsDisplayTest, ReplaceLeavesASelectionThatIsNotWhatItFinds) {
  TZkGrid* g = MakeGrid();
  g->SetCell(1, 1, u"abc def");
  ClickCell(g, 1, 1);
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return g->EditorShown && g->UniEditor()->Focused(); }, 5));
  TInplaceEditUni* e = g->UniEditor();
  Tap("Home");
  for (int i = 0; i < 3; ++i) Tap("Right", "Shift_L");
  ASSERT_TRUE(PumpUntil([&] { return e->GetSelText() == u"abc"; }, 5));
  // Opens the dialog, types what to find and what to put, presses a button.
  auto replaceWith = [&](const char* find, const char* with, const std::vector<std::u16string>& buttons) {
    ASSERT_TRUE(PumpUntil([&] { return e->Focused(); }, 5));
    x11probe::MovePointerTo(xw_, 20, 150);  // the keys go to the form under the pointer
    Tap("r", "Control_L");
    TCustomForm* dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      for (int i = 0; i < Screen->FormCount() && !dialog; ++i)
        if (TCustomForm* f = Screen->Forms(i); f->Visible() && e->ReplaceDialog()->HoldsWindow(f->Handle())) dialog = f;
      return dialog != nullptr;
    }, 5)) << "no replace window";
    const unsigned long dw = kov::DisplayBackend()->NativeWindow(dialog->Handle());
    std::vector<TEdit*> fields;
    for (TWinControl* c : dialog->WinControls())
      if (auto* f = dynamic_cast<TEdit*>(c)) fields.push_back(f);
    ASSERT_EQ(fields.size(), 2u);
    const char* texts[] = {find, with};
    for (size_t i = 0; i < 2; ++i) {
      x11probe::ClickAt(dw, fields[i]->Left() + 5, fields[i]->Top() + fields[i]->Height() / 2);
      PumpUntil([&] { return fields[i]->Focused(); }, 5);
      Tap("End");
      Tap("Home", "Shift_L");
      x11probe::Type(texts[i]);
      ASSERT_TRUE(PumpUntil([&] { return WideToAnsi(fields[i]->Text()) == texts[i]; }, 5));
    }
    for (const std::u16string& caption : buttons) {
      TButton* b = nullptr;
      for (TWinControl* c : dialog->WinControls())
        if (auto* button = dynamic_cast<TButton*>(c); button && button->Caption() == caption) b = button;
      ASSERT_NE(b, nullptr);
      x11probe::ClickAt(dw, b->Left() + b->Width() / 2, b->Top() + b->Height() / 2);
      PumpUntil([] { return false; }, 1);
    }
    if (dialog->Visible()) {
      x11probe::MovePointerTo(dw, 5, 5);
      Tap("Escape");
      ASSERT_TRUE(PumpUntil([&] { return !dialog->Visible(); }, 5));
    }
  };
  ASSERT_NO_FATAL_FAILURE(replaceWith("zzz", "Q", {u"&Replace"}));
  EXPECT_EQ(e->CellText(), u"abc def") << "a selection of something else was replaced";
  ASSERT_NO_FATAL_FAILURE(replaceWith("def", "Q", {u"&Find Next", u"&Replace"}));
  EXPECT_EQ(e->CellText(), u"abc Q");
  x11probe::MovePointerTo(xw_, 20, 150);
  ASSERT_TRUE(PumpUntil([&] { return e->Focused(); }, 5));
  Tap("Return");
  ASSERT_TRUE(PumpUntil([&] { return !g->EditorShown; }, 5));
  EXPECT_EQ(g->GetCell(1, 1), u"abc Q");
}

// ---- shaped forms -------------------------------------------------------------------

// A picture in mode 2 on a screen gives its form the picture's outline on
// the display: the server holds the shape, the window manager is asked for
// no frame, and the screen shows what lies below outside the outline.
TEST_F(ObjectsDisplayTest, APictureInModeTwoShapesItsFormOnTheDisplay) {
  TempDir dir;
  // 60 x 40, white key colour: a 20 x 20 block and a 30 x 10 bar.
  constexpr int kW = 60, kH = 40;
  auto inside = [](int x, int y) {
    return (x >= 5 && x < 25 && y >= 5 && y < 25) || (x >= 25 && x < 55 && y >= 28 && y < 38);
  };
  {
    std::ofstream bmp(dir / "SHAPE.Bmp", std::ios::binary);
    const int row = kW * 3;
    auto le = [&](uint32_t v, int n) { for (int i = 0; i < n; ++i) bmp.put(static_cast<char>(v >> (8 * i))); };
    bmp << "BM";
    le(54 + row * kH, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(kW, 4);
    le(kH, 4);
    le(1, 2);
    le(24, 2);
    for (int i = 0; i < 6; ++i) le(0, 4);
    for (int y = kH - 1; y >= 0; --y)
      for (int x = 0; x < kW; ++x) le(inside(x, y) ? 0x000080 : 0xFFFFFF, 3);
  }
  form_->Color = clRed;  // lies below the shaped form
  form_->Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return x11probe::Pixel(xw_, 150, 100) == 0xFF0000; }, 5));
  ScreenBuilder b(5, "Shaped");
  b.Bounds(100, 100, 400, 300).Color(0x00FFFF);
  FigureRecord& pic = b.Figure(fkBitmap, "Pic", 0, 0, kW, kH);
  SetField(pic.Attr.Text, "SHAPE", "text");
  const int32_t mode = 2;
  std::memcpy(&pic.Attr.KindBytes[10], &mode, 4);
  const std::vector<uint8_t> screen = b.Build();
  {
    std::ofstream out(dir / "SHAPED.Syn", std::ios::binary);
    out.write(reinterpret_cast<const char*>(screen.data()), static_cast<std::streamsize>(screen.size()));
  }
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  TCustomForm* f = nullptr;
  RegisterFigureFactories();  // figures of their own classes, as the program makes them
  const bool loaded = LoadScreen("SHAPED", 0, f);
  ResetScreenLoader();
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(loaded);
  std::unique_ptr<TCustomForm> owned(f);
  f->Show();
  const unsigned long xw = kov::DisplayBackend()->NativeWindow(f->Handle());
  ASSERT_TRUE(PumpUntil([&] { return x11probe::ShapeRectangles(xw).size() > 1; }, 5)) << "no shape on the server";
  EXPECT_EQ(f->Width(), kW);
  EXPECT_EQ(f->Height(), kH);
  std::vector<bool> shaped(kW * kH, false);
  for (const x11probe::ChildWindow& r : x11probe::ShapeRectangles(xw))
    for (int y = r.y; y < r.y + int(r.height); ++y)
      for (int x = r.x; x < r.x + int(r.width); ++x)
        if (x >= 0 && x < kW && y >= 0 && y < kH) shaped[y * kW + x] = true;
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) wrong += shaped[y * kW + x] != inside(x, y);
  EXPECT_EQ(wrong, 0) << "pixels where the shape and the picture's outline differ";
  EXPECT_EQ(x11probe::MotifDecorations(xw), 0) << "the window manager is asked for a frame";
  // Outside the outline the screen shows the red form below it, inside
  // the picture's blue.
  const TPoint out = f->ClientToScreen(TPoint{50, 10}), in = f->ClientToScreen(TPoint{10, 10});
  EXPECT_TRUE(PumpUntil([&] { return x11probe::ScreenPixel(out.x, out.y) == 0xFF0000; }, 5))
      << std::hex << x11probe::ScreenPixel(out.x, out.y);
  EXPECT_TRUE(PumpUntil([&] { return x11probe::ScreenPixel(in.x, in.y) == 0x000080; }, 5))
      << std::hex << x11probe::ScreenPixel(in.x, in.y);
}

}  // namespace
