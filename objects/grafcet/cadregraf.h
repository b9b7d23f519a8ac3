// TCadreGraf: the grafcet viewer, a scrolling window in place of a screen
// figure that shows a .Gr7 file's chart and, in live mode, fills the active
// steps, read from the global array named after the file. It displays and
// never edits.
#pragma once
#include <string>

#include "objects/grafcet/grafcetcells.h"
#include "objects/viewers/cellviewer.h"

class TCadreGraf : public TCellViewer {
 public:
  explicit TCadreGraf(TComponent* owner);
  ~TCadreGraf() override;
  std::string ClassName() const override { return "TCadreGraf"; }

  // A viewer in place of the current figure, which it replaces and frees;
  // null without a current figure.
  static TCadreGraf* CreateInPlaceOfCurrentFigure();

  // Reads a .Gr7 file; a missing file changes nothing.
  void Load(const std::string& fileName);
  // One empty row, no file, scrolled to the start.
  void Clear();
  void AddRow(bool repaint);
  void Layout();
  void SetLive() { live_ = true; }
  // Reads the step's state from <base name>[StepNo]; true when it changed.
  bool UpdateLive(QGrafcet::Cellule& cell) const;
  void ShowCell(const QGrafcet::Cellule* cell);

  const GrafcetCells& Cells() const { return cells_; }
  bool Live() const { return live_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& BaseName() const { return baseName_; }
  QGrafcet::Cellule* Current() const { return current_; }

 protected:
  size_t CellCount() const override { return cells_.Cells.size(); }
  const ViewerCell& CellAtIndex(size_t i) const override { return *cells_.Cells[i]; }
  void DrawCellAt(TCanvas& canvas, size_t i, int x, int y, bool live) override;
  bool DrawnLiveAt(size_t i) const override;
  bool RefreshesCell(size_t i) const override { return cells_.Cells[i]->Kind != gkEmpty; }
  bool UpdateLiveAt(size_t i) override { return UpdateLive(*cells_.Cells[i]); }
  std::string HintAt(size_t i) const override { return cells_.Cells[i]->Hint; }
  std::string LastColumnText(size_t i) const override {
    return cells_.Cells[i]->LastColumn ? cells_.Cells[i]->Text : std::string();
  }
  void ApplyLevel() override;

 private:
  void TakeLevel();

  GrafcetCells cells_;
  QGrafcet::Cellule* current_ = nullptr;
  int textHeight_ = 0;
  bool live_ = false;
  std::string fileName_, baseName_;
};

// The viewers by the name of the figure each replaced.
TCadreGraf* FindGrafcetViewer(const std::string& figureName);

// The built-ins, on the viewer of the current figure.
void WinGrafcet(const std::string& grafcetName);
void WinGrafcetRefresh();
void WinGrafcetZoomIn();
void WinGrafcetZoomOut();
void WinGrafcetClear();
