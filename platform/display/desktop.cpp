#include "platform/display/desktop.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/events/messages.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/display/x11backend.h"

std::unique_ptr<Desktop> MakeX11Desktop();  // x11desktop.cpp

namespace {

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Small files of the kernel's (their size reads as 0).
constexpr uint64_t kMaxProcFileBytes = 1u << 20;

// True when the program file is an emulator that runs other programs: the
// interpreter of a binfmt_misc entry (qemu's for i386 programs, where the
// kernel runs no 32-bit code), or qemu's user-mode emulator started by hand.
bool IsEmulator(const std::string& exe) {
  const std::string name = FileNameOf(exe);
  if (name.rfind("qemu-", 0) == 0 && name.rfind("qemu-system-", 0) != 0) return true;
  constexpr const char* kEntries = "/proc/sys/fs/binfmt_misc";
  DIR* d = opendir(kEntries);
  if (!d) return false;
  bool found = false;
  while (const dirent* e = readdir(d)) {
    std::string entry;
    if (e->d_name[0] == '.' || !LoadHostFileBytes(std::string(kEntries) + "/" + e->d_name, entry, kMaxProcFileBytes))
      continue;
    if (entry.rfind("enabled\n", 0) == 0 && entry.find("\ninterpreter " + exe + "\n") != std::string::npos) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// The program an emulator runs: its first argument that is no option of the
// emulator's (the kernel hands it the program's path there; started by
// hand, "qemu-i386-static -cpu max dpconf" runs dpconf), "" when none.
std::string EmulatedProgram(int pid) {
  std::string line;
  if (!LoadHostFileBytes("/proc/" + std::to_string(pid) + "/cmdline", line, kMaxProcFileBytes)) return {};
  std::vector<std::string> args;
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find('\0', at), line.size());
    args.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  // qemu's user-mode options that take a value (as "-cpu max" or "--cpu max").
  static const char* const kWithValue[] = {"L", "s", "cpu", "E", "U", "0", "r", "B", "R", "d",
                                           "dfilter", "D", "p", "g", "seed", "trace", "plugin"};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty()) return {};
    if (a[0] != '-') return a;
    if (a == "--") return i + 1 < args.size() ? args[i + 1] : std::string();
    const std::string option = a.substr(a.size() > 1 && a[1] == '-' ? 2 : 1);
    for (const char* o : kWithValue)
      if (option == o) {
        ++i;
        break;
      }
  }
  return {};
}

}  // namespace

std::string Desktop::ProgramName(int pid) {
  if (pid <= 0) return "???";
  char path[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return "???";
  std::string exe(path, static_cast<size_t>(n));
  // A program replaced on disk while it runs.
  if (exe.size() > 10 && exe.compare(exe.size() - 10, 10, " (deleted)") == 0) exe.resize(exe.size() - 10);
  // Under an emulator the process is named by the program the emulator runs.
  if (IsEmulator(exe))
    if (const std::string program = EmulatedProgram(pid); !program.empty()) return Utf8ToAnsi(FileNameOf(program));
  return Utf8ToAnsi(FileNameOf(exe));
}

bool Desktop::Kill(int pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

bool Desktop::Reboot(const std::string& message) {
  return StartProgram("systemctl", {"reboot", "--message=" + message});
}

bool UsKeyOfChar(char ch, WORD& vk, int& modifiers) {
  modifiers = 0;
  if (ch >= 'a' && ch <= 'z') return vk = static_cast<WORD>(ch - 'a' + 'A'), true;
  if (ch >= 'A' && ch <= 'Z') return vk = static_cast<WORD>(ch), modifiers = 1, true;
  if (ch >= '0' && ch <= '9') return vk = static_cast<WORD>(ch), true;
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  if (const char* p = std::strchr(kShiftedDigits, ch); p && ch) {
    vk = static_cast<WORD>('0' + (p - kShiftedDigits));
    modifiers = 1;
    return true;
  }
  struct Key {
    char plain, shifted;
    WORD vk;
  };
  static const Key kKeys[] = {
      {' ', 0, VK_SPACE},      {'\r', 0, VK_RETURN},    {'\t', 0, VK_TAB},      {'\b', 0, VK_BACK},
      {';', ':', VK_OEM_1},    {'=', '+', VK_OEM_PLUS}, {',', '<', VK_OEM_COMMA}, {'-', '_', VK_OEM_MINUS},
      {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},  {'`', '~', VK_OEM_3},   {'[', '{', VK_OEM_4},
      {'\\', '|', VK_OEM_5},   {']', '}', VK_OEM_6},    {'\'', '"', VK_OEM_7},
  };
  for (const Key& k : kKeys) {
    if (ch == k.plain) return vk = k.vk, true;
    if (k.shifted && ch == k.shifted) return vk = k.vk, modifiers = 1, true;
  }
  return false;
}

namespace {

// Without a display: no other program's windows, keys into our own queue.
class QueueDesktop final : public Desktop {
 public:
  std::vector<DesktopWindow> Windows() override { return {}; }
  void Raise(unsigned long) override {}
  // Keys go to the window of ours that has the focus, else to the active one.
  bool KeysReachAWindow() override { return GetFocus() != 0 || GetActiveWindow() != 0; }
  void KeyEvent(WORD vk, bool down, bool) override { kov::QueueKeyInput(vk, down); }
  bool KeyOfChar(char ch, WORD& vk, int& modifiers) override { return UsKeyOfChar(ch, vk, modifiers); }
};

// A program that shows no window of its own (qrun, the engine) on a machine
// whose DISPLAY names a display: the display's windows and programs, as the
// scripts of any program see them; keys stay with the program's own queue,
// which has no window to take them.
class DisplayWindowsDesktop final : public Desktop {
 public:
  explicit DisplayWindowsDesktop(std::unique_ptr<Desktop> display) : display_(std::move(display)) {}
  std::vector<DesktopWindow> Windows() override { return display_->Windows(); }
  std::string ProgramName(int pid) override { return display_->ProgramName(pid); }
  void Raise(unsigned long window) override { display_->Raise(window); }
  bool Kill(int pid) override { return display_->Kill(pid); }
  bool KeysReachAWindow() override { return keys_.KeysReachAWindow(); }
  void KeyEvent(WORD vk, bool down, bool extended) override { keys_.KeyEvent(vk, down, extended); }
  bool KeyOfChar(char ch, WORD& vk, int& modifiers) override { return keys_.KeyOfChar(ch, vk, modifiers); }

 private:
  std::unique_ptr<Desktop> display_;
  QueueDesktop keys_;
};

Desktop* installed = nullptr;

}  // namespace

Desktop& CurrentDesktop() {
  if (installed) return *installed;
  if (kov::DisplayBackend()) {
    static std::unique_ptr<Desktop> x11 = MakeX11Desktop();
    if (x11) return *x11;
  } else if (const char* display = std::getenv("DISPLAY"); display && *display) {
    static std::unique_ptr<Desktop> windows = [] {
      std::unique_ptr<Desktop> x11 = MakeX11Desktop();
      return x11 ? std::unique_ptr<Desktop>(new DisplayWindowsDesktop(std::move(x11))) : nullptr;
    }();
    if (windows) return *windows;
  }
  static QueueDesktop queue;
  return queue;
}

void SetDesktop(Desktop* desktop) { installed = desktop; }
