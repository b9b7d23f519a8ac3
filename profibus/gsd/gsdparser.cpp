#include "profibus/gsd/gsdparser.h"

#include <algorithm>
#include <cstring>

#include "platform/system/encoding.h"
#include "platform/system/messagesink.h"
#include "runtime/stores/numconv.h"

namespace {

unsigned char U(char c) { return static_cast<unsigned char>(c); }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsFloatChar(unsigned char c) {
  return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

}  // namespace

namespace {
// The buffer need not be larger than what is left of the stream: every
// reader parses the file anew, and a buffer of the full default size made
// and cleared each time costs more than the parse itself.
size_t StreamLeft(TStream& stream, size_t cap) {
  try {
    const int64_t left = stream.Size() - stream.Position();
    return left < 0 ? cap : static_cast<size_t>(std::min<int64_t>(left + 1, static_cast<int64_t>(cap)));
  } catch (const EStreamError&) {
    return cap;
  }
}
}  // namespace

TParGSD::TParGSD(TStream& stream, size_t bufferSize, size_t maxBufferSize)
    : stream_(stream),
      buffer_(std::max<size_t>(StreamLeft(stream, bufferSize), 2) + 1, 0),
      maxBuffer_(std::max(maxBufferSize, buffer_.size() - 1)) {
  NextToken();
}

TParGSD::~TParGSD() {
  try {
    stream_.Seek(SourcePos(), soBeginning);
  } catch (const EStreamError&) {
    // The stream is only borrowed; where it stands matters to no reader.
  }
}

void TParGSD::ReportError(std::string_view message) const {
  kov::ShowMessage(kov::MessageIcon::Info, message, "Line : " + std::to_string(line_));
}

size_t TParGSD::ContinuationAt(size_t i) const {
  if (buffer_[i] != '\\') return 0;
  size_t j = i + 1;
  while (buffer_[j] == ' ' || buffer_[j] == '\t') ++j;
  if (buffer_[j] == '\r') ++j;
  return buffer_[j] == '\n' ? j + 1 : 0;
}

bool TParGSD::ContinuedBefore(size_t lineStart) const {
  size_t k = lineStart - 1;  // the line feed
  if (k > 0 && buffer_[k - 1] == '\r') --k;
  while (k > 0 && (buffer_[k - 1] == ' ' || buffer_[k - 1] == '\t')) --k;
  return k > 0 && buffer_[k - 1] == '\\';
}

// A line that a string continues onto is no place to cut: the string would
// be split between two fills.
size_t TParGSD::LineStartBefore(size_t end) const {
  for (size_t i = end; i > 0; --i)
    if (buffer_[i - 1] == '\n' && !ContinuedBefore(i)) return i;
  return 0;
}

// The scanned part is dropped, the unread tail moves to the buffer start and
// the stream fills the rest. A full buffer is cut at its last line start so
// that no token is split; a line that does not fit makes the buffer grow.
void TParGSD::ReadBuffer() {
  origin_ += static_cast<int64_t>(pos_);
  buffer_[sourceEnd_] = saveChar_;
  const size_t count = bufEnd_ > pos_ ? bufEnd_ - pos_ : 0;
  if (count != 0 && pos_ != 0) std::memmove(buffer_.data(), buffer_.data() + pos_, count);
  bufEnd_ = count;
  pos_ = 0;
  tokenStart_ = 0;
  stringEnd_ = 0;
  for (;;) {
    const size_t cap = buffer_.size() - 1;
    while (!streamDone_ && bufEnd_ < cap) {
      int32_t want = static_cast<int32_t>(std::min<size_t>(cap - bufEnd_, 1u << 30));
      int32_t got = 0;
      try {
        got = stream_.Read(buffer_.data() + bufEnd_, want);
      } catch (const EStreamError&) {
        got = 0;
      }
      if (got <= 0) {
        streamDone_ = true;
        break;
      }
      bufEnd_ += static_cast<size_t>(got);
    }
    sourceEnd_ = bufEnd_;
    if (bufEnd_ < cap || streamDone_) break;
    const size_t cut = LineStartBefore(bufEnd_);
    if (cut != 0) {
      sourceEnd_ = cut;
      break;
    }
    if (cap >= maxBuffer_) {
      Error("Ligne trop longue");
      break;
    }
    buffer_.resize(std::min(cap * 2, maxBuffer_) + 1, 0);
  }
  saveChar_ = buffer_[sourceEnd_];
  buffer_[sourceEnd_] = 0;
}

void TParGSD::SkipBlanks() {
  for (;;) {
    const unsigned char c = U(buffer_[pos_]);
    if (c == 0) {
      ReadBuffer();
      if (buffer_[pos_] == 0) return;
    } else if (c == '\n' || c == '\\') {
      ++line_;
      ++pos_;
    } else if (c == ';') {
      while (buffer_[pos_] != 0 && buffer_[pos_] != '\n') ++pos_;
    } else if (c <= 32) {
      ++pos_;
    } else {
      return;
    }
  }
}

// Counts first (and sees whether a code needs more than 8 bits), then
// decodes: in place over the token's own characters, which are never fewer.
// A quoted part goes on over a line break after a backslash, which makers
// write in long texts; the backslash and the line break are not part of it.
void TParGSD::ScanString() {
  bool wide = false;
  int32_t lines = 0;
  size_t p = pos_;
  for (;;) {
    const unsigned char c = U(buffer_[p]);
    if (c == '"') {
      ++p;
      for (;;) {
        if (const size_t next = ContinuationAt(p)) {
          p = next;
          ++lines;
          continue;
        }
        const unsigned char d = U(buffer_[p]);
        if (d == 0 || d == '\r' || d == '\n') {
          // The scan ends here for good: what follows was not read as the
          // file means it.
          pos_ = p;
          token_ = toEOF;
          unterminated_ = true;
          unterminatedLine_ = line_ + lines;
          return;
        }
        ++p;
        if (d == '"') {
          if (buffer_[p] != '"') break;
          ++p;
        }
      }
    } else if (c == '#' && IsDigit(U(buffer_[p + 1]))) {
      ++p;
      uint32_t v = 0;
      while (IsDigit(U(buffer_[p]))) {
        if (v <= 0x10FFFF) v = v * 10 + (U(buffer_[p]) - '0');
        ++p;
      }
      if (v > 255) wide = true;
    } else {
      break;
    }
  }
  const size_t end = p;
  wideText_.clear();
  size_t out = tokenStart_;
  p = tokenStart_;
  auto put = [&](uint32_t v) {
    if (wide)
      wideText_.push_back(v > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(v));
    else
      buffer_[out++] = static_cast<char>(v);
  };
  while (p < end) {
    if (buffer_[p] == '"') {
      ++p;
      for (;;) {
        if (const size_t next = ContinuationAt(p)) {
          p = next;
          continue;
        }
        const char d = buffer_[p++];
        if (d == '"') {
          if (p < end && buffer_[p] == '"') {
            ++p;
          } else {
            break;
          }
        }
        put(wide ? AnsiCharToWide(U(d)) : U(d));
      }
    } else {
      ++p;  // '#'
      uint32_t v = 0;
      while (p < end && IsDigit(U(buffer_[p]))) {
        if (v <= 0x10FFFF) v = v * 10 + (U(buffer_[p]) - '0');
        ++p;
      }
      put(v);
    }
  }
  stringEnd_ = out;
  pos_ = end;
  line_ += lines;
  token_ = wide ? toWString : toString;
}

uint8_t TParGSD::NextToken() {
  if (unterminated_) return token_ = toEOF;
  SkipBlanks();
  tokenStart_ = pos_;
  const unsigned char c = U(buffer_[pos_]);
  if (c == 0) {
    token_ = toEOF;
  } else if (IsLetter(c)) {
    ++pos_;
    while (IsLetter(U(buffer_[pos_])) || IsDigit(U(buffer_[pos_]))) ++pos_;
    token_ = toSymbol;
  } else if (c == '"' || (c == '#' && IsDigit(U(buffer_[pos_ + 1])))) {
    ScanString();
  } else if (c == '0' || (c >= '1' && c <= '9') || c == '-' || c == '$') {
    ++pos_;
    if (c == '0') {
      while (IsHexDigit(U(buffer_[pos_])) || buffer_[pos_] == 'x' || buffer_[pos_] == 'X') ++pos_;
      token_ = toSymbol;
    } else if (c == '$') {
      while (IsHexDigit(U(buffer_[pos_]))) ++pos_;
      token_ = toInteger;
    } else {
      while (IsDigit(U(buffer_[pos_]))) ++pos_;
      token_ = toInteger;
    }
    while (IsFloatChar(U(buffer_[pos_]))) {
      ++pos_;
      token_ = toFloat;
    }
  } else {
    ++pos_;
    token_ = c;
  }
  return token_;
}

std::string TParGSD::TokenText() const {
  if (token_ == toEOF) return {};
  if (token_ == toString) return std::string(buffer_.data() + tokenStart_, stringEnd_ - tokenStart_);
  if (token_ == toWString) return WideToAnsi(wideText_);
  return std::string(buffer_.data() + tokenStart_, pos_ - tokenStart_);
}

int32_t TParGSD::TokenInt() const { return kov::TolerantStrToInt(TokenText()); }
