// Programs found by their windows on a real display: a window of ours
// carries its process and machine (_NET_WM_PID, WM_CLIENT_MACHINE), so
// EXELANCER finds this program by its name; and a program of ours that runs
// under qemu's emulator (started through it by hand, or by the kernel's
// binfmt_misc entry, and with options of the emulator's before it) is named
// by the program the emulator runs, never by the emulator: EXELANCER,
// EXEDEVANT and KILLEXE find it so.
// Run under xvfb-run; exit 0 when all held, 1 when not, 2 without a display.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/display/desktop.h"
#include "platform/display/x11backend.h"
#include "platform/system/hostreport.h"
#include "platform/tests/x11/pump_until.h"
#include "scriptlib/builtins/system/processes.h"

namespace {

constexpr const char* kChildName = "kov_emulated_child";

bool Call(const char* routine, const std::string& name) {
  for (const FigureBuiltinBody& b : ProcessBuiltinBodies()) {
    if (b.name != routine) continue;
    ScriptString text;
    text.Set(name);
    BuiltinCall call;
    call.args[0].value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&text));
    b.body(call);
    return call.ordinal != 0;
  }
  std::fprintf(stderr, "no routine %s\n", routine);
  return false;
}

bool Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  return ok;
}

bool WindowShown(const std::string& title) {
  for (const DesktopWindow& w : CurrentDesktop().Windows())
    if (w.title == title) return true;
  return false;
}

void ShowWindow(const char* title) {
  auto* form = new TForm(Application);
  form->SetBounds(20, 20, 200, 120);
  form->SetText(std::u16string(title, title + std::strlen(title)));
  form->Show();
}

// The program file a process runs, as another process sees it.
std::string ExeOf(pid_t pid) {
  char path[4096];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The emulator to start the child through: qemu's for i386 programs when it
// is installed, else none (the kernel's own entry may still use it).
std::string Emulator() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/qemu-i386-static";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  if (!kov::InstallDisplayBackend()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  if (argc >= 2 && std::string(argv[argc - 1]) == "--child") {
    ShowWindow("Kov emulated child");
    PumpUntil([] { return false; }, 120);  // until it is ended
    return 0;
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  const std::string program = std::strrchr(self, '/') + 1;
  const char* tmp = std::getenv("TMPDIR");

  bool ok = true;
  ShowWindow("Kov own window");
  ok &= Check(PumpUntil([] { return WindowShown("Kov own window"); }), "the window is shown");
  ok &= Check(Call("EXELANCER", program), "EXELANCER('" + program + "') finds this program's window");
  ok &= Check(Call("EXEDEVANT", program), "EXEDEVANT('" + program + "') raises it");

  // An emulator started by hand with options of its own before the program
  // ("qemu-i386-static -cpu max dpconf"): a copy of this program under the
  // emulator's name stands in for it, so that no emulator is needed. Where
  // the kernel runs i386 programs under the emulator, the copy runs under it
  // too (the emulator hides that from the program itself, not from others),
  // and the real emulator below is tried instead.
  if (program.rfind("qemu-", 0) != 0) {
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-options.XXXXXX";
    if (!mkdtemp(folder.data())) return 1;
    const std::string fake = folder + "/qemu-i386-static", child = folder + "/" + kChildName;
    std::error_code ec;
    if (!std::filesystem::copy_file(self, fake, ec)) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      execl(fake.c_str(), fake.c_str(), "-cpu", "max", "--seed", "1", child.c_str(), "--child",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ok &= Check(PumpUntil([] { return WindowShown("Kov emulated child"); }, 60),
                "the window of a program started by an emulator with options is shown");
    if (std::filesystem::equivalent(ExeOf(pid), fake, ec)) {
      ok &= Check(Call("EXELANCER", kChildName),
                  std::string("EXELANCER('") + kChildName + "') finds it past the emulator's options");
      ok &= Check(!Call("EXELANCER", "qemu-i386-static"), "EXELANCER('qemu-i386-static') does not");
      ok &= Check(Call("KILLEXE", kChildName), std::string("KILLEXE('") + kChildName + "') ends it");
    } else {
      std::printf("the stand-in runs under the kernel's emulator: it is not tried\n");
      kill(pid, SIGKILL);
    }
    int status = 0;
    if (!Check(waitpid(pid, &status, 0) == pid && WIFSIGNALED(status), "the stand-in was ended")) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ok = false;
    }
    PumpUntil([] { return !WindowShown("Kov emulated child"); }, 30);
    std::filesystem::remove_all(folder, ec);
  }

  const std::string emulator = Emulator();
  if (emulator.empty()) {
    std::printf("no qemu-i386-static here: the emulated child is not tried\n");
    return ok ? 0 : 1;
  }
  // The child under a name of its own, started through the emulator as a
  // person would, with an option of the emulator's.
  std::string made = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-windows.XXXXXX";
  if (!mkdtemp(made.data())) return 1;
  const std::string child = made + "/" + kChildName;
  if (symlink(self, child.c_str()) != 0) return 1;
  const pid_t pid = fork();
  if (pid == 0) {
    execl(emulator.c_str(), emulator.c_str(), "-cpu", "max", child.c_str(), "--child", static_cast<char*>(nullptr));
    _exit(127);
  }
  ok &= Check(PumpUntil([] { return WindowShown("Kov emulated child"); }, 60), "the emulated child's window is shown");
  ok &= Check(Call("EXELANCER", kChildName), std::string("EXELANCER('") + kChildName + "') finds the emulated child");
  ok &= Check(!Call("EXELANCER", "qemu-i386-static"), "EXELANCER('qemu-i386-static') finds no program of ours");
  ok &= Check(Call("EXEDEVANT", kChildName), std::string("EXEDEVANT('") + kChildName + "') raises it");
  ok &= Check(Call("KILLEXE", kChildName), std::string("KILLEXE('") + kChildName + "') ends it");
  int status = 0;
  if (!Check(waitpid(pid, &status, 0) == pid && WIFSIGNALED(status), "the child was ended")) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ok = false;
  }
  unlink(child.c_str());
  rmdir(made.c_str());
  return ok ? 0 : 1;
}
