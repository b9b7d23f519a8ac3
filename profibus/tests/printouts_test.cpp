// The source listing and the configuration report on the recording printer
// (exact texts, styles and places) and the listing on the PDF printer.
#include "profibus/screens/printouts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "objects/spool/zkprint.h"
#include "platform/system/encoding.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/temp_dir.h"
#include "objects/tests/support/spool_fixture.h"
#include "profibus/config/dpconfig.h"

namespace {

// The configuration grid as a table of cells.
class FakeGrid : public ConfigScreen {
 public:
  std::map<std::pair<int, int>, std::string> cells;
  void Row(int row, const std::vector<std::string>& texts) {
    // Row puts texts[0] in column 1, so Row(2, {"2", "x"}) sets (1,2) to "2" and (2,2) to "x"; a
    // later call on the same row overwrites only the columns it names.
    for (size_t c = 0; c < texts.size(); ++c) cells[{int(c) + 1, row}] = texts[c];
  }
  // A cell never set reads as an empty string, so a short row looks to the printout like a row
  // whose remaining columns are blank.
  std::string GridGetCellText(int col, int row) override {
    const auto it = cells.find({col, row});
    return it == cells.end() ? "" : it->second;
  }
  // Every other override does nothing, so the printout can only read this grid, never change it.
  std::string ConfigChoiceText() override { return ""; }
  std::vector<std::string> ConfigChoiceItems() override { return {}; }
  void AddConfigChoiceItem(std::string_view) override {}
  void GridClear() override {}
  void SetUpGrid() override {}
  void GridSetCellText(int, int, std::string_view) override {}
  void GridSetCellKind(std::string_view, int, int) override {}
  void GridResetCellColor(int, int) override {}
  bool GridCellChanged() override { return false; }
  void SetChainedSwitch(bool) override {}
  void SetGsdDriveText(std::string_view) override {}
  void RequestSpeedRefresh() override {}
};

// Text pieces printed at one height of one page, joined.
struct Line {
  // The page number carried by the canvas call that starts the line.
  int page = 0;
  // Left edge of the line's first piece, which tells head station lines (200) from module lines
  // (250).
  int left = 0;
  bool bold = false;  // its first piece
  std::string text;
};

// The tests read what the spool drew through the base fixture's Calls() and Texts(); the helpers
// below turn that into pages, lines and bold words.
class Printouts : public SpoolPrinterTest {
 protected:
  void TearDown() override {
    // Grids are locals of each test, so the configuration screen is cleared before the grid's
    // storage goes away.
    SetConfigScreen(nullptr);
    SpoolPrinterTest::TearDown();
  }
  // A new Line starts when the page changes or a piece's top differs from the previous piece's;
  // pieces at the same top are appended in drawing order, so a bold label and its plain value
  // become one text, with bold taken from the first piece only.
  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    int top = -1;
    for (const TCanvasCall* t : Texts()) {
      if (lines.empty() || t->Page != lines.back().page || t->Rect.Top != top)
        lines.push_back({t->Page, t->Rect.Left, (t->Font.Style & fsBold) != 0, ""});
      top = t->Rect.Top;
      lines.back().text += t->Text;
    }
    return lines;
  }
  int Pages() const {
    int n = 0;
    // Pages is the new-page count plus one, e.g. two coNewPage calls give 3; with no calls at all
    // it is 0.
    for (const TCanvasCall& c : Calls()) n += c.Op == coNewPage;
    return Calls().empty() ? 0 : n + 1;
  }
  // The words a line prints in bold, and everything it prints.
  std::pair<std::vector<std::string>, std::string> Highlight(const std::string& line) {
    // SpoolInit and SpoolPrint bracket the one line; the keyword test expects Texts() afterwards
    // to hold only that line's pieces.
    SpoolInit();
    PrintHighlightedLine(line);
    SpoolPrint();
    std::vector<std::string> bold;
    std::string all;
    for (const TCanvasCall* t : Texts()) {
      // A keyword counts as bold only if it is drawn as its own piece with fsBold, so the expected
      // lists compare whole pieces, not substrings.
      if (t->Font.Style & fsBold) bold.push_back(t->Text);
      all += t->Text;
    }
    return {bold, all};
  }
  std::string Source(const std::vector<std::string>& lines) {
    std::string text;
    // Each line ends in CR LF, the last included; every call rewrites the same Source.pas in the
    // fixture's folder.
    for (const std::string& l : lines) text += l + "\r\n";
    const std::string path = dir / "Source.pas";
    WriteWholeFile(path, text);
    return path;
  }
  // Four fewer than SpoolMaxLines for Arial 10; the listing tests size their sources from this
  // count.
  int BodyLinesPerPage() const { return SpoolMaxLines("Arial", 10) - 4; }
};

using Words = std::vector<std::string>;

TEST_F(Printouts, TabsStopEveryEightColumns) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"\tX", std::string(7, ' ') + "X"},
      {"1234567\tX", "1234567" + std::string(8, ' ') + "X"},
      {"123456\tX", "123456 X"},
      {"\t\tX", std::string(15, ' ') + "X"},
      {"ab\tcd\te", "ab" + std::string(5, ' ') + "cd" + std::string(6, ' ') + "e"},
      {"no tab", "no tab"},
      {std::string(40, '\t'), std::string(7 + 39 * 8, ' ')},
  };
  // A tab pads to the next index of the form 8k+7 beyond the current one, always with at least one
  // space: "123456" (index 6) gets one space, "1234567" (index 7) gets eight. The case's input
  // length is streamed to tell failures apart.
  for (const auto& c : cases) EXPECT_EQ(ExpandTabs(c.in), c.out) << c.in.size();
}

TEST_F(Printouts, KeywordsStandingAsWordsPrintBold) {
  const struct {
    std::string line;
    Words bold;
  } cases[] = {
      {"IF X THEN Y", {"IF", "THEN"}},
      {"ENDIF BEGINX", {}},
      {"XBEGIN BEGIN", {}},  // only the first BEGIN is looked at
      {"for i := 10 downto 1 do", {"for", "downto", "do"}},
      {"x:=(a+b)*c;Begin", {"Begin"}},
      {"s:string[8];", {"string"}},
      {"end.", {"end"}},
      {"  Implementation", {"Implementation"}},
      {"ifdef", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // "ENDIF" and "BEGINX" show that a keyword must stand as a whole word to print bold.
    const auto [bold, all] = Highlight(c.line);
    EXPECT_EQ(bold, c.bold) << c.line;
    // Joining all pieces must give back the line, so highlighting neither drops nor repeats
    // characters.
    EXPECT_EQ(all, c.line) << "every character printed once, as written";
  }
}

TEST_F(Printouts, ThePageHeaderCentresTheTitleAndNumbersThePage) {
  SpoolInit();
  // Starting from 0, the two header calls number pages 1 and 2.
  ListingPage = 0;
  PrintListingHeader("Listing");
  PrintListingHeader("Listing");
  EXPECT_EQ(ListingPage, 2);
  EXPECT_EQ(ReportPage, 0) << "each document counts its own pages";
  SpoolPrint();
  const auto texts = Texts();
  ASSERT_GE(texts.size(), 4u);
  const int w = SpoolPageWidth;
  EXPECT_EQ(texts[0]->Text, "Listing");
  // The title is centred: half the page width minus half the title's width at Arial 8.
  EXPECT_EQ(texts[0]->Rect.Left, w / 2 - SpoolTextWidth("Listing", "Arial", 8) / 2);
  EXPECT_EQ(texts[0]->Font.Name, "Arial");
  EXPECT_EQ(texts[0]->Font.Size(), 8);
  EXPECT_EQ(texts[1]->Text, "Page :  1");
  // The page number is right-aligned, ending at the page width, and sits at the title's top.
  EXPECT_EQ(texts[1]->Rect.Left, w - SpoolTextWidth("Page :  1", "Arial", 8));
  EXPECT_EQ(texts[1]->Rect.Top, texts[0]->Rect.Top);
  bool secondPage = false;
  for (const TCanvasCall* t : texts) secondPage |= t->Text == "Page :  2";
  EXPECT_TRUE(secondPage);
  const int h = SpoolTextHeight("Listing", "Arial", 8);
  std::vector<const TCanvasCall*> rules;
  // Only the rules drawn under the headers are lines, so two headers give exactly two.
  for (const TCanvasCall& c : Calls())
    if (c.Op == coLine) rules.push_back(&c);
  ASSERT_EQ(rules.size(), 2u);
  // The first rule runs from x=150 to the page edge at the height of one Arial 8 title line, just
  // under the header text.
  EXPECT_EQ(rules[0]->Points, (std::vector<TPoint>{{150, h}, {w, h}}));
  EXPECT_EQ(rules[0]->Pen.Width, 2);
}

TEST_F(Printouts, AListingFillsItsPagesWithTheSourceLines) {
  const int perPage = BodyLinesPerPage();
  ASSERT_GT(perPage, 10);
  std::vector<std::string> source;
  // 2*perPage+1 lines fill two pages and put one line on a third; each line has a tab after
  // "x<i>".
  for (int i = 1; i <= 2 * perPage + 1; ++i) source.push_back("x" + std::to_string(i) + "\t:= 1;");
  PrintSourceListing(Source(source), "MVarGlob");
  EXPECT_EQ(Pages(), 3);
  EXPECT_EQ(Calls().front().Text, "Quorix I/O Project");
  std::vector<std::string> body;
  for (const Line& l : Lines()) {
    // Header lines start with the listing's name and are skipped, as are blank separator lines.
    if (l.text.rfind("MVarGlob", 0) == 0) continue;  // header
    if (l.text.empty() || l.text == " ") continue;
    EXPECT_EQ(l.left, 200);
    body.push_back(l.text);
  }
  ASSERT_EQ(body.size(), source.size());
  // The tab reaches column 8 in both.
  EXPECT_EQ(body[0], "x1     := 1;");
  // Three spaces fit only a three-digit number ("x123" is four characters, padded to index 7), so
  // this expects 2*perPage+1 to lie between 100 and 999.
  EXPECT_EQ(body.back(), "x" + std::to_string(source.size()) + "   := 1;");
  const auto lines = Lines();
  EXPECT_EQ(lines.back().page, 3);
}

TEST_F(Printouts, AMissingOrUnreadableSourcePrintsNothing) {
  PrintSourceListing(dir / "Absent.pas", "Absent");
  // A folder path cannot be read as a file either; nothing at all is drawn for either call.
  PrintSourceListing(dir.path(), "A folder");
  EXPECT_TRUE(Calls().empty());
}

// A line wider than the page goes on over the next lines, on one page.
TEST_F(Printouts, ALongSourceLineGoesOnOverTheNextLines) {
  // The line is 320 characters, far wider than the page at Arial 10.
  const std::string longLine = "  Values : Array [0..9] Of Integer; { " + std::string(280, 'a') + " }";
  PrintSourceListing(Source({"x := 1;", longLine, "end."}), "T");
  std::vector<std::string> body;
  for (const Line& l : Lines()) {
    // Only body text at left 200 is kept, and all of it must stay on page 1.
    if (l.left != 200 || l.text.empty() || l.text == " ") continue;
    body.push_back(l.text);
    EXPECT_EQ(l.page, 1);
  }
  for (const TCanvasCall* t : Texts()) EXPECT_LE(t->Rect.Right, SpoolPageWidth) << t->Text;
  // The first line, the last line and at least three pieces of the long line.
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(body.front(), "x := 1;");
  EXPECT_EQ(body.back(), "end.");
  std::string joined;
  // The middle pieces joined must equal the long line exactly, spaces included, so wrapping only
  // splits it.
  for (size_t i = 1; i + 1 < body.size(); ++i) joined += body[i];
  EXPECT_EQ(joined, longLine);
}

TEST_F(Printouts, AListingOnThePdfPrinter) {
  // pdftotext and pdfinfo are the poppler-utils tools the helpers call.
  if (!HaveTool("pdftotext") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  Use("pdf");
  const int perPage = BodyLinesPerPage();
  std::vector<std::string> source = {"unit Demo;", "interface", "procedure Step(n:integer);"};
  // With perPage+10 numbered lines plus four others, the listing needs exactly two PDF pages.
  for (int i = 1; i <= perPage + 10; ++i) source.push_back("line" + std::to_string(i));
  source.push_back("end.");
  PrintSourceListing(Source(source), "Demo");
  const std::string pdf = printer->LastFile();
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PdfInfoField(pdf, "Pages"), "2");
  const std::string text = PdfText(pdf, true);
  size_t at = 0;
  for (const std::string& l : source) {
    // Each search starts after the previous match, so this checks the source lines appear in their
    // own order.
    const size_t p = text.find(l, at);
    ASSERT_NE(p, std::string::npos) << l;
    at = p + l.size();
  }
}

TEST_F(Printouts, EachModuleRowPrintsTwoReportLinesAndEachHeadStationOne) {
  FakeGrid grid;
  // A head station row: column 3 is "PCon", and columns 7 to 9 are printed as C.Garde,
  // Commentaires and the parameters.
  grid.Row(1, {"2", "KSIM", "PCon", "", "", "", "10", "Kovant", "0,0,0"});
  grid.Row(2, {"2", "2 Byte In/Out", "Input", "2", "MW10", "B1", "", "note", "$10"});
  grid.Row(3, {"2", "2 Byte In/Out", "Output", "2"});
  grid.Row(4, {"", "Orphan"});  // no station: left out
  SetConfigScreen(&grid);
  PrintConfiguration();
  EXPECT_EQ(ReportPage, 1);
  const auto lines = Lines();
  // The title line, two blank lines, the head station's line, two lines for row 2 and two for row
  // 3.
  ASSERT_EQ(lines.size(), 8u);
  // The printer keeps its texts as UTF-8.
  EXPECT_EQ(lines[0].text, AnsiToUtf8(std::string(kReportTitle) + "Page :  1"));
  EXPECT_EQ(lines[1].text, "");
  EXPECT_EQ(lines[2].text, " ");
  // Every saved cell is printed: the head station's parameters and the
  // module's comment too.
  EXPECT_EQ(lines[3].text,
            AnsiToUtf8("Equipement:2 Description:KSIM C.Garde:10 Commentaires:Kovant Param\xE8tres:0,0,0"));
  // Head station lines are bold at 200, module lines plain at 250.
  EXPECT_TRUE(lines[3].bold);
  EXPECT_EQ(lines[3].left, 200);
  EXPECT_EQ(lines[4].text, "Description:2 Byte In/Out Type:Input NB Bytes:2");
  EXPECT_FALSE(lines[4].bold);
  EXPECT_EQ(lines[4].left, 250);
  EXPECT_EQ(lines[5].text, AnsiToUtf8("Mot Quorix PLC:MW10 Commande:B1 Commentaires:note Param\xE8tres:$10"));
  EXPECT_EQ(lines[5].left, 250);
  EXPECT_EQ(lines[6].text, "Description:2 Byte In/Out Type:Output NB Bytes:2");
  // Row 3's second line is empty, since the row has no cells past column 4.
  EXPECT_EQ(lines[7].text, "");
}

TEST_F(Printouts, AnEmptyGridPrintsTheHeaderPageOnly) {
  FakeGrid grid;
  SetConfigScreen(&grid);
  PrintConfiguration();
  EXPECT_EQ(Pages(), 1);
  const auto lines = Lines();
  // The title line and the two blank lines, with no rows under them.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].text, " ");
  SetConfigScreen(nullptr);
  PrintConfiguration();
  // With no configuration screen the report still prints its one header page.
  EXPECT_EQ(Pages(), 1) << "no main screen: the same page";
}

// A head station's 30 parameter bytes and a long description: its line
// goes on within the page, each value whole, none left out.
TEST_F(Printouts, LongReportLinesWrapWithinThePage) {
  std::string parameters;
  // Builds "$01,$02,...,$1E": thirty values, each "$" plus two hex digits (a leading zero below
  // 16), joined by commas into 119 characters.
  for (int b = 1; b <= 30; ++b) parameters += (b > 1 ? ",$" : "$") + std::string(b < 16 ? "0" : "") + [b] {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", b);
    return std::string(hex);
  }();
  // 131 characters, wider than one line at left 200.
  const std::string description = "Drive head " + std::string(120, 'd');
  FakeGrid grid;
  grid.Row(1, {"2", description, "PCon", "", "", "", "0", "Kovant Automation", parameters});
  // 21*4-1 = 83 characters, the first 21 values without a trailing comma.
  grid.Row(2, {"2", "8 AI", "Input", "16", "", "", "", "", parameters.substr(0, 21 * 4 - 1)});
  SetConfigScreen(&grid);
  PrintConfiguration();
  for (const TCanvasCall* t : Texts()) EXPECT_LE(t->Rect.Right, SpoolPageWidth) << t->Text;
  std::string head, module;
  for (const Line& l : Lines()) {
    // Pieces at left 200 longer than one character are the head station's wrapped lines, and each
    // must be bold.
    if (l.left == 200 && l.text.size() > 1) {
      EXPECT_TRUE(l.bold) << l.text;
      head += l.text;
    }
    if (l.left == 250) module += l.text;
  }
  EXPECT_EQ(head, "Equipement:2 Description:" + description + " C.Garde:0 Commentaires:Kovant Automation " +
                      AnsiToUtf8("Param\xE8tres:") + parameters);
  // The module's parameters must appear whole, once its lines are joined.
  EXPECT_NE(module.find(AnsiToUtf8("Param\xE8tres:") + parameters.substr(0, 21 * 4 - 1)), std::string::npos) << module;
}

// Every page has its header; a page takes rows while they fit, and a row's
// lines stay together.
TEST_F(Printouts, FullPagesBreakBetweenRows) {
  FakeGrid grid;
  grid.Row(1, {"2", "head", "PCon"});
  // 254 module rows, r from 2 to 255, each with "V<r>" in column 5.
  for (int r = 2; r <= 255; ++r) grid.Row(r, {"2", "m" + std::to_string(r), "Input", "1", "V" + std::to_string(r)});
  // One less than BodyLinesPerPage gives: the report's page body.
  const int perPage = SpoolMaxLines("Arial", 10) - 5;
  SetConfigScreen(&grid);
  PrintConfiguration();
  const auto lines = Lines();
  ASSERT_GE(Pages(), 3);
  EXPECT_EQ(ReportPage, Pages());
  std::vector<int> body(size_t(Pages()) + 1, 0);
  std::vector<bool> header(size_t(Pages()) + 1, false);
  std::map<std::string, int> pageOf;
  for (const Line& l : lines) {
    char page[16];
    // %2d pads one-digit pages with a space, as in "Page :  1".
    std::snprintf(page, sizeof page, "Page : %2d", l.page);
    if (l.text.find(page) != std::string::npos) header[size_t(l.page)] = true;
    if (l.left == 250 || (l.left == 200 && l.text.size() > 1)) ++body[size_t(l.page)];
    // "Description:m7 ..." then "Mot Quorix PLC:V7 ": both lines of row 7.
    const size_t mark = l.text.find_first_of("mV", l.text.find(':'));
    if (l.left == 250 && mark != std::string::npos) {
      // The text from just after the 'm' or 'V' up to the next space, e.g. "7" from
      // "Description:m7 Type..." and from "Mot Quorix PLC:V7 ...", so both lines of one row share
      // a key and must share a page.
      const std::string row = l.text.substr(mark + 1, l.text.find(' ', mark) - mark - 1);
      if (pageOf.count(row)) {
        EXPECT_EQ(pageOf[row], l.page) << "row " << row;
      }
      pageOf[row] = l.page;
    }
  }
  // Every module row is printed once.
  EXPECT_EQ(pageOf.size(), 254u);
  for (int p = 1; p <= Pages(); ++p) {
    EXPECT_TRUE(header[size_t(p)]) << p;
    EXPECT_LE(body[size_t(p)], perPage) << p;
    if (p < Pages()) {
      // Rows take two lines each and are never split, so a full page may stop one line short.
      EXPECT_GE(body[size_t(p)], perPage - 1) << p;
    }
  }
}

}  // namespace
