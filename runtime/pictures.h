// Pictures of figures: bitmap resources, metafiles, and the lookup of a
// picture by name (".Bmp", ".Wmf", ".JPG", ".PNG" on disk or in the merged
// archive, else a bitmap resource).
#pragma once
#include <memory>
#include <string_view>

#include "platform/bitmap.h"

// A Windows metafile, recognised by its header (placeable or plain). It is
// not rendered: it draws nothing, and keeps the size its header gives.
class TMetafile : public TGraphic {
 public:
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Draw(TCanvas&, const TRect&) override {}
  // Throws EInvalidGraphic for data that is no metafile.
  void LoadFromMemory(const uint8_t* data, size_t size) override;

 private:
  int width_ = 0, height_ = 0;
};

// The program's bitmap resource of that name (a device-independent bitmap
// without file header), or null when there is none or it cannot be read.
std::unique_ptr<TBitmap> LoadBitmapResource(std::string_view name);

// Replaces picture by the one the figure text names: the text up to its
// first "." with ".Bmp", ".Wmf", ".JPG" and ".PNG" in turn, the first that
// exists on disk or in the archive. With none: a JPEG already loaded stays;
// otherwise the bitmap resource of that name, or an empty bitmap. A picture
// that cannot be decoded is left empty, of its file's kind.
void LoadFigurePicture(std::string_view text, std::unique_ptr<TGraphic>& picture);
