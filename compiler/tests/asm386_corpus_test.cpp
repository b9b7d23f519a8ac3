// Every row of the command table, with sample operands for each operand form
// it allows, is assembled and then decoded by objdump (binutils): the decoder
// must see one command of the same length, mnemonic and operands at the same
// address.
//
// Deliberate differences, each handled where marked below:
// - FPU control commands are the forms without a wait (FINIT is fninit,
//   FSTSW is fnstsw...), since a row holds at most two opcode bytes.
// - SALC (D6) has no name in objdump: "(bad)".
// - A 16-bit operand that needs no 66h (moves of segment registers, ARPL,
//   SLDT AX...) is named by objdump with its 32-bit register name.
// - Implicit operands: objdump prints the operands of string commands and
//   XLAT that are not written, so they are not compared.
// - objdump's own names: the descriptor-table loads (sgdtd), 16-bit forms
//   (pushaw, addr16 loop), the condition-code aliases (JZ is je).
#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.h"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/asm/asm386.h"
#include "compiler/asm/asm386table.h"

extern char** environ;

namespace {

using asm386::CommandRow;
using asm386::AsmCommandTable;

constexpr int32_t kBase = 0x1000;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string HexText(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return std::string(b[0] >= 'A' ? "0" : "") + b;
}

// One sample operand: what is written and how objdump is expected to show it
// (lower case, sizes left out, numbers as 0x...). An empty "shown" is not
// compared.
struct Sample {
  std::string text;
  std::string shown;
};

const char* RegName(int size, int n) {
  static const char* r8[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
  static const char* r16[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
  static const char* r32[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
  return size == 1 ? r8[n] : size == 2 ? r16[n] : r32[n];
}

const char* SizeName(int size) {
  switch (size) {
    case 1: return "BYTE PTR ";
    case 2: return "WORD PTR ";
    case 4: return "DWORD PTR ";
    case 6: return "FWORD PTR ";
    case 8: return "QWORD PTR ";
    case 10: return "TBYTE PTR ";
    default: return "";
  }
}

Sample Reg(int size, int n) { return {RegName(size, n), Lower(RegName(size, n))}; }

// Memory samples rotate through the addressing forms.
Sample Mem(int size, int variant) {
  static const Sample forms[] = {
      {"[EBX]", "[ebx]"},
      {"[EBX+10]", "[ebx+0x10]"},
      {"[ESI+EDI*4+20]", "[esi+edi*4+0x20]"},
      {"[12345678]", "ds:0x12345678"},
      {"FS:[ECX-8]", "fs:[ecx-0x8]"},
      {"[ESP+4]", "[esp+0x4]"},
      {"[EBP+ECX*8+CONST]", "[ebp+ecx*8+0x0]"},
      {"[EAX*4+100]", "[eax*4+0x100]"},
  };
  const Sample& f = forms[variant % 8];
  return {SizeName(size) + f.text, f.shown};
}

struct Line {
  std::string text;
  std::string mnemonic;  // expected objdump mnemonic
  std::vector<std::string> operands;
  bool compareOperands = true;
  int row = 0;
  int address = 0;
  int length = 0;
};

// objdump's names for the condition codes, by the low nibble of the opcode
const char* kCond[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g"};

// The written name forms of a row with their operand and address sizes.
struct NameForm {
  std::string name;
  int size;  // 2 or 4 for & and $ forms, 0 otherwise
};

std::vector<NameForm> NameForms(std::string_view name) {
  std::vector<NameForm> forms;
  if (name[0] == '&' || name[0] == '$') {
    std::string body(name.substr(1));
    size_t colon = body.find(':');
    std::string first = body.substr(0, colon);
    size_t star = first.find('*');
    if (star != std::string::npos) {
      std::string h = first.substr(0, star), t = first.substr(star + 1);
      forms.push_back({h + t, 2});
      forms.push_back({h + "W" + t, 2});
      forms.push_back({h + "D" + t, 4});
    } else {
      forms.push_back({first, 2});
    }
    if (colon != std::string::npos) forms.push_back({body.substr(colon + 1), 4});
    return forms;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t comma = name.find(',', start);
    if (comma == std::string_view::npos) comma = name.size();
    forms.push_back({std::string(name.substr(start, comma - start)), 0});
    start = comma + 1;
  }
  return forms;
}

// The mnemonic objdump prints for a row and written name.
std::string ExpectedMnemonic(const CommandRow& row, const NameForm& form) {
  std::string n = Lower(form.name);
  uint8_t op0 = uint8_t(row.code), op1 = uint8_t(row.code >> 8);
  bool rep = n.rfind("rep", 0) == 0;
  std::string prefix;
  if (rep) {
    size_t blank = n.find(' ');
    std::string p = n.substr(0, blank);
    prefix = p == "rep" ? "rep " : p == "repe" ? "repz " : "repnz ";
    n = n.substr(blank + 1);
  }
  // string commands: objdump names them without the size letter
  for (const char* s : {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"}) {
    std::string b = s;
    if (n == b || n == b + "b" || n == b + "w" || n == b + "d") return prefix + s;
  }
  if (row.bits & 0x10 && n[0] == 'j') {
    int cc = (row.length == 2 ? op1 : op0) & 15;
    return std::string("j") + kCond[cc];
  }
  if (n.rfind("set", 0) == 0 && op0 == 0x0F) return std::string("set") + kCond[op1 & 15];
  if (n.rfind("cmov", 0) == 0) return std::string("cmov") + kCond[op1 & 15];
  static const std::map<std::string, std::string> alias = {
      {"retn", "ret"},        {"wait", "fwait"},         {"finit", "fninit"},   {"fclex", "fnclex"},
      {"fstsw", "fnstsw"},    {"fstcw", "fnstcw"},       {"fsave", "fnsave"},   {"fstenv", "fnstenv"},
      {"feni", "fneni"},      {"fdisi", "fndisi"},     {"sgdt", "sgdtd"},     {"sidt", "sidtd"},
      {"lgdt", "lgdtd"},      {"lidt", "lidtd"},
      {"pushaw", "pushaw"},   {"pushad", "pusha"},       {"popaw", "popaw"},    {"popad", "popa"},
      {"pushfw", "pushfw"},   {"pushfd", "pushf"},       {"popfw", "popfw"},    {"popfd", "popf"},
      {"iretw", "iretw"},     {"iretd", "iret"},         {"loopd", "loop"},     {"loopw", "addr16 loop"},
      {"loopz", "loope"}, {"loopwz", "addr16 loope"}, {"loopdz", "loope"}, {"loope", "loope"},
      {"loopwe", "addr16 loope"}, {"loopde", "loope"},   {"loopnz", "loopne"},
      {"loopwnz", "addr16 loopne"}, {"loopdnz", "loopne"}, {"loopne", "loopne"},
      {"loopwne", "addr16 loopne"}, {"loopdne", "loopne"}, {"loop", "loop"},
      {"xlatb", "xlat"},      {"int3", "int3"},
      // objdump has no name for D6
      {"salc", "(bad)"},
  };
  auto it = alias.find(n);
  if (it != alias.end()) return it->second;
  // the 16-bit forms of & names carry a w in objdump's names
  if (row.name[0] == '&' && form.size == 2 && (n == "pusha" || n == "popa" || n == "pushf" || n == "popf" ||
                                                n == "iret"))
    return n + "w";
  return n;
}

int KindSizeRule(int k) { return k <= 5 || k == asm386::kRm || k == asm386::kSrcString || k == asm386::kDstString; }

// Sample for operand kind k at position pos, with operand size ds; useMemory
// picks the memory form of a register-or-memory kind.
bool SampleFor(int k, int pos, int ds, bool useMemory, int memVariant, int32_t address, Sample& s,
               bool& compare) {
  using namespace asm386;
  int regA = pos == 0 ? 1 : pos == 1 ? 6 : 3;  // ECX, ESI, EBX by position
  if (ds == 1 && pos == 1) regA = 6 % 8;     // DH
  switch (k) {
    case kGenReg:
    case kGenRegOp: s = Reg(ds, regA); return true;
    case kReg32: s = Reg(4, 2); return true;
    case kAcc: s = Reg(ds, 0); return true;
    case kAx: s = {"AX", "ax"}; return true;
    case kDxPort: s = {"DX", "dx"}; return true;
    case kClCount: s = {"CL", "cl"}; return true;
    case kSt0: s = {"ST", "st"}; return true;
    case kFpuOp: s = {"ST(3)", "st(3)"}; return true;
    case kMmxReg:
    case kMmxReg2: s = {"MM2", "mm2"}; return true;
    case kMmxOnly:
    case kMmxOnly2: s = {"MM5", "mm5"}; return true;
    case kRm: s = useMemory ? Mem(ds, memVariant) : Reg(ds, pos == 0 ? 7 : 5); return true;
    case kRm8: s = useMemory ? Mem(1, memVariant) : Reg(1, 3); return true;
    case kRm16: s = useMemory ? Mem(2, memVariant) : Reg(2, 3); compare = useMemory; return true;
    case kRm32: s = useMemory ? Mem(4, memVariant) : Reg(4, 3); return true;
    case kReg32Rm: s = Reg(4, 7); return true;
    case kMmxRm:
    case kMmxRm2: s = useMemory ? Mem(8, memVariant) : Sample{"MM6", "mm6"}; return true;
    case kJumpRm: s = useMemory ? Mem(4, memVariant) : Reg(4, 2); return true;
    case kAddress: s = Mem(0, memVariant); return true;
    case kFarPtrLoad:
    case kFarPtrJump:
    case kDescriptor: s = Mem(6, memVariant); return true;
    case kBoundPair: s = Mem(8, memVariant); return true;
    case kMem16:
    case kMem16b: s = Mem(2, memVariant); return true;
    case kMem32:
    case kMem32b: s = Mem(4, memVariant); return true;
    case kMem64:
    case kMem64b: s = Mem(8, memVariant); return true;
    case kMem80:
    case kMem80b: s = Mem(10, memVariant); return true;
    case kFpuEnv:
    case kFpuState:
    case kFxState: s = Mem(0, memVariant); return true;
    case kSrcString: s = {std::string(SizeName(ds)) + "[ESI]", "ds:[esi]"}; return true;
    case kDstString: s = {std::string(SizeName(ds)) + "[EDI]", "es:[edi]"}; return true;
    case kXlat: s = {"[EBX+AL]", "ds:[ebx]"}; return true;
    case kImm:
    case kImm2:
    case kImmS8:
    case kImm8:
    case kImm8b: s = {"12", "0x12"}; return true;
    case kImmOne: s = {"1", "1"}; return true;
    case kImm16: s = {"1234", "0x1234"}; return true;
    case kMoffs: s = {std::string(SizeName(ds)) + "[12345678]", "ds:0x12345678"}; return true;
    case kRel8: s = {HexText(uint32_t(address + 0x10)), "0x" + Lower(HexText(uint32_t(address + 0x10)))}; return true;
    case kRel32: s = {HexText(uint32_t(address + 0x2000)), "0x" + Lower(HexText(uint32_t(address + 0x2000)))}; return true;
    case kFarImm: s = {"10:2000", "0x10:0x2000"}; return true;
    case kSegReg: s = {"SS", "ss"}; return true;
    case kSegRegOp: s = {pos == 0 && memVariant % 2 ? "FS" : "DS", memVariant % 2 ? "fs" : "ds"}; return true;
    case kCtrlReg: s = {"CR3", "cr3"}; return true;
    case kDbgReg: s = {"DR7", "dr7"}; return true;
    default: return false;
  }
}

// What objdump printed for one command.
struct Decoded {
  int length = 0;
  std::string mnemonic;
  std::vector<std::string> operands;
};

// "DWORD PTR fs:[ecx-0x8]" -> "fs:[ecx-0x8]"
std::string NormaliseOperand(std::string op) {
  for (const char* size : {"BYTE PTR ", "DWORD PTR ", "WORD PTR ", "FWORD PTR ", "QWORD PTR ", "TBYTE PTR ",
                           "XMMWORD PTR ", "MMWORD PTR "}) {
    if (op.rfind(size, 0) == 0) op = op.substr(std::string(size).size());
  }
  return op == "0x1" ? "1" : op;
}

std::map<int, Decoded> RunObjdump(const std::vector<uint8_t>& blob) {
  std::map<int, Decoded> result;
  TempDir dir;
  const std::string bin = dir / "code.bin", text = dir / "code.txt";
  {
    std::ofstream f(bin, std::ios::binary);
    f.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"objdump", "-D", "-b", "binary", "-m", "i386", "-M", "intel", "--adjust-vma=0x1000",
                        "--insn-width=16", bin.c_str(), nullptr};
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, "objdump", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0)
    waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // "    1000:\t8b c3    \tmov    eax,ebx"
    size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    int address = int(std::strtol(line.c_str(), nullptr, 16));
    size_t tab = line.find('\t', colon + 2);
    std::string bytes = line.substr(colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2);
    Decoded d;
    std::istringstream bs(bytes);
    std::string b;
    while (bs >> b) ++d.length;
    if (tab != std::string::npos) {
      std::string ins = line.substr(tab + 1);
      size_t only = ins.find("(8087 only)");
      if (only != std::string::npos) ins.erase(only, 11);
      while (!ins.empty() && ins.back() == ' ') ins.pop_back();
      // the operands follow the last run of blanks after the mnemonic words
      size_t gap = ins.find("  ");
      std::string ops;
      if (gap != std::string::npos) {
        d.mnemonic = ins.substr(0, gap);
        ops = ins.substr(ins.find_first_not_of(' ', gap));
      } else {
        // "addr16 loop 0x1008", "rep movs a,b", "prefetch BYTE PTR [eax]"
        static const std::set<std::string> words = {"rep", "repz", "repnz", "addr16", "data16", "lock"};
        std::istringstream ws(ins);
        std::string w, mn;
        std::vector<std::string> parts;
        while (ws >> w) parts.push_back(w);
        size_t i = 0;
        while (i < parts.size() && words.count(parts[i])) mn += parts[i++] + " ";
        if (i < parts.size()) mn += parts[i++];
        d.mnemonic = mn;
        for (; i < parts.size(); ++i) ops += (ops.empty() ? "" : " ") + parts[i];
      }
      size_t start = 0;
      while (!ops.empty() && start <= ops.size()) {
        size_t comma = ops.find(',', start);
        if (comma == std::string::npos) comma = ops.size();
        d.operands.push_back(NormaliseOperand(ops.substr(start, comma - start)));
        start = comma + 1;
      }
      // objdump puts a target's symbolic name after the address
      if (!d.operands.empty()) {
        std::string& last = d.operands.back();
        size_t lt = last.find(" <");
        if (lt != std::string::npos) last.resize(lt);
      }
      result[address] = d;
    } else if (!result.empty()) {
      std::prev(result.end())->second.length += d.length;
    }
  }
  return result;
}

// Deliberate differences between what is written and what objdump shows.
bool OperandsExempt(const Line& l) {
  std::string m = l.mnemonic;
  // implicit operands that objdump prints, or written ones it leaves out
  static const std::set<std::string> implicit = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs",
                                                 "rep movs", "rep stos", "rep lods", "rep ins", "rep outs",
                                                 "repz cmps", "repz scas", "repnz cmps", "repnz scas", "xlat"};
  return implicit.count(m) > 0;
}

TEST(Asm386Corpus, ObjdumpDecodesEveryRowAsWritten) {
  auto table = AsmCommandTable();
  std::vector<Line> lines;
  std::vector<uint8_t> blob;
  std::vector<std::string> refused;
  int32_t address = kBase;
  for (size_t r = 0; r < table.size(); ++r) {
    const CommandRow& row = table[r];
    int kinds = 0;
    while (kinds < 3 && row.kinds[kinds] && row.kinds[kinds] < asm386::kImplicit) ++kinds;
    bool hasChoice = false;
    bool sized = false;
    for (int i = 0; i < kinds; ++i) {
      int k = row.kinds[i];
      if (k == asm386::kRm || (k >= asm386::kRm8 && k <= asm386::kRm32) || k == asm386::kMmxRm ||
          k == asm386::kMmxRm2 || k == asm386::kJumpRm)
        hasChoice = true;
      if (KindSizeRule(k)) sized = true;
    }
    for (const NameForm& form : NameForms(row.name)) {
      for (int variant = 0; variant < (hasChoice ? 2 : 1); ++variant) {
        std::vector<int> sizes = {0};
        if (sized) sizes = (row.bits & 0x09) ? std::vector<int>{1, 2, 4} : std::vector<int>{2, 4};
        bool any = false;
        std::string lastMessage, lastText;
        for (int ds : sizes) {
          // a row that fixes the operand size accepts only that one
          if (sized && form.size && row.name[0] == '&' && ds != form.size) continue;
          for (int memVariant = 0; memVariant < (variant ? 8 : 1); ++memVariant) {
            Line l;
            l.row = int(r);
            l.text = form.name;
            l.mnemonic = ExpectedMnemonic(row, form);
            bool ok = true;
            for (int i = 0; i < kinds; ++i) {
              Sample s;
              bool compare = true;
              int dsUsed = ds == 0 ? 4 : ds;
              if (!SampleFor(row.kinds[i], i, dsUsed, variant == 1, memVariant + int(r), address, s, compare)) ok = false;
              l.text += (i ? ", " : " ") + s.text;
              l.operands.push_back(s.shown);
              if (!compare) l.compareOperands = false;
            }
            if (!ok) continue;
            AssembledCommand c;
            std::string message;
            int n = AssembleLine(l.text, address, c, message);
            if (n == 0) {
              lastMessage = message;
              lastText = l.text;
              continue;
            }
            any = true;
            l.address = address;
            l.length = n;
            blob.insert(blob.end(), c.code, c.code + n);
            address += n;
            lines.push_back(l);
          }
        }
        if (!any) refused.push_back(lastText + " -> " + lastMessage);
      }
    }
  }
  for (const std::string& r : refused) ADD_FAILURE() << "not assembled: " << r;

  std::map<int, Decoded> decoded = RunObjdump(blob);
  ASSERT_FALSE(decoded.empty()) << "objdump gave no output";
  int mismatches = 0;
  auto row16 = [&](int r) { return (table[size_t(r)].bits & 0x20) != 0; };
  for (const Line& l : lines) {
    auto it = decoded.find(l.address);
    if (it == decoded.end()) {
      ADD_FAILURE() << l.text << ": no command decoded at 0x" << std::hex << l.address;
      if (++mismatches > 40) break;
      continue;
    }
    const Decoded& d = it->second;
    std::string why;
    if (d.length != l.length) why = "length " + std::to_string(d.length) + " vs " + std::to_string(l.length);
    else if (d.mnemonic != l.mnemonic) why = "mnemonic";
    else if (l.compareOperands && !OperandsExempt(l) && !l.operands.empty()) {
      std::vector<std::string> want = l.operands, got = d.operands;
      if (l.mnemonic == "xchg" || l.mnemonic == "test") {
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
      }
      if (row16(l.row)) {
        // a 16-bit operand without 66h: objdump names the register by its 32-bit name
        for (auto* v : {&want, &got})
          for (auto& o : *v)
            if (o.size() == 2 && (o[1] == 'x' || o[1] == 'i' || o[1] == 'p')) o = "e" + o;
      }
      if (want != got) why = "operands";
    }
    if (!why.empty()) {
      std::string shown;
      for (const auto& o : d.operands) shown += o + " | ";
      std::string expected;
      for (const auto& o : l.operands) expected += o + " | ";
      ADD_FAILURE() << l.text << " (row " << l.row << "): " << why << "; objdump: " << d.mnemonic << " " << shown
                    << " expected: " << l.mnemonic << " " << expected;
      if (++mismatches > 40) break;
    }
  }
  RecordProperty("commands", int(lines.size()));
  EXPECT_GT(lines.size(), 900u);
}

}  // namespace
