// What the ladder and grafcet viewers share: a scrolling window in place of
// a screen figure that shows a grid of cells of a file, painted through a
// memory bitmap, with live values redrawn cell by cell and the cell under
// the mouse as hint. The viewers add their cells, file reader and drawing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/system/encoding.h"
#include "runtime/api/figureapi.h"

class TBitmap;
class TCanvas;

// Position in the virtual drawing and size: the first fields of every cell.
struct ViewerCell {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

// Appends cols empty cells with a zoom level's metrics and their owner.
template <class Cell, class Level, class Owner>
void AppendCellRow(std::vector<std::unique_ptr<Cell>>& cells, int32_t cols, const Level& level, int32_t textHeight,
                   Owner* owner) {
  for (int32_t c = 0; c < cols; ++c) {
    auto cell = std::make_unique<Cell>();
    cell->TakeMetrics(level, textHeight);
    cell->Owner = owner;
    cells.push_back(std::move(cell));
  }
}

// Neighbour links and positions of the cells from index `from` on, cols to
// a row, row 0 at the origin: every cell right of its left neighbour, every
// row below the one above. flags(cell, row, col) sets a viewer's own flags.
template <class Cell, class Flags>
void LinkCellGrid(std::vector<std::unique_ptr<Cell>>& cells, int32_t cols, int32_t originX, int32_t originY,
                  size_t from, Flags flags) {
  if (cols <= 0) return;
  const size_t n = static_cast<size_t>(cols);
  for (size_t i = from; i < cells.size(); ++i) {
    Cell& c = *cells[i];
    const size_t col = i % n;
    c.Left = col > 0 ? cells[i - 1].get() : nullptr;
    c.Right = col + 1 < n && i + 1 < cells.size() ? cells[i + 1].get() : nullptr;
    c.Up = i >= n ? cells[i - n].get() : nullptr;
    c.Down = i + n < cells.size() ? cells[i + n].get() : nullptr;
    flags(c, static_cast<int32_t>(i / n), static_cast<int32_t>(col));
    if (c.Left) {
      c.X = c.Left->X + c.Left->Width;
      c.Y = c.Left->Y;
    } else {
      c.X = originX;
      c.Y = c.Up ? c.Up->Y + c.Up->Height : originY;
    }
  }
}

class TCellViewer : public TWinControl {
 public:
  // firstVisible: the index LiveRefresh starts from before any paint; -1
  // makes it wait for a paint. Zoom levels run from 0 to levels - 1.
  TCellViewer(TComponent* owner, int firstVisible, int levels, int startLevel);
  ~TCellViewer() override;

  int Level() const { return level_; }
  // One level up (virtual size doubled) or down (halved); nothing at the ends.
  void ZoomLarger();
  void ZoomSmaller();

  int HPos() const { return hPos_; }
  int VPos() const { return vPos_; }
  int HRange() const;
  int VRange() const;
  TSize VirtualSize() const { return {virtualW_, virtualH_}; }
  int FirstVisible() const { return firstVisible_; }
  // A scroll-bar request (SB_* code) on one bar.
  void Scroll(bool vertical, WORD code, int thumb);
  void ScrollTo(int h, int v);
  // The client rectangle a cell takes (not clipped).
  TRect CellRect(const ViewerCell& c) const;
  // Redraws the visible cells whose value changed; how many were redrawn.
  int LiveRefresh();

  // The scroll bars, on the right and bottom edges of the client area while
  // the virtual drawing does not fit; the drawing shows in what they leave.
  bool BarShown(bool vertical) const;
  kov::ScrollBarLayout BarLayout(bool vertical) const;
  TRect ViewRect() const;

  void PaintWindow() override;
  void MouseMove(TShiftState s, int x, int y) override;

 protected:
  void Dispatch(TMessage& m) override;

  // Takes the current figure's place, bounds and colours; the figure is freed.
  void TakePlaceOfCurrentFigure(int fontSize);
  // Reads the file when it exists, under the wait cursor, from the first
  // scroll position; read gets its bytes. The viewer repaints and the focus
  // goes to its parent.
  void LoadFile(const std::string& fileName, const std::function<void(std::string_view)>& read);
  // Scrolls so that a square of `square` pixels at the cell's corner shows.
  void ShowCellCorner(const ViewerCell& cell, int square);
  void SetVirtualSize(int w, int h) {
    virtualW_ = w;
    virtualH_ = h;
  }
  // The virtual size from the cells: the rightmost edge plus the widest text
  // of the last column, the lowest edge; the scroll position stays in range.
  void FitVirtualSize(int fontSize);
  // Index of the cell under a client point; -1 when none.
  int CellIndexAt(int x, int y) const;
  bool CellVisible(const ViewerCell& c) const;
  // A canvas of the viewer's own that measures texts in Arial of that size.
  TCanvas& MeasureCanvas(int fontSize);

  virtual size_t CellCount() const = 0;
  virtual const ViewerCell& CellAtIndex(size_t i) const = 0;
  virtual void DrawCellAt(TCanvas& canvas, size_t i, int x, int y, bool live) = 0;
  // Whether painting draws the cell live.
  virtual bool DrawnLiveAt(size_t i) const = 0;
  // Whether LiveRefresh looks at the cell at all.
  virtual bool RefreshesCell(size_t i) const = 0;
  // Reads the cell's value; true when it changed.
  virtual bool UpdateLiveAt(size_t i) = 0;
  virtual std::string HintAt(size_t i) const = 0;
  // The text that widens the drawing when the cell is in the last column.
  virtual std::string LastColumnText(size_t i) const = 0;
  // The viewer and its cells take the metrics of level_, lay out again and
  // show the current cell.
  virtual void ApplyLevel() = 0;

  int virtualW_ = 1200, virtualH_ = 2400;
  int hPos_ = 1, vPos_ = 1;
  int firstVisible_;
  int level_;

 private:
  void ZoomTo(int level, int virtualW, int virtualH);
  // A press on a bar; moves of a thumb being dragged.
  bool BarMouse(TMessage& m);

  int levels_;
  int dragBar_ = 0;  // the thumb being dragged: 1 vertical, 2 horizontal
  int grab_ = 0;     // where on the thumb it was taken
  std::unique_ptr<TBitmap> measure_;
};

// The viewers of one kind by the name of the figure each replaced (letter
// case ignored, as figure names are). V makes itself with a static
// CreateInPlaceOfCurrentFigure().
template <class V>
class ViewerRegistry {
 public:
  V* Find(std::string_view figureName) const {
    for (const auto& [name, viewer] : list_)
      if (AnsiSameText(name, figureName)) return viewer;
    return nullptr;
  }
  void Forget(const V* viewer) { std::erase_if(list_, [&](const auto& e) { return e.second == viewer; }); }
  // The viewer of the current figure; null without one.
  V* OfCurrentFigure() const { return CurrentFigure ? Find(FigGetName()) : nullptr; }
  // The same, made in the figure's place and registered when there is none.
  V* OfCurrentFigureOrNew() {
    if (!CurrentFigure) return nullptr;
    const std::string figure = FigGetName();
    if (V* v = Find(figure)) return v;
    V* v = V::CreateInPlaceOfCurrentFigure();
    if (v) list_.emplace_back(figure, v);
    return v;
  }

 private:
  std::vector<std::pair<std::string, V*>> list_;
};
