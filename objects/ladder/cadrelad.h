// TCadreLad: the ladder viewer, a scrolling window in place of a screen
// figure that shows a .lad file's cells and, in live mode, the values of
// their operands. It displays and never edits.
#pragma once
#include <string>

#include "objects/ladder/laddercells.h"
#include "objects/viewers/cellviewer.h"

class TCadreLad : public TCellViewer {
 public:
  explicit TCadreLad(TComponent* owner);
  ~TCadreLad() override;
  std::string ClassName() const override { return "TCadreLad"; }

  // A viewer in place of the current figure, which it replaces and frees;
  // null without a current figure.
  static TCadreLad* CreateInPlaceOfCurrentFigure();

  // Reads a .lad file; a missing file changes nothing.
  void Load(const std::string& fileName);
  // One empty row, no file, scrolled to the start.
  void Clear();
  void AddRow(bool repaint);
  void Layout();
  // Turns live mode on for good.
  void SetLive() { live_ = true; }
  // Reads the cell's value; true when it changed.
  static bool UpdateLive(QLADDER::Cellule& cell);
  void ShowCell(const QLADDER::Cellule* cell);

  const LadderCells& Cells() const { return cells_; }
  bool Live() const { return live_; }
  const std::string& FileName() const { return fileName_; }
  QLADDER::Cellule* Current() const { return current_; }
  // The cell under a client point; null when none.
  QLADDER::Cellule* CellAt(int x, int y) const;

  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DragDrop(TObject* source, int x, int y) override;

 protected:
  size_t CellCount() const override { return cells_.Cells.size(); }
  const ViewerCell& CellAtIndex(size_t i) const override { return *cells_.Cells[i]; }
  void DrawCellAt(TCanvas& canvas, size_t i, int x, int y, bool live) override;
  bool DrawnLiveAt(size_t i) const override;
  bool RefreshesCell(size_t i) const override;
  bool UpdateLiveAt(size_t i) override { return UpdateLive(*cells_.Cells[i]); }
  std::string HintAt(size_t i) const override { return cells_.Cells[i]->Comment; }
  std::string LastColumnText(size_t i) const override {
    return cells_.Cells[i]->LastColumn ? cells_.Cells[i]->Name : std::string();
  }
  void ApplyLevel() override;

 private:
  void TakeLevel();

  LadderCells cells_;
  QLADDER::Cellule* current_ = nullptr;
  int textHeight_ = 0;
  bool live_ = false;
  std::string fileName_;
};

// The viewers by the name of the figure each replaced.
TCadreLad* FindLadderViewer(const std::string& figureName);

// The built-ins, on the viewer of the current figure.
void WinLadder(const std::string& ladderName);
void WinLadderRefresh();
void WinLadderZoomIn();
void WinLadderZoomOut();
void WinLadderClear();

// Reads the mnemonics of the project folder.
void RegisterLadderObjects();
