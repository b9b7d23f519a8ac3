// The programs' command lines: options may stand before or after the
// operands, "--" ends the options (so an operand may begin with "-"), and
// "--help" (or "-h") asks for the usage. An option takes its value as the
// next word or after "=" (--cycles 5, --cycles=5).
//
// The host hands the words over in UTF-8; they come out as the system's own
// Windows-1252 texts, so a path typed with accents reaches the file layer,
// which alone turns system names into the host's, as the same file. A word
// with letters Windows-1252 lacks is refused (CommandLine::error), never
// turned into another name.
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CommandLineOption {
  std::string name;  // "--cycles"
  bool takesValue = false;
};

struct CommandLine {
  std::vector<std::string> operands;
  // The options given, by name; a flag's value is "". The last one given wins.
  std::map<std::string, std::string> options;
  bool help = false;
  // An option the program does not know, or one without its value.
  std::string error;
  // The error quotes a word as given (UTF-8), for it holds letters the
  // system's texts cannot.
  bool errorInUtf8 = false;

  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

CommandLine ParseCommandLine(int argc, const char* const* argv, const std::vector<CommandLineOption>& known);

// Every program ends with this status when it cannot take its command line,
// whatever its other failures are numbered.
inline constexpr int kUsageExitStatus = 64;
// Says what is wrong ("<program>: <what>") and the usage on the standard
// error; returns kUsageExitStatus.
int UsageError(const char* program, const std::string& what, const char* usage);
// What is wrong with a command line that takes `least` to `most` (at most
// one) operands and got `count`, naming the operand ("source file"); "" when
// the count is right.
std::string OperandCountError(size_t count, size_t least, size_t most, const char* operand);

// Who reads the command line, for the answers every program gives alike.
struct ProgramUsage {
  const char* program;  // "qpc": what its messages start with
  const char* usage;    // printed for --help and after what is wrong
};

// "--help" prints the usage on the standard output and gives 0; an option
// the program does not know, or one without its value, gives UsageError's
// status. Nothing when the program goes on with its own checks.
std::optional<int> AnswerHelpOrRefusal(const CommandLine& cl, const ProgramUsage& program);

// What a program takes whose only checks are its options and how many
// operands it has (OperandCountError's `least`, `most` and `operand`).
struct CommandLineRules {
  ProgramUsage program;
  std::vector<CommandLineOption> options;
  size_t leastOperands = 0;
  size_t mostOperands = 0;
  const char* operand = "";
};

// ParseCommandLine, AnswerHelpOrRefusal, then a wrong number of operands is
// refused. Returns the status to end with at once, or nothing with `cl` the
// line to go on with.
std::optional<int> ReadCommandLine(int argc, const char* const* argv, const CommandLineRules& rules, CommandLine& cl);
