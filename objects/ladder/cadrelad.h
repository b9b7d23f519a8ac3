// TCadreLad: the ladder viewer, a scrolling window in place of a screen
// figure that shows a .lad file's cells and, in live mode, the values of
// their operands. It displays and never edits.
#pragma once
#include <memory>
#include <string>

#include "objects/ladder/laddercells.h"
#include "platform/controls.h"

class TBitmap;

class TCadreLad : public TWinControl {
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
  void ZoomLarger();
  void ZoomSmaller();
  // Turns live mode on for good.
  void SetLive() { live_ = true; }
  // Redraws the visible cells whose value changed; how many were redrawn.
  int LiveRefresh();
  // Reads the cell's value; true when it changed.
  static bool UpdateLive(QLADDER::Cellule& cell);
  void ShowCell(const QLADDER::Cellule* cell);
  // A scroll-bar request (SB_* code) on one bar.
  void Scroll(bool vertical, WORD code, int thumb);
  void ScrollTo(int h, int v);

  const LadderCells& Cells() const { return cells_; }
  int Level() const { return level_; }
  bool Live() const { return live_; }
  const std::string& FileName() const { return fileName_; }
  int HPos() const { return hPos_; }
  int VPos() const { return vPos_; }
  int HRange() const;
  int VRange() const;
  TSize VirtualSize() const { return {virtualW_, virtualH_}; }
  QLADDER::Cellule* Current() const { return current_; }
  int FirstVisible() const { return firstVisible_; }
  // The cell under a client point; null when none.
  QLADDER::Cellule* CellAt(int x, int y) const;
  // The client rectangle a cell takes (not clipped).
  TRect CellRect(const QLADDER::Cellule& c) const;

  void PaintWindow() override;
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DragDrop(TObject* source, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;

 protected:
  void Dispatch(TMessage& m) override;

 private:
  bool Visible(const QLADDER::Cellule& c) const;
  void DrawCell(TCanvas& canvas, const QLADDER::Cellule& c, int x, int y, bool live);
  void TakeLevel();
  void ZoomTo(int level, int virtualW, int virtualH);
  TCanvas& MeasureCanvas();

  LadderCells cells_;
  QLADDER::Cellule* current_ = nullptr;
  int level_ = kLadderStartLevel;
  int virtualW_ = 1200, virtualH_ = 2400;
  int hPos_ = 1, vPos_ = 1;
  int firstVisible_ = 0;
  int textHeight_ = 0;
  bool live_ = false;
  std::string fileName_;
  std::unique_ptr<TBitmap> measure_;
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
