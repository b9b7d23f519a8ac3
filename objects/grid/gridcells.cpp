// The three cell kinds: a colour swatch with its drop-down chooser, a
// bitmap, and a button that brings another control of the screen over the
// cell.
#include <map>
#include <memory>
#include <string>

#include "objects/grid/zkgrid.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/colorpicker.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/pictures.h"
#include "runtime/screens/component.h"
#include "runtime/screens/figurestate.h"

namespace {

constexpr TColor kPureBlue = RGB(0, 0, 255);
constexpr int kChooserOffset = 170;

std::u16string UpperAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

// Bitmap resources do not change while the program runs: each is read once.
TBitmap* ResourceBitmap(const std::string& name) {
  static std::map<std::string, std::unique_ptr<TBitmap>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  std::unique_ptr<TBitmap> b = LoadBitmapResource(name);
  return b ? cache.emplace(name, std::move(b)).first->second.get() : nullptr;
}

// The picture a BITMAP cell names: a resource, else a file; null when neither.
std::unique_ptr<TBitmap> CellBitmap(const std::u16string& text, TBitmap*& shown) {
  const std::string name = WideToAnsi(text);
  shown = name.empty() ? nullptr : ResourceBitmap(name);
  if (shown || name.empty() || !FileExists(name)) return nullptr;
  auto b = std::make_unique<TBitmap>();
  try {
    b->LoadFromFile(name);
  } catch (const std::exception&) {
    return nullptr;
  }
  shown = b.get();
  return b;
}

// The brush behind the transparent pixels of a cell's picture.
TColor PictureBackground(const GridCellInfo& info) {
  return info.Row < info.Grid->FixedRows() ? info.Grid->FixedColour() : info.Grid->FillColor;
}

// Draws w x h pixels of b at (x, y) with pure blue showing the brush colour.
void DrawKeyed(TCanvas& c, TBitmap& b, int x, int y, int w, int h, TColor brush) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = brush;
  c.FillRect(TRect{x, y, x + w, y + h});
  c.TransparentBlt(x, y, w, h, b.Canvas().Pixels(), 0, 0, w, h, kPureBlue);
}

void ColorCellClick(const GridCellInfo& info) {
  TZkGrid* g = info.Grid;
  if (UpperAscii(g->CellControl(info.Col, info.Row)) != u"PALETTE") return;
  Application->NormalizeTopMosts();
  auto* picker = new TColorPickerButton(CurrentForm);
  picker->SetParent(g->Parent());
  picker->SetBounds(info.X - kChooserOffset, info.Y, 10, 10);
  picker->CustomText = u"More Colors..";
  picker->ShowSystemColors = true;
  picker->ShowHint = true;
  const int32_t colour = CellTextColour(g->GetCell(info.Col, info.Row));
  picker->SetSelectionColor(static_cast<TColor>(colour));
  picker->ArrowColor = static_cast<TColor>(colour);
  picker->SetDroppedDown(true);
  while (picker->DroppedDown() && !Application->Terminated()) Application->HandleModalMessage(true);
  // The selection starts at 0: a preselected colour other than 0 counts as
  // a change even when the chooser closed without a choice.
  if (picker->SelectionChanged()) {
    const int32_t chosen = static_cast<int32_t>(picker->SelectionColor());
    g->Texts->PutWide(info.StoreIndex, AnsiToWide(std::to_string(chosen)));
    g->CellChanged = true;
  }
  delete picker;
  Application->RestoreTopMosts();
  if (g->CanFocus()) g->SetFocus();
  g->RepaintCell(info.Col, info.Row);
  g->LastChangedRow = info.Row;
  g->LastChangedCol = info.Col;
}

// Brings the control the cell names over the grid, below the cell or above
// it when there is no room below.
void ControlCellClick(const GridCellInfo& info) {
  TZkGrid* g = info.Grid;
  // What waits to be painted is painted now, before the grid stops painting
  // for the control (the click that focused it leaves the whole grid so).
  if (!g->HostedControl) {
    g->HostedShown = false;
    g->Update();
  }
  g->HostedShown = true;
  // Messages are handled in between: the figure may go meanwhile.
  KeptCurrentFigure savedFigure;
  TCustomForm* savedForm = CurrentForm;
  CurrentForm = Screen->ActiveForm();
  const uint8_t kind = FigSelect(WideToAnsi(g->CellControl(info.Col, info.Row))) ? FigGetKind() : 0;
  auto* c = dynamic_cast<TWinControl*>(CurrentFigure);
  if (c && (kind == fkListBox || kind == fkSwitch || kind == fkCombo)) {
    const int h = c->Height();
    const int w = g->ColWidth(info.Col);
    // A control already shown on the form would be drawn over the cell on
    // its way below it, and the cell it leaves stay blank: the grid does
    // not paint while it hosts one. Hidden, it is shown at its place alone.
    if (c->Visible() && figapi::GetCount() >= 1) c->Hide();
    c->SetParent(g);
    c->SetBounds(info.X, info.Y, w, h);
    if (figapi::GetCount() >= 1) {
      if (info.Y + h > g->Height()) c->SetBounds(info.X, info.Y - h, w + 2, h);
      else c->SetBounds(info.X, info.Y + g->RowHeight(info.Row), w + 2, h);
      if (!c->Visible()) c->Show();
      g->HostedControl = c;
      c->FreeNotification(g);
      if (kind == fkCombo) figapi::ComboShowList();
      if (c->CanFocus()) c->SetFocus();
      const std::string text = WideToAnsi(g->GetCell(info.Col, info.Row));
      const int32_t n = figapi::GetCount();
      for (int32_t i = 0; i < n; ++i) {
        if (FigGetString(i) != text) continue;
        Application->ProcessMessages();
        figapi::SetSelIndex(i);
        break;
      }
    }
  }
  CurrentFigure = savedFigure.saved();
  CurrentForm = savedForm;
}

}  // namespace

int32_t CellTextColour(std::u16string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  unsigned base = 10;
  if (i < t.size() && (t[i] == u'$' || t[i] == u'x' || t[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  uint32_t v = 0;
  for (; i < t.size(); ++i) {
    const char16_t ch = t[i];
    unsigned d;
    if (ch >= u'0' && ch <= u'9') d = ch - u'0';
    else if (base == 16 && ch >= u'a' && ch <= u'f') d = ch - u'a' + 10;
    else if (base == 16 && ch >= u'A' && ch <= u'F') d = ch - u'A' + 10;
    else break;
    v = v * base + d;  // wraps like a 32-bit register
  }
  return static_cast<int32_t>(negative ? 0u - v : v);
}

GridCellProc GridCellKindFromKeyword(std::string_view keyword) {
  std::string k;
  for (char ch : keyword) k += AnsiUpperChar(ch);
  if (k == "COLOR") return ColorCellProc;
  if (k == "BITMAP") return BitmapCellProc;
  if (k == "CONTROL") return ControlCellProc;
  return nullptr;
}

void ColorCellProc(HDC dc, GridCellInfo info, uint8_t action) {
  if (action == kCellClick) {
    ColorCellClick(info);
    return;
  }
  TCanvas* c = CanvasFromHandle(dc);
  if (action != kCellDraw || !c) return;
  const int32_t colour = CellTextColour(info.Grid->GetCell(info.Col, info.Row));
  const int32_t left = info.Right - (info.Bottom - info.Top);
  c->Pen.Color = clBlack;
  c->Pen.Width = 1;
  c->Pen.Style = psSolid;
  c->Pen.Mode = pmCopy;
  c->Brush.Style = bsClear;
  c->Rectangle(left, info.Top + 1, info.Right - 1, info.Bottom - 1);
  c->Brush.Style = bsSolid;
  c->Brush.Color = static_cast<TColor>(colour);
  c->FillRect(TRect{left + 1, info.Top + 2, info.Right - 2, info.Bottom - 2});
}

void BitmapCellProc(HDC dc, GridCellInfo info, uint8_t action) {
  TCanvas* c = CanvasFromHandle(dc);
  if (action != kCellDraw || !c) return;
  TBitmap* b = nullptr;
  const std::unique_ptr<TBitmap> fromFile = CellBitmap(info.Grid->GetCell(info.Col, info.Row), b);
  if (!b || b->Empty()) return;
  const int bw = b->Width(), bh = b->Height();
  if (info.Grid->RowHeight(info.Row) < bh) info.Grid->SetRowHeight(info.Row, bh);
  const int w = info.Right - info.Left, h = info.Bottom - info.Top;
  const int x = bw < w ? info.Left + (w - bw) / 2 : info.Left;
  const int y = bh < h ? info.Top + (h - bh) / 2 : info.Top;
  c->SaveDC();
  c->IntersectClipRect(TRect{info.Left, info.Top, info.Right, info.Bottom});
  DrawKeyed(*c, *b, x, y, bw, bh, PictureBackground(info));
  c->RestoreDC(-1);
}

void ControlCellProc(HDC dc, GridCellInfo info, uint8_t action) {
  if (action == kCellClick) {
    ControlCellClick(info);
    return;
  }
  TCanvas* c = CanvasFromHandle(dc);
  if (action != kCellDraw || !c || info.Grid->CellControl(info.Col, info.Row).empty()) return;
  TBitmap* b = ResourceBitmap("Suite");
  if (!b || b->Empty()) return;
  DrawKeyed(*c, *b, info.Right - 16, info.Top + (info.Bottom - info.Top - 13) / 2, 15, 13, PictureBackground(info));
}
