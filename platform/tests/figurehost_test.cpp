// What the control layer reports to the screen run time's host and what it
// asks of it, with a recording host in the run time's place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/forms.h"
#include "support/figure_host.h"
#include "support/ui_fixture.h"

namespace {

using Key = RecordingFigureHost::Key;

class FigureHostTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(100, 50, 300, 200);
    edit = new TWinControl(form);
    edit->SetParent(form);
    edit->SetBounds(150, 10, 50, 20);
    edit->TabStop = true;
    Pump();
  }
  RecordingFigureHost host;
  TForm* form = nullptr;
  TWinControl* edit = nullptr;
};

// A form that previews the keys only looks at them: they stay the keys of the
// control that has the focus, as the form's handler got them first.
TEST_F(FigureHostTest, KeysCountForTheControlTheyReachedThoughTheFormPreviewsThem) {
  form->KeyPreview = true;
  form->OnKeyDown = [](TObject*, WORD& key, TShiftState) { key = 'Z'; };
  edit->SetFocus();
  Pump();
  host.keys.clear();
  hb_.KeyDown('A');
  Pump();
  ASSERT_FALSE(host.keys.empty());
  EXPECT_EQ(host.keys.back(), (Key{'A', edit->Handle()}));
  hb_.Char(u'\u00e9');
  Pump();
  ASSERT_FALSE(host.chars.empty());
  EXPECT_EQ(host.chars.back(), 0xE9) << "the character in the 8-bit code page";
  hb_.KeyUp('A');
  Pump();
  EXPECT_EQ(host.keys.back(), (Key{0xFFFF, edit->Handle()}));
}

TEST_F(FigureHostTest, ButtonsPointAndDroppedFilesAreReported) {
  hb_.Click(form->Handle(), 20, 30);
  Pump();
  std::vector<UINT> buttons;
  for (UINT m : host.mouse)
    if (m != WM_MOUSEMOVE) buttons.push_back(m);
  EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(host.mouseX, 20);
  EXPECT_EQ(host.mouseY, 30);
  edit->Perform(WM_DROPFILES, MakeDropFiles({"/data/first.csv", "/data/second.csv"}), 0);
  EXPECT_EQ(host.dropped, "/data/first.csv");
}

// Design mode, the current form and the end of a control are the host's to
// know: the layer asks it, and tells it.
TEST_F(FigureHostTest, DesignBoundsPagesAndDestructionFollowTheHost) {
  auto* fig = new TGraphicControl(form);
  fig->SetParent(form);
  fig->SetBounds(1, 2, 10, 20);
  EXPECT_EQ(fig->DesignBounds, TFigureBounds{});
  host.designMode = true;
  fig->SetBounds(5, 6, 7, 8);
  EXPECT_EQ(fig->DesignBounds, (TFigureBounds{5, 6, 7, 8}));

  form->CurrentPage = 2;
  fig->SetPage(2);
  EXPECT_FALSE(fig->Visible()) << "no current form";
  fig->SetPage(0);
  host.form = form;
  fig->SetPage(2);
  EXPECT_TRUE(fig->Visible());

  delete fig;
  EXPECT_EQ(host.gone, std::vector<TControl*>{fig});
  delete form;
  EXPECT_EQ(host.formsGone, std::vector<TCustomForm*>{form});
  form = nullptr;
}

// The layer says the font changed; whether the control fits itself to its
// text is the control's own business, whatever its kind code.
TEST_F(FigureHostTest, FontSettersTellTheControlAndLeaveFittingToIt) {
  struct Figure : TGraphicControl {
    using TGraphicControl::TGraphicControl;
    void SizeToText() override { ++fits; }
    int fits = 0;
  };
  struct Fitting : Figure {
    using Figure::Figure;
    void FontChanged() override { ++changes; }
    int changes = 0;
  };
  for (uint8_t kind : {0, 106, 122}) {
    SCOPED_TRACE(int(kind));
    Figure plain(nullptr);
    Fitting fitting(nullptr);
    for (TControl* c : {static_cast<TControl*>(&plain), static_cast<TControl*>(&fitting)}) {
      c->ObjKind = kind;
      c->SetFontName("Courier New");
      c->SetFontStyle(1);
      c->SetFontHeight(-20);
      c->SetFontSize(8);
      // The same values again change nothing.
      c->SetFontName("Courier New");
      c->SetFontStyle(1);
      c->SetFontSize(8);
    }
    EXPECT_EQ(plain.fits, 0);
    EXPECT_EQ(fitting.changes, 4);
  }
}

}  // namespace
