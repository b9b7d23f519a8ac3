// Free Pascal as the yardstick of the speed benchmarks: the same work built
// by the native compiler (fpc, 64-bit) and by the i386 one (ppc386, -O1, and
// -O1 -Cr for index checks like ours), whose code is our instruction set.
// "kov.sh bench" unpacks ppc386 under the build's fpc-i386 folder;
// KOV_PPC386 or PATH may name another (FindPpc386). Where
// this machine runs 32-bit code under qemu's user emulation, or the
// benchmark was started under qemu-i386-static by hand, the peers'
// programs run under qemu as well, so emulated code is set against
// emulated code. Each peer program times its own work in CPU time and
// prints it as "NAME_us=" lines.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/settingnotice.h"

namespace fpc_peers {

inline std::string Capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// The output of a program started with its words, no shell between.
inline std::string CaptureArgv(const std::vector<std::string>& words, int* status) {
  std::string out;
  *status = -1;
  int fds[2];
  if (pipe(fds) != 0) return out;
  posix_spawn_file_actions_t acts;
  posix_spawn_file_actions_init(&acts);
  posix_spawn_file_actions_adddup2(&acts, fds[1], 1);
  posix_spawn_file_actions_addopen(&acts, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&acts, fds[0]);
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], &acts, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acts);
  close(fds[1]);
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (err != 0) return out;
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// Whether this process runs under qemu's user-mode emulator: the x87
// control word's reserved bit 6 reads as 1 on a processor, as 0 there.
inline bool RunsEmulated() {
#if defined(__i386__)
  unsigned short set = 0x1332, got = 0, kept = 0;
  __asm__ volatile("fnstcw %0\n\tfldcw %2\n\tfnstcw %1\n\tfldcw %0" : "=m"(kept), "=m"(got) : "m"(set));
  return (got & 0x40) == 0;
#else
  return false;
#endif
}

// Whether binfmt_misc hands 32-bit programs to qemu (kov.sh's entry, or
// test-emulated's own while it runs).
inline bool I386ProgramsEmulated() {
  struct stat st;
  return stat("/proc/sys/fs/binfmt_misc/qemu-i386", &st) == 0 ||
         stat("/proc/sys/fs/binfmt_misc/kovant-test-i386", &st) == 0;
}

// The native compiler's programs are 64-bit; where 32-bit programs run
// under qemu (binfmt_misc hands them to it, or this one was started under
// it by hand), they run under qemu too.
inline std::string NativeRunner() {
  struct stat st;
  if ((I386ProgramsEmulated() || RunsEmulated()) && stat("/usr/bin/qemu-x86_64-static", &st) == 0)
    return "/usr/bin/qemu-x86_64-static ";
  return "";
}

// ppc386's programs run as this one does: under qemu when this one was
// started under it by hand, where nothing else would send them there.
inline std::string I386Runner() {
  struct stat st;
  if (RunsEmulated() && !I386ProgramsEmulated() && stat("/usr/bin/qemu-i386-static", &st) == 0)
    return "/usr/bin/qemu-i386-static ";
  return "";
}

struct Ppc386 {
  std::string compiler, units;
};

// The i386 units of a Free Pascal installation: beside the compiler itself
// (its lib/fpc/<version> folder), whichever link it was reached through.
inline std::string UnitsBeside(const std::filesystem::path& compiler) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path real = fs::canonical(compiler, ec);
  for (const fs::path& at : {compiler.parent_path(), real.parent_path()}) {
    if (at.empty()) continue;
    if (fs::is_directory(at / "units/i386-linux", ec)) return (at / "units/i386-linux").string();
  }
  return {};
}

// Free Pascal's i386 compiler and its units, empty when none is found:
// the program KOV_PPC386 names; else the one "kov.sh bench" unpacked under
// fpc-i386 of the build folder given; else ppc386 in PATH. A setting that
// names no program is said, and the others are looked for.
inline Ppc386 FindPpc386(const std::string& buildDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  auto runnable = [&](const fs::path& p) {
    return !p.empty() && fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
  };
  // Any program runs; only Free Pascal's i386 compiler names i386 as its target.
  auto compilesForI386 = [&](const fs::path& p) {
    int status = -1;
    const std::string target = CaptureArgv({p.string(), "-iTP"}, &status);
    return status == 0 && target.rfind("i386", 0) == 0;
  };
  auto usable = [&](const fs::path& p) { return runnable(p) && compilesForI386(p); };
  auto found = [&]() -> Ppc386 {
    const fs::path root = fs::path(buildDir) / "fpc-i386/usr/lib/i386-linux-gnu/fpc";
    for (const fs::directory_entry& version : fs::directory_iterator(root, ec)) {
      const fs::path ppc = version.path() / "ppc386";
      if (usable(ppc)) return {ppc.string(), (version.path() / "units/i386-linux").string()};
    }
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (dir.empty()) continue;
      const fs::path ppc = fs::path(dir) / "ppc386";
      if (usable(ppc)) return {ppc.string(), UnitsBeside(ppc)};
    }
    return {};
  };
  if (const char* set = std::getenv("KOV_PPC386"); set && *set) {
    if (usable(set)) return {fs::absolute(set, ec).string(), UnitsBeside(set)};
    const char* why = !fs::exists(set, ec)            ? "no such file"
                      : !fs::is_regular_file(set, ec) ? "not a file"
                      : !runnable(set)                ? "it cannot be run"
                                                      : "not Free Pascal's i386 compiler: -iTP does not answer i386";
    const Ppc386 other = found();
    if (other.compiler.empty()) SettingDropped("KOV_PPC386", set, why, "no ppc386 ratio is given");
    else SettingNotUsed("KOV_PPC386", set, why, other.compiler);
    return other;
  }
  return found();
}

inline double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A program whose timed parts are written "{time NAME}" ... "{end}": each
// prints NAME_us= with its CPU time. rangeChecks turns on index checks
// (a directive in the text overrides the command line's -Cr).
inline std::string ProgramText(const std::string& vars, const std::string& body, const std::string& print,
                               bool rangeChecks) {
  std::string timed;
  std::vector<std::string> names;
  for (size_t at = 0; at < body.size();) {
    const size_t open = body.find("{time ", at);
    if (open == std::string::npos) {
      timed += body.substr(at);
      break;
    }
    timed += body.substr(at, open - at);
    const size_t close = body.find('}', open);
    const std::string name = body.substr(open + 6, close - open - 6);
    names.push_back(name);
    timed += "clock_gettime(CLOCK_PROCESS_CPUTIME_ID, @t0);\n  ";
    const size_t end = body.find("{end}", close);
    timed += body.substr(close + 1, end - close - 1);
    timed += "\n  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, @t1);\n  writeln('" + name +
             "_us=', (int64(t1.tv_sec) - t0.tv_sec) * 1000000 + (t1.tv_nsec - t0.tv_nsec) div 1000);\n  ";
    at = end + 5;
  }
  std::ostringstream f;
  f << "{$mode objfpc}{$Q-}" << (rangeChecks ? "{$R+}" : "{$R-}") << "{$H-}\nprogram F;\nuses linux, unixtype;\nvar "
    << vars << "\n  t0, t1: timespec;\nbegin\n  " << timed << "\n  " << print << "\nend.\n";
  return f.str();
}

// The peers' programs built in dir from one body; a peer left empty was not built.
struct Peers {
  std::string fpc, ppc386, ppc386cr;
  std::string error;
};

inline Peers BuildPeers(const std::string& dir, const std::string& buildDir, const std::string& vars,
                        const std::string& body, const std::string& print) {
  Peers p;
  int status = 0;
  Capture("fpc -iV", &status);
  if (status != 0) return p.error = "fpc is not installed", p;
  std::ofstream(dir + "/F.pas") << ProgramText(vars, body, print, false);
  std::ofstream(dir + "/FCR.pas") << ProgramText(vars, body, print, true);
  std::string log = Capture("cd " + dir + " && fpc -O1 -oF F.pas", &status);
  if (status != 0) return p.error = "fpc: " + log, p;
  p.fpc = NativeRunner() + dir + "/F";
  // -n: none of the native compiler's settings; its units are 64-bit.
  const Ppc386 ppc = FindPpc386(buildDir);
  if (ppc.compiler.empty()) return p;
  const std::pair<const char*, std::string*> builds[] = {{"F", &p.ppc386}, {"FCR", &p.ppc386cr}};
  for (const auto& [name, binary] : builds) {
    const std::string out = dir + "/" + name + "386";
    // Without units found beside it, the compiler's own configuration names them.
    const std::string units = ppc.units.empty() ? std::string() : " -n '-Fu" + ppc.units + "/*'";
    log = Capture("cd " + dir + " && '" + ppc.compiler + "'" + units + " -O1 -o" + out + " " + name + ".pas", &status);
    if (status != 0) return p.error = "ppc386: " + log, p;
    *binary = I386Runner() + out;
  }
  return p;
}

// Runs a peer: the output, or empty with the error set.
inline std::string RunPeer(const std::string& binary, std::string& error) {
  int status = 0;
  std::string out = Capture(binary, &status);
  if (status != 0 || out.find("_us=") == std::string::npos) {
    error = binary + ": " + out;
    return {};
  }
  return out;
}

// A NAME_us= value of a peer's output, in seconds; -1 when missing.
inline double TimedSeconds(const std::string& out, const std::string& name) {
  const std::string key = name + "_us=";
  size_t at = out.rfind("\n" + key);
  if (at != std::string::npos) ++at;
  else if (out.rfind(key, 0) == 0) at = 0;
  else return -1;
  return std::strtod(out.c_str() + at + key.size(), nullptr) / 1e6;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace fpc_peers
