// Painting: each line as up to three runs around the selection, white space
// marks, the fill of the rest of the row and the right-margin line.
#include <algorithm>

#include "objects/uniedit/uniedit.h"
#include "platform/draw/canvas.h"
#include "platform/controls/ctrlpaint.h"

namespace {
// Characters drawn for spaces, tabs and line ends when eoShowWhiteSpace is set.
constexpr char16_t kSpaceMark = 0x2219, kTabMark = 0x2192, kLineEndMark = 0x00B6;

void FillWith(TCanvas& c, const TRect& r, TColor colour) {
  // An empty or inverted rectangle is not filled.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  c.Brush.Style = bsSolid;
  c.Brush.Color = colour;
  c.FillRect(r);
}

void MarginLine(TCanvas& c, int x, int top, int bottom, TColor colour) {
  // A fresh pen, so no earlier style or width carries over into the 1-pixel margin line.
  c.Pen = TPen();
  c.Pen.Color = colour;
  c.Pen.Width = 1;
  c.MoveTo(x, top);
  c.LineTo(x, bottom);
}
}  // namespace

int TUniEdit::BorderWidth() const { return kov::BorderWidth(BorderStyle == bsSingleBorder, true); }

TRect TUniEdit::ClientRect() const {
  const int b = BorderWidth();
  // The border is taken off both sides, and the size never goes below 0.
  return TRect{0, 0, std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b)};
}

TPoint TUniEdit::ClientOrigin() const {
  const TPoint o = TWinControl::ClientOrigin();
  return TPoint{o.x + BorderWidth(), o.y + BorderWidth()};
}

// The border is drawn in window coordinates. The caret is hidden while painting and shown again
// only if it was visible before. After the DC is saved, the origin moves inside the border and
// clipping keeps text off it; RestoreDC(-1) undoes both.
void TUniEdit::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  const int b = BorderWidth();
  if (b) {
    TRect r{0, 0, Width(), Height()};
    kov::DrawControlBorder(*c, r, true, true);
  }
  const bool caretWas = CaretVisible;
  HideCaretNow();
  c->SaveDC();
  c->SetOrigin(c->Origin().x + b, c->Origin().y + b);
  c->IntersectClipRect(ClientRect());
  c->Font = Font;
  const TRect clip = c->ClipRect();
  // RightMargin columns in pixels, shifted by the horizontal scroll.
  const int margin = RightMargin * charWidth_ + offsetX_;
  if (lines_->Empty()) {
    FillWith(*c, clip, FillColor);
    MarginLine(*c, margin, 0, ClientHeight(), MarginColor);
  } else {
    PaintLines(*c, clip);
  }
  if (OnPaint) OnPaint(this, c);
  c->RestoreDC(-1);
  if (caretWas) ShowCaretNow();
}

// Leaves no styles, so PaintRun paints each run in one piece with the colours it is given.
void TUniEdit::LineStyles(int32_t, std::vector<TCharStyle>& out) { out.clear(); }

void TUniEdit::LineStoreChanged(int32_t, TLineChange) {}

// Paints characters from to to at pixel x and moves x past them. When styles cover the run, it
// splits into pieces of equal style and recurses with no styles. Selected pieces keep the
// selection foreground whatever the style says.
void TUniEdit::PaintRun(TCanvas& c, const std::u16string& line, int32_t from, int32_t to, int32_t& x, int32_t top,
                        TColor fg, TColor bg, const std::vector<TCharStyle>& styles, bool selected) {
  if (to <= from) return;
  if (static_cast<int32_t>(styles.size()) >= to) {
    // One piece per style.
    const TFontStyles plain = c.Font.Style;
    for (int32_t a = from; a < to;) {
      int32_t b = a + 1;
      const TCharStyle& st = styles[static_cast<size_t>(a)];
      while (b < to && styles[static_cast<size_t>(b)] == st) ++b;
      c.Font.Style = st.Style;
      PaintRun(c, line, a, b, x, top, selected || st.Foreground == clNone ? fg : st.Foreground, bg, {}, selected);
      a = b;
    }
    c.Font.Style = plain;
    return;
  }
  const bool marks = HasOption(eoShowWhiteSpace);
  // With marks, spaces show as the space mark. Other control characters, tabs among them, are
  // drawn as plain spaces.
  std::u16string shown = line.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  for (char16_t& ch : shown) {
    if (marks && ch == u' ') ch = kSpaceMark;
    else if (ch < 32) ch = u' ';
  }
  // Per-character advances from CharDistances let a tab span its full width of columns.
  const std::vector<int32_t> advances(CharDistances.begin() + from, CharDistances.begin() + to);
  int32_t width = 0;
  for (int32_t a : advances) width += a;
  c.Brush.Style = bsSolid;
  c.Brush.Color = bg;
  c.Font.Color = fg;
  const TRect r{x, top, x + width, top + LineHeight};
  c.ExtTextOut(r, x, top, shown, advances);
  if (marks) {
    // Each tab's arrow in the middle of its advance.
    c.Brush.Style = bsClear;
    int32_t at = x;
    for (int32_t k = from; k < to; ++k) {
      const int32_t a = CharDistances[static_cast<size_t>(k)];
      if (line[static_cast<size_t>(k)] == u'\t')
        c.ExtTextOut(r, at + (a - charWidth_) / 2, top, std::u16string(1, kTabMark), {charWidth_});
      at += a;
    }
  }
  x += width;
}

void TUniEdit::PaintLines(TCanvas& c, const TRect& clip) {
  const int32_t lh = std::max(1, LineHeight);
  const int32_t count = lines_->Count();
  // Row numbers from the clip, shifted by topOffset_, give the line indices. top starts at the
  // clip's top rounded down to a whole row.
  const int32_t first = clip.Top / lh - topOffset_;
  const int32_t last = std::min(clip.Bottom / lh - topOffset_ + 1, count - 1);
  int32_t top = lh * (clip.Top / lh);
  const bool focused = Focused();
  const bool readOnly = HasOption(eoReadOnly), always = HasOption(eoShowSelectionAlways),
             hide = HasOption(eoHideSelection);
  const bool paintSelection = SelAvail() && ((focused && !readOnly) || (focused && always) ||
                                             (!hide && !readOnly) || (always && !hide));
  const TPoint s = SelStart(), e = SelEnd();
  const TColor fill = FillColor, font = Font.Color;
  const TColor selFg = SelectionColors.Foreground(), selBg = SelectionColors.Background();
  const int32_t margin = RightMargin * charWidth_ + offsetX_;
  std::vector<TCharStyle> styles;
  for (int32_t i = first; i <= last; ++i, top += lh) {
    // Rows above the first line are skipped, but top still advances past them.
    if (i < 0) continue;
    MeasureLine(i);
    const std::u16string& line = lines_->Get(i);
    const auto n = static_cast<int32_t>(line.size());
    int32_t x = offsetX_;
    LineStyles(i, styles);
    MeasureLine(i);
    const bool inSelection = paintSelection && i >= s.y && i <= e.y;
    if (!inSelection) {
      PaintRun(c, line, 0, n, x, top, font, fill, styles, false);
    } else {
      // a and b are the selection's character bounds on this line, clamped so that 0 <= a <= b <=
      // n. Lines inside the selection are selected across their whole text.
      const int32_t a = std::clamp(i == s.y ? ColumnToCharIndex(s.x, i) : 0, 0, n);
      const int32_t b = std::clamp(i == e.y ? ColumnToCharIndex(e.x, i) : n, a, n);
      PaintRun(c, line, 0, a, x, top, font, fill, styles, false);
      PaintRun(c, line, a, b, x, top, selFg, selBg, styles, true);
      PaintRun(c, line, b, n, x, top, font, fill, styles, false);
    }
    // When the selection continues past this line, the line-end cell and the rest of the row are
    // painted in the selection colour.
    const bool goesOn = inSelection && i < e.y;
    if (HasOption(eoShowWhiteSpace) && !HasOption(eoCaretAnywhere)) {
      c.Brush.Style = bsClear;
      c.Font.Color = goesOn ? selFg : font;
      const TRect r{x, top, x + charWidth_, top + lh};
      FillWith(c, r, goesOn ? selBg : fill);
      c.Brush.Style = bsClear;
      c.ExtTextOut(r, x, top, std::u16string(1, kLineEndMark), {charWidth_});
      x += charWidth_;
    }
    FillWith(c, TRect{x, top, clip.Right, top + lh}, goesOn ? selBg : fill);
    MarginLine(c, margin, top, top + lh, MarginColor);
  }
  // Rows below the last line get the plain fill and the margin line.
  if (top < clip.Bottom) {
    FillWith(c, TRect{clip.Left, top, clip.Right, clip.Bottom}, fill);
    MarginLine(c, margin, top, clip.Bottom, MarginColor);
  }
}
