#include "platform/display/desktop.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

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

// The program an emulator runs: the first argument it was given (the
// kernel hands it the program's path there), "" when it is an option.
std::string EmulatedProgram(int pid) {
  std::string args;
  if (!LoadHostFileBytes("/proc/" + std::to_string(pid) + "/cmdline", args, kMaxProcFileBytes)) return {};
  const size_t first = args.find('\0');
  if (first == std::string::npos || first + 1 >= args.size()) return {};
  const std::string program = args.substr(first + 1, args.find('\0', first + 1) - first - 1);
  return program.empty() || program[0] == '-' ? std::string() : program;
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

Desktop* installed = nullptr;

}  // namespace

Desktop& CurrentDesktop() {
  if (installed) return *installed;
  if (kov::DisplayBackend()) {
    static std::unique_ptr<Desktop> x11 = MakeX11Desktop();
    if (x11) return *x11;
  }
  static QueueDesktop queue;
  return queue;
}

void SetDesktop(Desktop* desktop) { installed = desktop; }
