// The tokenizer of GSD device-description files. It reads its stream through
// a buffer cut at line starts, so a token never straddles two fills, and
// splits the text into symbols, numbers, strings and one-character tokens.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/streams.h"

// Token kinds; any other character is a token whose kind is its code
// ("=" 61, "," 44, "(" 40, ")" 41).
constexpr uint8_t toEOF = 0;
constexpr uint8_t toSymbol = 1;
constexpr uint8_t toString = 2;
constexpr uint8_t toInteger = 3;
constexpr uint8_t toFloat = 4;
constexpr uint8_t toWString = 5;

class TParGSD {
 public:
  static constexpr size_t kBufferSize = 350096;
  // A line that does not fit grows the buffer up to this size; only a line
  // longer still is cut and reported.
  static constexpr size_t kMaxBufferSize = 64u << 20;

  // Reads the first token. The sizes are for tests of the refill.
  explicit TParGSD(TStream& stream, size_t bufferSize = kBufferSize,
                   size_t maxBufferSize = kMaxBufferSize);
  // Leaves the stream at the start of the current token.
  ~TParGSD();
  TParGSD(const TParGSD&) = delete;
  TParGSD& operator=(const TParGSD&) = delete;

  uint8_t NextToken();
  uint8_t Token() const { return token_; }
  std::string TokenText() const;
  // The characters of a token other than a string, without a copy; valid
  // until the next token.
  std::string_view TokenSource() const {
    return token_ == toEOF ? std::string_view()
                           : std::string_view(buffer_.data() + tokenStart_, pos_ - tokenStart_);
  }
  int32_t TokenInt() const;
  int32_t Line() const { return line_; }
  // Stream offset of the current token's first character.
  int64_t SourcePos() const { return origin_ + static_cast<int64_t>(tokenStart_); }

  // A string met the end of its line or of the text before its closing
  // quote: the scan ended there, and the rest of the text was not read.
  bool Unterminated() const { return unterminated_; }
  int32_t UnterminatedLine() const { return unterminatedLine_; }

  // Shows the message with the line number; the scan goes on.
  void Error(std::string_view message) const { ReportError(message); }
  void ReportError(std::string_view message) const;

 private:
  char At(size_t i) const { return buffer_[i]; }
  void SkipBlanks();
  void ReadBuffer();
  void ScanString();
  size_t LineStartBefore(size_t end) const;
  // The line break at i continues a string: a backslash, perhaps followed by
  // blanks, ends its line. Gives the position after the line feed, or 0.
  size_t ContinuationAt(size_t i) const;
  bool ContinuedBefore(size_t lineStart) const;

  TStream& stream_;
  std::vector<char> buffer_;
  size_t bufEnd_ = 0;     // end of the bytes read into the buffer
  size_t sourceEnd_ = 0;  // where the 0 byte stands
  char saveChar_ = 0;
  size_t pos_ = 0;
  size_t tokenStart_ = 0;
  size_t stringEnd_ = 0;
  int32_t line_ = 1;
  int64_t origin_ = 0;
  size_t maxBuffer_;
  bool streamDone_ = false;
  bool unterminated_ = false;
  int32_t unterminatedLine_ = 0;
  uint8_t token_ = toEOF;
  std::u16string wideText_;
};
