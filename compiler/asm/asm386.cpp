/*
 * Assembles one line of 32-bit x86 assembler text into machine code for a given address. A Scanner
 * turns the text into tokens and splices in the resolver's operand text wherever an identifier
 * names a script symbol. LineAssembler reads prefixes, a mnemonic and up to three operands, looks
 * the mnemonic up in an index built once from AsmCommandTable, and takes the first row whose
 * operand kinds accept the operands. Encode lays out prefixes, opcode, ModRM, SIB, displacement,
 * immediates and relative offset; a short jump that cannot reach its target sends matching round
 * again without the 8-bit form. Every error throws AsmError, which AssembleLine turns into a
 * message and a zero length.
 */
#include "compiler/asm/asm386.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/asm/asm386table.h"

namespace asm386 {
namespace {

// ---------------------------------------------------------------- errors

// A failure anywhere in the line ends it; the text is the user's message.
struct AsmError {
  // AssembleLine passes on at most the first 255 characters of this text.
  std::string text;
};

// Throws rather than returns, so any check deep in scanning, matching or encoding ends the whole
// line at once; only AssembleLine catches it.
[[noreturn]] void Fail(const char* text) { throw AsmError{text}; }

// ---------------------------------------------------------------- tokens

enum class Tk : uint8_t {
  // Sym tokens carry one character code or one of the two-character operator codes below; Reserved
  // words are known but accepted by no operand form.
  End, Reg8, Reg16, Reg32, Seg, Fpu, Mmx, Cr, Dr, Size, JumpMod, Local, Arg, Prefix,
  Const, Int, DecInt, Float, Name, Reserved, Sym
};

// Starting at 256 keeps the two-character operators apart from any single character, whose code in
// Token::value is at most 255.
enum : int { kOrOr = 256, kAndAnd, kEqEq, kNotEq, kLessEq, kGreaterEq, kShl, kShr };
// REPZ and REPNZ share the values of REPE and REPNE, so both spellings build the same lookup key
// in Run.
enum : int { kRep = 1, kRepe, kRepne, kLock };

struct Token {
  Tk kind = Tk::End;
  int32_t value = 0;
  // Up to 16 upper-cased characters; the zero-initialised 17th byte ends the text.
  char name[17] = {};
  int nameLength = 0;  // may exceed 16: the name is then cut and refused as a mnemonic
};

struct Keyword {
  Tk kind;
  int value;
};

// Built on the first call and never freed; every key is upper case, so Identifier upper-cases a
// word before looking it up.
const std::unordered_map<std::string_view, Keyword>& Keywords() {
  static const auto* table = [] {
    auto* m = new std::unordered_map<std::string_view, Keyword>;
    // Each name's value is its place in its list: AL is 0 and BH is 7, and the ninth name of each
    // nine-name list gets 8, which Identifier reads as a placeholder.
    auto regs = [&](std::initializer_list<const char*> names, Tk kind) {
      int i = 0;
      for (const char* n : names) (*m)[n] = {kind, i++};
    };
    regs({"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH", "R8"}, Tk::Reg8);
    regs({"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI", "R16"}, Tk::Reg16);
    regs({"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI", "R32"}, Tk::Reg32);
    regs({"ES", "CS", "SS", "DS", "FS", "GS"}, Tk::Seg);
    regs({"ST0", "ST1", "ST2", "ST3", "ST4", "ST5", "ST6", "ST7", "FPU"}, Tk::Fpu);
    regs({"MM0", "MM1", "MM2", "MM3", "MM4", "MM5", "MM6", "MM7", "MMX"}, Tk::Mmx);
    regs({"CR0", "CR1", "CR2", "CR3", "CR4", "CR5", "CR6", "CR7", "CRX"}, Tk::Cr);
    regs({"DR0", "DR1", "DR2", "DR3", "DR4", "DR5", "DR6", "DR7", "DRX"}, Tk::Dr);
    (*m)["BYTE"] = {Tk::Size, 1};
    (*m)["WORD"] = {Tk::Size, 2};
    (*m)["DWORD"] = {Tk::Size, 4};
    (*m)["FWORD"] = {Tk::Size, 6};
    (*m)["QWORD"] = {Tk::Size, 8};
    (*m)["TBYTE"] = {Tk::Size, 10};
    (*m)["SHORT"] = {Tk::JumpMod, kShort};
    (*m)["LONG"] = {Tk::JumpMod, kLong};
    (*m)["NEAR"] = {Tk::JumpMod, kNear};
    (*m)["FAR"] = {Tk::JumpMod, kFar};
    (*m)["REP"] = {Tk::Prefix, kRep};
    (*m)["REPE"] = {Tk::Prefix, kRepe};
    (*m)["REPZ"] = {Tk::Prefix, kRepe};
    (*m)["REPNE"] = {Tk::Prefix, kRepne};
    (*m)["REPNZ"] = {Tk::Prefix, kRepne};
    (*m)["LOCK"] = {Tk::Prefix, kLock};
    (*m)["CONST"] = {Tk::Const, 0};
    (*m)["OFFSET"] = {Tk::Const, 0};
    // Reserved words get a kind that no operand parser accepts, and they are never offered to the
    // resolver, so they cannot name script symbols.
    for (const char* r : {"PTR", "EIP", "SIGNED", "UNSIGNED", "CHAR", "FLOAT", "DOUBLE", "FLOAT10",
                          "STRING", "UNICODE", "MSG"}) {
      (*m)[r] = {Tk::Reserved, 0};
    }
    return m;
  }();
  return *table;
}

// '_' and '@' count as letters, so an identifier may begin with either.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c); }
// Returns -1 for anything but a hex digit, which ends the digit loops in Number.
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
// ASCII only; other bytes pass through unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Reads the line; an identifier that names a script symbol is replaced by the
// resolver's operand text, and reading goes on in that text and the rest.
class Scanner {
 public:
  // The resolver is held by reference and so has to outlive the scanner.
  Scanner(std::string_view text, const AsmSymbolResolver& resolver) : src_(text), resolver_(resolver) {}

  // In mnemonic mode unknown words come back as Name tokens instead of going to the resolver. A
  // ';' ends the line just as its end does, giving an End token.
  Token ScanAsmToken(bool mnemonicMode) {
    SkipBlanks();
    Token t;
    if (AtEnd() || Peek() == ';') return t;
    char c = Peek();
    if (IsLetter(c)) return Identifier(mnemonicMode);
    if (IsDigit(c)) return Number();
    if (c == '\'') return CharConstant();
    // A point followed by a digit or an exponent letter, as in .5, starts a floating constant.
    if (c == '.' && (IsDigit(Peek(1)) || Upper(Peek(1)) == 'E')) return Fraction();
    t.kind = Tk::Sym;
    ++pos_;
    char d = Peek();
    static const struct { char a, b; int sym; } kPairs[] = {
        {'|', '|', kOrOr}, {'&', '&', kAndAnd}, {'=', '=', kEqEq}, {'!', '=', kNotEq},
        {'<', '=', kLessEq}, {'>', '=', kGreaterEq}, {'<', '<', kShl}, {'>', '>', kShr}};
    // Two-character operators are tried before the single character, so '<<' is one kShl token
    // rather than two '<'.
    for (const auto& p : kPairs) {
      if (c == p.a && d == p.b) {
        ++pos_;
        t.value = p.sym;
        return t;
      }
    }
    if (c == '<' && d == '&') Fail("Syntax error");
    // Taken as unsigned so characters above 127 keep positive codes.
    t.value = static_cast<unsigned char>(c);
    if (c == ']') {
      // "][" joins two bracketed parts: [EAX][EBX] is [EAX+EBX]
      size_t save = pos_;
      SkipBlanks();
      if (Peek() == '[') {
        ++pos_;
        t.value = '+';
      } else {
        pos_ = save;
      }
    }
    return t;
  }

 private:
  bool AtEnd() const { return pos_ >= src_.size(); }
  char Peek(size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
  void SkipBlanks() {
    while (!AtEnd() && (src_[pos_] == ' ' || src_[pos_] == '\t')) ++pos_;
  }

  Token Identifier(bool mnemonicMode) {
    size_t start = pos_;
    while (!AtEnd() && IsIdentChar(src_[pos_])) ++pos_;
    size_t length = pos_ - start;
    // The upper-cased copy below has room for 255 characters.
    if (length > 255) Fail("Too long identifier");
    char up[256];
    for (size_t i = 0; i < length; ++i) up[i] = Upper(src_[start + i]);
    std::string_view word(up, length);
    Token t;

    // Bare ST is ST(0), because a Token's value starts at 0; ST(n) takes n from 0 to 7 as read by
    // Number, so ST(7) gives 7.
    if (word == "ST") {
      if (Peek() != '(') {
        t.kind = Tk::Fpu;
        return t;
      }
      ++pos_;
      SkipBlanks();
      if (!IsDigit(Peek())) Fail("FPU registers have indexes 0 to 7");
      Token n = Number();
      if ((n.kind != Tk::Int && n.kind != Tk::DecInt) || n.value < 0 || n.value > 7)
        Fail("FPU registers have indexes 0 to 7");
      SkipBlanks();
      if (Peek() != ')') Fail("Closing parenthesis expected");
      ++pos_;
      t.kind = Tk::Fpu;
      t.value = n.value;
      return t;
    }
    // LOCAL.n and ARG.n count in decimal; the cap 0x1FFFFFFF keeps 4*n+4 within 32 bits in
    // ParseAddress (4*0x1FFFFFFF+4 is 0x80000000). Without a point the word is looked up like any
    // other.
    if ((word == "LOCAL" || word == "ARG") && Peek() == '.') {
      ++pos_;
      SkipBlanks();
      if (!IsDigit(Peek())) Fail("Integer number expected");
      uint64_t n = 0;
      while (IsDigit(Peek())) {
        n = n * 10 + uint64_t(src_[pos_++] - '0');
        if (n > 0x1FFFFFFF) Fail("Constant does not fit into operand");
      }
      t.kind = word == "LOCAL" ? Tk::Local : Tk::Arg;
      t.value = int32_t(n);
      return t;
    }
    auto it = Keywords().find(word);
    std::string text;
    if (it != Keywords().end()) {
      // A script symbol named as a register: the placeholders of the table
      // (R8, R16, R32, FPU, MMX, CRX, DRX, CONST, OFFSET) mean nothing
      // written, so the name is the symbol; a real register's name would
      // be read as either, so it is refused.
      const Keyword k = it->second;
      // Only register names and the placeholders, CONST and OFFSET included, are ever offered to
      // the resolver; size, jump, prefix and reserved words always keep their meaning.
      const bool registerName = k.kind == Tk::Reg8 || k.kind == Tk::Reg16 || k.kind == Tk::Reg32 ||
                                k.kind == Tk::Seg || k.kind == Tk::Fpu || k.kind == Tk::Mmx || k.kind == Tk::Cr ||
                                k.kind == Tk::Dr;
      const bool placeholder = k.kind == Tk::Const || (registerName && k.kind != Tk::Seg && k.value == 8);
      // (Only as written: the resolver's own operand texts use CONST.)
      const bool symbol = !mnemonicMode && start >= resolvedEnd_ && (registerName || placeholder) && resolver_ &&
                          resolutions_ < 16 && resolver_(src_.substr(start, length), text);
      // A real register name that the resolver also knows is refused, not silently taken as
      // either.
      if (symbol && !placeholder) Fail("Register name used for a script symbol");
      if (!symbol) {
        t.kind = k.kind;
        t.value = k.value;
        // A size word swallows a following PTR.
        if (t.kind == Tk::Size) SkipPtr();
        return t;
      }
    } else if (mnemonicMode) {
      t.kind = Tk::Name;
      t.nameLength = int(length);
      std::memcpy(t.name, up, length < 16 ? length : 16);
      return t;
    } else if (resolutions_ >= 16 || !resolver_ || !resolver_(src_.substr(start, length), text)) {
      Fail("Unknown identifier");
    }
    // The new source is the resolver's text followed by the unread rest of the line. rest is
    // copied first because src_ may still view owned_ from an earlier replacement, which the
    // assignment below overwrites.
    ++resolutions_;
    std::string rest(src_.substr(pos_));
    // Keyword-table names before this point came from the resolver, and the keyword branch above
    // takes them as written.
    resolvedEnd_ = text.size();
    owned_ = std::move(text);
    owned_ += rest;
    src_ = owned_;
    pos_ = 0;
    // Rescanning returns the first token of the inserted text, or of the rest when that text is
    // empty.
    return ScanAsmToken(false);
  }

  // "DWORD PTR": the PTR is part of the size
  void SkipPtr() {
    // Restores the position when the next word is not PTR, so DWORD [EAX] works as well as DWORD
    // PTR [EAX].
    size_t save = pos_;
    SkipBlanks();
    size_t start = pos_;
    while (!AtEnd() && IsIdentChar(src_[pos_])) ++pos_;
    if (pos_ - start == 3 && Upper(src_[start]) == 'P' && Upper(src_[start + 1]) == 'T' &&
        Upper(src_[start + 2]) == 'R')
      return;
    pos_ = save;
  }

  // Each digit is checked against 32 bits, and the value is stored as its bit pattern, so
  // 0xFFFFFFFF becomes -1.
  Token Number() {
    Token t;
    t.kind = Tk::Int;
    uint64_t value = 0;
    auto add = [&](int base, int digit) {
      value = value * uint64_t(base) + uint64_t(digit);
      if (value > 0xFFFFFFFFull) Fail("Constant does not fit into operand");
    };
    // The 0x form needs at least one hex digit after it and refuses an h suffix or a point.
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      pos_ += 2;
      if (HexDigit(Peek()) < 0) Fail("Hexadecimal digits after 0x... expected");
      while (HexDigit(Peek()) >= 0) add(16, HexDigit(src_[pos_++]));
      if (Peek() == 'h' || Peek() == 'H') Fail("Please don't mix 0xXXXX and XXXXh forms");
      if (Peek() == '.') Fail("Not a decimal number");
      t.value = int32_t(uint32_t(value));
      return t;
    }
    // Without 0x the digits are hexadecimal unless a point follows: 10 and 10h are both 16, 10. is
    // decimal 10 as a DecInt, 12.5 goes on as a Float, and 1A. is refused.
    size_t start = pos_;
    bool decimalOnly = true;
    while (HexDigit(Peek()) >= 0) {
      if (!IsDigit(Peek())) decimalOnly = false;
      ++pos_;
    }
    std::string_view digits = src_.substr(start, pos_ - start);
    if (Peek() == 'h' || Peek() == 'H') {
      ++pos_;
    } else if (Peek() == '.') {
      if (!decimalOnly) Fail("Not a decimal number");
      char after = Peek(1);
      if (IsDigit(after) || Upper(after) == 'E') return Fraction();
      ++pos_;
      for (char c : digits) add(10, c - '0');
      t.kind = Tk::DecInt;
      t.value = int32_t(uint32_t(value));
      return t;
    }
    // Digits are added up only once the suffix has chosen the base, so the loop above only
    // measures them.
    for (char c : digits) add(16, HexDigit(c));
    t.value = int32_t(uint32_t(value));
    return t;
  }

  // The rest of a floating constant from its point on; its value is never used.
  Token Fraction() {
    ++pos_;  // the point
    while (IsDigit(Peek())) ++pos_;
    if (Upper(Peek()) == 'E') {
      ++pos_;
      if (Peek() == '-') ++pos_;
      if (!IsDigit(Peek())) Fail("Invalid exponent");
      while (IsDigit(Peek())) ++pos_;
    }
    Token t;
    t.kind = Tk::Float;
    return t;
  }

  // One character between quotes; a backslash makes the next character literal, so '\'' gives 39
  // and '\n' gives the code of n.
  Token CharConstant() {
    ++pos_;
    if (AtEnd()) Fail("Unterminated character constant");
    char c = src_[pos_];
    if (c == '\'') Fail("Empty character constant");
    if (c == '\\') {
      ++pos_;
      if (AtEnd()) Fail("Unterminated character constant");
      c = src_[pos_];
    }
    ++pos_;
    if (Peek() != '\'' || AtEnd()) Fail("Unterminated character constant");
    ++pos_;
    Token t;
    t.kind = Tk::Int;
    t.value = static_cast<unsigned char>(c);
    return t;
  }

  // Either the caller's text or owned_ after a replacement.
  std::string_view src_;
  size_t pos_ = 0;
  std::string owned_;
  size_t resolvedEnd_ = 0;  // src_ up to here is a resolver's operand text
  // Replacements made so far on this line, capped at 16.
  int resolutions_ = 0;
  const AsmSymbolResolver& resolver_;
};

// ---------------------------------------------------------------- table index

struct Candidate {
  // One reading of a mnemonic: a table row plus the operand size (0 when the operands decide) and
  // the address size its name implies.
  uint16_t row;
  uint8_t datasize;
  uint8_t addressSize;
};

struct NameEntry {
  std::vector<Candidate> rows;
  // Smallest and largest count of written operands over the rows, starting at 3 and 0 so the first
  // row sets both; Run uses them for its too-few and too-many messages.
  int fewest = 3;
  int most = 0;
};

// Counts leading operand kinds up to the first 0 or implicit one, at most three.
int WrittenKinds(const CommandRow& r) {
  int n = 0;
  while (n < 3 && r.kinds[n] != 0 && r.kinds[n] < kImplicit) ++n;
  return n;
}

const std::unordered_map<std::string, NameEntry>& NameIndex() {
  // Built once from the command table. Rows are appended in table order, so a name's candidates
  // are tried in that order and the first that fits wins.
  static const auto* index = [] {
    auto* m = new std::unordered_map<std::string, NameEntry>;
    auto table = AsmCommandTable();
    auto add = [&](const std::string& name, size_t row, int ds, int as) {
      NameEntry& e = (*m)[name];
      e.rows.push_back({uint16_t(row), uint8_t(ds), uint8_t(as)});
      int n = WrittenKinds(table[row]);
      if (n < e.fewest) e.fewest = n;
      if (n > e.most) e.most = n;
    };
    for (size_t i = 0; i < table.size(); ++i) {
      std::string_view name = table[i].name;
      // Names starting with '&' vary the operand size, those with '$' the address size. Before any
      // colon a '*' marks where W or D goes, so "AB*C" yields ABC, ABWC and ABDC; the part after
      // the colon names a 32-bit form.
      if (name[0] == '&' || name[0] == '$') {
        bool operandSize = name[0] == '&';
        // For '&' names the size is the operand size with 32-bit addressing; for '$' names it is
        // the address size and the operands decide the data size.
        auto put = [&](const std::string& n, int size) {
          if (operandSize) add(n, i, size, 4);
          else add(n, i, 0, size);
        };
        std::string_view body = name.substr(1);
        size_t colon = body.find(':');
        std::string_view first = body.substr(0, colon);
        size_t star = first.find('*');
        if (star != std::string_view::npos) {
          std::string head(first.substr(0, star)), tail(first.substr(star + 1));
          // LOOP without a suffix counts in ECX like the rest of 32-bit code;
          // only LOOPW names CX.
          put(head + tail, operandSize ? 2 : 4);
          put(head + "W" + tail, 2);
          put(head + "D" + tail, 4);
        } else {
          // Without a '*' the name before the colon is the 16-bit form, so "&A:B" gives A with
          // size 2 and B with size 4.
          put(std::string(first), 2);
        }
        if (colon != std::string_view::npos) put(std::string(body.substr(colon + 1)), 4);
      } else {
        // Other names are comma-separated synonyms, all with the size left to the operands and
        // 32-bit addressing.
        size_t start = 0;
        while (start <= name.size()) {
          size_t comma = name.find(',', start);
          if (comma == std::string_view::npos) comma = name.size();
          add(std::string(name.substr(start, comma - start)), i, 0, 4);
          start = comma + 1;
        }
      }
    }
    return m;
  }();
  return *index;
}

// ---------------------------------------------------------------- the line

// Why a row refused the operands, in the order the message is chosen.
constexpr uint8_t kObjJump = 1, kObjNumber = 2, kObjKind = 4, kObjSize = 8, kObjDiffSize = 16,
                  kObjSegment = 32, kObjRange = 64;

// Register numbers as the Keywords table gives them, EAX 0 to EDI 7 and ES 0 to GS 5; they are
// also the values written into ModRM and SIB fields.
constexpr int kEsp = 4, kEbp = 5, kEsi = 6, kEdi = 7, kEbx = 3;
constexpr int kSegEs = 0, kSegCs = 1, kSegSs = 2, kSegDs = 3;

// Sizes fixed while matching one row; 0 means no operand has set it yet.
struct MatchState {
  int datasize;
  int addressSize;
};

// Rows with bit 0x01 or 0x08 accept byte operands in SizeRule and get their size bit set by
// Encode.
bool IsWRow(const CommandRow& r) { return (r.bits & 0x09) != 0; }
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

class LineAssembler {
 public:
  LineAssembler(std::string_view text, int32_t address, const AsmSymbolResolver& resolver)
      : scanner_(text, resolver), address_(address) {}

  // Returns the code length, or 0 with no message for an empty or comment-only line.
  int Run(AssembledCommand& out) {
    Advance(true);
    if (tok_.kind == Tk::End) return 0;
    int rep = 0;
    bool lock = false;
    // Any number of prefixes in any order, but at most one LOCK and one of the REP family.
    while (tok_.kind == Tk::Prefix) {
      if (tok_.value == kLock) {
        if (lock) Fail("Duplicated LOCK prefix");
        lock = true;
      } else {
        if (rep) Fail("Duplicated REP prefix");
        rep = tok_.value;
      }
      Advance(true);
    }
    if (tok_.kind != Tk::Name || tok_.nameLength > 16) Fail("Command mnemonic expected");
    mnemonic_.assign(tok_.name, size_t(tok_.nameLength));
    // A REP-type prefix becomes part of the lookup key, so REPZ CMPSB is looked up under "REPE
    // CMPSB".
    std::string key = rep == kRep ? "REP " : rep == kRepe ? "REPE " : rep == kRepne ? "REPNE " : "";
    key += mnemonic_;
    // Operands are scanned in operand mode, where unknown words go to the resolver.
    Advance(false);
    if (tok_.kind != Tk::End) {
      for (;;) {
        if (count_ == 3) Fail("Extra input after operand");
        ops_[count_++] = ParseAsmOperand();
        if (!IsSym(',')) break;
        Advance(false);
      }
      if (tok_.kind != Tk::End) Fail("Extra input after operand");
    }
    lock_ = lock;
    repForm_ = rep != 0;

    auto found = NameIndex().find(key);
    if (found == NameIndex().end()) Fail("Unrecognized command");
    const NameEntry& entry = found->second;
    auto table = AsmCommandTable();
    // Attempt 0 may pick an 8-bit relative form; if Encode finds its target out of reach without
    // SHORT or LONG written, attempt 1 matches again with those forms refused and lands on a
    // 32-bit row.
    for (int attempt = 0; attempt < 2; ++attempt) {
      uint8_t lastObjections = 0;
      const Candidate* chosen = nullptr;
      MatchState state{};
      for (const Candidate& c : entry.rows) {
        const CommandRow& row = table[c.row];
        state = {c.datasize, c.addressSize};
        // Bit 0x20 fixes a 16-bit size that needs no 0x66 prefix, which Encode then leaves out.
        if (row.bits & 0x20) state.datasize = 2;
        // Rebuilt for every candidate because CheckRow writes the sizes it fixes into it.
        uint8_t obj = CheckRow(row, state, attempt);
        if (obj == 0) {
          chosen = &c;
          break;
        }
        lastObjections = obj;
      }
      // The operand count against the range of all rows is checked first; with several rows only a
      // general message is given, and with one row its objections are reported in the order of
      // their bits, a range error last.
      if (!chosen) {
        if (count_ < entry.fewest) Fail("Too few operands");
        if (count_ > entry.most) Fail("Too many operands");
        if (entry.rows.size() > 1) Fail("Command does not support given operands");
        if (lastObjections & kObjJump) Fail("Invalid jump size modifier");
        if (lastObjections & kObjNumber) Fail("Wrong number of operands");
        if (lastObjections & kObjKind) Fail("Command does not support given operands");
        if (lastObjections & kObjSize) Fail("Bad operand size");
        if (lastObjections & kObjDiffSize) Fail("Different size of operands");
        if (lastObjections & kObjSegment) Fail("Invalid segment register");
        Fail("Constant out of expected range");
      }
      if (Encode(table[chosen->row], state, attempt, out)) return out.length;
    }
    JumpOutOfRange();
  }

 private:
  void Advance(bool mnemonicMode) { tok_ = scanner_.ScanAsmToken(mnemonicMode); }
  bool IsSym(int c) const { return tok_.kind == Tk::Sym && tok_.value == c; }

  [[noreturn]] void JumpOutOfRange() {
    throw AsmError{"Relative jump out of range, use " + mnemonic_ + " LONG form"};
  }

  // ---------------------------------------------------------------- operands

  AsmOperand ParseAsmOperand() {
    AsmOperand op;
    uint8_t mods = 0;
    // Jump modifiers may be repeated and mixed; conflicting pairs are refused, and any set without
    // FAR gains NEAR, so SHORT becomes SHORT plus NEAR.
    while (tok_.kind == Tk::JumpMod) {
      mods |= uint8_t(tok_.value);
      Advance(false);
    }
    if (mods) {
      if ((mods & (kShort | kLong)) == (kShort | kLong) || (mods & (kNear | kFar)) == (kNear | kFar) ||
          (mods & (kShort | kFar)) == (kShort | kFar))
        Fail("Invalid combination of jump address modifiers");
      if (!(mods & kFar)) mods |= kNear;
    }
    op.jumpModifiers = mods;
    // Register operands take their number from the token, 8 for a placeholder, and refuse jump
    // modifiers.
    auto registerOperand = [&](OperandKind kind, uint8_t size) {
      if (mods) Fail("Jump address modifier is not allowed");
      op.kind = kind;
      op.size = size;
      op.index = int8_t(tok_.value);
      Advance(false);
      return op;
    };
    switch (tok_.kind) {
      case Tk::Reg8: return registerOperand(OperandKind::Register, 1);
      case Tk::Reg16: return registerOperand(OperandKind::Register, 2);
      case Tk::Reg32: return registerOperand(OperandKind::Register, 4);
      case Tk::Fpu: return registerOperand(OperandKind::Fpu, 0);
      case Tk::Mmx: return registerOperand(OperandKind::Mmx, 0);
      case Tk::Cr: return registerOperand(OperandKind::Control, 0);
      case Tk::Dr: return registerOperand(OperandKind::Debug, 0);
      case Tk::Float: Fail("Floating-point numbers are not allowed in command");
      case Tk::Sym:
        // A sign applies only to an integer right after it; negation is done in unsigned
        // arithmetic, so -0x80000000 wraps instead of overflowing.
        if (tok_.value == '-' || tok_.value == '+') {
          bool negative = tok_.value == '-';
          Advance(false);
          if (!IsInteger()) Fail("Integer number expected");
          op.kind = OperandKind::Immediate;
          op.unspecified = tok_.kind == Tk::Const;
          op.offset = negative ? int32_t(0u - uint32_t(tok_.value)) : tok_.value;
          Advance(false);
          return op;
        }
        if (tok_.value == '[') return ParseMemory(op, kNone);
        Fail("Unrecognized operand");
      case Tk::Int:
      case Tk::DecInt:
      case Tk::Const: {
        op.kind = OperandKind::Immediate;
        op.unspecified = tok_.kind == Tk::Const;
        op.offset = tok_.value;
        Advance(false);
        // Integer, colon, integer is a far address: 0x10:0x2000 gives segment 16 and offset
        // 0x2000.
        if (IsSym(':')) {
          Advance(false);
          if (!IsInteger()) Fail("Integer address expected");
          op.kind = OperandKind::FarAddress;
          op.segment = op.offset;
          op.offset = tok_.value;
          op.unspecified = op.unspecified || tok_.kind == Tk::Const;
          Advance(false);
        }
        return op;
      }
      // A segment register followed by a colon is an override that starts a memory operand; alone
      // it is a segment operand.
      case Tk::Seg: {
        int seg = tok_.value;
        Advance(false);
        if (IsSym(':')) {
          Advance(false);
          return ParseMemory(op, seg);
        }
        if (mods) Fail("Jump address modifier is not allowed");
        op.kind = OperandKind::Segment;
        op.index = int8_t(seg);
        return op;
      }
      case Tk::Size: return ParseMemory(op, kNone);
      default: Fail("Unrecognized operand");
    }
  }

  bool IsInteger() const { return tok_.kind == Tk::Int || tok_.kind == Tk::DecInt || tok_.kind == Tk::Const; }

  // Size, segment override and the bracket group may come in any order, each once; [EAX][EBX]
  // counts as one group because the scanner turns ][ into +.
  AsmOperand ParseMemory(AsmOperand op, int segment) {
    bool bracket = false;
    op.segment = segment;
    for (;;) {
      if (tok_.kind == Tk::Size) {
        if (op.size) Fail("Duplicated size modifier");
        op.size = uint8_t(tok_.value);
        Advance(false);
      } else if (tok_.kind == Tk::Seg) {
        if (op.segment != kNone) Fail("Duplicated segment register");
        op.segment = tok_.value;
        Advance(false);
        if (!IsSym(':')) Fail("Semicolon expected");
        Advance(false);
      } else if (IsSym('[')) {
        if (bracket) Fail("Only one opening bracket allowed");
        bracket = true;
        Advance(false);
        ParseAddress(op);
      } else {
        break;
      }
    }
    if (!bracket) Fail("Address expression requires brackets");
    return op;
  }

  // Allows 1 to 5, 8 and 9; 3, 5 and 9 stand for a register used as both base and index, as
  // ParseAddress splits them.
  static void CheckScale(int32_t s) {
    if (s < 1 || s == 6 || s == 7 || s > 9) Fail("Invalid scale");
  }

  // The expression between the brackets, up to and including "]".
  void ParseAddress(AsmOperand& op) {
    // Per-register sum of multipliers, with slot 8 for the placeholder register: EAX+EAX*2 gives
    // counts[0] = 3.
    int counts[9] = {};
    bool al = false;
    bool first = true;
    uint32_t offset = 0;
    for (;;) {
      bool negative = false;
      // Terms are joined by + or -; only the first may come without a sign, and ] after a term
      // ends the expression.
      if (IsSym('+') || IsSym('-')) {
        negative = IsSym('-');
        Advance(false);
      } else if (!first) {
        if (IsSym(']')) {
          Advance(false);
          break;
        }
        Fail("Syntax error");
      }
      first = false;
      switch (tok_.kind) {
        case Tk::Reg32: {
          if (negative) Fail("Unable to subtract register");
          int reg = tok_.value;
          int32_t scale = 1;
          Advance(false);
          if (IsSym('*')) {
            Advance(false);
            // A scale must be a literal number, not a symbol.
            if (tok_.kind == Tk::Const) Fail("Undefined scale is not allowed");
            if (tok_.kind != Tk::Int && tok_.kind != Tk::DecInt) Fail("Syntax error");
            scale = tok_.value;
            CheckScale(scale);
            Advance(false);
          }
          counts[reg] += scale;
          break;
        }
        case Tk::Reg16: Fail("Sorry, 16-bit addressing is not supported");
        case Tk::Reg8:
          // AL, register 0, is the only byte register allowed, and only in the table-lookup
          // operand [EBX+AL].
          if (tok_.value != 0) Fail("Invalid address");
          if (negative) Fail("Unable to subtract register");
          if (al) Fail("Too many registers");
          al = true;
          Advance(false);
          break;
        case Tk::Int:
        case Tk::DecInt: {
          int32_t v = tok_.value;
          Advance(false);
          if (IsSym('*')) {
            Advance(false);
            if (tok_.kind == Tk::Reg16) Fail("Sorry, 16-bit addressing is not supported");
            if (tok_.kind != Tk::Reg32) Fail("Syntax error");
            if (negative) Fail("Unable to subtract register");
            CheckScale(v);
            counts[tok_.value] += v;
            Advance(false);
          } else {
            // Offsets add modulo 2^32, so [EAX-4] keeps 0xFFFFFFFC, which reads back as -4.
            offset += negative ? 0u - uint32_t(v) : uint32_t(v);
          }
          break;
        }
        case Tk::Const:
          // A CONST term adds nothing to the offset but marks the operand unspecified, which skips
          // range checks and keeps a zero offset from dropping its displacement in EncodeMemory.
          op.unspecified = true;
          Advance(false);
          if (IsSym('*')) Fail("Undefined scale is not allowed");
          break;
        case Tk::Local:
        case Tk::Arg:
          if (negative) Fail("Unable to subtract register");
          // LOCAL.n is [EBP-4n] and ARG.n is [EBP+4n+4]: LOCAL.2 gives EBP-8 and ARG.1 gives
          // EBP+8.
          counts[kEbp] += 1;
          offset += tok_.kind == Tk::Local ? 0u - 4u * uint32_t(tok_.value) : 4u * uint32_t(tok_.value) + 4u;
          Advance(false);
          break;
        case Tk::Float: Fail("Floating-point numbers are not allowed in command");
        default: Fail("Syntax error");
      }
    }
    // Registers are taken in number order, so the lower one becomes base: [EBX+EAX] is base EAX,
    // index EBX, scale 1. A count of 3, 5 or 9 uses one register twice (EAX*3 is base EAX, index
    // EAX, scale 2); counts such as 6 are refused.
    int base = kNone, index = kNone, scale = 0;
    for (int r = 0; r < 9; ++r) {
      int c = counts[r];
      if (c == 0) continue;
      if (c == 3 || c == 5 || c == 9) {
        if (index != kNone) Fail("Only one register may be scaled");
        if (base != kNone) Fail("Too many registers");
        base = index = r;
        scale = c - 1;
      } else if (c == 2 || c == 4 || c == 8) {
        if (index != kNone) Fail("Only one register may be scaled");
        index = r;
        scale = c;
      } else if (c == 1) {
        if (base == kNone) {
          base = r;
        } else if (index == kNone) {
          index = r;
          scale = 1;
        } else {
          Fail("Too many registers");
        }
      } else {
        Fail("Invalid scale");
      }
    }
    op.offset = int32_t(offset);
    if (al) {
      // The table-lookup form must be exactly [EBX+AL], with no other register, offset or CONST.
      if (base != kEbx || index != kNone || offset != 0 || op.unspecified) Fail("Invalid address");
      op.kind = OperandKind::Xlat;
      return;
    }
    op.kind = OperandKind::Memory;
    op.base = int8_t(base);
    op.index = int8_t(index);
    op.scale = uint8_t(scale);
  }

  // ---------------------------------------------------------------- matching

  static uint8_t SizeRule(int size, const CommandRow& row, MatchState& st) {
    // Size 0 matches anything; the first nonzero size fixes st.datasize and later ones must equal
    // it. A byte needs a row that IsWRow accepts, and sizes other than 1, 2 and 4 never match
    // here.
    if (size == 1 && !IsWRow(row)) return kObjSize;
    if (size != 0 && size != 1 && size != 2 && size != 4) return kObjSize;
    if (st.datasize == 0) st.datasize = size;
    else if (size != 0 && size != st.datasize) return kObjDiffSize;
    return 0;
  }

  uint8_t CheckRow(const CommandRow& row, MatchState& st, int attempt) const {
    // Operand kinds stop at the first 0 or implicit entry; given operands beyond them, or kinds
    // left without an operand, add kObjNumber. Objections of all operands are ORed, so one row can
    // report several reasons.
    uint8_t obj = 0;
    for (int i = 0; i < 3; ++i) {
      int k = row.kinds[i];
      if (k == 0 || k >= kImplicit) {
        if (i < count_) obj |= kObjNumber;
        break;
      }
      if (i >= count_) {
        obj |= kObjNumber;
        break;
      }
      obj |= CheckKind(k, ops_[i], row, st, attempt);
    }
    return obj;
  }

  static bool IsExact(const AsmOperand& op, int reg) {
    // String operands must be written exactly as [ESI] or [EDI], with no index, offset or CONST.
    return op.kind == OperandKind::Memory && op.base == reg && op.index == kNone && op.offset == 0 &&
           !op.unspecified;
  }

  static uint8_t MemSize(const AsmOperand& op, int size) {
    // Accepts memory of the given size or of no stated size.
    if (op.kind != OperandKind::Memory) return kObjKind;
    return (op.size == 0 || op.size == size) ? 0 : kObjSize;
  }

  // Tests one operand against one kind and returns objection bits; kinds that fix a size write it
  // into st, so an earlier operand decides what a later one must match. Jump modifiers on a kind
  // that takes no jump object by themselves.
  static uint8_t CheckKind(int k, const AsmOperand& op, const CommandRow& row, MatchState& st, int attempt) {
    using K = OperandKind;
    uint8_t obj = 0;
    uint8_t mods = op.jumpModifiers;
    bool takesJump = k == kJumpRm || k == kFarPtrJump || k == kRel8 || k == kRel32 || k == kFarImm;
    if (mods && !takesJump) obj |= kObjJump;
    bool reg = op.kind == K::Register, mem = op.kind == K::Memory, imm = op.kind == K::Immediate;
    switch (k) {
      case kGenReg:
      case kGenRegOp: return obj | (reg ? SizeRule(op.size, row, st) : kObjKind);
      case kReg32:
        if (!reg) return obj | kObjKind;
        return obj | (op.size != 4 ? kObjSize : SizeRule(4, row, st));
      case kAcc:
        // The accumulator is register 0 or the placeholder 8.
        if (!reg || (op.index != 0 && op.index != 8)) return obj | kObjKind;
        return obj | SizeRule(op.size, row, st);
      case kAx:
        if (!reg || (op.index != 0 && op.index != 8)) return obj | kObjKind;
        return obj | (op.size != 2 ? kObjSize : SizeRule(2, row, st));
      case kDxPort: return obj | (reg && op.size == 2 && op.index == 2 ? 0 : kObjKind);
      case kClCount: return obj | (reg && op.size == 1 && op.index == 1 ? 0 : kObjKind);
      case kSt0: return obj | (op.kind == K::Fpu && (op.index == 0 || op.index == 8) ? 0 : kObjKind);
      case kFpuOp: return obj | (op.kind == K::Fpu ? 0 : kObjKind);
      case kMmxReg:
      case kMmxReg2:
      case kMmxOnly:
      case kMmxOnly2: return obj | (op.kind == K::Mmx ? 0 : kObjKind);
      case kRm: return obj | (reg || mem ? SizeRule(op.size, row, st) : kObjKind);
      case kRm8:
      case kRm16:
      case kRm32: {
        if (!reg && !mem) return obj | kObjKind;
        // Fixed-size r/m kinds check the size themselves and leave st.datasize alone.
        int need = k == kRm8 ? 1 : k == kRm16 ? 2 : 4;
        return obj | (op.size == 0 || op.size == need ? 0 : kObjSize);
      }
      case kReg32Rm:
        if (!reg) return obj | kObjKind;
        return obj | (op.size == 4 ? 0 : kObjSize);
      case kMmxRm:
      case kMmxRm2:
        if (op.kind == K::Mmx) return obj;
        return obj | MemSize(op, 8);
      case kJumpRm:
        if (mods & (kShort | kFar)) obj |= kObjJump;
        if (!reg && !mem) return obj | kObjKind;
        return obj | (op.size == 0 || op.size == 4 ? 0 : kObjSize);
      case kAddress: return obj | (mem ? 0 : kObjKind);
      case kFarPtrLoad:
        obj |= MemSize(op, 6);
        // A 6-byte far pointer implies a 32-bit operand size.
        if (st.datasize == 0) st.datasize = 4;
        else if (st.datasize != 4) obj |= kObjDiffSize;
        return obj;
      case kFarPtrJump:
        if (mods & (kShort | kLong | kNear)) obj |= kObjJump;
        return obj | MemSize(op, 6);
      case kDescriptor: return obj | MemSize(op, 6);
      case kBoundPair:
        if (!mem) return obj | kObjKind;
        if (op.size == 0) return obj;
        // A bound pair holds two values, so QWORD fixes a 4-byte size and DWORD a 2-byte one.
        if (st.datasize == 0 && (op.size == 4 || op.size == 8)) st.datasize = op.size / 2;
        return obj | (op.size / 2 == st.datasize ? 0 : kObjSize);
      case kMem16:
      case kMem16b: return obj | MemSize(op, 2);
      case kMem32:
      case kMem32b: return obj | MemSize(op, 4);
      case kMem64:
      case kMem64b: return obj | MemSize(op, 8);
      case kMem80:
      case kMem80b: return obj | MemSize(op, 10);
      case kFpuEnv:
      case kFpuState:
      case kFxState:
        if (!mem) return obj | kObjKind;
        return obj | (op.size == 0 ? 0 : kObjSize);
      case kSrcString:
        if (!IsExact(op, kEsi)) return obj | kObjKind;
        return obj | SizeRule(op.size, row, st);
      case kDstString:
        if (!IsExact(op, kEdi)) return obj | kObjKind;
        if (op.segment != kNone && op.segment != kSegEs) obj |= kObjSegment;
        return obj | SizeRule(op.size, row, st);
      case kXlat: return obj | (op.kind == K::Xlat ? 0 : kObjKind);
      case kImm:
      case kImm2: return obj | (imm ? 0 : kObjKind);
      case kImmS8:
        if (!imm) return obj | kObjKind;
        // Unspecified values skip range checks; the byte kinds below take -128 to 255 and words 0
        // to 65535.
        return obj | (op.unspecified || InRange(op.offset, -128, 127) ? 0 : kObjRange);
      case kImmOne:
        if (!imm) return obj | kObjKind;
        return obj | (op.unspecified || op.offset == 1 ? 0 : kObjRange);
      case kImm8:
      case kImm8b:
        if (!imm) return obj | kObjKind;
        return obj | (op.unspecified || InRange(op.offset, -128, 255) ? 0 : kObjRange);
      case kImm16:
        if (!imm) return obj | kObjKind;
        return obj | (op.unspecified || InRange(op.offset, 0, 65535) ? 0 : kObjRange);
      case kMoffs: return obj | (mem && op.base == kNone && op.index == kNone ? 0 : kObjKind);
      case kRel8:
        if (mods & (kLong | kFar)) obj |= kObjJump;
        // On the second attempt 8-bit relative forms are refused so that a 32-bit row is chosen.
        return obj | (imm && attempt == 0 ? 0 : kObjKind);
      case kRel32:
        if (mods & (kShort | kFar)) obj |= kObjJump;
        return obj | (imm ? 0 : kObjKind);
      case kFarImm:
        if (mods & (kShort | kNear)) obj |= kObjJump;
        return obj | (op.kind == K::FarAddress ? 0 : kObjKind);
      case kSegReg:
        if (op.kind != K::Segment) return obj | kObjKind;
        // Segment registers fix a 2-byte size; control and debug registers below fix 4 bytes.
        if (st.datasize == 0) st.datasize = 2;
        else if (st.datasize != 2) obj |= kObjDiffSize;
        return obj;
      case kSegRegOp: return obj | (op.kind == K::Segment ? 0 : kObjKind);
      case kCtrlReg:
      case kDbgReg:
        if (op.kind != (k == kCtrlReg ? K::Control : K::Debug)) return obj | kObjKind;
        if (st.datasize == 0) st.datasize = 4;
        else if (st.datasize != 4) obj |= kObjDiffSize;
        return obj;
      default: return obj | kObjKind;
    }
  }

  // ---------------------------------------------------------------- encoding

  static bool UsesModRmReg(int k) {
    // Kinds encoded in the reg field of ModRM.
    return k == kGenReg || k == kReg32 || k == kMmxReg || k == kMmxReg2 || k == kSegReg || k == kCtrlReg ||
           k == kDbgReg;
  }
  // Every kind numbered from kRm through kFxState is encoded in the r/m field.
  static bool IsRmKind(int k) { return k >= kRm && k <= kFxState; }

  // Bytes take -128 to 255 and words -32768 to 65535, signed or unsigned; 4-byte values are not
  // checked.
  static void CheckFits(int32_t v, int size) {
    if (size == 1 && !InRange(v, -128, 255)) Fail("Constant does not fit into operand");
    if (size == 2 && !InRange(v, -32768, 65535)) Fail("Constant does not fit into operand");
  }

  struct Piece {
    int32_t value;
    int size;
  };

  // Encodes the chosen row. False asks for a second matching without the
  // short jump forms.
  bool Encode(const CommandRow& row, MatchState st, int attempt, AssembledCommand& out) {
    uint8_t opc[4];
    // A REP form takes one byte more of row.code than row.length counts; row.code holds its bytes
    // low first.
    int opcLen = row.length + (repForm_ ? 1 : 0);
    for (int i = 0; i < 4; ++i) opc[i] = uint8_t(row.code >> (8 * i));
    int last = opcLen - 1;
    bool hasModRm = false;
    uint8_t modrm = 0;
    // Preset ModRM bits come from the code byte after the opcode, masked by row.mask: with a
    // 1-byte opcode, bits 8 to 15 of code & mask.
    if (opcLen < 4) modrm = uint8_t((row.code & row.mask) >> (8 * opcLen));
    bool hasSib = false;
    uint8_t sib = 0;
    bool hasDisp = false;
    int32_t disp = 0;
    int segPrefix = kNone;
    Piece imms[3];
    int immCount = 0;
    int relSize = 0;
    int32_t relTarget = 0;
    bool relUnspecified = false;
    uint8_t mods = 0;

    if (IsWRow(row)) {
      if (st.datasize == 0) Fail("Please specify operand size");
      // 16- and 32-bit sizes set the size bit, 0x08 or 0x01 by row bit 0x08, in the last opcode
      // byte; bytes leave it clear, and 16 bits also get 0x66 below.
      if (st.datasize == 2 || st.datasize == 4) opc[last] |= (row.bits & 0x08) ? 0x08 : 0x01;
    }

    auto memoryPrefix = [&](const AsmOperand& op, int defaultSeg) {
      if (op.segment != kNone && op.segment != defaultSeg) segPrefix = op.segment;
    };

    for (int i = 0; i < count_; ++i) {
      int k = row.kinds[i];
      const AsmOperand& op = ops_[i];
      // & 7 turns the placeholder 8 into register 0.
      int regNo = op.index & 7;
      if (UsesModRmReg(k)) {
        hasModRm = true;
        modrm |= uint8_t(regNo << 3);
      } else if (k == kGenRegOp || k == kFpuOp) {
        // The register is added to the last opcode byte, so an opcode byte B with EBX becomes B +
        // 3.
        opc[last] = uint8_t(opc[last] + regNo);
      } else if (IsRmKind(k) || k == kJumpRm) {
        hasModRm = true;
        if (op.kind == OperandKind::Memory) {
          EncodeMemory(op, modrm, hasSib, sib, hasDisp, disp, segPrefix);
        } else {
          // A register in the r/m field: mod 11 and the register number.
          modrm |= uint8_t(0xC0 | regNo);
        }
      } else if (k == kSrcString || k == kXlat) {
        memoryPrefix(op, kSegDs);
      } else if (k == kMoffs) {
        hasDisp = true;
        disp = op.offset;
        memoryPrefix(op, kSegDs);
      } else if (k == kImm || k == kImm2) {
        if (st.datasize == 0) {
          // An immediate with no size fixed defaults to 4 bytes only on rows with bit 0x02 and a
          // single operand.
          if ((row.bits & 0x02) && row.kinds[1] == 0) st.datasize = 4;
          else Fail("Please specify operand size");
        }
        CheckFits(op.offset, st.datasize);
        imms[immCount++] = {op.offset, st.datasize};
      } else if (k == kImmS8 || k == kImm8 || k == kImm8b) {
        CheckFits(op.offset, 1);
        imms[immCount++] = {op.offset, 1};
      } else if (k == kImm16) {
        CheckFits(op.offset, 2);
        imms[immCount++] = {op.offset, 2};
      } else if (k == kFarImm) {
        CheckFits(op.segment, 2);
        // Offset first as 4 bytes, then the 2-byte segment.
        imms[immCount++] = {op.offset, 4};
        imms[immCount++] = {op.segment, 2};
      } else if (k == kRel8 || k == kRel32) {
        relSize = k == kRel8 ? 1 : 4;
        relTarget = op.offset;
        relUnspecified = op.unspecified;
        mods = op.jumpModifiers;
      } else if (k == kSegRegOp) {
        // Segments 4 and 5 (FS, GS) take the two-byte 0x0F form, keeping the low bit of the row's
        // first opcode byte; ES to DS are shifted into the single byte from bit 3, and CS with
        // that low bit set is refused.
        int seg = op.index;
        bool pop = (opc[0] & 1) != 0;
        if (seg >= 4) {
          opc[0] = 0x0F;
          opc[1] = uint8_t(0xA0 | (seg == 5 ? 0x08 : 0) | (pop ? 1 : 0));
          opcLen = 2;
        } else {
          if (pop && seg == kSegCs) Fail("Unable to POP CS");
          opc[0] = uint8_t(opc[0] | (seg << 3));
        }
      }
    }
    // For rows whose class has 0xE in its high nibble, byte 2 of the code is written again after
    // displacement and immediates.
    bool threeDNow = (row.cls >> 4) == 0xE;

    AssembledCommand result;
    int n = 0;
    auto put = [&](uint32_t v, int size) {
      for (int i = 0; i < size; ++i) result.code[n++] = uint8_t(v >> (8 * i));
    };
    // Prefix order: LOCK, 0x66 for a 16-bit size unless row bit 0x20, 0x67 for 16-bit addressing,
    // then a segment override.
    if (lock_) put(0xF0, 1);
    if (st.datasize == 2 && !(row.bits & 0x20)) put(0x66, 1);
    if (st.addressSize == 2) put(0x67, 1);
    // Indexed by segment number, ES to GS.
    static const uint8_t kSegPrefix[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};
    if (segPrefix != kNone) put(kSegPrefix[segPrefix], 1);
    for (int i = 0; i < opcLen; ++i) put(opc[i], 1);
    if (hasModRm) put(modrm, 1);
    if (hasSib) put(sib, 1);
    if (hasDisp) {
      // The Pos fields give byte offsets into result.code of the displacement, first immediate and
      // relative offset; immSize is that of the first immediate only.
      result.dispPos = n;
      put(uint32_t(disp), 4);
    }
    for (int i = 0; i < immCount; ++i) {
      if (i == 0) {
        result.immPos = n;
        result.immSize = imms[i].size;
      }
      put(uint32_t(imms[i].value), imms[i].size);
    }
    if (threeDNow) put(opc[2], 1);
    if (relSize) {
      int total = n + relSize;
      // Measured from the end of the whole command: at 0x1000 a 2-byte jump to 0x1010 stores 0x10
      // - 2 = 14.
      int64_t offset = int64_t(relTarget) - (int64_t(address_) + total);
      // An 8-bit offset out of reach falls back to a 32-bit row on the first attempt unless SHORT
      // or LONG was written; an unspecified target keeps the short form.
      if (relSize == 1 && !relUnspecified && (offset < -128 || offset > 127)) {
        if ((mods & (kShort | kLong)) == 0 && attempt == 0) return false;
        JumpOutOfRange();
      }
      result.relPos = n;
      result.relSize = relSize;
      put(uint32_t(offset), relSize);
    }
    result.length = n;
    out = result;
    return true;
  }

  // Fills ModRM, SIB and displacement for a memory operand. A displacement, when present, is
  // always 4 bytes; a zero offset drops it except with base EBP, which has no mod 00 form without
  // one.
  static void EncodeMemory(const AsmOperand& op, uint8_t& modrm, bool& hasSib, uint8_t& sib, bool& hasDisp,
                           int32_t& disp, int& segPrefix) {
    int base = op.base, index = op.index, scale = op.scale;
    int32_t off = op.offset;
    bool plainZero = off == 0 && !op.unspecified;
    int defaultSeg = kSegDs;
    // No register: mod 00, r/m 101 and a 4-byte address.
    if (base == kNone && index == kNone) {
      modrm |= 0x05;
      hasDisp = true;
    } else if (index == kNone && base != kEsp) {
      if (plainZero && base != kEbp) {
        modrm |= uint8_t(base & 7);
      } else {
        modrm |= uint8_t(0x80 | (base & 7));
        hasDisp = true;
      }
      if (base == kEbp) defaultSeg = kSegSs;
    } else {
      // [EBP+reg] with no offset is reordered to use EBP as the index so no displacement is
      // needed: [EBP+EAX] becomes base EAX, index EBP.
      if (base == kEbp && index != kNone && scale == 1 && plainZero) {
        base = index;
        index = kEbp;
      }
      // ESP cannot be an index; with scale 1 it trades places with the base.
      if (index == kEsp && scale == 1) std::swap(base, index);
      // index*2 with no base and a small known offset is rewritten as the same register used as
      // base and index.
      if (index != kNone && scale == 2 && base == kNone && !op.unspecified && InRange(off, -128, 127)) {
        base = index;
        scale = 1;
      }
      if (index == kEsp) Fail("Invalid indexing mode");
      hasSib = true;
      if (base == kNone) {
        // no base: the CPU addresses through DS
        modrm |= 0x04;
        hasDisp = true;
      } else {
        if (plainZero && base != kEbp) {
          modrm |= 0x04;
        } else {
          modrm |= 0x84;
          hasDisp = true;
        }
        if (base == kEsp || base == kEbp) defaultSeg = kSegSs;
      }
      int scaleBits = scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 3 : 0;
      // For [EAX+EBX*4+8]: ModRM gains 0x84, SIB is 0x98 (scale bits 2, index 3, base 0) and the
      // displacement is 8.
      sib = uint8_t(scaleBits << 6 | (index == kNone ? 4 : (index & 7)) << 3 | (base == kNone ? 5 : (base & 7)));
    }
    if (hasDisp) disp = off;
    // An override is emitted only when it differs from the default, DS or SS for ESP and EBP
    // bases.
    if (op.segment != kNone && op.segment != defaultSeg) segPrefix = op.segment;
  }

  Scanner scanner_;
  Token tok_;
  // Address of the command, used for relative offsets.
  int32_t address_;
  std::string mnemonic_;
  AsmOperand ops_[3];
  // Operands parsed, at most three.
  int count_ = 0;
  bool lock_ = false;
  // Set after parsing; repForm_ makes Encode take one more opcode byte.
  bool repForm_ = false;
};

}  // namespace
}  // namespace asm386

int AssembleLine(std::string_view text, int32_t address, AssembledCommand& command, std::string& message,
                 const AsmSymbolResolver& resolver) {
  // Both outputs are cleared first, so an empty line gives length 0 with an empty message, while
  // an error gives length 0 with a message of at most 255 characters. Only AsmError is caught
  // here.
  command = AssembledCommand{};
  message.clear();
  try {
    asm386::LineAssembler line(text, address, resolver);
    return line.Run(command);
  } catch (const asm386::AsmError& e) {
    // Partly filled results are discarded on error.
    command = AssembledCommand{};
    message = e.text.substr(0, 255);
    return 0;
  }
}
