#include <gtest/gtest.h>

#include "objects/buttons/bmpbut.h"
#include "objects/buttons/buttonparts.h"
#include "objects/registration.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/figureapi.h"
#include "runtime/figures.h"
#include "runtime/screenevents.h"
#include "runtime/screenlist.h"
#include "runtime/sysvars.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Saved(Component& object) {
  ScreenStream out;
  object.Save(out);
  return out.TakeData();
}

void LoadFrom(Component& object, const Bytes& data) {
  ScreenStream in("data", data);
  object.Load(in);
}

// Picture files in a folder of their own, made the current folder.
class PictureFolder {
 public:
  PictureFolder() : saved_(GetCurrentDir()) { SetCurrentDir(dir_.path()); }
  ~PictureFolder() { SetCurrentDir(saved_); }
  void Bitmap(const std::string& name, int w, int h) {
    TBitmap b(w, h);
    b.SaveToFile(dir_ / name);
  }
  void Raw(const std::string& name, const std::string& bytes) { WriteWholeFile(dir_ / name, bytes); }

 private:
  TempDir dir_;
  std::string saved_;
};

TEST(BmpButData, RoundTripsTheFixtureAndCutsLongNamesToEight) {
  const Bytes fixture = Fixture("bmpbut.bin");
  ASSERT_EQ(fixture.size(), 9u + 256 + 7 + 1);
  BmpBut b;
  LoadFrom(b, fixture);
  EXPECT_EQ(b.BitmapName, "ARRET_01");
  EXPECT_EQ(b.Message, "Arr\xEAt");
  EXPECT_EQ(b.GlyphLayout, "Bottom");
  EXPECT_FALSE(b.Enabled);
  EXPECT_EQ(Saved(b), fixture);

  b.SetProperty(1, "UN_NOM_TROP_LONG");
  EXPECT_EQ(b.BitmapName, "UN_NOM_TROP_LONG");
  BmpBut back;
  LoadFrom(back, Saved(b));
  EXPECT_EQ(back.BitmapName, "UN_NOM_T");

  // A short stream throws and changes nothing.
  BmpBut kept;
  Bytes cut(fixture.begin(), fixture.end() - 1);
  EXPECT_THROW(LoadFrom(kept, cut), ScreenFileError);
  EXPECT_EQ(kept.BitmapName, "");
  EXPECT_EQ(kept.GlyphLayout, "Left");
  EXPECT_TRUE(kept.Enabled);
}

TEST(BmpButData, PropertiesAndChoices) {
  BmpBut b;
  b.SetProperty(2, "Bottomless");
  b.SetProperty(3, "Go");
  b.SetProperty(4, "False");
  std::string caption, value;
  const std::pair<const char*, const char*> want[] = {
      {"BitMap...", ""}, {"Alignement", "Bottom"}, {"Message", "Go"}, {"Enabled", "False"}, {"", ""}};
  for (int i = 0; i < 5; ++i) {
    b.GetProperty(i + 1, caption, 255, value, 255);
    EXPECT_EQ(caption, want[i].first);
    EXPECT_EQ(value, want[i].second);
  }
  b.SetProperty(4, "True");
  EXPECT_TRUE(b.Enabled);
  b.Choices();
  EXPECT_EQ(*ChoiceList(), (std::vector<std::string>{"##2", "Left", "Top", "Right", "Bottom", "##4", "False", "True"}));
}

TEST(ButtonPictures, ShapeGivesTheImageCountAndBadFilesGiveNone) {
  PictureFolder dir;
  dir.Bitmap("CARRE.Bmp", 16, 16);
  dir.Bitmap("DOUBLE.Bmp", 32, 16);
  // A header that claims 4000 x 4000 pixels over a few bytes of data.
  std::string lying = "BM";
  lying += std::string(12, '\0');
  lying += std::string("\x28\0\0\0\xA0\x0F\0\0\xA0\x0F\0\0\x01\0\x18\0", 16);
  lying += std::string(24, '\0');
  dir.Raw("MENTEUR.Bmp", lying);

  BmpBut b;
  b.SetBmp("CARRE");
  EXPECT_EQ(b.Glyph.Glyph().Width(), 16);
  EXPECT_EQ(b.Glyph.NumGlyphs(), 1);
  b.SetBmp("DOUBLE");
  EXPECT_EQ(b.Glyph.NumGlyphs(), 2);
  EXPECT_EQ(b.Glyph.ImageWidth(), 16);
  b.SetBmp("MENTEUR");
  EXPECT_TRUE(b.Glyph.Empty());
  b.SetBmp("");
  EXPECT_TRUE(b.Glyph.Empty());

  TButtonGlyph g;
  EXPECT_FALSE(LoadGlyphPicture("ABSENT", g));
  EXPECT_TRUE(g.Empty());
}

class ButtonScreen : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterFigureFactories();
    RegisterScreenObjects();
  }

  // A screen of the two button figures B1 and B2 of group 1 (and B3 alone
  // when asked), each with the run class and data.
  TCustomForm* LoadButtons(const char* runClass, const Bytes& data, bool third = false) {
    ScreenBuilder b(7, "Buttons");
    int x = 10;
    for (const char* name : {"B1", "B2", "B3"}) {
      if (!third && std::string(name) == "B3") break;
      auto& fig = b.Figure(fkButton, name, x, 10, x + 60, 40);
      SetField(fig.Attr.RunClassName, runClass, "class");
      fig.Attr.Group = std::string(name) == "B3" ? 0 : 1;
      fig.ObjectData = data;
      x += 70;
    }
    form = Load("BUTSCR", b.Build());
    if (form) form->Show();
    return form;
  }

  TControl* Fig(const char* name) { return FindFigureByName(form, name); }

  // One object cycle of the figure, as the run-object cycle makes it.
  void CycleOf(TControl* fig) {
    CurrentForm = form;
    CurrentFigure = fig;
    fig->RunObject->Cycle();
  }

  TCustomForm* form = nullptr;
};

TEST_F(ButtonScreen, APressReleasesTheOtherMemberOfTheGroupInTheSameCycle) {
  ASSERT_NE(LoadButtons("BMPBut", Fixture("bmpbut.bin")), nullptr);
  TControl* b1 = Fig("B1");
  TControl* b2 = Fig("B2");
  ASSERT_NE(b1, nullptr);
  ASSERT_NE(b2, nullptr);
  ASSERT_NE(dynamic_cast<BmpBut*>(b1->RunObject), nullptr);
  EXPECT_EQ(dynamic_cast<BmpBut*>(b1->RunObject)->BitmapName, "ARRET_01");

  app.NotYetRunning = 0;
  CycleOf(b1);
  CycleOf(b2);
  EXPECT_EQ(b1->ToggleMode, 1);
  EXPECT_EQ(b2->ToggleMode, 1);
  EXPECT_FALSE(b1->Enabled());  // the fixture's button is disabled

  b2->Pressed = 1;
  b1->Pressed = 1;
  b1->MouseInside = 1;
  SystemVars.LBUTTONDOWN = 1;
  CycleOf(b1);
  EXPECT_EQ(b1->Pressed, 1);
  EXPECT_EQ(b2->Pressed, 0);
  EXPECT_EQ(CurrentFigure, b1);
}

TEST_F(ButtonScreen, NothingRunsBeforeTheApplicationLoop) {
  ASSERT_NE(LoadButtons("BITBUT", Fixture("bmpbut.bin")), nullptr);
  TControl* b1 = Fig("B1");
  CycleOf(b1);
  EXPECT_EQ(b1->ToggleMode, 0);
  EXPECT_TRUE(b1->Enabled());
}

}  // namespace
