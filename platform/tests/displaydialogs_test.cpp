// Message boxes and popup menus as windows of our own, driven by injected
// input the way a user at the display would answer them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/dialogwindows.h"
#include "platform/display/displaydialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/stdctrls.h"
#include "support/figure_host.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"

namespace {

// With InstallDisplayDialogs, message boxes, popup menus and the common dialogs become windows of
// the test display. Script feeds them input from hb_.OnWouldBlock, which fires each time the modal
// loop would wait.
class DisplayDialogs : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    kov::InstallDisplayDialogs();
  }
  // Resets both responders and the blocking hook, so a later test gets neither stale steps nor
  // lambdas that captured locals of a finished test.
  void TearDown() override {
    SetDialogResponder({});
    SetMenuResponder({});
    hb_.OnWouldBlock = nullptr;
    UiTest::TearDown();
  }

  // Runs the steps one at a time, each when the program waits for input; a
  // step sees the window that is active then.
  void Script(std::vector<std::function<void(TCustomForm*)>> steps) {
    // The steps are moved into a deque so each wait takes the next one from the front, in order.
    steps_.assign(steps.begin(), steps.end());
    // Rather than hang, the hook records a failure and terminates the application to leave the
    // modal loop when steps run out or no window is active.
    hb_.OnWouldBlock = [this] {
      if (steps_.empty()) {
        ADD_FAILURE() << "the window is still waiting after the last step";
        Application->SetTerminated(true);  // ends the modal loop
        return true;
      }
      // The step is popped before it runs, so a step that opens another waiting window (a warning
      // box, a submenu) lets the next wait take the following step.
      auto step = steps_.front();
      steps_.pop_front();
      TCustomForm* f = Screen->ActiveForm();
      if (!f) {
        ADD_FAILURE() << "no window is active";
        Application->SetTerminated(true);
        return true;
      }
      step(f);
      return true;
    };
  }
  // True only if every step was consumed; a dialog that closed before its script ended leaves
  // steps behind.
  bool AllStepsRan() const { return steps_.empty(); }

  // The caption must match exactly, accelerator ampersand included (u"&No", not u"No"); the first
  // match wins and null means none.
  static TWinControl* ButtonOf(TCustomForm* f, const std::u16string& caption) {
    for (TWinControl* c : f->WinControls())
      if (c->Caption() == caption) return c;
    return nullptr;
  }
  std::function<void(TCustomForm*)> ClickButton(std::u16string caption) {
    return [this, caption](TCustomForm* f) {
      TWinControl* b = ButtonOf(f, caption);
      ASSERT_NE(b, nullptr) << "no button";
      // The click lands on the button's centre, in the form's client coordinates.
      hb_.Click(f->Handle(), b->Left() + b->Width() / 2, b->Top() + b->Height() / 2);
    };
  }
  std::function<void(TCustomForm*)> Press(WORD vk) {
    return [this, vk](TCustomForm*) { hb_.Key(vk); };
  }
  // Expects exactly `open` boxes to be cancelled, then posts WM_NULL to the active form so the
  // modal loop has a message to process after the cancel.
  std::function<void(TCustomForm*)> CancelBoxes(int open) {
    return [open](TCustomForm* f) {
      EXPECT_EQ(kov::CancelOpenMessageBoxes(), open);
      PostMessage(f->Handle(), WM_NULL, 0, 0);
    };
  }
  std::function<void(TCustomForm*)> ClickAt(int x, int y) {
    return [this, x, y](TCustomForm* f) { hb_.Click(f->Handle(), x, y); };
  }

  // Keeps the order of WinControls, so tests pick controls by position; at(1) of the check boxes
  // is the second one created.
  template <class T>
  static std::vector<T*> Controls(TCustomForm* f) {
    std::vector<T*> out;
    for (TWinControl* c : f->WinControls())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  // The click goes 5 pixels in from the left edge at half height, which stays inside even a narrow
  // edit or check box.
  void ClickOn(TCustomForm* f, TControl* c) { hb_.Click(f->Handle(), c->Left() + 5, c->Top() + c->Height() / 2); }
  // Clicks into the edit and types text over what it holds.
  void TypeInto(TCustomForm* f, TEdit* e, const std::u16string& text) {
    // The click focuses the edit, and the pump lets that focus settle before the selection and
    // keys are sent to it.
    ClickOn(f, e);
    Pump();
    e->SelectAll();
    // Delete removes the selected text, so the typed characters replace the old entry rather than
    // add to it.
    hb_.Key(VK_DELETE);
    for (char16_t ch : text) hb_.Char(ch);
    Pump();
  }

  std::deque<std::function<void(TCustomForm*)>> steps_;
};

TEST_F(DisplayDialogs, MessageBoxAnswersWithTheButtonPressed) {
  struct Case {
    UINT flags;
    std::vector<std::function<void(TCustomForm*)>> steps;
    int answer;
  };
  // Escape answers Cancel if the box has one, No in a Yes/No box, and the lone OK otherwise. The
  // arrows wrap round the row: in Yes/No/Cancel with Yes focused, Left reaches Cancel; with Cancel
  // as default, Right reaches Yes.
  const std::vector<Case> cases = {
      {MB_YESNO, {ClickButton(u"&No")}, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, {Press(VK_RETURN)}, IDNO},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR, {ClickButton(u"&Retry")}, IDRETRY},
      {MB_OKCANCEL | MB_ICONQUESTION, {Press(VK_ESCAPE)}, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {Press(VK_ESCAPE)}, IDNO},  // a Yes/No box: Escape says No
      {MB_YESNOCANCEL, {Press(VK_ESCAPE)}, IDCANCEL},
      {MB_OK, {Press(VK_ESCAPE)}, IDOK},  // the lone button stands for closing too
      {MB_OKCANCEL, {[](TCustomForm* f) { PostMessage(f->Handle(), WM_CLOSE, 0, 0); }}, IDCANCEL},
      // The arrows move between the buttons, round the row; Return presses the focused one.
      {MB_YESNO | MB_DEFBUTTON2, {Press(VK_LEFT), Press(VK_RETURN)}, IDYES},
      {MB_YESNO, {Press(VK_RIGHT), Press(VK_RETURN)}, IDNO},
      {MB_YESNO, {Press(VK_DOWN), Press(VK_UP), Press(VK_RETURN)}, IDYES},
      {MB_YESNOCANCEL, {Press(VK_LEFT), Press(VK_RETURN)}, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {Press(VK_RIGHT), Press(VK_RETURN)}, IDYES},
      // A stop request (it comes in a timer's message) answers as Escape does.
      {MB_YESNO, {CancelBoxes(1)}, IDNO},
      {MB_YESNOCANCEL, {CancelBoxes(1)}, IDCANCEL},
      {MB_OK, {CancelBoxes(1)}, IDOK},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Script(cases[i].steps);
    // Each case shows one box and closes it, so the log later holds one entry per case.
    EXPECT_EQ(MessageBox(0, "Save the changes?", "Project", cases[i].flags), cases[i].answer) << "case " << i;
    EXPECT_TRUE(AllStepsRan()) << "case " << i;
  }
  EXPECT_EQ(TakeDialogLog().size(), cases.size());
}

// The stand-ins of the system's dialogs keep their keys to themselves: the
// Escape that closes the folder choice, or the Return that answers a box,
// is no key for the screen whose cycle latches the keys after it.
TEST_F(DisplayDialogs, KeysOfTheSystemsDialogsNeverReachTheScreensKeyLatches) {
  // The recording host collects the keys and characters that reach the screen while it exists;
  // after both dialogs it must have seen none.
  RecordingFigureHost latches;
  TempDir tmp;
  std::string folder = SystemPath(tmp.path());
  // Down then Escape: the folder window takes both keys and closes cancelled.
  Script({Press(VK_DOWN), Press(VK_ESCAPE)});
  EXPECT_FALSE(SelectDirectory("Selection R\xE9pertoire", folder));
  Script({Press(VK_RETURN)});
  EXPECT_EQ(MessageBox(0, "Save the changes?", "Project", MB_YESNO), IDYES);
  EXPECT_TRUE(AllStepsRan());
  // The pump delivers anything still queued before the latches are checked, so a late key would be
  // seen.
  Pump();
  EXPECT_TRUE(latches.keys.empty());
  EXPECT_TRUE(latches.chars.empty());
  TakeDialogLog();
}

// The platform's own captions follow the user's language: LC_ALL, then
// LC_MESSAGES, then LANG, as the locale's categories are chosen.
TEST_F(DisplayDialogs, ButtonCaptionsFollowTheUsersLanguage) {
  // Each variable's presence and value are saved, so one that was unset is unset again afterwards
  // rather than left empty.
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<bool, std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.emplace_back(v != nullptr, v ? v : "");
  }
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    std::vector<std::u16string> captions;
  };
  // An empty LC_ALL is skipped, so fr_BE in LC_MESSAGES beats en_GB in LANG; C.UTF-8 in LC_ALL
  // wins over French below it. "fry_NL" stays English, so a language code that only begins with
  // "fr" is not taken as French.
  const std::vector<Case> cases = {
      {"", "", "fr_FR.UTF-8", {u"&Oui", u"&Non", u"Annuler"}},
      {"", "fr_BE", "en_GB.UTF-8", {u"&Oui", u"&Non", u"Annuler"}},
      {"C.UTF-8", "fr_FR", "fr_FR", {u"&Yes", u"&No", u"Cancel"}},
      {"", "", "", {u"&Yes", u"&No", u"Cancel"}},
      {"", "", "fry_NL", {u"&Yes", u"&No", u"Cancel"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const char* values[] = {cases[i].all, cases[i].messages, cases[i].lang};
    for (int k = 0; k < 3; ++k) setenv(names[k], values[k], 1);
    std::vector<std::u16string> shown;
    // The step reads every button caption of the open box and then closes it with Escape.
    Script({[&](TCustomForm* f) {
      for (auto* b : Controls<TButton>(f)) shown.push_back(b->Caption());
      Press(VK_ESCAPE)(f);
    }});
    MessageBox(0, "Save?", "Project", MB_YESNOCANCEL);
    EXPECT_EQ(shown, cases[i].captions) << "case " << i;
  }
  // LANG alone is set to French here, while the other two keep the values of the last case, both
  // empty.
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(kov::PlatformCaption(u"Make New Folder"), u"Cr\u00e9er un nouveau dossier");
  for (size_t k = 0; k < 3; ++k) {
    if (saved[k].first) setenv(names[k], saved[k].second.c_str(), 1);
    else unsetenv(names[k]);
  }
  // Once the real environment is back, the expected caption depends on it, so the check asks
  // FrenchUserInterface which one applies.
  EXPECT_EQ(kov::PlatformCaption(u"Make New Folder"), kov::FrenchUserInterface() ? u"Cr\u00e9er un nouveau dossier" : u"Make New Folder");
}

// WM_CLOSE is ignored by a box with no Cancel button. The second step only runs because the box is
// still waiting, and it must find the same box visible.
TEST_F(DisplayDialogs, MessageBoxWithoutCancelStaysOpenWhenClosed) {
  bool stillShown = false;
  Script({[](TCustomForm* f) { PostMessage(f->Handle(), WM_CLOSE, 0, 0); },
          [&](TCustomForm* f) {
            stillShown = f->Visible() && f->Caption() == u"Delete";
            ClickButton(u"&Yes")(f);
          }});
  EXPECT_EQ(MessageBox(0, "Delete the station?", "Delete", MB_YESNO | MB_ICONWARNING), IDYES);
  EXPECT_TRUE(stillShown);
}

TEST_F(DisplayDialogs, MessageBoxFitsItsTextAndButtons) {
  TRect bounds;
  Script({[&](TCustomForm* f) {
    bounds = f->BoundsRect();
    Press(VK_RETURN)(f);
  }});
  MessageBox(0, "one line\nand a second, longer line of text", "Fit", MB_ABORTRETRYIGNORE | MB_ICONINFORMATION);
  // Three buttons of 75, two gaps of 6 and two margins of 12: 225 + 12 + 24 = 261 pixels at least.
  EXPECT_GE(bounds.Width(), 3 * 75 + 2 * 6 + 2 * 12) << "three buttons side by side";
  // Top margin, 32-pixel icon, gap and a 23-pixel button row add to 79; the two-line text must not
  // shrink the box below that.
  EXPECT_GT(bounds.Height(), 12 + 32 + 12 + 23) << "icon, then the buttons under it";
  // Centred on the screen.
  EXPECT_LE(std::abs((bounds.Left + bounds.Right) / 2 - 512), 1);
}

// The menu holds Open, a disabled item, a separator, an invisible item that takes no row, and More
// with a submenu holding Deep.
class PopupMenuWindow : public DisplayDialogs {
 protected:
  void SetUp() override {
    DisplayDialogs::SetUp();
    menu_ = new TPopupMenu(Application);
    open_ = Add(menu_->Items(), u"&Open");
    disabled_ = Add(menu_->Items(), u"Disabled");
    disabled_->Enabled = false;
    Add(menu_->Items(), u"-");
    Add(menu_->Items(), u"Hidden")->Visible = false;
    more_ = Add(menu_->Items(), u"More");
    deep_ = Add(more_, u"Deep");
  }
  TMenuItem* Add(TMenuItem* parent, const std::u16string& caption) {
    auto* item = new TMenuItem(menu_);
    item->Caption = caption;
    // Each click appends the item's caption and ";" to clicked_, so a case can tell which item was
    // chosen and how often.
    item->OnClick = [this, caption](TObject*) { clicked_ += caption + u";"; };
    parent->Add(item);
    return item;
  }
  // Rows: Open 2..22, Disabled 22..42, separator 42..50, More 50..70.
  static constexpr int kOpenY = 12, kDisabledY = 32, kMoreY = 60;

  TPopupMenu* menu_ = nullptr;
  TMenuItem *open_ = nullptr, *disabled_ = nullptr, *more_ = nullptr, *deep_ = nullptr;
  std::u16string clicked_;
};

TEST_F(PopupMenuWindow, ClicksAndKeysChooseItems) {
  struct Case {
    std::vector<std::function<void(TCustomForm*)>> steps;
    std::u16string clicked;
  };
  // With nothing highlighted, the first Down reaches Open and the second skips Disabled, the
  // separator and Hidden to reach More. In the click case, (20, 12) is the first row of the
  // submenu window, which is then the active form.
  const std::vector<Case> cases = {
      {{ClickAt(20, kOpenY)}, u"&Open;"},
      // A disabled item or the separator does not close the menu; a click outside does.
      {{ClickAt(20, kDisabledY), ClickAt(20, 46), ClickAt(-10, -10)}, u""},
      {{Press(VK_ESCAPE)}, u""},
      // Down skips what cannot be chosen; Enter on an item with sub-items opens them.
      {{Press(VK_DOWN), Press(VK_DOWN), Press(VK_RETURN), Press(VK_DOWN), Press(VK_RETURN)}, u"Deep;"},
      // A submenu opened from the keys has its first item highlighted.
      {{Press(VK_DOWN), Press(VK_DOWN), Press(VK_RIGHT), Press(VK_RETURN)}, u"Deep;"},
      {{ClickAt(20, kMoreY), ClickAt(20, 12)}, u"Deep;"},
      // Leaving the submenu goes back to the menu, which stays open.
      {{ClickAt(20, kMoreY), Press(VK_ESCAPE), ClickAt(20, kOpenY)}, u"&Open;"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    clicked_.clear();
    Script(cases[i].steps);
    menu_->Popup(100, 100);
    EXPECT_EQ(clicked_, cases[i].clicked) << "case " << i;
    EXPECT_TRUE(AllStepsRan()) << "case " << i;
    // Once Popup returns, every menu window, submenus included, has been destroyed.
    EXPECT_EQ(Screen->FormCount(), 0) << "case " << i << ": the menu windows are gone";
  }
}

TEST_F(PopupMenuWindow, AnOwnerDrawnItemShowsItsBitmapBeforeItsCaption) {
  // A 16 x 24 red bitmap makes the Open row 28 pixels high instead of 20.
  TBitmap bmp(16, 24);
  bmp.Canvas().Brush.Color = clRed;
  bmp.Canvas().FillRect(TRect{0, 0, 16, 24});
  open_->SetBitmap(&bmp);
  TColor inBitmap = clNone, plainRow = clNone;
  int rowsHeight = 0;
  Script({[&](TCustomForm* f) {
    // The form is painted into an image surface of its own size, and pixels are read back from
    // that surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f->Width(), f->Height());
    {
      // The canvas sits in its own scope, so it is gone before the surface it draws on is
      // destroyed.
      TCanvas canvas(surface);
      kov::PaintControlTree(f, canvas);
      inBitmap = canvas.GetPixel(2 + 22 + 8, 2 + 14);  // the row grows to the bitmap's height + 4
      // y = 2 + 28 + 10 is the middle of the Disabled row, which has no bitmap.
      plainRow = canvas.GetPixel(2 + 22 + 8, 2 + 28 + 10);
    }
    cairo_surface_destroy(surface);
    rowsHeight = f->Height();
    Press(VK_ESCAPE)(f);
  }});
  menu_->Popup(100, 100);
  EXPECT_EQ(ColorToRGB(inBitmap), ColorToRGB(clRed));
  EXPECT_NE(ColorToRGB(plainRow), ColorToRGB(clRed));
  // Border 2, Open 28, Disabled 20, separator 8, More 20, border 2: 80 pixels, with the hidden
  // item adding nothing.
  EXPECT_EQ(rowsHeight, 2 + 28 + 20 + 8 + 20 + 2);
}

TEST_F(PopupMenuWindow, StaysOnTheMonitor) {
  TRect bounds;
  Script({[&](TCustomForm* f) {
    bounds = f->BoundsRect();
    Press(VK_ESCAPE)(f);
  }});
  // Opened at (1020, 760), the menu would run off a 1024 x 768 monitor, so it must be moved back
  // inside rather than shrunk (width above 40).
  menu_->Popup(1020, 760);
  EXPECT_LE(bounds.Right, 1024);
  EXPECT_LE(bounds.Bottom, 768);
  EXPECT_GT(bounds.Width(), 40);
}

// ---- the common dialogs ----------------------------------------------------------

TEST_F(DisplayDialogs, ColorWindowAnswersWithTheColourChosen) {
  // The grid's cells are 24 x 20 from (8, 26); red is the first of the second row.
  auto cell = [this](int col, int row) { return ClickAt(8 + 24 * col + 12, 26 + 20 * row + 10); };
  // Expects exactly three edits, in the order red, green, blue.
  auto typeRgb = [this](std::u16string r, std::u16string g, std::u16string b) {
    return [this, r, g, b](TCustomForm* f) {
      const auto edits = Controls<TEdit>(f);
      ASSERT_EQ(edits.size(), 3u);
      TypeInto(f, edits[0], r);
      TypeInto(f, edits[1], g);
      TypeInto(f, edits[2], b);
    };
  };
  auto okMessage = [this](TCustomForm* f) {
    EXPECT_EQ(f->Caption(), u"Color") << "the message box on a bad entry";
    Press(VK_RETURN)(f);
  };
  struct Case {
    TColor start;
    std::vector<std::function<void(TCustomForm*)>> steps;
    int button;
    TColor color;
  };
  // TColor keeps red in the low byte: red 18, green 52 and blue 86 give 0x563412, and 255, 0, 1
  // give 0x0100FF. Entering 300 brings up a warning titled Color; Return closes it, and a second
  // entry is accepted.
  const std::vector<Case> cases = {
      {clBlack, {cell(0, 1), ClickButton(u"OK")}, IDOK, 0x0000FF},
      {clBlack, {typeRgb(u"18", u"52", u"86"), Press(VK_RETURN)}, IDOK, 0x563412},
      {0x00FF00, {ClickButton(u"OK")}, IDOK, 0x00FF00},
      {clRed, {cell(7, 5), Press(VK_ESCAPE)}, IDCANCEL, clRed},
      // Out of range: a warning, and the window stays open with the entry kept.
      {clBlack, {typeRgb(u"300", u"0", u"0"), ClickButton(u"OK"), okMessage, typeRgb(u"255", u"0", u"1"), ClickButton(u"OK")},
       IDOK, 0x0100FF},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Script(cases[i].steps);
    TColorDialog d;
    d.Color = cases[i].start;
    // Execute is true only for OK; after a cancel, Color still holds the starting value.
    EXPECT_EQ(d.Execute(), cases[i].button == IDOK) << "case " << i;
    EXPECT_EQ(d.Color, cases[i].color) << "case " << i;
    EXPECT_TRUE(AllStepsRan()) << "case " << i;
    EXPECT_EQ(Screen->FormCount(), 0) << "case " << i;
  }
}

// Clicking slot 5 makes it the target of Add. Red goes there, and clicking slot 1 picks lime, one
// of the two preset colours. The other slots come back white, for 16 in all.
TEST_F(DisplayDialogs, ColorWindowKeepsSixteenCustomColours) {
  // Two rows of 24 x 20 slots from (8, 170), below the basic colours.
  auto slot = [this](int i) { return ClickAt(8 + 24 * (i % 8) + 12, 170 + 20 * (i / 8) + 10); };
  auto basicRed = ClickAt(8 + 12, 26 + 20 + 10);
  TColorDialog d;
  d.CustomColors = {clRed, clLime};
  Script({slot(5), basicRed, ClickButton(u"&Add to Custom Colors"), slot(1), ClickButton(u"OK")});
  EXPECT_TRUE(d.Execute());
  EXPECT_TRUE(AllStepsRan());
  EXPECT_EQ(d.Color, clLime);
  ASSERT_EQ(d.CustomColors.size(), 16u);
  EXPECT_EQ(d.CustomColors[0], clRed);
  EXPECT_EQ(d.CustomColors[5], TColor(0x0000FF));
  EXPECT_EQ(d.CustomColors[15], clWhite);

  // Added and cancelled: the slots still keep what was added.
  Script({basicRed, ClickButton(u"&Add to Custom Colors"), Press(VK_ESCAPE)});
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.Color, clLime);
  EXPECT_EQ(d.CustomColors[0], TColor(0x0000FF));
}

TEST_F(DisplayDialogs, FolderWindowOpensAndChoosesFolders) {
  TempDir tmp;
  // The tree holds alpha, beta/inner and a plain file; only the two folders are listed under "..".
  ASSERT_TRUE(ForceDirectories(SystemPath(tmp / "beta/inner")));
  ASSERT_TRUE(CreateDir(SystemPath(tmp / "alpha")));
  WriteWholeFile(tmp / "file.txt", "x");
  // The item's rectangle is turned from list coordinates to screen and then to form coordinates,
  // because clicks are sent to the form. A second click on the same spot opens the folder.
  auto row = [this](int i, bool twice) {
    return [this, i, twice](TCustomForm* f) {
      const auto lists = Controls<TListBox>(f);
      ASSERT_EQ(lists.size(), 1u);
      const TRect r = lists[0]->ItemRect(i);
      const TPoint p = f->ScreenToClient(lists[0]->ClientToScreen(TPoint{r.Left + 5, r.Top + r.Height() / 2}));
      hb_.Click(f->Handle(), p.x, p.y);
      if (twice) hb_.Click(f->Handle(), p.x, p.y);
    };
  };
  std::vector<std::u16string> listed;
  auto look = [&](TCustomForm* f) {
    // The caller's title, in the code page's letters, is the window's.
    EXPECT_EQ(f->Text(), u"Selection R\u00e9pertoire");
    const auto lists = Controls<TListBox>(f);
    ASSERT_EQ(lists.size(), 1u);
    listed.clear();
    for (int i = 0; i < lists[0]->Items.Count(); ++i) listed.push_back(lists[0]->Items.Strings(i));
  };
  auto typePath = [this](std::string path) {
    return [this, path](TCustomForm* f) { TypeInto(f, Controls<TEdit>(f).at(0), AnsiToWide(path)); };
  };
  // This lambda shadows the member ClickOn, so this-> is needed to call the member.
  auto ClickOn = [this](int edit) { return [this, edit](TCustomForm* f) { this->ClickOn(f, Controls<TEdit>(f).at(edit)); }; };
  auto CtrlA = [this] {
    return [this](TCustomForm*) {
      hb_.KeyDown(VK_CONTROL);
      hb_.Key('A');
      // Character 1 is the control code that Ctrl+A types, sent as the keyboard would send it
      // between the key's down and up.
      hb_.Char(1);
      hb_.KeyUp(VK_CONTROL);
    };
  };
  auto Type = [this](std::string text) {
    return [this, text](TCustomForm*) {
      for (char16_t ch : AnsiToWide(text)) hb_.Char(ch);
    };
  };
  const std::string top = SystemPath(tmp.path());
  struct Case {
    std::string start;
    std::vector<std::function<void(TCustomForm*)>> steps;
    int button;
    std::string folder;
  };
  // For keys, the first Down reaches "..": three Downs select beta, and Right opens it. A missing
  // start path opens on the nearest folder that exists. An unknown typed path brings up a box that
  // Return dismisses, and "BETA" is then taken as beta.
  const std::vector<Case> cases = {
      // Rows: "..", "alpha", "beta". Opening beta lists "..", "inner".
      {top, {look, row(2, true), row(1, false), ClickButton(u"OK")}, IDOK, top + "\\beta\\inner"},
      {top + "\\beta", {row(0, true), row(1, false), Press(VK_RETURN)}, IDOK, top + "\\alpha"},
      {top, {Press(VK_DOWN), Press(VK_DOWN), Press(VK_DOWN), Press(VK_RIGHT), Press(VK_DOWN), Press(VK_DOWN), Press(VK_RETURN)},
       IDOK, top + "\\beta\\inner"},
      {top + "\\beta", {Press(VK_BACK), Press(VK_DOWN), Press(VK_DOWN), Press(VK_RETURN)}, IDOK, top + "\\alpha"},
      {top + "\\gone\\away", {ClickButton(u"OK")}, IDOK, top},  // the nearest folder that is there
      {top, {typePath(top + "\\beta"), Press(VK_ESCAPE)}, IDCANCEL, top},
      {top,
       {typePath(top + "\\nowhere"), ClickButton(u"OK"), Press(VK_RETURN), typePath(top + "\\BETA"), ClickButton(u"OK")},
       IDOK, top + "\\beta"},
      // A folder made where the path field says, with the folders above it; then one inside a folder that is there.
      {top, {typePath(top + "\\made\\here"), ClickButton(u"Make New Folder"), ClickButton(u"OK")}, IDOK,
       top + "\\made\\here"},
      {top + "\\alpha", {ClickButton(u"Make New Folder"), ClickButton(u"Make New Folder"), ClickButton(u"OK")}, IDOK,
       top + "\\alpha\\New Folder\\New Folder"},
      // Ctrl+A in the path field selects it all, so typing replaces the path.
      {top, {ClickOn(0), CtrlA(), Type(top + "\\alpha"), ClickButton(u"OK")}, IDOK, top + "\\alpha"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Script(cases[i].steps);
    std::string folder = cases[i].start;
    EXPECT_EQ(SelectDirectory("Selection R\xE9pertoire", folder), cases[i].button == IDOK) << "case " << i;
    EXPECT_EQ(folder, cases[i].folder) << "case " << i;
    EXPECT_TRUE(AllStepsRan()) << "case " << i;
    if (i == 0) {
      EXPECT_EQ(listed, (std::vector<std::u16string>{u"..", u"alpha", u"beta"}));
    }
    // Every folder returned exists, including those the dialog itself made.
    EXPECT_TRUE(DirectoryExists(folder)) << "case " << i;
  }
}

// The find and replace windows are modeless: Execute returns true at once, and each button raises
// an event while the window stays up.
TEST_F(DisplayDialogs, FindAndReplaceWindowsStayOpenAndRaiseTheirEvents) {
  auto button = [](TCustomForm* f, const std::u16string& caption) {
    TWinControl* b = ButtonOf(f, caption);
    EXPECT_NE(b, nullptr) << "no button";
    return b;
  };
  std::vector<std::string> events;
  auto record = [&](TFindDialog* d) {
    std::string e = d->FindText;
    if (auto* r = dynamic_cast<TReplaceDialog*>(d)) e += ">" + r->ReplaceText;
    char flags[16];
    // Options is printed as four hex digits, so the events of different buttons and settings
    // differ in their last digits.
    std::snprintf(flags, sizeof flags, " %04X", d->Options);
    events.push_back(e + flags);
  };
  {
    TFindDialog find;
    find.OnFind = record;
    find.FindText = "old";
    EXPECT_TRUE(find.Execute());  // returns at once: the window stays
    TCustomForm* f = Screen->ActiveForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), u"Find");
    EXPECT_TRUE(f->Visible());
    // With an empty find text, Find Next is disabled.
    TypeInto(f, Controls<TEdit>(f).at(0), u"");
    EXPECT_FALSE(button(f, u"&Find Next")->Enabled()) << "nothing to look for";
    TypeInto(f, Controls<TEdit>(f).at(0), u"abc");
    ClickOn(f, Controls<TCheckBox>(f).at(1));  // match case
    ClickOn(f, Controls<TRadioButton>(f).at(0));  // up
    ClickOn(f, button(f, u"&Find Next"));
    Pump();
    // Return presses the default button, Find Next, so the same event comes a second time.
    hb_.Key(VK_RETURN);  // the default button, again
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"abc 000C", "abc 000C"}));
    hb_.Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(f->Visible());
    // Executing again shows the same window with its text kept; frHideMatchCase hides the
    // match-case box, the second check box.
    find.Options |= frHideMatchCase;
    EXPECT_TRUE(find.Execute());
    EXPECT_TRUE(f->Visible()) << "the same window again";
    EXPECT_EQ(Controls<TEdit>(f).at(0)->Text(), u"abc");
    EXPECT_FALSE(Controls<TCheckBox>(f).at(1)->Visible());
    EXPECT_EQ(Screen->FormCount(), 1);
  }
  Pump();
  // Leaving the scope destroys the dialog, and its window is gone once the queue is pumped.
  EXPECT_EQ(Screen->FormCount(), 0) << "the window goes with its dialog";

  // A handler that frees its own dialog: the window is hidden at once and
  // freed only after the button's click has returned.
  auto* owned = new TFindDialog;
  owned->FindText = "x";
  owned->OnFind = [&](TFindDialog* d) {
    record(d);
    delete d;
  };
  EXPECT_TRUE(owned->Execute());
  // The active form after Execute is the new find window.
  TCustomForm* gone = Screen->ActiveForm();
  ASSERT_NE(gone, nullptr);
  ClickOn(gone, button(gone, u"&Find Next"));
  Pump();
  // Nothing is left after the pump, and the handler ran exactly once, so events grows to three.
  EXPECT_EQ(Screen->FormCount(), 0);
  EXPECT_EQ(events.size(), 3u);

  events.clear();
  {
    TReplaceDialog replace;
    replace.OnFind = record;
    replace.OnReplace = record;
    replace.FindText = "a";
    replace.ReplaceText = "b";
    EXPECT_TRUE(replace.Execute());
    TCustomForm* f = Screen->ActiveForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), u"Replace");
    // In the replace window the second edit holds the replacement text and the first check box is
    // whole word.
    TypeInto(f, Controls<TEdit>(f).at(1), u"c");
    ClickOn(f, Controls<TCheckBox>(f).at(0));  // whole word
    // Find Next, Replace and Replace All each raise one event, OnFind first and then OnReplace
    // twice, with differing Options.
    for (const char16_t* b : {u"&Find Next", u"&Replace", u"Replace &All"}) {
      ClickOn(f, button(f, b));
      Pump();
    }
    ClickOn(f, button(f, u"Cancel"));
    Pump();
    EXPECT_FALSE(f->Visible());
    // Cancel hides the window without raising an event, so only the three button events are
    // recorded.
    EXPECT_EQ(events, (std::vector<std::string>{"a>c 000B", "a>c 0013", "a>c 0023"}));
  }
  Pump();
  EXPECT_EQ(Screen->FormCount(), 0);
}

}  // namespace
