// difftest: the differential tester of the script compiler. It generates
// random programs in the dialect, each with a Free Pascal twin that means
// the same (progen.h), compiles a batch of them with qpc and the twins with
// Free Pascal's i386 compiler (ppc386 -O1, the oracle), runs both and
// compares every variable, bit for bit.
//
//   difftest [--seed N] [--programs N] [--seconds N] [--batch N] [--keep DIR]
//            [--ppc386 FILE]
//       programs from seed N on (each program is one seed: N, N+1, ...;
//       without --seed, one taken from the clock, and said); until N
//       programs ran, or N seconds passed. Every program that does not agree
//       is printed with its seed, and with --keep its pair is written to DIR
//       (seed-S.pas, seed-S.fpc.pas, seed-S.out: the oracle's lines, and the
//       unit they use: seed-S.DU.pas, seed-S.du.fpc.pas) for a fixture.
//   difftest --show N      the rules the twins spell out (and what is not
//                          generated), the program of seed N as a whole
//                          dialect program with its unit, its twin with
//                          its unit, and what the model of the dialect prints
//   difftest --check DIR   the fixtures of DIR: each NAME.pas (with the unit
//                          NAME.DU.pas where there is one) must compile, run
//                          and print NAME.out's lines (and NAME.fpc.pas, with
//                          NAME.du.fpc.pas, print them too, where ppc386 is
//                          found)
//   difftest --run FILE    runs a compiled unit's main block and prints every
//                          variable (the tester's own runner)
//
// The oracle: --ppc386, else the one KOV_PPC386 names, else the one that
// "kov.sh" unpacks under fpc-i386 of the build folder, else ppc386 in PATH.
// Exit status: 0 every program agreed; 1 one did not; 2 the tester could
// not run (a tool missing or failing on its own); 77 no ppc386 was found;
// 64 a command line it cannot take.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/stores/sysvars.h"
#include "scriptlib/core/loader.h"
#include "platform/system/cmdline.h"
#include "platform/system/encoding.h"
#include "platform/system/hostreport.h"
#include "tools/difftest/model.h"
#include "tools/difftest/progen.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace difftest;

namespace {

constexpr const char* kUsage =
    "usage: difftest [--seed N] [--programs N] [--seconds N] [--batch N] [--keep DIR] [--ppc386 FILE]\n"
    "       difftest --show SEED | --check DIR | --run FILE.QPU";

// ---- processes

struct Ran {
  int status = -1;  // the exit status; -1 killed or not started
  std::string out;  // standard output and error
};

// Runs argv in dir with its output captured, killed after seconds.
Ran Spawn(const std::vector<std::string>& argv, const std::string& dir, int seconds) {
  Ran r;
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  if (failed) {
    close(pipefd[0]);
    r.out = argv[0] + ": " + std::strerror(failed);
    return r;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      r.out += "\n(killed after " + std::to_string(seconds) + " s)";
      break;
    }
    pollfd p{pipefd[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) continue;
    const ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of its own under TMPDIR, removed with what it holds.
struct Scratch {
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/difftest.XXXXXX";
    if (mkdtemp(t.data())) path = t;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  std::string path;
};

// ---- the tools

std::string Self() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

std::string Qpc() { return std::string(KOV_BINARY_DIR) + "/bin/qpc"; }

struct Oracle {
  std::string compiler, units;
};

bool Runnable(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec) || access(p.c_str(), X_OK) != 0) return false;
  // Any program runs; only Free Pascal's i386 compiler names i386 as its target.
  const Ran target = Spawn({p.string(), "-iTP"}, fs::temp_directory_path(ec).string(), 60);
  return target.status == 0 && target.out.rfind("i386", 0) == 0;
}

std::string UnitsBeside(const fs::path& compiler) {
  std::error_code ec;
  for (const fs::path& at : {compiler.parent_path(), fs::canonical(compiler, ec).parent_path()})
    if (!at.empty() && fs::is_directory(at / "units/i386-linux", ec)) return (at / "units/i386-linux").string();
  return {};
}

// Free Pascal's i386 compiler, as the benchmarks find it; empty when none.
Oracle FindOracle(const std::string& given) {
  std::error_code ec;
  for (const char* set : {given.c_str(), static_cast<const char*>(std::getenv("KOV_PPC386"))}) {
    if (!set || !*set) continue;
    if (Runnable(set)) return {fs::absolute(set, ec).string(), UnitsBeside(set)};
    std::fprintf(stderr, "difftest: %s is not Free Pascal's i386 compiler; looking for ppc386 elsewhere\n", set);
  }
  const fs::path root = fs::path(KOV_BINARY_DIR) / "fpc-i386/usr/lib/i386-linux-gnu/fpc";
  for (const fs::directory_entry& version : fs::directory_iterator(root, ec))
    if (Runnable(version.path() / "ppc386"))
      return {(version.path() / "ppc386").string(), (version.path() / "units/i386-linux").string()};
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && Runnable(fs::path(dir) / "ppc386")) return {(fs::path(dir) / "ppc386").string(), UnitsBeside(fs::path(dir) / "ppc386")};
  return {};
}

// Compiles a twin in dir, where Free Pascal leaves its object files too;
// the unit it uses, when given, is copied beside it as du.pas.
Ran CompileTwin(const Oracle& o, const std::string& dir, const std::string& source, const std::string& unit = "") {
  std::error_code ec;
  const std::string copy = dir + "/twin.pas";
  if (source != copy) fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
  if (!unit.empty() && unit != dir + "/du.pas") fs::copy_file(unit, dir + "/du.pas", fs::copy_options::overwrite_existing, ec);
  std::vector<std::string> argv{o.compiler};
  if (!o.units.empty()) argv.insert(argv.end(), {"-n", "-Fu" + o.units + "/*"});
  argv.insert(argv.end(), {"-O1", "-v0", "-o" + dir + "/twin", copy});
  return Spawn(argv, dir, 600);
}

// NAME=value lines by name.
std::map<std::string, std::string> Lines(const std::string& out) {
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

// The lines of a run that are no NAME=value line: what went wrong.
std::string Errors(const std::string& out) {
  std::istringstream in(out);
  std::string errors;
  for (std::string line; std::getline(in, line);)
    if (line.find('=') == std::string::npos || line.rfind("difftest:", 0) == 0) errors += line + "\n";
  return errors.empty() ? "(no message)\n" : errors;
}

// ---- a batch

struct Outcome {
  bool agreed = true;
  std::string report;  // what disagreed, or what failed
  std::string theirs;  // the oracle's lines of the program
};

class Tester {
 public:
  Tester(Oracle oracle, std::string keep) : oracle_(std::move(oracle)), keep_(std::move(keep)) {}

  // Compiles and runs the programs as one unit and one twin; a batch that
  // does not build or run is split until the program at fault is alone.
  void Batch(const std::vector<Program>& ps, std::vector<Outcome>& out) {
    Scratch s;
    if (s.path.empty()) return Fail(ps, out, "no temporary folder");
    std::ofstream(s.path + "/D.pas", std::ios::binary) << OursSource(ps);
    std::ofstream(s.path + "/DU.pas", std::ios::binary) << UnitOursSource(ps);
    std::ofstream(s.path + "/twin.pas", std::ios::binary) << TheirsSource(ps);
    std::ofstream(s.path + "/du.pas", std::ios::binary) << UnitTheirsSource(ps);
    std::string failure;
    Ran ours, theirs;
    const Ran unit = Spawn({Qpc(), s.path + "/DU.pas"}, s.path, 300);
    if (unit.status != 0) failure = "qpc (the unit): " + unit.out;
    const Ran qpc = failure.empty() ? Spawn({Qpc(), s.path + "/D.pas"}, s.path, 300) : Ran{};
    if (failure.empty() && qpc.status != 0) failure = "qpc: " + qpc.out;
    if (failure.empty()) {
      const Ran fpc = CompileTwin(oracle_, s.path, s.path + "/twin.pas");
      if (fpc.status != 0) failure = "the twin does not compile: " + fpc.out.substr(0, 4000);
    }
    if (failure.empty()) {
      ours = Spawn({Self(), "--run", s.path + "/D.QPU"}, s.path, 300);
      if (ours.status != 0) failure = "ours: " + Errors(ours.out);
    }
    if (failure.empty()) {
      theirs = Spawn({s.path + "/twin"}, s.path, 300);
      if (theirs.status != 0) failure = "the twin: " + theirs.out.substr(theirs.out.size() > 2000 ? theirs.out.size() - 2000 : 0);
    }
    if (!failure.empty()) {
      if (ps.size() == 1) return Fail(ps, out, failure);
      const size_t half = ps.size() / 2;
      std::vector<Program> a(ps.begin(), ps.begin() + long(half)), b(ps.begin() + long(half), ps.end());
      Batch(a, out);
      Batch(b, out);
      return;
    }
    const std::map<std::string, std::string> mine = Lines(ours.out), oracle = Lines(theirs.out);
    for (const Program& p : ps) {
      Outcome o;
      std::map<std::string, std::string> model;
      for (const std::string& line : p.expected) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) model[line.substr(0, eq)] = line.substr(eq + 1);
      }
      for (auto it = oracle.lower_bound(p.prefix); it != oracle.end() && it->first.rfind(p.prefix, 0) == 0; ++it) {
        o.theirs += it->first + "=" + it->second + "\n";
        const auto m = mine.find(it->first);
        const std::string ourValue = m == mine.end() ? "(missing)" : m->second;
        if (ourValue == it->second) continue;
        o.agreed = false;
        const auto md = model.find(it->first);
        o.report += "  " + it->first + ": ours " + ourValue + ", ppc386 " + it->second + ", model " +
                    (md == model.end() ? "(none)" : md->second) + "\n";
      }
      if (o.theirs.empty()) o.agreed = false, o.report += "  the twin printed nothing\n";
      Keep(p, o);
      out.push_back(o);
    }
  }

 private:
  void Fail(const std::vector<Program>& ps, std::vector<Outcome>& out, const std::string& why) {
    for (const Program& p : ps) {
      Outcome o;
      o.agreed = false;
      o.report = "  " + why + "\n";
      Keep(p, o);
      out.push_back(o);
    }
  }
  void Keep(const Program& p, const Outcome& o) {
    if (o.agreed || keep_.empty()) return;
    std::error_code ec;
    fs::create_directories(keep_, ec);
    const std::string base = keep_ + "/seed-" + std::to_string(p.seed);
    Program alone = Generate(p.seed, "Q0_");
    std::ofstream(base + ".pas", std::ios::binary) << OursSource({alone});
    std::ofstream(base + ".DU.pas", std::ios::binary) << UnitOursSource({alone});
    std::ofstream(base + ".fpc.pas", std::ios::binary) << TheirsSource({alone});
    std::ofstream(base + ".du.fpc.pas", std::ios::binary) << UnitTheirsSource({alone});
    // What the oracle prints for it alone, the fixture's expectation.
    Scratch s;
    std::string lines;
    if (CompileTwin(oracle_, s.path, base + ".fpc.pas", base + ".du.fpc.pas").status == 0)
      lines = Spawn({s.path + "/twin"}, s.path, 300).out;
    std::ofstream(base + ".out", std::ios::binary) << lines;
  }

  Oracle oracle_;
  std::string keep_;
};

// ---- the runner

bool ScalarType(uint8_t code, T& t) {
  switch (code) {
    case stInteger: case stColor: t = T::Int; return true;
    case stByte: t = T::Byte; return true;
    case stWord: t = T::Word; return true;
    case stReal: t = T::Real; return true;
    case stSingle: t = T::Single; return true;
    case stDouble: t = T::Double; return true;
    case stBoolean: t = T::Bool; return true;
    case stChar: t = T::Char; return true;
    case stString: t = T::Str; return true;
    default: return false;
  }
}

// What a variable or a field holds: a scalar, an array of scalars or of
// records, or a record, by name.
struct Shape {
  uint8_t code = stInteger;  // a scalar's code, stArray or stRecord
  uint8_t element = stInteger;
  int32_t lo = 0, hi = 0;
  std::string record;  // a record, or the array's elements when they are records
};
struct Field {
  std::string name;
  Shape shape;
};
using Records = std::map<std::string, std::vector<Field>>;

uint32_t SizeOf(const Shape& s, const Records& records) {
  static const std::map<uint8_t, uint32_t> sizes = {{stInteger, 4}, {stByte, 1}, {stWord, 2},    {stReal, 10},
                                                   {stSingle, 4},  {stDouble, 8}, {stBoolean, 1}, {stChar, 1},
                                                   {stString, 256}};
  auto recordSize = [&](const std::string& name) {
    uint32_t n = 0;
    if (const auto it = records.find(name); it != records.end())
      for (const Field& f : it->second) n += SizeOf(f.shape, records);
    return n;
  };
  if (s.code == stRecord) return recordSize(s.record);
  if (s.code != stArray) return sizes.count(s.code) ? sizes.at(s.code) : 0;
  const uint32_t each = s.element == stRecord ? recordSize(s.record) : (sizes.count(s.element) ? sizes.at(s.element) : 0);
  return each * static_cast<uint32_t>(s.hi - s.lo + 1);
}

// The record types of the source beside the unit, as the generator writes
// them ("NAME = RECORD F : TYPE; G : ARRAY[l..h] OF TYPE; END;"), laid out
// as the dialect lays them: each field after the one before.
Records RecordTypes(const std::string& source) {
  static const std::map<std::string, uint8_t> scalars = {
      {"INTEGER", stInteger}, {"BYTE", stByte},     {"WORD", stWord},       {"REAL", stReal}, {"SINGLE", stSingle},
      {"DOUBLE", stDouble},   {"BOOLEAN", stBoolean}, {"CHAR", stChar}, {"STRING", stString}};
  Records types;
  auto shapeOf = [&](const std::string& name, uint8_t& code, std::string& record) {
    if (const auto it = scalars.find(name); it != scalars.end()) {
      code = it->second;
      return true;
    }
    if (!types.count(name)) return false;
    code = stRecord;
    record = name;
    return true;
  };
  for (size_t at = source.find("= RECORD "); at != std::string::npos; at = source.find("= RECORD ", at + 1)) {
    const size_t nameEnd = source.find_last_not_of(' ', at - 1) + 1;
    const size_t nameStart = source.find_last_of(" \n", nameEnd - 1) + 1;
    const size_t end = source.find(" END;", at);
    if (end == std::string::npos) break;
    std::vector<Field> fields;
    std::istringstream decl(source.substr(at + 9, end - at - 9));
    for (std::string item; std::getline(decl, item, ';');) {
      Field f;
      char type[64] = "", name[64] = "";
      if (std::sscanf(item.c_str(), " %63s : ARRAY[%d..%d] OF %63s", name, &f.shape.lo, &f.shape.hi, type) == 4) {
        f.shape.code = stArray;
        if (!shapeOf(type, f.shape.element, f.shape.record)) continue;
      } else if (std::sscanf(item.c_str(), " %63s : %63s", name, type) != 2 ||
                 !shapeOf(type, f.shape.code, f.shape.record)) {
        continue;
      }
      f.name = name;
      fields.push_back(f);
    }
    types[source.substr(nameStart, nameEnd - nameStart)] = fields;
  }
  return types;
}

// Prints every scalar of a value from memory, named as the twin names them.
void PrintValue(const std::string& name, const Shape& s, const uint8_t* at, const Records& records) {
  T t;
  if (s.code == stRecord) {
    const auto it = records.find(s.record);
    if (it == records.end()) return;
    for (const Field& f : it->second) {
      PrintValue(name + "." + f.name, f.shape, at, records);
      at += SizeOf(f.shape, records);
    }
  } else if (s.code == stArray) {
    Shape e;
    e.code = s.element;
    e.record = s.record;
    const uint32_t each = SizeOf(e, records);
    for (int32_t i = s.lo; i <= s.hi; ++i)
      PrintValue(name + "[" + std::to_string(i) + "]", e, at + size_t(i - s.lo) * each, records);
  } else if (ScalarType(s.code, t)) {
    std::printf("%s\n", OutputLine(name, t, at).c_str());
  }
}

int RunUnit(const std::string& file) {
  SetHostReportSink(PrintReportOnStandardError);
  const Records records = RecordTypes(ReadFile(file.substr(0, file.size() - 4) + ".pas"));
  ScriptLoader loader;
  loader.LoadQpuFile(file);
  TProgRun* prog = loader.LoaderLastError.empty() ? loader.FindProgram(file) : nullptr;
  if (!prog) {
    std::fprintf(stderr, "difftest: %s did not load: %s\n", file.c_str(), loader.LoaderLastError.c_str());
    return 2;
  }
  std::string error;
  const bool ran = !prog->MainEntry || loader.CallEntry(prog->MainEntry, &error);
  for (const LoadedVariable& lv : prog->Variables) {
    const QpuVariable& v = lv.entry;
    Shape s;
    s.code = v.typeCode;
    s.element = v.elementType;
    s.lo = v.lowBound;
    s.hi = v.highBound;
    s.record = v.typeName;
    T scalar;
    if (v.typeCode == stRecord || v.typeCode == stArray || ScalarType(v.typeCode, scalar))
      if (SizeOf(s, records) <= v.size) PrintValue(v.name, s, lv.address, records);
  }
  if (!ran) {
    std::fprintf(stderr, "difftest: run-time error: %s\n", error.c_str());
    return 2;
  }
  return 0;
}

// ---- the commands

int Show(uint64_t seed) {
  const Program p = Generate(seed, "Q0_");
  std::printf("{ ---- the rules\n%s}\n{ ---- the dialect }\n%s{ ---- its unit, DU.pas }\n%s{ ---- the twin }\n%s"
              "{ ---- its unit, du.pas }\n%s{ ---- the model prints\n",
              GeneratorRules(), OursSource({p}).c_str(), UnitOursSource({p}).c_str(), TheirsSource({p}).c_str(),
              UnitTheirsSource({p}).c_str());
  for (const std::string& line : p.expected) std::printf("%s\n", line.c_str());
  std::printf("}\n");
  return 0;
}

// Each fixture NAME.pas with NAME.out: ours must print every line; the twin
// NAME.fpc.pas too, where the oracle is found.
int Check(const std::string& dir, const Oracle& oracle) {
  std::vector<fs::path> sources;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 4 && n.substr(n.size() - 4) == ".pas" && n.find(".fpc.") == std::string::npos &&
        n.find(".DU.") == std::string::npos)
      sources.push_back(e.path());
  }
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) {
    std::fprintf(stderr, "difftest: no fixtures in %s\n", dir.c_str());
    return 2;
  }
  int bad = 0;
  for (const fs::path& src : sources) {
    const std::string base = src.string().substr(0, src.string().size() - 4);
    const std::map<std::string, std::string> want = Lines(ReadFile(base + ".out"));
    Scratch s;
    fs::copy_file(src, s.path + "/D.pas", ec);
    std::vector<std::pair<std::string, Ran>> runs;
    Ran qpc;
    if (fs::exists(base + ".DU.pas")) {
      fs::copy_file(base + ".DU.pas", s.path + "/DU.pas", ec);
      qpc = Spawn({Qpc(), s.path + "/DU.pas"}, s.path, 300);
    }
    if (qpc.status <= 0) qpc = Spawn({Qpc(), s.path + "/D.pas"}, s.path, 300);
    runs.push_back({"ours", qpc.status == 0 ? Spawn({Self(), "--run", s.path + "/D.QPU"}, s.path, 300) : qpc});
    if (!oracle.compiler.empty() && fs::exists(base + ".fpc.pas")) {
      Ran fpc = CompileTwin(oracle, s.path, base + ".fpc.pas",
                            fs::exists(base + ".du.fpc.pas") ? base + ".du.fpc.pas" : std::string());
      runs.push_back({"ppc386", fpc.status == 0 ? Spawn({s.path + "/twin"}, s.path, 300) : fpc});
    }
    for (const auto& [who, ran] : runs) {
      const std::map<std::string, std::string> got = Lines(ran.out);
      std::string wrong;
      for (const auto& [name, value] : want) {
        const auto it = got.find(name);
        if (it == got.end() || it->second != value)
          wrong += "  " + name + ": " + (it == got.end() ? "(missing)" : it->second) + ", wanted " + value + "\n";
      }
      if (ran.status != 0 || want.empty() || !wrong.empty()) {
        ++bad;
        std::printf("%s: %s does not print what it must (status %d)\n%s", src.filename().c_str(), who.c_str(),
                    ran.status, wrong.empty() ? (ran.out.substr(0, 2000) + "\n").c_str() : wrong.c_str());
      }
    }
  }
  std::printf("difftest: %zu fixtures, %d failed\n", sources.size(), bad);
  return bad ? 1 : 0;
}

std::optional<uint64_t> Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || !end || *end || !*text || *text == '-') return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<uint64_t> seed, programs;
  std::optional<double> seconds;
  uint64_t batch = 100;
  std::string keep, ppc386;
  SetHostReportSink(PrintReportOnStandardError);
  CommandLine cl;
  const CommandLineRules rules{{"difftest", kUsage},
                               {{"--seed", true}, {"--programs", true}, {"--seconds", true}, {"--batch", true},
                                {"--keep", true}, {"--ppc386", true}, {"--show", true}, {"--check", true},
                                {"--run", true}},
                               0, 0, "operand"};
  if (const std::optional<int> end = ReadCommandLine(argc, argv, rules, cl)) return *end;
  // Names are the host's, as typed; the command line hands them over as the system's texts.
  auto option = [&](const char* name) { return AnsiToUtf8(cl.options.at(name)); };
  auto refuse = [&](const char* name, const char* takes) {
    return UsageError("difftest", std::string(name) + " takes " + takes + ", not \"" + cl.options.at(name) + "\"",
                      kUsage);
  };
  auto whole = [&](const char* name, std::optional<uint64_t>& into, uint64_t least) {
    into = Number(cl.options.at(name).c_str());
    return into && *into >= least;
  };
  if (cl.Has("--ppc386")) ppc386 = option("--ppc386");
  if (cl.Has("--run")) return RunUnit(option("--run"));
  if (cl.Has("--show")) {
    std::optional<uint64_t> s;
    if (!whole("--show", s, 0)) return refuse("--show", "a seed (a whole number)");
    return Show(*s);
  }
  if (cl.Has("--check")) return Check(option("--check"), FindOracle(ppc386));
  if (cl.Has("--seed") && !whole("--seed", seed, 0)) return refuse("--seed", "a whole number");
  if (cl.Has("--programs") && !whole("--programs", programs, 1)) return refuse("--programs", "a number above 0");
  if (cl.Has("--seconds")) {
    const std::string& text = cl.options.at("--seconds");
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end || !(v >= 0)) return refuse("--seconds", "a number of seconds (0 or more)");
    seconds = v;
  }
  if (cl.Has("--batch")) {
    std::optional<uint64_t> n;
    if (!whole("--batch", n, 1)) return refuse("--batch", "a number above 0");
    batch = *n;
  }
  if (cl.Has("--keep")) keep = option("--keep");
  if (!seed) {
    seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000000000ull;
    std::printf("difftest: seed %llu\n", static_cast<unsigned long long>(*seed));
  }
  if (!programs && !seconds) programs = 1000;
  const Oracle oracle = FindOracle(ppc386);
  if (oracle.compiler.empty()) {
    std::fprintf(stderr, "difftest: no ppc386 found (kov.sh unpacks one into fpc-i386 of the build folder)\n");
    return 77;
  }
  // A short run makes small batches: ppc386's start costs seconds.
  if (seconds) batch = std::min<uint64_t>(batch, std::max<uint64_t>(5, static_cast<uint64_t>(*seconds * 2)));
  Tester tester(oracle, keep);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  uint64_t done = 0, disagreed = 0;
  while ((!programs || done < *programs) && (!seconds || elapsed() < *seconds)) {
    const uint64_t n = programs ? std::min<uint64_t>(batch, *programs - done) : batch;
    std::vector<Program> ps;
    for (uint64_t i = 0; i < n; ++i) ps.push_back(Generate(*seed + done + i, "Q" + std::to_string(i) + "_"));
    std::vector<Outcome> outcomes;
    tester.Batch(ps, outcomes);
    for (size_t i = 0; i < outcomes.size() && i < ps.size(); ++i) {
      if (outcomes[i].agreed) continue;
      ++disagreed;
      std::printf("difftest: seed %llu does not agree (difftest --show %llu):\n%s",
                  static_cast<unsigned long long>(ps[i].seed), static_cast<unsigned long long>(ps[i].seed),
                  outcomes[i].report.c_str());
      std::fflush(stdout);
    }
    done += n;
    std::printf("difftest: %llu programs, %llu did not agree (%.0f s)\n", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(disagreed), elapsed());
    std::fflush(stdout);
  }
  std::printf("difftest: %llu programs from seed %llu in %.0f s, %llu did not agree\n",
              static_cast<unsigned long long>(done), static_cast<unsigned long long>(*seed), elapsed(),
              static_cast<unsigned long long>(disagreed));
  return disagreed ? 1 : 0;
}
