// The cells of a ladder diagram and the reader of .lad files. A diagram is a
// list of cells, row after row, ColumnCount cells a row; a cell holds one
// element (contact, coil, block part, wire, segment header, comment, call).
// Nothing here draws or writes files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/viewers/cellviewer.h"

class TCadreLad;
class LadderMnemonics;

// Metrics of one zoom level, in pixels except FontSize (points).
struct LadderZoomLevel {
  int32_t SymbolHalfHeight, SymbolHalfWidth, Margin, CellWidth, CellHeight, FontSize, BoxInset, OriginX, OriginY;
};
constexpr int kLadderZoomLevels = 4;
constexpr int kLadderStartLevel = 2;
// Shared by all viewers: CellWidth is measured again from the level's font.
extern LadderZoomLevel LadderZoomTable[kLadderZoomLevels];

// Element kinds.
enum : uint8_t {
  lkContact = 0,
  lkContactNC = 1,
  lkCoil = 2,
  lkBlockTop = 3,
  lkWire = 4,
  lkName = 5,
  lkEmpty = 6,
  lkSegment = 9,
  lkLeftPin = 15,
  lkBlockRight = 17,
  lkComment = 18,
  lkRightPin = 19,
  lkContactP = 20,
  lkContactN = 21,
  lkSetCoil = 22,
  lkResetCoil = 23,
  lkProgCall = 24,
};
// Pin data types.
constexpr uint8_t kLadderTypeNone = 18;

namespace QLADDER {

struct Cellule : ViewerCell {
  uint8_t VLink = 0, LeftRail = 0, LastColumn = 0, CoilColumn = 0;
  Cellule *Right = nullptr, *Left = nullptr, *Up = nullptr, *Down = nullptr;
  uint8_t BlockTop = 0;
  std::string Title;
  uint8_t BlockAttr1 = 0, BlockAttr2 = 0;
  std::string InLabel, OutLabel;
  uint8_t InType = kLadderTypeNone, OutType = kLadderTypeNone;
  uint8_t BoxEnd = 0;
  int32_t Margin = 0, SymbolHalfWidth = 0, SymbolHalfHeight = 0, TextHeight = 0;
  uint8_t Selected = 0;
  uint8_t Kind = lkEmpty;
  uint8_t Display = 1;
  uint8_t Negated = 0;
  uint8_t LiveState = 0;
  std::string LiveText;
  std::string Name, Mnemonic, Comment, DefaultText;
  TCadreLad* Owner = nullptr;
  int32_t SegmentNo = 0;
  int32_t ProgNo = -1;

  bool IsPin() const { return Kind == lkBlockRight || Kind == lkRightPin; }
  bool IsContactOrCoil() const { return Kind <= lkCoil || (Kind >= lkContactP && Kind <= lkResetCoil); }
  // Size and metrics of a zoom level.
  void TakeMetrics(const LadderZoomLevel& level, int32_t textHeight);
  // Empties the cell and, for a block, the parts of the block that go with it.
  void Reset();
  // Takes the mnemonic and comment of Name from the table.
  void LookUpMnemonic(const LadderMnemonics& table);
  // Copies the element (not position, links or metrics) from other.
  void CopyElement(const Cellule& other);
};

}  // namespace QLADDER

// The cell list of a diagram.
struct LadderCells {
  std::vector<std::unique_ptr<QLADDER::Cellule>> Cells;
  std::vector<std::string> Keys;  // "row/column" of the cells AddRow made, else ""
  int32_t RowCount = 0;
  int32_t ColumnCount = 12;

  QLADDER::Cellule* At(int32_t row, int32_t col) const {
    return Cells[static_cast<size_t>(row) * ColumnCount + col].get();
  }
  void Clear();
  // One row of empty cells with the metrics of a zoom level, keyed
  // "row/column" (columns from 1). The neighbour links are not set.
  void AppendRow(const LadderZoomLevel& level, int32_t textHeight, TCadreLad* owner);
  // Neighbours, column flags and positions from the level's origin, from
  // the row above firstRow on (the rows before it stand).
  void Link(const LadderZoomLevel& level, int32_t firstRow = 0);
};

// What a file gives: the format number read (0 when not even that), and
// whether the cells were replaced.
struct LadderReadResult {
  int32_t Format = 0;
  bool Replaced = false;
};

// Reads a .lad file's bytes into cells. Formats 1 and 2 replace the cells;
// any other format number leaves them. Reading stops at the end of the
// data: counts are cut to what the data can hold before any cell is made.
LadderReadResult ReadLadder(std::string_view data, LadderCells& cells, const LadderZoomLevel& level,
                            int32_t textHeight, const LadderMnemonics& mnemonics, TCadreLad* owner = nullptr);
