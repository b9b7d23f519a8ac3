#include "compiler/codegen/asmblock.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "compiler/asm/asm386.h"
#include "compiler/codegen/codebuffer.h"
#include "compiler/front/compileerrors.h"
#include "compiler/front/lexer.h"
#include "compiler/front/symbols.h"

namespace {

constexpr int kErrEndMissing = 31;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string UpperText(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = Upper(c);
  return u;
}

std::string Hex8(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// A label's address as the substitution writes it; the line assembler reads
// both forms as hexadecimal.
std::string LabelAddressText(int32_t address) {
  if (address == 0) return "000000";
  char buf[16];
  std::snprintf(buf, sizeof buf, "0X%06X", static_cast<uint32_t>(address));
  return buf;
}

// An integer constant's value text ("-12", "$1F") in the assembler's own
// notation, where plain digits would read as hexadecimal.
std::string ConstantText(std::string_view value) {
  std::string_view v = Trim(value);
  bool negative = !v.empty() && v.front() == '-';
  if (negative) v.remove_prefix(1);
  int base = 10;
  if (!v.empty() && v.front() == '$') {
    base = 16;
    v.remove_prefix(1);
  }
  if (v.empty()) return std::string(value);
  uint64_t n = 0;
  for (char c : v) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (Upper(c) >= 'A' && Upper(c) <= 'F' && base == 16) ? Upper(c) - 'A' + 10
                                                                 : -1;
    if (d < 0) return std::string(value);
    n = n * uint64_t(base) + uint64_t(d);
    if (n > 0xFFFFFFFFull) return std::string(value);
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s0x%X", negative ? "-" : "", static_cast<uint32_t>(n));
  return buf;
}

// A string token back in the assembler's character-constant form.
std::string QuotedText(std::string_view text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') q += '\\';
    q += c;
  }
  return q + "'";
}

class BlockAssembler {
 public:
  BlockAssembler(SymbolTables& symbols, CodeBuffer& code) : symbols_(symbols), code_(code) {
    resolver_ = [this](std::string_view name, std::string& text) { return Resolve(name, text); };
  }

  std::string Run(const std::vector<AsmBlockLine>& lines, int32_t& lineIndex);

 private:
  enum LineKind : uint8_t { kSkipped, kLabel, kCommand };
  struct Label {
    std::string name;  // upper case
    int32_t address;
  };
  // A script name met on the line being assembled.
  struct Resolved {
    int32_t variable = -1;
    int32_t routine = -1;
    uint32_t value = 0;
  };

  void AddLabel(std::string_view name, int32_t address);
  int Substitute(std::string& line) const;
  bool Resolve(std::string_view name, std::string& text);
  // Assembles one command line at address; 0 with an empty message for a
  // line that holds no command.
  int Assemble(const std::string& text, int32_t address, AssembledCommand& command,
               std::string& message, int& label);
  // Where the line's script address goes and what the loader adds to it;
  // false with a message when it has no place of its own.
  bool Bind(const AssembledCommand& command, std::string& message);
  void Emit(const AssembledCommand& command);

  SymbolTables& symbols_;
  CodeBuffer& code_;
  AsmSymbolResolver resolver_;
  std::vector<Label> labels_;
  std::unordered_map<std::string, int> labelIndex_;
  // Labels whose names are not plain identifiers; searched for one by one.
  std::vector<int> oddLabels_;
  std::vector<Resolved> resolved_;
  int bindAt_ = -1;
  uint32_t bindAddend_ = 0;
};

void BlockAssembler::AddLabel(std::string_view name, int32_t address) {
  std::string upper = UpperText(name);
  auto found = labelIndex_.find(upper);
  if (found != labelIndex_.end()) {
    labels_[found->second].address = address;
    return;
  }
  int k = static_cast<int>(labels_.size());
  labelIndex_.emplace(upper, k);
  bool plain = !upper.empty();
  for (char c : upper) plain = plain && IsIdentChar(c);
  if (!plain && !upper.empty()) oddLabels_.push_back(k);
  labels_.push_back({std::move(upper), address});
}

// Replaces the first label (in list order) that the line names as a whole
// identifier, outside character constants and the comment, by its address;
// the rest of the line goes. Whole identifiers only, so that a label L1 is
// not found inside L10 or a label AX inside EAX.
int BlockAssembler::Substitute(std::string& line) const {
  std::string masked = UpperText(line);
  bool quoted = false;
  for (size_t i = 0; i < masked.size(); ++i) {
    char c = masked[i];
    if (quoted) {
      if (c == '\\' && i + 1 < masked.size()) masked[i++] = ' ';
      else if (c == '\'') quoted = false;
      masked[i] = ' ';
    } else if (c == '\'') {
      quoted = true;
      masked[i] = ' ';
    } else if (c == ';') {
      masked.resize(i);
      break;
    }
  }
  int best = -1;
  size_t bestAt = 0;
  std::string word;
  for (size_t i = 0; i < masked.size();) {
    if (!IsIdentChar(masked[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < masked.size() && IsIdentChar(masked[j])) ++j;
    word.assign(masked, i, j - i);
    auto found = labelIndex_.find(word);
    if (found != labelIndex_.end() && (best < 0 || found->second < best)) {
      best = found->second;
      bestAt = i;
    }
    i = j;
  }
  for (int k : oddLabels_) {
    if (best >= 0 && k > best) break;
    const std::string& name = labels_[k].name;
    for (size_t at = masked.find(name); at != std::string::npos; at = masked.find(name, at + 1)) {
      size_t after = at + name.size();
      bool wholeStart = at == 0 || !IsIdentChar(masked[at - 1]) || !IsIdentChar(name.front());
      bool wholeEnd = after >= masked.size() || !IsIdentChar(masked[after]) || !IsIdentChar(name.back());
      if (wholeStart && wholeEnd) {
        best = k;
        bestAt = at;
        break;
      }
    }
  }
  if (best < 0) return -1;
  line.resize(bestAt);
  line += ' ';
  line += LabelAddressText(labels_[best].address);
  return best;
}

// A script name in operand position: a memory operand for a variable or a
// routine's cell. Globals and cells carry CONST so that the encoder always
// writes a 32-bit displacement, even for a data offset of 0, and the loader
// has a place to write the run-time address.
bool BlockAssembler::Resolve(std::string_view name, std::string& text) {
  if (name.empty()) return false;
  int32_t v = symbols_.FindVariable(name);
  if (v >= 0) {
    TVar& var = symbols_.Vars()[v];
    // A field of an object block has no address of its own to patch.
    if (var.objectField) return false;
    if (var.typeCode == stIntConst) {
      var.referenced = true;  // its value is in the code
      text = ConstantText(var.valueText);
      return true;
    }
    if (var.local) {
      uint32_t magnitude = var.address < 0 ? 0u - uint32_t(var.address) : uint32_t(var.address);
      text = std::string("[EBP") + (var.address < 0 ? "-" : "+") + Hex8(magnitude) + "]";
      return true;
    }
    uint32_t value = static_cast<uint32_t>(var.address);
    text = "[CONST+0" + Hex8(value) + "]";
    resolved_.push_back({v, -1, value});
    return true;
  }
  int32_t r = symbols_.FindRoutine(name);
  if (r >= 0) {
    uint32_t cell = symbols_.Funcs()[r].address;
    text = "[CONST+0" + Hex8(cell) + "]";
    resolved_.push_back({-1, r, cell});
    return true;
  }
  return false;
}

int BlockAssembler::Assemble(const std::string& text, int32_t address, AssembledCommand& command,
                             std::string& message, int& label) {
  std::string line = text;
  label = Substitute(line);
  resolved_.clear();
  return AssembleLine(line, address, command, message, resolver_);
}

bool BlockAssembler::Bind(const AssembledCommand& command, std::string& message) {
  bindAt_ = -1;
  bindAddend_ = 0;
  if (resolved_.empty()) return true;
  // Two script addresses cannot share the one displacement.
  if (resolved_.size() > 1 || command.dispPos < 0 || command.dispPos + 4 > command.length) {
    message = "Invalid address";
    return false;
  }
  uint32_t disp;
  std::memcpy(&disp, command.code + command.dispPos, 4);
  // An index written after the name (X[4]) moves the displacement off the
  // address; the loader adds the difference back.
  bindAddend_ = disp - resolved_.front().value;
  // A cell's fix-up has no addend: the slot itself or nothing.
  if (resolved_.front().routine >= 0 && bindAddend_ != 0) {
    message = "Invalid address";
    return false;
  }
  bindAt_ = command.dispPos;
  return true;
}

void BlockAssembler::Emit(const AssembledCommand& command) {
  for (int i = 0; i < command.length; ++i) {
    if (i != bindAt_) {
      code_.EmitByte(command.code[i]);
      continue;
    }
    const Resolved& r = resolved_.front();
    std::string noQualifier;
    if (r.variable >= 0)
      code_.EmitVariableAddress(symbols_.Vars()[r.variable], bindAddend_, noQualifier);
    else
      code_.EmitRoutineOperand(symbols_.Funcs()[r.routine], r.value, noQualifier);
    i += 3;
  }
}

std::string BlockAssembler::Run(const std::vector<AsmBlockLine>& lines, int32_t& lineIndex) {
  labels_.clear();
  labelIndex_.clear();
  oddLabels_.clear();
  const size_t n = lines.size();
  std::vector<std::string> text(n);
  std::vector<LineKind> kind(n, kSkipped);
  for (size_t i = 0; i < n; ++i) {
    std::string_view t = Trim(lines[i].text);
    text[i] = std::string(t);
    // A comment-only line holds no command, like an empty one.
    if (t.empty() || t.front() == ';') continue;
    if (t.back() == ':') {
      kind[i] = kLabel;
      text[i] = std::string(Trim(t.substr(0, t.find(':'))));
    } else {
      kind[i] = kCommand;
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (kind[i] == kLabel) AddLabel(text[i], 0);

  std::vector<int> sizedLength(n, 0);
  std::vector<int> sizedLabel(n, -1);
  AssembledCommand command;
  std::string message;
  for (int pass = 1; pass <= 2; ++pass) {
    int32_t address = kAsmBlockOrigin;
    for (size_t i = 0; i < n; ++i) {
      lineIndex = static_cast<int32_t>(i);
      if (kind[i] == kLabel) AddLabel(text[i], address);
      if (kind[i] != kCommand) continue;
      int length = Assemble(text[i], address, command, message, sizedLabel[i]);
      if (length == 0 && !message.empty()) return message;
      if (!Bind(command, message)) return message;
      sizedLength[i] = length;
      address += length;
    }
  }

  int32_t address = kAsmBlockOrigin;
  for (size_t i = 0; i < n; ++i) {
    lineIndex = static_cast<int32_t>(i);
    if (kind[i] != kCommand) continue;
    int label = -1;
    int length = Assemble(text[i], address, command, message, label);
    if (length == 0 && !message.empty()) return message;
    if (length > sizedLength[i]) {
      // Only a label defined twice moves a target away from where pass 2
      // sized the jump; the layout would no longer hold.
      return "Duplicated label " + (label >= 0 ? labels_[label].name : std::string());
    }
    if (!Bind(command, message)) return message;
    Emit(command);
    address += length;
    for (; length < sizedLength[i]; ++length) {
      code_.EmitByte(0x90);
      ++address;
    }
  }
  return {};
}

}  // namespace

std::string AssembleAsmBlock(const std::vector<AsmBlockLine>& lines, SymbolTables& symbols,
                             CodeBuffer& code, int32_t& lineIndex) {
  lineIndex = 0;
  BlockAssembler block(symbols, code);
  std::string error = block.Run(lines, lineIndex);
  if (error.size() > kCompileErrorMaxLength) error.resize(kCompileErrorMaxLength);
  return error;
}

bool ReadAsmBlockLines(TParser& parser, std::vector<AsmBlockLine>& lines) {
  lines.clear();
  std::string text;
  int32_t line = 0;
  auto flush = [&] {
    if (!text.empty()) lines.push_back({text, line});
    text.clear();
  };
  while (parser.Token() != tkEnd && parser.Token() != tkEndOfText) {
    const LexToken& token = parser.Current();
    if (token.line != line) {
      flush();
      line = token.line;
    }
    if (token.code == tkString) {
      text += QuotedText(token.text);
    } else if (token.code == tkInteger && token.varIndex >= 0) {
      text += ConstantText(token.text);  // a named constant, replaced by its value
    } else {
      text += token.text;
    }
    char next = parser.NextChar();
    if (next > 0 && next <= ' ') text += ' ';
    // A unit qualifier has no meaning in assembler text; it must not reach
    // the statements after the block.
    parser.ClearUnitQualifier();
    parser.NextToken();
  }
  // Text on the line of END belongs to the block as well.
  flush();
  if (parser.Token() != tkEnd) {
    parser.ReportCompileError(CompilerErrorText(kErrEndMissing));
    return false;
  }
  parser.NextToken();
  return true;
}

bool CompileAsmStatement(TParser& parser, SymbolTables& symbols, CodeBuffer& code) {
  std::vector<AsmBlockLine> lines;
  if (!ReadAsmBlockLines(parser, lines) || parser.Errors().HasError()) return false;
  int32_t index = 0;
  std::string error = AssembleAsmBlock(lines, symbols, code, index);
  if (error.empty()) return true;
  int32_t line = index >= 0 && static_cast<size_t>(index) < lines.size() ? lines[index].sourceLine
                                                                          : parser.Line();
  parser.Errors().Report(error, line, 1);
  return false;
}
