// A screen's main menu on a real display, used as a person uses it: a
// screen file and its menu resource made here, the pointer and the keys
// sent through XTest, and only what the X server shows (the bar, the
// drop-down windows, their check marks, greyed and highlighted items) and
// the items' clicks checked. Run under xvfb-run; skipped without a display.
//
// A drop-down runs a modal loop inside the program's message handling, so
// the person acts from a thread of their own while the program pumps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "platform/display/x11backend.h"
#include "platform/system/resources.h"
#include "platform/tests/x11/person.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "runtime/api/screenapimenus.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

long Rgb(TColor c) {
  const TColor v = ColorToRGB(c);
  return long(v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

// The menu resource: "&Fichier" holding "&Ouvrir" 101, "&Enregistrer" 102,
// "&Quitter" 103 and "E&xporter", whose sub-menu holds "&Texte" 301 and
// "&Binaire" 302; "&Aide" holding "&A propos" 201 (flags: 0x10 pop-up, 0x80
// last).
std::vector<uint8_t> MenuTemplate() {
  std::vector<uint8_t> t{0, 0, 0, 0};
  auto text = [&](const char* s) {
    for (; *s; ++s) t.insert(t.end(), {uint8_t(*s), 0});
    t.insert(t.end(), {0, 0});
  };
  auto popup = [&](uint16_t flags, const char* s) {
    t.insert(t.end(), {uint8_t(flags), uint8_t(flags >> 8)});
    text(s);
  };
  auto item = [&](uint16_t flags, uint16_t id, const char* s) {
    t.insert(t.end(), {uint8_t(flags), uint8_t(flags >> 8), uint8_t(id), uint8_t(id >> 8)});
    text(s);
  };
  popup(0x10, "&Fichier");
  item(0, 101, "&Ouvrir");
  item(0, 102, "&Enregistrer");
  item(0, 103, "&Quitter");
  popup(0x90, "E&xporter");
  item(0, 301, "&Texte");
  item(0x80, 302, "&Binaire");
  popup(0x90, "&Aide");
  item(0x80, 201, "&A propos");
  return t;
}

// Rows of a drop-down: 20 pixels from y 2; the check mark left of the text.
constexpr int kRowHeight = 20;
int RowMiddle(int row) { return 2 + row * kRowHeight + kRowHeight / 2; }

class ScreenMenuX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ready_ = kov::InstallDisplayBackend() && x11probe::Open() && x11probe::StartWindowManagerIfAsked();
  }
  static void TearDownTestSuite() {
    x11probe::StopWindowManager();
    x11probe::Close();
  }

  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no display";
    ScreenBuilder b(7, "Menus");
    b.Bounds(60, 60, 460, 360);
    b.Color(0xFFFFFF);
    screen_ = b.Build();
    menu_ = MenuTemplate();
    table_[0] = {RT_RCDATA, "MENUWALK", screen_.data(), static_cast<uint32_t>(screen_.size())};
    table_[1] = {RT_MENU, "MENUWALKMENU", menu_.data(), static_cast<uint32_t>(menu_.size())};
    table_[2] = {0, nullptr, nullptr, 0};
    InstallResources(table_);
    ASSERT_TRUE(LoadScreen("MENUWALK", 0, form_));
    ASSERT_NE(MenuBarOf(form_), nullptr);
    form_->Show();
    xw_ = kov::DisplayBackend()->NativeWindow(form_->Handle());
    ASSERT_TRUE(PumpUntil([&] { return x11probe::Pixel(xw_, 200, 150) == Rgb(clWhite); }));
    // What a script does: TOGGLEMENU(102), VALIDMENUITEM(103, False).
    CurrentForm = form_;
    ToggleMenu(102);
    ValidMenuItem(103, false);
    for (int n : {101, 102, 103, 201, 301, 302}) {
      TMenuItem* it = form_->Menu()->FindItem(static_cast<uint32_t>(n), fkItemNumber);
      ASSERT_NE(it, nullptr) << n;
      it->OnClick = [this, n](TObject*) {
        std::lock_guard<std::mutex> lock(mu_);
        clicked_.push_back(n);
      };
    }
  }
  void TearDown() override {
    CurrentForm = nullptr;
    delete form_;
    PumpUntil([] { return true; }, 0);
    UninstallAllResources();
  }

  // Item i of the bar: its rectangle on the form window, and the screen
  // point where its drop-down opens.
  TRect BarItem(int i) const { return MenuBarOf(form_)->ItemRect(i); }
  TPoint DropDownAt(int i) const { return MenuBarOf(form_)->ClientToScreen(TPoint{BarItem(i).Left, BarItem(i).Bottom}); }

  std::vector<int> Clicked() {
    std::lock_guard<std::mutex> lock(mu_);
    return clicked_;
  }

  static inline bool ready_ = false;
  std::vector<uint8_t> screen_, menu_;
  KovResource table_[3];
  TCustomForm* form_ = nullptr;
  unsigned long xw_ = 0;
  std::mutex mu_;
  std::vector<int> clicked_;
};

TEST_F(ScreenMenuX11, TheMenuBarShowsItsItemsAndOpensByPointerAndKeys) {
  // The bar along the top, its captions drawn, the figures' area below it.
  const TRect fichier = BarItem(0), aide = BarItem(1);
  ASSERT_GT(fichier.Width(), 0);
  ASSERT_EQ(aide.Left, fichier.Right);
  EXPECT_TRUE(PumpUntil([&] { return x11probe::Pixel(xw_, 2, 2) == Rgb(clMenu); }));
  EXPECT_GT(x11probe::CountPixels(xw_, fichier.Left, 0, fichier.Width(), TMenuBar::kHeight, Rgb(clMenuText)), 10u);
  EXPECT_GT(x11probe::CountPixels(xw_, aide.Left, 0, aide.Width(), TMenuBar::kHeight, Rgb(clMenuText)), 10u);
  EXPECT_EQ(x11probe::CountPixels(xw_, 0, 0, aide.Right, TMenuBar::kHeight, Rgb(clWhite)), 0u) << "text on the bar's colour";
  EXPECT_EQ(x11probe::Pixel(xw_, 200, TMenuBar::kHeight + 5), Rgb(clWhite));

  const TPoint onBarF = form_->ClientToScreen(TPoint{(fichier.Left + fichier.Right) / 2, 10});
  const TPoint atF = DropDownAt(0), atA = DropDownAt(1);
  const TPoint onForm = form_->ClientToScreen(TPoint{300, 250});
  const unsigned long formWindow = xw_;
  const long highlight = Rgb(clHighlight), text = Rgb(clMenuText), grey = Rgb(clGrayText);

  Person person([&](Person& p) {
    // By the pointer: the drop-down of "Fichier" under its bar item, which
    // shows open; "Enregistrer" checked, "Quitter" greyed.
    Person::Click(onBarF);
    unsigned long menu = 0;
    if (!p.Sees("the drop-down of Fichier", [&] { return (menu = Person::WindowAt(atF)) != 0; })) return;
    p.Sees("Fichier open on the bar", [&] {
      return x11probe::CountPixels(formWindow, fichier.Left, 0, fichier.Width(), TMenuBar::kHeight, highlight) > 20;
    });
    p.Sees("the check mark of Enregistrer", [&] { return x11probe::CountPixels(menu, 4, RowMiddle(1) - 6, 16, 12, text) > 4; });
    if (x11probe::CountPixels(menu, 4, RowMiddle(0) - 6, 16, 12, text) != 0) p.Fault("a check mark on Ouvrir");
    p.Sees("Quitter greyed", [&] {
      return x11probe::CountPixels(menu, 2, RowMiddle(2) - 8, 60, 16, grey) > 10 &&
             x11probe::CountPixels(menu, 2, RowMiddle(2) - 8, 60, 16, text) == 0;
    });
    // A click on the greyed item leaves the menu open; one on "Ouvrir" chooses it.
    Person::Click(TPoint{atF.x + 40, atF.y + RowMiddle(2)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!Person::WindowAt(atF)) p.Fault("a click on a greyed item closed the menu");
    Person::Click(TPoint{atF.x + 40, atF.y + RowMiddle(0)});
    p.Sees("the drop-down closed", [&] { return Person::WindowAt(atF) == 0; });

    // F10 opens the first menu with its first item highlighted; Down moves
    // on, Return chooses.
    x11probe::MovePointer(onForm.x, onForm.y);
    Person::Key("F10");
    if (!p.Sees("the drop-down of Fichier after F10", [&] { return (menu = Person::WindowAt(atF)) != 0; })) return;
    p.Sees("Ouvrir highlighted", [&] { return x11probe::Pixel(menu, 6, RowMiddle(0)) == highlight; });
    Person::Key("Down");
    p.Sees("Enregistrer highlighted", [&] {
      return x11probe::Pixel(menu, 6, RowMiddle(1)) == highlight && x11probe::Pixel(menu, 6, RowMiddle(0)) != highlight;
    });
    Person::Key("Return");
    p.Sees("the drop-down closed after Return", [&] { return Person::WindowAt(atF) == 0; });

    // Alt+A opens "Aide"; Left and Right go round the bar; Escape closes.
    x11probe::PressKey("Alt_L", true);
    Person::Key("a");
    x11probe::PressKey("Alt_L", false);
    if (!p.Sees("the drop-down of Aide after Alt+A", [&] { return Person::Only(atA, atF) != 0; })) return;
    Person::Key("Left");
    p.Sees("the drop-down of Fichier after Left", [&] { return Person::Only(atF, atA) != 0; });
    p.Sees("its first item highlighted", [&] {
      const unsigned long m = Person::WindowAt(atF);
      return m && x11probe::Pixel(m, 6, RowMiddle(0)) == highlight;
    });
    Person::Key("Right");
    p.Sees("the drop-down of Aide after Right", [&] { return Person::Only(atA, atF) != 0; });
    Person::Key("Escape");
    p.Sees("no drop-down after Escape", [&] { return Person::WindowAt(atA) == 0 && Person::WindowAt(atF) == 0; });
    p.Sees("the bar without an open item", [&] {
      return x11probe::CountPixels(formWindow, 0, 0, aide.Right, TMenuBar::kHeight, highlight) == 0;
    });
  });
  EXPECT_TRUE(PumpUntil([&] { return person.Done(); }, 120));
  for (const std::string& f : person.Faults()) ADD_FAILURE() << f;
  EXPECT_EQ(Clicked(), (std::vector<int>{101, 102}));
  EXPECT_EQ(SystemVars.WINMENU.View(), "MENUWALK");
}

}  // namespace

TEST_F(ScreenMenuX11, ASubMenuOpenedFromTheKeysHighlightsItsFirstItem) {
  const TPoint atF = DropDownAt(0);
  const TPoint onForm = form_->ClientToScreen(TPoint{300, 250});
  const long highlight = Rgb(clHighlight);
  // The sub-menu opens beside its item, the fourth row of the drop-down.
  auto subMenu = [&] {
    for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
      if (w.x > atF.x && w.y == atF.y + RowMiddle(3) - kRowHeight / 2) return w.id;
    return 0ul;
  };
  Person person([&](Person& p) {
    x11probe::MovePointer(onForm.x, onForm.y);
    // Keys go to the window with the focus: the new form's, once the window
    // manager has given it.
    p.Sees("the form with the focus", [&] { return x11probe::KeysGoTo(xw_); });
    Person::Key("F10");
    unsigned long menu = 0, sub = 0;
    if (p.Sees("the drop-down of Fichier after F10", [&] { return (menu = Person::WindowAt(atF)) != 0; })) {
      for (int i = 0; i < 2; ++i) Person::Key("Down");  // Quitter, greyed, is passed over
      p.Sees("Exporter highlighted", [&] { return x11probe::Pixel(menu, 6, RowMiddle(3)) == highlight; });
      Person::Key("Right");
      if (p.Sees("the sub-menu of Exporter after Right", [&] { return (sub = subMenu()) != 0; })) {
        p.Sees("Texte highlighted", [&] { return x11probe::Pixel(sub, 6, RowMiddle(0)) == highlight; });
        Person::Key("Return");
      }
    }
    if (p.Sees("the menus closed", [&] { return !Person::WindowAt(atF) && !subMenu(); })) return;
    for (int i = 0; i < 3; ++i) Person::Key("Escape");
  });
  EXPECT_TRUE(PumpUntil([&] { return person.Done(); }, 60));
  EXPECT_EQ(person.Faults(), std::vector<std::string>{});
  PumpUntil([] { return false; }, 1);  // a click comes after its menu closed
  EXPECT_EQ(Clicked(), std::vector<int>{301});
}
