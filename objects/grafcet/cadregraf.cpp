// The grafcet viewer: creation in place of a figure, loading, layout, zoom,
// live steps and the built-ins.
#include "objects/grafcet/cadregraf.h"

#include <algorithm>

#include "objects/common/objectcontrol.h"
#include "objects/grafcet/grafcetpaint.h"
#include "platform/draw/canvas.h"
#include "platform/controls/forms.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/globalvars.h"

using QGrafcet::Cellule;

namespace {

// A function-local static made on first use and shared by every viewer in this file.
ViewerRegistry<TCadreGraf>& Viewers() {
  static ViewerRegistry<TCadreGraf> list;
  return list;
}

}  // namespace

// Taking the level here sets textHeight_ and the font for the starting zoom level before any cell
// is built.
TCadreGraf::TCadreGraf(TComponent* owner) : TCellViewer(owner, -1, kGrafcetZoomLevels, kGrafcetStartLevel) { TakeLevel(); }

// Dropping the viewer from the registry on destruction stops lookups from returning a freed
// viewer.
TCadreGraf::~TCadreGraf() { Viewers().Forget(this); }

TCadreGraf* TCadreGraf::CreateInPlaceOfCurrentFigure() {
  if (!CurrentFigure) return nullptr;
  // The guard object lives until the function returns, so it covers both the construction and the
  // replacement.
  DesignModeOff designOff;
  auto* v = new TCadreGraf(CurrentForm);
  v->TakePlaceOfCurrentFigure(GrafcetZoomTable[v->level_].FontSize);
  return v;
}

void TCadreGraf::TakeLevel() {
  textHeight_ = MeasureCanvas(GrafcetZoomTable[level_].FontSize).TextHeight("W");
  Font.SetSize(GrafcetZoomTable[level_].FontSize);
}

void TCadreGraf::Load(const std::string& fileName) {
  LoadFile(fileName, [&](std::string_view data) {
    // An unknown format leaves Replaced false, so the cells, file name and base name stay as they
    // were; only a real replacement resets current_ and relays the grid out.
    if (ReadGrafcet(data, cells_, GrafcetZoomTable[level_], textHeight_, this).Replaced) {
      current_ = nullptr;
      Layout();
      fileName_ = fileName;
      baseName_ = ExtractFileBaseName(fileName);
    }
    // After any load, current_ falls back to the first cell so ShowCell has a target; it stays
    // null only when there are no cells.
    if (!current_ && !cells_.Cells.empty()) current_ = cells_.Cells.front().get();
  });
}

void TCadreGraf::Clear() {
  cells_.Clear();
  // Setting 16 columns here makes AddRow below build exactly one row of 16 empty cells.
  cells_.ColumnCount = 16;
  current_ = nullptr;
  fileName_.clear();
  baseName_.clear();
  AddRow(false);
  ScrollTo(1, 1);
  Invalidate();
}

void TCadreGraf::AddRow(bool repaint) {
  TakeLevel();
  cells_.AppendRow(GrafcetZoomTable[level_], textHeight_, this);
  // The current cell goes back to the very first cell, not to the row just added.
  current_ = cells_.Cells.front().get();
  Layout();
  if (repaint) Invalidate();
}

void TCadreGraf::Layout() {
  // Cells are linked and positioned first, because the virtual size is fitted from those
  // positions.
  cells_.Link(GrafcetZoomTable[level_]);
  FitVirtualSize(GrafcetZoomTable[level_].FontSize);
}

void TCadreGraf::ApplyLevel() {
  TakeLevel();
  // Every cell takes the new level's metrics before relinking; otherwise positions would be
  // computed from the old sizes.
  for (auto& c : cells_.Cells) c->TakeMetrics(GrafcetZoomTable[level_], textHeight_);
  Layout();
  ShowCell(current_);
}

void TCadreGraf::ShowCell(const Cellule* cell) {
  if (cell) ShowCellCorner(*cell, cell->Spacing);
}

bool TCadreGraf::UpdateLive(Cellule& cell) const {
  if (!cell.IsStep()) return false;
  // For example, base name Pump and step 3 read the bit "Pump[3]"; only a change returns true, so
  // unchanged steps are not redrawn.
  const uint8_t state = GetVarBit(baseName_ + "[" + std::to_string(cell.StepNo) + "]") ? 1 : 0;
  if (state == cell.LiveState) return false;
  cell.LiveState = state;
  return true;
}

void TCadreGraf::DrawCellAt(TCanvas& canvas, size_t i, int x, int y, bool live) {
  canvas.Font.Name = "Arial";
  canvas.Font.SetSize(GrafcetZoomTable[level_].FontSize);
  canvas.Font.Style = 0;
  CanvasCellSurface s(canvas, x, y);
  DrawGrafcetCell(s, *cells_.Cells[i], level_, live);
}

bool TCadreGraf::DrawnLiveAt(size_t i) const { return GrafcetDrawnLive(*cells_.Cells[i], live_); }

// ---- the built-ins

TCadreGraf* FindGrafcetViewer(const std::string& figureName) { return Viewers().Find(figureName); }

void WinGrafcet(const std::string& grafcetName) {
  TCadreGraf* v = Viewers().OfCurrentFigureOrNew();
  if (!v) return;
  std::string file = grafcetName;
  // A name without a dot gets the extension: "Main" becomes "Main.Gr7", while "Main.txt" is kept
  // as given.
  if (file.find('.') == std::string::npos) file += ".Gr7";
  v->Load(file);
  v->SetLive();
}

void WinGrafcetRefresh() {
  if (TCadreGraf* v = Viewers().OfCurrentFigure()) v->LiveRefresh();
}

void WinGrafcetZoomIn() {
  if (TCadreGraf* v = Viewers().OfCurrentFigure()) v->ZoomSmaller();
}

void WinGrafcetZoomOut() {
  if (TCadreGraf* v = Viewers().OfCurrentFigure()) v->ZoomLarger();
}

void WinGrafcetClear() {
  if (TCadreGraf* v = Viewers().OfCurrentFigure()) {
    v->Clear();
    // The cleared viewer is dropped from the registry, so FindGrafcetViewer and the built-ins no
    // longer reach it.
    Viewers().Forget(v);
  }
}
