/*
 * Serializes a ScreenFile into the byte layout of a screen file and helps build one in code.
 * WriteScreen checks the version, signature and figure count, writes the header (split around the
 * extension record when the version has one), then each figure through WriteFigure, whose layout
 * depends on the version. ScreenBuilder creates a file and figures with default attributes,
 * SetField fills fixed-length strings after a length check, and ObjectDataWriter appends a
 * figure's object data item by item. Each failure throws ScreenWriteError, naming the figure where
 * one is involved.
 */
#include "tools/screenwriter/screenwriter.h"

using namespace screenfile;

namespace {

[[noreturn]] void Fail(const std::string& what) { throw ScreenWriteError(what); }

// Raw byte view of the record at an offset, used to write runs of adjacent fields in one call.
const uint8_t* At(const AttributsFig& a, int offset) {
  return reinterpret_cast<const uint8_t*>(&a) + offset;
}

// Figures are numbered from 1 in messages: index 0 named BUTTON1 gives "figure 1 (BUTTON1)".
std::string FigureName(size_t i, const FigureRecord& r) {
  return "figure " + std::to_string(i + 1) + " (" + r.Attr.Name.Str() + ")";
}

// Names the figure in error texts; built only when one is reported.
struct Where {
  size_t index;
  const FigureRecord& rec;
  // Converting builds the text; Where travels by reference, so figures that write without error
  // never build it.
  operator std::string() const { return FigureName(index, rec); }
};
std::string operator+(const Where& w, const char* s) { return std::string(w) + s; }

// Compact strings hold at most 255 characters; a longer text fails naming the figure before
// anything reaches the stream.
void Compact(ScreenStream& s, std::string_view text, const Where& where) {
  if (text.size() > 255)
    Fail(where + ": text of " + std::to_string(text.size()) + " characters, at most 255 fit");
  s.WriteCompactString(text);
}

void Long(ScreenStream& s, std::string_view text, const Where& where) {
  if (text.size() > size_t(kLongStringMax))
    Fail(where + ": long text of " + std::to_string(text.size()) + " characters, at most " +
         std::to_string(kLongStringMax) + " fit");
  // Full chunks continue the string; the first shorter one (possibly empty)
  // ends it, except that the reader takes the 151st chunk as the last.
  size_t pos = 0;
  // Example: 600 characters give chunks of 255, 255 and 90; exactly 510 give 255, 255 and an empty
  // chunk that ends the string; the loop also stops after chunk kLongStringMaxChunks even if it is
  // full.
  for (int chunk = 1;; ++chunk) {
    size_t n = std::min<size_t>(255, text.size() - pos);
    s.WriteCompactString(text.substr(pos, n));
    pos += n;
    if (n < 255 || chunk == kLongStringMaxChunks) break;
  }
}

// Versions up to 4 write the parent name as its whole fixed record and the compact block raw;
// version 4 adds the object value, object text and long text, and version 3 refuses a long text.
// Later versions put compact strings between raw runs of adjacent fields taken by offset, so each
// run follows the record's field order.
void WriteFigure(ScreenStream& s, int version, const FigureRecord& r, const Where& where) {
  const AttributsFig& a = r.Attr;
  if (version <= 4) {
    s.WriteByte(a.Kind);
    s.Write(&a.ParentName, sizeof a.ParentName);
    s.WriteInt16(a.Group);
    Compact(s, a.Text.Str(), where);
    s.Write(At(a, kCompactBlockStart), kCompactBlockSize);
    if (version == 4) {
      s.WriteInt32(a.ObjValue);
      Compact(s, a.ObjText.Str(), where);
      Compact(s, r.LongText, where);
    } else if (!r.LongText.empty()) {
      Fail(where + ": version 3 stores no long text");
    }
  } else {
    s.WriteByte(a.Kind);
    s.WriteCompactString(a.ParentName.Str());
    s.WriteInt16(a.Group);
    s.WriteCompactString(a.Text.Str());
    s.WriteByte(a.Decimals);
    s.WriteCompactString(a.RunClassName.Str());
    s.Write(At(a, offsetof(AttributsFig, X1)), 12);
    s.WriteByte(a.PenStyle);
    s.Write(At(a, offsetof(AttributsFig, PenWidth)), 7);
    s.WriteCompactString(a.FontName.Str());
    s.Write(At(a, offsetof(AttributsFig, FontHeight)), 13);
    s.WriteByte(a.KindBytes[6]);
    s.Write(&a.KindBytes[7], 7);
    s.WriteCompactString(a.Name.Str());
    s.Write(At(a, offsetof(AttributsFig, BorderFlags)), 6);
    s.WriteCompactString(a.ObjText.Str());
    Long(s, r.LongText, where);
  }
  // Only kind 107 (fkActiveX) carries a class id and a length-prefixed control state; other kinds
  // must leave both empty.
  if (a.Kind == fkActiveX) {
    Compact(s, r.ClassId, where);
    s.WriteInt32(static_cast<int32_t>(r.OcxState.size()));
    s.Write(r.OcxState.data(), static_cast<int32_t>(r.OcxState.size()));
  } else if (!r.ClassId.empty() || !r.OcxState.empty()) {
    Fail(where + ": control data on a figure that is not of kind 107");
  }
  // Poly kinds always store the count, then every point slot whether used or not, then the two
  // extra values; a figure without poly data writes an empty PolyData.
  if (HasPolyData(a.Kind)) {
    static const PolyData kNoPoints;
    const PolyData& poly = r.Poly ? *r.Poly : kNoPoints;
    if (poly.Count < 0 || poly.Count > kPolyPoints)
      Fail(where + ": point count " + std::to_string(poly.Count) + " outside 0..100");
    s.WriteInt16(poly.Count);
    for (const auto& p : poly.Points) {
      s.WriteInt32(p[0]);
      s.WriteInt32(p[1]);
    }
    s.WriteInt16(poly.Extra[0]);
    s.WriteInt16(poly.Extra[1]);
  } else if (r.Poly) {
    Fail(where + ": points on a figure of kind " + std::to_string(a.Kind));
  }
  // Object data goes last with no length of its own, so a reader needs the run class to know where
  // it ends; it is allowed only on figures with a run class and a kind that carries an object.
  if (!r.ObjectData.empty() && r.Attr.RunClassName.Len == 0)
    Fail(where + ": object data on a figure without a run class");
  if (!r.ObjectData.empty() && !KindCarriesObject(a.Kind))
    Fail(where + ": figures of kind " + std::to_string(a.Kind) + " carry no object data");
  s.Write(r.ObjectData.data(), static_cast<int32_t>(r.ObjectData.size()));
}

// The field is reset before Assign, so a shorter new value keeps no characters of the old one; a
// text over N characters fails naming the field.
template <int N>
void SetFieldImpl(ShortString<N>& field, std::string_view s, const char* what) {
  if (s.size() > size_t(N))
    Fail(std::string(what) + " \"" + std::string(s) + "\" is longer than " + std::to_string(N) +
         " characters");
  field = ShortString<N>{};
  field.Assign(s);
}

}  // namespace

// One overload per string width the records use, all sharing the template.
void SetField(ShortString<15>& f, std::string_view s, const char* w) { SetFieldImpl(f, s, w); }
void SetField(ShortString<10>& f, std::string_view s, const char* w) { SetFieldImpl(f, s, w); }
void SetField(ShortString<31>& f, std::string_view s, const char* w) { SetFieldImpl(f, s, w); }
void SetField(ShortString<50>& f, std::string_view s, const char* w) { SetFieldImpl(f, s, w); }
void SetField(ShortString<255>& f, std::string_view s, const char* w) { SetFieldImpl(f, s, w); }

// The signature's 12th character must name the same version as f.Version and its length must be
// 12, so a file built for one version cannot be written as another.
std::vector<uint8_t> WriteScreen(const ScreenFile& f) {
  if (f.Version < kMinVersion || f.Version > kMaxVersion)
    Fail("version " + std::to_string(f.Version) + " cannot be written (3 to 7)");
  if (ScreenVersionOf(static_cast<uint8_t>(f.Header.Signature.Chars[11])) != f.Version ||
      f.Header.Signature.Len != 12)
    Fail("the header's signature \"" + f.Header.Signature.Str() + "\" does not end in version " +
         std::to_string(f.Version));
  // The count is stored as a signed 16-bit value, hence the limit of 32767.
  if (f.Figures.size() > 32767) Fail("more than 32767 figures");
  ScreenStream s("screen");
  s.Reserve(kFirstFigureV7 + f.Figures.size() * 400);
  ScreenHeader h = f.Header;
  // The stored count always comes from the figure list, whatever the header held.
  h.ObjectCount = static_cast<int16_t>(f.Figures.size());
  // With an extension, the header goes out without its last 4 bytes, then the extension, then the
  // count and flags as two 16-bit values.
  if (HasExtension(f.Version)) {
    s.Write(&h, kHeaderSize - 4);
    s.Write(&f.Extension, kExtensionSize);
    s.WriteInt16(h.ObjectCount);
    s.WriteInt16(static_cast<int16_t>(h.Flags));
  } else {
    s.Write(&h, kHeaderSize);
  }
  for (size_t i = 0; i < f.Figures.size(); ++i)
    WriteFigure(s, f.Version, f.Figures[i], Where{i, f.Figures[i]});
  return s.TakeData();
}

ObjectDataWriter& ObjectDataWriter::Str(std::string_view s) {
  if (s.size() > 255) Fail("stream string over 255 characters");
  out_.push_back(static_cast<uint8_t>(s.size()));
  out_.insert(out_.end(), s.begin(), s.end());
  return *this;
}

// A length byte, the text, then zeros up to capacity: buf 6 "abc" gives 03 61 62 63 00 00 00,
// seven bytes.
ObjectDataWriter& ObjectDataWriter::Buffer(std::string_view s, int capacity) {
  if (capacity < 0 || capacity > 255 || s.size() > size_t(capacity))
    Fail("text \"" + std::string(s) + "\" does not fit a buffer of " + std::to_string(capacity));
  out_.push_back(static_cast<uint8_t>(s.size()));
  out_.insert(out_.end(), s.begin(), s.end());
  out_.insert(out_.end(), capacity - s.size(), 0);
  return *this;
}

ObjectDataWriter& ObjectDataWriter::Byte(uint8_t v) {
  out_.push_back(v);
  return *this;
}

// Least significant byte first: -2 gives FE FF.
ObjectDataWriter& ObjectDataWriter::Int16(int16_t v) {
  out_.push_back(uint8_t(v));
  out_.push_back(uint8_t(uint16_t(v) >> 8));
  return *this;
}

ObjectDataWriter& ObjectDataWriter::Int32(int32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  return *this;
}

ObjectDataWriter& ObjectDataWriter::Raw(const std::vector<uint8_t>& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  return *this;
}

// The signature is a fixed text followed by the version number, which WriteScreen checks; the
// window starts with its caption, sizeable, system menu and normal flags set.
ScreenBuilder::ScreenBuilder(int version, std::string_view caption) {
  if (version < kMinVersion || version > kMaxVersion)
    Fail("version " + std::to_string(version) + " cannot be written (3 to 7)");
  file_.Version = version;
  std::string sig = "ZK-Scen Win" + std::to_string(version);
  file_.Header.Signature.Assign(sig);
  SetField(file_.Header.Caption, caption, "caption");
  file_.Header.HasCaption = 1;
  file_.Header.Sizeable = 1;
  file_.Header.SystemMenu = 1;
  file_.Header.Normal = 1;
}

ScreenBuilder& ScreenBuilder::Bounds(int left, int top, int right, int bottom) {
  file_.Header.Left = static_cast<int16_t>(left);
  file_.Header.Top = static_cast<int16_t>(top);
  file_.Header.Right = static_cast<int16_t>(right);
  file_.Header.Bottom = static_cast<int16_t>(bottom);
  return *this;
}

ScreenBuilder& ScreenBuilder::Color(int32_t color) {
  file_.Header.Color = color;
  return *this;
}

ScreenBuilder& ScreenBuilder::Flags(uint16_t flags) {
  file_.Header.Flags = flags;
  return *this;
}

// Appends a figure with a 1-pixel pen, black line, white fill and Arial at height -11, the
// defaults ScreenToText compares against; adding another figure may invalidate the returned
// reference.
FigureRecord& ScreenBuilder::Figure(uint8_t kind, std::string_view name, int x1, int y1, int x2,
                                    int y2) {
  FigureRecord& r = file_.Figures.emplace_back();
  AttributsFig& a = r.Attr;
  a.Kind = kind;
  SetField(a.Name, name, "figure name");
  a.X1 = static_cast<int16_t>(x1);
  a.Y1 = static_cast<int16_t>(y1);
  a.X2 = static_cast<int16_t>(x2);
  a.Y2 = static_cast<int16_t>(y2);
  a.PenWidth = 1;
  a.LineColor = 0x000000;
  a.FillColor = 0xFFFFFF;
  SetField(a.FontName, "Arial", "font name");
  a.FontHeight = -11;
  return r;
}

// Kind and point count are checked before Figure is called, so a failure adds no figure; Count
// becomes the number of points given.
FigureRecord& ScreenBuilder::Poly(uint8_t kind, std::string_view name,
                                  std::initializer_list<std::pair<int, int>> points) {
  if (!HasPolyData(kind)) Fail("kind " + std::to_string(kind) + " carries no points");
  if (points.size() > size_t(kPolyPoints)) Fail("more than 100 points");
  FigureRecord& r = Figure(kind, name);
  r.Poly = std::make_unique<PolyData>();
  int i = 0;
  for (auto [x, y] : points) {
    r.Poly->Points[i][0] = x;
    r.Poly->Points[i][1] = y;
    ++i;
  }
  r.Poly->Count = static_cast<int16_t>(i);
  return r;
}
