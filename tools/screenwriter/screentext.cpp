/*
 * Converts a screen between its readable text form and the ScreenFile structure. ScreenFromText
 * runs a TextParser, which splits the text into tokens line by line, builds the file through a
 * ScreenBuilder, and writes numeric settings straight into the header, extension and figure
 * records at the byte offsets in the field tables. ScreenToText walks a ScreenFile the other way
 * with the same keys. It leaves out figure fields that equal a fresh builder figure's defaults, so
 * the parser, which starts each figure from those defaults, reads back the same values. Texts are
 * Windows-1252 inside the structures and UTF-8 in the text.
 */
#include "tools/screenwriter/screentext.h"

#include "platform/system/encoding.h"
#include "platform/system/files.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>
#include <unordered_map>

using namespace screenfile;

namespace {

// Bytes Windows-1252 leaves undefined; written as \xHH escapes.
bool Undefined1252(uint8_t u) { return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D; }

// Word accepts either kind of token, while Text and HexBytes require quoted and Int refuses it, so
// a quoted "12" is never taken as a number.
struct Token {
  std::string text;
  bool quoted = false;
};

// A numeric field of a record: where it is and how wide.
struct NumField {
  const char* key;
  int offset;
  int size;
};

// Offsets are into ScreenHeader's bytes; PutLE and GetLE write and read them least significant
// byte first.
constexpr NumField kHeaderFields[] = {
    {"color", 64, 4},          {"has_caption", 76, 1}, {"sizeable", 77, 1},
    {"system_menu", 78, 1},    {"normal", 79, 1},      {"dialog", 80, 1},
    {"mdi_form", 81, 1},       {"mdi_child", 82, 1},   {"screen_center", 83, 1},
    {"maximized", 84, 1},      {"flags", 232, 2},
};

// Offsets into the extension record, used only when HasExtension holds for the file's version.
constexpr NumField kExtensionFields[] = {
    {"min_width", 0, 4},  {"max_width", 4, 4},       {"min_height", 8, 4},
    {"max_height", 12, 4}, {"ext_reserved16", 16, 1}, {"auto_scroll", 17, 1},
};

// rotation and picture_mode share offset 356 with different widths; the parser accepts either, and
// ScreenToText writes only one of them per figure, chosen by whether the figure shows a picture.
constexpr NumField kFigureFields[] = {
    {"group", 17, 2},         {"decimals", 275, 1},    {"line_color", 295, 4},
    {"pen_style", 299, 1},    {"pen_width", 300, 2},   {"fill_color", 302, 4},
    {"filled", 306, 1},       {"bold", 341, 1},        {"italic", 342, 1},
    {"underline", 343, 1},    {"strike_out", 344, 1},  {"page", 345, 1},
    {"columns", 346, 1},      {"multi_line", 347, 1},  {"combo_style", 348, 1},
    {"sorted", 349, 1},       {"owner_draw", 350, 1},  {"multi_select", 351, 1},
    {"alignment", 352, 1},    {"right", 353, 1},       {"vscroll", 354, 1},
    {"password", 355, 1},     {"border", 376, 2},      {"obj_value", 378, 4},
    {"rotation", 356, 2},     {"picture_mode", 356, 4},
};

// Linear search by exact, case-sensitive key; nullptr sends the caller on to its named settings.
const NumField* FindField(std::span<const NumField> table, const std::string& key) {
  for (const NumField& f : table)
    if (key == f.key) return &f;
  return nullptr;
}

// Reads size bytes at base+offset, least significant first and zero-extended: bytes FF FF with
// size 2 give 65535, which EmitNum then narrows to a signed value.
int64_t GetLE(const void* base, int offset, int size) {
  const uint8_t* p = static_cast<const uint8_t*>(base) + offset;
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= uint64_t(p[i]) << (8 * i);
  return int64_t(v);
}

// Stores the low size bytes of v, least significant first; higher bytes are dropped, so range
// checks must come before, as Int makes them.
void PutLE(void* base, int offset, int size, int64_t v) {
  uint8_t* p = static_cast<uint8_t*>(base) + offset;
  for (int i = 0; i < size; ++i) p[i] = uint8_t(uint64_t(v) >> (8 * i));
}

// Lowercase hex pairs separated by spaces, e.g. bytes 0x0A 0xFF give "0a ff", which HexBytes reads
// back after dropping the spaces.
std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// Reverses the quoted-token reader in NextLine: quotes and backslashes are escaped, newline and
// tab get letter escapes, other control bytes, DEL and the code page's undefined bytes become
// \xHH, and each other byte is converted from the code page to UTF-8 one byte at a time.
std::string Quote(std::string_view cp1252) {
  std::string s = "\"";
  for (char c : cp1252) {
    uint8_t u = uint8_t(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\t') {
      s += "\\t";
    } else if (u < 0x20 || u == 0x7F || Undefined1252(u)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      s += buf;
    } else {
      s += AnsiToUtf8(std::string_view(&c, 1));
    }
  }
  return s + "\"";
}

// The hex form prints the low 32 bits as eight digits, so -1 becomes 0xFFFFFFFF; Int accepts that
// back because 4-byte fields allow values up to UINT32_MAX.
std::string Number(int64_t v, bool hex) {
  char buf[32];
  if (hex)
    std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(uint32_t(v)));
  else
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return buf;
}

// Keys containing "color" (color, line_color, fill_color) are written in hex.
bool IsColorKey(const char* key) { return std::strstr(key, "color") != nullptr; }

// NextLine fills toks_ for one line that has tokens, and Word, Text, Int and HexBytes consume them
// from pos_. Each error names the source and the current line. b_ stays empty until the screen
// line, which every header and figure setting needs.
class TextParser {
 public:
  TextParser(std::string_view text, std::string_view source, std::string_view baseDir)
      : text_(text), source_(source), base_(baseDir) {}

  ScreenFile Parse();

 private:
  // Every parse error goes through here, so messages carry "source:line:"; the catch blocks below
  // use that prefix to tell errors already located from builder errors that still need a line.
  [[noreturn]] void Fail(const std::string& what) const {
    throw ScreenWriteError(source_ + ":" + std::to_string(line_) + ": " + what);
  }
  bool NextLine();
  bool More() const { return pos_ < toks_.size(); }
  std::string Word();
  std::string Text();  // a quoted text, converted to Windows-1252
  int64_t Int(int64_t lo, int64_t hi);
  std::vector<uint8_t> HexBytes();
  void HeaderSetting(const std::string& key);
  void FigureSetting(const std::string& key, FigureRecord& r);
  void DataItems(FigureRecord& r);

  std::string_view text_;
  std::string source_;
  std::string base_;
  // at_ is the byte offset of the next unread line in text_; line_ counts every line read so far,
  // blank and comment ones included, for error messages.
  size_t at_ = 0;
  int line_ = 0;
  void CheckParentsComeFirst();

  std::vector<Token> toks_;
  size_t pos_ = 0;
  std::optional<ScreenBuilder> b_;
  // Line of each figure header, in the same order as the builder's figures, so
  // CheckParentsComeFirst can report the child's line.
  std::vector<int> figureLines_;
};

// Reads lines until one yields a token, so blank and comment-only lines are skipped; returns false
// only at the end of the text. Spaces, tabs and carriage returns all separate tokens, so CRLF text
// reads like LF text.
bool TextParser::NextLine() {
  toks_.clear();
  pos_ = 0;
  while (toks_.empty()) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view l = text_.substr(at_, end - at_);
    at_ = end + 1;
    ++line_;
    for (size_t i = 0; i < l.size();) {
      char c = l[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        // Quoted texts are kept in Windows-1252; \xHH gives the byte HH.
        Token t{"", true};
        // UTF-8 bytes collect in run and are converted together, since one character can span
        // several bytes; a \xHH byte flushes run first so the byte itself is stored without
        // conversion.
        std::string run;
        auto flush = [&] {
          try {
            t.text += Utf8ToCp1252(run);
          } catch (const ScreenWriteError& e) {
            // Fail throws out of the lambda and ends the whole parse with this line's number.
            Fail(e.what());
          }
          run.clear();
        };
        ++i;
        for (;; ++i) {
          if (i >= l.size()) Fail("text without its closing quote");
          char d = l[i];
          if (d == '"') break;
          if (d != '\\') {
            run += d;
            continue;
          }
          // Any escape other than n, t and x stands for its own character, which covers \" and \\.
          if (++i >= l.size()) Fail("text without its closing quote");
          switch (l[i]) {
            case 'n': run += '\n'; break;
            case 't': run += '\t'; break;
            case 'x': {
              // i + 2 must still lie inside the line: for "\x4" at the end of a line, i + 2 is
              // past the end and the token fails.
              if (i + 2 >= l.size() || !std::isxdigit(uint8_t(l[i + 1])) ||
                  !std::isxdigit(uint8_t(l[i + 2])))
                Fail("\\x needs two hex digits");
              flush();
              t.text += char(std::stoi(std::string(l.substr(i + 1, 2)), nullptr, 16));
              i += 2;
              break;
            }
            default: run += l[i];
          }
        }
        flush();
        ++i;
        toks_.push_back(std::move(t));
      } else {
        // A bare word ends at whitespace, a quote or a #, so key"text" splits into a word and a
        // quoted token.
        size_t j = i;
        while (j < l.size() && l[j] != ' ' && l[j] != '\t' && l[j] != '\r' && l[j] != '"' &&
               l[j] != '#')
          ++j;
        toks_.push_back({std::string(l.substr(i, j - i)), false});
        i = j;
      }
    }
  }
  return true;
}

std::string TextParser::Word() {
  if (!More()) Fail("a value is missing at the end of the line");
  return toks_[pos_++].text;
}

std::string TextParser::Text() {
  if (!More() || !toks_[pos_].quoted) Fail("a quoted text is expected");
  return toks_[pos_++].text;
}

// Takes an optional minus, then decimal or 0x hex; used must cover every digit, so "12ab" fails.
// Example: "-0x10" gives digits "0x10", stoull reads "10" as 16 with used 2, plus 2 for the prefix
// makes 4, the full length, so v becomes -16 before the lo..hi check.
int64_t TextParser::Int(int64_t lo, int64_t hi) {
  if (!More() || toks_[pos_].quoted) Fail("a number is expected");
  const std::string& t = toks_[pos_++].text;
  size_t used = 0;
  int64_t v = 0;
  try {
    bool neg = !t.empty() && t[0] == '-';
    std::string digits = neg ? t.substr(1) : t;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
      v = int64_t(std::stoull(digits.substr(2), &used, 16)), used += 2;
    else
      v = int64_t(std::stoull(digits, &used, 10));
    if (used != digits.size()) throw std::invalid_argument(t);
    if (neg) v = -v;
  } catch (const std::exception&) {
    Fail("\"" + t + "\" is not a number");
  }
  if (v < lo || v > hi)
    Fail(t + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

// Spaces and colons are ignored, so "0a 0b", "0a:0b" and "0a0b" give the same two bytes; an odd
// count of digits fails before any byte is read.
std::vector<uint8_t> TextParser::HexBytes() {
  if (!More() || !toks_[pos_].quoted) Fail("quoted hex bytes are expected");
  std::string h;
  for (char c : toks_[pos_++].text)
    if (c != ' ' && c != ':') h += c;
  if (h.size() % 2) Fail("an odd number of hex digits");
  std::vector<uint8_t> out;
  for (size_t i = 0; i < h.size(); i += 2) {
    if (!std::isxdigit(uint8_t(h[i])) || !std::isxdigit(uint8_t(h[i + 1])))
      Fail("\"" + h.substr(i, 2) + "\" is not a hex byte");
    out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The ranges allow both the signed and unsigned form of a field: size 1 gives -128..255, size 2
// gives -32768..65535 and size 4 gives INT32_MIN..UINT32_MAX, so -1 and 0xFFFFFFFF store the same
// bits.
int64_t MinOf(int size) { return size >= 4 ? INT32_MIN : -(int64_t(1) << (8 * size - 1)); }
int64_t MaxOf(int size) { return size >= 4 ? UINT32_MAX : (int64_t(1) << (8 * size)) - 1; }

// Table fields are tried first, then named settings; each consumes only its own values, so Parse
// can call it again for further settings on the same line.
void TextParser::HeaderSetting(const std::string& key) {
  ScreenFile& f = b_->File();
  if (const NumField* nf = FindField(kHeaderFields, key)) {
    PutLE(&f.Header, nf->offset, nf->size, Int(MinOf(nf->size), MaxOf(nf->size)));
  } else if (const NumField* ef = FindField(kExtensionFields, key)) {
    // Extension settings fail unless the version given on the screen line has an extension.
    if (!HasExtension(f.Version)) Fail(key + " needs version 7");
    PutLE(&f.Extension, ef->offset, ef->size, Int(MinOf(ef->size), MaxOf(ef->size)));
  } else if (key == "caption") {
    std::string t = Text();
    try {
      SetField(f.Header.Caption, t, "caption");
    } catch (const ScreenWriteError& e) {
      Fail(e.what());
    }
  } else if (key == "bounds") {
    // Four numbers, read in left, top, right, bottom order.
    for (int16_t* v : {&f.Header.Left, &f.Header.Top, &f.Header.Right, &f.Header.Bottom}) {
      int16_t x = static_cast<int16_t>(Int(INT16_MIN, INT16_MAX));
      std::memcpy(v, &x, 2);
    }
  } else if (key == "reserved") {
    auto h = HexBytes();
    // Only the given bytes are copied; reserved bytes past them keep their previous values.
    if (h.size() > sizeof f.Header.Reserved) Fail("more than 145 reserved bytes");
    std::memcpy(f.Header.Reserved, h.data(), h.size());
  } else if (key == "ext_reserved" || key == "icon" || key == "icon_file") {
    if (!HasExtension(f.Version)) Fail(key + " needs version 7");
    std::vector<uint8_t> h;
    if (key == "icon_file") {
      std::string name = Text();
      // A name beginning with "/" is used as it is; any other is taken relative to baseDir.
      std::string path = name.starts_with("/") ? name : base_ + "/" + name;
      // Far more than an icon holds: a larger file is told as one below.
      constexpr uint64_t kMostRead = 1u << 20;
      if (!LoadHostFileBytes(path, h, kMostRead))
        Fail("cannot read the icon file " + path + " (" + WholeFileError(GetLastError(), kMostRead) + ")");
    } else {
      h = HexBytes();
    }
    uint8_t* dst = key == "ext_reserved" ? f.Extension.Reserved18 : f.Extension.Icon;
    size_t cap = key == "ext_reserved" ? sizeof f.Extension.Reserved18 : sizeof f.Extension.Icon;
    if (h.size() > cap) Fail(key + " holds at most " + std::to_string(cap) + " bytes");
    // The whole field is zeroed before the copy, so a short icon or hex text leaves zeros after
    // it.
    std::memset(dst, 0, cap);
    std::memcpy(dst, h.data(), h.size());
  } else {
    Fail("unknown header setting \"" + key + "\"");
  }
}

void TextParser::DataItems(FigureRecord& r) {
  ObjectDataWriter w(r.ObjectData);
  try {
    while (More()) {
      std::string item = Word();
      if (item == "str") w.Str(Text());
      else if (item == "flag") w.Flag(Int(0, 1) != 0);
      else if (item == "byte") w.Byte(uint8_t(Int(-128, 255)));
      else if (item == "i16") w.Int16(int16_t(Int(INT16_MIN, UINT16_MAX)));
      else if (item == "i32") w.Int32(int32_t(Int(INT32_MIN, UINT32_MAX)));
      else if (item == "hex") w.Raw(HexBytes());
      else if (item == "buf") {
        // buf takes the capacity first and then the text; the writer pads the text with zeros up
        // to that capacity.
        int cap = int(Int(0, 255));
        w.Buffer(Text(), cap);
      } else {
        Fail("unknown data item \"" + item + "\"");
      }
    }
  } catch (const ScreenWriteError& e) {
    // Errors that Fail already located start with the source name and pass through unchanged;
    // writer errors get the line added.
    if (std::string_view(e.what()).starts_with(source_)) throw;
    Fail(e.what());
  }
}

// Table keys are written at their offsets into the record; the other keys fill strings through
// SetField or set the record's side data. Length errors from SetField are rethrown with the line.
void TextParser::FigureSetting(const std::string& key, FigureRecord& r) {
  AttributsFig& a = r.Attr;
  try {
    if (const NumField* nf = FindField(kFigureFields, key)) {
      PutLE(&a, nf->offset, nf->size, Int(MinOf(nf->size), MaxOf(nf->size)));
    } else if (key == "parent") {
      SetField(a.ParentName, Text(), "parent name");
    } else if (key == "text") {
      SetField(a.Text, Text(), "text");
    } else if (key == "class") {
      // The run-class name may be quoted or bare and is stored upper-cased.
      SetField(a.RunClassName, UpperCaseName(More() && toks_[pos_].quoted ? Text() : Word()),
               "run-class name");
    } else if (key == "bounds") {
      // Four 2-byte values written at consecutive offsets, in the order given.
      for (int off : {287, 289, 291, 293}) PutLE(&a, off, 2, Int(INT16_MIN, INT16_MAX));
    } else if (key == "font") {
      SetField(a.FontName, Text(), "font name");
      // font takes a quoted name followed by the height.
      a.FontHeight = int16_t(Int(INT16_MIN, INT16_MAX));
    } else if (key == "kind_bytes") {
      auto h = HexBytes();
      if (h.size() != 14) Fail("kind_bytes needs 14 bytes");
      std::memcpy(a.KindBytes, h.data(), 14);
    } else if (key == "obj_text") {
      SetField(a.ObjText, Text(), "object text");
    } else if (key == "long_text") {
      r.LongText = Text();
    } else if (key == "class_id") {
      r.ClassId = Text();
    } else if (key == "ocx_state") {
      r.OcxState = HexBytes();
    } else if (key == "point") {
      // The kind is fixed on the figure line, before any point; the poly data is allocated by the
      // first point or poly_extra.
      if (!HasPolyData(a.Kind)) Fail("points belong to kinds 105 and 112");
      if (!r.Poly) r.Poly = std::make_unique<PolyData>();
      // Count is checked before indexing, so a point past kPolyPoints fails instead of going past
      // the array.
      if (r.Poly->Count >= kPolyPoints) Fail("more than 100 points");
      r.Poly->Points[r.Poly->Count][0] = int32_t(Int(INT32_MIN, INT32_MAX));
      r.Poly->Points[r.Poly->Count][1] = int32_t(Int(INT32_MIN, INT32_MAX));
      ++r.Poly->Count;
    } else if (key == "poly_extra") {
      if (!HasPolyData(a.Kind)) Fail("points belong to kinds 105 and 112");
      if (!r.Poly) r.Poly = std::make_unique<PolyData>();
      r.Poly->Extra[0] = int16_t(Int(INT16_MIN, INT16_MAX));
      r.Poly->Extra[1] = int16_t(Int(INT16_MIN, INT16_MAX));
    } else if (key == "data") {
      DataItems(r);
    } else {
      Fail("unknown figure setting \"" + key + "\"");
    }
  } catch (const ScreenWriteError& e) {
    if (std::string_view(e.what()).starts_with(source_ + ":")) throw;
    Fail(e.what());
  }
}

// A word starting with a digit is read as a number; otherwise the name is matched
// case-insensitively against ActiveX and the names of kinds 100 to 147. -1 means no match, which
// Parse reports as an unknown kind, as it does numbers above 255.
int KindCode(const std::string& word) {
  if (!word.empty() && std::isdigit(uint8_t(word[0]))) return std::stoi(word);
  std::string up = UpperCaseName(word);
  if (up == "ACTIVEX") return fkActiveX;
  for (int k = 100; k < 148; ++k) {
    const char* n = FigureKindName(k);
    if (n && UpperCaseName(n) == up) return k;
  }
  return -1;
}

// The text must hold exactly one screen block, before any figure; each block ends at a line whose
// first word is end, since end later on a line is taken as a setting key.
ScreenFile TextParser::Parse() {
  while (NextLine()) {
    std::string head = Word();
    if (head == "screen") {
      if (b_) Fail("a second screen block");
      int version = int(Int(kMinVersion, kMaxVersion));
      b_.emplace(version);
      // The version must stand alone on the screen line.
      if (More()) Fail("unexpected \"" + toks_[pos_].text + "\"");
      for (;;) {
        if (!NextLine()) Fail("the screen block has no end");
        std::string key = Word();
        if (key == "end") break;
        HeaderSetting(key);
        while (More()) HeaderSetting(Word());
      }
    } else if (head == "figure") {
      if (!b_) Fail("a figure before the screen block");
      std::string kindWord = Word();
      int kind = KindCode(kindWord);
      if (kind < 0 || kind > 255) Fail("unknown figure kind \"" + kindWord + "\"");
      // The name is optional and may be quoted or bare; when it is left out, an empty name goes to
      // the builder.
      std::string name = More() ? (toks_[pos_].quoted ? Text() : Word()) : "";
      // Recorded before the figure is added so both lists keep matching indexes; if adding fails
      // the parse ends anyway.
      figureLines_.push_back(line_);
      FigureRecord* r;
      try {
        // r points into the builder's figure vector and is used only within this block, before the
        // next figure line can add to the vector and move its elements.
        r = &b_->Figure(uint8_t(kind), name);
      } catch (const ScreenWriteError& e) {
        Fail(e.what());
      }
      if (More()) Fail("unexpected \"" + toks_[pos_].text + "\"");
      for (;;) {
        if (!NextLine()) Fail("figure " + name + " has no end");
        std::string key = Word();
        if (key == "end") break;
        FigureSetting(key, *r);
        while (More()) FigureSetting(Word(), *r);
      }
    } else {
      Fail("\"screen\" or \"figure\" expected, found \"" + head + "\"");
    }
  }
  if (!b_) Fail("no screen block");
  // Parent order can be checked only once every figure and its name are known.
  CheckParentsComeFirst();
  ScreenFile f = std::move(b_->File());
  return f;
}

// The loader looks a parent up among the figures made before the child, so a
// child written before its parent would lose it. Names that are no figure of
// the screen (pages a screen object makes) are the loader's to resolve.
void TextParser::CheckParentsComeFirst() {
  const std::vector<FigureRecord>& figures = b_->File().Figures;
  std::unordered_map<std::string, size_t> first;
  // emplace keeps the first index of a name, so with duplicate names a parent counts as written at
  // its first occurrence; names are compared upper-cased.
  for (size_t i = 0; i < figures.size(); ++i) first.emplace(UpperCaseName(figures[i].Attr.Name.Str()), i);
  for (size_t i = 0; i < figures.size(); ++i) {
    const std::string parent = figures[i].Attr.ParentName.Str();
    auto it = parent.empty() ? first.end() : first.find(UpperCaseName(parent));
    // A figure naming itself as parent also fails, since its index equals i. Example: figure 2
    // with parent "P", where P is figure 4, fails on figure 2's line.
    if (it == first.end() || it->second < i) continue;
    line_ = figureLines_[i];
    Fail("figure " + figures[i].Attr.Name.Str() + ": its parent \"" + parent + "\" is written after it");
  }
}

// Writes one table field unless def is given and holds the same bytes there. 2- and 4-byte values
// are shown signed, so FF FF in a 2-byte field prints -1; 1-byte values stay 0..255.
void EmitNum(std::ostringstream& o, const char* indent, const NumField& nf, const void* base,
             const void* def) {
  int64_t v = GetLE(base, nf.offset, nf.size);
  if (def && v == GetLE(def, nf.offset, nf.size)) return;
  if (nf.size == 2) v = int16_t(v);
  if (nf.size == 4) v = int32_t(v);
  o << indent << nf.key << ' ' << Number(v, IsColorKey(nf.key)) << '\n';
}

}  // namespace

// Decodes to UTF-16 first and takes a U+FFFD in the result as malformed input. A character other
// than '?' that converts to '?' has no code in the code page and fails with its code point.
std::string Utf8ToCp1252(std::string_view s) {
  std::u16string w = Utf8ToWide(s);
  for (char16_t c : w) {
    if (c == 0xFFFD) throw ScreenWriteError("text is not UTF-8");
    if (c != u'?' && WideCharToAnsi(c) == '?') {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
      throw ScreenWriteError(std::string("character ") + buf + " has no Windows-1252 code");
    }
  }
  return WideToAnsi(w);
}

ScreenFile ScreenFromText(std::string_view text, std::string_view source, std::string_view baseDir) {
  return TextParser(text, source, baseDir).Parse();
}

// Header values are always written; the header's reserved bytes and the extension's reserved and
// icon bytes only when not all zero. For each figure, a fresh builder figure of the same kind
// under the same version supplies the defaults, and table fields and the font equal to it are left
// out.
std::string ScreenToText(const ScreenFile& f) {
  std::ostringstream o;
  o << "screen " << f.Version << '\n';
  o << "  caption " << Quote(f.Header.Caption.Str()) << '\n';
  o << "  bounds " << f.Header.Left << ' ' << f.Header.Top << ' ' << f.Header.Right << ' '
    << f.Header.Bottom << '\n';
  for (const NumField& nf : kHeaderFields) EmitNum(o, "  ", nf, &f.Header, nullptr);
  // One zero buffer, compared against each fixed-size field up to that field's own size.
  static const uint8_t kZero[2238] = {};
  if (std::memcmp(f.Header.Reserved, kZero, sizeof f.Header.Reserved) != 0)
    o << "  reserved \"" << Hex(f.Header.Reserved, sizeof f.Header.Reserved) << "\"\n";
  if (HasExtension(f.Version)) {
    for (const NumField& nf : kExtensionFields) EmitNum(o, "  ", nf, &f.Extension, nullptr);
    if (std::memcmp(f.Extension.Reserved18, kZero, sizeof f.Extension.Reserved18) != 0)
      o << "  ext_reserved \"" << Hex(f.Extension.Reserved18, sizeof f.Extension.Reserved18)
        << "\"\n";
    if (std::memcmp(f.Extension.Icon, kZero, sizeof f.Extension.Icon) != 0)
      o << "  icon \"" << Hex(f.Extension.Icon, sizeof f.Extension.Icon) << "\"\n";
  }
  o << "end\n";
  for (const FigureRecord& r : f.Figures) {
    const AttributsFig& a = r.Attr;
    // The builder is made per figure so the defaults come from the same Figure call the parser
    // starts each figure from.
    ScreenBuilder defaults(f.Version);
    const AttributsFig& d = defaults.Figure(a.Kind, "").Attr;
    // Kinds without a name are written as numbers, which KindCode reads back.
    const char* kindName = a.Kind == fkActiveX ? "ActiveX" : FigureKindName(a.Kind);
    o << "\nfigure " << (kindName ? kindName : std::to_string(a.Kind)) << ' '
      << Quote(a.Name.Str()) << '\n';
    if (a.ParentName.Len) o << "  parent " << Quote(a.ParentName.Str()) << '\n';
    if (a.Text.Len) o << "  text " << Quote(a.Text.Str()) << '\n';
    if (a.RunClassName.Len) o << "  class " << Quote(a.RunClassName.Str()) << '\n';
    // Bounds are always written, even when all zero.
    o << "  bounds " << a.X1 << ' ' << a.Y1 << ' ' << a.X2 << ' ' << a.Y2 << '\n';
    if (a.FontName.Str() != d.FontName.Str() || a.FontHeight != d.FontHeight)
      o << "  font " << Quote(a.FontName.Str()) << ' ' << a.FontHeight << '\n';
    // Bitmaps and figures with kind byte 12 or 13 set treat offset 356 as picture_mode, the others
    // as rotation.
    bool picture = a.Kind == fkBitmap || a.KindBytes[12] || a.KindBytes[13];
    for (const NumField& nf : kFigureFields) {
      if (std::strcmp(nf.key, picture ? "rotation" : "picture_mode") == 0) continue;
      EmitNum(o, "  ", nf, &a, &d);
    }
    if (a.ObjText.Len) o << "  obj_text " << Quote(a.ObjText.Str()) << '\n';
    if (!r.LongText.empty()) o << "  long_text " << Quote(r.LongText) << '\n';
    // class_id is written for each ActiveX figure even when empty; the state only when present.
    if (a.Kind == fkActiveX) {
      o << "  class_id " << Quote(r.ClassId) << '\n';
      if (!r.OcxState.empty())
        o << "  ocx_state \"" << Hex(r.OcxState.data(), r.OcxState.size()) << "\"\n";
    }
    if (HasPolyData(a.Kind) && r.Poly) {
      for (int i = 0; i < r.Poly->Count; ++i)
        o << "  point " << r.Poly->Points[i][0] << ' ' << r.Poly->Points[i][1] << '\n';
      // poly_extra is written only when either value is non-zero.
      if (r.Poly->Extra[0] || r.Poly->Extra[1])
        o << "  poly_extra " << r.Poly->Extra[0] << ' ' << r.Poly->Extra[1] << '\n';
    }
    // Object data is dumped as one hex item, which DataItems reads back as raw bytes, whatever
    // items first made it.
    if (!r.ObjectData.empty())
      o << "  data hex \"" << Hex(r.ObjectData.data(), r.ObjectData.size()) << "\"\n";
    o << "end\n";
  }
  return o.str();
}
