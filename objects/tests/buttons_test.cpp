/*
 * Tests the button screen objects. BmpBut is checked for its stored data, properties and glyph
 * loading, and for pressed buttons of one group releasing each other during cycles. The script
 * lines a button logic record generates are checked too. TCButton, TCButtonEx and TCXButton are
 * checked for data round trips, the script lines written on save, images from the archive and the
 * disk, timed flashing and the picture chooser. Pictures live in a temporary current folder kept
 * by PictureFolder. CycleOf sets CurrentForm and CurrentFigure before every Cycle because objects
 * act on the current figure.
 */
#include <gtest/gtest.h>

#include "objects/buttons/bmpbut.h"
#include "objects/buttons/buttonparts.h"
#include "objects/buttons/buttonscript.h"
#include "objects/buttons/tcbutton.h"
#include "objects/buttons/tcxbutton.h"
#include "objects/common/scriptlines.h"
#include "objects/registration.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/dialogs.h"
#include "platform/system/files.h"
#include "platform/events/touch.h"
#include "platform/system/resources.h"
#include "platform/controls/forms.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/globalvars.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenloader.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"
#include "support/fixtures.h"
#include "support/merged_archive.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Saves into a fresh stream and returns the bytes written.
Bytes Saved(Component& object) {
  ScreenStream out;
  object.Save(out);
  return out.TakeData();
}

void LoadFrom(Component& object, const Bytes& data) {
  ScreenStream in("data", data);
  object.Load(in);
}

// The bytes of a w x h bitmap file of one colour, with a white key pixel at
// the bottom left.
std::string BitmapBytes(int w, int h, TColor color) {
  // The bitmap goes through a temporary file so the bytes are those of a real bitmap file.
  TempDir dir;
  TBitmap b(w, h);
  b.Canvas().Brush.Color = color;
  b.Canvas().FillRect(TRect{0, 0, w, h});
  b.Canvas().SetPixel(0, h - 1, clWhite);
  b.SaveToFile(dir / "b.bmp");
  return ReadWholeFile(dir / "b.bmp");
}

// Picture files in a folder of their own, made the current folder.
class PictureFolder {
 public:
  // The destructor body restores the old folder before dir_ is destroyed, so the temporary folder
  // is never current when removed.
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
  // 9 + 256 + 7 + 1 matches what the tool bar test writes: a name of 8, a message of 255 and a
  // layout of 6, each after a length byte, then one flag byte.
  ASSERT_EQ(fixture.size(), 9u + 256 + 7 + 1);
  BmpBut b;
  LoadFrom(b, fixture);
  EXPECT_EQ(b.BitmapName, "ARRET_01");
  EXPECT_EQ(b.Message, "Arr\xEAt");
  EXPECT_EQ(b.GlyphLayout, "Bottom");
  EXPECT_FALSE(b.Enabled);
  EXPECT_EQ(Saved(b), fixture);

  // The name is kept whole in memory and cut to 8 only when saved.
  b.SetProperty(1, "UN_NOM_TROP_LONG");
  EXPECT_EQ(b.BitmapName, "UN_NOM_TROP_LONG");
  BmpBut back;
  LoadFrom(back, Saved(b));
  EXPECT_EQ(back.BitmapName, "UN_NOM_T");

  // A short stream throws and changes nothing.
  BmpBut kept;
  // One byte short, which is enough to make the load throw.
  Bytes cut(fixture.begin(), fixture.end() - 1);
  EXPECT_THROW(LoadFrom(kept, cut), ScreenFileError);
  EXPECT_EQ(kept.BitmapName, "");
  EXPECT_EQ(kept.GlyphLayout, "Left");
  EXPECT_TRUE(kept.Enabled);
}

TEST(BmpButData, PropertiesAndChoices) {
  BmpBut b;
  // Bottomless reads back as Bottom, its first six characters.
  b.SetProperty(2, "Bottomless");
  b.SetProperty(3, "Go");
  b.SetProperty(4, "False");
  std::string caption, value;
  const std::pair<const char*, const char*> want[] = {
      {"BitMap...", ""}, {"Alignement", "Bottom"}, {"Message", "Go"}, {"Enabled", "False"}, {"", ""}};
  // The fifth index is past the last property, so caption and value are empty.
  for (int i = 0; i < 5; ++i) {
    b.GetProperty(i + 1, caption, 255, value, 255);
    EXPECT_EQ(caption, want[i].first);
    EXPECT_EQ(value, want[i].second);
  }
  b.SetProperty(4, "True");
  EXPECT_TRUE(b.Enabled);
  b.Choices();
  // Each ##n entry opens the choices of property n.
  EXPECT_EQ(*ChoiceList(), (std::vector<std::string>{"##2", "Left", "Top", "Right", "Bottom", "##4", "False", "True"}));
}

TEST(ButtonPictures, ShapeGivesTheImageCountAndBadFilesGiveNone) {
  PictureFolder dir;
  dir.Bitmap("CARRE.Bmp", 16, 16);
  // 32 x 16 holds two 16-pixel images; the square one holds one.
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
  // A file that will not load leaves the glyph empty, as an empty name does.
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
    // Objects read the current form and figure during Cycle.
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

  // Without this the cycles do nothing, as NothingRunsBeforeTheApplicationLoop shows.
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
  // Both buttons are pressed and the left button is down inside B1, so B1's cycle releases B2.
  CycleOf(b1);
  EXPECT_EQ(b1->Pressed, 1);
  EXPECT_EQ(b2->Pressed, 0);
  EXPECT_EQ(CurrentFigure, b1);
}

// The configurator's tool bars: picture buttons on a window on a cool bar,
// their glyphs from bitmap resources.
TEST_F(ButtonScreen, ToolBarButtonsOnACoolBarPaintTheirGlyphs) {
  const std::string file = BitmapBytes(16, 16, clRed);
  // Dropping the 14-byte file header leaves the bitmap in the form a resource holds.
  const std::vector<uint8_t> dib(file.begin() + 14, file.end());  // no file header
  // The table ends with an all-empty entry.
  KovResource table[2] = {{RT_BITMAP, "FILENOUV", dib.data(), uint32_t(dib.size())}, {0, nullptr, nullptr, 0}};
  InstallResources(table);

  ScreenBuilder b(3, "Tools");
  b.Bounds(100, 100, 500, 300);
  auto& bar = b.Figure(fkWindow, "Window4", 0, 0, 390, 60);
  SetField(bar.Attr.RunClassName, "COOLBAR", "class");
  bar.ObjectData = {1};
  auto& row = b.Figure(fkWindow, "Window5", 9, 0, 380, 28);
  SetField(row.Attr.ParentName, "Window4", "parent");
  row.Attr.BorderFlags = 1;  // no border: the row's client area starts at its corner
  auto& button = b.Figure(fkButton, "Button5", 4, 3, 28, 27);
  SetField(button.Attr.ParentName, "Window5", "parent");
  SetField(button.Attr.RunClassName, "BMPBUT", "class");
  button.Attr.Filled = 1;
  button.Attr.FillColor = 0x00C0C0C0;
  // The name, an empty message, layout Left and enabled, in the same layout as bmpbut.bin.
  ObjectDataWriter(button.ObjectData).Buffer("FILENOUV", 8).Buffer("", 255).Buffer("Left", 6).Flag(true);
  form = Load("TOOLS", b.Build());
  ASSERT_NE(form, nullptr);
  form->Show();
  app.NotYetRunning = 0;
  // The bar's cycle places the row first; the button's cycle then loads its glyph from the
  // resource.
  for (const char* name : {"Window4", "Button5"}) CycleOf(Fig(name));
  // The cool bar puts its row back where the screen has it, spanning the
  // bar to as far from its right edge as in the screen (10 pixels).
  const int barWidth = Fig("Window4")->Width();
  EXPECT_EQ(Fig("Window5")->BoundsRect(), (TRect{9, 0, barWidth - 10, 28}));

  TBitmap shot(form->Width(), form->Height());
  kov::PaintControlTree(form, shot.Canvas());
  const PixelView px = shot.Pixels();
  // Button5 lies at (13, 3) on the form, 24 x 24: the glyph centred in it,
  // its key colour left out, and the raised edge of a filled button around.
  int red = 0;
  for (int y = 3; y < 27; ++y)
    for (int x = 13; x < 37; ++x) red += PixelToColor(px.At(x, y)) == clRed;
  // Every pixel of the 16 x 16 glyph is red except the white key pixel.
  EXPECT_EQ(red, 16 * 16 - 1);
  // The glyph is offset (24 - 16) / 2 = 4, so it covers 17 to 32 by 7 to 22, and its bottom-left
  // key pixel lands at (17, 22).
  EXPECT_EQ(PixelToColor(px.At(17, 22)), TColor(0x00C0C0C0)) << "the key shows the face";
  // (36, 26) is the bottom-right corner of the button, 13 + 24 - 1 and 3 + 24 - 1.
  EXPECT_NE(PixelToColor(px.At(36, 26)), PixelToColor(px.At(15, 22))) << "the dark edge";
}

TEST_F(ButtonScreen, NothingRunsBeforeTheApplicationLoop) {
  ASSERT_NE(LoadButtons("BITBUT", Fixture("bmpbut.bin")), nullptr);
  TControl* b1 = Fig("B1");
  CycleOf(b1);
  // Before the loop the disabled fixture still leaves the button enabled and not a toggle.
  EXPECT_EQ(b1->ToggleMode, 0);
  EXPECT_TRUE(b1->Enabled());
}

using Lines = std::vector<std::string>;

Lines ScriptOf(const ButtonRec& logic, ButtonScriptStyle style = ButtonScriptStyle::Full) {
  // The list is shared, so it is cleared before and after to keep tests apart.
  ScriptLineList().clear();
  AddButtonScriptLines(logic, "Bouton1", style);
  Lines out = ScriptLineList();
  ScriptLineList().clear();
  return out;
}

TEST(ButtonScript, KeyCodes) {
  struct Case {
    bool on;
    const char* key;
    int32_t code;
  } cases[] = {{false, "A", -2}, {true, "A", 65}, {true, "\xE9", 233}, {true, "F5", 116}, {true, "F1", 112},
               {true, "F12x", 123}, {true, "F", 70}, {true, "F300", 155}, {true, "Fx", 111}};
  for (const Case& c : cases) {
    ButtonRec r;
    r.KeyOn = c.on;
    r.Key = c.key;
    EXPECT_EQ(ButtonKeyCode(r), c.code) << c.key;
  }
}

TEST(ButtonScript, LinesFollowTheSettings) {
  const std::string sel = "Commut_Fig('Bouton1');";
  struct Case {
    const char* name;
    ButtonRec rec;
    ButtonScriptStyle style;
    Lines want;
  };
  // Every case starts from a record whose variable is V.
  auto rec = [](auto&& set) {
    ButtonRec r;
    r.Variable = "V";
    set(r);
    return r;
  };
  const Case cases[] = {
      {"no variable: selection, visibility and validation only",
       rec([](ButtonRec& r) {
         r.Variable.clear();
         r.PushButton = r.DisplayOn = r.CloseOn = true;
         r.ConditionOn = r.ValidOn = true;
         r.Condition = "C > 1";
         r.ValidVariable = "OK";
       }),
       ButtonScriptStyle::Full,
       {sel, "If C > 1 Then ShowControl", "Else HideControl;", "ValidButton(OK);"}},
      {"push without key", rec([](ButtonRec& r) { r.PushButton = true; }), ButtonScriptStyle::Full,
       {sel, "PushButton(V,-2);"}},
      {"push with A", rec([](ButtonRec& r) { r.PushButton = r.KeyOn = true; r.Key = "A"; }),
       ButtonScriptStyle::Full, {sel, "PushButton(V,65);"}},
      {"toggle with F5", rec([](ButtonRec& r) { r.ToggleButton = r.KeyOn = true; r.Key = "F5"; }),
       ButtonScriptStyle::Full, {sel, "ToggleButton(V,116);"}},
      {"pulse with key",
       rec([](ButtonRec& r) { r.ActionOn = r.KeyOn = r.PushButton = true; r.Action = "Pulse"; r.Key = "F1"; }),
       ButtonScriptStyle::Full, {sel, "V:=Button;", "V:=V Or (GetVirkey=112);"}},
      {"set", rec([](ButtonRec& r) { r.ActionOn = true; r.Action = "Set"; }), ButtonScriptStyle::Full,
       {sel, "If Button Then V:=True;"}},
      {"reset", rec([](ButtonRec& r) { r.ActionOn = true; r.Action = "Reset"; }), ButtonScriptStyle::Full,
       {sel, "If Button Then V:=False;"}},
      {"flip-flop, display and close",
       rec([](ButtonRec& r) { r.ActionOn = r.DisplayOn = r.CloseOn = true; r.Action = "Flip/Flop"; r.Screen = "S2"; }),
       ButtonScriptStyle::Full,
       {sel, "If Button Then V:=Not(V);", "If V And ControlVisible Then Display('S2');",
        "If V then Begin CloseAppli; V:=False; End;"}},
      {"linked figure: no action lines",
       rec([](ButtonRec& r) { r.ActionOn = r.DisplayOn = true; r.Action = "Set"; r.Screen = "S2"; }),
       ButtonScriptStyle::Linked, {sel, "If V And ControlVisible Then Display('S2');"}},
      {"windowed display", rec([](ButtonRec& r) { r.DisplayOn = r.PushButton = true; r.Screen = "S2"; }),
       ButtonScriptStyle::Windowed, {sel, "PushButton(V,-2);", "If V Then Display('S2');"}},
  };
  // Linked style leaves out the action lines, and Windowed displays without the ControlVisible
  // test.
  for (const Case& c : cases) EXPECT_EQ(ScriptOf(c.rec, c.style), c.want) << c.name;
}

TEST_F(ButtonScreen, TCButtonDataRoundTripsAndSavingWritesItsScript) {
  const Bytes fixture = Fixture("tcbutton.bin");
  ASSERT_NE(LoadButtons("TCBUTTON", fixture), nullptr);
  TControl* b1 = Fig("B1");
  auto* obj = dynamic_cast<TCButton*>(b1->RunObject);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Bmp, "OK");
  EXPECT_EQ(obj->CaptionText, u"Valider");
  EXPECT_EQ(obj->GlyphLayout, "Top");
  EXPECT_TRUE(obj->Enabled);
  EXPECT_EQ(obj->Logic.Variable, "BP_MARCHE");
  EXPECT_EQ(obj->Hint, "Aide");
  CurrentForm = form;
  CurrentFigure = b1;
  EXPECT_EQ(FigGetMessage(), "Valider");
  ScriptLineList().clear();
  // Saving writes the data and also appends the button's script lines to the shared list.
  EXPECT_EQ(Saved(*obj), fixture);
  EXPECT_EQ(ScriptLineList(), (Lines{"Commut_Fig('B1');", "If Button Then BP_MARCHE:=Not(BP_MARCHE);",
                                     "If BP_MARCHE And ControlVisible Then Display('Reglages');",
                                     "If NIVEAU > 3 Then ShowControl", "Else HideControl;"}));
  ScriptLineList().clear();
}

TEST_F(ButtonScreen, TCButtonPressReleasesItsGroupWhenTheOtherMemberIsAButton) {
  const Bytes fixture = Fixture("tcbutton.bin");  // ToggleButton set
  ASSERT_NE(LoadButtons("TCBUTTON", fixture), nullptr);
  TControl* b1 = Fig("B1");
  TControl* b2 = Fig("B2");
  app.NotYetRunning = 0;
  CycleOf(b1);
  CycleOf(b2);
  EXPECT_EQ(b1->ToggleMode, 1);
  b2->Pressed = 1;
  b1->Pressed = 1;
  b1->MouseInside = 1;
  SystemVars.LBUTTONDOWN = 1;
  // B2's cycle releases nothing, because the press is inside B1; only B1's cycle releases B2.
  CycleOf(b2);  // the press is not on B2
  EXPECT_EQ(b1->Pressed, 1);
  CycleOf(b1);
  EXPECT_EQ(b2->Pressed, 0);
  EXPECT_EQ(b1->Pressed, 1);
}

class ButtonExScreen : public ButtonScreen {
 protected:
  TCButtonEx* LoadEx(bool filled = true) {
    Bytes data = Fixture("tcbuttonex.bin");
    if (!LoadButtons("TCButtonEX", data)) return nullptr;
    b1 = Fig("B1");
    b2 = Fig("B2");
    for (TControl* f : {b1, b2}) dynamic_cast<FBase*>(f)->SetFilled(filled);
    return dynamic_cast<TCButtonEx*>(b1->RunObject);
  }
  TControl* b1 = nullptr;
  TControl* b2 = nullptr;
};

TEST_F(ButtonExScreen, DataRoundTripsWithoutActionLines) {
  auto* obj = LoadEx();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->ImageUp, "UP.BMP");
  EXPECT_EQ(obj->ImageDown, "DOWN.BMP");
  // No UP.BMP or DOWN.BMP exists in the folder, so no picture is loaded.
  EXPECT_EQ(obj->PictureUp, nullptr);  // no such files
  CurrentForm = form;
  CurrentFigure = b1;
  ScriptLineList().clear();
  EXPECT_EQ(Saved(*obj), Fixture("tcbuttonex.bin"));
  EXPECT_EQ(ScriptLineList(), (Lines{"Commut_Fig('B1');", "If BP_MARCHE And ControlVisible Then Display('Reglages');",
                                     "If NIVEAU > 3 Then ShowControl", "Else HideControl;"}));
  ScriptLineList().clear();
}

TEST_F(ButtonExScreen, FollowsItsLinkedBitOnTheNextCycleAndReleasesTheGroup) {
  auto* obj = LoadEx();
  ASSERT_NE(obj, nullptr);
  app.NotYetRunning = 0;
  CycleOf(b1);
  CycleOf(b2);
  uint32_t word = 0;
  b1->LinkedVar = &word;  // as the variable's address would link it
  b1->LinkedBit = 3;
  b2->Pressed = 1;
  // Bit 3 clear: B1 follows it to released and leaves B2 alone.
  CycleOf(b1);
  EXPECT_EQ(b1->Pressed, 0);
  EXPECT_EQ(b2->Pressed, 1);
  // Bit 3 set: B1 becomes pressed and, being a toggle, releases B2.
  word = 1u << 3;
  CycleOf(b1);
  EXPECT_EQ(b1->Pressed, 1);
  EXPECT_EQ(b2->Pressed, 0) << "the fixture's button is a toggle button: its group is released";
  word = 0;
  CycleOf(b1);
  EXPECT_EQ(b1->Pressed, 0);
}

TEST_F(ButtonExScreen, AReleaseShowsDownForFiveHundredMilliseconds) {
  auto* obj = LoadEx(true);
  ASSERT_NE(obj, nullptr);
  app.NotYetRunning = 0;
  CycleOf(b1);
  EXPECT_TRUE(obj->FlashOn);
  TBitmap face(60, 30);
  auto paint = [&] {
    CurrentFigure = b1;
    obj->Paint(face.Canvas().Handle());
  };
  b1->Pressed = 1;
  paint();
  b1->Pressed = 0;
  // Painting pressed, then released, starts the flash.
  paint();
  EXPECT_TRUE(obj->FlashPending);
  clock.AdvanceMillis(400);
  CycleOf(b1);
  EXPECT_TRUE(obj->FlashPending);
  clock.AdvanceMillis(110);
  CycleOf(b1);
  // 400 ms is under 500; after 510 ms in all the flash ends.
  EXPECT_FALSE(obj->FlashPending);
}

TEST_F(ButtonExScreen, PicturesDrawOnlyWhenBothAreLoadedAndTheButtonIsEnabled) {
  PictureFolder dir;
  TBitmap up(20, 10), down(20, 10);
  up.Canvas().Brush.Color = clRed;
  up.Canvas().FillRect(TRect{0, 0, 20, 10});
  down.Canvas().Brush.Color = clBlue;
  down.Canvas().FillRect(TRect{0, 0, 20, 10});
  // Bitmaps draw transparent: the bottom-left pixel is the key.
  up.Canvas().SetPixel(0, 9, clWhite);
  down.Canvas().SetPixel(0, 9, clWhite);
  up.SaveToFile("UP.BMP");
  down.SaveToFile("DOWN.BMP");
  auto* obj = LoadEx(false);
  ASSERT_NE(obj, nullptr);
  ASSERT_NE(obj->PictureUp, nullptr);
  EXPECT_EQ(b1->Width(), 20);  // the figure takes the up picture's size
  // With no caption the sampled pixel shows the picture alone.
  obj->CaptionText.clear();
  auto painted = [&](TColor c) {
    TBitmap face(30, 20);
    CurrentFigure = b1;
    obj->Paint(face.Canvas().Handle());
    return PixelToColor(face.Pixels().At(5, 5)) == c;
  };
  EXPECT_TRUE(painted(clRed));
  b1->Pressed = 1;
  EXPECT_TRUE(painted(clBlue));
  obj->Enabled = false;
  // Disabled draws no picture, so the face stays white.
  EXPECT_TRUE(painted(clWhite));
  obj->Enabled = true;
  obj->ImageDown.clear();
  obj->LoadImages();
  // With only the up picture loaded, neither is drawn.
  EXPECT_TRUE(painted(clWhite));
  // The file is UP.BMP, so UP.bmp finds nothing.
  EXPECT_EQ(LoadButtonImage("UP.bmp"), nullptr) << "extensions compare exactly";
  EXPECT_EQ(LoadButtonImage("NONE.PNG"), nullptr);
}

TEST_F(ButtonExScreen, APenWidthOfTwoTurnsThePressesOffAndTheObjectDrawsTheFace) {
  auto* obj = LoadEx();
  ASSERT_NE(obj, nullptr);
  // Only B1 gets the pen width, so only B1 turns presses off.
  dynamic_cast<FBase*>(b1)->SetPenWidth(2);
  app.NotYetRunning = 0;
  CycleOf(b1);
  CycleOf(b2);
  EXPECT_EQ(dynamic_cast<FExtension*>(b1)->PressesOff, 1);
  EXPECT_EQ(dynamic_cast<FExtension*>(b2)->PressesOff, 0);
  EXPECT_EQ(dynamic_cast<FExtension*>(b1)->FaceByObject, 0);
  TBitmap face(60, 30);
  CurrentFigure = b1;
  obj->Paint(face.Canvas().Handle());
  EXPECT_EQ(dynamic_cast<FExtension*>(b1)->FaceByObject, 1);
}

TEST_F(ButtonExScreen, PicturesComeFromTheArchiveBeforeTheDisk) {
  PictureFolder dir;
  TBitmap disk(30, 15);
  disk.SaveToFile("UP.BMP");
  disk.SaveToFile("DOWN.BMP");
  // Archive pictures are 20 wide against 30 on disk, so the width shows where each came from.
  MergedPictures archive({{"UP.BMP", BitmapBytes(20, 10, clRed)}, {"DOWN.BMP", BitmapBytes(20, 10, clBlue)}});
  auto* obj = LoadEx(false);
  ASSERT_NE(obj, nullptr);
  ASSERT_NE(obj->PictureUp, nullptr);
  EXPECT_EQ(obj->PictureUp->Width(), 20);
  ASSERT_NE(obj->PictureDown, nullptr);
  EXPECT_EQ(obj->PictureDown->Width(), 20);
  TBitmap face(30, 20);
  CurrentFigure = b1;
  obj->CaptionText.clear();
  obj->Paint(face.Canvas().Handle());
  EXPECT_EQ(PixelToColor(face.Pixels().At(5, 5)), clRed);
  // Only the disk has it: the disk's picture.
  disk.SaveToFile("SIDE.BMP");
  std::unique_ptr<TGraphic> side = LoadButtonImage("SIDE.BMP");
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->Width(), 30);
}

TEST_F(ButtonExScreen, ThePictureChooserCopiesTheChosenFileIntoTheProjectFolder) {
  PictureFolder project;
  const std::string savedProject = StoreProjectFolder();
  StoreProjectFolder() = GetCurrentDir();
  TempDir elsewhere;
  TBitmap pic(20, 10);
  pic.SaveToFile(elsewhere / "Fleche.bmp");
  auto* obj = LoadEx(false);
  ASSERT_NE(obj, nullptr);
  CurrentFigure = b1;
  obj->ImageUp = "pics/OLD.PNG";
  std::vector<DialogRequest> asked;
  std::string chosen;
  DialogResponder saved = SetDialogResponder([&](const DialogRequest& r) {
    asked.push_back(r);
    DialogAnswer a;
    // Cancel when no file is chosen, OK otherwise.
    a.button = chosen.empty() ? IDCANCEL : IDOK;
    a.value = chosen;
    return a;
  });
  obj->SetProperty(202, "");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, DialogKind::OpenPicture);
  EXPECT_EQ(asked[0].caption, "Image");
  EXPECT_EQ(asked[0].text, "Images |*.BMP;*.PNG;*.WMF;*.JPG");
  EXPECT_EQ(asked[0].folder, "pics");
  // The dialog starts from the folder and base name of the current up image.
  EXPECT_EQ(asked[0].value, "OLD");
  EXPECT_EQ(obj->ImageUp, "pics/OLD.PNG") << "cancelled";

  chosen = elsewhere / "Fleche.bmp";
  // 203 is the down image: the chosen file is copied into the project folder with an upper-case
  // extension.
  obj->SetProperty(203, "");
  EXPECT_EQ(obj->ImageDown, "Fleche.BMP");
  EXPECT_TRUE(FileExists("Fleche.BMP"));
  chosen = elsewhere / "Fond.gif";
  obj->SetProperty(202, "");
  EXPECT_EQ(obj->ImageUp, "Fond.GIF");
  // The name of a GIF is stored, but the file is not copied.
  EXPECT_FALSE(FileExists("Fond.GIF")) << "only the four picture kinds are copied";
  SetDialogResponder(saved);
  StoreProjectFolder() = savedProject;
}

TEST_F(ButtonScreen, TCXButtonBuildsItsControlAndRoundTrips) {
  PictureFolder dir;
  TBitmap pic(12, 6);
  pic.SaveToFile("ICONE.BMP");
  // Static, so the lambda captures nothing and converts to a plain function pointer.
  static HWND touched = 0;
  const RegisterTouchWindowRoutine savedTouch = RegisterTouchWindowProc;
  RegisterTouchWindowProc = [](HWND w, uint32_t) -> BOOL {
    touched = w;
    return TRUE;
  };
  const Bytes fixture = Fixture("tcxbutton.bin");
  ASSERT_NE(LoadButtons("TCXButton", fixture), nullptr);
  auto* obj = dynamic_cast<TCXButton*>(Fig("B1")->RunObject);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Caption, "Valider");
  EXPECT_EQ(obj->Button(), nullptr);
  app.NotYetRunning = 0;
  // Set before the first cycle, so the control is built disabled.
  obj->Enabled = false;
  CycleOf(Fig("B1"));
  TQXPButton* b = obj->Button();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Fig("B1"), b);
  EXPECT_EQ(CurrentFigure, b);
  // The control takes B1's screen rectangle, 10, 10 to 70, 40.
  EXPECT_EQ(b->BoundsRect(), (TRect{10, 10, 70, 40}));
  EXPECT_EQ(b->Caption(), u"Valider");
  EXPECT_FALSE(b->Enabled());
  ASSERT_NE(b->Picture, nullptr);
  EXPECT_EQ(b->Picture->Width(), 12);
  EXPECT_EQ(b->PictureName, "ICONE");
  EXPECT_EQ(GetProp(b->Handle(), kTabletPenServiceProperty), HANDLE(1));
  EXPECT_EQ(touched, b->Handle());

  ScriptLineList().clear();
  EXPECT_EQ(Saved(*obj), fixture);
  EXPECT_EQ(ScriptLineList(), (Lines{"Commut_Fig('B1');", "If Button Then BP_MARCHE:=Not(BP_MARCHE);",
                                     "If BP_MARCHE Then Display('Reglages');", "If NIVEAU > 3 Then ShowControl",
                                     "Else HideControl;"}));
  ScriptLineList().clear();

  // A PNG file comes before the bitmap; a name without a picture leaves none.
  TBitmap png(9, 9);
  png.SaveToPng("ICONE.PNG");
  obj->LoadPicture();
  ASSERT_NE(b->Picture, nullptr);
  // With ICONE.PNG present the PNG (9 wide) replaces the 12-wide bitmap.
  EXPECT_EQ(b->Picture->Width(), 9);
  obj->SetBmp("ABSENT.X");
  // A name with no picture clears the control's picture.
  EXPECT_EQ(b->Picture, nullptr);
  RegisterTouchWindowProc = savedTouch;

  // Without files: the archive's PNG before its bitmap, found by base name.
  TBitmap png7(7, 7);
  png7.SaveToPng("p.png");
  MergedPictures archive({{"ARC.BMP", BitmapBytes(5, 5, clRed)}, {"ARC.PNG", ReadWholeFile("p.png")},
                          {"ONLY.BMP", BitmapBytes(4, 4, clRed)}});
  obj->SetBmp("pics/ARC.X");
  ASSERT_NE(b->Picture, nullptr);
  // The folder and extension of the name are ignored; ARC's PNG (7 wide) comes before its bitmap.
  EXPECT_EQ(b->Picture->Width(), 7);
  EXPECT_EQ(b->PictureName, "ARC");
  obj->SetBmp("ONLY");
  ASSERT_NE(b->Picture, nullptr);
  // ONLY has just a bitmap in the archive, so that is used.
  EXPECT_EQ(b->Picture->Width(), 4);
}

}  // namespace
