// Compiled units call the text, list, page, font and fill routines on a
// headless screen that holds every figure kind and screen object they tell
// apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "objects/buttons/tcxbutton.h"
#include "objects/common/objstream.h"
#include "objects/common/records.h"
#include "objects/pages/pagecontrol.h"
#include "objects/pickers/datetimepicker.h"
#include "objects/registration.h"
#include "objects/tests/support/screen_fixture.h"
#include "platform/system/encoding.h"
#include "platform/system/formatsettings.h"
#include "platform/controls/forms.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/runcycle.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/tests/support/builtin_body_call.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Page-control object data: a leading byte 1, the caption count as 16 bits, each caption, then two
// zero bytes. The three captions become tabs 0 to 2.
Bytes PagesData(std::initializer_list<const char*> captions) {
  Bytes out;
  ObjectDataWriter w(out);
  w.Byte(1).Int16(static_cast<int16_t>(captions.size()));
  for (const char* c : captions) w.Str(c);
  w.Byte(0).Byte(0);
  return out;
}

// TCXButton object data as four fields, with the caption second and a default ButtonRec; the rows
// expect that caption, "Valider", to survive picture changes.
Bytes CXButtonData(const char* caption) {
  ScreenStream out("button");
  WriteShortBuffer(out, "", 255);
  WriteShortBuffer(out, caption, 255);
  WriteButtonRec(out, ButtonRec{});
  WriteShortBuffer(out, "", 255);
  return out.Data();
}

std::string Text(const std::u16string& w) { return WideToAnsi(w); }

// What a row expects; unset members are not checked.
struct Case {
  const char* what;
  std::string statements;
  std::optional<std::string> s;
  std::optional<int32_t> n;
  std::function<void()> check = nullptr;
  // before runs ahead of the statements; check runs after them and after the s and n checks.
  std::function<void()> before = nullptr;
};

class ScreenTexts : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
    savedFormats_ = CurrentFormatSettings();
    SetFormatSettings(ClassicFormatSettings());  // dd/mm/yyyy and hh:nn:ss

    ScreenBuilder b(7, "Texts");
    b.Bounds(0, 0, 640, 480);
    SetField(b.Figure(fkText, "Text1", 5, 5, 80, 20).Attr.Text, "Titre", "text");
    b.Figure(fkEdit, "Edit1", 5, 30, 120, 50);
    b.Figure(fkListBox, "List1", 5, 60, 120, 140);
    b.Figure(fkCombo, "Combo1", 5, 150, 120, 170);
    b.Figure(fkWindow, "Win1", 130, 5, 230, 80);
    b.Figure(fkRectangle, "Rect1", 130, 90, 230, 140).Attr.Filled = 1;
    auto& date = b.Figure(fkWindow, "Date1", 240, 5, 380, 25);
    SetField(date.Attr.RunClassName, "DateTimePi", "class");  // the file keeps 10 characters
    // Date1 and Time1 share a class and differ only in this byte. The rows treat Date1 as the date
    // picker and Time1 as the time picker.
    date.ObjectData = Bytes{1};
    auto& time = b.Figure(fkWindow, "Time1", 240, 30, 380, 50);
    SetField(time.Attr.RunClassName, "DateTimePi", "class");
    time.ObjectData = Bytes{0};
    auto& button = b.Figure(fkButton, "Btn1", 240, 60, 320, 90);
    SetField(button.Attr.RunClassName, "TCXButton", "class");
    button.ObjectData = CXButtonData("Valider");
    auto& pages = b.Figure(fkWindow, "Pages", 5, 200, 300, 400);
    SetField(pages.Attr.RunClassName, "PageContro", "class");
    pages.ObjectData = PagesData({"Un", "Deux", "Trois"});
    form_ = Load("TEXTS", b.Build());
    ASSERT_NE(form_, nullptr);
    // other_ exists only to take the active-form role in the GETKEY row.
    other_ = new TForm(&app);
    form_->Show();
    app.NotYetRunning = 0;
    CurrentForm = form_;
    // Each object figure is cycled once while current, so its run object has built its control
    // before any row reads it. CurrentFigure is then cleared, which the no-current-figure test
    // relies on.
    for (const char* name : {"DATE1", "TIME1", "BTN1", "PAGES"}) {
      CurrentFigure = Fig(name);
      ASSERT_NE(CurrentFigure, nullptr) << name;
      AsComponent(CurrentFigure->RunObject)->Cycle();
    }
    CurrentFigure = nullptr;
    Screen->SetActiveForm(form_);
    // Latched key state starts empty, so only rows that set it see a key.
    LatchedChar = 0;
    LatchedKey = 0;
  }
  // The dictionary, language and format settings are restored here because the translation test
  // and SetUp change them.
  void TearDown() override {
    loader_.reset();
    MainDictionary.Clear();
    SetLanguageNumber(1);
    SetFormatSettings(savedFormats_);
    LatchedChar = 0;
    LatchedKey = 0;
    ObjectScreenTest::TearDown();
  }

  // Runs the statements as the main block of a unit whose variables S, N
  // and B start as 'x', 12345 and True.
  void Run(const std::string& statements) {
    std::string error;
    const std::string source = "VAR S : STRING; N : INTEGER; B : BOOLEAN;\n"
                               "BEGIN\n  S := 'x'; N := 12345; B := TRUE;\n  " +
                               statements + "\nEND.\n";
    // Compiles under TEXTS, the name the screen was loaded under. A compile or run failure stops
    // the test and prints the error.
    ASSERT_TRUE(script_.Compile(source, error, "TEXTS")) << error << "\n" << source;
    loader_ = std::make_unique<ScriptLoader>();
    ASSERT_TRUE(script_.Run(*loader_, error, "TEXTS")) << error;
  }
  // Runs the row's statements after its preparation and checks what it expects.
  void RunCase(const Case& c) {
    if (c.before) c.before();
    Run(c.statements);
    if (c.s) {
      EXPECT_EQ(S(), *c.s);
    }
    if (c.n) {
      EXPECT_EQ(N(), *c.n);
    }
    if (c.check) c.check();
  }
  std::string S() const { return script_.Str("S"); }
  int32_t N() const { return script_.Int("N"); }
  // Any nonzero byte at B's address counts as true.
  bool B() const { return *script_.Address("B") != 0; }

  TControl* Fig(const char* name) const { return FindFigureByName(form_, name); }
  // As casts the figure itself and Object its run object. Both give null when the name is not
  // found or the type differs.
  template <class T>
  T* As(const char* name) const {
    return dynamic_cast<T*>(Fig(name));
  }
  template <class T>
  T* Object(const char* name) const {
    TControl* c = Fig(name);
    return c ? dynamic_cast<T*>(c->RunObject) : nullptr;
  }
  std::vector<std::string> ListItems() const {
    std::vector<std::string> items;
    auto* list = As<TCustomListBox>("LIST1");
    for (int i = 0; i < list->Items.Count(); ++i) items.push_back(Text(list->Items.Strings(i)));
    return items;
  }

  // Everything the routines may change, written out so that two states compare.
  std::string Snapshot() const {
    std::ostringstream o;
    for (const char* name : {"TEXT1", "EDIT1", "LIST1", "COMBO1", "WIN1", "RECT1", "DATE1", "TIME1", "BTN1", "PAGES"}) {
      TControl* c = Fig(name);
      o << name << ": '" << Text(c->Text()) << "' '" << Text(c->Caption()) << "' " << c->Font.Name << ' '
        << c->Font.Height() << ' ' << c->Font.Style;
      // Fill, flood and border parts are written only for classes that have them, so any change a
      // routine makes to a figure alters that figure's line.
      if (auto* f = dynamic_cast<FBase*>(c))
        o << " fill " << int(f->Filled) << " flood " << int(f->FloodOn) << ' ' << f->FloodColour << ' '
          << f->FloodLevel;
      if (auto* l = dynamic_cast<TCustomListBox*>(c))
        o << " items " << l->Items.Count() << " border " << l->BorderStyle;
      if (auto* cb = dynamic_cast<TCustomComboBox*>(c)) o << " items " << cb->Items.Count();
      if (auto* e = dynamic_cast<TCustomEdit*>(c)) o << " border " << e->BorderStyle;
      if (auto* w = dynamic_cast<TSimple*>(c)) o << " border " << w->BorderStyle;
      if (auto* p = dynamic_cast<DateTimePicker*>(c->RunObject)) o << " at " << p->GetDate() << ' ' << p->GetTime();
      if (auto* x = dynamic_cast<TCXButton*>(c->RunObject)) o << " bmp " << x->Bmp;
      if (auto* p = dynamic_cast<PageControl*>(c->RunObject)) {
        o << " tab " << p->GetTabIndex();
        for (int i = 0; i < p->GetPageCount(); ++i) o << ' ' << Text(p->GetTabCaption(i));
      }
      o << '\n';
    }
    o << "page " << int(form_->CurrentPage) << '\n';
    return o.str();
  }

  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
  TCustomForm* form_ = nullptr;
  TForm* other_ = nullptr;
  FormatSettings savedFormats_;
};

// Rows run in order on one screen and share its state. The SETTEXT-on-TCXButton row expects the
// picture the previous row set. The temp folder holds a folder with a dot, a file with two dots
// and a file with none.
TEST_F(ScreenTexts, EdgeCasesOfTheTextListAndValueRoutines) {
  TempDir dir;
  std::filesystem::create_directory(dir / "dir.x");
  WriteWholeFile(dir / "a.b.c", "");
  WriteWholeFile(dir / "plain", "");
  const std::string mask = dir / "*.*";
  // Sorting keeps the LDIR rows independent of the order the files are listed in.
  auto sorted = [this] {
    std::vector<std::string> v = ListItems();
    std::sort(v.begin(), v.end());
    return v;
  };
  // Latches 'k' with virtual key 75 for the GETKEY rows.
  auto key = [] {
    LatchedChar = 'k';
    LatchedKey = 75;
  };
  // The value '31/12/2099' must produce under the dd/mm/yyyy settings from SetUp.
  const double lastDay = EncodeDateTime(2099, 12, 31, 0, 0, 0, 0);
  // 'demain' is no date, so the picker's date becomes 0, shown as 30/12/1899. Page indexes start
  // at 0, so SETPAGE(2) shows 'Trois', while -1 and 3 leave page 1. LDIREX turns a.b.c into a.c
  // and LDIR into a; neither lists the folder, and both replace the list's old item. ADDSTRING
  // returns the new index on a list, and -1 on an edit, which gets the text as a new line.
  const Case cases[] = {
      {"GETKEY on the active form", "GO2('Edit1'); S := GETKEY; N := GETVIRKEY;", "k", 75, nullptr, key},
      {"GETKEY on a form that is not active", "GO2('Edit1'); S := GETKEY; N := GETVIRKEY;", "", 0, nullptr,
       [&] {
         key();
         // GETKEY reads the latched key only while the screen's form is active, so with other_
         // active it gives '' and 0.
         Screen->SetActiveForm(other_);
       }},
      {"SETTEXT on a text figure without object", "GO2('Text1'); SETTEXT('Bonjour'); S := GETTEXT;", "Bonjour",
       {}, [this] { EXPECT_EQ(Fig("TEXT1")->Text(), u"Bonjour"); }},
      {"SETTEXT of a date on a date picker", "GO2('Date1'); SETTEXT('31/12/2099'); S := GETTEXT;", "31/12/2099",
       {}, [&] { EXPECT_EQ(Object<DateTimePicker>("DATE1")->GetDate(), lastDay); }},
      {"SETTEXT of no date on a date picker", "GO2('Date1'); SETTEXT('31/12/2099'); SETTEXT('demain'); S := GETTEXT;",
       "30/12/1899", {}, [this] { EXPECT_EQ(Object<DateTimePicker>("DATE1")->GetDate(), 0.0); }},
      {"SETTEXT on a time picker", "GO2('Time1'); SETTEXT('10:30:15'); S := GETTEXT;", "10:30:15", {}, nullptr},
      {"SETTEXTMESSAGE on a TCXButton changes its picture",
       "GO2('Btn1'); SETTEXTMESSAGE('ICONE');", {}, {},
       [this] {
         // SETTEXTMESSAGE sets the picture name and leaves the caption from CXButtonData.
         auto* b = Object<TCXButton>("BTN1");
         EXPECT_EQ(b->Bmp, "ICONE");
         EXPECT_EQ(b->Button()->PictureName, "ICONE");
         EXPECT_EQ(b->Button()->Caption(), u"Valider");
       }},
      {"SETTEXT on a TCXButton changes its caption", "GO2('Btn1'); SETTEXT('Go');", {}, {},
       [this] {
         // The caption changes while the picture from the previous row remains.
         EXPECT_EQ(Object<TCXButton>("BTN1")->Button()->Caption(), u"Go");
         EXPECT_EQ(Object<TCXButton>("BTN1")->Bmp, "ICONE");
       }},
      {"SETPAGE and GETTEXT on a page control", "GO2('Pages'); SETPAGE(2); N := GETPAGE; S := GETTEXT;", "Trois", 2,
       nullptr},
      {"SETPAGE out of range on a page control", "GO2('Pages'); SETPAGE(1); SETPAGE(-1); SETPAGE(3); N := GETPAGE;",
       {}, 1, nullptr},
      {"SETTEXT on a page control names its active tab", "GO2('Pages'); SETPAGE(1); SETTEXT('Second'); S := GETTEXT;",
       "Second", {}, [this] { EXPECT_EQ(Object<PageControl>("PAGES")->GetTabCaption(1), u"Second"); }},
      {"LDIREX keeps the extension after the last dot", "GO2('List1'); ADDSTRING('old'); LDIREX('" + mask + "');", {},
       {}, [&] { EXPECT_EQ(sorted(), (std::vector<std::string>{"a.c", "plain"})); }},
      {"LDIR keeps the name up to the first dot", "GO2('List1'); LDIR('" + mask + "');", {}, {},
       [&] { EXPECT_EQ(sorted(), (std::vector<std::string>{"a", "plain"})); }},
      {"LDIR through a folder above", "GO2('List1'); LDIR('" + dir / "dir.x/../a*" + "');", {}, {},
       [&] { EXPECT_EQ(ListItems(), (std::vector<std::string>{"a"})); }},
      {"ADDSTRING on a list box", "GO2('List1'); CLEARLIST; N := ADDSTRING('un');", {}, 0,
       [this] { EXPECT_EQ(ListItems(), (std::vector<std::string>{"un"})); }},
      {"ADDSTRING on an edit appends the line", "GO2('Edit1'); SETTEXT('un'); N := ADDSTRING('deux');", {}, -1,
       [this] { EXPECT_EQ(Fig("EDIT1")->Text(), u"un\r\ndeux"); }},
      {"GETTEXT cuts a long text to 255 characters", "GO2('Edit1'); S := GETTEXT;", std::string(255, 'w'), {},
       nullptr, [this] { Fig("EDIT1")->SetText(std::u16string(300, u'w')); }},
      {"UPCASES leaves accented letters", "S := UPCASES('\xE9t\xE9 abz');", "\xE9T\xE9 ABZ", {}, nullptr},
      {"LOCASES leaves accented letters", "S := LOCASES('\xC9T\xC9 ABZ');", "\xC9t\xC9 abz", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunCase(c);
    // The GETKEY row makes other_ active; resetting here keeps every later row on form_.
    Screen->SetActiveForm(form_);
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.b.c", "dir.x", "plain"})) << "listing creates nothing";
}

// A dictionary entry gives 'Hello' for 'Bonjour' in language 2. With DOTRANSLATE set, SETTEXTEX
// and ADDSTRING on the combo translate; LDIR file names and SETTEXT do not.
TEST_F(ScreenTexts, FontsFloodBordersAndTranslatedTexts) {
  MainDictionary.Add(TMotsDico{{u"Bonjour", u"Hello", u"", u"", u"", u""}});
  SetLanguageNumber(2);
  SystemVars.DOTRANSLATE = 1;
  Run("GO2('Text1'); SETTEXTEX('Bonjour'); GO2('Combo1'); N := ADDSTRING('Bonjour');");
  EXPECT_EQ(Fig("TEXT1")->Text(), u"Hello");
  EXPECT_EQ(N(), 0);
  EXPECT_EQ(As<TCustomComboBox>("COMBO1")->Items.Strings(0), u"Hello");
  TempDir dir;
  WriteWholeFile(dir / "Bonjour.txt", "");
  Run("GO2('List1'); LDIR('" + dir / "*.txt" + "'); GO2('Text1'); SETTEXT('Bonjour'); S := GETTEXT;");
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"Bonjour"})) << "file names are not translated";
  EXPECT_EQ(S(), "Bonjour") << "SETTEXT shows the text as given";
  SystemVars.DOTRANSLATE = 0;

  Run("GO2('Text1'); SETFONTNAME('Courier New'); SETFONTHEIGHT(-20); SETFONTSTYLE(261); N := GETFONTHEIGHT;");
  TControl* text = Fig("TEXT1");
  EXPECT_EQ(N(), -20);
  EXPECT_EQ(text->Font.Name, "Courier New");
  // 261 is 256 + 5, and only the 5 sets the style.
  EXPECT_EQ(text->Font.Style, fsBold | fsUnderline) << "the low byte is the style";

  auto* rect = As<FBase>("RECT1");
  // Level 150 is clamped to 100, and -5 in the next run to 0; the colour is kept both times.
  Run("GO2('Rect1'); FLOODFILL(TRUE, 255, 150);");
  EXPECT_EQ(rect->FloodOn, 1);
  EXPECT_EQ(rect->FloodColour, 255u);
  EXPECT_EQ(rect->FloodLevel, 100);
  // FLOODFILL(FALSE, ...) turns the flood off but still stores the colour, and UNFILLED clears the
  // Filled flag set in SetUp.
  Run("GO2('Rect1'); FLOODFILL(FALSE, 65280, -5); UNFILLED;");
  EXPECT_EQ(rect->FloodOn, 0);
  EXPECT_EQ(rect->FloodColour, 65280u);
  EXPECT_EQ(rect->FloodLevel, 0);
  EXPECT_EQ(rect->Filled, 0);

  // 0 removes the border on a list, an edit and a window. For a list, 2 names no style and the
  // border stays none; 1 gives the edit a single border.
  Run("GO2('List1'); SETBORDERSTYLE(0); GO2('Edit1'); SETBORDERSTYLE(0); GO2('Win1'); SETBORDERSTYLE(0);");
  EXPECT_EQ(As<TCustomListBox>("LIST1")->BorderStyle, bsNoneBorder);
  EXPECT_EQ(As<TCustomEdit>("EDIT1")->BorderStyle, bsNoneBorder);
  EXPECT_EQ(As<TSimple>("WIN1")->BorderStyle, bsNoneBorder);
  Run("GO2('List1'); SETBORDERSTYLE(2); GO2('Edit1'); SETBORDERSTYLE(1);");
  EXPECT_EQ(As<TCustomListBox>("LIST1")->BorderStyle, bsNoneBorder) << "no third style";
  EXPECT_EQ(As<TCustomEdit>("EDIT1")->BorderStyle, bsSingleBorder);
}

// A figure of another kind, or an object of another class, gives the
// neutral value and the screen stays as it was.
TEST_F(ScreenTexts, OtherKindsAndClassesChangeNothing) {
  // Rows run in order on one screen, each between its own pair of snapshots, so a change made by
  // any row fails that row.
  const Case cases[] = {
      {"GETLINE on a list box", "GO2('List1'); B := GETLINE(S, 0);", "", {}, [this] { EXPECT_FALSE(B()); }},
      {"GETTEXT on a list box", "GO2('List1'); S := GETTEXT;", "", {}, nullptr},
      {"SETTEXT on a list box", "GO2('List1'); SETTEXT('z');", {}, {}, nullptr},
      {"ADDSTRING on a drawn figure", "GO2('Rect1'); N := ADDSTRING('z');", {}, -1, nullptr},
      {"LDIR on a drawn figure", "GO2('Rect1'); LDIR('*.*');", {}, {}, nullptr},
      {"SETTEXTEX on an edit", "GO2('Edit1'); SETTEXTEX('z');", {}, {}, nullptr},
      {"SETTEXTEX on a button object", "GO2('Btn1'); SETTEXTEX('z');", {}, {}, nullptr},
      {"SETTEXTMESSAGE on a date picker", "GO2('Date1'); SETTEXTMESSAGE('z'); S := GETTEXTMESSAGE;", "", {},
       nullptr},
      {"FLOODFILL and UNFILLED on a list box", "GO2('List1'); FLOODFILL(TRUE, 255, 50); UNFILLED;", {}, {}, nullptr},
      {"SETBORDERSTYLE on a text and a combo", "GO2('Text1'); SETBORDERSTYLE(0); GO2('Combo1'); SETBORDERSTYLE(0);",
       {}, {}, nullptr},
      {"SETBORDERSTYLE on a page control", "GO2('Pages'); SETBORDERSTYLE(0);", {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = Snapshot();
    RunCase(c);
    EXPECT_EQ(Snapshot(), before);
  }
}

// CurrentFigure is null after SetUp. Each routine body is called directly through BuiltinBodyCall
// with a '*.*' string and two zero integers, and must return without touching the screen.
TEST_F(ScreenTexts, WithoutACurrentFigureTheRoutinesGiveNeutralValues) {
  struct Neutral {
    const char* name;
    uint32_t ordinal;
  };
  // 7 marks the procedures: their result slot stays as it was.
  const Neutral cases[] = {
      {"GETVIRKEY", 0},     {"ADDSTRING", uint32_t(-1)}, {"GETFONTHEIGHT", 0},  {"GETPAGE", 0},
      {"LDIR", 7},          {"LDIREX", 7},               {"SETTEXT", 7},        {"SETTEXTEX", 7},
      {"SETTEXTMESSAGE", 7}, {"SETFONTNAME", 7},         {"SETFONTHEIGHT", 7},  {"SETFONTSTYLE", 7},
      {"FLOODFILL", 7},     {"UNFILLED", 7},             {"SETBORDERSTYLE", 7},
  };
  const std::string before = Snapshot();
  for (const Neutral& c : cases) {
    BuiltinBodyCall k(c.name);
    // 7 is preset in the result slot. Functions overwrite it with their neutral value (0, or -1
    // for ADDSTRING); procedures leave it.
    k.call.ordinal = 7;
    k.Str(0, "*.*").Int(1, 0).Int(2, 0).Run();
    EXPECT_EQ(k.call.ordinal, c.ordinal) << c.name;
  }
  for (const char* name : {"GETTEXT", "GETKEY"}) {
    BuiltinBodyCall k(name);
    // The stale result must be replaced by an empty String.
    k.result = "stale";
    EXPECT_EQ(k.Run().result.View(), "") << name;
  }
  ScriptString s;
  s = "kept";
  // GETLINE returns false and leaves the String passed by reference as it was.
  EXPECT_EQ(BuiltinBodyCall("GETLINE").Ref(0, &s).Int(1, 0).Run().call.ordinal, 0u);
  EXPECT_EQ(s.View(), "kept");
  EXPECT_EQ(Snapshot(), before);
}

// An XP button builds its control at its first run-object cycle, in the
// place of the figure the screen file made, and frees that figure. When that
// figure was current (the screen's last figure, before any GO2), the current
// figure is the button's control afterwards, and the figure routines act on
// it, never on the freed figure.
class FreedFigures : public ObjectScreenTest {};

// CurrentFigure is set to the button's screen-file figure before the first cycle. RunObjectsCycle
// must move it to the TQXPButton that replaces that figure.
TEST_F(FreedFigures, TheCurrentFigureNeverNamesAFreedFigure) {
  RegisterScreenObjects();
  UseRealFigures();
  ScreenBuilder b(7, "Xp");
  b.Bounds(0, 0, 400, 300);
  b.Figure(fkText, "Text1", 5, 5, 80, 20);
  auto& button = b.Figure(fkButton, "Btn1", 40, 60, 160, 90);
  SetField(button.Attr.RunClassName, "TCXButton", "class");
  button.ObjectData = CXButtonData("Valider");
  TCustomForm* form = Load("XP", b.Build());
  ASSERT_NE(form, nullptr);
  form->Show();
  app.NotYetRunning = 0;
  CurrentForm = form;
  CurrentFigure = FindFigureByName(form, "BTN1");
  ASSERT_NE(dynamic_cast<FExtension*>(CurrentFigure), nullptr) << "the screen file's figure, before its first cycle";

  RunObjectsCycle();
  auto* control = dynamic_cast<TQXPButton*>(FindFigureByName(form, "BTN1"));
  ASSERT_NE(control, nullptr) << "the button's control took the figure's place";
  ASSERT_EQ(CurrentFigure, control);

  CompiledScript script;
  ScriptLoader loader;
  std::string error;
  // The script uses no GO2. GETOBJECTNAME gives the control's class name, and SETTEXT,
  // SETFONTHEIGHT and SETXORG must reach the new control's caption, font and left edge.
  ASSERT_TRUE(script.Compile("VAR S : STRING;\nBEGIN S := GETOBJECTNAME; SETTEXT('Fin'); SETFONTHEIGHT(-20);"
                             " SETXORG(50); END.\n",
                             error, "XP"))
      << error;
  ASSERT_TRUE(script.Run(loader, error, "XP")) << error;
  EXPECT_EQ(script.Str("S"), "TQXPButton");
  EXPECT_EQ(Text(control->Caption()), "Fin");
  EXPECT_EQ(control->Font.Height(), -20);
  EXPECT_EQ(control->Left(), 50);
}

}  // namespace
