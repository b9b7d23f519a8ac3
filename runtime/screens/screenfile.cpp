/*
 * Parses a screen file from raw bytes into a ScreenFile. ScreenReader wraps a ScreenStream and
 * must be used in order: ReadHeader fixes the version and object count, then ReadFigure reads each
 * record and its kind data, leaving the stream at the figure's object data. Versions 3 and 4 use a
 * compact record holding a raw 103-byte block, while later versions store each string as a length
 * byte and only its characters. ParseScreen drives this order, loads an object for each figure
 * whose run class is registered, and stops at the first unregistered class.
 */
#include "runtime/screens/screenfile.h"

#include <malloc.h>

#include <cstring>

using namespace screenfile;

namespace {

// A screen of more than about 700 figures reads into one block of figure
// records above the 32-bit C library's largest mapping threshold, so that
// block would be mapped afresh and unmapped on every load, at four to six
// times the cost of the records themselves. Blocks up to the size of 20,000
// figures stay on the heap and are reused instead.
const bool kLargeBlocksOnHeap = [] {
  // The trim threshold sits above the mapping threshold, so freed heap space up to 32 MiB is kept
  // for the next load rather than returned at once.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  return true;
}();

// The smallest figure record of each layout, used to refuse an object count
// that the data cannot hold before anything is read.
int MinRecordSize(int version) {
  // Each string is counted at its length byte alone: version 3 needs 1 + 16 + 2 + 1 + 103 = 123
  // bytes and version 4 needs 129, while the field layout below needs 58.
  if (version <= 3) return 1 + 16 + 2 + 1 + kCompactBlockSize;
  if (version == 4) return 1 + 16 + 2 + 1 + kCompactBlockSize + 4 + 1 + 1;
  // kind, parent, group, text, decimals, class, 12, pen style, 7, font, 13,
  // alignment, 7, name, 6, object text, long text
  return 1 + 1 + 2 + 1 + 1 + 1 + 12 + 1 + 7 + 1 + 13 + 1 + 7 + 1 + 6 + 1 + 1;
}

// Raw runs are read straight into the packed record at these offsets, which the static_asserts on
// AttributsFig pin down.
uint8_t* At(AttributsFig& a, int offset) { return reinterpret_cast<uint8_t*>(&a) + offset; }

// A compact string into a fixed buffer, keeping what fits.
template <int N>
void ReadCut(ScreenStream& s, ShortString<N>& dst) {
  // A length past the data seeks back to the length byte before failing, so the error's position
  // names the string. A string longer than N keeps its first N characters but skips all len bytes
  // to keep the stream aligned: 20 characters read into ShortString<15> store 15 and skip 20.
  int32_t start = s.Position();
  uint8_t len = s.ReadByte();
  if (len > s.Remaining()) {
    s.Seek(start);
    s.Fail("string of " + std::to_string(len) + " characters runs past the data");
  }
  int n = len < N ? len : N;
  std::memcpy(dst.Chars, s.Data().data() + s.Position(), n);
  dst.Len = static_cast<uint8_t>(n);
  s.Skip(len);
}

}  // namespace

// '7' gives 7; a letter gives 0, which ReadHeader refuses as below kMinVersion.
int ScreenVersionOf(uint8_t versionByte) {
  return versionByte >= '0' && versionByte <= '9' ? versionByte - '0' : 0;
}

bool HasExtension(int version) { return version > 6; }
bool HasPolyData(int kind) { return kind == fkPolyLine || kind == fkPolygon; }
bool KindCarriesObject(int kind) { return kind != fkActiveX && IsFigureKind(kind); }

ScreenReader::ScreenReader(std::string_view screenName, std::span<const uint8_t> data)
    : stream_(std::string(screenName) + ".syn", data) {}

ScreenReader::ScreenReader(std::string_view screenName, std::vector<uint8_t>&& data)
    : stream_(std::string(screenName) + ".syn", std::move(data)) {}

void ScreenReader::ReadHeader(ScreenFile& out) {
  stream_.SetContext("the header");
  if (stream_.Size() < 13) stream_.Fail("too short for a screen header");
  // Byte 12 is the last character of the 12-character Signature, which follows its length byte at
  // 0.
  version_ = ScreenVersionOf(stream_.Data()[12]);
  if (version_ < kMinVersion || version_ > kMaxVersion)
    stream_.Fail("unsupported version " + std::to_string(version_));
  out.Version = version_;
  stream_.Seek(0);
  stream_.ReadBuffer(&out.Header, kHeaderSize);
  if (HasExtension(version_)) {
    stream_.SetContext("the extension");
    // The extension starts at 230, so it overlaps the four bytes that the raw header read put into
    // ObjectCount and Flags. In these files the count and flags follow the extension at 2536, and
    // they are read again there, leaving the stream at 2540.
    stream_.Seek(kHeaderSize - 4);
    stream_.ReadBuffer(&out.Extension, kExtensionSize);
    out.Header.ObjectCount = stream_.ReadInt16();
    out.Header.Flags = stream_.ReadUInt16();
  }
  int count = out.Header.ObjectCount;
  // The count is refused before any figure is read or reserved: 1000 figures of version 7 need at
  // least 58,000 bytes after 2540. A count of 0 or below reads no figures.
  if (count > 0 && int64_t(count) * MinRecordSize(version_) > stream_.Remaining()) {
    stream_.Fail("object count " + std::to_string(count) + " larger than the data (" +
                 std::to_string(stream_.Remaining()) + " bytes left)");
  }
}

void ScreenReader::ReadFigure(int index, FigureRecord& rec) {
  stream_.SetContext("figure", index + 1);
  // The record is cleared first so that one reused across figures keeps nothing from the last.
  rec.Attr = AttributsFig{};
  rec.LongText.clear();
  if (version_ <= 4)
    ReadCompactRecord(rec.Attr, rec.LongText);
  else
    ReadFieldRecord(rec.Attr, rec.LongText);
  rec.Attr.LongText = static_cast<uint32_t>(rec.LongText.size());
  // A class name is a name: control characters in it are bytes of another
  // record, read in its place after a record cut short.
  for (char c : rec.Attr.RunClassName.Str())
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
      stream_.Fail(
          "a run-class name with characters no name has: the record is damaged or one before it was cut short");
  // From here on, errors in the kind data name the figure.
  stream_.SetContext("figure", index + 1, rec.Attr.Name.Str());
  ReadKindData(rec);
}

void ScreenReader::ReadCompactRecord(AttributsFig& a, std::string& longText) {
  a.Kind = stream_.ReadByte();
  stream_.ReadBuffer(&a.ParentName, sizeof a.ParentName);
  a.Group = stream_.ReadInt16();
  ReadCut(stream_, a.Text);
  // The block covers offsets 275..377, Decimals through BorderFlags, taken as they are in memory.
  stream_.ReadBuffer(At(a, kCompactBlockStart), kCompactBlockSize);
  if (version_ == 4) {
    a.ObjValue = stream_.ReadInt32();
    ReadCut(stream_, a.ObjText);
    // Version 4 stores the long text as one compact string; version 3 has none.
    longText = stream_.ReadCompactString();
  }
}

void ScreenReader::ReadFieldRecord(AttributsFig& a, std::string& longText) {
  a.Kind = stream_.ReadByte();
  ReadCut(stream_, a.ParentName);
  a.Group = stream_.ReadInt16();
  ReadCut(stream_, a.Text);
  a.Decimals = stream_.ReadByte();
  ReadCut(stream_, a.RunClassName);
  // Each raw run fills the fields between two strings: 287..298 are the corners and the line
  // colour, 300..306 the pen width, fill colour and Filled, and 339..351 the font height, styles,
  // page and the first six kind bytes.
  stream_.ReadBuffer(At(a, offsetof(AttributsFig, X1)), 12);
  a.PenStyle = stream_.ReadByte();
  stream_.ReadBuffer(At(a, offsetof(AttributsFig, PenWidth)), 7);
  ReadCut(stream_, a.FontName);
  stream_.ReadBuffer(At(a, offsetof(AttributsFig, FontHeight)), 13);
  a.KindBytes[6] = stream_.ReadByte();  // alignment
  stream_.ReadBuffer(&a.KindBytes[7], 7);
  ReadCut(stream_, a.Name);
  stream_.ReadBuffer(At(a, offsetof(AttributsFig, BorderFlags)), 6);
  ReadCut(stream_, a.ObjText);
  longText = ReadLongString();
}

void ScreenReader::CheckEnd() {
  if (stream_.Remaining() == 0) return;
  stream_.SetContext("the figures");
  stream_.Fail(std::to_string(stream_.Remaining()) +
               " bytes follow the last figure: a record before them is cut short or damaged");
}

// Chunks are joined until one is shorter than 255 or 151 have been read. A 600-character text is
// stored as 255, 255 and 90; one of exactly 510 characters ends with an empty chunk.
std::string ScreenReader::ReadLongString() {
  std::string s;
  for (int chunk = 1;; ++chunk) {
    std::string part = stream_.ReadCompactString();
    s += part;
    if (part.size() < 255 || chunk == kLongStringMaxChunks) break;
  }
  return s;
}

void ScreenReader::ReadKindData(FigureRecord& rec) {
  rec.ClassId.clear();
  rec.OcxState.clear();
  rec.Poly.reset();
  if (rec.Attr.Kind == fkActiveX) {
    rec.ClassId = stream_.ReadCompactString();
    int32_t n = stream_.ReadInt32();
    // The length is checked against the bytes left before the buffer is resized, so a damaged
    // length cannot size the buffer beyond the data.
    if (n < 0 || n > stream_.Remaining())
      stream_.Fail("control state length " + std::to_string(n) + " larger than the data (" +
                   std::to_string(stream_.Remaining()) + " bytes left)");
    rec.OcxState.resize(n);
    stream_.ReadBuffer(rec.OcxState.data(), n);
  }
  if (HasPolyData(rec.Attr.Kind)) {
    int16_t count = stream_.ReadInt16();
    if (count < 0 || count > kPolyPoints)
      stream_.Fail("point count " + std::to_string(count) + " outside 0.." +
                   std::to_string(kPolyPoints));
    // All 100 points are always stored, whatever the count, and each point is decoded as
    // little-endian regardless of the host's byte order.
    uint8_t raw[kPolyPoints * 8];
    stream_.ReadBuffer(raw, sizeof raw);
    rec.Poly = std::make_unique<PolyData>();
    for (int i = 0; i < kPolyPoints; ++i)
      for (int j = 0; j < 2; ++j) {
        const uint8_t* p = raw + i * 8 + j * 4;
        rec.Poly->Points[i][j] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                        uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
      }
    rec.Poly->Count = count;
    rec.Poly->Extra[0] = stream_.ReadInt16();
    rec.Poly->Extra[1] = stream_.ReadInt16();
  }
}

ScreenFile ParseScreen(std::string_view screenName, std::span<const uint8_t> data) {
  ScreenFile f;
  ScreenReader r(screenName, data);
  r.ReadHeader(f);
  int count = f.Header.ObjectCount;
  // Reserving is bounded because ReadHeader has already matched the count against the data.
  if (count > 0) f.Figures.reserve(count);
  ScreenStream& s = r.Stream();
  for (int i = 0; i < count; ++i) {
    FigureRecord& rec = f.Figures.emplace_back();
    r.ReadFigure(i, rec);
    std::string cls = UpperCaseName(rec.Attr.RunClassName.Str());
    if (!cls.empty() && KindCarriesObject(rec.Attr.Kind)) {
      const ComponentClass* ref = FindObjectClass(cls);
      if (!ref) {
        // Reading stops here because the unknown object's data length is unknown. For the same
        // reason CheckEnd is skipped, since those bytes remain unread.
        f.UnknownClass = cls;
        break;
      }
      s.SetContext("the data of object " + cls + " of figure", i + 1, rec.Attr.Name.Str());
      int32_t start = s.Position();
      rec.Object = ref->Construct();
      rec.Object->Load(s);
      // Keeps exactly the bytes that Load consumed, from its start position to where the stream
      // stands after it.
      rec.ObjectData.assign(s.Data().begin() + start, s.Data().begin() + s.Position());
    }
  }
  if (f.UnknownClass.empty() && count > 0) r.CheckEnd();
  return f;
}
