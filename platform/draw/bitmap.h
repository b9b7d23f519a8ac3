// Pictures: TGraphic and its kinds (bitmap, icon, JPEG, PNG), TPicture, and
// the decoders behind them. Every decoder bounds every size, count and offset
// by the data it has: a bad file throws EInvalidGraphic and reads nothing
// past its end.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/draw/graphics.h"

typedef struct _cairo_surface cairo_surface_t;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum TTransparentMode { tmAuto, tmFixed };

// A decoded picture: ARGB32 pixels, premultiplied, top row first.
struct DecodedImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool hasAlpha = false;
  int bitsPerPixel = 24;
  std::vector<PALETTEENTRY> palette;  // the file's colour table (up to 8 bits per pixel)
};

// The largest picture accepted, in pixels (a bigger header is refused before
// anything is allocated).
constexpr int64_t kMaxPicturePixels = int64_t{1} << 25;
// A picture file is read whole: none larger is read.
constexpr uint64_t kMaxPictureFileBytes = uint64_t{64} << 20;

// A whole BMP file.
DecodedImage DecodeBmp(const uint8_t* data, size_t size);
// A device-independent bitmap held as an information header with its colour
// table (and bit masks) in one block and the pixel rows in another.
DecodedImage DecodeDib(const uint8_t* header, size_t headerSize, const uint8_t* bits, size_t bitsSize);
// An icon (or cursor) file: the entry nearest 32 x 32 with the most colours.
DecodedImage DecodeIco(const uint8_t* data, size_t size);
DecodedImage DecodePng(const uint8_t* data, size_t size);
DecodedImage DecodeJpeg(const uint8_t* data, size_t size);

bool WritePngFile(const PixelView& pixels, const std::string& path);
// A 24-bit bottom-up BMP file of the pixels.
std::vector<uint8_t> EncodeBmp24(const PixelView& pixels);

// Reads a whole picture file by its host path (through the files' door);
// throws EInvalidGraphic when it cannot or it is refused.
std::vector<uint8_t> ReadPictureFile(const std::string& path);

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  // Draws the picture stretched over r.
  virtual void Draw(TCanvas& canvas, const TRect& r) = 0;
  virtual void LoadFromMemory(const uint8_t* data, size_t size) = 0;
  void LoadFromFile(const std::string& path);
  bool Transparent = false;
};

class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // New pixels are white; the pixels that fit stay.
  void SetSize(int width, int height);
  void SetWidth(int w) { SetSize(w, height_); }
  void SetHeight(int h) { SetSize(width_, h); }
  TCanvas& Canvas() { return canvas_; }
  PixelView Pixels() const { return canvas_.Pixels(); }
  uint32_t* ScanLine(int y);
  cairo_surface_t* Surface() const { return surface_; }

  TPixelFormat PixelFormat = pf24bit;
  TTransparentMode TransparentMode = tmAuto;
  // Used with tmFixed; with tmAuto the bottom-left pixel is the key.
  TColor TransparentColorValue = clNone;
  TColor TransparentColor() const;
  // The colour table of a palette file, empty otherwise.
  std::vector<PALETTEENTRY> Colors;

  void Assign(const TBitmap& other);
  void SetPixels(const DecodedImage& img);
  void Draw(TCanvas& canvas, const TRect& r) override;
  void LoadFromMemory(const uint8_t* data, size_t size) override;
  // BMP, 24 bits per pixel (32 with pf32bit).
  void SaveToFile(const std::string& path) const;
  bool SaveToPng(const std::string& path) const { return WritePngFile(Pixels(), path); }

 private:
  int width_ = 0, height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  TCanvas canvas_;
};

// Pictures with an alpha channel draw by compositing.
class TIcon : public TGraphic {
 public:
  int Width() const override { return img_.width; }
  int Height() const override { return img_.height; }
  void Draw(TCanvas& canvas, const TRect& r) override;
  void LoadFromMemory(const uint8_t* data, size_t size) override { img_ = DecodeIco(data, size); }
  const DecodedImage& Image() const { return img_; }

 private:
  DecodedImage img_;
};

class TPNGImage : public TGraphic {
 public:
  int Width() const override { return img_.width; }
  int Height() const override { return img_.height; }
  void Draw(TCanvas& canvas, const TRect& r) override;
  void LoadFromMemory(const uint8_t* data, size_t size) override { img_ = DecodePng(data, size); }
  const DecodedImage& Image() const { return img_; }

 private:
  DecodedImage img_;
};

class TJPEGImage : public TGraphic {
 public:
  int Width() const override { return img_.width; }
  int Height() const override { return img_.height; }
  void Draw(TCanvas& canvas, const TRect& r) override;
  void LoadFromMemory(const uint8_t* data, size_t size) override { img_ = DecodeJpeg(data, size); }
  const DecodedImage& Image() const { return img_; }

 private:
  DecodedImage img_;
};

// Holds one graphic of any kind.
class TPicture {
 public:
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> g) { graphic_ = std::move(g); }
  // Chooses the kind by the file's first bytes (BMP, ICO, PNG, JPEG); throws
  // EInvalidGraphic for anything else and keeps the old graphic.
  void LoadFromFile(const std::string& path);
  void LoadFromMemory(const uint8_t* data, size_t size);
  // The graphic as a bitmap; a graphic of another kind is replaced by an
  // empty bitmap.
  TBitmap& Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

 private:
  std::unique_ptr<TGraphic> graphic_;
};

// Bitmap handles for code that passes bitmaps around as numbers.
HBITMAP CreateBitmapHandle(std::shared_ptr<TBitmap> bmp);
std::shared_ptr<TBitmap> BitmapFromHandle(HBITMAP h);
