// The compiler's error texts and its first-error state.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr int kCompilerErrorCount = 69;
inline constexpr size_t kCompileErrorMaxLength = 255;

// Numbers of the texts that more than one part of the compiler raises.
enum CompilerErrorNumber : int {
  kErrUnknownIdentifier = 1,
  kErrPointMissing = 2,
  kErrBadCharacter = 19,
  kErrCompilation = 34,
  kErrSyntax = 60,
  kErrSourceMissing = 61,
  kErrCommentNotClosed = 63,
};

// An integer literal or constant that cannot hold the value written.
inline constexpr const char* kIntegerOutOfRangeText = "Constante Enti\xE8re hors limites";

// The texts as written, Windows-1252 bytes, indexed from 0.
extern const char* const kCompilerErrorTextsAsWritten[kCompilerErrorCount];

// The text in the user's language (as written until translated).
const std::string& CompilerErrorText(int number);
// Replaces every text by its translation; done once at program start.
void TranslateCompilerErrorTexts(const std::function<std::string(const std::string&)>& translate);

// A text cut to kCompileErrorMaxLength bytes. A longer one loses the middle
// of its longest word (a name or a path) rather than its end, so the
// message part stays: "AAAA...AAAA Variable inconnue".
std::string FitCompileErrorText(std::string_view text);

// Only the first error of a compile is kept, with where it was found.
class CompileErrorState {
 public:
  // Starts a compile: no text, stop flag clear. Line and column are kept
  // until the next recorded error.
  void Reset() {
    text_.clear();
    stop_ = false;
  }
  // Records text (fitted to 255 bytes) with its place and sets the stop flag,
  // unless an error is already recorded. True when this call recorded it.
  bool Report(std::string_view text, int32_t line, int32_t column);
  // Sets the text alone (a missing source): no stop flag, no position.
  void SetTextOnly(std::string_view text) { text_ = FitCompileErrorText(text); }

  bool HasError() const { return !text_.empty(); }
  const std::string& Text() const { return text_; }
  int32_t Line() const { return line_; }
  int32_t Column() const { return column_; }
  bool Stop() const { return stop_; }
  void SetStop() { stop_ = true; }

 private:
  std::string text_;
  int32_t line_ = 0;
  int32_t column_ = 0;
  bool stop_ = false;
};
