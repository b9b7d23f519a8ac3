/*
 * Tests the RichEdit object that a window figure of class "RichEdit" becomes at load. SetUp loads
 * a screen whose figure "Descr" carries a fill colour, a font and the richedit.bin object data,
 * and keeps the built TRichEdit and its object. The tests check that the control takes the
 * figure's place and settings, that Save writes back the fixture, and that Start disables editing.
 * They also check that descriptions round-trip through plain and RTF files, that a missing file
 * leaves the text, and that a plain file is read as text.
 */
#include "objects/edits/richedit.h"

#include <gtest/gtest.h>

#include "objects/registration.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/loader/screenevents.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

class RichEditObject : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
    ScreenBuilder b(4, "Projet");
    b.Bounds(0, 0, 400, 300);
    auto& fig = b.Figure(fkWindow, "Descr", 10, 20, 310, 220);
    SetField(fig.Attr.RunClassName, "RichEdit", "class");
    fig.Attr.FillColor = 0x00E0F0F0;
    SetField(fig.Attr.FontName, "Courier New", "font");
    fig.Attr.FontHeight = -15;
    fig.ObjectData = Fixture("richedit.bin");
    form = Load("PROJET", b.Build());
    ASSERT_NE(form, nullptr);
    edit = dynamic_cast<TRichEdit*>(FindFigureByName(form, "DESCR"));
    ASSERT_NE(edit, nullptr);
    object = dynamic_cast<RichEdit*>(edit->RunObject);
    ASSERT_NE(object, nullptr);
  }

  TCustomForm* form = nullptr;
  TRichEdit* edit = nullptr;
  RichEdit* object = nullptr;
};

// The control takes the frame's bounds, colour, font and parent, with both scroll bars, tabs
// accepted and the selection kept visible.
TEST_F(RichEditObject, BuiltInPlaceOfItsFrameWithTabsAndScrollBars) {
  EXPECT_EQ(object->Edit(), edit);
  EXPECT_EQ(edit->BoundsRect(), (TRect{10, 20, 310, 220}));
  EXPECT_EQ(edit->Color, 0x00E0F0F0u);
  EXPECT_EQ(edit->Font.Name, "Courier New");
  EXPECT_EQ(edit->Font.Height(), -15);
  EXPECT_EQ(edit->ScrollBars, ssBoth);
  EXPECT_TRUE(edit->WantTabs);
  EXPECT_FALSE(edit->HideSelection);
  EXPECT_EQ(edit->Parent(), form);

  ScreenStream out("out");
  object->Save(out);
  EXPECT_EQ(out.Data(), Fixture("richedit.bin"));
  // Start disables the edit.
  object->Start();
  EXPECT_FALSE(edit->Enabled());
}

// Each extension is saved and reloaded over different text, and must give back the same text, with
// the modified flag cleared by the load. The upper-case ".RTF" still selects RTF.
TEST_F(RichEditObject, DescriptionsRoundTripThroughBothFormats) {
  TempDir tmp;
  const std::u16string text = u"Projet \u00e9tuve\r\n\tVitesse: 3 Mbit/s {max}\r\n\r\nFin \u20ac";
  for (const char* name : {"Description.txt", "Description.RTF"}) {
    SCOPED_TRACE(name);
    edit->Lines.SetText(text);
    object->SaveToFile(tmp / name);
    edit->Lines.SetText(u"autre");
    object->LoadFromFile(tmp / name);
    EXPECT_EQ(object->GetLines()->Text(), text);
    EXPECT_FALSE(object->GetModified());
  }
  // The plain file is Windows-1252 with CR LF; the RTF one is RTF.
  EXPECT_EQ(ReadWholeFile(tmp / "Description.txt"),
            "Projet \xe9tuve\r\n\tVitesse: 3 Mbit/s {max}\r\n\r\nFin \x80\r\n");
  EXPECT_EQ(ReadWholeFile(tmp / "Description.RTF").substr(0, 5), "{\\rtf");
}

TEST_F(RichEditObject, AMissingFileLeavesTheTextAndAPlainFileReadsAsText) {
  TempDir tmp;
  edit->Lines.SetText(u"garde");
  // Loading a file that does not exist leaves the current text unchanged.
  object->LoadFromFile(tmp / "absent.txt");
  EXPECT_EQ(edit->Lines.Text(), u"garde");
  // Text that only looks like RTF further in is plain text; LF ends lines too.
  WriteWholeFile(tmp / "notes.rtf", "a {\\rtf b}\nsecond\n");
  object->LoadFromFile(tmp / "notes.rtf");
  // The trailing line feed adds no empty last line.
  EXPECT_EQ(edit->Lines.Text(), u"a {\\rtf b}\r\nsecond");
}

}  // namespace
