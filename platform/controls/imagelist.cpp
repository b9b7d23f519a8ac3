/*
 * Keeps equal-sized images cut from bitmaps, each with its mask colour marked transparent. Every
 * list registers in a handle table, so a handle maps back to the live object until the destructor
 * removes it. Indexes are positions in images_, so Delete shifts later ones down by one.
 */
#include "platform/controls/imagelist.h"

#include <algorithm>

namespace {
kov::HandleTable<TImageList>& ImageLists() {
  static auto* t = new kov::HandleTable<TImageList>(HandleKind::ImageList);
  return *t;
}
}  // namespace

TImageList::TImageList(TComponent* owner, int width, int height)
    : TComponent(owner), width_(std::max(1, width)), height_(std::max(1, height)) {
  handle_ = ImageLists().Add(this);
}

TImageList::~TImageList() {
  if (handle_) ImageLists().Remove(handle_);
}

int TImageList::AddMasked(const TBitmap& bitmap, TColor maskColor) {
  if (bitmap.Empty()) return -1;
  const int first = Count();
  // A 48-wide bitmap in a 16-wide list gives three images; one narrower than the list still gives
  // one.
  const int count = std::max(1, bitmap.Width() / width_);
  for (int i = 0; i < count; ++i) {
    auto image = std::make_unique<TBitmap>(width_, height_);
    // What the source does not cover stays out of the drawing too.
    image->Canvas().Brush.Color = maskColor;
    image->Canvas().Brush.Style = bsSolid;
    image->Canvas().FillRect(TRect{0, 0, width_, height_});
    // The last slice may be narrower than the list: for a 10-wide bitmap w is 10 and the rest of
    // the image keeps the mask fill.
    const int w = std::min(width_, bitmap.Width() - i * width_), h = std::min(height_, bitmap.Height());
    image->Canvas().BitBlt(0, 0, w, h, bitmap.Pixels(), i * width_, 0, SRCCOPY);
    image->Transparent = true;
    image->TransparentMode = tmFixed;
    image->TransparentColorValue = maskColor;
    images_.push_back(std::move(image));
  }
  return first;
}

void TImageList::Delete(int index) {
  if (index >= 0 && index < Count()) images_.erase(images_.begin() + index);
}

const TBitmap* TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? images_[index].get() : nullptr;
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  if (index >= 0 && index < Count()) images_[index]->Draw(canvas, TRect{x, y, x + width_, y + height_});
}

TImageList* ImageListFromHandle(HIMAGELIST h) { return ImageLists().Get(h); }
