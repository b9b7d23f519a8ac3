// Pictures of figures: bitmap resources, metafiles, and the lookup of a
// picture by name (".Bmp", ".Wmf", ".JPG", ".PNG" on disk or in the merged
// archive, else a bitmap resource).
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "platform/draw/bitmap.h"

// A Windows metafile (placeable or plain), played record by record through
// the canvas: the window the records set (else the placeable box) maps onto
// the rectangle drawn into. Records it does not know are skipped; a record
// whose size or counts run past the data ends the play there.
class TMetafile : public TGraphic {
 public:
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Draw(TCanvas& canvas, const TRect& r) override;
  // Throws EInvalidGraphic for data that is no metafile.
  void LoadFromMemory(const uint8_t* data, size_t size) override;

 private:
  std::vector<uint8_t> data_;
  size_t recordsAt_ = 0;
  bool placeable_ = false;
  TRect frame_{};  // the placeable box, in logical units
  int width_ = 0, height_ = 0;
};

namespace kov {
// Offset of the pixel rows in a packed device-independent bitmap (header,
// colour masks, colour table); false when the header does not fit size.
bool DibBitsOffset(const uint8_t* dib, size_t size, size_t& off);
}  // namespace kov

// The program's bitmap resource of that name (a device-independent bitmap
// without file header), or null when there is none or it cannot be read.
std::unique_ptr<TBitmap> LoadBitmapResource(std::string_view name);

// Replaces picture by the one the figure text names: the text up to its
// first "." with ".Bmp", ".Wmf", ".JPG" and ".PNG" in turn, the first that
// exists on disk or in the archive. With none: a JPEG already loaded stays;
// otherwise the bitmap resource of that name, or an empty bitmap. A picture
// that cannot be decoded is left empty, of its file's kind.
void LoadFigurePicture(std::string_view text, std::unique_ptr<TGraphic>& picture);
