// Writes screen files byte-exact, in any version the run time reads, from
// the same in-memory model the reader fills (ScreenFile). A screen read with
// ParseScreen and written again gives the same bytes.
//
// Three ways in:
//   - WriteScreen(ScreenFile): the model as it is;
//   - ScreenBuilder: a C++ builder that fills the model with sane defaults;
//   - ScreenFromText: the readable text form (see screentext.h), which the
//     mkscreen tool compiles at build time.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screens/screenfile.h"

class ScreenWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Serialises f in f.Version's layout. The object count written is the number
// of figures. Throws ScreenWriteError for anything the layout cannot hold: an
// unsupported version, a signature digit that disagrees with the version, a
// text over 255 characters where a compact string is stored, a long text
// over the long-string limit, a point count outside 0..100.
std::vector<uint8_t> WriteScreen(const ScreenFile& f);

// Appends object data in the forms the screen objects read.
class ObjectDataWriter {
 public:
  explicit ObjectDataWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Stream string: length byte and characters (at most 255).
  ObjectDataWriter& Str(std::string_view s);
  // Short-string buffer: length byte and the whole buffer of capacity bytes.
  ObjectDataWriter& Buffer(std::string_view s, int capacity);
  ObjectDataWriter& Flag(bool on) { return Byte(on ? 1 : 0); }
  ObjectDataWriter& Byte(uint8_t v);
  ObjectDataWriter& Int16(int16_t v);
  ObjectDataWriter& Int32(int32_t v);
  ObjectDataWriter& Raw(const std::vector<uint8_t>& bytes);

 private:
  std::vector<uint8_t>& out_;
};

// Builds a ScreenFile. Header defaults: a sizeable, captioned, normal form
// with a system menu, placed at its bounds.
class ScreenBuilder {
 public:
  explicit ScreenBuilder(int version = 3, std::string_view caption = "");

  ScreenFile& File() { return file_; }
  ScreenHeader& Header() { return file_.Header; }
  ScreenExtension& Extension() { return file_.Extension; }

  ScreenBuilder& Bounds(int left, int top, int right, int bottom);
  ScreenBuilder& Color(int32_t color);
  ScreenBuilder& Flags(uint16_t flags);

  // Appends a figure of the given kind and name with bounds; the rest of the
  // record is zero except a solid 1-pixel pen, "Arial" 8 pt, black on white.
  FigureRecord& Figure(uint8_t kind, std::string_view name, int x1 = 0, int y1 = 0, int x2 = 0,
                       int y2 = 0);
  // Appends a polyline or polygon figure with its points.
  FigureRecord& Poly(uint8_t kind, std::string_view name,
                     std::initializer_list<std::pair<int, int>> points);

  std::vector<uint8_t> Build() const { return WriteScreen(file_); }

 private:
  ScreenFile file_;
};

// Sets a record's text fields, refusing texts longer than the field holds.
void SetField(ShortString<15>& field, std::string_view s, const char* what);
void SetField(ShortString<10>& field, std::string_view s, const char* what);
void SetField(ShortString<31>& field, std::string_view s, const char* what);
void SetField(ShortString<50>& field, std::string_view s, const char* what);
void SetField(ShortString<255>& field, std::string_view s, const char* what);
