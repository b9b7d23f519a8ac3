// Other programs by name, the key string and reboot, against a fake desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "platform/system/clock.h"
#include "platform/display/desktop.h"
#include "platform/controls/dialogs.h"
#include "platform/events/messages.h"
#include "scriptlib/builtins/system/processes.h"
#include "platform/tests/support/ui_fixture.h"
#include "scriptlib/tests/support/builtin_body_call.h"

namespace {

// Holds a set list of windows and programs, and records every raise, kill, key event and reboot
// request.
class FakeDesktop final : public Desktop {
 public:
  // Each window is a handle, a title and its process id; the owner's name is looked up in
  // programs.
  std::vector<DesktopWindow> windows;
  std::map<int, std::string> programs;
  std::set<int> killable;
  std::vector<unsigned long> raised;
  std::vector<int> killed;
  std::string events;  // "S+ A+ A- S-": Shift (S), Ctrl (C), Alt (M), letters, else codes; "*" extended
  std::vector<std::string> reboots;

  std::vector<DesktopWindow> Windows() override { return windows; }
  std::string ProgramName(int pid) override { return programs.count(pid) ? programs[pid] : "???"; }
  void Raise(unsigned long w) override { raised.push_back(w); }
  // Only pids in killable are killed; any other pid reports failure and is not recorded.
  bool Kill(int pid) override {
    if (!killable.count(pid)) return false;
    killed.push_back(pid);
    return true;
  }
  // Appends one space-separated token per event. vk 16, 17 and 18 become S, C and M by indexing
  // 'SCM' with vk - 16; letters stand as themselves, and other keys as decimal codes. A '*' marks
  // an extended key, and '+' or '-' a press or a release, so a pressed Left arrow, 37 extended, is
  // '37*+'.
  void KeyEvent(WORD vk, bool down, bool extended) override {
    if (!events.empty()) events += ' ';
    if (vk == 16 || vk == 17 || vk == 18)
      events += "SCM"[vk - 16];
    else if (vk >= 'A' && vk <= 'Z')
      events += static_cast<char>(vk);
    else
      events += std::to_string(vk);
    if (extended) events += '*';
    events += down ? '+' : '-';
  }
  // Maps characters through the US layout, so '{' comes out as Shift with 219.
  bool KeyOfChar(char ch, WORD& vk, int& modifiers) override { return UsKeyOfChar(ch, vk, modifiers); }
  bool Reboot(const std::string& message) override {
    reboots.push_back(message);
    return true;
  }
};

class ProcessBuiltins : public ::testing::Test {
 protected:
  // Window 3 belongs to pid 300, which has no program entry, and only notepad's process 100 can be
  // killed.
  void SetUp() override {
    kov::SetUiThread();
    SetDesktop(&desktop_);
    TakeDialogLog();
    desktop_.windows = {{1, "Untitled - Notepad", 100}, {2, "Plant monitor", 200}, {3, "Gone", 300}};
    desktop_.programs = {{100, "notepad.exe"}, {200, "plcmon"}};
    desktop_.killable = {100};
  }
  void TearDown() override { SetDesktop(nullptr); }
  bool Call(const char* routine, const char* name) {
    return BuiltinBodyCall(routine).Str(0, name).Run().call.ordinal != 0;
  }

  FakeDesktop desktop_;
};

// EXEDEVANT wants the full name with its extension and raises the owner's window; EXELANCER takes
// 'notepad' but not 'notepad.exe'. Names compare without regard to case, and a name followed by
// extra text matches nothing.
TEST_F(ProcessBuiltins, ProgramsAreFoundByTheirWindowsOwners) {
  EXPECT_TRUE(Call("EXEDEVANT", "notepad.exe"));
  EXPECT_EQ(desktop_.raised, (std::vector<unsigned long>{1}));
  EXPECT_FALSE(Call("EXEDEVANT", "notepad"));
  EXPECT_TRUE(Call("EXELANCER", "notepad"));
  EXPECT_FALSE(Call("EXELANCER", "notepad.exe"));
  // Linux programs mostly have no extension: the whole name counts.
  EXPECT_TRUE(Call("EXELANCER", "PLCMON"));
  // A window whose process cannot be read matches nothing.
  EXPECT_FALSE(Call("EXELANCER", "???"));
  EXPECT_FALSE(Call("EXEDEVANT", "notepad.exe; kill 1"));

  EXPECT_TRUE(Call("KILLEXE", "NOTEPAD.EXE"));
  EXPECT_EQ(desktop_.killed, (std::vector<int>{100}));
  // Matched but not signalled: no success.
  EXPECT_FALSE(Call("KILLEXE", "plcmon"));
  EXPECT_FALSE(Call("KILLEXE", "absent"));
}

TEST_F(ProcessBuiltins, KeyStringsBecomeKeyEvents) {
  struct Case {
    const char* keys;
    bool result;
    const char* events;
    const char* box;  // the message box shown, if any
  };
  // A '+' shifts only the next key, unless a group follows, which keeps Shift down through the
  // group. A count after a key name repeats the key, and a count of 0 or less sends nothing but
  // still succeeds. '~' is Enter (13), and '%' holds Alt (M) around F4 (115). An unknown key name
  // shows a box, and the keys after it are still sent. An empty string returns false.
  const Case cases[] = {
      {"+abc", true, "S+ A+ A- S- B+ B- C+ C-", nullptr},
      {"+(abc)", true, "S+ A+ A- B+ B- C+ C- S-", nullptr},
      {"{TAB 3}", true, "9+ 9- 9+ 9- 9+ 9-", nullptr},
      {"{LEFT}", true, "37*+ 37*-", nullptr},
      {"{{}x{}}", true, "S+ 219+ 219- S- X+ X- S+ 221+ 221- S-", nullptr},
      {"{ENTER}}", true, "S+ 221+ 221- S-", nullptr},
      {"~", true, "13+ 13-", nullptr},
      {"{a}", true, "S+ A+ A- S-", nullptr},
      {"%{F4}", true, "M+ 115+ 115- M-", nullptr},
      {"{TAB 0}{TAB -2}", true, "", nullptr},
      // An unclosed group, and an unclosed brace, let every marked key go.
      {"^(a", true, "C+ A+ A- C-", nullptr},
      {"+{ENTER", false, "S+ S-", "SendKeys: No Close"},
      {"{ENTER", false, "", "SendKeys: No Close"},
      {"", false, "", nullptr},
      {"{FOO}x", true, "X+ X-", "SendKeys: Invalid Key Name"},
      {"\x01", true, "", "SendKeys: Invalid KeyName"},
  };
  for (const Case& c : cases) {
    desktop_.events.clear();
    EXPECT_EQ(SendKeyString(c.keys, false), c.result) << c.keys;
    EXPECT_EQ(desktop_.events, c.events) << c.keys;
    // Draining the log on every case ties each box to its own key string.
    std::vector<std::string> boxes = TakeDialogLog();
    EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.keys;
  }
}

// Without a display, keys go into the program's own input, to its window
// with the focus: a program with no window (qrun, the engine) sends nothing,
// and the call says so.
class KeysWithoutDisplay : public UiTest {};

// With no desktop, the call with false fails and sends nothing. With true, the keys go to the
// focused form, whose KeyPreview handler sees them once the queue is pumped.
TEST_F(KeysWithoutDisplay, KeysThatWouldReachNoWindowAreNotSent) {
  SetDesktop(nullptr);
  EXPECT_FALSE(SendKeyString("ab", false));
  std::u16string typed;
  TForm* form = MakeForm(0, 0, 100, 50);
  form->KeyPreview = true;
  form->OnKeyPress = [&](TObject*, char16_t& key) { typed += key; };
  SetFocus(form->Handle());
  EXPECT_TRUE(SendKeyString("ab", true));
  Pump();
  EXPECT_EQ(typed, u"ab");
}

// Every name, aliases and F13 to F16 included, sends at least one event and shows no box.
TEST_F(ProcessBuiltins, EveryKeyNameIsAccepted) {
  for (const char* name : {"BKSP", "BS", "BACKSPACE", "BREAK", "CAPSLOCK", "CLEAR", "DEL", "DELETE", "DOWN", "END",
                           "ENTER", "ESC", "ESCAPE", "HELP", "HOME", "INS", "LEFT", "PGDN", "PGUP", "PRTSC",
                           "RIGHT", "SCROLLLOCK", "TAB", "UP", "F1", "F9", "F12", "F13", "F16"}) {
    desktop_.events.clear();
    EXPECT_TRUE(SendKeyString(std::string("{") + name + "}", false)) << name;
    EXPECT_FALSE(desktop_.events.empty()) << name;
  }
  EXPECT_TRUE(TakeDialogLog().empty());
  // NumLock is a state of the key table, not an event.
  desktop_.events.clear();
  // NumLock three times flips the state, since the count is odd, and sends no events.
  // ToggleKeyState flips it back so later tests see the original state.
  const int16_t before = GetKeyState(VK_NUMLOCK) & 1;
  EXPECT_TRUE(SendKeyString("{numlock 3}", false));
  EXPECT_EQ(desktop_.events, "");
  EXPECT_NE(GetKeyState(VK_NUMLOCK) & 1, before);
  ToggleKeyState(VK_NUMLOCK);
}

TEST_F(ProcessBuiltins, RebootNeedsTheSettingAndThisMachineAndWaitsTenSeconds) {
  FakeClock clock;
  ScopedClock use(clock);
  // Dispatches every pending message; a reboot is seen only after a pump, so each clock step is
  // followed by one.
  auto pump = [] {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  // Without KOV_ALLOW_REBOOT the request is dropped, and 20 seconds later there is still no
  // reboot.
  unsetenv("KOV_ALLOW_REBOOT");
  BuiltinBodyCall("REBOOTPC").Str(0, "").Str(1, "off").Run();
  clock.AdvanceMillis(20000);
  pump();
  EXPECT_TRUE(desktop_.reboots.empty());

  setenv("KOV_ALLOW_REBOOT", "1", 1);
  // A named other host is refused; only the empty name, this machine, is carried out, after 10 000
  // ms. There is nothing at 9 999 ms, one reboot at 10 000 ms, and no second one 20 seconds later.
  BuiltinBodyCall("REBOOTPC").Str(0, "OTHERHOST").Str(1, "remote").Run();
  BuiltinBodyCall("REBOOTPC").Str(0, "").Str(1, "Maintenance").Run();
  clock.AdvanceMillis(9999);
  pump();
  EXPECT_TRUE(desktop_.reboots.empty());
  clock.AdvanceMillis(1);
  pump();
  clock.AdvanceMillis(20000);
  pump();
  unsetenv("KOV_ALLOW_REBOOT");
  EXPECT_EQ(desktop_.reboots, (std::vector<std::string>{"Maintenance"}));
}

}  // namespace
