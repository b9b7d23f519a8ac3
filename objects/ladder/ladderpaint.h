// Drawing one ladder cell. The painter speaks to a small surface so that the
// viewer draws on a canvas and tests can record what is drawn.
#pragma once
#include <string>

#include "objects/ladder/laddercells.h"
#include "platform/graphics.h"

// Coordinates are relative to the cell's top-left corner.
class LadderSurface {
 public:
  virtual ~LadderSurface() = default;
  virtual void Line(int x1, int y1, int x2, int y2, TColor colour, int width) = 0;
  virtual void Fill(const TRect& r, TColor colour) = 0;
  // A rectangle with a black outline; fill clNone draws the outline only.
  virtual void Box(const TRect& r, TColor fill) = 0;
  virtual void RoundBox(const TRect& r, int corner, TColor fill) = 0;
  virtual void Circle(const TRect& r, int penWidth) = 0;
  // narrow: the character width, 11 for the normal one.
  virtual void Text(int x, int y, const std::string& text, TColor colour, bool italic, int narrow) = 0;
  virtual int TextWidth(const std::string& text, int narrow) = 0;
};

constexpr TColor kLadderGrey = 12632256;
constexpr TColor kLadderSegmentFill = 12308991;
constexpr int kLadderNormalWidth = 11;

// Draws the cell at a zoom level (0..3), live or not, on a background of the
// viewer's fill colour.
void DrawLadderCell(LadderSurface& s, const QLADDER::Cellule& cell, int level, bool live, TColor fill);
// Whether painting draws the cell live.
bool DrawnLive(const QLADDER::Cellule& cell, bool liveMode);

class TCanvas;
// A surface on a canvas, at an offset.
class CanvasLadderSurface : public LadderSurface {
 public:
  CanvasLadderSurface(TCanvas& c, int x, int y) : c_(c), x_(x), y_(y) {}
  void Line(int x1, int y1, int x2, int y2, TColor colour, int width) override;
  void Fill(const TRect& r, TColor colour) override;
  void Box(const TRect& r, TColor fill) override;
  void RoundBox(const TRect& r, int corner, TColor fill) override;
  void Circle(const TRect& r, int penWidth) override;
  void Text(int x, int y, const std::string& text, TColor colour, bool italic, int narrow) override;
  int TextWidth(const std::string& text, int narrow) override;

 private:
  TRect At(const TRect& r) const { return {r.Left + x_, r.Top + y_, r.Right + x_, r.Bottom + y_}; }
  TCanvas& c_;
  int x_, y_;
};
