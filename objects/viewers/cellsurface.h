// What the cell viewers draw on. Painters speak to this small surface so that
// a viewer draws on a canvas and tests can record what is drawn.
#pragma once
#include <string>

#include "platform/draw/graphics.h"

// The normal character width of the fitted texts (narrower texts scale
// their font by narrow / kCellNormalWidth).
constexpr int kCellNormalWidth = 11;

// Coordinates are relative to the cell's top-left corner.
class CellSurface {
 public:
  virtual ~CellSurface() = default;
  virtual void Line(int x1, int y1, int x2, int y2, TColor colour, int width) = 0;
  virtual void Fill(const TRect& r, TColor colour) = 0;
  // A rectangle with a black outline; fill clNone draws the outline only.
  virtual void Box(const TRect& r, TColor fill) = 0;
  virtual void RoundBox(const TRect& r, int corner, TColor fill) = 0;
  virtual void Circle(const TRect& r, int penWidth) = 0;
  // narrow: the character width, kCellNormalWidth for the normal one.
  virtual void Text(int x, int y, const std::string& text, TColor colour, bool italic, int narrow) = 0;
  virtual int TextWidth(const std::string& text, int narrow) = 0;
  // The text broken at word ends to the rectangle's width, clipped to it.
  virtual void WrapText(const TRect& r, const std::string& text, TColor colour, bool italic) = 0;
};

class TCanvas;
// A surface on a canvas, at an offset.
class CanvasCellSurface : public CellSurface {
 public:
  CanvasCellSurface(TCanvas& c, int x, int y) : c_(c), x_(x), y_(y) {}
  void Line(int x1, int y1, int x2, int y2, TColor colour, int width) override;
  void Fill(const TRect& r, TColor colour) override;
  void Box(const TRect& r, TColor fill) override;
  void RoundBox(const TRect& r, int corner, TColor fill) override;
  void Circle(const TRect& r, int penWidth) override;
  void Text(int x, int y, const std::string& text, TColor colour, bool italic, int narrow) override;
  int TextWidth(const std::string& text, int narrow) override;
  void WrapText(const TRect& r, const std::string& text, TColor colour, bool italic) override;

 private:
  TRect At(const TRect& r) const { return {r.Left + x_, r.Top + y_, r.Right + x_, r.Bottom + y_}; }
  void SetTextStyle(TColor colour, bool italic);
  TCanvas& c_;
  int x_, y_;
};
