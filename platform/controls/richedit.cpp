#include "platform/controls/richedit.h"

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/draw/rtf.h"
#include "platform/system/streams.h"

namespace {

// Lines ended by a lone LF or CR end with CR LF, as the memo keeps them.
std::u16string WithCrLf(const std::u16string& in) {
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c == u'\r' || c == u'\n') {
      out += u"\r\n";
      if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

bool EndsWithRtf(std::string_view name) {
  return name.size() >= 4 && AnsiSameText(name.substr(name.size() - 4), ".rtf");
}

}  // namespace

bool TRichEdit::LoadFromFile(std::string_view name) {
  TMemoryStream in;
  if (!FileExists(name) || !in.LoadFromFile(std::string(name))) return false;
  const std::string data(in.Bytes().begin(), in.Bytes().end());
  std::u16string text = IsRtf(data) ? RtfToText(data) : WithCrLf(AnsiToWide(data));
  // A last line end closes the last line; it starts no empty one.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, u"\r\n") == 0) {
    text.resize(text.size() - 2);
  } else if (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) {
    text.pop_back();
  }
  Lines.SetText(text);
  Modified = false;
  return true;
}

bool TRichEdit::SaveToFile(std::string_view name) const {
  const std::u16string text = Lines.Text();
  if (EndsWithRtf(name)) return SaveFileAtomic(name, TextToRtf(text));
  std::string plain;
  for (const std::u16string& line : LineList()) plain += WideToAnsi(line) + "\r\n";
  return SaveFileAtomic(name, plain);
}
