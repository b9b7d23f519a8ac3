// The image list: pictures of one size kept side by side, each drawn with
// its mask colour left out (tab and item images). Scripts see it by a handle
// from a checked table.
#pragma once
#include <memory>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/controls/controls.h"
#include "platform/system/handles.h"

class TImageList : public TComponent {
 public:
  TImageList(TComponent* owner, int width, int height);
  ~TImageList() override;
  std::string ClassName() const override { return "TImageList"; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  HIMAGELIST Handle() const { return handle_; }

  // Cuts the bitmap into images of the list's width, left to right (one
  // image when it is narrower), and appends them; pixels of maskColor are
  // left out when drawn. The index of the first image added, -1 for an empty
  // bitmap.
  int AddMasked(const TBitmap& bitmap, TColor maskColor);
  void Delete(int index);
  void Clear() { images_.clear(); }
  // Draws image index with its top-left corner at (x, y); nothing for an
  // index out of range.
  void Draw(TCanvas& canvas, int x, int y, int index) const;
  // One image as kept (null out of range).
  const TBitmap* Image(int index) const;

 private:
  int width_, height_;
  std::vector<std::unique_ptr<TBitmap>> images_;
  HIMAGELIST handle_ = 0;
};

// The live image list of a handle; null for 0, a stale or a forged handle.
TImageList* ImageListFromHandle(HIMAGELIST h);
