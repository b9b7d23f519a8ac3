/*
 * Checks the screen menu operations against two kinds of form: screens loaded from menu and screen
 * resources installed in memory, and a form whose main and popup menus are built by hand. The
 * fixture moves into a temporary directory, points the merged archive at a file without the
 * marker, installs the menu hooks, and keeps every installed table and screen buffer alive until
 * teardown uninstalls them. The tests then drive clicks, cycles, item lookup by number, caption
 * translation and the bitmap search order. They read the results back through item captions,
 * states and bitmap widths.
 */
#include "runtime/api/screenapimenus.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "platform/draw/bitmap.h"
#include "platform/system/encoding.h"
#include "platform/controls/menus.h"
#include "platform/system/resources.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/dictionary.h"
#include "support/cycle_fixture.h"
#include "tools/screenwriter/screenwriter.h"

namespace fs = std::filesystem;

namespace {

// Packs a 32-bit value as four little-endian bytes, so 64 gives the bytes 0x40, 0, 0, 0; the
// archive header and entry lengths below are built with it.
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Encodes a blank w by h bitmap as a 24-bit BMP file; the bitmap test tells its sources apart only
// by the width each one gives.
std::string Bmp(int w, int h) {
  TBitmap b(w, h);
  const std::vector<uint8_t> bytes = EncodeBmp24(b.Pixels());
  return std::string(bytes.begin(), bytes.end());
}

// Menu templates: a popup (flags 0x90: pop-up, last) holding one last item (0x80).
const unsigned char kFirstMenu[] = {0, 0, 0, 0, 0x90, 0, 'F', 0, 0, 0, 0x80, 0, 7, 0, 'a', 0, 0, 0};
const unsigned char kSecondMenu[] = {0, 0, 0, 0, 0x90, 0, 'S', 0, 0, 0, 0x80, 0, 9, 0, 'G', 0, 'o', 0, 0, 0};

class ScreenMenus : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    oldCwd_ = fs::current_path();
    // Relative names such as Open.Bmp are looked up from here; TearDown restores the old directory
    // after the base teardown.
    fs::current_path(dir_);
    // A program file without the marker that prog carries, so lookups in the merged archive find
    // nothing; the bitmap test switches back to it to take the archive out of the search.
    std::ofstream(dir_ + "/plain.bin") << "no marker";
    InitMergedArchive(dir_ + "/plain.bin");
    InstallScreenMenuHooks();
  }
  void TearDown() override {
    // Resources are uninstalled first, while the tables and screen buffers held in the fixture's
    // vectors are still alive.
    UninstallAllResources();
    CycleFixture::TearDown();
    fs::current_path(oldCwd_);
  }
  void Install(WORD type, const char* name, const void* data, size_t size) {
    // Each table holds one resource and a zeroed terminating entry; the array stays in tables_
    // until the fixture is destroyed, so the pointer given to InstallResources stays valid.
    auto& table = tables_.emplace_back(std::make_unique<KovResource[]>(2));
    table[0] = {type, name, static_cast<const unsigned char*>(data), static_cast<uint32_t>(size)};
    table[1] = {0, nullptr, nullptr, 0};
    InstallResources(table.get());
  }
  TCustomForm* Load(const char* name) {
    // The built screen bytes are kept in screens_ so the installed RT_RCDATA resource keeps
    // pointing at live memory.
    screens_.push_back(std::make_unique<std::vector<uint8_t>>(ScreenBuilder(7, name).Build()));
    Install(RT_RCDATA, name, screens_.back()->data(), screens_.back()->size());
    TCustomForm* form = nullptr;
    // On failure the expectation is recorded and null is returned, which the callers catch with
    // their ASSERT.
    EXPECT_TRUE(LoadScreen(name, 0, form));
    return form;
  }
  // A form with a main menu (File > Open 12, Recent > One 13; Edit) and a
  // popup menu (Cut 12, Paste 40), current.
  TCustomForm* MenuForm() {
    // The form becomes current before any item is made, so that Add has an owner to fall back on.
    auto* f = new TForm(&app);
    f->SetName("EDITOR");
    CurrentForm = f;
    auto* mm = new TMainMenu(f);
    TMenuItem* file = Add(mm->Items(), u"File", 0);
    Add(file, u"Open", 12);
    Add(Add(file, u"Recent", 0), u"One", 13);
    Add(mm->Items(), u"Edit", 0);
    f->SetMenu(mm);
    auto* pm = new TPopupMenu(f);
    Add(pm->Items(), u"Cut", 12);
    Add(pm->Items(), u"Paste", 40);
    f->PopupMenu = pm;
    return f;
  }
  // Items are owned by the parent's owner, or by the current form when the parent has none;
  // ItemNumber is the number that the operations search for.
  static TMenuItem* Add(TMenuItem* parent, const char16_t* caption, int32_t number) {
    auto* it = new TMenuItem(parent->Owner() ? parent->Owner() : CurrentForm);
    it->Caption = caption;
    it->ItemNumber = number;
    parent->Add(it);
    return it;
  }
  // Depth-first search by caption over the current form's main menu, then its popup menu,
  // returning the first match or null; the current form must have both menus.
  static TMenuItem* Item(const char16_t* caption) {
    for (TMenu* m : {static_cast<TMenu*>(CurrentForm->Menu()), static_cast<TMenu*>(CurrentForm->PopupMenu)}) {
      std::vector<TMenuItem*> stack{m->Items()};
      while (!stack.empty()) {
        TMenuItem* it = stack.back();
        stack.pop_back();
        if (it->Caption == caption) return it;
        for (int i = 0; i < it->Count(); ++i) stack.push_back(it->Items(i));
      }
    }
    return nullptr;
  }

  TempDir tmp_;
  std::string dir_ = tmp_.path();
  fs::path oldCwd_;
  std::vector<std::unique_ptr<KovResource[]>> tables_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> screens_;
};

TEST_F(ScreenMenus, AClickNamesItsScreenAndReachesTheCycleOnceOnTheFourthCycle) {
  Install(RT_MENU, "FIRSTMENU", kFirstMenu, sizeof kFirstMenu);
  Install(RT_MENU, "SECONDMENU", kSecondMenu, sizeof kSecondMenu);
  TCustomForm* first = Load("FIRST");
  TCustomForm* second = Load("SECOND");
  ASSERT_TRUE(first && second && first->Menu() && second->Menu());
  TMenuItem* go = second->Menu()->FindItem(9, fkItemNumber);
  TMenuItem* a = first->Menu()->FindItem(7, fkItemNumber);
  ASSERT_TRUE(go && a);
  EXPECT_EQ(go->ScreenName, "SECOND");

  // The item's own click sees WINMENU already set, and no hand-over yet.
  std::string seenInClick;
  go->OnClick = [&](TObject*) { seenInClick = std::string(SystemVars.WINMENU.View()); };
  CurrentForm = first;  // the screen that is current at the click does not count
  RunScreensCycle();
  go->Click();
  EXPECT_EQ(seenInClick, "SECOND");
  EXPECT_EQ(SystemVars.WINMENU.View(), "SECOND");
  std::vector<std::pair<int, std::string>> seen;
  // The click reaches the cycle after a delay: the first three cycles see MENUID 0 and an empty
  // string, the fourth sees 9 and "Go", and the later ones are back at 0, so the value lasts a
  // single cycle.
  for (int cycle = 1; cycle <= 6; ++cycle) {
    RunScreensCycle();
    seen.push_back({SystemVars.MENUID, MenuStrValue()});
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{0, ""}, {0, ""}, {0, ""}, {9, "Go"}, {0, ""}, {0, ""}}));

  // The form routes its menu commands to the same click.
  PostMessage(first->Handle(), WM_COMMAND, a->Command(), 0);
  app.ProcessMessages();
  EXPECT_EQ(SystemVars.WINMENU.View(), "FIRST");
  // Four cycles again bring the hand-over, this time with the first screen's item.
  for (int cycle = 1; cycle <= 4; ++cycle) RunScreensCycle();
  EXPECT_EQ(SystemVars.MENUID, 7);
  EXPECT_EQ(MenuStrValue(), "a");
}

TEST_F(ScreenMenus, OperationsFindItemsByNumberInTheMainMenuThenThePopup) {
  MenuForm();
  struct Case {
    const char* what;
    std::function<void()> run;
    std::function<bool()> holds;
  };
  // The cases run in order and share state: a case with an empty run reads what earlier ones left,
  // so GETMENUST sees 12 checked by the first TOGGLEMENU. Also, 0x10000 + 40 = 65576 keeps only
  // its low 16 bits, 40, and so unchecks the Paste that the case before had checked.
  const std::vector<Case> cases = {
      {"TOGGLEMENU checks, in the main menu first", [] { ToggleMenu(12); },
       [] { return Item(u"Open")->Checked && !Item(u"Cut")->Checked; }},
      {"GETMENUST reads it back", [] {}, [] { return GetMenuState(12) && !GetMenuState(40); }},
      {"TOGGLEMENU twice clears it", [] { ToggleMenu(12); }, [] { return !GetMenuState(12); }},
      {"sub-items are searched depth first", [] { ToggleMenu(13); }, [] { return Item(u"One")->Checked; }},
      {"the popup menu when the main menu lacks it", [] { ToggleMenu(40); }, [] { return Item(u"Paste")->Checked; }},
      {"numbers are 16-bit", [] { ToggleMenu(0x10000 + 40); }, [] { return !Item(u"Paste")->Checked; }},
      {"GETMENUST of an unknown number is false", [] {}, [] { return !GetMenuState(99) && !GetMenuState(-1); }},
      {"VALIDMENUITEM disables and enables", [] { ValidMenuItem(40, false); },
       [] { return !Item(u"Paste")->Enabled && Item(u"Cut")->Enabled; }},
      {"VALIDMENUITEM back on", [] { ValidMenuItem(40, true); }, [] { return Item(u"Paste")->Enabled; }},
      {"SETMENUSTRING", [] { MenuSetString(13, "Two"); }, [] { return Item(u"Two") != nullptr; }},
      {"SETPOPUPSTRING by position", [] { MenuSetPopupString(1, "Edition"); },
       [] { return Item(u"Edition") != nullptr; }},
      {"SETPOPUPSTRING at the item count does nothing", [] { MenuSetPopupString(2, "X"); },
       [] { return Item(u"X") == nullptr && CurrentForm->Menu()->Items()->Count() == 2; }},
      {"SETPOPUPSTRING at -1 does nothing", [] { MenuSetPopupString(-1, "X"); }, [] { return !Item(u"X"); }},
      {"SETPOPUPPSTRING on the popup menu", [] { PopupMenuSetString(0, "Couper"); },
       [] { return Item(u"Couper") && Item(u"File"); }},
      {"SETPOPUPPSTRING past the end does nothing", [] { PopupMenuSetString(2, "X"); }, [] { return !Item(u"X"); }},
      {"unknown numbers change nothing", [] {
         ToggleMenu(77);
         ValidMenuItem(77, false);
         MenuSetString(77, "X");
         MenuSetBitmap(77, "X");
       },
       [] { return !Item(u"X"); }},
  };
  // Each failing case reports its description.
  for (const Case& c : cases) {
    c.run();
    EXPECT_TRUE(c.holds()) << c.what;
  }

  // Without a current form, or a form without menus, nothing happens.
  TCustomForm* f = CurrentForm;
  // CurrentForm is null here, then a fresh form with no menus; none of these calls may reach the
  // saved form, which is checked by the absence of an X caption once it is current again.
  CurrentForm = nullptr;
  ToggleMenu(12);
  MenuSetPopupString(0, "X");
  EXPECT_FALSE(GetMenuState(12));
  CurrentForm = new TForm(&app);
  ToggleMenu(12);
  MenuSetPopupString(0, "X");
  PopupMenuSetString(0, "X");
  EXPECT_FALSE(GetMenuState(12));
  CurrentForm = f;
  EXPECT_FALSE(Item(u"X"));
}

TEST_F(ScreenMenus, CaptionsAreTranslated) {
  MenuForm();
  // A two-column entry, of which language 2 reads the second column.
  MainDictionary.Add(TMotsDico{{u"Ouvrir", u"Open it"}});
  int32_t lang = 2;
  uint8_t doTranslate = 1;
  // Translation happens only while these variables are bound, with lang 2 and doTranslate set;
  // they are unbound before the locals go out of scope.
  BindDictionaryVariables(&lang, &doTranslate);
  MenuSetString(12, "Ouvrir");
  MenuSetPopupString(0, "Ouvrir");
  PopupMenuSetString(1, "Ouvrir");
  BindDictionaryVariables(nullptr, nullptr);
  MainDictionary.Clear();
  // Each of the three setters translated: by number, at main-menu position 0 and at popup position
  // 1.
  EXPECT_EQ(CurrentForm->Menu()->FindItem(12, fkItemNumber)->Caption, u"Open it");
  EXPECT_EQ(CurrentForm->Menu()->Items()->Items(0)->Caption, u"Open it");
  EXPECT_EQ(CurrentForm->PopupMenu->Items()->Items(1)->Caption, u"Open it");
  // What a later change of language translates from.
  EXPECT_EQ(CurrentForm->Menu()->FindItem(12, fkItemNumber)->UntranslatedCaption, u"Ouvrir");
  EXPECT_EQ(CurrentForm->PopupMenu->Items()->Items(1)->UntranslatedCaption, u"Ouvrir");
}

TEST_F(ScreenMenus, MenuBitmapLooksInTheArchiveThenTheFileThenTheResource) {
  MenuForm();
  // A program file with the merged entry "Open.Bmp", 3 pixels wide.
  const std::string bmp = Bmp(3, 2);
  // The entry data is zlib-compressed; compressBound sizes the buffer, and compress lowers n to
  // the real length before the resize.
  uLongf n = compressBound(bmp.size());
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(bmp.data()), bmp.size());
  z.resize(n);
  // Layout built: 64 filler bytes with the marker and the 32-bit offset 64 at byte 8, then at
  // offset 64 one entry made of a 32-bit data length, a one-byte name length of 8, the name and
  // the compressed data.
  std::string prog(64, '\xCC');
  prog.replace(8, 12, "KMX_SIZE" + Le32(64));
  prog += Le32(uint32_t(z.size())) + char(8) + "Open.Bmp" + z;
  std::ofstream(dir_ + "/prog", std::ios::binary) << prog;
  std::ofstream(dir_ + "/Open.Bmp", std::ios::binary) << Bmp(5, 4);
  // Dropping the 14-byte BMP file header leaves the DIB that an RT_BITMAP resource holds.
  const std::string dib = Bmp(6, 1).substr(14);
  Install(RT_BITMAP, "OPEN", dib.data(), dib.size());

  TMenuItem* open = CurrentForm->Menu()->FindItem(12, fkItemNumber);
  // 0 when the item has no bitmap.
  auto width = [&] { return open->Bitmap() ? open->Bitmap()->Width() : 0; };
  InitMergedArchive(dir_ + "/prog");
  // .png is asked for, but the archive entry is found under .Bmp; OwnerDraw is then set to 1.
  MenuSetBitmap(12, "Open.png");
  EXPECT_EQ(width(), 3) << "the archive first, under the name with .Bmp";
  EXPECT_EQ(open->OwnerDraw, 1);
  // Back to the file without the marker, so the archive no longer yields the entry and the file in
  // the directory is used.
  InitMergedArchive(dir_ + "/plain.bin");
  MenuSetBitmap(12, "Open.png");
  EXPECT_EQ(width(), 5) << "then the file";
  fs::remove(dir_ + "/Open.Bmp");
  // With the file gone, the resource installed as OPEN is used.
  MenuSetBitmap(12, "Open");
  EXPECT_EQ(width(), 6) << "then the bitmap resource";
  std::ofstream(dir_ + "/Bad.Bmp", std::ios::binary) << "not a bitmap";
  // An unreadable file, a missing one and an empty name each find nothing.
  MenuSetBitmap(12, "Bad.Bmp");
  MenuSetBitmap(12, "Missing.Bmp");
  MenuSetBitmap(12, "");
  EXPECT_EQ(width(), 6) << "nothing found: the bitmap stays";
  // Only the main menu's item 12 got a bitmap; the popup's item with the same number, Cut, has
  // none.
  EXPECT_EQ(CurrentForm->PopupMenu->FindItem(12, fkItemNumber)->Bitmap(), nullptr);
}

}  // namespace
