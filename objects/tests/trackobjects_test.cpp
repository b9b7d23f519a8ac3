/*
 * Tests for the track bar (STrackBar) and up-down (TCUpDown) screen objects: how they are built
 * from a screen's stored figure data, how they save, their position and range writers, and their
 * designer properties. TrackObjects loads a screen with a fresh numbered name on each call, so the
 * cases inside one test do not collide. UpDownObjects lays out a group of three figures around the
 * up-down frame. It then runs the first cycle with app.NotYetRunning cleared, as the running
 * screen loop does, and restores the flag afterwards.
 */
#include <gtest/gtest.h>

#include "objects/common/scriptlines.h"
#include "objects/registration.h"
#include "objects/tracks/strackbar.h"
#include "objects/tracks/tcupdown.h"
#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes TrackBarData(const std::string& orientation, const std::string& aspect, int16_t max = 100, int16_t min = 0) {
  Bytes out;
  // Orientation goes in a 3-byte buffer and aspect in a 4-byte buffer, with 16-bit max and min
  // between them, followed by three zero 32-bit words.
  ObjectDataWriter(out).Buffer(orientation, 3).Int16(max).Int16(min).Buffer(aspect, 4).Int32(0).Int32(0).Int32(0);
  return out;
}

class TrackObjects : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
  }

  // A screen with one track bar on a frame 100 wide and 20 high.
  MTrackBar* LoadTrackBar(const Bytes& data) {
    ScreenBuilder b(4, "Track");
    b.Bounds(0, 0, 300, 200);
    // The frame runs from (10, 30) to (110, 50), 100 wide and 20 high. The lookup uses the
    // upper-case name NIVEAU.
    auto& fig = b.Figure(fkWindow, "Niveau", 10, 30, 110, 50);
    SetField(fig.Attr.RunClassName, "STrackBar", "class");
    fig.ObjectData = data;
    // The counter gives every load its own screen name, and a failed load returns null instead of
    // a bar.
    form = Load("TRACK" + std::to_string(++screens), b.Build());
    return form ? dynamic_cast<MTrackBar*>(FindFigureByName(form, "NIVEAU")) : nullptr;
  }

  static STrackBar* ObjectOf(TControl* c) { return c ? dynamic_cast<STrackBar*>(c->RunObject) : nullptr; }

  TCustomForm* form = nullptr;
  int screens = 0;
};

TEST_F(TrackObjects, TrackBarIsBuiltFromItsStoredSettings) {
  MTrackBar* bar = LoadTrackBar(Fixture("trackbar_ver.bin"));
  ASSERT_NE(bar, nullptr);
  STrackBar* object = ObjectOf(bar);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Bar(), bar);
  // An upright bar keeps its top-left corner and swaps width and height: 20 wide and 100 high,
  // giving (10, 30) to (30, 130).
  EXPECT_EQ(bar->BoundsRect(), (TRect{10, 30, 30, 130}));  // 100 x 20 turned upright
  EXPECT_EQ(bar->Orientation(), trVertical);
  EXPECT_EQ(bar->TickMarks(), tmTopLeft);
  EXPECT_EQ(bar->Max(), 200);
  EXPECT_EQ(bar->Min(), -50);
  EXPECT_EQ(bar->Frequency(), 10);
  EXPECT_EQ(bar->SelStart(), 5);
  EXPECT_EQ(bar->SelEnd(), 60);
  EXPECT_EQ(bar->ObjKind, fkWindow);

  ScriptLineList().clear();
  ScreenStream out("out");
  object->Save(out);
  EXPECT_EQ(out.Data(), Fixture("trackbar_ver.bin"));
  EXPECT_TRUE(ScriptLineList().empty());
}

TEST_F(TrackObjects, OrientationAndAspectChooseLayoutAndTicks) {
  const struct {
    const char *orientation, *aspect;
    TRect bounds;
    TTrackBarOrientation o;
    TTickMark ticks;
  } cases[] = {
      {"Hor", "Up", {10, 30, 110, 50}, trHorizontal, tmBottomRight},  // ticks below the bar
      {"ver", "Both", {10, 30, 110, 50}, trHorizontal, tmBoth},  // only "Ver" stands upright
      {"Ver", "Up", {10, 30, 30, 130}, trVertical, tmBottomRight},
      {"", "x", {10, 30, 110, 50}, trHorizontal, tmBoth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.orientation) + "/" + c.aspect);
    MTrackBar* bar = LoadTrackBar(TrackBarData(c.orientation, c.aspect));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->BoundsRect(), c.bounds);
    EXPECT_EQ(bar->Orientation(), c.o);
    EXPECT_EQ(bar->TickMarks(), c.ticks);
  }
}

TEST_F(TrackObjects, StoredTextsLongerThanTheirBuffersAreCut) {
  STrackBar object;
  ScreenStream in("long", Fixture("trackbar_long.bin"));
  // The texts are cut to their 3- and 4-byte buffers, yet the whole record is still consumed.
  object.Load(in);
  EXPECT_EQ(object.Orientation, "Ver");
  EXPECT_EQ(object.Aspect, "Both");
  EXPECT_EQ(object.Max, 10);
  EXPECT_EQ(object.Min, 1);
  EXPECT_EQ(in.Remaining(), 0);
}

TEST_F(TrackObjects, PositionChangedSeesUserMovesOnceAndLastSetStays) {
  MTrackBar* bar = LoadTrackBar(TrackBarData("Hor", "Up"));
  STrackBar* object = ObjectOf(bar);
  ASSERT_NE(object, nullptr);
  object->SetPosition(40);
  EXPECT_EQ(object->GetPosition(), 40);
  // PositionChanged reports a position that differs from the one it saw at its last call, and it
  // records the new one. The first call compares against 0.
  EXPECT_TRUE(object->PositionChanged());  // 0 was seen last
  EXPECT_FALSE(object->PositionChanged());

  // The user drags the thumb to the right end.
  const TRect thumb = bar->ThumbRect();
  // The drag starts at the thumb's centre and ends 40 pixels past the right edge, so the position
  // clamps to Max 100.
  const int y = (thumb.Top + thumb.Bottom) / 2;
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((thumb.Left + thumb.Right) / 2, y));
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(bar->Width() + 40, y));
  bar->Perform(WM_LBUTTONUP, 0, MAKELPARAM(bar->Width() + 40, y));
  EXPECT_EQ(object->GetPosition(), 100);
  EXPECT_TRUE(object->PositionChanged());
  EXPECT_FALSE(object->PositionChanged());
  // DiffersFromLastSet compares against the last value given to SetPosition, here 40, and not
  // against a move the user made.
  EXPECT_FALSE(object->DiffersFromLastSet(40)) << "the user's move is not a set value";
  EXPECT_TRUE(object->DiffersFromLastSet(100));

  // The same value again is remembered but does not move the bar.
  object->SetPosition(100);
  EXPECT_FALSE(object->PositionChanged());
  EXPECT_FALSE(object->DiffersFromLastSet(100));
}

TEST_F(TrackObjects, RangeWritersRefuseEndsThatPassEachOther) {
  MTrackBar* bar = LoadTrackBar(TrackBarData("Hor", "Up", 50, 10));
  STrackBar* object = ObjectOf(bar);
  ASSERT_NE(object, nullptr);
  // SetMax at or below the current minimum, and SetMin at or above the current maximum, are both
  // refused and leave the bar as it was.
  object->SetMax(10);  // not above the minimum
  object->SetMin(60);  // not below the maximum
  EXPECT_EQ(object->GetMax(), 50);
  EXPECT_EQ(object->GetMin(), 10);
  object->SetMax(80);
  object->SetMin(-5);
  object->SetSelStart(3);
  object->SetSelEnd(70);
  EXPECT_EQ(object->GetMax(), 80);
  EXPECT_EQ(object->GetMin(), -5);
  EXPECT_EQ(object->GetSelStart(), 3);
  EXPECT_EQ(object->GetSelEnd(), 70);
  // The stored settings are what Save writes; the writers leave them.
  EXPECT_EQ(object->Max, 50);
  EXPECT_EQ(object->Min, 10);
  EXPECT_EQ(object->SelEnd, 0);

  // Through the designer a refused end takes the bar's back.
  object->SetProperty(2, "-20");
  EXPECT_EQ(object->Max, 80);
  object->SetProperty(3, "7abc");
  EXPECT_EQ(object->Min, 7);
  EXPECT_EQ(bar->Min(), 7);
}

TEST_F(TrackObjects, TrackBarAccessorsBuildTheBarFirst) {
  ScreenBuilder b(4, "One");
  b.Figure(fkWindow, "Seul", 10, 10, 110, 40);
  TCustomForm* f = Load("ONE", b.Build());
  ASSERT_NE(f, nullptr);
  CurrentForm = f;
  CurrentFigure = FindFigureByName(f, "SEUL");
  // The accessors build the bar on the current figure SEUL when no bar exists yet. The bar takes
  // that figure's place in the form and becomes the current figure, and its default maximum is
  // 100.
  STrackBar object;
  EXPECT_EQ(object.GetMax(), 100);
  ASSERT_NE(object.Bar(), nullptr);
  EXPECT_EQ(FindFigureByName(f, "SEUL"), object.Bar());
  EXPECT_EQ(CurrentFigure, object.Bar());
}

TEST_F(TrackObjects, DesignerListsAndChoices) {
  STrackBar bar;
  TCUpDown updown;
  std::vector<std::string> barList, updownList;
  // GetProperty is called from index 1 until a caption comes back empty, which lists every
  // designer property in order.
  for (int i = 1;; ++i) {
    std::string caption, value;
    bar.GetProperty(i, caption, 255, value, 255);
    if (caption.empty()) break;
    barList.push_back(caption + "=" + value);
  }
  for (int i = 1;; ++i) {
    std::string caption, value;
    updown.GetProperty(i, caption, 255, value, 255);
    if (caption.empty()) break;
    updownList.push_back(caption + "=" + value);
  }
  EXPECT_EQ(barList, (std::vector<std::string>{"Orientation=Hor", "Max=100", "Min=0", "Aspect=Up", "Frequency=0",
                                               "SelStart=0", "SelEnd=0"}));
  EXPECT_EQ(updownList, (std::vector<std::string>{"Orientation=Ver", "Max=100", "Min=0", "AlignButton=Right",
                                                  "Increment=1", "Bulle Aide=", "Expert...="}));
  // The choice list puts a "##n" marker before the choices for property n: orientation for 1, and
  // aspect or button side for 4.
  bar.Choices();
  EXPECT_EQ(*ChoiceList(), (std::vector<std::string>{"##1", "Hor", "Ver", "##4", "Up", "Down", "Both"}));
  updown.Choices();
  EXPECT_EQ(*ChoiceList(), (std::vector<std::string>{"##1", "Hor", "Ver", "##4", "Right", "Left"}));
  // Increments of 0 and -3 are both refused, and 1 stays.
  updown.SetProperty(5, "0");
  EXPECT_EQ(updown.Increment, 1);
  updown.SetProperty(5, "-3");
  EXPECT_EQ(updown.Increment, 1);
  bar.SetProperty(1, "Vertical");
  EXPECT_EQ(bar.Orientation, "Ver");
}

// ---- up-down ----------------------------------------------------------------------

class UpDownObjects : public TrackObjects {
 protected:
  // A screen with the up-down frame "Pas" (attribute word style) and its
  // group neighbours: next and previous figures of the given kinds.
  void LoadUpDown(int32_t style, uint8_t nextKind, uint8_t prevKind = fkRectangle) {
    // The figures are added in the order Avant, Pas, Valeur, all in group 3, so Valeur is Pas's
    // next member and Avant its previous one. The up-down's attribute word rides in BorderFlags.
    ScreenBuilder b(4, "UpDown");
    b.Bounds(0, 0, 300, 200);
    auto& prev = b.Figure(prevKind, "Avant", 10, 70, 80, 90);
    prev.Attr.Group = 3;
    auto& fig = b.Figure(fkWindow, "Pas", 90, 10, 107, 35);
    SetField(fig.Attr.RunClassName, "TCUPDOWN", "class");
    fig.Attr.Group = 3;
    fig.Attr.BorderFlags = static_cast<int16_t>(style);
    Bytes data;
    // The data holds orientation Ver, max 100, min 0, button side Right and increment 1, followed
    // by empty texts, a false flag and an empty buffer.
    ObjectDataWriter(data).Buffer("Ver", 255).Int16(100).Int16(0).Buffer("Right", 255).Int32(1)
        .Str("").Flag(false).Str("").Buffer("", 255);
    fig.ObjectData = data;
    auto& next = b.Figure(nextKind, "Valeur", 10, 10, 80, 31);
    next.Attr.Group = 3;
    form = Load("UPDOWN" + std::to_string(++screens), b.Build());
    frame = form ? FindFigureByName(form, "PAS") : nullptr;
  }

  // The first cycle after the loop started, as the screen cycle runs it.
  TUpDown* FirstCycle() {
    // FirstCycle sets the current form and figure the way the screen cycle does before it calls
    // Cycle. It returns null when the frame carries no TCUpDown.
    TCUpDown* object = frame ? dynamic_cast<TCUpDown*>(frame->RunObject) : nullptr;
    if (!object) return nullptr;
    CurrentForm = form;
    CurrentFigure = frame;
    object->Cycle();
    return object->UpDown();
  }

  TControl* frame = nullptr;
};

// Whether GETUPDOWN read it first (in the screen's first cycle, before the
// loop started, which builds the control) or not, the first cycle after the
// loop started attaches the partner and takes its value.
TEST_F(UpDownObjects, AttachesToTheNextEditAndClampsItsValueAtTheFirstRunningCycle) {
  const struct {
    const char* text;
    const char16_t* after;
    int position;
    bool readFirst;
  } cases[] = {{"150", u"100", 100, false}, {"-5", u"0", 0, false}, {"42", u"42", 42, false},
               {"150", u"100", 100, true}, {"-5", u"0", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.readFirst ? ", read first" : ""));
    LoadUpDown(1, fkEdit);
    ASSERT_NE(frame, nullptr);
    auto* edit = dynamic_cast<TCustomEdit*>(FindFigureByName(form, "VALEUR"));
    ASSERT_NE(edit, nullptr);
    edit->SetText(std::u16string(c.text, c.text + std::char_traits<char>::length(c.text)));
    // Loading ran one cycle before the loop started: nothing was built.
    auto* object = dynamic_cast<TCUpDown*>(frame->RunObject);
    EXPECT_EQ(object->Unbuilt, 1);
    if (c.readFirst) {
      CurrentForm = form;
      CurrentFigure = frame;
      EXPECT_EQ(object->GetPosition(), 0);
      ASSERT_NE(object->UpDown(), nullptr);
      // Reading the position before the loop starts builds the control, which takes the frame's
      // place. Later lookups must therefore use the control.
      frame = object->UpDown();
      EXPECT_EQ(object->UpDown()->Associate(), nullptr) << "not before the loop started";
    }
    // Clearing NotYetRunning marks the loop as started, and setting it back afterwards lets the
    // next case load under the same conditions.
    app.NotYetRunning = 0;
    TUpDown* updown = FirstCycle();
    ASSERT_NE(updown, nullptr);
    EXPECT_EQ(updown->Associate(), edit);
    EXPECT_EQ(edit->Text(), c.after);
    EXPECT_EQ(updown->Position(), c.position);
    EXPECT_EQ(updown->ObjKind, fkWindow);
    app.NotYetRunning = 1;
  }
}

TEST_F(UpDownObjects, PartnerMustBeAWindowedControlAndTheAttributeWordSet) {
  const struct {
    int32_t style;
    uint8_t next, prev;
    // Only windowed members can be partners. The next member is tried first and the previous one
    // second, and attribute word 0 turns partnering off.
    const char* partner;  // null: none
  } cases[] = {
      {1, fkRectangle, fkEdit, "AVANT"},      // the previous member when the next is drawn
      {1, fkRectangle, fkRectangle, nullptr}, // no windowed member at all
      {0, fkEdit, fkEdit, nullptr},           // attribute word 0: no partner
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + "/" + std::to_string(c.next) + "/" + std::to_string(c.prev));
    LoadUpDown(c.style, c.next, c.prev);
    app.NotYetRunning = 0;
    TUpDown* updown = FirstCycle();
    ASSERT_NE(updown, nullptr);
    TControl* expected = c.partner ? FindFigureByName(form, c.partner) : nullptr;
    EXPECT_EQ(updown->Associate(), expected);
    app.NotYetRunning = 1;
  }
}

TEST_F(UpDownObjects, SaveWritesTheFixtureAndTheScriptLines) {
  TCUpDown object;
  ScreenStream in("updown", Fixture("updown.bin"));
  object.Load(in);
  EXPECT_EQ(object.Orientation, "Hor");
  EXPECT_EQ(object.AlignButton, "Left");
  EXPECT_EQ(object.Increment, 5);
  EXPECT_EQ(object.Settings.Variable, "COMPTEUR");
  // The hint holds a single byte 0xE9, which the round trip must keep unchanged.
  EXPECT_EQ(object.Hint, "R\xe9glage");
  ScriptLineList().clear();
  ScreenStream out("out");
  object.Save(out);
  EXPECT_EQ(out.Data(), Fixture("updown.bin"));
  // A bound variable adds an assignment from GETUPDOWN and a show-or-hide line after the shared
  // Commut_Fig line.
  EXPECT_EQ(ScriptLineList(), (std::vector<std::string>{
                                  "Commut_Fig('');",
                                  "COMPTEUR:=GETUPDOWN;",
                                  "If VISU = 1 Then ShowControl",
                                  "Else HideControl;",
                              }));
  // With the settings cleared, only the Commut_Fig line is queued.
  object.Settings = {};
  ScriptLineList().clear();
  object.Save(out);
  EXPECT_EQ(ScriptLineList(), std::vector<std::string>{"Commut_Fig('');"});
}

TEST_F(UpDownObjects, HorizontalUpDownSwapsItsSidesAndStepsItsPartner) {
  LoadUpDown(1, fkEdit);
  auto* object = dynamic_cast<TCUpDown*>(frame->RunObject);
  ASSERT_NE(object, nullptr);
  object->Orientation = "Hor";
  object->AlignButton = "Left";
  object->Increment = 7;
  app.NotYetRunning = 0;
  TUpDown* updown = FirstCycle();
  ASSERT_NE(updown, nullptr);
  EXPECT_EQ(updown->Orientation(), udHorizontal);
  EXPECT_EQ(updown->AlignButton(), udLeft);
  auto* edit = dynamic_cast<TCustomEdit*>(FindFigureByName(form, "VALEUR"));
  // A horizontal up-down with its buttons on the left moves to the partner's left edge at x 10 and
  // pushes the edit right by its own width.
  EXPECT_EQ(updown->Left(), 10) << "at the partner's left edge";
  EXPECT_EQ(edit->Left(), 10 + updown->Width());
  object->SetPosition(90);
  // A click in the right half steps up by the increment: 90 becomes 97, and the edit shows the new
  // value.
  updown->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(updown->Width() - 1, 2));  // the right half
  EXPECT_EQ(object->GetPosition(), 97);
  EXPECT_EQ(edit->Text(), u"97");
  updown->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(updown->Width() - 1, 2));
  // 97 + 7 = 104 is clamped to Max 100, and the range itself is left unchanged.
  EXPECT_EQ(object->GetPosition(), 100);
  EXPECT_EQ(object->GetMax(), 100);
  EXPECT_EQ(object->GetMin(), 0);
}

}  // namespace
