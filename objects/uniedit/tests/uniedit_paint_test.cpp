// Painting with the box font (every character an 8 x 16 cell, its glyph a
// 7 x 16 box, a space no box): the runs around a selection, the fill of the
// rest of each row, the margin line and the white-space marks.
#include <gtest/gtest.h>

#include <functional>

#include "objects/uniedit/uniedit.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/events/messages.h"
#include "support/editor_fixture.h"

namespace {

const TColor kText = RGB(0, 0, 0), kFill = RGB(255, 255, 255), kSelText = RGB(255, 255, 0),
             kSelFill = RGB(0, 0, 255), kMargin = RGB(255, 0, 0);

class EditorPaint : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ed_->BorderStyle = bsNoneBorder;
    ed_->Font.Name = kTestBoxFontName;
    ed_->Font.SetHeight(16);
    ed_->FontChanged();
    ed_->SetBounds(0, 0, 400, 160);
    ed_->SetFillColor(kFill);
    ed_->SetLineColor(kText);
    ed_->SelectionColors.SetBackground(kSelFill);
    ed_->SelectionColors.SetForeground(kSelText);
    ed_->MarginColor = kMargin;
    ed_->RightMargin = 30;  // x = 240
    surface.SetSize(400, 160);
  }
  void Paint() {
    surface.Canvas().Brush.Color = RGB(0, 255, 0);
    surface.Canvas().FillRect(TRect{0, 0, 400, 160});
    TCanvas* old = ed_->Canvas();
    ed_->SetCanvas(&surface.Canvas());
    ed_->PaintWindow();
    ed_->SetCanvas(old);
  }
  TColor Pixel(int x, int y) { return surface.Canvas().GetPixel(x, y); }
  struct Spot {
    int x, y;
    TColor colour;
  };
  void Expect(std::initializer_list<Spot> spots) {
    for (const Spot& s : spots) EXPECT_EQ(Pixel(s.x, s.y), s.colour) << s.x << "," << s.y;
  }

  TBitmap surface;
};

TEST_F(EditorPaint, ASelectionAcrossLinesIsPaintedInItsColoursToTheRowEnds) {
  Load(u"abc\r\ndefg\r\nhi");
  ed_->SetBlockBegin({1, 0});
  ed_->SetBlockEnd({2, 2});
  Paint();
  Expect({
      {3, 8, kText},       {7, 8, kFill},        // a, and the gap after its box
      {11, 8, kSelText},   {15, 8, kSelFill},    // b selected
      {19, 8, kSelText},   {100, 8, kSelFill},   // c, and the row on: the selection goes on
      {240, 8, kMargin},   {241, 8, kSelFill},   //
      {3, 24, kSelText},   {27, 24, kSelText},   {35, 24, kSelFill},  // defg whole
      {3, 40, kSelText},   {11, 40, kSelText},   {16, 40, kFill},     // hi, the selection ends
      {100, 40, kFill},    {240, 40, kMargin},                         //
      {100, 100, kFill},   {240, 159, kMargin},  {239, 159, kFill},   // below the last line
  });
  // Unfocused with option 4 the selection is not painted.
  ed_->Options |= eoHideSelection;
  Paint();
  Expect({{11, 8, kText}, {15, 8, kFill}, {100, 8, kFill}, {3, 24, kText}});
}

TEST_F(EditorPaint, ScrolledTextStartsAtTheHorizontalOffset) {
  Load(u"abc\r\nxyz");
  ed_->SetOffsetX(-8);
  Paint();
  Expect({{3, 8, kText}, {11, 8, kText}, {19, 8, kFill}, {232, 8, kMargin}});
}

TEST_F(EditorPaint, Option12MarksSpacesTabsAndLineEnds) {
  Load(u"a b\tc");
  // a: 0, space: 8, b: 16, the tab from 24 to 64, c: 64, the end mark: 72.
  struct Case {
    uint32_t set, clear;
    TColor space, tabMiddle, tabStart, mark;
  };
  const Case cases[] = {
      {0, 0, kFill, kFill, kFill, kFill},
      {eoShowWhiteSpace, 0, kText, kText, kFill, kFill},  // the caret may go anywhere: no end mark
      {eoShowWhiteSpace, eoCaretAnywhere, kText, kText, kFill, kText},
  };
  for (const Case& c : cases) {
    ed_->Options = (kDefaultEditorOptions | c.set) & ~c.clear;
    Paint();
    Expect({{3, 8, kText}, {11, 8, c.space}, {19, 8, kText}, {43, 8, c.tabMiddle}, {27, 8, c.tabStart},
            {67, 8, kText}, {75, 8, c.mark}, {83, 8, kFill}});
  }
}

TEST_F(EditorPaint, AnEmptyEditorIsFillAndMargin) {
  ed_->SetText(u"");
  ed_->Lines().Clear();
  Paint();
  Expect({{10, 10, kFill}, {240, 10, kMargin}, {240, 159, kMargin}});
}

// A program that fills or empties an editor already shown (a screen loading
// its source in a later pass) gets the rows it changed painted again.
TEST_F(EditorPaint, LinesAProgramChangesAreRepainted) {
  Load(u"abc\r\ndefg");
  struct Change {
    const char* what;
    std::function<void()> act;
    int top;  // the first row the update must cover, in pixels
  };
  const Change changes[] = {
      {"add", [&] { ed_->Lines().Add(u"xyz"); }, 32},
      {"insert", [&] { ed_->Lines().Insert(1, u"new"); }, 16},
      {"delete", [&] { ed_->Lines().Delete(0); }, 0},
      {"clear", [&] { ed_->Lines().Clear(); }, 0},
  };
  for (const Change& c : changes) {
    ValidateRect(ed_->Handle(), nullptr);
    c.act();
    TRect update{};
    ASSERT_TRUE(GetUpdateRect(ed_->Handle(), &update, FALSE)) << c.what;
    EXPECT_LE(update.Top, c.top) << c.what;
    EXPECT_GE(update.Bottom, c.top + 16) << c.what;
  }
}

}  // namespace
