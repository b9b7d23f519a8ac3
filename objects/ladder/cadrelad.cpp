// The viewer: creation in place of a figure, loading, layout, zoom,
// scrolling, painting through a memory bitmap, live values and the built-ins.
#include "objects/ladder/cadrelad.h"

#include <algorithm>

#include "objects/common/objectcontrol.h"
#include "objects/ladder/ladderpaint.h"
#include "objects/ladder/mnemonics.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "runtime/figureapi.h"
#include "runtime/globalvars.h"
#include "runtime/screenapi_screens.h"

using QLADDER::Cellule;

namespace {

constexpr int kStartWidth = 1200, kStartHeight = 2400;
constexpr int kLineStep = 10;

bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The viewers by figure name (letter case ignored, as figure names are).
std::vector<std::pair<std::string, TCadreLad*>>& Viewers() {
  static std::vector<std::pair<std::string, TCadreLad*>> list;
  return list;
}

void Forget(const TCadreLad* viewer) {
  auto& v = Viewers();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& e) { return e.second == viewer; }), v.end());
}

TCadreLad* CurrentViewer() { return CurrentFigure ? FindLadderViewer(FigGetName()) : nullptr; }

}  // namespace

TCadreLad::TCadreLad(TComponent* owner) : TWinControl(owner), measure_(std::make_unique<TBitmap>(1, 1)) {
  Font.Name = "Arial";
  ShowHint = true;
  TakeLevel();
}

TCadreLad::~TCadreLad() { Forget(this); }

TCadreLad* TCadreLad::CreateInPlaceOfCurrentFigure() {
  TControl* figure = CurrentFigure;
  if (!figure) return nullptr;
  DesignModeOff designOff;
  auto* v = new TCadreLad(CurrentForm);
  v->FillColor = figure->FillColor;
  v->Color = figure->FillColor;
  v->LineColor = figure->LineColor;
  ReleaseCapture();
  ReplaceCurrentPlaceholder(v);
  v->Font.Name = "Arial";
  v->Font.SetSize(LadderZoomTable[v->level_].FontSize);
  return v;
}

TCanvas& TCadreLad::MeasureCanvas() {
  TCanvas& c = measure_->Canvas();
  c.Font.Name = "Arial";
  c.Font.SetSize(LadderZoomTable[level_].FontSize);
  return c;
}

// The level's font measured: the text height and the shared cell width.
void TCadreLad::TakeLevel() {
  TCanvas& c = MeasureCanvas();
  textHeight_ = c.TextHeight("W");
  LadderZoomTable[level_].CellWidth = c.TextWidth("LADDERBB");
  Font.SetSize(LadderZoomTable[level_].FontSize);
}

void TCadreLad::Load(const std::string& fileName) {
  std::string data;
  if (!FileExists(fileName) || !LoadFileBytes(fileName, data)) return;
  CursorWait();
  hPos_ = vPos_ = 1;
  const LadderReadResult r = ReadLadder(data, cells_, LadderZoomTable[level_], textHeight_, TripleStr(), this);
  if (r.Replaced) {
    current_ = nullptr;
    Layout();
    fileName_ = fileName;
  }
  if (!current_ && !cells_.Cells.empty()) current_ = cells_.Cells.front().get();
  Invalidate();
  CursorNormal();
  if (TWinControl* p = Parent(); p && p->CanFocus()) p->SetFocus();
}

void TCadreLad::Clear() {
  cells_.Clear();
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
  current_ = cells_.Cells.front().get();
  Layout();
  if (repaint) Invalidate();
}

void TCadreLad::Layout() {
  cells_.Link(LadderZoomTable[level_]);
  if (cells_.Cells.empty()) return;
  int right = 0, bottom = 0, widestLast = 0;
  TCanvas& c = MeasureCanvas();
  for (const auto& cell : cells_.Cells) {
    right = std::max(right, cell->X + cell->Width);
    bottom = std::max(bottom, cell->Y + cell->Height);
    if (cell->LastColumn && !cell->Name.empty()) widestLast = std::max(widestLast, c.TextWidth(cell->Name));
  }
  virtualW_ = right + widestLast;
  virtualH_ = bottom;
  ScrollTo(hPos_, vPos_);
}

void TCadreLad::ZoomLarger() {
  if (level_ < kLadderZoomLevels - 1) ZoomTo(level_ + 1, virtualW_ * 2, virtualH_ * 2);
}

void TCadreLad::ZoomSmaller() {
  if (level_ > 0) ZoomTo(level_ - 1, virtualW_ / 2, virtualH_ / 2);
}

void TCadreLad::ZoomTo(int level, int virtualW, int virtualH) {
  level_ = level;
  virtualW_ = virtualW;
  virtualH_ = virtualH;
  TakeLevel();
  for (auto& c : cells_.Cells) c->TakeMetrics(LadderZoomTable[level_], textHeight_);
  Layout();
  ShowCell(current_);
  Invalidate();
}

int TCadreLad::HRange() const { return std::max(0, virtualW_ - ClientWidth()); }
int TCadreLad::VRange() const { return std::max(0, virtualH_ - ClientRect().Height()); }

void TCadreLad::ScrollTo(int h, int v) {
  h = std::clamp(h, 1, std::max(1, HRange()));
  v = std::clamp(v, 1, std::max(1, VRange()));
  if (h == hPos_ && v == vPos_) return;
  hPos_ = h;
  vPos_ = v;
  Invalidate();
}

void TCadreLad::Scroll(bool vertical, WORD code, int thumb) {
  const int pos = vertical ? vPos_ : hPos_;
  const int page = vertical ? ClientRect().Height() : ClientWidth() / 2;
  const int range = vertical ? VRange() : HRange();
  int to = pos;
  switch (code) {
    case SB_LINEUP: to = pos - kLineStep; break;
    case SB_LINEDOWN: to = pos + kLineStep; break;
    case SB_PAGEUP: to = pos - page; break;
    case SB_PAGEDOWN: to = pos + page; break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: to = thumb; break;
    case SB_TOP: to = 1; break;
    case SB_BOTTOM: to = range; break;
    default: return;
  }
  if (vertical)
    ScrollTo(hPos_, to);
  else
    ScrollTo(to, vPos_);
  Update();
}

void TCadreLad::ShowCell(const Cellule* cell) {
  if (!cell) return;
  const int thumb = 16;  // one scroll-bar thumb
  const int m = cell->Margin;
  auto target = [&](int pos, int at, int client) {
    int t = pos;
    if (at + m > pos + client - thumb)
      t = pos + (at + m - (pos + client - thumb)) + kLineStep;
    else if (at < pos)
      t = at;
    return t < 0 || t == pos ? pos : t;
  };
  ScrollTo(target(hPos_, cell->X, ClientWidth()), target(vPos_, cell->Y, ClientRect().Height()));
}

TRect TCadreLad::CellRect(const Cellule& c) const {
  return TRect{c.X - hPos_, c.Y - vPos_, c.X - hPos_ + c.Width, c.Y - vPos_ + c.Height};
}

bool TCadreLad::Visible(const Cellule& c) const { return Meets(CellRect(c), ClientRect()); }

Cellule* TCadreLad::CellAt(int x, int y) const {
  for (size_t i = static_cast<size_t>(firstVisible_); i < cells_.Cells.size(); ++i) {
    const TRect r = CellRect(*cells_.Cells[i]);
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return cells_.Cells[i].get();
  }
  return nullptr;
}

void TCadreLad::DrawCell(TCanvas& canvas, const Cellule& c, int x, int y, bool live) {
  canvas.Font.Name = "Arial";
  canvas.Font.SetSize(LadderZoomTable[level_].FontSize);
  CanvasLadderSurface s(canvas, x, y);
  DrawLadderCell(s, c, level_, live, FillColor);
}

void TCadreLad::PaintWindow() {
  TCanvas* target = Canvas();
  const TRect client = ClientRect();
  if (!target || client.Width() <= 0 || client.Height() <= 0) return;
  TBitmap bmp(client.Width(), client.Height());
  TCanvas& c = bmp.Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = FillColor;
  c.FillRect(client);
  bool first = true;
  for (size_t i = 0; i < cells_.Cells.size(); ++i) {
    const Cellule& cell = *cells_.Cells[i];
    if (!Visible(cell)) continue;
    if (first) firstVisible_ = static_cast<int>(i);
    first = false;
    DrawCell(c, cell, cell.X - hPos_, cell.Y - vPos_, DrawnLive(cell, live_));
  }
  target->BitBlt(0, 0, client.Width(), client.Height(), bmp.Pixels(), 0, 0, SRCCOPY);
}

bool TCadreLad::UpdateLive(Cellule& cell) {
  if (cell.Kind == lkComment) return false;
  if (cell.IsContactOrCoil()) {
    if (cell.Name.empty()) return false;
    uint8_t state = GetVarBit(cell.Name) ? 1 : 0;
    if (cell.Kind == lkContactNC) state ^= 1;
    if (state == cell.LiveState) return false;
    cell.LiveState = state;
    return true;
  }
  if (cell.Kind >= lkBlockTop) {
    std::string text = GetVarAsText(cell.Name);
    if (text == cell.LiveText) return false;
    cell.LiveText = std::move(text);
    return true;
  }
  return false;
}

int TCadreLad::LiveRefresh() {
  if (!Parent() || !Parent()->Visible() || cells_.Cells.empty()) return 0;
  const Cellule& first = *cells_.Cells.front();
  TBitmap bmp(std::max(1, first.Width), std::max(1, first.Height));
  TCanvas* target = Canvas();
  int redrawn = 0;
  for (size_t i = static_cast<size_t>(firstVisible_); i < cells_.Cells.size(); ++i) {
    Cellule& cell = *cells_.Cells[i];
    if (cell.Kind == lkWire || cell.Kind == lkEmpty || !Visible(cell) || !UpdateLive(cell)) continue;
    ++redrawn;
    if (!target) continue;
    TCanvas& c = bmp.Canvas();
    c.Brush.Style = bsSolid;
    c.Brush.Color = FillColor;
    c.FillRect(TRect{0, 0, bmp.Width(), bmp.Height()});
    DrawCell(c, cell, 0, 0, true);
    const TRect r = CellRect(cell);
    target->BitBlt(r.Left, r.Top, bmp.Width(), bmp.Height(), bmp.Pixels(), 0, 0, SRCCOPY);
  }
  return redrawn;
}

void TCadreLad::DragOver(TObject*, int, int, TDragState, bool& accept) { accept = true; }

void TCadreLad::DragDrop(TObject* source, int x, int y) {
  Dropped = 1;
  DropSource = dynamic_cast<TControl*>(source);
  TWinControl::DragDrop(source, x, y);
}

void TCadreLad::MouseMove(TShiftState s, int x, int y) {
  TWinControl::MouseMove(s, x, y);
  const Cellule* c = CellAt(x, y);
  const WideString hint = AnsiToWide(c ? c->Comment : std::string());
  if (hint == Hint) return;
  // The old hint goes; the application shows the new one at the mouse.
  Hint = hint;
  if (Application) Application->CancelHint();
}

void TCadreLad::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTARROWS | DLGC_WANTTAB;
      return;
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      Scroll(m.Msg == WM_VSCROLL, m.WParamLo(), static_cast<int16_t>(m.WParamHi()));
      m.Result = 0;
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

// ---- the built-ins

TCadreLad* FindLadderViewer(const std::string& figureName) {
  for (const auto& [name, viewer] : Viewers())
    if (AnsiSameText(name, figureName)) return viewer;
  return nullptr;
}

void WinLadder(const std::string& ladderName) {
  if (!CurrentFigure) return;
  const std::string figure = FigGetName();
  TCadreLad* v = FindLadderViewer(figure);
  if (!v) {
    v = TCadreLad::CreateInPlaceOfCurrentFigure();
    if (!v) return;
    Viewers().emplace_back(figure, v);
  }
  std::string file = ladderName;
  if (file.find('.') == std::string::npos) file += ".lad";
  v->Load(file);
}

void WinLadderRefresh() {
  if (TCadreLad* v = CurrentViewer()) {
    v->SetLive();
    v->LiveRefresh();
  }
}

void WinLadderZoomIn() {
  if (TCadreLad* v = CurrentViewer()) v->ZoomSmaller();
}

void WinLadderZoomOut() {
  if (TCadreLad* v = CurrentViewer()) v->ZoomLarger();
}

void WinLadderClear() {
  if (TCadreLad* v = CurrentViewer()) {
    v->Clear();
    Forget(v);
  }
}

void RegisterLadderObjects() { TripleStr().LoadFromFolder(GetProjectFolder()); }
