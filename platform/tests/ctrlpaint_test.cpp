#include "platform/controls/ctrlpaint.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/controls/memo.h"
#include "platform/controls/stdctrls.h"
#include "platform/system/settingnotice.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"

namespace {

const TColor kFace = ColorToRGB(clBtnFace);

// A form of 320 x 240 in button-face grey, drawn into a picture of its size.
class Paint : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(0, 0, 320, 240);
    form->Color = clBtnFace;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 240);
    canvas = std::make_unique<TCanvas>(surface);
  }
  void TearDown() override {
    canvas.reset();
    cairo_surface_destroy(surface);
    UiTest::TearDown();
  }
  template <class T>
  T* Add(int left, int top, int w, int h) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(left, top, w, h);
    return c;
  }
  void Draw() { kov::PaintControlTree(form, *canvas); }
  TColor At(int x, int y) const { return canvas->GetPixel(x, y); }
  // Columns of [x0, x1) on row y that are not the colour bg.
  std::pair<int, int> InkSpan(int x0, int x1, int y0, int y1, TColor bg) const {
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (At(x, y) != ColorToRGB(bg)) {
          if (first < 0) first = x;
          last = x;
        }
    return {first, last};
  }
  TForm* form = nullptr;
  cairo_surface_t* surface = nullptr;
  std::unique_ptr<TCanvas> canvas;
};

TEST_F(Paint, EditBordersAlignmentAndPasswordCharacter) {
  Add<TEdit>(10, 10, 100, 21);  // sunken
  auto* flat = Add<TEdit>(10, 40, 100, 21);
  flat->Ctl3D = false;
  auto* bare = Add<TEdit>(10, 70, 100, 21);
  bare->BorderStyle = bsNoneBorder;
  auto* right = Add<TEdit>(10, 100, 100, 21);
  right->Font.Name = kTestBoxFontName;
  right->SetText(u"ab");
  right->Alignment = taRightJustify;
  auto* left = Add<TEdit>(10, 130, 100, 21);
  left->Font.Name = kTestBoxFontName;
  left->SetText(u"ab");
  auto* secret = Add<TEdit>(150, 10, 100, 21);
  secret->SetText(u"pwd");
  secret->PasswordChar = u'*';
  auto* stars = Add<TEdit>(150, 40, 100, 21);
  stars->SetText(u"***");
  auto* plain = Add<TEdit>(150, 70, 100, 21);
  plain->SetText(u"pwd");
  Draw();

  EXPECT_EQ(At(10, 10), ColorToRGB(clBtnShadow));
  EXPECT_EQ(At(11, 11), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(At(109, 30), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(At(12, 12), ColorToRGB(clWindow));
  EXPECT_EQ(At(10, 40), ColorToRGB(clWindowFrame));
  EXPECT_EQ(At(11, 41), ColorToRGB(clWindow));
  EXPECT_EQ(At(10, 70), ColorToRGB(clWindow));

  // Right-aligned text ends two pixels inside the border; left text starts there.
  const auto r = InkSpan(12, 108, 102, 119, clWindow);
  EXPECT_NEAR(r.second, 10 + 100 - 2 - 2 - 1, 1);
  const auto l = InkSpan(12, 108, 132, 149, clWindow);
  EXPECT_EQ(l.first, 10 + 2 + 2);
  EXPECT_EQ(r.second - r.first, l.second - l.first);

  // The password character hides the text: drawn as the stars are.
  int same = 0, differ = 0;
  for (int y = 12; y < 29; ++y)
    for (int x = 152; x < 248; ++x) {
      same += At(x, y + 0) == At(x, y + 30);
      differ += At(x, y) != At(x, y + 60);
    }
  EXPECT_EQ(same, 96 * 17);
  EXPECT_GT(differ, 0);
}

TEST_F(Paint, ButtonsDefaultFramePressedAndDisabled) {
  auto* def = Add<TButton>(10, 10, 75, 25);
  def->Default = true;
  def->SetCaption(u"OK");
  auto* other = Add<TButton>(100, 10, 75, 25);
  other->SetCaption(u"Cancel");
  auto* off = Add<TButton>(190, 10, 75, 25);
  off->SetCaption(u"Off");
  off->SetEnabled(false);
  Draw();
  EXPECT_EQ(At(10, 10), ColorToRGB(clWindowFrame)) << "the default button's frame";
  EXPECT_EQ(At(11, 11), ColorToRGB(cl3DLight));
  EXPECT_EQ(At(101, 11), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(At(174, 34), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(At(104, 30), kFace) << "the face";
  EXPECT_GT(InkSpan(104, 170, 14, 31, clBtnFace).first, 104) << "a caption is drawn";
  // A disabled caption has the white shadow and no black.
  bool black = false, white = false;
  for (int y = 14; y < 31; ++y)
    for (int x = 194; x < 260; ++x) {
      black |= At(x, y) == ColorToRGB(clBtnText);
      white |= At(x, y) == ColorToRGB(clBtnHighlight) && x > 192 && y > 12 && x < 262 && y < 33;
    }
  EXPECT_FALSE(black);
  EXPECT_TRUE(white);

  // Pressed: sunken, the frame dark all round.
  other->SetFocus();
  Pump();
  const int invalidated = hb_.InvalidateCount();
  hb_.MouseDown(form->Handle(), 130, 20);
  Pump();
  EXPECT_GT(hb_.InvalidateCount(), invalidated) << "a press asks for a repaint";
  Draw();
  EXPECT_EQ(At(101, 11), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(At(100, 10), ColorToRGB(clWindowFrame)) << "the focused button takes the frame";
  EXPECT_NE(At(10, 10), ColorToRGB(clWindowFrame)) << "from the default one";
  hb_.MouseUp(form->Handle(), 130, 20);
  Pump();
}

TEST_F(Paint, CheckBoxStatesFlatAnd3DAndRadioButtons) {
  struct Case {
    TCheckBoxState state;
    bool flat;
    TColor inside, mark;
  };
  const Case cases[] = {
      {cbUnchecked, false, clWindow, clWindow},
      {cbChecked, false, clWindow, clWindowText},
      {cbGrayed, false, clBtnFace, clBtnShadow},
      {cbChecked, true, clWindow, clWindowText},
  };
  std::vector<TCheckBox*> boxes;
  int y = 10;
  for (const Case& c : cases) {
    auto* b = Add<TCheckBox>(10, y, 100, 17);
    b->AllowGrayed = true;
    b->Flat = c.flat;
    b->SetState(c.state);
    boxes.push_back(b);
    y += 20;
  }
  auto* on = Add<TRadioButton>(150, 10, 100, 17);
  Add<TRadioButton>(150, 30, 100, 17);
  on->SetChecked(true);
  Draw();
  for (size_t i = 0; i < boxes.size(); ++i) {
    const int top = 10 + static_cast<int>(i) * 20 + 2;  // the 13-pixel box, centred in 17
    SCOPED_TRACE(i);
    // The tick's middle row passes (box + 4, box + 6).
    EXPECT_EQ(At(10 + 10, top + 3), ColorToRGB(cases[i].inside));
    EXPECT_EQ(At(10 + 5, top + 7), ColorToRGB(cases[i].mark));
    EXPECT_EQ(At(10, top), ColorToRGB(clBtnShadow));
    EXPECT_EQ(At(11, top + 1), ColorToRGB(cases[i].flat ? cases[i].inside : cl3DDkShadow));
  }
  EXPECT_EQ(At(150 + 6, 10 + 2 + 6), ColorToRGB(clWindowText)) << "the checked radio's dot";
  EXPECT_EQ(At(150 + 6, 30 + 2 + 6), ColorToRGB(clWindow));
  EXPECT_EQ(At(150 + 6, 30 + 2), ColorToRGB(clBtnShadow)) << "the circle";
}

TEST_F(Paint, ListBoxItemsSelectionAndOwnerDrawing) {
  auto* lb = Add<TListBox>(10, 10, 100, 80);
  for (const char16_t* s : {u"one", u"two", u"three"}) lb->Items.Add(s);
  lb->SetItemIndex(1);
  auto* od = Add<TListBox>(150, 10, 100, 80);
  od->Style = lbOwnerDrawVariable;
  for (const char16_t* s : {u"a", u"b", u"c"}) od->Items.Add(s);
  od->OnMeasureItem = [](TObject*, int i, int& h) { h = 10 + 5 * i; };
  std::vector<int> drawn;
  od->OnDrawItem = [&](TObject* s, int i, TRect r, bool) {
    drawn.push_back(i);
    TCanvas* c = static_cast<TControl*>(s)->Canvas();
    c->Brush.Color = i == 1 ? clRed : clLime;
    c->FillRect(r);
  };
  Draw();
  const int itemTop = 10 + 2 + 13;  // inside the border, the second item
  EXPECT_EQ(At(60, itemTop + 6), ColorToRGB(clHighlight));
  EXPECT_EQ(At(60, itemTop - 6), ColorToRGB(clWindow));
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(At(200, 12 + 9), ColorToRGB(clLime));
  EXPECT_EQ(At(200, 12 + 10), ColorToRGB(clRed)) << "the second item starts below the first's own height";
  EXPECT_EQ(At(200, 12 + 24), ColorToRGB(clRed));
  EXPECT_EQ(At(200, 12 + 25), ColorToRGB(clLime));
  EXPECT_EQ(At(200, 12 + 45), ColorToRGB(clWindow));
}

TEST_F(Paint, DroppedDownComboListLiesOverWhatIsBelow) {
  auto* cb = Add<TComboBox>(10, 10, 120, 21);
  cb->Style = csDropDownList;
  for (const char16_t* s : {u"red", u"green", u"blue"}) cb->Items.Add(s);
  cb->SetItemIndex(2);
  Add<TEdit>(10, 60, 120, 30);  // under the third item of the open list
  Draw();
  EXPECT_EQ(At(10 + 120 - 9, 10 + 10), ColorToRGB(clBtnText)) << "the drop button's arrow";
  EXPECT_EQ(At(60, 31 + 1 + 2 * 16 + 8), ColorToRGB(clWindow)) << "nothing dropped: the edit below shows";

  cb->SetFocus();
  cb->SetDroppedDown(true);
  Draw();
  const int listTop = 31;
  EXPECT_EQ(At(60, listTop), ColorToRGB(clWindowFrame));
  EXPECT_EQ(At(60, listTop + 1 + 8), ColorToRGB(clWindow));
  EXPECT_EQ(At(60, listTop + 1 + 2 * 16 + 8), ColorToRGB(clHighlight)) << "the chosen item, over the edit";

  // A press on an item of the open list chooses it and closes the list.
  hb_.Click(form->Handle(), 60, listTop + 1 + 16 + 8);
  Pump();
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_EQ(cb->Text(), u"green");
  cb->SetDroppedDown(true);
  hb_.Click(form->Handle(), 300, 200);  // elsewhere: closes, chooses nothing
  Pump();
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->ItemIndex(), 1);
}

// An editable combo box shows the focus: its text selected when it takes
// the focus (typing replaces it), then a caret after the text. Without the
// focus it shows neither.
TEST_F(Paint, EditableComboShowsTheFocusBySelectionThenCaret) {
  auto* cb = Add<TComboBox>(10, 10, 120, 21);
  cb->Items.Add(u"DPCONF");
  cb->SetItemIndex(0);
  auto* other = Add<TEdit>(10, 60, 120, 21);
  auto highlighted = [&] {
    int n = 0;
    for (int x = 12; x < 110; ++x) n += At(x, 20) == ColorToRGB(clHighlight);
    return n;
  };
  auto textEnd = [&] { return InkSpan(12, 110, 13, 28, clWindow).second; };
  Draw();
  EXPECT_EQ(highlighted(), 0);
  const int unfocusedEnd = textEnd();

  cb->SetFocus();
  Pump();
  Draw();
  EXPECT_GT(highlighted(), 20) << "the whole text selected";
  EXPECT_TRUE(cb->TextSelected());

  hb_.Char(u'X');
  Pump();
  EXPECT_EQ(cb->Text(), u"X") << "typing replaced the selected text";
  hb_.Char(u'Y');
  Pump();
  EXPECT_EQ(cb->Text(), u"XY");
  Draw();
  EXPECT_EQ(highlighted(), 0);
  const int caret = textEnd();
  EXPECT_EQ(At(caret, 20), ColorToRGB(clWindowText)) << "a caret after the text";
  EXPECT_EQ(At(caret - 1, 20), ColorToRGB(clWindow));

  other->SetFocus();
  Pump();
  Draw();
  EXPECT_LT(textEnd(), caret) << "no caret without the focus";
  EXPECT_GT(unfocusedEnd, 0);
}

// A tab in a field is the room to the next tab stop, eight average
// characters on, and any other control character a space: none is drawn
// as the box of a glyph the font lacks.
TEST_F(Paint, TabsAndControlCharactersInFieldsDrawNoBox) {
  auto* memo = Add<TMemo>(10, 10, 200, 60);
  memo->SetText(u"\tx\r\n\x01y");
  auto* edit = Add<TEdit>(10, 100, 200, 21);
  edit->SetText(u"\tx");
  Draw();
  TCanvas& m = kov::MeasureCanvas(memo->Font);
  const int x = m.TextExtent(u"x").cx, space = m.TextExtent(u" ").cx;
  const int lh = memo->LineHeight();
  const int text = 10 + 2 + 2;  // inside the border, two pixels in
  // Blank up to the tab stop, the x just after it.
  const auto tabLine = InkSpan(text, text + 60, 12, 12 + lh, clWindow);
  EXPECT_GE(tabLine.first, text + 4 * x) << "something drawn before the tab stop";
  EXPECT_LE(tabLine.second, tabLine.first + x + 1) << "only the x";
  const auto ctrlLine = InkSpan(text, text + 60, 12 + lh, 12 + 2 * lh, clWindow);
  EXPECT_GE(ctrlLine.first, text + space) << "the control character drew ink";
  EXPECT_LT(ctrlLine.first, text + space + 3);
  const auto editLine = InkSpan(text, text + 60, 102, 119, clWindow);
  EXPECT_GE(editLine.first, text + 4 * x);
}

// A focused edit or memo shows its caret where typing goes; without the
// focus neither shows one.
TEST_F(Paint, AFocusedFieldShowsItsCaret) {
  auto* edit = Add<TEdit>(10, 10, 120, 21);
  auto* memo = Add<TMemo>(10, 50, 120, 60);
  const TColor ink = ColorToRGB(clWindowText);
  auto column = [&](int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += At(x, y) == ink;
    return n;
  };
  Draw();
  EXPECT_EQ(InkSpan(12, 128, 12, 28, clWindow).first, -1);
  EXPECT_EQ(InkSpan(12, 128, 52, 107, clWindow).first, -1);
  edit->SetFocus();
  Pump();
  Draw();
  EXPECT_GE(column(14, 12, 28), 8) << "no caret in the empty edit";
  memo->SetFocus();
  Pump();
  Draw();
  EXPECT_EQ(InkSpan(12, 128, 12, 28, clWindow).first, -1) << "the edit kept a caret without the focus";
  EXPECT_GE(column(14, 52, 52 + memo->LineHeight()), 8) << "no caret in the empty memo";
}

TEST_F(Paint, MemoAndSnapshotOfTheForm) {
  auto* memo = Add<TMemo>(10, 10, 150, 100);
  memo->ScrollBars = ssVertical;
  for (int i = 0; i < 30; ++i) memo->Lines.Add(u"x");
  Draw();
  const int barLeft = 10 + 150 - 2 - kov::ScrollBarSize();
  EXPECT_EQ(At(barLeft + 1, 12 + 1), ColorToRGB(clBtnHighlight)) << "the up arrow's face";
  EXPECT_EQ(At(barLeft - 1, 60), ColorToRGB(clWindow));

  // The selection shows on its own line only, found through mixed line breaks.
  auto* sel = Add<TMemo>(180, 10, 120, 80);
  sel->SetText(u"ab\ncd\r\nef\rgh");
  sel->SetFocus();
  sel->SetSelStart(3);
  sel->SetSelLength(2);
  ASSERT_EQ(sel->SelText(), u"cd");
  Draw();
  const int lh = sel->LineHeight();
  for (int line = 0; line < 4; ++line) {
    bool highlighted = false;
    for (int x = 182; x < 298; ++x) highlighted |= At(x, 12 + line * lh + lh / 2) == ColorToRGB(clHighlight);
    EXPECT_EQ(highlighted, line == 1) << line;
  }

  TempDir dir;
  const std::string path = dir.path() + "/form.png";
  ASSERT_TRUE(kov::SaveControlSnapshot(form, path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 100);
  EXPECT_EQ(memo->Canvas(), nullptr) << "the canvas is lent for the paint only";

  // The snapshot setting writes every visible form on the idle step.
  form->SetName("Main");
  setenv("KOV_FORM_SNAPSHOTS", dir.path().c_str(), 1);
  while (Application->Step()) {
  }
  unsetenv("KOV_FORM_SNAPSHOTS");
  EXPECT_EQ(stat((dir.path() + "/Main.png").c_str(), &st), 0);

  // A loop that never idles, as on a display where a timer is due at every
  // pass, still writes them, once the gap since the last ones has passed.
  ASSERT_EQ(unlink((dir.path() + "/Main.png").c_str()), 0);
  setenv("KOV_FORM_SNAPSHOTS", dir.path().c_str(), 1);
  PostMessage(form->Handle(), WM_NULL, 0, 0);
  Application->HandleMessage();
  EXPECT_NE(stat((dir.path() + "/Main.png").c_str(), &st), 0) << "written again within the gap";
  clock_.AdvanceMillis(kov::kSnapshotGapMs);
  PostMessage(form->Handle(), WM_NULL, 0, 0);
  Application->HandleMessage();
  unsetenv("KOV_FORM_SNAPSHOTS");
  EXPECT_EQ(stat((dir.path() + "/Main.png").c_str(), &st), 0);
}

// Snapshots that are slow to write (a slow machine, a big form) keep to a
// fifth of the loop's time, counted from when they were done: otherwise a
// loop that never idles would do nothing else, nor paint its windows.
class SlowToDraw : public TGraphicControl {
 public:
  SlowToDraw(TWinControl* parent, FakeClock& clock) : TGraphicControl(parent), clock_(clock) {
    SetParent(parent);
    SetBounds(0, 0, 10, 10);
  }
  void Paint() override { clock_.AdvanceMillis(2000); }

 private:
  FakeClock& clock_;
};

TEST_F(Paint, SlowSnapshotsTakeAFifthOfTheLoopAtMost) {
  form->SetName("Main");
  new SlowToDraw(form, clock_);
  TempDir dir;
  const std::string png = dir.path() + "/Main.png";
  setenv("KOV_FORM_SNAPSHOTS", dir.path().c_str(), 1);
  struct stat st {};
  auto pass = [&] {
    PostMessage(form->Handle(), WM_NULL, 0, 0);
    Application->HandleMessage();
  };
  kov::WriteFormSnapshots();  // takes 2 s
  ASSERT_EQ(unlink(png.c_str()), 0);
  clock_.AdvanceMillis(kov::kSnapshotGapMs);
  pass();
  EXPECT_NE(stat(png.c_str(), &st), 0) << "written again a gap after slow ones";
  clock_.AdvanceMillis(4 * 2000 - kov::kSnapshotGapMs);
  pass();
  unsetenv("KOV_FORM_SNAPSHOTS");
  EXPECT_EQ(stat(png.c_str(), &st), 0);
}

// A snapshot setting that names no folder is said, and nothing is written.
TEST_F(Paint, ASnapshotSettingThatNamesNoFolderIsSaid) {
  form->SetName("Main");
  TempDir dir;
  WriteWholeFile(dir / "file", "");
  const struct {
    std::string value, why;
  } cases[] = {{dir / "missing", "no such folder"}, {dir / "file", "not a folder"}};
  for (const auto& c : cases) {
    std::vector<std::string> said;
    SetSettingNoticeSink([&](const std::string& text) { said.push_back(text); });
    setenv("KOV_FORM_SNAPSHOTS", c.value.c_str(), 1);
    kov::WriteFormSnapshots();
    kov::WriteFormSnapshots();
    unsetenv("KOV_FORM_SNAPSHOTS");
    SetSettingNoticeSink(nullptr);
    EXPECT_EQ(said, std::vector<std::string>{"KOV_FORM_SNAPSHOTS=\"" + c.value + "\" is not used (" + c.why +
                                             "); no form is written"});
  }
  struct stat st {};
  EXPECT_NE(stat((dir / "missing").c_str(), &st), 0);
  EXPECT_EQ(stat((dir / "file").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace
