// Printing a grid: every row whatever the figure's height, columns cut at
// the scaled width, texts 10 units in and centred, cell borders; checked on
// the recording printer and, for the texts, in a PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/grid_fixture.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/system/encoding.h"
#include "platform/draw/printer.h"

namespace {

// Four columns of 100 pixels in a 300-pixel figure, 40 rows of 17 pixels in
// a 200-pixel one: at x scale 2.5 the printable width is 750, so columns 0 to
// 2 fit exactly (sums 250, 500, 750) and column 3 (1000) ends every row.
class GridPrint : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    g = MakeGrid({4, 40, 1, 1}, 300, 200);
    for (int32_t col = 0; col < 4; ++col) g->SetColWidth(col, 100);
    for (int32_t row = 0; row < 40; ++row)
      for (int32_t col = 0; col < 4; ++col)
        g->SetCell(col, row, AnsiToWide("R" + std::to_string(row) + "C" + std::to_string(col)));
    g->Font.Name = "Arial";
    g->Font.SetSize(8);
    g->LineColor = clBlue;
  }
  TZkGrid* g = nullptr;
  TempDir dir;
};

TEST_F(GridPrint, EveryRowIsPrintedAndColumnsStopAtThePrintableWidth) {
  TPrinter printer(dir.path(), "record");
  printer.BeginDoc();
  printer.Canvas().Brush.Style = bsSolid;
  g->PrintGrid(printer, 100, 200, 2.5, 3.0);
  printer.EndDoc();

  int texts = 0, lines = 0;
  for (const TCanvasCall& c : printer.Log().Calls) {
    if (c.Op == coLine) {
      ++lines;
      EXPECT_EQ(c.Pen.Color, clBlue);
      EXPECT_EQ(c.Pen.Width, 1);
    }
    if (c.Op != coText) continue;
    const int row = texts / 3, col = texts % 3;
    ++texts;
    const int left = 100 + 250 * col, top = 200 + 51 * row;
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(c.Text, "R" + std::to_string(row) + "C" + std::to_string(col));
    EXPECT_EQ(c.Rect.Left, left + 10);
    EXPECT_EQ(c.Rect.Top, top + (51 - c.Rect.Height()) / 2);
    EXPECT_EQ(c.Clip, (TRect{left, top, left + 250, top + 51}));
    EXPECT_EQ(c.Font.Name, "Arial");
    EXPECT_EQ(c.Font.Size(), 8);
    EXPECT_EQ(c.Font.Height(), -33);  // 8 points at 300 dpi
    EXPECT_EQ(c.Brush.Style, bsClear);
  }
  EXPECT_EQ(texts, 40 * 3);  // rows far below the figure's 200 pixels too
  EXPECT_EQ(lines, 40 * 3 * 4);
  // The last cell's border closes where it started.
  const auto& calls = printer.Log().Calls;
  const TCanvasCall& last = calls[calls.size() - 2];
  ASSERT_EQ(last.Op, coLine);
  EXPECT_EQ(last.Points, (std::vector<TPoint>{{600, 200 + 51 * 40}, {600, 200 + 51 * 39}}));
}

TEST_F(GridPrint, UnroundedWidthsDecideTheLastColumn) {
  // Columns of 64 at scale 1 + 1/128 are 64.5 wide, each printed 65 wide; a
  // 192-pixel figure gives a printable width of round(193.5) = 194: three
  // columns fit by their unrounded sum although their borders end at 195.
  g->SetBounds(0, 0, 192, 200);
  for (int32_t col = 0; col < 4; ++col) g->SetColWidth(col, 64);
  TPrinter printer(dir.path(), "record");
  printer.BeginDoc();
  g->PrintGrid(printer, 0, 0, 1.0078125, 1.0);
  printer.EndDoc();
  int texts = 0, maxRight = 0;
  for (const TCanvasCall& c : printer.Log().Calls) {
    if (c.Op == coText && c.Clip.Top == 0) ++texts;
    if (c.Op == coLine) maxRight = std::max(maxRight, c.Rect.Right);
  }
  EXPECT_EQ(texts, 3);
  EXPECT_EQ(maxRight, 195);
}

TEST_F(GridPrint, APdfShowsTheCellTextsInRowOrder) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  TPrinter printer(dir.path(), "pdf");
  printer.Title = "Grid";
  printer.BeginDoc();
  g->PrintGrid(printer, 100, 100, 2.5, 3.0);
  printer.EndDoc();
  const std::string text = PdfText(printer.LastFile(), true);
  size_t at = 0;
  for (int row = 0; row < 40; ++row)
    for (int col = 0; col < 3; ++col) {
      const std::string cell = "R" + std::to_string(row) + "C" + std::to_string(col);
      const size_t found = text.find(cell, at);
      ASSERT_NE(found, std::string::npos) << cell << "\n" << text;
      at = found;
    }
  EXPECT_EQ(text.find("C3"), std::string::npos) << "the fourth column is beyond the width";
}

}  // namespace
