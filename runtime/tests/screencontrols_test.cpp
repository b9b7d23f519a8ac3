/*
 * Builds screens in memory with the screen writer, parses them, and turns each record into a
 * runtime control. It then checks the control class and the properties that each figure kind and
 * attribute byte produce. Other tests build controls directly and check how they paint into a
 * bitmap, measure owner-draw items, and react to mouse, keyboard and focus. They also check how
 * figures are hidden or shown by page. The fixture owns a 400 x 300 form; most tests parent their
 * controls to it and call Pump so queued input reaches them before the checks. The last test
 * writes a file into a temporary folder and loads it through the screen loader.
 */
#include "runtime/figures/screencontrols.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/system/resources.h"
#include "runtime/api/figureapi.h"
#include "runtime/screens/figurestate.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenloader.h"
#include "support/figure_fixture.h"
#include "tools/screenwriter/screenwriter.h"
#include "platform/tests/support/temp_dir.h"

namespace {

class ScreenControls : public FigureTest {
 protected:
  // Runs the base SetUp before making form_, 400 by 300, which Load and most tests use as the
  // figures' form.
  void SetUp() override {
    FigureTest::SetUp();
    form_ = MakeForm(400, 300);
  }
  // Writes the screen, reads it back and makes every figure.
  std::vector<TControl*> Load(ScreenBuilder& b) {
    const std::vector<uint8_t> bytes = b.Build();
    // file_ keeps the parsed records on the fixture after Load returns; "TEST" is the screen name
    // ParseScreen puts in its error texts.
    file_ = ParseScreen("TEST", bytes);
    std::vector<TControl*> out;
    // Every figure is created with form_ passed for both form arguments; a record that yields no
    // control still pushes a null entry, so out stays index-aligned with file_.Figures.
    for (const FigureRecord& rec : file_.Figures) out.push_back(CreateFigureFromRecord(rec, form_, form_));
    return out;
  }
  TForm* form_ = nullptr;
  ScreenFile file_;
};

}  // namespace

TEST_F(ScreenControls, EachClassLoadsFromAWrittenRecord) {
  // Version 7 screen with eight figures in a fixed order; the checks below index made by that
  // order.
  ScreenBuilder b(7, "Controls");
  // The password byte is set, then the same record's text is filled with the six-character
  // "secret".
  b.Figure(fkEdit, "Edit1", 10, 10, 110, 30).Attr.Password() = 1;
  SetField(b.File().Figures.back().Attr.Text, "secret", "text");
  // An edit record with MultiLine set comes back as a memo, not an edit; with both scroll bytes
  // set its ScrollBars is ssBoth.
  auto& memo = b.Figure(fkEdit, "Memo1", 10, 40, 110, 90).Attr;
  memo.MultiLine() = 1;
  memo.RightOrHScroll() = 1;
  memo.VScroll() = 1;
  // All three combo bytes are set: OwnerDraw decides the style as csOwnerDrawVariable, and the
  // Sorted byte is dropped.
  auto& combo = b.Figure(fkCombo, "Combo1", 120, 10, 220, 30).Attr;
  combo.ComboStyle() = 1;
  combo.OwnerDraw() = 1;
  combo.Sorted() = 1;
  // MultiLine on a list box leaves its style at lbStandard; only multi-select and the three
  // columns carry over.
  auto& list = b.Figure(fkListBox, "List1", 120, 40, 220, 140).Attr;
  list.MultiSelect() = 1;
  list.MultiLine() = 1;
  list.Columns() = 3;
  // A switch record becomes a TQCheckBox whose caption keeps the newline, while CaptionLine is
  // only the text before it, "On".
  SetField(b.Figure(fkSwitch, "Switch1", 230, 10, 330, 30).Attr.Text, "On\nOff", "text");
  // Fill and line colour are equal, so the window gets no border; only the vertical scroll byte is
  // set.
  auto& sub = b.Figure(fkWindow, "Window1", 230, 40, 330, 140).Attr;
  sub.FillColor = sub.LineColor = 0x123456;
  sub.VScroll() = 1;
  b.Figure(fkRectangle, "Rect1", 50, 250, 10, 200);  // drawn the other way round
  // An ActiveX record still adds an entry to made, a null one.
  b.Figure(fkActiveX, "", 0, 0, 1, 1);

  const std::vector<TControl*> made = Load(b);
  ASSERT_EQ(made.size(), 8u);
  auto* edit = dynamic_cast<TQEdit*>(made[0]);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->PasswordChar, u'*');
  // The six characters of "secret" show as six password characters.
  EXPECT_EQ(edit->DisplayText(), u"******");
  EXPECT_EQ(edit->BoundsRect(), (TRect{10, 10, 110, 30}));

  auto* m = dynamic_cast<TQMemo*>(made[1]);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ScrollBars, ssBoth);

  auto* c = dynamic_cast<TQComboBox*>(made[2]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Style, csOwnerDrawVariable) << "owner-draw whatever byte 348 says";
  EXPECT_FALSE(c->Sorted()) << "owner-draw styles are not sorted";

  auto* l = dynamic_cast<TQListBox*>(made[3]);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->MultiSelect);
  EXPECT_EQ(l->Columns, 3);
  EXPECT_EQ(l->Style, lbStandard);

  auto* sw = dynamic_cast<TQCheckBox*>(made[4]);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->UntranslatedCaption, u"On\nOff");
  EXPECT_EQ(sw->CaptionLine(), u"On");

  auto* s = dynamic_cast<TSimple*>(made[5]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->BorderStyle, bsNoneBorder) << "fill colour equals line colour";
  EXPECT_FALSE(s->HorzScrollBar.Visible);
  EXPECT_TRUE(s->VertScrollBar.Visible);

  auto* r = dynamic_cast<FTracePoint*>(made[6]);
  ASSERT_NE(r, nullptr);
  // The reversed corners (50, 250) and (10, 200) are sorted so left and top hold the smaller
  // values: {10, 200, 50, 250}.
  EXPECT_EQ(r->BoundsRect(), (TRect{10, 200, 50, 250}));
  EXPECT_EQ(r->Direction, 0);
  EXPECT_EQ(made[7], nullptr) << "ActiveX hosts are made elsewhere";
  // Each created control, skipping the ActiveX null, has the form as its parent.
  for (TControl* ctl : made) {
    if (ctl) {
      EXPECT_EQ(ctl->Parent(), form_);
    }
  }
}

// The table gives the rules: with no flags, the border goes only when fill and line colours match;
// flag 1 removes it, flag 2 keeps a single border even with matching colours, and flag 4 sets
// Ctl3D.
TEST_F(ScreenControls, SubWindowBorderRules) {
  struct Case {
    int flags;
    bool sameColours;
    TBorderStyle border;
    bool ctl3D;
  };
  const Case cases[] = {
      {0, false, bsSingleBorder, false}, {0, true, bsNoneBorder, false}, {1, false, bsNoneBorder, false},
      {2, true, bsSingleBorder, false},  {4, false, bsSingleBorder, true}, {5, false, bsNoneBorder, true},
  };
  for (const Case& c : cases) {
    AttributsFig a;
    a.Kind = fkWindow;
    a.BorderFlags = int16_t(c.flags);
    a.LineColor = 1;
    a.FillColor = c.sameColours ? 1 : 2;
    // Built without an owner and loaded straight from the record, without the screen parser.
    TSimple s(nullptr);
    s.LoadFromRecord(a);
    EXPECT_EQ(s.BorderStyle, c.border) << c.flags << " " << c.sameColours;
    EXPECT_EQ(s.Ctl3D, c.ctl3D) << c.flags;
  }
}

TEST_F(ScreenControls, OwnerDrawItemHeightsCountBitmapResources) {
  // A 1 x 20 bitmap resource (24 bits, rows of 4 bytes).
  std::vector<uint8_t> dib(40 + 20 * 4, 0);
  const uint8_t head[16] = {40, 0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 1, 0, 24, 0};
  std::copy(head, head + 16, dib.begin());
  KovResource table[2] = {{RT_BITMAP, "TALL", dib.data(), uint32_t(dib.size())}, {0, nullptr, nullptr, 0}};
  InstallResources(table);
  TQListBox l(nullptr);
  l.Style = lbOwnerDrawVariable;
  l.Font.Name = kTestBoxFontName;
  l.Font.SetHeight(8);
  // An item naming a bitmap before the \1 separator is measured as the bitmap's 20 rows plus 2,
  // giving 22; a plain item, or one naming a resource that does not exist, gets the font's 8.
  l.Items.Add(u"TALL\1x");
  l.Items.Add(u"plain");
  l.Items.Add(u"NOSUCH\1y");
  EXPECT_EQ(l.ItemHeightOf(0), 22);
  EXPECT_EQ(l.ItemHeightOf(1), 8);
  EXPECT_EQ(l.ItemHeightOf(2), 8);
  // The combo measures its owner-draw items the same way and returns the height through
  // OnMeasureItem's reference argument.
  TQComboBox c(nullptr);
  c.SetStyle(csOwnerDrawVariable);
  c.Font = l.Font;
  c.Items.Add(u"TALL\1x");
  int h = 0;
  c.OnMeasureItem(&c, 0, h);
  EXPECT_EQ(h, 22);
  // Removes TALL so later tests do not find it.
  UninstallAllResources();
}

TEST_F(ScreenControls, ComboBoxKeepsTheFocusFlag) {
  auto* c = new TQComboBox(form_);
  c->SetParent(form_);
  auto* other = new TQEdit(form_);
  other->SetParent(form_);
  c->SetFocus();
  Pump();
  // Focused is read through the TControl base: 1 after SetFocus and a pump, back to 0 once the
  // edit takes the focus.
  EXPECT_EQ(static_cast<TControl*>(c)->Focused, 1);
  other->SetFocus();
  Pump();
  EXPECT_EQ(static_cast<TControl*>(c)->Focused, 0);
}

TEST_F(ScreenControls, OwnerDrawListKeepsAttributesThroughItsItems) {
  TQListBox l(nullptr);
  l.Style = lbOwnerDrawVariable;
  // The first item's attribute parts go to ItemAttributes as a line starting with the text before
  // the first \1, while Items keeps only the shown "d:".
  l.Items.Add(u"QPCDROM\1d:\0010");
  l.Items.Add(u"plain");
  ASSERT_EQ(l.ItemAttributes.Lines().size(), 2u);
  EXPECT_EQ(l.ItemAttributes.Lines()[0], "QPCDROM\v\v");
  // An item without \1 still gets its own attribute line, a single space, so both lists keep one
  // line per item.
  EXPECT_EQ(l.ItemAttributes.Lines()[1], " ");
  EXPECT_EQ(l.Items.Strings(0), u"d:");
}

TEST_F(ScreenControls, ButtonCaptionInItsColoursAndPressed) {
  TQXPButton b(nullptr);
  b.SetBounds(0, 0, 60, 24);
  b.Font.Name = kTestBoxFontName;
  b.Font.SetHeight(8);
  b.LineColor = clRed;
  b.SetCaption(u"Start");  // 5 cells: 20 x 8, centred at (20, 8)
  TBitmap bmp(60, 24);
  // The caption is painted in LineColor; the pixels just left of and just above its origin (20, 8)
  // stay button face.
  PaintScreenButton(b, bmp.Canvas(), nullptr);
  auto at = [&](int x, int y) { return PixelToColor(bmp.Pixels().At(x, y)); };
  EXPECT_EQ(at(20, 8), clRed);
  EXPECT_EQ(at(19, 8), ColorToRGB(clBtnFace));
  EXPECT_EQ(at(20, 7), ColorToRGB(clBtnFace));
  // Pressed shifts the caption one pixel right and down: (20, 8) turns face and (21, 9) is red.
  b.Pressed = 1;
  PaintScreenButton(b, bmp.Canvas(), nullptr);
  EXPECT_EQ(at(20, 8), ColorToRGB(clBtnFace));
  EXPECT_EQ(at(21, 9), clRed);
  b.Pressed = 0;
  // Disabled, the caption shows clBtnShadow at (19, 7), one pixel up and left of the normal
  // origin.
  b.SetEnabled(false);
  PaintScreenButton(b, bmp.Canvas(), nullptr);
  EXPECT_EQ(at(19, 7), ColorToRGB(clBtnShadow));
}

TEST_F(ScreenControls, MousePressesEveryButton) {
  auto* b = new TButton(form_);
  b->SetParent(form_);
  b->SetBounds(10, 10, 60, 24);
  auto* box = new TCheckBox(form_);
  box->SetParent(form_);
  box->SetBounds(10, 50, 60, 24);
  kov::ResetPointerEdges();  // none left by other tests
  // (20, 20) on the form lies inside the button, and (20, 60) later inside the check box; Pump
  // delivers each message.
  hb_.MouseDown(form_->Handle(), 20, 20);
  Pump();
  EXPECT_EQ(b->Pressed, 1);
  kov::TakeButtonEdges();  // the cycle that latches the press
  EXPECT_EQ(b->LeftDownEdge, 1);
  hb_.MouseUp(form_->Handle(), 20, 20);
  Pump();
  // Releasing clears Pressed; the check box then goes through the same press and release.
  EXPECT_EQ(b->Pressed, 0);
  hb_.MouseDown(form_->Handle(), 20, 60);
  Pump();
  EXPECT_EQ(box->Pressed, 1);
  hb_.MouseUp(form_->Handle(), 20, 60);
  Pump();
  EXPECT_EQ(box->Pressed, 0);
}

TEST_F(ScreenControls, CheckBoxDrawsTheFirstLineOfItsCaption) {
  TQCheckBox box(nullptr);
  box.SetBounds(0, 0, 80, 16);
  box.Font.Name = kTestBoxFontName;
  box.Font.SetHeight(8);
  // A red font so caption pixels can be told from the box and background.
  box.Font.Color = clRed;
  box.SetCaption(u"On\nOff");
  TBitmap bmp(80, 16);
  box.SetCanvas(&bmp.Canvas());
  box.PaintWindow();
  auto at = [&](int x, int y) { return PixelToColor(bmp.Pixels().At(x, y)); };
  // Box on the left: the caption from x = 18, centred: rows 4..11.
  EXPECT_EQ(at(19, 5), clRed);
  // Pixels at x 19 and 23 fall on "On"; x 27 lies past it, where "Off" would follow if the whole
  // caption were drawn.
  EXPECT_EQ(at(23, 5), clRed);
  EXPECT_NE(at(27, 5), clRed) << "\"Off\" is not drawn";
  EXPECT_EQ(box.CaptionRect(bmp.Canvas()), (TRect{18, 4, 8 + 22, 12}));
  // Left-justified, the caption rect starts at x 0 instead of after the box.
  box.Alignment = taLeftJustify;
  EXPECT_EQ(box.CaptionRect(bmp.Canvas()), (TRect{0, 4, 12, 12}));
  // Detached because bmp, declared after box, is destroyed first.
  box.SetCanvas(nullptr);
}

// SETCHECK gives a switch any of its three states, grey included, although
// its own clicks never reach grey; the box shows the state it holds.
TEST_F(ScreenControls, SetCheckGivesASwitchItsThreeStatesAndTheBoxShowsThem) {
  auto* box = new TQCheckBox(form_);
  box->SetParent(form_);
  box->SetBounds(0, 0, 80, 16);
  TBitmap bmp(80, 16);
  box->SetCanvas(&bmp.Canvas());
  // The figapi calls below run with CurrentFigure on the box; it is cleared at the end.
  CurrentFigure = box;
  // Each case sets a state and reads it back: GetQioBox is true only for state 1, and the pixel at
  // (6, 9) is shadow for grey, window text for checked and window colour for clear; grey is set
  // both from clear and from checked.
  const struct {
    int32_t flag, state;
    bool qio;
    TColor mark;  // at (6, 9), on the check mark's stroke
  } cases[] = {{2, 2, false, clBtnShadow}, {1, 1, true, clWindowText}, {2, 2, false, clBtnShadow},
               {0, 0, false, clWindow}};
  for (const auto& c : cases) {
    figapi::SetCheck(c.flag);
    EXPECT_EQ(figapi::GetCheck(), c.state) << c.flag;
    EXPECT_EQ(figapi::GetQioBox(), c.qio) << c.flag;
    box->PaintWindow();
    EXPECT_EQ(PixelToColor(bmp.Pixels().At(6, 9)), ColorToRGB(c.mark)) << c.flag;
  }
  box->SetCanvas(nullptr);
  CurrentFigure = nullptr;
}

TEST_F(ScreenControls, SpaceBarPressesTheThemedButton) {
  auto* b = new TQXPButton(form_);
  b->SetParent(form_);
  b->SetFocus();
  hb_.KeyDown(VK_SPACE);
  Pump();
  // Space on the focused button acts as a left press: the down edge and Pressed on key-down, then
  // the up edge and the release on key-up, with the focus kept.
  EXPECT_EQ(b->LeftDownEdge, 1);
  EXPECT_EQ(b->Pressed, 1);
  hb_.KeyUp(VK_SPACE);
  Pump();
  EXPECT_EQ(b->LeftUpEdge, 1);
  EXPECT_EQ(b->Pressed, 0);
  EXPECT_EQ(static_cast<TControl*>(b)->Focused, 1);
}

TEST_F(ScreenControls, PageSwitchHidesAndShowsWindowedFigures) {
  // CurrentForm and page 1 are set before the figures exist; after SetPage only the page-1 edit is
  // visible, not the page-2 list.
  CurrentForm = form_;
  form_->CurrentPage = 1;
  auto* nb = new FExtension(form_);
  nb->SetObjKind(fkNoteBook);
  nb->SetParent(form_);
  nb->SetBounds(0, 0, 200, 200);
  auto* edit = new TQEdit(form_);
  edit->SetParent(form_);
  edit->SetBounds(10, 10, 50, 20);
  edit->SetPage(1);
  auto* list = new TQListBox(form_);
  list->SetParent(form_);
  list->SetBounds(10, 40, 50, 50);
  list->SetPage(2);
  // No SetPage: a figure on no page stays visible through both switches.
  auto* everywhere = new TQCheckBox(form_);
  everywhere->SetParent(form_);
  everywhere->SetBounds(300, 10, 50, 20);
  ASSERT_TRUE(edit->Visible());
  ASSERT_FALSE(list->Visible());

  // With false, the figures of the current page 1 are hidden; with true after moving to page 2,
  // that page's list is shown while the edit stays hidden.
  ShowPageControls(form_, nb, false);
  EXPECT_FALSE(edit->Visible());
  EXPECT_TRUE(everywhere->Visible());
  form_->CurrentPage = 2;
  ShowPageControls(form_, nb, true);
  EXPECT_TRUE(list->Visible());
  EXPECT_FALSE(edit->Visible());
  EXPECT_TRUE(everywhere->Visible());
  EXPECT_EQ(DeferredShow, 0);
  CurrentForm = nullptr;
}

TEST_F(ScreenControls, TheScreenLoaderMakesTheseFigures) {
  TempDir tmp;
  const std::string dir = tmp.path();
  const auto oldCwd = std::filesystem::current_path();
  // LoadScreen finds the screen by name as FIGS.syn in the working folder, so the test moves into
  // a temporary one and moves back at the end.
  std::filesystem::current_path(dir);
  ScreenBuilder b(7, "Figures");
  b.Bounds(0, 0, 300, 200);
  b.Figure(fkWindow, "Window1", 10, 10, 200, 150);
  auto& edit = b.Figure(fkEdit, "Edit1", 5, 5, 60, 25).Attr;
  SetField(edit.ParentName, "Window1", "parent");
  // Rect1 and Ell1 share group 4, so the loader links them through GroupNext and GroupPrev in
  // record order.
  b.Figure(fkRectangle, "Rect1", 210, 10, 250, 40).Attr.Group = 4;
  b.Figure(fkEllipse, "Ell1", 210, 50, 250, 90).Attr.Group = 4;
  const std::vector<uint8_t> bytes = b.Build();
  std::ofstream("FIGS.syn", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  // Factories are registered before LoadScreen so it can create each kind.
  RegisterFigureFactories();
  TCustomForm* form = nullptr;
  ASSERT_TRUE(LoadScreen("FIGS", 0, form));
  // Components are looked up by their names in upper case.
  auto* window = dynamic_cast<TSimple*>(form->FindComponent("WINDOW1"));
  auto* e = dynamic_cast<TQEdit*>(form->FindComponent("EDIT1"));
  auto* rect = dynamic_cast<FTracePoint*>(form->FindComponent("RECT1"));
  auto* ell = dynamic_cast<FTracePoint*>(form->FindComponent("ELL1"));
  ASSERT_TRUE(window && e && rect && ell);
  // Edit1's ParentName makes the window, not the form, its parent.
  EXPECT_EQ(e->Parent(), window);
  EXPECT_EQ(rect->ObjKind, fkRectangle);
  EXPECT_EQ(rect->GroupNext, ell);
  EXPECT_EQ(ell->GroupPrev, rect);
  ResetScreenLoader();
  std::filesystem::current_path(oldCwd);
}
