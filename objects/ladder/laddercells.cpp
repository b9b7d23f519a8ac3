// The cells and the .lad reader: format 2 is the cell list as it stands,
// format 1 segments of rungs that are turned into cells here (ReadFormat1).
#include "objects/ladder/laddercells.h"

#include <algorithm>

#include "objects/ladder/mnemonics.h"
#include "objects/viewers/cellfile.h"

// Fields follow LadderZoomLevel's order; TCadreLad::TakeLevel overwrites the CellWidth column once
// a viewer measures that level.
LadderZoomLevel LadderZoomTable[kLadderZoomLevels] = {
    {1, 1, 2, 20, 15, 2, 6, 3, 3},
    {3, 2, 6, 45, 33, 6, 12, 4, 4},
    {6, 5, 8, 55, 40, 8, 16, 8, 8},
    {12, 8, 16, 120, 90, 16, 36, 16, 16},
};

namespace QLADDER {

void Cellule::Reset() {
  // Kind, the block flag and BoxEnd are saved first because the neighbour resets below depend on
  // them after the fields are cleared.
  const uint8_t kind = Kind;
  const bool top = BlockTop != 0;
  const uint8_t boxEnd = BoxEnd;
  // Set to empty before any neighbour is reset, so a partner whose own Reset reaches back here
  // finds an empty cell and stops.
  Kind = lkEmpty;
  Title.clear();
  InLabel.clear();
  OutLabel.clear();
  LiveText.clear();
  Name.clear();
  Mnemonic.clear();
  Comment.clear();
  DefaultText.clear();
  InType = OutType = kLadderTypeNone;
  Display = 1;
  ProgNo = -1;
  // Links, position, metrics, Owner and the column flags are left as they are.
  VLink = BlockTop = BlockAttr1 = BlockAttr2 = BoxEnd = Selected = Negated = LiveState = 0;
  SegmentNo = 0;
  if (top) {
    // Down to the block's last row; the cell of the last row is the one whose
    // BoxEnd is set.
    if (!boxEnd)
      for (Cellule* c = Down; c && c->Kind != lkEmpty;) {
        const bool last = c->BoxEnd != 0;
        // Read before the reset, which may itself clear cells further down.
        Cellule* next = c->Down;
        c->Reset();
        if (last) break;
        c = next;
      }
    // A block top or left pin clears the part to its right; a right part clears the one to its
    // left.
    if ((kind == lkBlockTop || kind == lkLeftPin) && Right && Right->Kind != lkEmpty) Right->Reset();
    if ((kind == lkBlockRight || kind == lkRightPin) && Left && Left->Kind != lkEmpty) Left->Reset();
    // Removes the vertical link that came down into this cell.
    if (Up) Up->VLink = 0;
  }
  // A left pin also clears the cell above it, and a right pin the cell above its left neighbour,
  // even without the block flag.
  if (kind == lkLeftPin && Up && Up->Kind != lkEmpty) Up->Reset();
  if (kind == lkRightPin && Left && Left->Up && Left->Up->Kind != lkEmpty) Left->Up->Reset();
}

void Cellule::TakeMetrics(const LadderZoomLevel& level, int32_t textHeight) {
  Width = level.CellWidth;
  Height = level.CellHeight;
  Margin = level.Margin;
  SymbolHalfWidth = level.SymbolHalfWidth;
  SymbolHalfHeight = level.SymbolHalfHeight;
  TextHeight = textHeight;
}

void Cellule::LookUpMnemonic(const LadderMnemonics& table) {
  // A program call shows its name as its comment, with no table lookup.
  if (Kind == lkProgCall) {
    Comment = Name;
    return;
  }
  if (const TTripleStr* t = table.Find(Name)) {
    Mnemonic = t->Mnemonic;
    Comment = t->Comment;
    // In the coil column, the right neighbour (the last column) becomes a comment cell showing the
    // comment; a name not in the table leaves that neighbour alone.
    if (CoilColumn && Right) {
      Right->Kind = lkComment;
      Right->Name = Comment;
    }
  } else {
    Mnemonic.clear();
    Comment.clear();
  }
}

// Position, links, metrics, Owner, the column flags, Selected and the live values are not copied.
void Cellule::CopyElement(const Cellule& o) {
  VLink = o.VLink;
  BlockTop = o.BlockTop;
  Title = o.Title;
  BlockAttr1 = o.BlockAttr1;
  BlockAttr2 = o.BlockAttr2;
  InLabel = o.InLabel;
  OutLabel = o.OutLabel;
  InType = o.InType;
  OutType = o.OutType;
  BoxEnd = o.BoxEnd;
  Kind = o.Kind;
  Display = o.Display;
  Negated = o.Negated;
  Name = o.Name;
  Mnemonic = o.Mnemonic;
  Comment = o.Comment;
  DefaultText = o.DefaultText;
  SegmentNo = o.SegmentNo;
  ProgNo = o.ProgNo;
}

}  // namespace QLADDER

using QLADDER::Cellule;

void LadderCells::Clear() {
  Cells.clear();
  Keys.clear();
  RowCount = 0;
}

void LadderCells::AppendRow(const LadderZoomLevel& level, int32_t textHeight, TCadreLad* owner) {
  AppendCellRow(Cells, ColumnCount, level, textHeight, owner);
  // Rows count from 0 and columns from 1: with 12 columns, the first row is keyed "0/1" to "0/12".
  for (int32_t c = 0; c < ColumnCount; ++c) Keys.push_back(std::to_string(RowCount) + "/" + std::to_string(c + 1));
  ++RowCount;
}

void LadderCells::Link(const LadderZoomLevel& level, int32_t firstRow) {
  const int32_t cols = ColumnCount;
  // Linking starts at the row above firstRow: 0 and 1 both start at cell 0, and with 12 columns
  // firstRow 3 starts at cell 24, the first cell of row 2.
  LinkCellGrid(Cells, cols, level.OriginX, level.OriginY, static_cast<size_t>(std::max(0, firstRow - 1)) * cols,
               [cols](Cellule& c, int32_t, int32_t col) {
                 c.LeftRail = col == 0;
                 c.CoilColumn = col == cols - 2;
                 c.LastColumn = col == cols - 1;
               });
}

namespace {

using LadderReader = CellFileReader;

// Sizes of the shortest records, every string empty.
constexpr size_t kMinFormat2Record = 47;
constexpr size_t kMinFormat1Record = 13;
// The segment head as read below: an empty comment, the segment number, the row count and one
// record, 22 bytes in all.
constexpr size_t kMinSegmentHead = 1 + 4 + 4 + kMinFormat1Record;
constexpr int32_t kFormat1Columns = 12;
constexpr int kFormat1RowRecords = 10;

void ReadFormat2Record(LadderReader& r, Cellule& c) {
  c.Kind = r.Byte();
  c.VLink = r.Byte();
  c.Name = r.LongString();
  c.BlockTop = r.Byte();
  c.Title = r.LongString();
  c.BlockAttr1 = r.Byte();
  c.BlockAttr2 = r.Byte();
  c.InLabel = r.LongString();
  c.OutLabel = r.LongString();
  c.InType = r.Byte();
  c.OutType = r.Byte();
  c.BoxEnd = r.Byte();
  c.Display = r.Byte();
  c.Mnemonic = r.LongString();
  c.Comment = r.LongString();
  c.SegmentNo = r.Int();
  // One byte is read and dropped between SegmentNo and Negated.
  r.Byte();
  c.Negated = r.Byte();
  c.ProgNo = r.Int();
  c.DefaultText = r.LongString();
}

// A format-1 record; its code is returned, the rest stored in c.
uint8_t ReadFormat1Record(LadderReader& r, Cellule& c) {
  // The code is returned rather than stored in Kind; ReadFormat1Row picks the kind from it and
  // from the neighbours.
  const uint8_t code = r.Byte();
  c.VLink = r.Byte();
  c.Name = r.ShortString();
  c.BlockTop = r.Byte();
  c.Title = r.ShortString();
  c.BlockAttr1 = r.Byte();
  c.BlockAttr2 = r.Byte();
  c.InLabel = r.ShortString();
  c.OutLabel = r.ShortString();
  c.InType = r.Byte();
  c.OutType = r.Byte();
  c.BoxEnd = r.Byte();
  c.Display = r.Byte();
  return code;
}

void ReadFormat2(LadderReader& r, LadderCells& cells, const LadderZoomLevel& level, int32_t textHeight,
                 TCadreLad* owner) {
  int32_t rows = r.Int();
  const int32_t cols = r.Int();
  // Zero or negative counts leave no cells, and ReadLadder still reports the cells replaced.
  if (rows <= 0 || cols <= 0) return;
  // With 12 columns, each row needs at least 564 of the remaining bytes; that is the measure Fit
  // cuts the row count by before rows are made.
  rows = r.Fit(rows, kMinFormat2Record * static_cast<uint64_t>(cols));
  cells.ColumnCount = cols;
  for (int32_t row = 0; row < rows && !r.Ended(); ++row) {
    cells.AppendRow(level, textHeight, owner);
    // A row cut off by the end of data keeps its remaining cells empty, since AppendRow made the
    // whole row.
    for (int32_t col = 0; col < cols && !r.Ended(); ++col) ReadFormat2Record(r, *cells.At(row, col));
  }
}

// Display and DefaultText of a block's output by its data type.
void ShowOutput(Cellule& pin) {
  switch (pin.OutType) {
    case 3: case 17: pin.Display = 1; break;
    case 9: pin.Display = 3; pin.DefaultText = "???"; break;
    case 19: pin.Display = 5; pin.DefaultText = "???"; break;
    default: pin.Display = 0; pin.DefaultText = "???"; break;
  }
}

// Likewise for a left pin by its input type; "none" leaves it.
void ShowInput(Cellule& pin) {
  switch (pin.InType) {
    case 3: case 17: pin.Display = 1; break;
    case 9: pin.Display = 3; pin.DefaultText = "???"; break;
    case kLadderTypeNone: break;
    default: pin.Display = 2; pin.DefaultText = "0"; break;
  }
}

// The input side, InLabel and InType, is not copied, so each pin keeps its own.
void CopyBlock(const Cellule& from, Cellule& to) {
  to.Title = from.Title;
  to.BlockAttr1 = from.BlockAttr1;
  to.BlockAttr2 = from.BlockAttr2;
  to.BlockTop = from.BlockTop;
  to.BoxEnd = from.BoxEnd;
  to.OutLabel = from.OutLabel;
  to.OutType = from.OutType;
}

// One rung: records from column 0 until ten were read or a coil ends it.
void ReadFormat1Row(LadderReader& r, LadderCells& cells, int32_t row, const LadderMnemonics& mn) {
  const int32_t cols = cells.ColumnCount;
  int32_t col = 0;
  Cellule spare;  // takes records that fall outside the row
  for (int n = 0; n < kFormat1RowRecords && !r.Ended(); ++n) {
    // A right part made by an earlier record is stepped over, so the next record lands after it.
    if (col < cols && cells.At(row, col)->IsPin()) ++col;
    Cellule* cell = col < cols ? cells.At(row, col) : &spare;
    // Records past the last column are read into spare, which is emptied each time, so they are
    // dropped.
    if (cell == &spare) spare = Cellule{};
    const uint8_t code = ReadFormat1Record(r, *cell);
    // A record cut off by the end of data gets neither a lookup nor a kind.
    if (r.Ended()) break;
    cell->LookUpMnemonic(mn);
    Cellule* left = cell->Left;
    Cellule* right = cell->Right;
    switch (code) {
      case 9:
        cell->Reset();
        break;
      case lkCoil: {
        // A coil goes to the coil column whatever column it was read in: read at column 3 with 12
        // columns, it is copied to column 10.
        Cellule* coil = cells.At(row, cols - 2);
        if (coil != cell) coil->CopyElement(*cell);
        coil->Kind = lkCoil;
        if (Cellule* before = coil->Left) {
          // An empty cell before the coil becomes a wire, and the cell read is emptied unless it
          // is the coil itself; a right part before it takes the coil's operand instead.
          if (before->Kind == lkEmpty) {
            if (cell != coil) cell->Reset();
            before->Kind = lkWire;
          } else if (before->IsPin()) {
            before->Display = coil->Display;
            before->Name = coil->Name;
            before->Mnemonic = coil->Mnemonic;
            before->Comment = coil->Comment;
          }
        }
        // The coil ends the rung; no further records are read for this row.
        return;
      }
      case lkBlockTop:
        cell->Kind = lkBlockTop;
        // The right neighbour becomes the block's right part, with its title, output and name, and
        // its display set from the output type.
        if (right) {
          right->Kind = lkBlockRight;
          CopyBlock(*cell, *right);
          right->Name = cell->Name;
          ShowOutput(*right);
        }
        break;
      case lkLeftPin:
        cell->Kind = lkLeftPin;
        if (right) {
          right->Kind = lkRightPin;
          CopyBlock(*cell, *right);
        }
        // The operand read into the left neighbour becomes this pin's name, and that neighbour is
        // emptied.
        if (left) {
          cell->Name = left->Name;
          left->Reset();
        }
        ShowInput(*cell);
        break;
      case 7: case 8: case 16:
        // After a right part, this record's name and display go to that part and the cell is
        // emptied.
        if (left && left->IsPin()) {
          left->Name = cell->Name;
          left->Display = cell->Display;
          cell->Reset();
        }
        break;
      default:
        // A kind that an earlier record gave the cell, such as a comment from the coil column's
        // lookup, is kept.
        if (cell->Kind == lkEmpty) cell->Kind = code;
        break;
    }
    ++col;
  }
}

void ReadFormat1(LadderReader& r, LadderCells& cells, const LadderZoomLevel& level, int32_t textHeight,
                 const LadderMnemonics& mn, TCadreLad* owner) {
  cells.ColumnCount = kFormat1Columns;
  int32_t segments = r.Int();
  segments = r.Fit(segments, kMinSegmentHead);
  for (int32_t s = 0; s < segments && !r.Ended(); ++s) {
    const std::string comment = r.ShortString();
    const int32_t number = r.Int();
    int32_t rows = r.Int();
    Cellule discarded;
    ReadFormat1Record(r, discarded);
    if (r.Ended()) break;
    cells.AppendRow(level, textHeight, owner);
    // Linking from the new row's index starts at the row above it, so the new row's Left, Right
    // and Up are set before ReadFormat1Row uses them.
    cells.Link(level, cells.RowCount - 1);
    const int32_t head = cells.RowCount - 1;
    // The head row holds the segment at column 0 and the segment's comment at column 2.
    cells.At(head, 0)->Kind = lkSegment;
    cells.At(head, 0)->SegmentNo = number;
    cells.At(head, 2)->Kind = lkComment;
    cells.At(head, 2)->Name = comment;
    rows = r.Fit(rows, kMinFormat1Record);
    for (int32_t i = 0; i < rows && !r.Ended(); ++i) {
      cells.AppendRow(level, textHeight, owner);
      cells.Link(level, cells.RowCount - 1);
      ReadFormat1Row(r, cells, cells.RowCount - 1, mn);
    }
  }
  int32_t number = 0;
  // Segments are renumbered 1, 2, 3 in order, replacing the numbers read from the file.
  for (auto& c : cells.Cells)
    if (c->Kind == lkSegment) c->SegmentNo = ++number;
}

}  // namespace

LadderReadResult ReadLadder(std::string_view data, LadderCells& cells, const LadderZoomLevel& level,
                            int32_t textHeight, const LadderMnemonics& mnemonics, TCadreLad* owner) {
  LadderReader r(data);
  LadderReadResult result;
  result.Format = r.Int();
  // Any other format returns with Replaced false and the cells untouched.
  if (result.Format != 1 && result.Format != 2) return result;
  cells.Clear();
  if (result.Format == 2)
    ReadFormat2(r, cells, level, textHeight, owner);
  else
    ReadFormat1(r, cells, level, textHeight, mnemonics, owner);
  cells.Link(level);
  for (auto& c : cells.Cells)
    if (c->Kind != lkEmpty) c->LookUpMnemonic(mnemonics);
  result.Replaced = true;
  return result;
}
