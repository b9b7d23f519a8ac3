// The screen file: a 234-byte header, in versions above 6 a 2306-byte
// extension, then one figure record per figure with the data its kind or its
// screen object needs. Integers are little-endian throughout.
//
// The records below have the exact in-memory layout of the file's records:
// the header and extension are stored as they are in memory, figure records
// of versions 3-4 store a 103-byte block of the in-memory record raw.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screens/component.h"
#include "runtime/screens/screenstream.h"

#pragma pack(push, 1)

// A length byte and a fixed buffer of N characters (ShortString[N]).
template <int N>
struct ShortString {
  uint8_t Len = 0;
  char Chars[N] = {};

  static constexpr int Capacity = N;
  // A length byte above N (damaged data) reads as N.
  std::string Str() const { return std::string(Chars, Len > N ? N : Len); }
  // Keeps the first N characters.
  void Assign(std::string_view s) {
    size_t n = s.size() < size_t(N) ? s.size() : size_t(N);
    Len = static_cast<uint8_t>(n);
    std::memcpy(Chars, s.data(), n);
  }
};

struct ScreenHeader {
  ShortString<12> Signature;  // "ZK-Scen Win" + version digit
  ShortString<50> Caption;
  int32_t Color = 0;
  int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  uint8_t HasCaption = 0;
  uint8_t Sizeable = 0;
  uint8_t SystemMenu = 0;
  uint8_t Normal = 0;
  uint8_t Dialog = 0;
  uint8_t MdiForm = 0;
  uint8_t MdiChild = 0;
  uint8_t ScreenCenter = 0;
  uint8_t Maximized = 0;
  uint8_t Reserved[145] = {};
  // In files of versions above 6 these four bytes follow the extension.
  int16_t ObjectCount = 0;
  uint16_t Flags = 0;  // bit 0: tool window
};

struct ScreenExtension {
  int32_t MinWidth = 0;
  int32_t MaxWidth = 0;
  int32_t MinHeight = 0;
  int32_t MaxHeight = 0;
  uint8_t Reserved16 = 0;
  uint8_t AutoScroll = 0;
  uint8_t Reserved18[50] = {};
  uint8_t Icon[2238] = {};  // an icon file: one 32 x 32 image of 256 colours
};

// The figure record as held in memory (AttributsFig).
struct AttributsFig {
  uint8_t Kind = 0;
  ShortString<15> ParentName;
  int16_t Group = 0;
  ShortString<255> Text;
  uint8_t Decimals = 0;
  ShortString<10> RunClassName;
  int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int32_t LineColor = 0;
  uint8_t PenStyle = 0;
  int16_t PenWidth = 0;
  int32_t FillColor = 0;
  uint8_t Filled = 0;
  ShortString<31> FontName;
  int16_t FontHeight = 0;
  uint8_t Bold = 0, Italic = 0, Underline = 0, StrikeOut = 0;
  uint8_t Page = 0;
  uint8_t KindBytes[14] = {};  // offsets 346..359, meaning by kind
  ShortString<15> Name;
  int16_t BorderFlags = 0;
  int32_t ObjValue = 0;
  ShortString<255> ObjText;
  // The long text itself is held beside the record (FigureRecord::LongText);
  // this slot holds its length.
  uint32_t LongText = 0;

  // Kind bytes by name (absolute offsets 346 ..).
  uint8_t& Columns() { return KindBytes[0]; }       // 346 list box; pages of 143/146
  uint8_t Columns() const { return KindBytes[0]; }
  uint8_t& MultiLine() { return KindBytes[1]; }     // 347 edit; list box: use columns
  uint8_t MultiLine() const { return KindBytes[1]; }
  uint8_t& ComboStyle() { return KindBytes[2]; }    // 348
  uint8_t ComboStyle() const { return KindBytes[2]; }
  uint8_t& Sorted() { return KindBytes[3]; }        // 349
  uint8_t Sorted() const { return KindBytes[3]; }
  uint8_t& OwnerDraw() { return KindBytes[4]; }     // 350
  uint8_t OwnerDraw() const { return KindBytes[4]; }
  uint8_t& MultiSelect() { return KindBytes[5]; }   // 351
  uint8_t MultiSelect() const { return KindBytes[5]; }
  uint8_t& Alignment() { return KindBytes[6]; }     // 352
  uint8_t Alignment() const { return KindBytes[6]; }
  uint8_t& RightOrHScroll() { return KindBytes[7]; }  // 353
  uint8_t RightOrHScroll() const { return KindBytes[7]; }
  uint8_t& VScroll() { return KindBytes[8]; }       // 354
  uint8_t VScroll() const { return KindBytes[8]; }
  uint8_t& Password() { return KindBytes[9]; }      // 355
  uint8_t Password() const { return KindBytes[9]; }
  uint16_t RotationAngle() const { return uint16_t(KindBytes[10] | KindBytes[11] << 8); }  // 356
  int32_t PictureMode() const {                                                          // 356
    return int32_t(uint32_t(KindBytes[10]) | uint32_t(KindBytes[11]) << 8 |
                   uint32_t(KindBytes[12]) << 16 | uint32_t(KindBytes[13]) << 24);
  }
  void SetRotationAngle(uint16_t a) {
    KindBytes[10] = uint8_t(a);
    KindBytes[11] = uint8_t(a >> 8);
  }
  void SetPictureMode(int32_t m) {
    for (int i = 0; i < 4; ++i) KindBytes[10 + i] = uint8_t(uint32_t(m) >> (8 * i));
  }
};

#pragma pack(pop)

static_assert(sizeof(ScreenHeader) == 234);
static_assert(offsetof(ScreenHeader, Caption) == 13);
static_assert(offsetof(ScreenHeader, Color) == 64);
static_assert(offsetof(ScreenHeader, HasCaption) == 76);
static_assert(offsetof(ScreenHeader, Maximized) == 84);
static_assert(offsetof(ScreenHeader, ObjectCount) == 230);
static_assert(sizeof(ScreenExtension) == 2306);
static_assert(offsetof(ScreenExtension, Icon) == 68);
static_assert(sizeof(AttributsFig) == 642);
static_assert(offsetof(AttributsFig, Group) == 17);
static_assert(offsetof(AttributsFig, Text) == 19);
static_assert(offsetof(AttributsFig, Decimals) == 275);
static_assert(offsetof(AttributsFig, RunClassName) == 276);
static_assert(offsetof(AttributsFig, X1) == 287);
static_assert(offsetof(AttributsFig, LineColor) == 295);
static_assert(offsetof(AttributsFig, PenStyle) == 299);
static_assert(offsetof(AttributsFig, PenWidth) == 300);
static_assert(offsetof(AttributsFig, FillColor) == 302);
static_assert(offsetof(AttributsFig, Filled) == 306);
static_assert(offsetof(AttributsFig, FontName) == 307);
static_assert(offsetof(AttributsFig, FontHeight) == 339);
static_assert(offsetof(AttributsFig, Page) == 345);
static_assert(offsetof(AttributsFig, KindBytes) == 346);
static_assert(offsetof(AttributsFig, Name) == 360);
static_assert(offsetof(AttributsFig, BorderFlags) == 376);
static_assert(offsetof(AttributsFig, ObjValue) == 378);
static_assert(offsetof(AttributsFig, ObjText) == 382);
static_assert(offsetof(AttributsFig, LongText) == 638);

namespace screenfile {
constexpr int kHeaderSize = 234;
constexpr int kExtensionSize = 2306;
constexpr int kFirstFigureV7 = 2540;  // 230 + extension + count + flags
// Offsets 275..377 of a figure record, stored raw by versions 3 and 4.
constexpr int kCompactBlockStart = 275;
constexpr int kCompactBlockSize = 103;
constexpr int kPolyPoints = 100;
// A long string holds at most 150 full chunks and one last chunk.
constexpr int kLongStringMaxChunks = 151;
constexpr int kLongStringMax = kLongStringMaxChunks * 255;
constexpr int kMinVersion = 3;
constexpr int kMaxVersion = 7;
}  // namespace screenfile

// The data after a polyline or polygon record: all 100 points are stored.
struct PolyData {
  int16_t Count = 0;
  int32_t Points[screenfile::kPolyPoints][2] = {};
  int16_t Extra[2] = {};  // stored, not used by the run time
};

// One figure as read: the record, its long text and its trailing data.
struct FigureRecord {
  AttributsFig Attr;
  std::string LongText;
  // Kind 107: the control's class identifier and saved state.
  std::string ClassId;
  std::vector<uint8_t> OcxState;
  // Kinds 105 and 112 (null for other kinds).
  std::unique_ptr<PolyData> Poly;
  // The screen object's own data as its Load consumed it (whole-screen
  // parse), empty when the figure has no object.
  std::vector<uint8_t> ObjectData;
  // The object, constructed and loaded (whole-screen parse only).
  std::unique_ptr<Component> Object;
};

struct ScreenFile {
  int Version = 0;
  ScreenHeader Header;        // ObjectCount and Flags hold the values in force
  ScreenExtension Extension;  // versions above 6
  std::vector<FigureRecord> Figures;
  // Set when a figure named a run class that is not registered: reading
  // stopped after that figure, whose object and data are absent.
  std::string UnknownClass;
};

// The version of a header's version byte: a decimal digit's value, else 0.
int ScreenVersionOf(uint8_t versionByte);
bool HasExtension(int version);
// Whether a figure of this kind carries polyline/polygon point data.
bool HasPolyData(int kind);
// Whether the loader makes a figure for this kind, and so reads the data of
// the figure's screen object: every kind of the table but 107 (its host is
// no figure) and unknown kinds (nothing is made).
bool KindCarriesObject(int kind);

// Reads a screen step by step, as the screen loader builds its form: the
// header first, then each figure record with its kind data; after
// ReadFigure the stream stands at the figure's object data, which the
// object's Load reads. Errors throw ScreenFileError naming the screen.
class ScreenReader {
 public:
  // screenName names the screen in error texts ("<name>.syn").
  ScreenReader(std::string_view screenName, std::span<const uint8_t> data);
  ScreenReader(std::string_view screenName, std::vector<uint8_t>&& data);

  // Reads the header and, for versions above 6, the extension, the object
  // count and the flags. Unsupported versions (0-2, 8, 9 and non-digits)
  // are refused.
  void ReadHeader(ScreenFile& out);
  // Reads figure index's record and kind data into rec.
  void ReadFigure(int index, FigureRecord& rec);
  // After the last figure of a count above 0: the records carry no lengths,
  // so a record cut short (an object's data among them) shifts every later
  // read, and bytes left over are what shows it. Throws when any are left.
  void CheckEnd();
  ScreenStream& Stream() { return stream_; }
  int Version() const { return version_; }

 private:
  void ReadCompactRecord(AttributsFig& a, std::string& longText);
  void ReadFieldRecord(AttributsFig& a, std::string& longText);
  void ReadKindData(FigureRecord& rec);
  std::string ReadLongString();

  ScreenStream stream_;
  int version_ = 0;
};

// Reads a whole screen: every figure, and the object of every figure that
// carries one (KindCarriesObject, a run class named), constructed through the
// registry and loaded from the stream. Throws
// ScreenFileError on damaged data, bytes after the last figure included;
// then nothing of it survives (objects made so far are freed).
ScreenFile ParseScreen(std::string_view screenName, std::span<const uint8_t> data);
