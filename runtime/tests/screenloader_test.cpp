/*
 * Tests for LoadScreen, which builds a form from a screen found as an installed resource, as an
 * entry merged into the program file, or as a .syn file in the current directory. The fixture
 * registers a test object class, moves into a temporary directory and points the merged archive at
 * a file without a marker, so each test supplies its own screen source. After a load, the tests
 * check the figures, their parents, visibility and group and object-value chains. They also check
 * run objects and their first cycle, how damaged or cut-short data is reported through the dialog
 * log, header and extension settings, menus, alignment on resize, figure factories and parent
 * lookup.
 */
#include <algorithm>
#include "runtime/api/screenapidrag.h"
#include "runtime/loader/screenloader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/system/encoding.h"
#include "platform/controls/menus.h"
#include "platform/system/resources.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/events/touch.h"
#include "runtime/figures/figures.h"
#include "runtime/stores/archive.h"
#include "support/cycle_fixture.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A screen object reading a stream string and an int32; counts its cycles.
class TCountObj : public Component {
 public:
  // The base Load runs first so the component's own stream fields are consumed before the object
  // data. Label and then Number must match ObjectData's Str-then-Int32 order, or every later read
  // shifts.
  void Load(ScreenStream& s) override {
    Component::Load(s);
    Label = s.ReadCompactString();
    Number = s.ReadInt32();
  }
  // Keeps the figure and form that were current during the cycle, so a test can check the loader
  // set CurrentFigure and CurrentForm before cycling the object.
  void Cycle() override {
    ++Cycles;
    SeenFigure = CurrentFigure;
    SeenForm = CurrentForm;
  }
  std::string Label;
  int32_t Number = 0;
  int Cycles = 0;
  TControl* SeenFigure = nullptr;
  TCustomForm* SeenForm = nullptr;
};
// Registered as "TCountObj" while TestScreen writes "tcountobj", so a match needs the class name
// compared without regard to case; the test expects RunClassName to read "TCOUNTOBJ".
const ComponentClass kCountObj{"TCountObj", &NewComponent<TCountObj>};

// An object that shows a control of its own: built in its first cycle,
// in place of the placeholder figure, which it frees.
class TOwnControlObj : public Component {
 public:
  // Only the first cycle swaps the control; later cycles just count, so one RunObjectsCycle after
  // the load brings Cycles to 2.
  void Cycle() override {
    ++Cycles;
    if (Cycles > 1) return;
    // Name, parent and bounds are read from the placeholder before it is deleted, since they
    // cannot be read afterwards.
    TControl* placeholder = CurrentFigure;
    const std::string name = placeholder->Name();
    TWinControl* parent = placeholder->Parent();
    auto* control = new TWinControl(CurrentForm);
    control->SetBounds(placeholder->Left(), placeholder->Top(), placeholder->Width(), placeholder->Height());
    control->RunObject = this;
    delete placeholder;
    // The name is set only after the placeholder is gone, so the two controls never carry it at
    // the same time.
    control->SetName(name);
    control->SetParent(parent);
    // The test expects this new control, handed back through CurrentFigure, to take the
    // placeholder's place in the animated list.
    CurrentFigure = control;
  }
  int Cycles = 0;
};
const ComponentClass kOwnControlObj{"TOwnCtl", &NewComponent<TOwnControlObj>};

// Builds the bytes that TCountObj::Load reads: a compact string, then a 32-bit integer.
Bytes ObjectData(const std::string& label, int32_t n) {
  Bytes out;
  ObjectDataWriter(out).Str(label).Int32(n);
  return out;
}

// The test screen: a window holding a button, texts on pages, an orphan,
// and two figures with objects; groups 3 and object values 9 chain.
ScreenBuilder TestScreen() {
  // The caption's single byte E8 is expected back as the UTF-8 pair C3 A8 once the form's caption
  // is converted.
  ScreenBuilder b(7, "Param\xE8tres");
  // Bounds are left, top, right, bottom; the test expects the form at TRect{100, 50, 500, 350}.
  b.Bounds(100, 50, 500, 350).Color(0x00C0C0C0);
  b.Figure(fkWindow, "Window1", 10, 10, 200, 200);
  // Figure edges are left, top, right, bottom, so Button1 spans 60 by 20.
  auto& button = b.Figure(fkButton, "Button1", 20, 20, 80, 40);
  // The parent is named in upper case while the window is written "Window1"; the test expects the
  // button to find it anyway.
  SetField(button.Attr.ParentName, "WINDOW1", "parent");
  button.Attr.Group = 3;
  auto& paged = b.Figure(fkText, "Text1", 220, 10, 300, 30);
  paged.Attr.Page = 2;
  paged.Attr.Group = 3;
  auto& orphan = b.Figure(fkText, "Orphan", 220, 40, 300, 60);
  // No figure is named NOPE, so the orphan is expected to end up with no parent and hidden.
  SetField(orphan.Attr.ParentName, "NOPE", "parent");
  auto& obj = b.Figure(fkRectangle, "Obj1", 220, 100, 300, 160);
  SetField(obj.Attr.RunClassName, "tcountobj", "class");
  // Obj1 and Obj2 share object value 9, and Button1, Text1 and Obj2 share group 3; each set is
  // expected to be chained in screen order.
  obj.Attr.ObjValue = 9;
  SetField(obj.Attr.ObjText, "texte", "object text");
  obj.ObjectData = ObjectData("donnee", -123456);
  auto& obj2 = b.Figure(fkRectangle, "Obj2", 220, 170, 300, 200);
  obj2.Attr.ObjValue = 9;
  obj2.Attr.Group = 3;
  return b;
}

// Deflates with zlib into a buffer of compressBound size; compress sets n to the real length, and
// the string is cut to it.
std::string Deflated(const Bytes& data) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::string out(n, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &n, data.data(), static_cast<uLong>(data.size())), Z_OK);
  out.resize(n);
  return out;
}

// Writes v little-endian at byte offset at, so 0x01020304 is stored as 04 03 02 01. Bytes at
// through at+3 must already exist in s.
void PutLE32(std::string& s, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

class ScreenLoaderTest : public CycleFixture {
 protected:
  // The test class is registered under "TESTS" with number 101. The working directory moves to the
  // temp dir so the file source finds .syn files written there.
  void SetUp() override {
    CycleFixture::SetUp();
    RegisterObjectClass("TCountObj", "TESTS", 101, &kCountObj);
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // No merged files unless a test makes some.
    std::ofstream(dir_ + "/plain.bin") << "no marker";
    // A file without the marker leaves no merged entries, so only resources and files can supply a
    // screen until MakeArchive is called.
    InitMergedArchive(dir_ + "/plain.bin");
  }
  void TearDown() override {
    UninstallAllResources();
    CycleFixture::TearDown();
    // The old working directory comes back last, after the resources and the base fixture are torn
    // down.
    std::filesystem::current_path(oldCwd_);
  }

  // The data is copied into resourceBytes_ and the table kept in tables_, so the pointers handed
  // to InstallResources stay valid for the whole test. The second row, left empty, ends the table.
  void InstallScreenResource(const char* name, const Bytes& data) {
    resourceBytes_.push_back(std::make_unique<Bytes>(data));
    auto& table = tables_.emplace_back(std::make_unique<KovResource[]>(2));
    table[0] = {RT_RCDATA, name, resourceBytes_.back()->data(), static_cast<uint32_t>(data.size())};
    table[1] = {0, nullptr, nullptr, 0};
    InstallResources(table.get());
  }

  // The data is not copied, so the caller's buffer must outlive the test; the tests pass static
  // arrays.
  void InstallRaw(WORD type, const char* name, const unsigned char* data, uint32_t size) {
    auto& table = tables_.emplace_back(std::make_unique<KovResource[]>(2));
    table[0] = {type, name, data, size};
    table[1] = {0, nullptr, nullptr, 0};
    InstallResources(table.get());
  }

  void WriteFile(const std::string& name, const Bytes& data) {
    // dir_ is the working directory during a test, so LoadScreen finds the file by its bare name.
    std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  }

  // A program file with the marker and one merged entry.
  void MakeArchive(const std::string& entryName, const Bytes& data) {
    // The 64-byte body is 0xCC filler. The marker key plus "XXXX" goes at offset 8, and the body
    // length, 64, is written 8 bytes past the marker's start.
    std::string body(64, '\xCC');
    const std::string marker = MergeMarkerKey() + "XXXX";
    body.replace(8, marker.size(), marker);
    PutLE32(body, 8 + 8, static_cast<int32_t>(body.size()));
    const std::string packed = Deflated(data);
    // Each entry is a 4-byte packed length, one byte of name length, the name and the deflated
    // data. Because the name length takes one byte, names must stay under 256 bytes.
    std::string entry(4, '\0');
    PutLE32(entry, 0, static_cast<int32_t>(packed.size()));
    entry += static_cast<char>(entryName.size());
    entry += entryName + packed;
    std::ofstream(dir_ + "/prog.bin", std::ios::binary) << body << entry;
    // Re-points the merged archive at the new program file, replacing the marker-less one from
    // SetUp.
    InitMergedArchive(dir_ + "/prog.bin");
  }

  // Tests ask in upper case for figures written in mixed case, such as "Window1".
  static TControl* Fig(TCustomForm* f, const char* name) { return FindFigureByName(f, name); }

  TempDir tmp_;
  // tmp_ is declared before dir_ and so is constructed first, which makes its path ready when dir_
  // is initialised.
  std::string dir_ = tmp_.path();
  std::filesystem::path oldCwd_;
  std::vector<std::unique_ptr<Bytes>> resourceBytes_;
  std::vector<std::unique_ptr<KovResource[]>> tables_;
};

TEST_F(ScreenLoaderTest, LoadsFromEachSourceWithFiguresParentsAndObjects) {
  const Bytes screen = TestScreen().Build();
  enum Source { Resource, Archive, File };
  // The same screen is loaded from each source under a distinct name, so a source set up in an
  // earlier pass cannot answer for a later one.
  for (Source src : {Resource, Archive, File}) {
    SCOPED_TRACE(src == Resource ? "resource" : src == Archive ? "merged archive" : "screen file");
    const char* name = src == Resource ? "SCRRES" : src == Archive ? "SCRARC" : "SCRFILE";
    if (src == Resource) InstallScreenResource(name, screen);
    // The entry is named ".Syn" while the loader reports "SCRARC.syn", so the archive lookup is
    // expected to ignore case.
    if (src == Archive) MakeArchive(std::string(name) + ".Syn", screen);
    if (src == File) WriteFile(std::string(name) + ".syn", screen);

    TCustomForm* form = nullptr;
    // Clears the list so the later AnimatedFigures check sees only this pass's figures.
    ClearAnimatedFigures();
    ASSERT_TRUE(LoadScreen(name, 0, form));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Name(), name);
    EXPECT_EQ(form->BoundsRect(), (TRect{100, 50, 500, 350}));
    EXPECT_EQ(WideToUtf8(form->Caption()), "Param\xC3\xA8tres");
    // The status ends, after ">", with the last figure read, spelled as in the screen rather than
    // upper-cased.
    EXPECT_EQ(LoadStatus(), std::string("BadFile ") + name + ".syn >Obj2");
    EXPECT_EQ(NativeControlDefaults, 1);

    TControl* window = Fig(form, "WINDOW1");
    TControl* button = Fig(form, "BUTTON1");
    TControl* text = Fig(form, "TEXT1");
    TControl* orphan = Fig(form, "ORPHAN");
    TControl* obj1 = Fig(form, "OBJ1");
    TControl* obj2 = Fig(form, "OBJ2");
    ASSERT_TRUE(window && button && text && orphan && obj1 && obj2);
    EXPECT_EQ(button->Parent(), window);
    EXPECT_EQ(window->Parent(), form);
    EXPECT_EQ(button->ObjKind, fkButton);
    // The bounds as read are every figure's rest position.
    EXPECT_EQ(button->DesignBounds, (TFigureBounds{20, 20, 60, 20}));
    EXPECT_EQ(window->DesignBounds, (TFigureBounds{10, 10, 190, 190}));
    // A figure on page 2 while the form shows page 0 is hidden; one whose
    // parent does not exist has none and is hidden.
    EXPECT_FALSE(text->Visible());
    EXPECT_EQ(orphan->Parent(), nullptr);
    EXPECT_FALSE(orphan->Visible());
    EXPECT_TRUE(button->Visible());

    // The object: found by its upper-case class, loaded from the stream,
    // cycled once with its figure and form current.
    EXPECT_EQ(obj1->RunClassName, "TCOUNTOBJ");
    EXPECT_EQ(obj1->ObjValue, 9);
    EXPECT_EQ(obj1->ObjString, "texte");
    auto* o = dynamic_cast<TCountObj*>(obj1->RunObject);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Label, "donnee");
    EXPECT_EQ(o->Number, -123456);
    EXPECT_EQ(o->Cycles, 1);
    EXPECT_EQ(o->SeenFigure, obj1);
    EXPECT_EQ(o->SeenForm, form);
    // Only Obj1 names a run class, so it alone is animated; Obj2 shares its object value but gets
    // no object.
    EXPECT_EQ(AnimatedFigures(), (std::vector<TControl*>{obj1}));
    EXPECT_EQ(obj2->RunObject, nullptr);

    // Groups: 3 chains button, text, obj2; object value 9 chains obj1, obj2.
    EXPECT_EQ(button->GroupPrev, nullptr);
    EXPECT_EQ(button->GroupNext, text);
    EXPECT_EQ(text->GroupPrev, button);
    EXPECT_EQ(text->GroupNext, obj2);
    EXPECT_EQ(obj2->GroupNext, nullptr);
    EXPECT_EQ(obj1->CompoNext, obj2);
    EXPECT_EQ(obj2->CompoPrev, obj1);
    EXPECT_EQ(window->GroupNext, nullptr);
  }
}

// An unknown run class is reported as "<screen>: <class in upper case> Not Found". The figure
// carrying it is kept, and no later figure is made. LoadScreen still succeeds, and CurrentForm is
// left on the new form.
TEST_F(ScreenLoaderTest, UnknownRunClassStopsTheFiguresWithAMessage) {
  ScreenBuilder b(7, "X");
  b.Figure(fkText, "Before");
  auto& bad = b.Figure(fkRectangle, "Bad");
  SetField(bad.Attr.RunClassName, "TNoSuch", "class");
  b.Figure(fkText, "After");
  InstallScreenResource("UNKNOWN", b.Build());
  TCustomForm* form = nullptr;
  EXPECT_TRUE(LoadScreen("UNKNOWN", 0, form));
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"UNKNOWN: TNOSUCH Not Found"}));
  EXPECT_NE(Fig(form, "BEFORE"), nullptr);
  EXPECT_NE(Fig(form, "BAD"), nullptr);
  EXPECT_EQ(Fig(form, "AFTER"), nullptr);
  EXPECT_EQ(CurrentForm, form);
}

TEST_F(ScreenLoaderTest, DamagedScreensAreReportedWithTheScreenName) {
  const Bytes good = TestScreen().Build();
  Bytes badVersion = good;
  // Overwriting byte 12 of a good screen must make the whole load fail.
  badVersion[12] = '9';
  Bytes truncated(good.begin(), good.end() - 30);  // inside the last figure
  Bytes tooShort(good.begin(), good.begin() + 10);
  struct Case {
    const char* name;
    Bytes data;
    bool loads;
    const char* lastFigure;  // the last figure made, when it loads
  };
  const Case cases[] = {
      {"BADVER", badVersion, false, nullptr},
      {"SHORT", tooShort, false, nullptr},
      {"CUT", truncated, true, "OBJ1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallScreenResource(c.name, c.data);
    TCustomForm* form = nullptr;
    EXPECT_EQ(LoadScreen(c.name, 0, form), c.loads);
    const auto log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    // "<caption>: <text>", the text naming the file and the place.
    EXPECT_EQ(log[0].rfind(std::string(c.name) + ": " + c.name + ".syn: ", 0), 0u) << log[0];
    if (c.loads) {
      ASSERT_NE(form, nullptr);
      EXPECT_NE(Fig(form, c.lastFigure), nullptr);
      // The cut falls inside Obj2's record, so every figure before it stays and Obj2 is not made.
      EXPECT_EQ(Fig(form, "OBJ2"), nullptr);
      EXPECT_EQ(NativeControlDefaults, 1);
    } else {
      EXPECT_EQ(form, nullptr);
    }
  }
}

// Records carry no lengths: bytes missing from one record, its object's data
// included, shift every later read. Whatever bytes are cut from the middle
// record of a screen with many figures after it, the load says so.
TEST_F(ScreenLoaderTest, AScreenCutShortInAnyRecordIsTold) {
  // For each version, from and to bound exactly the Obj record, its object data included. This
  // rests on Build writing records in order, each screen a prefix of the larger one. Each cut
  // removes 1 or 3 bytes inside that span, and a cut that would cross into the next record is
  // skipped.
  for (int version : {3, 5, 7}) {
    auto build = [&](int figuresAfter, bool withObject) {
      ScreenBuilder b(version, "X");
      b.Figure(fkText, "Before", 1, 1, 50, 20);
      if (withObject) {
        auto& obj = b.Figure(fkRectangle, "Obj", 10, 30, 90, 60);
        SetField(obj.Attr.RunClassName, "TCOUNTOBJ", "class");
        SetField(obj.Attr.Text, "a text", "text");
        obj.ObjectData = ObjectData("donnee", -123456);
      }
      for (int i = 0; i < figuresAfter; ++i)
        b.Figure(fkText, "After" + std::to_string(i), 5, 70 + 20 * i, 90, 85 + 20 * i);
      return b.Build();
    };
    const Bytes whole = build(13, true);
    const size_t from = build(0, false).size(), to = build(0, true).size();
    for (size_t at = from; at < to; ++at)
      for (size_t n : {size_t{1}, size_t{3}}) {
        if (at + n > to) continue;
        SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(n) + " bytes cut at " +
                     std::to_string(at));
        Bytes cut = whole;
        cut.erase(cut.begin() + static_cast<ptrdiff_t>(at), cut.begin() + static_cast<ptrdiff_t>(at + n));
        const std::string name = "CUT" + std::to_string(version) + "_" + std::to_string(at) + "_" + std::to_string(n);
        InstallScreenResource(name.c_str(), cut);
        TCustomForm* form = nullptr;
        EXPECT_TRUE(LoadScreen(name, 0, form));
        const auto log = TakeDialogLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(name + ": " + name + ".syn: ", 0), 0u) << log[0];
        // A cut after the Before record must leave Before standing, whatever it does to the rest.
        EXPECT_NE(Fig(form, "BEFORE"), nullptr);
        // Each form is deleted inside the loop, so the hundreds of cut screens do not pile up
        // forms.
        delete form;
      }
    // A record read short leaves bytes over when the count runs out first.
    Bytes extra = whole;
    // Three bytes added after the last of the 13 After figures are reported by count, and AFTER12,
    // the last one, is still made.
    extra.insert(extra.end(), {0, 0, 0});
    const std::string name = "EXTRA" + std::to_string(version);
    InstallScreenResource(name.c_str(), extra);
    TCustomForm* form = nullptr;
    EXPECT_TRUE(LoadScreen(name, 0, form));
    const auto log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(name + ".syn: 3 bytes follow the last figure"), std::string::npos) << log[0];
    EXPECT_NE(Fig(form, "AFTER12"), nullptr);
    delete form;
  }
}

// A screen found nowhere fails without a dialog, leaves form null and records "Load NOWHERE.syn"
// as the status.
TEST_F(ScreenLoaderTest, MissingScreenFailsQuietly) {
  TCustomForm* form = nullptr;
  EXPECT_FALSE(LoadScreen("NOWHERE", 0, form));
  EXPECT_EQ(form, nullptr);
  EXPECT_TRUE(TakeDialogLog().empty());
  EXPECT_EQ(LoadStatus(), "Load NOWHERE.syn");
}

// A version 3 screen with no figures still gives a form, 200 wide from its bounds, with no
// components.
TEST_F(ScreenLoaderTest, EmptyVersion3ScreenGivesAFormWithoutFigures) {
  ScreenBuilder b(3, "Vide");
  b.Bounds(0, 0, 200, 100);
  InstallScreenResource("EMPTY3", b.Build());
  TCustomForm* form = nullptr;
  ASSERT_TRUE(LoadScreen("EMPTY3", 0, form));
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->Width(), 200);
}

// Every screen form gets the tablet pen property set to 1. The ActiveDve hooks are null until the
// first load installs them.
TEST_F(ScreenLoaderTest, ScreenFormsOptOutOfPenHoldAndTheFirstLoadInstallsActiveDve) {
  InstallScreenResource("EMPTY3", ScreenBuilder(3, "Vide").Build());
  EXPECT_EQ(ActiveDveProc, nullptr);
  EXPECT_EQ(TakeActiveDveProc, nullptr);
  TCustomForm* first = nullptr;
  ASSERT_TRUE(LoadScreen("EMPTY3", 0, first));
  ASSERT_NE(ActiveDveProc, nullptr);
  ASSERT_NE(TakeActiveDveProc, nullptr);
  EXPECT_EQ(GetProp(first->Handle(), kTabletPenServiceProperty), 1u);

  // The request stays raised until taken, once.
  EXPECT_FALSE(TakeActiveDveProc());
  ActiveDveProc();
  ActiveDveProc();
  TCustomForm* second = nullptr;
  ASSERT_TRUE(LoadScreen("EMPTY3", 0, second));
  EXPECT_EQ(GetProp(second->Handle(), kTabletPenServiceProperty), 1u);
  EXPECT_TRUE(TakeActiveDveProc()) << "a later load does not install afresh";
  EXPECT_FALSE(TakeActiveDveProc());
}

// A screen laid out as the configurator's main screen is: a bar on top, a
// body filling the rest, and in the body one figure for each of the six
// settings that keep the distance to the far edges. Every figure follows
// the form's size.
TEST_F(ScreenLoaderTest, FiguresFollowTheFormsSizeByTheirAlignment) {
  RegisterFigureFactories();
  ScreenBuilder b(3, "Layout");
  // The form starts at 400 by 300 and later grows by 200 by 150. The figure cases are given in the
  // body's coordinates.
  b.Bounds(0, 0, 400, 300);
  b.Figure(fkWindow, "BAR", 0, 0, 400, 40).Attr.Alignment() = 1;
  FigureRecord& body = b.Figure(fkWindow, "BODY", 0, 40, 400, 300);
  body.Attr.Alignment() = 5;
  body.Attr.BorderFlags = 1;  // no border: the client area is the figure
  struct Case {
    const char* name;
    uint8_t kind, setting;
    TRect before, after;  // in the body, the form 400 x 300 then 600 x 450
  };
  const Case cases[] = {
      {"GROWR", fkWindow, 6, {10, 10, 100, 50}, {10, 10, 300, 50}},
      {"GROWB", fkWindow, 7, {10, 60, 100, 100}, {10, 60, 100, 250}},
      {"GROWRB", fkWindow, 8, {110, 60, 200, 100}, {110, 60, 400, 250}},
      {"MOVER", fkWindow, 9, {300, 10, 390, 50}, {500, 10, 590, 50}},
      {"MOVEB", fkWindow, 10, {10, 200, 100, 250}, {10, 350, 100, 400}},
      {"MOVERB", fkRectangle, 11, {300, 200, 390, 250}, {500, 350, 590, 400}},
      {"STAYS", fkRectangle, 0, {200, 200, 250, 250}, {200, 200, 250, 250}},
      {"ODD", fkWindow, 12, {150, 10, 190, 50}, {150, 10, 190, 50}},
  };
  for (const Case& c : cases) {
    FigureRecord& r = b.Figure(c.kind, c.name, c.before.Left, c.before.Top, c.before.Right, c.before.Bottom);
    SetField(r.Attr.ParentName, "BODY", "parent");
    r.Attr.Alignment() = c.setting;
  }
  InstallScreenResource("LAYOUT", b.Build());
  TCustomForm* form = nullptr;
  ASSERT_TRUE(LoadScreen("LAYOUT", 0, form));
  EXPECT_EQ(Fig(form, "BAR")->BoundsRect(), (TRect{0, 0, form->ClientWidth(), 40}));
  EXPECT_EQ(Fig(form, "BODY")->BoundsRect(), (TRect{0, 40, form->ClientWidth(), form->ClientHeight()}));
  for (const Case& c : cases) EXPECT_EQ(Fig(form, c.name)->BoundsRect(), c.before) << c.name;

  // Growing the form by 200 by 150 must carry the bar and body along, and through the body each
  // aligned child.
  form->SetBounds(form->Left(), form->Top(), form->Width() + 200, form->Height() + 150);
  EXPECT_EQ(Fig(form, "BAR")->BoundsRect(), (TRect{0, 0, form->ClientWidth(), 40}));
  EXPECT_EQ(Fig(form, "BODY")->BoundsRect(), (TRect{0, 40, form->ClientWidth(), form->ClientHeight()}));
  for (const Case& c : cases) EXPECT_EQ(Fig(form, c.name)->BoundsRect(), c.after) << c.name;
}

TEST_F(ScreenLoaderTest, ExtensionSizeLimitsReachTheWindowLimits) {
  ScreenBuilder b(7, "Limited");
  b.Extension().MinWidth = 300;
  b.Extension().MinHeight = 200;
  b.Extension().MaxWidth = 900;
  b.Extension().MaxHeight = 700;
  InstallScreenResource("LIMITED", b.Build());
  TCustomForm* form = nullptr;
  ASSERT_TRUE(LoadScreen("LIMITED", 0, form));
  // The loader is expected to add an entry for this form's window to WindowLimitList, holding the
  // four extension limits.
  ASSERT_NE(WindowLimitList, nullptr);
  const auto it = std::find_if(WindowLimitList->begin(), WindowLimitList->end(),
                               [&](const TWindowLimit& l) { return l.Window == form->Handle(); });
  ASSERT_NE(it, WindowLimitList->end());
  EXPECT_EQ(it->MinWidth, 300);
  EXPECT_EQ(it->MinHeight, 200);
  EXPECT_EQ(it->MaxWidth, 900);
  EXPECT_EQ(it->MaxHeight, 700);
  // The form's window takes them: a size outside them is held to them.
  EXPECT_EQ(form->MinTrackSize(), (TSize{300, 200}));
  EXPECT_EQ(form->MaxTrackSize(), (TSize{900, 700}));
  // A request of 1200 by 100 is held to the limits, giving 900 by 200.
  form->SetBounds(0, 0, 1200, 100);
  EXPECT_EQ(form->Width(), 900);
  EXPECT_EQ(form->Height(), 200);
  // Clears the global limit list so its entry does not reach later tests.
  ResetScreenApiState();
}

TEST_F(ScreenLoaderTest, HeaderGivesStyleCloseRightsAndReusedForm) {
  ScreenBuilder main(7, "Main");
  main.Header().SystemMenu = 0;
  main.Header().Maximized = 1;
  InstallScreenResource("MAINSCR", main.Build());
  ScreenBuilder dlg(5, "Dialog");
  dlg.Header().Dialog = 1;
  dlg.Header().Normal = 0;
  dlg.Header().ScreenCenter = 1;
  dlg.Figure(fkText, "T1");
  InstallScreenResource("DLGSCR", dlg.Build());

  TCustomForm* mainForm = nullptr;
  TCustomForm* dialog = nullptr;
  // MAINSCR is loaded first and is expected to become MainScreenForm and give the application
  // title.
  ASSERT_TRUE(LoadScreen("MAINSCR", 0, mainForm));
  ASSERT_TRUE(LoadScreen("DLGSCR", 0, dialog));
  EXPECT_EQ(MainScreenForm, mainForm);
  EXPECT_EQ(app.Title, "Main");
  EXPECT_EQ(mainForm->CanClose, 0);  // the header's system-menu byte
  EXPECT_EQ(mainForm->WindowState(), wsMaximized);
  EXPECT_EQ(dialog->CanClose, 1);
  EXPECT_EQ(dialog->BorderStyle, bsDialog);
  EXPECT_EQ(dialog->CycleOnlyWhenActive, 1);
  EXPECT_EQ(dialog->FormStyle, fsStayOnTop);
  EXPECT_EQ(dialog->Position, poScreenCenter);

  // Loading again into the same form reuses it; earlier figures stay.
  TCustomForm* again = dialog;
  ASSERT_TRUE(LoadScreen("DLGSCR", 0, again));
  EXPECT_EQ(again, dialog);
}

TEST_F(ScreenLoaderTest, IconOfAnEarlierScreenCarriesOverAndMenuIsBuilt) {
  static const unsigned char kIcon[] = {0, 0, 1, 0, 1, 0};
  static const unsigned char kMenu[] = {0, 0, 0, 0, 0x90, 0, 'F', 0, 0, 0, 0x80, 0, 7, 0, 'a', 0, '\\', 0, 'b', 0, 0, 0};
  InstallRaw(RT_ICON, "FIRSTICO", kIcon, sizeof kIcon);
  InstallRaw(RT_MENU, "FIRSTMENU", kMenu, sizeof kMenu);
  InstallScreenResource("FIRST", ScreenBuilder(7, "A").Build());
  InstallScreenResource("SECOND", ScreenBuilder(7, "B").Build());
  TCustomForm* first = nullptr;
  TCustomForm* second = nullptr;
  // Both icon and menu are installed before FIRST loads. SECOND gets no menu of its own, yet its
  // form and the application are expected to show the icon remembered from the first screen.
  ASSERT_TRUE(LoadScreen("FIRST", 0, first));
  ASSERT_TRUE(LoadScreen("SECOND", 0, second));
  EXPECT_EQ(RememberedIcon, kIcon);
  EXPECT_EQ(FormIcon(second), kIcon);
  EXPECT_EQ(ApplicationIcon(), kIcon);

  TMainMenu* menu = ScreenMenuOf(first);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Items()->Count(), 1);
  TMenuItem* popup = menu->Items()->Items(0);
  EXPECT_EQ(popup->Caption, u"F");
  ASSERT_EQ(popup->Count(), 1);
  EXPECT_EQ(popup->Items(0)->Caption, u"a\tb");
  EXPECT_EQ(popup->Items(0)->ItemNumber, 7);
  EXPECT_EQ(popup->Items(0)->ScreenName, "FIRST");
  EXPECT_EQ(ScreenMenuOf(second), nullptr);
  // Removing the first form's menu leaves ScreenMenuOf returning null for it.
  RemoveScreenMenu(first);
  EXPECT_EQ(ScreenMenuOf(first), nullptr);
}

TEST_F(ScreenLoaderTest, MenuScriptFromAFileWithATitleBuildsTheSameMenu) {
  InstallScreenResource("MENUSCR", ScreenBuilder(7, "M").Build());
  TCustomForm* form = nullptr;
  ASSERT_TRUE(LoadScreen("MENUSCR", 0, form));
  // The script is resource-style menu text read from a file in the working directory. A SEPARATOR
  // item is expected to come out with the caption "-".
  std::ofstream(dir_ + "/menu.txt") << "MENU1 MENU\r\nBEGIN\r\n  POPUP \"Fichier\"\r\n  BEGIN\r\n"
                                       "    MENUITEM \"Ouvrir\",  12\r\n    MENUITEM SEPARATOR\r\n  END\r\nEND\r\n";
  BuildScreenMenu("menu.txt", {}, form);
  TMainMenu* menu = ScreenMenuOf(form);
  ASSERT_NE(menu, nullptr);
  TMenuItem* file = menu->Items()->Items(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Caption, u"Fichier");
  ASSERT_EQ(file->Count(), 2);
  EXPECT_EQ(file->Items(0)->ItemNumber, 12);
  EXPECT_EQ(file->Items(1)->Caption, u"-");
  EXPECT_EQ(form->Menu(), menu) << "the form routes the menu's commands and shortcuts";
  // No file: the form keeps no menu.
  BuildScreenMenu("absent.txt", {}, form);
  EXPECT_EQ(ScreenMenuOf(form), nullptr);
  EXPECT_EQ(form->Menu(), nullptr);
}

TEST_F(ScreenLoaderTest, FactoriesBuildFiguresByKind) {
  int made = 0;
  // Only fkButton gets this factory. It still builds a placeholder and tags it, so Tag 77 shows
  // the factory built B1.
  SetFigureFactory(fkButton, [&](ScreenStream&, const FigureRecord& rec, TCustomForm* form) -> TControl* {
    ++made;
    TControl* c = CreatePlaceholderFigure(rec, form);
    c->Tag = 77;
    return c;
  });
  ScreenBuilder b(7, "F");
  b.Figure(fkButton, "B1");
  b.Figure(fkText, "T1");
  b.Figure(fkActiveX, "X1");
  InstallScreenResource("FACT", b.Build());
  TCustomForm* form = nullptr;
  ASSERT_TRUE(LoadScreen("FACT", 0, form));
  // Only the button used the factory; T1 came from the default path, and X1 made nothing.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(Fig(form, "B1")->Tag, 77);
  EXPECT_NE(Fig(form, "T1"), nullptr);
  EXPECT_EQ(Fig(form, "X1"), nullptr);  // kind 107 makes no figure
}

TEST_F(ScreenLoaderTest, ObjectControlReplacingItsPlaceholderJoinsTheCycle) {
  // The class is registered under "TOwnCtl" with number 145, matching the screen's run class name
  // exactly.
  RegisterObjectClass("TOwnCtl", "TESTS", 145, &kOwnControlObj);
  ScreenBuilder b(7, "Own");
  auto& r = b.Figure(fkWindow, "Grid1", 5, 5, 105, 55);
  SetField(r.Attr.RunClassName, "TOwnCtl", "class");
  InstallScreenResource("OWNCTL", b.Build());
  TCustomForm* form = nullptr;
  ASSERT_TRUE(LoadScreen("OWNCTL", 0, form));
  TControl* grid = Fig(form, "GRID1");
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(dynamic_cast<TOwnControlObj*>(grid->RunObject), nullptr);
  // The replacement control carries the placeholder's bounds and is the one found under the
  // figure's name.
  EXPECT_EQ(grid->BoundsRect(), (TRect{5, 5, 105, 55}));
  EXPECT_EQ(AnimatedFigures(), (std::vector<TControl*>{grid}));
  RunObjectsCycle();
  // Load ran the first cycle, so one more RunObjectsCycle gives 2.
  EXPECT_EQ(static_cast<TOwnControlObj*>(grid->RunObject)->Cycles, 2);
}

TEST_F(ScreenLoaderTest, ParentsAreFoundDepthFirstIgnoringCase) {
  TScreenForm* form = nullptr;
  app.CreateForm(form);
  // With no windowed children, any name resolves to the form itself; once children exist, an
  // unknown name gives null.
  EXPECT_EQ(FindParentByName(form, "ANY"), form);  // no windowed children yet
  auto* outer = new TWinControl(form);
  outer->SetName("OUTER");
  outer->SetParent(form);
  auto* inner = new TWinControl(form);
  inner->SetName("INNER");
  inner->SetParent(outer);
  auto* later = new TWinControl(form);
  later->SetName("LATER");
  later->SetParent(form);
  EXPECT_EQ(FindParentByName(form, ""), form);
  // INNER sits under OUTER yet is still found, so the search goes into children, and lower case
  // matches the upper-case name.
  EXPECT_EQ(FindParentByName(form, "inner"), inner);
  EXPECT_EQ(FindParentByName(form, "Later"), later);
  EXPECT_EQ(FindParentByName(form, "none"), nullptr);
}

}  // namespace
