// FLOATTOSTR, VAL, STRTOINT and the substring routines against Free Pascal
// on a generated corpus: our compiled script and a Free Pascal program
// print the same rows, which must agree. Fixed seed and a bounded count.
//
// Where the two differ by design, our rules hold and the row is left out
// of the comparison (the edge-case tables check our side):
//  - STRTOINT reads a prefix and stops before a digit once the value passed
//    214748364 (Free Pascal's Val refuses the whole text or wraps); Free
//    Pascal's answer here is its Val of the longest prefix it accepts.
//  - VAL wants a digit in the mantissa and one after "E"; Free Pascal
//    accepts ".", "+." and "1e+" with status 0.
//  - STRTOINT and VAL skip blanks only, not tabs, and know neither "%"
//    (binary) nor "&" (octal): the corpus holds none of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/formatsettings.h"
#include "platform/system/process.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

struct Row {
  std::string oursSetup, oursExpr;  // the String result of our script
  std::string theirs;               // Free Pascal statements ending in the text T
};

class Corpus {
 public:
  explicit Corpus(uint32_t seed) : rng_(seed) {}

  Row Float() {
    std::string lit = Digits(1 + Pick(6)) + "." + Digits(1 + Pick(8));
    if (Pick(2)) lit += "E" + std::string(Pick(2) ? "-" : "") + std::to_string(Pick(25));
    std::string sign = Pick(3) == 0 ? "-" : "";
    if (Pick(4) == 0) {  // a quotient, worked out at run time on both sides
      std::string a = std::to_string(1 + Pick(1000)), b = std::to_string(1 + Pick(97));
      return {"R := " + a + "; R := R / " + b, "FLOATTOSTR(R)", "r := " + a + "; r := r / " + b + "; T := FloatToStr(r)"};
    }
    // Script literals have no exponent: ours reads the text.
    return {"R := STRTOFLOAT('" + sign + lit + "')", "FLOATTOSTR(R)", "r := " + sign + lit + "; T := FloatToStr(r)"};
  }

  // Returns false for a text the two read differently by design.
  bool Val(Row& row) {
    std::string s = Blanks() + Sign();
    std::string mantissa = Digits(Pick(5));
    if (Pick(2)) mantissa += "." + Digits(Pick(5));
    s += mantissa;
    bool expDigits = true;
    if (Pick(3) == 0) {
      std::string digits = Digits(Pick(3));
      expDigits = !digits.empty();
      s += std::string(Pick(2) ? "e" : "E") + Sign() + digits;
    }
    s += Junk();
    bool mantissaDigits = mantissa.find_first_of("0123456789") != std::string::npos;
    row = {"VAL('" + s + "', R, ST)", "INTTOSTR(ST) + ' ' + FLOATTOSTR(R)",
           "val('" + s + "', r, code); if code <> 0 then r := 0; T := IntToStr(code) + ' ' + FloatToStr(r)"};
    // Free Pascal takes a mantissa or an exponent without digits.
    if (!mantissaDigits || !expDigits) return false;
    row.oursSetup += "; IF ST <> 0 THEN R := 0";
    return true;
  }

  bool StrToInt(Row& row) {
    static const char* prefixes[] = {"", "", "$", "x", "X", "0x", "0X"};
    std::string prefix = prefixes[Pick(7)];
    bool hex = !prefix.empty();
    std::string digits;
    const char* set = hex ? "0123456789ABCDEFabcdef" : "0123456789";
    size_t n = Pick(11);
    for (size_t i = 0; i < n; ++i) digits += set[Pick(hex ? 22 : 10)];
    std::string junk = Junk();
    std::string s = Blanks() + Sign() + prefix + digits + junk;
    row = {"", "INTTOSTR(STRTOINT('" + s + "'))", "T := IntToStr(Tolerant('" + s + "'))"};
    // Our reading stops once the value passed 214748364; a digit of the
    // junk still counts.
    if (junk[0] == '5') digits += '5';
    uint64_t v = 0;
    for (char c : digits) {
      if (v > 214748364) return false;
      v = v * (hex ? 16 : 10) + std::stoul(std::string(1, c), nullptr, 16);
    }
    return true;
  }

  Row Substring() {
    std::string src = Pick(4) == 0 ? "L" : "'" + Letters(Pick(10)) + "'";
    std::string a = Index(), b = Index();
    switch (Pick(3)) {
      case 0:
        // Through a variable: Free Pascal takes a one-letter literal for a Char.
        return {"S := " + src, "COPY(S, " + a + ", " + b + ")", "S := " + src + "; T := Copy(S, " + a + ", " + b + ")"};
      case 1:
        return {"S := " + src + "; DELETE(S, " + a + ", " + b + ")", "S",
                "S := " + src + "; Delete(S, " + a + ", " + b + "); T := S"};
      default: {
        std::string sub = Pick(3) == 0 ? "L" : "'" + Letters(Pick(12)) + "'";
        return {"S := " + src + "; INSERT(" + sub + ", S, " + a + ")", "S",
                "S := " + src + "; Insert(" + sub + ", S, " + a + "); T := S"};
      }
    }
  }

 private:
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  std::string Digits(uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += char('0' + Pick(10));
    return s;
  }
  std::string Letters(uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += char('a' + Pick(6));
    return s;
  }
  std::string Blanks() { return std::string(Pick(3) == 0 ? Pick(3) : 0, ' '); }
  std::string Sign() {
    static const char* signs[] = {"", "", "-", "+"};
    return signs[Pick(4)];
  }
  std::string Junk() {
    static const char* junk[] = {"", "", "", " ", "x", ".", "5 "};
    return junk[Pick(7)];
  }
  std::string Index() {
    static const int32_t indexes[] = {-3, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 250, 251, 255, 256, 1000, 2147483647};
    return std::to_string(indexes[Pick(std::size(indexes))]);
  }
  std::mt19937 rng_;
};

TEST(ConversionsAgainstFreePascal, GeneratedCorpusAgrees) {
  std::string fpcPath;
  if (!FindProgram("fpc", fpcPath)) GTEST_SKIP() << "fpc is not installed";
  const FormatSettings saved = CurrentFormatSettings();
  SetFormatSettings(ClassicFormatSettings());

  CompiledScript script;
  ScriptLoader loader;
  Corpus corpus(20261214);
  std::vector<Row> rows;
  int left = 0;
  for (int i = 0; i < 60; ++i) rows.push_back(corpus.Float());
  for (int i = 0; i < 80; ++i) {
    Row r;
    if (corpus.Val(r)) rows.push_back(r);
    else ++left;
  }
  for (int i = 0; i < 80; ++i) {
    Row r;
    if (corpus.StrToInt(r)) rows.push_back(r);
    else ++left;
  }
  for (int i = 0; i < 90; ++i) rows.push_back(corpus.Substring());

  std::ostringstream ours, theirs;
  ours << "VAR RS : ARRAY[0.." << rows.size() << "] OF STRING; S, L : STRING; R : REAL; ST, I : INTEGER;\nBEGIN\n"
       << "  L := ''; FOR I := 1 TO 250 DO L := L + CHR(97 + (I MOD 7));\n";
  theirs << "{$mode objfpc}{$H-}{$Q-}{$R-}\nprogram F;\nuses sysutils;\n"
            "var S, L, T: shortstring; r: extended; code, I: longint; Outf: text;\n"
            "function Tolerant(s: shortstring): longint;\n"
            "var v, code, n: longint;\n"
            "begin\n"
            "  val(s, v, code);\n"
            "  while code <> 0 do begin\n"
            "    n := code - 1; if n >= length(s) then n := length(s) - 1;\n"
            "    if n <= 0 then exit(0);\n"
            "    s := copy(s, 1, n); val(s, v, code);\n"
            "  end;\n"
            "  result := v;\n"
            "end;\n"
            "begin\n"
            "  DefaultFormatSettings.DecimalSeparator := '.';\n"
            "  assign(Outf, '" << script.folder << "/F.txt'); rewrite(Outf);\n"
            "  L := ''; for I := 1 to 250 do L := L + chr(97 + (I mod 7));\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].oursSetup.empty()) ours << "  " << rows[i].oursSetup << ";\n";
    ours << "  RS[" << i << "] := " << rows[i].oursExpr << ";\n";
    theirs << "  " << rows[i].theirs << "; writeln(Outf, '" << i << "=[', T, ']');\n";
  }
  ours << "END.";
  theirs << "  close(Outf);\nend.\n";

  std::string error;
  ASSERT_TRUE(script.Compile(ours.str(), error)) << error;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  const std::string dir = script.folder;
  std::ofstream(dir + "/F.pas") << theirs.str();
  DWORD status = 1;
  ASSERT_TRUE(RunProgramAndWait(fpcPath, {"-v0", "-O1", "-FE" + dir, "-o" + dir + "/F", dir + "/F.pas"}, &status));
  ASSERT_EQ(status, 0u) << theirs.str();
  status = 1;
  ASSERT_TRUE(RunProgramAndWait(dir + "/F", {}, &status));
  ASSERT_EQ(status, 0u);
  std::ifstream out(dir + "/F.txt");

  std::map<size_t, std::string> fpc;
  std::string line;
  while (std::getline(out, line)) {
    size_t eq = line.find("=[");
    if (eq == std::string::npos || line.back() != ']') continue;
    fpc[std::stoul(line.substr(0, eq))] = line.substr(eq + 2, line.size() - eq - 3);
  }
  ASSERT_EQ(fpc.size(), rows.size());
  const uint8_t* results = script.Address("RS");
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint8_t* s = results + 256 * i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 1), s[0]), fpc[i])
        << rows[i].oursSetup << " / " << rows[i].oursExpr;
  }
  EXPECT_LT(left, 60) << "most of the corpus is compared";
  SetFormatSettings(saved);
}

}  // namespace
