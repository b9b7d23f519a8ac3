/*
 * Turns argv into operands, options, a help flag and the first error, converting each word to
 * Windows-1252 text and refusing words that cannot make the round trip. ReadCommandLine parses,
 * then lets AnswerHelpOrRefusal settle help and parse errors, then checks how many operands there
 * are. Every refusal reports the usage to the host one line at a time and gives kUsageExitStatus,
 * while help gives 0.
 */
#include "platform/system/cmdline.h"

#include <cstdio>
#include <string_view>

#include "platform/system/encoding.h"
#include "platform/system/hostreport.h"
#include "platform/system/terminal.h"

namespace {
void ReportUsage(const char* usage) {
  // A report is a line: the usage goes a line at a time.
  for (std::string_view text = usage; !text.empty();) {
    const size_t end = text.find('\n');
    ReportToHost(std::string(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}
}  // namespace

int UsageError(const char* program, const std::string& what, const char* usage) {
  ReportToHost(std::string(program) + ": " + what);
  ReportUsage(usage);
  return kUsageExitStatus;
}

std::string OperandCountError(size_t count, size_t least, size_t most, const char* operand) {
  if (count >= least && count <= most) return {};
  // A count below least always reads as missing: count 0 with a source file operand gives "no
  // source file given".
  if (count < least) return std::string("no ") + operand + " given";
  // Least 0, most 1 and count 3 give "takes at most one source file, not 3"; with least equal to
  // most, "takes one ..."; with most 0, "takes no operand, not 3".
  const std::string allowed = most == 0 ? "no operand" : (least == most ? "one " : "at most one ") + std::string(operand);
  return "takes " + allowed + ", not " + std::to_string(count);
}

std::optional<int> AnswerHelpOrRefusal(const CommandLine& cl, const ProgramUsage& program) {
  // Help is answered even when the line also holds an error.
  if (cl.help) {
    WriteOutputLines(program.usage);
    return 0;
  }
  // A UTF-8 error is written as UTF-8 on the error output, while the usage still goes through
  // ReportUsage.
  if (!cl.error.empty() && cl.errorInUtf8) {
    WriteErrorLineUtf8(std::string(program.program) + ": " + cl.error);
    ReportUsage(program.usage);
    return kUsageExitStatus;
  }
  if (!cl.error.empty()) return UsageError(program.program, cl.error, program.usage);
  return std::nullopt;
}

std::optional<int> ReadCommandLine(int argc, const char* const* argv, const CommandLineRules& rules, CommandLine& cl) {
  cl = ParseCommandLine(argc, argv, rules.options);
  // The operand count is checked only after help and parse errors, so --help succeeds whatever
  // operands were given.
  if (const std::optional<int> end = AnswerHelpOrRefusal(cl, rules.program)) return end;
  const std::string e = OperandCountError(cl.operands.size(), rules.leastOperands, rules.mostOperands, rules.operand);
  if (!e.empty()) return UsageError(rules.program.program, e, rules.program.usage);
  return std::nullopt;
}

namespace {

// The word as the system's texts hold it; a word with letters Windows-1252
// lacks would come out as another name ("?" for each), so it is refused.
std::string HeldWord(const char* arg, CommandLine& cl) {
  std::string word = Utf8ToAnsi(arg);
  // A word whose conversion does not survive the trip back lost letters, so it is refused; only
  // the first error is kept.
  if (AnsiToUtf8(word) != arg && cl.error.empty()) {
    // Shown as given: the terminal writer escapes its controls, C1 ones and
    // bytes that are no UTF-8 included.
    cl.error = "\"" + std::string(arg) + "\" has letters that Windows-1252 cannot hold";
    cl.errorInUtf8 = true;
  }
  return word;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, const std::vector<CommandLineOption>& known) {
  CommandLine cl;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = HeldWord(argv[i], cl);
    // Words shorter than two characters, so also "-" alone, and every word after "--" are
    // operands.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      cl.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      cl.help = true;
      continue;
    }
    const size_t eq = word.find('=');
    // The name is the part before "=": "--cycles=5" names "--cycles", and a word without "=" is
    // its own name.
    const std::string name = word.substr(0, eq);
    const CommandLineOption* option = nullptr;
    for (const CommandLineOption& o : known)
      if (o.name == name) option = &o;
    if (!option) {
      // Parsing goes on after an unknown option, so later help is still seen; only the first error
      // is kept.
      if (cl.error.empty()) cl.error = "unknown option " + name;
      continue;
    }
    if (!option->takesValue) {
      if (eq != std::string::npos && cl.error.empty()) cl.error = name + " takes no value";
      // A flag given with "=value" is still recorded, with an empty value.
      cl.options[name] = "";
    } else if (eq != std::string::npos) {
      cl.options[name] = word.substr(eq + 1);
    } else if (i + 1 < argc) {
      // The next word is taken as the value even when it begins with "-", and skipping it keeps it
      // from being parsed again.
      cl.options[name] = HeldWord(argv[++i], cl);
    } else if (cl.error.empty()) {
      // Only a value-taking option that is the last word lacks its value.
      cl.error = name + " needs a value";
    }
  }
  return cl;
}
