// What the editor needs of its view: font metrics, the system caret, the
// scroll offsets that keep the caret in sight, and repaint requests by line.
#include <algorithm>

#include "objects/uniedit/uniedit.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/caret.h"
#include "platform/events/messages.h"

void TUniEdit::RecomputeVisible() {
  // Counts columns with 2 pixels of slack, so 798 px at 8 px per character gives 100. Only full
  // lines are counted: 300 px at 16 px gives 18.
  VisibleColumns = (ClientWidth() + 2) / charWidth_;
  VisibleLines = LineHeight > 0 ? ClientHeight() / LineHeight : 0;
}

void TUniEdit::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  if (!Parent()) return;
  RecomputeVisible();
  // No empty space below the last line when the text is long enough.
  const int32_t count = lines_->Count();
  if (count - TopLine() + 1 < VisibleLines) SetTopLine(count - VisibleLines + 1);
}

void TUniEdit::FontChanged() {
  // Metrics are measured on a 1x1 bitmap, with bold and italic set.
  TBitmap probe(1, 1);
  TCanvas& c = probe.Canvas();
  c.Font = Font;
  c.Font.Style = fsBold | fsItalic;
  const TCanvas::FontMetrics m = c.GetTextMetrics();
  // Falls back to 8 px when the font reports no average width.
  SetCharWidth(m.aveCharWidth > 0 ? m.aveCharWidth : 8);
  LineHeight = std::max(1, m.height);
  if (Parent()) RecomputeVisible();
  if (Focused()) {
    HideCaretNow();
    // The caret's size depends on these metrics, so it is made again.
    CreateCaretShape();
  }
  Invalidate();
}

void TUniEdit::CreateCaretShape() {
  if (HasOption(eoReadOnly) && !HasOption(eoCaretWhenReadOnly)) return;
  HideCaretNow();
  const uint8_t shape = HasOption(eoInsertMode) ? InsertCaretShape : OverwriteCaretShape;
  int width = 2, height = LineHeight - 2, offset = 0;
  switch (shape) {
    // Shape 1 is a 2 px underline, shape 2 the lower half of the cell, shape 3 the full cell, and
    // any other value a 2 px bar. For example, with a 16 px line and shape 2 the caret is 7 high
    // at offset 7.
    case 1: width = charWidth_, height = 2, offset = LineHeight - 2; break;
    case 2: width = charWidth_, height = (LineHeight - 2) / 2, offset = height; break;
    case 3: width = charWidth_; break;
    default: break;
  }
  CaretOffset = TPoint{0, offset};
  CreateCaret(Handle(), 0, width, height);
  // A newly created system caret is hidden, so the flag is reset to match it before UpdateCaret
  // shows it.
  CaretVisible = 0;
  UpdateCaret();
}

void TUniEdit::UpdateCaret() {
  // topOffset_ is zero or negative, so a line above the view gives a negative py.
  const int32_t px = caretX_ * charWidth_ + offsetX_, py = (caretY_ + topOffset_) * LineHeight;
  SetCaretPos(Handle(), px + CaretOffset.x - 1, py + CaretOffset.y);
  if (px + CaretOffset.x < 0 || px + CaretOffset.x > ClientWidth() || py + CaretOffset.y < 0)
    HideCaretNow();
  else
    ShowCaretNow();
}

void TUniEdit::HideCaretNow() {
  // Windows counts hides and shows of the caret. The flag makes sure each is called at most once,
  // so those counts stay balanced.
  if (CaretVisible && HideCaret(Handle())) CaretVisible = 0;
}

void TUniEdit::ShowCaretNow() {
  if (!CaretVisible && ShowCaret(Handle())) CaretVisible = 1;
}

void TUniEdit::UpdateNow() {
  if (updateLock_ == 0) Update();
}

void TUniEdit::SetOffsetX(int32_t a) {
  // A caret line wider than MaxColumns scrolls as far as its end column.
  const int32_t limit = ColumnLimit(caretY_);
  // A caret line longer than MaxColumns widens the scroll range to its last column.
  const int64_t widest =
      limit > MaxColumns() ? std::max<int64_t>(MaxLineWidth, (int64_t{limit} + 1) * charWidth_) : MaxLineWidth;
  // offsetX_ stays between 0 and the point where the widest line's right end meets the client
  // edge. With 800 px and 2000 px it lies in [-1199, 0], and it is 0 when the text is narrower.
  a = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(a, ClientWidth() - widest + 1), 0));
  if (a == offsetX_) return;
  offsetX_ = a;
  Invalidate();
  if (caretX_ * charWidth_ + offsetX_ < 0)
    HideCaretNow();
  else
    ShowCaretNow();
  UpdateNow();
}

void TUniEdit::SetTopOffset(int32_t a) {
  a = std::min(std::max(a, VisibleLines - lines_->Count()), 0);
  if (a == topOffset_) return;
  topOffset_ = a;
  Invalidate();
  UpdateNow();
}

void TUniEdit::SetTopLine(int32_t n) {
  if (n <= 0) n = 1;
  if (n == TopLine()) return;
  n = std::min(n, lines_->Count());
  SetTopOffset(1 - n);
}

void TUniEdit::EnsureCaretVisible() {
  // The first column shown.
  const int32_t first = -offsetX_ / charWidth_;
  if (caretX_ < first)
    SetOffsetX(-caretX_ * charWidth_);
  else if (caretX_ >= VisibleColumns + first)
    SetOffsetX((VisibleColumns - caretX_) * charWidth_);
  if (caretY_ < TopLine() - 1)
    SetTopLine(caretY_ + 1);
  else if (caretY_ > TopLine() + VisibleLines - 2)
    SetTopLine(caretY_ - VisibleLines + 2);
}

void TUniEdit::UpdateScrollState() {
  // Feeds the current offsets back through the setters so they are clamped again after the text or
  // size changes.
  SetTopOffset(topOffset_);
  SetOffsetX(offsetX_);
}

void TUniEdit::InvalidateRows(int32_t firstRow, int32_t lastRow, bool toBottom) {
  // With redraw off the whole control is repainted when updates end.
  if (updateLock_ > 0) return;
  // Rows are counted in client rows. toBottom extends the rectangle to the client bottom.
  const TRect r{0, firstRow * LineHeight, ClientWidth(), toBottom ? ClientHeight() : (lastRow + 1) * LineHeight};
  InvalidateRect(Handle(), &r, FALSE);
}

void TUniEdit::InvalidateLine(int32_t i) {
  // Changes a line index into a visible row.
  const int32_t row = i + topOffset_;
  InvalidateRows(row, row);
}

void TUniEdit::InvalidateFromLine(int32_t i) { InvalidateRows(std::max(0, i + topOffset_), 0, true); }

void TUniEdit::InvalidateLines(int32_t a, int32_t b) {
  // Equal ends repaint everything from that line down.
  if (a == b) return InvalidateFromLine(a);
  if (VisibleLines <= 0) return;
  int32_t first = std::clamp(std::min(a, b) + topOffset_, 0, VisibleLines);
  int32_t last = std::clamp(std::max(a, b) + topOffset_, 0, VisibleLines);
  // A partly visible last row is repainted too.
  if (LineHeight > 0 && ClientHeight() % LineHeight != 0) ++last;
  InvalidateRows(first, last);
}
