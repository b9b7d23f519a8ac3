// The script source editor: the editor that screen code creates over a
// placeholder, which editor the procedures reach, their counting from 0 and
// from 1, recolouring as the text changes, and the coloured pixels of a
// line drawn with the box font.
#include "objects/scriptedit/colmemo.h"

#include <gtest/gtest.h>

#include <memory>

#include "objects/scriptedit/pashighlighter.h"
#include "objects/uniedit/editorkeycommands.h"
#include "platform/draw/bitmap.h"
#include "platform/system/encoding.h"
#include "platform/draw/canvas.h"
#include "platform/events/clipboard.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "runtime/stores/sysvars.h"

namespace {

class ColMemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useClock_ = std::make_unique<ScopedClock>(clock_);
    kov::SetUiThread();
    kov::ResetQueueForTests();
    ColMemoList().clear();
    form = NewForm();
  }
  void TearDown() override {
    SystemVars.START_SCEN = 0;
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    forms_.clear();
    ColMemoList().clear();
    kov::ResetQueueForTests();
    useClock_.reset();
  }
  TForm* NewForm() {
    forms_.push_back(std::make_unique<TForm>(nullptr));
    TForm* f = forms_.back().get();
    f->SetBounds(0, 0, 640, 480);
    f->Show();
    return f;
  }
  // A placeholder figure of that name on f, made the current figure.
  TWinControl* Placeholder(TForm* f, const std::string& name) {
    auto* p = new TWinControl(f);
    p->SetParent(f);
    p->SetName(name);
    p->SetBounds(10, 20, 300, 200);
    p->SetFillColor(clYellow);
    p->SetLineColor(clRed);
    CurrentForm = f;
    CurrentFigure = p;
    return p;
  }
  // An editor made as a screen's first cycle makes it.
  TColMemo* Create(TForm* f, const std::string& name) {
    Placeholder(f, name);
    SystemVars.START_SCEN = 1;
    TColMemo* m = CreateColMemo();
    SystemVars.START_SCEN = 0;
    return m;
  }

  FakeClock clock_{1000000000ull};
  std::unique_ptr<ScopedClock> useClock_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* form = nullptr;
};

TEST_F(ColMemoTest, CreatedOnlyInTheFirstCycleInThePlaceholdersPlace) {
  TWinControl* p = Placeholder(form, "Source");
  EXPECT_EQ(CreateColMemo(), nullptr);
  EXPECT_EQ(CurrentFigure, p);
  EXPECT_TRUE(ColMemoList().empty());

  SystemVars.START_SCEN = 1;
  TColMemo* m = CreateColMemo();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(CurrentFigure, m);
  EXPECT_EQ(m->Name(), "Source");
  EXPECT_EQ(m->FigureName, "Source");
  EXPECT_EQ(m->Owner(), form);
  EXPECT_EQ(m->Parent(), form);
  EXPECT_EQ(m->BoundsRect(), (TRect{10, 20, 310, 220}));
  EXPECT_EQ(m->FillColor, clYellow);
  EXPECT_EQ(m->Font.Color, clRed);
  EXPECT_EQ(m->BorderStyle, bsSingleBorder);
  ASSERT_NE(m->Highlighter(), nullptr);
  EXPECT_EQ(m->Highlighter()->ClassName(), "TSynPasSyn");
  EXPECT_EQ(m->Highlighter()->Owner(), form);
  EXPECT_NE(m->SearchEngine, nullptr);
  EXPECT_EQ(ColMemoList(), std::vector<TColMemo*>{m});

  // The screen shown again: its first cycle replaces the editor.
  TColMemo* again = CreateColMemo();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ColMemoList(), std::vector<TColMemo*>{again});
  EXPECT_EQ(form->FindComponent("Source"), again);
  ColMemoAddLine("x");
  EXPECT_EQ(again->Lines().Count(), 1);
}

TEST_F(ColMemoTest, WhichEditorTheProceduresReach) {
  TColMemo* longName = Create(form, "ThePlaceholderOfSource");  // 22 characters
  EXPECT_EQ(longName->FigureName, "ThePlaceholderO");
  // A single editor is reached from anywhere.
  TForm* other = NewForm();
  CurrentForm = other;
  CurrentFigure = nullptr;
  EXPECT_EQ(FindColMemo(), longName);

  TColMemo* first = Create(form, "First");
  TColMemo* second = Create(form, "Second");
  TColMemo* elsewhere = Create(other, "First");
  CurrentForm = form;
  struct Case {
    TControl* figure;
    TColMemo* found;
  };
  for (const Case& c : {Case{first, first}, Case{second, second}, Case{longName, second}, Case{nullptr, second}}) {
    CurrentFigure = c.figure;
    EXPECT_EQ(FindColMemo(), c.found) << (c.figure ? c.figure->Name() : "none");
  }
  CurrentForm = other;
  CurrentFigure = first;  // a name on another form
  EXPECT_EQ(FindColMemo(), elsewhere);
  CurrentForm = NewForm();
  EXPECT_EQ(FindColMemo(), nullptr);
  EXPECT_EQ(ColMemoLineCount(), 0);
  EXPECT_EQ(ColMemoGetLine(0), "");
  EXPECT_FALSE(ColMemoTakeModified());
}

TEST_F(ColMemoTest, LinesCountFromZeroAndCaretAndBlockFromOne) {
  TColMemo* m = Create(form, "Source");
  ColMemoSetUpdating(0);
  for (const char* line : {"Var", "  A: Integer;", "Begin"}) ColMemoAddLine(line);
  ColMemoSetUpdating(1);
  EXPECT_EQ(ColMemoLineCount(), 3);
  EXPECT_EQ(ColMemoCaretLine(), 1);
  EXPECT_EQ(ColMemoGetLine(0), "Var");
  EXPECT_EQ(ColMemoGetLine(3), "");
  ColMemoSetLine(3, "x");
  ColMemoSetLine(-1, "x");
  EXPECT_EQ(ColMemoLineCount(), 3);
  ColMemoSetLine(2, "Begin End.");
  EXPECT_EQ(ColMemoGetLine(2), "Begin End.");

  EXPECT_TRUE(ColMemoTakeModified());
  EXPECT_FALSE(ColMemoTakeModified());

  ColMemoSetBlockStart(2, 3);
  ColMemoSetBlockEnd(2, 255);
  EXPECT_EQ(m->GetSelText(), u"A: Integer;");
  ColMemoSetCaretXY(2, 3);
  EXPECT_EQ(ColMemoCaretLine(), 3);
  EXPECT_EQ(m->GetCaretXY(), (TPoint{1, 2}));
  EXPECT_FALSE(m->SelAvail());
  ColMemoSetCaretXY(1, 50);  // kept inside the text
  EXPECT_EQ(ColMemoCaretLine(), 3);
  ColMemoClear();
  EXPECT_EQ(ColMemoLineCount(), 0);
}

// A compile error far into a long line is marked whole; the plain wide-text
// editor, whose free columns end at 128, goes to such a line's end and no
// further.
TEST_F(ColMemoTest, LongLinesAndTrailingBlanksAreKeptAndReachedWhole) {
  TColMemo* m = Create(form, "Source");
  std::string line = "  A := 1;";
  while (line.size() < 300) line += " B := B + 1;";
  line.resize(300);
  ColMemoAddLine(line);
  ColMemoAddLine("End.  ");
  EXPECT_EQ(ColMemoGetLine(0), line);
  EXPECT_EQ(ColMemoGetLine(1), "End.  ") << "trailing blanks kept";

  ColMemoSetBlockStart(1, 140);
  ColMemoSetBlockEnd(1, 255);
  EXPECT_EQ(m->GetSelText(), AnsiToWide(line.substr(139, 115)));
  ColMemoSetCaretXY(300, 1);
  EXPECT_EQ(m->GetCaretXY(), (TPoint{299, 0}));
  m->CommandProcessor(ecLineEnd, 0, nullptr);
  EXPECT_EQ(m->GetCaretXY(), (TPoint{300, 0}));

  TUniEdit plain(form);
  plain.Lines().Add(AnsiToWide(line));
  plain.SetCaretXY(TPoint{500, 0});
  EXPECT_EQ(plain.GetCaretXY().x, plain.LineDisplayColumns(0));
  EXPECT_GT(plain.GetCaretXY().x, 128);
}

// ---- colouring -------------------------------------------------------------------------

class SynEditTest : public ColMemoTest {
 protected:
  void SetUp() override {
    ColMemoTest::SetUp();
    ed = Create(form, "Source");
    ed->BorderStyle = bsNoneBorder;
    ed->Font.Name = kTestBoxFontName;
    ed->Font.SetHeight(16);
    ed->FontChanged();
    ed->SetBounds(0, 0, 400, 160);
    ed->SetFillColor(RGB(255, 255, 255));
    ed->SetLineColor(RGB(0, 0, 0));
  }
  using TRange = TSynCustomHighlighter::TRange;
  // The start state of every line.
  std::vector<TRange> States() {
    std::vector<TRange> out;
    for (int i = 0; i < ed->Lines().Count(); ++i) out.push_back(ed->LineStartRange(i));
    return out;
  }
  static constexpr TRange kNormal = static_cast<TRange>(TPasRange::Normal);
  static constexpr TRange kBrace = static_cast<TRange>(TPasRange::BraceComment);
  // The rows repainting would draw now, as line numbers (-1: none).
  std::pair<int, int> InvalidRows() {
    TRect r{};
    if (!GetUpdateRect(ed->Handle(), &r, FALSE) || r.Bottom <= r.Top) return {-1, -1};
    return {r.Top / 16, (r.Bottom - 1) / 16};
  }
  void Type(char16_t ch) {
    ValidateRect(ed->Handle(), nullptr);
    ed->Perform(WM_CHAR, ch, 1);
  }

  TColMemo* ed = nullptr;
};

TEST_F(SynEditTest, TypingRecoloursTheLineAndTheLinesWhoseStartStateChanged) {
  ed->SetText(u"a\r\nb\r\nc\r\nd");
  ed->SetModified(false);
  Type(u'{');  // at the start of line 0
  EXPECT_TRUE(ed->IsModified());
  EXPECT_EQ(States(),
            (std::vector<TRange>{kNormal, kBrace, kBrace, kBrace}));
  EXPECT_EQ(InvalidRows(), (std::pair{0, 3}));
  ed->SetCaretXY({1, 1});
  Type(u'}');  // closes it on line 1
  EXPECT_EQ(States(),
            (std::vector<TRange>{kNormal, kBrace, kNormal, kNormal}));
  EXPECT_EQ(InvalidRows(), (std::pair{1, 3}));
  ed->SetCaretXY({0, 3});
  Type(u'z');  // no state changes below: only its own line
  EXPECT_EQ(InvalidRows(), (std::pair{3, 3}));
  // A line taken out or put in moves the states with the text.
  ed->Lines().Delete(0);
  EXPECT_EQ(States(), (std::vector<TRange>{kNormal, kNormal, kNormal}));
  ed->Lines().Insert(1, u"{ open");
  EXPECT_EQ(States(),
            (std::vector<TRange>{kNormal, kNormal, kBrace, kBrace}));
}

TEST_F(SynEditTest, ColouredLinePixels) {
  // Boxes of 8 x 16: "If" blue, "x" in the text colour, the string orange;
  // on the next line "asm" in the text colour, "mov" red and "end" navy.
  ed->SetText(u"If x 'ab'\r\nasm mov end");
  TBitmap surface;
  surface.SetSize(400, 160);
  ed->SetCanvas(&surface.Canvas());
  ed->PaintWindow();
  ed->SetCanvas(nullptr);
  struct Spot {
    int column, line;
    TColor colour;
  };
  const TColor blue = RGB(0, 0, 255), black = RGB(0, 0, 0), orange = RGB(255, 128, 0), red = RGB(255, 0, 0),
               navy = RGB(0, 0, 128);
  for (const Spot& s : {Spot{0, 0, blue}, Spot{1, 0, blue}, Spot{3, 0, black}, Spot{5, 0, orange},
                        Spot{8, 0, orange}, Spot{0, 1, black}, Spot{4, 1, red}, Spot{6, 1, red}, Spot{8, 1, navy}})
    EXPECT_EQ(surface.Canvas().GetPixel(s.column * 8 + 3, s.line * 16 + 8), s.colour) << s.column << "," << s.line;
  std::vector<TCharStyle> styles;
  ed->LineStyles(0, styles);
  ASSERT_EQ(styles.size(), 9u);
  EXPECT_EQ(styles[0].Style, fsBold);
  EXPECT_EQ(styles[3].Style, 0u);
}

TEST_F(SynEditTest, DoubleClickSelectsTheWordSearchFindsAndTheBlockFormatIsRegistered) {
  ed->SetText(u"Begin\r\n  Total_1 := x;");
  struct Case {
    int column;
    std::u16string word;
  };
  for (const Case& c : {Case{4, u"Total_1"}, Case{9, u"Total_1"}, Case{11, u""}, Case{14, u"x"}}) {
    TPoint a, b;
    std::u16string word;
    ed->GetWordAndBounds({c.column, 1}, a, word, b);
    EXPECT_EQ(word, c.word) << c.column;
  }
  ed->SelectWordAt({5, 1});
  EXPECT_EQ(ed->GetSelText(), u"Total_1");

  TPoint found;
  ASSERT_TRUE(ed->SearchEngine->FindNext(ed->Lines(), u"total", false, {0, 0}, found));
  EXPECT_EQ(found, (TPoint{2, 1}));
  EXPECT_FALSE(ed->SearchEngine->FindNext(ed->Lines(), u"total", true, {0, 0}, found));
  EXPECT_FALSE(ed->SearchEngine->FindNext(ed->Lines(), u"Total", true, {3, 1}, found));

  EXPECT_NE(SynEditBlockFormat(), 0u);
  EXPECT_EQ(SynEditBlockFormat(), RegisterClipboardFormat("kovant control block type"));
}

}  // namespace
