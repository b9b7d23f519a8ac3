// The ladder viewer: creation in place of a figure, loading, layout, zoom,
// live values, drag and drop and the built-ins.
#include "objects/ladder/cadrelad.h"

#include <algorithm>

#include "objects/common/objectcontrol.h"
#include "objects/ladder/ladderpaint.h"
#include "objects/ladder/mnemonics.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/forms.h"
#include "runtime/stores/globalvars.h"

using QLADDER::Cellule;

namespace {

// Created on first use and shared by every built-in below; each viewer leaves it in its
// destructor, so lookups never return a freed viewer.
ViewerRegistry<TCadreLad>& Viewers() {
  static ViewerRegistry<TCadreLad> list;
  return list;
}

}  // namespace

// TakeLevel runs here so textHeight_ and the level's cell width are set before any row is made.
TCadreLad::TCadreLad(TComponent* owner) : TCellViewer(owner, 0, kLadderZoomLevels, kLadderStartLevel) {
  TakeLevel();
}

TCadreLad::~TCadreLad() { Viewers().Forget(this); }

// The viewer is owned by CurrentForm and sized by the current level's font; designOff is held
// until the placement is done.
TCadreLad* TCadreLad::CreateInPlaceOfCurrentFigure() {
  if (!CurrentFigure) return nullptr;
  DesignModeOff designOff;
  auto* v = new TCadreLad(CurrentForm);
  v->TakePlaceOfCurrentFigure(LadderZoomTable[v->level_].FontSize);
  return v;
}

// The level's font measured: the text height and the shared cell width.
void TCadreLad::TakeLevel() {
  TCanvas& c = MeasureCanvas(LadderZoomTable[level_].FontSize);
  textHeight_ = c.TextHeight("W");
  // Written into the table that all viewers share, so Link and TakeMetrics at this level use the
  // width of these eight characters in this font.
  LadderZoomTable[level_].CellWidth = c.TextWidth("LADDERBB");
  Font.SetSize(LadderZoomTable[level_].FontSize);
}

void TCadreLad::Load(const std::string& fileName) {
  LoadFile(fileName, [&](std::string_view data) {
    const LadderReadResult r = ReadLadder(data, cells_, LadderZoomTable[level_], textHeight_, TripleStr(), this);
    // Only a format the reader knows replaces the cells; the old current cell then pointed into
    // released cells, so it is cleared, and the file name is taken only here.
    if (r.Replaced) {
      current_ = nullptr;
      Layout();
      fileName_ = fileName;
    }
    // Runs for an unknown format too, picking the first cell when none was current.
    if (!current_ && !cells_.Cells.empty()) current_ = cells_.Cells.front().get();
  });
}

void TCadreLad::Clear() {
  cells_.Clear();
  // Set before AddRow, since a format-2 file may have left another column count.
  cells_.ColumnCount = 12;
  current_ = nullptr;
  fileName_.clear();
  AddRow(false);
  ScrollTo(1, 1);
  Invalidate();
}

void TCadreLad::AddRow(bool repaint) {
  TakeLevel();
  cells_.AppendRow(LadderZoomTable[level_], textHeight_, this);
  // Every call moves the current cell back to the first cell, not to the new row.
  current_ = cells_.Cells.front().get();
  Layout();
  if (repaint) Invalidate();
}

void TCadreLad::Layout() {
  cells_.Link(LadderZoomTable[level_]);
  FitVirtualSize(LadderZoomTable[level_].FontSize);
}

void TCadreLad::ApplyLevel() {
  TakeLevel();
  // Each cell takes the new metrics, then Link recomputes positions before the current cell is
  // scrolled into view.
  for (auto& c : cells_.Cells) c->TakeMetrics(LadderZoomTable[level_], textHeight_);
  Layout();
  ShowCell(current_);
}

void TCadreLad::ShowCell(const Cellule* cell) {
  if (!cell) return;
  ShowCellCorner(*cell, cell->Margin);
}

Cellule* TCadreLad::CellAt(int x, int y) const {
  const int i = CellIndexAt(x, y);
  return i < 0 ? nullptr : cells_.Cells[static_cast<size_t>(i)].get();
}

void TCadreLad::DrawCellAt(TCanvas& canvas, size_t i, int x, int y, bool live) {
  canvas.Font.Name = "Arial";
  canvas.Font.SetSize(LadderZoomTable[level_].FontSize);
  CanvasLadderSurface s(canvas, x, y);
  DrawLadderCell(s, *cells_.Cells[i], level_, live, FillColor);
}

bool TCadreLad::DrawnLiveAt(size_t i) const { return DrawnLive(*cells_.Cells[i], live_); }

bool TCadreLad::RefreshesCell(size_t i) const {
  const uint8_t kind = cells_.Cells[i]->Kind;
  return kind != lkWire && kind != lkEmpty;
}

bool TCadreLad::UpdateLive(Cellule& cell) {
  if (cell.Kind == lkComment) return false;
  if (cell.IsContactOrCoil()) {
    if (cell.Name.empty()) return false;
    uint8_t state = GetVarBit(cell.Name) ? 1 : 0;
    // A normally closed contact inverts the bit: a set bit shows state 0.
    if (cell.Kind == lkContactNC) state ^= 1;
    // Returning false for an unchanged state lets the refresh redraw only the cells whose value
    // moved.
    if (state == cell.LiveState) return false;
    cell.LiveState = state;
    return true;
  }
  // Reached by every other kind from lkBlockTop up, program calls included; the operand is kept as
  // text.
  if (cell.Kind >= lkBlockTop) {
    std::string text = GetVarAsText(cell.Name);
    if (text == cell.LiveText) return false;
    cell.LiveText = std::move(text);
    return true;
  }
  return false;
}

void TCadreLad::DragOver(TObject*, int, int, TDragState, bool& accept) { accept = true; }

void TCadreLad::DragDrop(TObject* source, int x, int y) {
  // Set before the base handler runs, so both are in place while it runs.
  Dropped = 1;
  DropSource = dynamic_cast<TControl*>(source);
  TWinControl::DragDrop(source, x, y);
}

// ---- the built-ins

TCadreLad* FindLadderViewer(const std::string& figureName) { return Viewers().Find(figureName); }

void WinLadder(const std::string& ladderName) {
  TCadreLad* v = Viewers().OfCurrentFigureOrNew();
  if (!v) return;
  std::string file = ladderName;
  // A name with no dot gets ".lad": "plant" becomes "plant.lad", while "a.b" is kept as is.
  if (file.find('.') == std::string::npos) file += ".lad";
  v->Load(file);
}

void WinLadderRefresh() {
  if (TCadreLad* v = Viewers().OfCurrentFigure()) {
    // Live mode stays on after this; nothing here turns it off.
    v->SetLive();
    v->LiveRefresh();
  }
}

void WinLadderZoomIn() {
  if (TCadreLad* v = Viewers().OfCurrentFigure()) v->ZoomSmaller();
}

void WinLadderZoomOut() {
  if (TCadreLad* v = Viewers().OfCurrentFigure()) v->ZoomLarger();
}

void WinLadderClear() {
  if (TCadreLad* v = Viewers().OfCurrentFigure()) {
    v->Clear();
    // The cleared viewer stays in place, but the registry no longer returns it.
    Viewers().Forget(v);
  }
}

// Fills the table that Load passes to the reader for mnemonics and comments.
void RegisterLadderObjects() { TripleStr().LoadFromFolder(GetProjectFolder()); }
