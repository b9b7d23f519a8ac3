// The cells of a grafcet (sequential function chart) and the reader of .Gr7
// files. A chart is a list of cells, row after row, ColumnCount cells a row:
// steps with their action boxes, transitions, links, divergences and
// convergences, jumps and comments. Nothing here draws or writes files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/viewers/cellviewer.h"

class TCadreGraf;

// Metrics of one zoom level, in pixels except FontSize (points).
struct GrafcetZoomLevel {
  int32_t Spacing, CellWidth, CellHeight, FontSize, Inset, OriginX, OriginY;
};
constexpr int kGrafcetZoomLevels = 4;
constexpr int kGrafcetStartLevel = 2;
extern const GrafcetZoomLevel GrafcetZoomTable[kGrafcetZoomLevels];

// Cell kinds.
enum : uint8_t {
  gkEmpty = 0,
  gkInitialStep = 1,
  gkStep = 2,
  gkTransition = 3,
  gkCornerRight = 4,     // joins from above and from the left, goes right
  gkDoubleStart = 5,     // start of a pair of double lines
  gkDoubleUp = 6,        // double lines with a link going up
  gkLinkUp = 7,          // single horizontal link with a link going up
  gkCornerDown = 8,      // from the left, going down
  gkCornerUpLeft = 9,    // from above and from the left
  gkDoubleEndDown = 10,  // end of double lines with a link going down
  gkDoubleEndUp = 11,    // end of double lines with a link going up
  gkVertical = 12,
  gkJump = 13,
  gkComment = 14,
};

namespace QGrafcet {

struct Cellule : ViewerCell {
  uint8_t FirstColumn = 0, LastColumn = 0, FirstRow = 0;
  int32_t StepNo = 0;
  std::string StepText;
  Cellule *Right = nullptr, *Left = nullptr, *Up = nullptr, *Down = nullptr;
  int32_t Spacing = 0;
  int32_t TextHeight = 0;
  uint8_t Selected = 0;
  uint8_t Kind = gkEmpty;
  uint8_t LiveState = 0;
  std::string Text;
  std::string Hint;
  TCadreGraf* Owner = nullptr;

  bool IsStep() const { return Kind == gkInitialStep || Kind == gkStep; }
  // Size and metrics of a zoom level.
  void TakeMetrics(const GrafcetZoomLevel& level, int32_t textHeight);
};

}  // namespace QGrafcet

struct GrafcetCells {
  std::vector<std::unique_ptr<QGrafcet::Cellule>> Cells;
  int32_t RowCount = 0;
  int32_t ColumnCount = 16;

  QGrafcet::Cellule* At(int32_t row, int32_t col) const {
    return Cells[static_cast<size_t>(row) * ColumnCount + col].get();
  }
  void Clear();
  // One row of empty cells with the metrics of a zoom level; the neighbour
  // links are not set.
  void AppendRow(const GrafcetZoomLevel& level, int32_t textHeight, TCadreGraf* owner);
  // Neighbours, position flags and positions from the level's origin.
  void Link(const GrafcetZoomLevel& level);
};

struct GrafcetReadResult {
  int32_t Format = 0;  // 0 when not even that could be read
  bool Replaced = false;
};

// Reads a .Gr7 file's bytes into cells. Formats 1 and 2 replace the cells
// and link them; any other format number leaves them. Reading stops at the
// end of the data: counts are cut to what the data can hold before any cell
// is made.
GrafcetReadResult ReadGrafcet(std::string_view data, GrafcetCells& cells, const GrafcetZoomLevel& level,
                              int32_t textHeight, TCadreGraf* owner = nullptr);
