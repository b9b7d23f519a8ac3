// Index: programs by name (EXEDEVANT, KILLEXE, EXELANCER); the key string
// (SENDKEYS); restarting the machine (REBOOTPC).
#include "scriptlib/builtins/system/processes.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/events/backend.h"
#include "platform/display/desktop.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/events/messages.h"
#include "runtime/api/screenapiscreens.h"
#include "scriptlib/builtins/basic/strings.h"

namespace {

// ---- programs by name: names are compared as data, never given to a shell ----

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

template <class Match, class Act>
bool ForEachMatchingWindow(Match match, Act act) {
  Desktop& d = CurrentDesktop();
  bool any = false;
  for (const DesktopWindow& w : d.Windows()) {
    const std::string program = d.ProgramName(w.pid);
    if (program != "???" && match(program)) {
      any = true;
      act(d, w);
    }
  }
  return any;
}

void ExeDevant(BuiltinCall& call) {
  const std::string_view name = call.Str(0);
  call.ReturnBool(ForEachMatchingWindow([&](const std::string& p) { return AnsiSameText(p, name); },
                                        [](Desktop& d, const DesktopWindow& w) { d.Raise(w.id); }));
}

// True only when a process was signalled: a window whose process survived
// is no success.
void KillExe(BuiltinCall& call) {
  const std::string_view name = call.Str(0);
  bool killed = false;
  ForEachMatchingWindow([&](const std::string& p) { return AnsiSameText(p, name); },
                        [&](Desktop& d, const DesktopWindow& w) { killed = d.Kill(w.pid) || killed; });
  call.ReturnBool(killed);
}

// The name without its extension; names without one (most Linux programs)
// are compared whole.
void ExeLancer(BuiltinCall& call) {
  const std::string_view name = call.Str(0);
  call.ReturnBool(ForEachMatchingWindow(
      [&](const std::string& p) {
        std::string_view base = Trimmed(p);
        return AnsiSameText(base.substr(0, base.find('.')), name);
      },
      [](Desktop&, const DesktopWindow&) {}));
}

// ---- the key string ----

constexpr WORD kShift = 16, kCtrl = 17, kAlt = 18;

struct KeyName {
  std::string_view name;
  WORD vk;
};
constexpr KeyName kKeyNames[] = {
    {"BKSP", 8},       {"BS", 8},         {"BACKSPACE", 8}, {"BREAK", 3},   {"CAPSLOCK", 20}, {"CLEAR", 12},
    {"DEL", 46},       {"DELETE", 46},    {"DOWN", 40},     {"END", 35},    {"ENTER", 13},    {"ESC", 27},
    {"ESCAPE", 27},    {"F1", 112},       {"F2", 113},      {"F3", 114},    {"F4", 115},      {"F5", 116},
    {"F6", 117},       {"F7", 118},       {"F8", 119},      {"F9", 120},    {"F10", 121},     {"F11", 122},
    {"F12", 123},      {"F13", 124},      {"F14", 125},     {"F15", 126},   {"F16", 127},     {"HELP", 47},
    {"HOME", 36},      {"INS", 45},       {"LEFT", 37},     {"NUMLOCK", 144}, {"PGDN", 34},   {"PGUP", 33},
    {"PRTSC", 42},     {"RIGHT", 39},     {"SCROLLLOCK", 145}, {"TAB", 9},  {"UP", 38},
};

bool Extended(WORD vk) { return (vk >= 33 && vk <= 40) || vk == 45 || vk == 46; }

void SendKeysBox(const char* text) { MessageBox(0, text, "SendKeys", MB_OK); }

class KeySender {
 public:
  KeySender(Desktop& d, bool wait) : d_(d), wait_(wait) {}
  // Every marked Shift, Ctrl or Alt is let go however the string ends.
  ~KeySender() { ReleaseMarked(); }

  void Mark(WORD vk) {
    Event(vk, true);
    marked_.push_back(vk);
  }
  void ReleaseMarked() {
    for (WORD vk : marked_) Event(vk, false);
    marked_.clear();
  }

  // One key count times, with the Shift (1), Ctrl (2) and Alt (4) it needs.
  void Send(WORD vk, int modifiers, int32_t count) {
    if (count <= 0) return;
    const WORD mods[] = {kShift, kCtrl, kAlt};
    for (int i = 0; i < 3; ++i)
      if (modifiers & (1 << i)) Event(mods[i], true);
    if (vk == VK_NUMLOCK) {
      ToggleKeyState(VK_NUMLOCK);  // a state, not a key event
    } else {
      for (int32_t n = 0; n < count; ++n) {
        Event(vk, true);
        Event(vk, false);
      }
    }
    for (int i = 0; i < 3; ++i)
      if (modifiers & (1 << i)) Event(mods[i], false);
  }
  // False when the layout has no key for the character.
  bool SendChar(char ch, int32_t count) {
    WORD vk = 0;
    int modifiers = 0;
    if (!d_.KeyOfChar(ch, vk, modifiers)) return false;
    Send(vk, modifiers, count);
    return true;
  }

 private:
  void Event(WORD vk, bool down) {
    d_.KeyEvent(vk, down, Extended(vk));
    if (!wait_) return;
    // Our own windows see each key before the next one is sent.
    CurrentBackend().PumpInput();
    MSG m;
    while (PeekMessage(&m, 0, WM_KEYFIRST, WM_DEADCHAR, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }

  Desktop& d_;
  const bool wait_;
  std::vector<WORD> marked_;
};

}  // namespace

bool SendKeyString(std::string_view s, bool wait) {
  // Keys that would reach no window are not sent, and the call says so.
  if (s.empty() || !CurrentDesktop().KeysReachAWindow()) return false;
  KeySender keys(CurrentDesktop(), wait);
  bool group = false;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '+' || c == '^' || c == '%') {
      keys.Mark(c == '+' ? kShift : c == '^' ? kCtrl : kAlt);
      ++i;
      continue;
    }
    if (c == '(' || c == ')') {
      group = c == '(';
      if (!group) keys.ReleaseMarked();
      ++i;
      continue;
    }
    bool sent = true;
    if (c == '~') {
      keys.Send(VK_RETURN, 0, 1);
      ++i;
    } else if (c == '{' && s.substr(i, 3) == "{{}") {
      keys.Send(VK_OEM_4, 1, 1);
      i += 3;
    } else if (c == '{') {
      const size_t close = s.find('}', i + 1);
      if (close == std::string_view::npos) {
        SendKeysBox("No Close");
        return false;
      }
      if (close + 1 < s.size() && s[close + 1] == '}') {
        keys.Send(VK_OEM_6, 1, 1);  // "{}}", or a name followed by "}": the brace alone
        i = close + 2;
      } else {
        std::string name = UpperText(s.substr(i + 1, close - i - 1)).substr(0, 20);
        i = close + 1;
        int32_t count = 1;
        if (const size_t blank = name.find(' '); blank != std::string::npos) {
          count = ScriptStrToInt(name.substr(blank + 1));
          name.resize(blank);
        }
        count = std::min<int32_t>(count, 0xFFFF);
        const KeyName* key = nullptr;
        for (const KeyName& k : kKeyNames)
          if (k.name == name) key = &k;
        if (name.size() == 1) {
          sent = keys.SendChar(name[0], count);
          if (!sent) SendKeysBox("Invalid KeyName");
        } else if (key) {
          keys.Send(key->vk, 0, count);
        } else {
          SendKeysBox("Invalid Key Name");
          sent = false;
        }
      }
    } else {
      sent = keys.SendChar(c, 1);
      if (!sent) SendKeysBox("Invalid KeyName");
      ++i;
    }
    if (sent && !group) keys.ReleaseMarked();
  }
  return true;
}

namespace {

void SendKeysB(BuiltinCall& call) { call.ReturnBool(SendKeyString(call.Str(0), call.Bool(1))); }

// ---- restarting the machine: only this one, only when the setting allows ----

std::string& RebootMessage() {
  static std::string text;
  return text;
}

void RebootNow(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(0, id);
  CurrentDesktop().Reboot(RebootMessage());
}

bool IsThisMachine(std::string_view machine) {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return machine.empty() || AnsiSameText(machine, host) || AnsiSameText(machine, "localhost");
}

void RebootPc(BuiltinCall& call) {
  const char* allow = std::getenv("KOV_ALLOW_REBOOT");
  if (!allow || std::string_view(allow) != "1" || !IsThisMachine(Trimmed(call.Str(0)))) return;
  RebootMessage() = call.Str(1);
  SetTimer(0, 0, 10000, RebootNow);  // ten seconds for the users to see the message
}

const FigureBuiltinBody kBodies[] = {
    {"EXEDEVANT", ExeDevant}, {"KILLEXE", KillExe},   {"EXELANCER", ExeLancer},
    {"SENDKEYS", SendKeysB},  {"REBOOTPC", RebootPc},
};

}  // namespace

std::span<const FigureBuiltinBody> ProcessBuiltinBodies() { return kBodies; }
