/*
 * Tests the page-control screen object, loaded the way a screen file builds it. LoadPages makes a
 * screen whose window figure "Pages" carries the class name and the given object data, and two
 * text figures parented by name to its first two pages. It then stores the built TPageControl and
 * its PageControl object in the fixture fields. StyledData writes the object data most tests use.
 * The tests cover page creation and showing, both stored layouts, bad data, out-of-range calls,
 * tab images, hooks and relabelling, designer properties and the page editor.
 */
#include "objects/pages/pagecontrol.h"

#include <gtest/gtest.h>

#include "objects/registration.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PageControlObject : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
  }
  // The dictionary is cleared and language 1 restored because the relabelling test adds words and
  // switches to language 2; without this, later tests would see translated captions.
  void TearDown() override {
    MainDictionary.Clear();
    SetLanguageNumber(1);
    ObjectScreenTest::TearDown();
  }

  // A screen with the page control "Pages" holding data, and figures parented
  // to its first two pages, unless it is the last figure (object data has no
  // length of its own: only the last figure's can end with the stream).
  TCustomForm* LoadPages(const Bytes& data, const std::string& screen = "PAGESCR", bool last = false) {
    ScreenBuilder b(7, "Pages");
    auto& pages = b.Figure(fkWindow, "Pages", 10, 10, 310, 210);
    SetField(pages.Attr.RunClassName, "PageContro", "class");  // the file keeps 10 characters
    pages.ObjectData = data;
    // With last set, the screen holds only the page control, so its object data runs to the end of
    // the stream. In that case control and object are not filled in, and the caller must find the
    // figure itself.
    if (last) return Load(screen, b.Build());
    auto& first = b.Figure(fkText, "OnFirst", 5, 5, 60, 20);
    // The two parent names differ in case ("PAGES_S0", "pages_s1"), yet each figure is expected on
    // its page, so page names are matched without regard to case.
    SetField(first.Attr.ParentName, "PAGES_S0", "parent");
    auto& second = b.Figure(fkText, "OnSecond", 5, 5, 60, 20);
    SetField(second.Attr.ParentName, "pages_s1", "parent");
    TCustomForm* form = Load(screen, b.Build());
    if (form) {
      // Figures are looked up by their upper-case names.
      control = dynamic_cast<TPageControl*>(FindFigureByName(form, "PAGES"));
      object = control ? dynamic_cast<PageControl*>(control->RunObject) : nullptr;
    }
    return form;
  }

  // Layout: a byte 1, a 16-bit zero, the style byte, a 16-bit caption count, each caption as an
  // object string, then two zero bytes. With the count at offsets 4 and 5, low byte first, three
  // captions give 03 00 there, which the bad-data test patches.
  static Bytes StyledData(const std::vector<std::string>& captions, uint8_t style = 0) {
    Bytes out;
    ObjectDataWriter w(out);
    // The caption count is narrowed to int16_t, so more than 32767 captions would not fit.
    w.Byte(1).Int16(0).Byte(style).Int16(static_cast<int16_t>(captions.size()));
    for (const std::string& c : captions) w.Str(c);
    w.Byte(0).Byte(0);
    return out;
  }

  TPageControl* control = nullptr;
  PageControl* object = nullptr;
};

// Page names are the control's name plus "_S" and the index, and each page's image index equals
// its position.
TEST_F(PageControlObject, ThreeCaptionsGiveThreeNamedPagesAndFiguresShowOnlyOnTheirPage) {
  TCustomForm* form = LoadPages(StyledData({"Un", "Deux", "Trois"}));
  ASSERT_NE(form, nullptr);
  ASSERT_NE(control, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Pages(), control);
  EXPECT_STREQ(object->ClassName(), "PageControl");
  EXPECT_EQ(control->BoundsRect(), (TRect{10, 10, 310, 210}));
  EXPECT_EQ(control->ObjKind, fkWindow);
  ASSERT_EQ(control->PageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(control->Pages(i)->Name(), "PAGES_S" + std::to_string(i));
    EXPECT_EQ(control->Pages(i)->ImageIndex, i);
  }
  EXPECT_EQ(control->Pages(2)->Caption(), u"Trois");
  EXPECT_EQ(control->Pages(0)->FillColor, clBtnFace);
  // Only the page control itself is in the animated list, not its pages or the figures on them.
  EXPECT_EQ(AnimatedFigures(), std::vector<TControl*>{control});

  TControl* first = FindFigureByName(form, "ONFIRST");
  TControl* second = FindFigureByName(form, "ONSECOND");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Parent(), control->Pages(0));
  EXPECT_EQ(second->Parent(), control->Pages(1));
  // The form is shown first so that Showing() reflects which page is active.
  form->Show();
  EXPECT_EQ(object->GetTabIndex(), 0);
  EXPECT_TRUE(first->Showing());
  EXPECT_FALSE(second->Showing());
  object->SetTabIndex(1);
  EXPECT_FALSE(first->Showing());
  EXPECT_TRUE(second->Showing());
  // The cycle after the first changes nothing.
  RunObjectsCycle();
  EXPECT_EQ(control->PageCount(), 3);
  EXPECT_EQ(object->GetTabIndex(), 1);
}

// Each layout must be read to the last byte (Remaining is 0). Only the styled fixture is written
// back and compared byte for byte.
TEST_F(PageControlObject, BothLayoutsLoadAndTheStyledOneIsWrittenBack) {
  const struct {
    const char* file;
    uint8_t onTop, style, multiLine, scrollOpposite;
    std::vector<std::u16string> captions;
  } cases[] = {
      {"pages_styled.bin", 1, 2, 1, 0, {u"G\u00e9n\u00e9ral", u"Entr\u00e9es", u"Sorties"}},
      {"pages_plain.bin", 0, 0, 0, 1, {u"Un", u"Deux"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    PageControl pc;
    ScreenStream in(c.file, Fixture(c.file));
    pc.Load(in);
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(pc.TabsOnTop, c.onTop);
    EXPECT_EQ(pc.TabStyle, c.style);
    EXPECT_EQ(pc.MultiLine, c.multiLine);
    EXPECT_EQ(pc.ScrollOpposite, c.scrollOpposite);
    EXPECT_EQ(pc.Captions, c.captions);
    EXPECT_EQ(pc.Loaded, 1);
  }
  PageControl pc;
  ScreenStream in("styled", Fixture("pages_styled.bin"));
  pc.Load(in);
  ScreenStream out("out");
  pc.Save(out);
  EXPECT_EQ(out.Data(), Fixture("pages_styled.bin"));
}

// Four bad inputs: the styled fixture one byte short, only its first 8 bytes, a huge caption
// count, and a negative one. Each is loaded under its own screen name so the single error dialog
// can be checked to name that screen.
TEST_F(PageControlObject, BadDataStopsTheScreenAndLeavesTheObjectAtItsDefaults) {
  const Bytes styled = Fixture("pages_styled.bin");
  Bytes hugeCount = styled, negativeCount = styled;
  hugeCount[5] = 0x7F;  // 0x7F03 captions in 26 bytes
  // Setting the high byte to 0x80 makes the count 0x8003, which is -32765 when read as a signed
  // 16-bit value.
  negativeCount[5] = 0x80;
  const Bytes cases[] = {Bytes(styled.begin(), styled.end() - 1), Bytes(styled.begin(), styled.begin() + 8),
                         hugeCount, negativeCount};
  int n = 0;
  for (const Bytes& data : cases) {
    const std::string screen = "BAD" + std::to_string(++n);
    SCOPED_TRACE(screen);
    // Dialogs from earlier passes are drained so the log after the load holds only this load's
    // messages.
    TakeDialogLog();
    TCustomForm* form = LoadPages(data, screen, true);
    ASSERT_NE(form, nullptr);
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(screen), std::string::npos) << log[0];
    // The placeholder stays, its object unbuilt and at its defaults.
    TControl* placeholder = FindFigureByName(form, "PAGES");
    ASSERT_NE(placeholder, nullptr);
    auto* obj = dynamic_cast<PageControl*>(placeholder->RunObject);
    ASSERT_NE(obj, nullptr);
    // After a failed load the object keeps its built-in defaults: pages still pending, the single
    // caption "Tab1", style 0 and no control.
    EXPECT_EQ(obj->PagesPending, 1);
    EXPECT_EQ(obj->Captions, std::vector<std::u16string>{u"Tab1"});
    EXPECT_EQ(obj->TabStyle, 0);
    EXPECT_EQ(obj->Pages(), nullptr);
    // Each pass loads a new form, and it is deleted here before the next pass.
    delete form;
  }
}

// An unbuilt object answers -1, 0 and an empty caption, and refuses images. On a built one, tab
// indexes and caption indexes outside 0..2 are ignored.
TEST_F(PageControlObject, OperationsOutOfRangeChangeNothing) {
  PageControl unbuilt;
  EXPECT_EQ(unbuilt.GetTabIndex(), -1);
  EXPECT_EQ(unbuilt.GetPageCount(), 0);
  EXPECT_EQ(unbuilt.GetTabCaption(0), u"");
  EXPECT_FALSE(unbuilt.AddTabImage(TBitmap(8, 8), clWhite));

  ASSERT_NE(LoadPages(StyledData({"A", "B", "C"})), nullptr);
  ASSERT_NE(object, nullptr);
  object->SetTabIndex(2);
  for (int32_t n : {3, -1, 1000}) {
    object->SetTabIndex(n);
    EXPECT_EQ(object->GetTabIndex(), 2) << n;
  }
  EXPECT_EQ(object->GetTabCaption(-1), u"");
  EXPECT_EQ(object->GetTabCaption(3), u"");
  object->SetTabCaption(3, u"X");
  object->SetTabCaption(-1, u"X");
  // A caption set in range goes to both the visible and the untranslated caption of that page.
  object->SetTabCaption(1, u"Sorties");
  EXPECT_EQ(object->GetTabCaption(1), u"Sorties");
  EXPECT_EQ(control->Pages(1)->UntranslatedCaption, u"Sorties");
  EXPECT_EQ(object->GetPageCount(), 3);
}

// Each added bitmap goes into the control's image list, sized to the first bitmap (16 x 12). That
// list is reachable again from its handle, and the tabs widen to make room. An empty bitmap is
// refused.
TEST_F(PageControlObject, AddedImagesGoToTheTabsInOrder) {
  ASSERT_NE(LoadPages(StyledData({"A", "B"})), nullptr);
  const int plainWidth = control->TabRect(0).Width();
  TBitmap red(16, 12);
  red.Canvas().Brush.Color = clRed;
  red.Canvas().FillRect(TRect{0, 0, 16, 12});
  EXPECT_TRUE(object->AddTabImage(red, clWhite));
  EXPECT_TRUE(object->AddTabImage(red, clWhite));
  TImageList* images = control->Images();
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images->Count(), 2);
  EXPECT_EQ(images->Width(), 16);
  EXPECT_EQ(images->Height(), 12);
  EXPECT_EQ(ImageListFromHandle(images->Handle()), images);
  EXPECT_GT(control->TabRect(0).Width(), plainWidth);
  EXPECT_FALSE(object->AddTabImage(TBitmap(), clWhite));
}

TEST_F(PageControlObject, HooksReachTheActivePageAndRelabelTheTabs) {
  // The literal is split so the \xE9 escape ends there and the following "e" is not read as
  // another hex digit.
  ASSERT_NE(LoadPages(StyledData({"Entr\xE9" "es", "Sorties"})), nullptr);
  object->SetTabIndex(1);
  const FigureObjectHooks& hooks = GetFigureObjectHooks();
  ASSERT_NE(hooks.ActivePageWindow, nullptr);
  // The hook returns the window handle of the active page, and 0 for a component that is not a
  // page control.
  EXPECT_EQ(hooks.ActivePageWindow(object), control->Pages(1)->Handle());
  Component other;
  EXPECT_EQ(hooks.ActivePageWindow(&other), 0u);

  // The dictionary key has no accent, yet the accented first caption is expected to take its
  // translation after relabelling.
  MainDictionary.Add(TMotsDico{{u"Entrees", u"Inputs", u"", u"", u"", u""}});
  MainDictionary.Add(TMotsDico{{u"Sorties", u"Outputs", u"", u"", u"", u""}});
  SetLanguageNumber(2);
  RelabelControl(control->Parent());
  EXPECT_EQ(object->GetTabCaption(0), u"Inputs");
  EXPECT_EQ(object->GetTabCaption(1), u"Outputs");
}

// Designer property indexes 1 to 6 map to orientation, page count, multiline, scroll-opposite,
// active page and tab style. Index 7 leaves both caption and value as passed in.
TEST_F(PageControlObject, DesignerPropertiesAndChoices) {
  ASSERT_NE(LoadPages(StyledData({"A", "B"})), nullptr);
  object->SetProperty(1, "Down");
  object->SetProperty(3, "True");
  object->SetProperty(6, "Buttons");
  object->SetProperty(5, "1");
  EXPECT_EQ(control->TabPosition(), tpBottom);
  EXPECT_TRUE(control->MultiLine());
  EXPECT_EQ(control->Style(), tsButtons);
  const struct {
    int32_t index;
    const char* caption;
    const char* value;
  } cases[] = {{1, "Orientation", "Down"}, {2, "Pages...", "2"},         {3, "Multilines", "True"},
               {4, "ScrollOpposite", "False"}, {5, "ActivePage", "1"}, {6, "TabStyle", "Buttons"},
               {7, "", "unchanged"}};
  for (const auto& c : cases) {
    std::string caption = "x", value = "unchanged";
    // The 255s are the capacities offered for the caption and the value.
    object->GetProperty(c.index, caption, 255, value, 255);
    EXPECT_EQ(caption, c.caption) << c.index;
    EXPECT_EQ(value, c.value) << c.index;
  }
  // A style name that is not in the list leaves TabStyle at 2.
  object->SetProperty(6, "Other");
  EXPECT_EQ(object->TabStyle, 2);
  object->Choices();
  ASSERT_NE(ChoiceList(), nullptr);
  EXPECT_EQ(ChoiceList()->size(), 15u);
  EXPECT_EQ(ChoiceList()->back(), "Buttons");
}

// Property 202 writes the captions, each ending in CR LF, to "Contenu" in the program folder. It
// then runs the editor through the replaced RunProgramAndWait seam, with a command line containing
// "Contout", and rebuilds the pages from the file the editor leaves.
TEST_F(PageControlObject, ThePageEditorExchangesTheCaptionsThroughAFile) {
  ASSERT_NE(LoadPages(StyledData({"A", "B"})), nullptr);
  TempDir dir;
  const std::string savedFolder = runtime::ProgramFolder;
  runtime::ProgramFolder = SystemPath(dir.path()) + "\\";
  std::string ran, handed;
  ScreenApiSeams().RunProgramAndWait = [&](std::string_view commandLine) {
    ran = commandLine;
    handed = ReadWholeFile(dir / "Contenu");
    WriteWholeFile(dir / "Contenu", "Un\r\nDeux\r\nTrois\r\n");
    return true;
  };
  object->SetProperty(202, "");
  // The program folder is restored right after the call so a failed expectation cannot leave the
  // temporary folder in place.
  runtime::ProgramFolder = savedFolder;
  ResetScreenWindowState();
  EXPECT_EQ(handed, "A\r\nB\r\n");
  EXPECT_NE(ran.find("Contout"), std::string::npos) << ran;
  ASSERT_EQ(object->GetPageCount(), 3);
  EXPECT_EQ(object->GetTabCaption(2), u"Trois");
  EXPECT_EQ(control->Pages(2)->Name(), "PAGES_S2");
}

}  // namespace
