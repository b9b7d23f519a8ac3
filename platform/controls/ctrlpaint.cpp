/*
 * Draws the library's standard controls onto a cairo-backed TCanvas and renders whole control
 * trees to PNG files. Shared helpers draw 3D frames, button faces, arrows and scroll bars, and one
 * scroll-bar layout serves both painting and hit-testing. Each control's PaintWindow draws in its
 * own coordinates on whatever canvas is attached to it. PaintControlTree lends one canvas to each
 * control in turn, sets its origin and clip, paints parents before children, and paints open
 * drop-down lists last, over everything. The snapshot writers save each visible form as a PNG, and
 * the timed entry point spaces rounds by a gap that grows with how long the last round took.
 */
#include "platform/system/settingnotice.h"
#include "platform/controls/ctrlpaint.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/controls/datetimepicker.h"
#include "platform/controls/forms.h"
#include "platform/controls/memo.h"
#include "platform/controls/scrollbox.h"
#include "platform/controls/stdctrls.h"
#include "platform/system/clock.h"

namespace kov {

// Returns one shared canvas, built on the first call over a 1x1 image surface and kept for the
// program's life, with its font replaced by the given one. A later call changes the font under any
// reference still held, so finish measuring before calling again.
TCanvas& MeasureCanvas(const TFont& font) {
  static TCanvas* canvas = [] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    auto* c = new TCanvas(s);
    cairo_surface_destroy(s);
    return c;
  }();
  canvas->Font = font;
  return *canvas;
}

// Border thickness in pixels: 2 for a 3D border, 1 for a flat one, 0 for none. This matches the
// number of Frame3D rings that DrawControlBorder draws for the same flags.
int BorderWidth(bool hasBorder, bool ctl3D) { return hasBorder ? (ctl3D ? 2 : 1) : 0; }

// Draws a one-pixel ring, with the top and left edges in the first colour and the right and bottom
// edges in the second. It then shrinks r by one pixel on each side, so the next ring or fill lands
// inside it. An empty rectangle is left untouched. LineTo stops short of its end point, so the
// last line runs to Left - 1 to reach the bottom-left pixel.
void Frame3D(TCanvas& c, TRect& r, TColor topLeft, TColor bottomRight) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  c.Pen.Mode = pmCopy;
  c.Pen.Color = topLeft;
  c.MoveTo(r.Left, r.Bottom - 1);
  c.LineTo(r.Left, r.Top);
  c.LineTo(r.Right - 1, r.Top);
  c.Pen.Color = bottomRight;
  c.LineTo(r.Right - 1, r.Bottom - 1);
  c.LineTo(r.Left - 1, r.Bottom - 1);
  r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
}

// Draws two rings for 3D (outer shadow/highlight, inner dark shadow/light) or one flat ring. r
// comes back inset by BorderWidth for the same flags, e.g. 0..100 becomes 2..98.
void DrawControlBorder(TCanvas& c, TRect& r, bool hasBorder, bool ctl3D) {
  if (!hasBorder) return;
  if (ctl3D) {
    Frame3D(c, r, clBtnShadow, clBtnHighlight);
    Frame3D(c, r, cl3DDkShadow, cl3DLight);
  } else {
    Frame3D(c, r, clWindowFrame, clWindowFrame);
  }
}

// Fills the whole rectangle first, then draws rings over its edge. r comes back inset by one ring
// when flat and by two otherwise, ready for the caption. A flat face swaps its light and dark
// edges when pressed.
void DrawButtonFace(TCanvas& c, TRect& r, bool pressed, bool flat) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = clBtnFace;
  c.FillRect(r);
  if (flat) {
    Frame3D(c, r, pressed ? clBtnShadow : clBtnHighlight, pressed ? clBtnHighlight : clBtnShadow);
  } else if (pressed) {
    Frame3D(c, r, cl3DDkShadow, cl3DDkShadow);
    Frame3D(c, r, clBtnShadow, clBtnShadow);
  } else {
    Frame3D(c, r, cl3DLight, cl3DDkShadow);
    Frame3D(c, r, clBtnHighlight, clBtnShadow);
  }
}

// Draws a filled triangle four rows deep, centred in r: direction 0 points up, 1 down, 2 left, 3
// right. Row k lies at offset k - 2 from the centre and spans 2*half + 1 pixels, so an up arrow
// holds 1, 3, 5, 7 pixels from top to bottom.
void DrawArrow(TCanvas& c, const TRect& r, int direction, TColor color) {
  // Rows of 7, 5, 3 and 1 pixels.
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  c.Pen.Color = color;
  const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  for (int k = 0; k < 4; ++k) {
    // Up and left grow from the tip; down and right shrink to it.
    const int half = direction == 0 || direction == 2 ? k : 3 - k;
    if (direction <= 1) {
      c.MoveTo(cx - half, cy - 2 + k);
      c.LineTo(cx + half + 1, cy - 2 + k);
    } else {
      c.MoveTo(cx - 2 + k, cy - half);
      c.LineTo(cx - 2 + k, cy + half + 1);
    }
  }
}

// ---- scroll bars -------------------------------------------------------------
int ScrollBarSize() { return GetSystemMetrics(SM_CXVSCROLL); }

// Splits the bar into two arrow buttons and the track between them. Each button is as long as the
// system scroll-bar width, but at most half the bar. The thumb is then sized by page/range and
// placed by pos. Range and page are floored at 0, and pos is clamped into 0..range-page. The thumb
// stays empty when the layout is not enabled or the track is under 8 pixels. Example: a vertical
// bar 100 high with 17-pixel arrows has a 66-pixel track. Range 100, page 25 and pos 30 then give
// a 16-pixel thumb (66*25/100) placed 20 pixels down ((66-16)*30/75).
ScrollBarLayout LayoutScrollBar(const TRect& bar, bool vertical, int range, int page, int pos) {
  ScrollBarLayout l;
  l.vertical = vertical;
  l.bar = bar;
  l.range = std::max(range, 0);
  l.page = std::max(page, 0);
  l.pos = std::clamp(pos, 0, std::max(0, l.range - l.page));
  const int len = vertical ? bar.Height() : bar.Width();
  const int arrow = std::min(ScrollBarSize(), len / 2);
  if (vertical) {
    l.lineUp = TRect{bar.Left, bar.Top, bar.Right, bar.Top + arrow};
    l.lineDown = TRect{bar.Left, bar.Bottom - arrow, bar.Right, bar.Bottom};
    l.track = TRect{bar.Left, l.lineUp.Bottom, bar.Right, l.lineDown.Top};
  } else {
    l.lineUp = TRect{bar.Left, bar.Top, bar.Left + arrow, bar.Bottom};
    l.lineDown = TRect{bar.Right - arrow, bar.Top, bar.Right, bar.Bottom};
    l.track = TRect{l.lineUp.Right, bar.Top, l.lineDown.Left, bar.Bottom};
  }
  const int track = vertical ? l.track.Height() : l.track.Width();
  if (!l.Enabled() || track < 8) return l;
  // The 64-bit products keep large ranges from overflowing int before the division. The thumb is
  // at least 8 pixels and at most the whole track.
  const int thumb = std::clamp(static_cast<int>(static_cast<int64_t>(track) * l.page / l.range), 8, track);
  const int at = static_cast<int>(static_cast<int64_t>(track - thumb) * l.pos / (l.range - l.page));
  if (vertical)
    l.thumb = TRect{bar.Left, l.track.Top + at, bar.Right, l.track.Top + at + thumb};
  else
    l.thumb = TRect{l.track.Left + at, bar.Top, l.track.Left + at + thumb, bar.Bottom};
  return l;
}

namespace {
// Half-open test: the right and bottom edges lie outside, as with FillRect.
bool In(const TRect& r, TPoint p) { return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom; }
}  // namespace

// Turns a scroll message's request code into the wanted position, without clamping it. Lines and
// pages step from cur. A thumb message carries its position in the high word, read as signed
// 16-bit. Top is 0 and bottom is the largest positive 16-bit value. Any other code keeps cur.
int ScrollMessageTarget(WPARAM wParam, int cur, int line, int page) {
  switch (LOWORD(wParam)) {
    case SB_LINEUP: return cur - line;
    case SB_LINEDOWN: return cur + line;
    case SB_PAGEUP: return cur - page;
    case SB_PAGEDOWN: return cur + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return static_cast<int16_t>(HIWORD(wParam));
    case SB_TOP: return 0;
    case SB_BOTTOM: return 0x7FFF;
    default: return cur;
  }
}

// Maps a point to the scroll request a click there would make. It returns -1 outside the bar, when
// the bar is not enabled, or on the track while no thumb is laid out. Arrows are tested before the
// thumb. A track click before the thumb pages up, and one after it pages down.
int ScrollBarHit(const ScrollBarLayout& l, TPoint p) {
  if (!In(l.bar, p) || !l.Enabled()) return -1;
  if (In(l.lineUp, p)) return SB_LINEUP;
  if (In(l.lineDown, p)) return SB_LINEDOWN;
  if (l.thumb.Width() <= 0) return -1;
  if (In(l.thumb, p)) return SB_THUMBTRACK;
  const int at = l.vertical ? p.y : p.x;
  return at < (l.vertical ? l.thumb.Top : l.thumb.Left) ? SB_PAGEUP : SB_PAGEDOWN;
}

// Reverses the thumb placement of LayoutScrollBar: the thumb's leading edge, in the bar's
// coordinates and clamped to the track, becomes a position. Example: a 100-pixel track with a
// 20-pixel thumb leaves 80 pixels free. Range 50 and page 10 span 40 positions, so an edge 41
// pixels in gives (41*40 + 40)/80 = 21. With no thumb or no free space, the current pos comes
// back.
int ScrollBarPosAt(const ScrollBarLayout& l, int edge) {
  if (!l.Enabled() || l.thumb.Width() <= 0) return l.pos;
  const int track = l.vertical ? l.track.Height() : l.track.Width();
  const int thumb = l.vertical ? l.thumb.Height() : l.thumb.Width();
  const int free = track - thumb;
  if (free <= 0) return l.pos;
  const int at = std::clamp(edge - (l.vertical ? l.track.Top : l.track.Left), 0, free);
  // Rounded to the nearest position.
  return static_cast<int>((static_cast<int64_t>(at) * (l.range - l.page) + free / 2) / free);
}

// Paints the track, both arrow buttons and the thumb from a layout made by LayoutScrollBar. The
// arrows turn grey when the bar is not enabled. Arrow k = 0 is up or left, and k = 1 is down or
// right.
void DrawScrollBar(TCanvas& c, const ScrollBarLayout& l) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = clScrollBar;
  c.FillRect(l.track);
  const TColor arrow = l.Enabled() ? clBtnText : clGrayText;
  for (int k = 0; k < 2; ++k) {
    TRect r = k ? l.lineDown : l.lineUp;
    // DrawButtonFace shrinks its rectangle, so it gets a copy and the arrow stays centred in the
    // full button.
    DrawButtonFace(c, r, false);
    DrawArrow(c, k ? l.lineDown : l.lineUp, l.vertical ? k : 2 + k, arrow);
  }
  if (l.thumb.Width() > 0) {
    TRect r = l.thumb;
    DrawButtonFace(c, r, false);
  }
}

}  // namespace kov

// ---- the standard controls ------------------------------------------------------
namespace {
// Characters below space, and DEL, count as control characters and are never drawn as glyphs.
bool IsControlChar(char16_t ch) { return ch < 0x20 || ch == 0x7F; }

// Walks the text in runs of drawable characters, each with its x; a control
// character moves x on by itself. Returns the x reached after count characters.
template <class Run>
int FieldRuns(TCanvas& c, const std::u16string& text, int count, Run run) {
  // Count is clamped to the text's length. The tab and space widths are each measured at most once
  // per call, and only when needed. Example: if the alphabet measures 182 pixels, then 182/26 = 7
  // and (7+1)/2 = 4, so tabs stop every 32 pixels: x = 10 moves to 32, and x = 32 moves to 64.
  // Every other control character advances x by one space width.
  count = std::clamp(count, 0, static_cast<int>(text.size()));
  int x = 0, tab = 0, space = -1;
  for (int i = 0; i < count;) {
    if (!IsControlChar(text[i])) {
      int end = i;
      while (end < count && !IsControlChar(text[end])) ++end;
      const std::u16string part = text.substr(i, end - i);
      run(x, part);
      x += c.TextExtent(part).cx;
      i = end;
      continue;
    }
    if (text[i] == u'\t') {
      if (!tab) {
        // Eight average character widths, the average as the system takes it.
        const int letters = c.TextExtent(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").cx;
        tab = std::max(1, 8 * ((letters / 26 + 1) / 2));
      }
      x = (x / tab + 1) * tab;
    } else {
      if (space < 0) space = c.TextExtent(u" ").cx;
      x += space;
    }
    ++i;
  }
  return x;
}
}  // namespace

// Width of the first count characters as FieldTextOut lays them out, so carets and selection edges
// line up with the drawn text.
int kov::FieldTextWidth(TCanvas& c, const std::u16string& text, int count) {
  return FieldRuns(c, text, count, [](int, const std::u16string&) {});
}

// Draws the whole text from (x, y), each run of ordinary characters at its own offset; control
// characters leave only their gap.
void kov::FieldTextOut(TCanvas& c, int x, int y, const std::u16string& text) {
  FieldRuns(c, text, static_cast<int>(text.size()), [&](int at, const std::u16string& part) { c.TextOut(x + at, y, part); });
}

namespace {

// The canvas set up for a control's text: its font (grey when disabled), a
// clear brush for the text's background.
void TextSetup(TCanvas& c, const TControl* ctl) {
  // The font is assigned whole first, so the grey colour applied next is not overwritten.
  c.Font = ctl->Font;
  if (!ctl->Enabled()) c.Font.Color = clGrayText;
  c.Brush.Style = bsClear;
}

// The first line of a caption.
WideString FirstLine(const WideString& s) {
  // Stops at the first CR or LF; a caption with neither is returned whole.
  const auto end = s.find_first_of(u"\r\n");
  return end == WideString::npos ? s : s.substr(0, end);
}

// Leaves the brush solid in the given colour, so callers that draw text afterwards set bsClear
// again.
void FillSolid(TCanvas& c, const TRect& r, TColor color) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = color;
  c.FillRect(r);
}

// Text of one line with part [selFrom, selTo) highlighted, its cell at (x, y).
void SelectedText(TCanvas& c, int x, int y, int height, const WideString& text, int selFrom, int selTo,
                  TColor color) {
  // The text is drawn once in the plain colour before the selection is worked out, so unselected
  // parts need no second pass. Selection bounds are clamped to the text, and an empty range draws
  // nothing more. Example: "abc" with bounds 1..5 highlights "bc".
  c.Font.Color = color;
  c.Brush.Style = bsClear;
  kov::FieldTextOut(c, x, y, text);
  selFrom = std::clamp(selFrom, 0, static_cast<int>(text.size()));
  selTo = std::clamp(selTo, selFrom, static_cast<int>(text.size()));
  if (selTo <= selFrom) return;
  const int x0 = x + kov::FieldTextWidth(c, text, selFrom);
  const int x1 = x + kov::FieldTextWidth(c, text, selTo);
  FillSolid(c, TRect{x0, y, x1, y + height}, clHighlight);
  c.Font.Color = clHighlightText;
  c.Brush.Style = bsClear;
  // Drawn whole and clipped to the highlight, so tab stops stay where they are.
  c.SaveDC();
  c.IntersectClipRect(TRect{x0, y, x1, y + height});
  kov::FieldTextOut(c, x, y, text);
  c.RestoreDC(-1);
}

// The check box's or radio button's caption beside its mark.
void ButtonCaption(TCanvas& c, TWinControl* ctl, TAlignment align, int markWidth) {
  // Only the first line of the caption is shown. With taLeftJustify the caption starts at x = 0
  // and the mark sits at the right. Otherwise the caption starts markWidth + 4 pixels in, e.g. 18
  // for a check box. It is centred vertically, and the focus rectangle sits one pixel outside it.
  const WideString text = FirstLine(ctl->Caption());
  if (text.empty()) return;
  TextSetup(c, ctl);
  // "&" marks the accelerator (underlined), as on a button.
  TRect ext{0, 0, 0, 0};
  // DT_CALCRECT fills ext with the size the text needs, without drawing.
  c.DrawText(text, ext, DT_CALCRECT | DT_SINGLELINE);
  const TSize sz{ext.Width(), ext.Height()};
  const int x = align == taLeftJustify ? 0 : markWidth + 4;
  const int y = (ctl->Height() - sz.cy) / 2;
  TRect tr{x, y, x + sz.cx, y + sz.cy};
  c.DrawText(text, tr, DT_SINGLELINE | DT_LEFT);
  if (ctl->Focused()) c.DrawFocusRect(TRect{x - 1, y - 1, x + sz.cx + 1, y + sz.cy + 1});
}

}  // namespace

// Draws the border first, which insets r, then the field colour. The text follows, clipped to the
// inset rectangle and drawn one pixel below its top. The selection and the caret are drawn only
// while the edit has the focus; an unfocused edit passes an empty selection.
void TCustomEdit::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  TRect r{0, 0, width_, height_};
  kov::DrawControlBorder(*c, r, BorderStyle != bsNoneBorder, Ctl3D);
  FillSolid(*c, r, Color);
  // The text is clipped inside the border for this paint only: the canvas
  // stays with the edit, and the next paint draws the border again.
  c->SaveDC();
  c->IntersectClipRect(r);
  TextSetup(*c, this);
  const WideString shown = DisplayText();
  const int x = TextLeft(*c);
  const bool focused = Focused();
  const int h = c->TextHeight("Wq");
  SelectedText(*c, x, r.Top + 1, h, shown, focused ? selStart_ : 0, focused ? selStart_ + selLength_ : 0,
               c->Font.Color);
  // The caret shows where typing goes, and that the field has the focus.
  if (focused) {
    // caret_ counts characters of the shown text, so FieldTextWidth puts the one-pixel caret at
    // the same x where those characters were drawn.
    const int at = x + kov::FieldTextWidth(*c, shown, caret_);
    FillSolid(*c, TRect{at, r.Top + 1, at + 1, r.Top + 1 + h}, ColorToRGB(Font.Color));
  }
  c->RestoreDC(-1);
}

// Works like the edit, but line by line. Lines come from LineList, and the client area starts b
// pixels in. Line i is drawn at y = b + (i - topLine_) * lh, shifted left by scrollX_. Selection
// offsets count through the whole text, so each line gets them minus its own starting offset, and
// SelectedText clamps the rest to the line. Scroll bars are drawn after the clip is removed, since
// they lie outside the client area.
void TCustomMemo::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  TRect r{0, 0, width_, height_};
  kov::DrawControlBorder(*c, r, BorderStyle != bsNoneBorder, Ctl3D);
  const int b = BorderWidth();
  const TRect client{b, b, b + ClientWidth(), b + ClientHeight()};
  FillSolid(*c, client, Color);
  c->SaveDC();
  c->IntersectClipRect(client);
  TextSetup(*c, this);
  const TColor textColor = c->Font.Color;
  const int lh = LineHeight();
  const auto lines = LineList();
  const bool focused = Focused();
  int lineStart = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const int start = lineStart;
    // The next line starts after this one's CR LF, CR or LF.
    lineStart += static_cast<int>(lines[i].size());
    if (lineStart < static_cast<int>(text_.size()))
      lineStart += text_[lineStart] == u'\r' && lineStart + 1 < static_cast<int>(text_.size()) && text_[lineStart + 1] == u'\n' ? 2 : 1;
    const int y = b + (i - topLine_) * lh;
    if (i < topLine_) continue;
    if (y >= client.Bottom) break;
    SelectedText(*c, b + 2 - scrollX_, y, lh, lines[i], focused ? selStart_ - start : 0,
                      focused ? selStart_ + selLength_ - start : 0, textColor);
  }
  if (focused) {
    const TPoint at = CaretXY();
    // The caret is drawn only when its line exists and is not scrolled above the top; a caret
    // below the visible lines falls outside the clip.
    if (at.y >= topLine_ && at.y < static_cast<int>(lines.size())) {
      const int x = b + 2 - scrollX_ + kov::FieldTextWidth(*c, lines[at.y], at.x);
      const int y = b + (at.y - topLine_) * lh;
      FillSolid(*c, TRect{x, y, x + 1, y + lh}, ColorToRGB(Font.Color));
    }
  }
  c->RestoreDC(-1);
  if (VertBarShown() || HorzBarShown()) {
    c->SaveDC();
    // The origin moves to the client's top-left, so the bars are laid out in client coordinates:
    // the vertical bar right of ClientRect, the horizontal bar below it. The vertical bar counts
    // lines, with VisibleLines as its page. The horizontal bar counts pixels of ContentWidth, with
    // the client width as its page.
    c->SetOrigin(c->Origin().x + b, c->Origin().y + b);
    const int bar = kov::ScrollBarSize();
    const TRect cr = ClientRect();
    if (VertBarShown())
      kov::DrawScrollBar(*c, kov::LayoutScrollBar(TRect{cr.Right, 0, cr.Right + bar, cr.Bottom}, true,
                                                  static_cast<int>(lines.size()), VisibleLines(), topLine_));
    if (HorzBarShown())
      kov::DrawScrollBar(*c, kov::LayoutScrollBar(TRect{0, cr.Bottom, cr.Right, cr.Bottom + bar}, false,
                                                  ContentWidth(), cr.Right, scrollX_));
    // The square where both bars meet belongs to neither bar, so it is filled with the face
    // colour.
    if (VertBarShown() && HorzBarShown()) FillSolid(*c, TRect{cr.Right, cr.Bottom, cr.Right + bar, cr.Bottom + bar}, clBtnFace);
    c->RestoreDC(-1);
  }
}

// Draws in this order: optional frame, face, caption, focus rectangle. The frame shrinks r before
// the face is drawn, so a framed button's face sits one pixel further in.
void TButton::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  TRect r{0, 0, width_, height_};
  const bool pressed = (ControlState & csLButtonDown) != 0;
  // The default button (or the focused one) wears a black frame.
  TCustomForm* f = GetParentForm(this);
  // A Default button shows the frame only while the form's active control is not itself a button.
  // With no parent form, it always shows the frame.
  const bool framed = Focused() || (Default && !(f && dynamic_cast<TButton*>(f->ActiveControl())));
  if (framed) kov::Frame3D(*c, r, clWindowFrame, clWindowFrame);
  kov::DrawButtonFace(*c, r, pressed);
  TextSetup(*c, this);
  TRect tr = r;
  // A pressed button's caption moves one pixel right and down.
  if (pressed) tr = TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
  if (!Enabled()) {
    // Grey text with a white shadow, as a disabled button shows it.
    TRect shadow{tr.Left + 1, tr.Top + 1, tr.Right + 1, tr.Bottom + 1};
    // The shadow goes first, in the highlight colour one pixel down and right. The caption is then
    // drawn over it in the shadow colour.
    c->Font.Color = clBtnHighlight;
    c->DrawText(Caption(), shadow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    c->Font.Color = clBtnShadow;
  }
  c->DrawText(Caption(), tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The focus rectangle sits two pixels inside the button's bounds as left after any frame.
  if (Focused()) c->DrawFocusRect(TRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2});
}

// Draws the background, then a 13-pixel box at the right (taLeftJustify) or at the left, its inner
// fill, the tick and the caption. A grayed or disabled box is filled with the face colour and
// ticked in the shadow colour. An unchecked box gets no tick.
void TCustomCheckBox::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  FillSolid(*c, TRect{0, 0, width_, height_}, Color);
  constexpr int kBox = 13;
  const int x = Alignment == taLeftJustify ? width_ - kBox : 0;
  const int y = (height_ - kBox) / 2;
  TRect box{x, y, x + kBox, y + kBox};
  // The flat ring leaves an 11-pixel inside and the 3D border a 9-pixel one; the tick coordinates
  // are relative to that inside.
  if (Flat) kov::Frame3D(*c, box, clBtnShadow, clBtnShadow);
  else kov::DrawControlBorder(*c, box, true, true);
  FillSolid(*c, box, state_ == cbGrayed || !Enabled() ? clBtnFace : clWindow);
  if (state_ != cbUnchecked) {
    // A tick three pixels thick: down from (2,4) to (4,6), up to (8,2) in the inner box.
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
    c->Pen.Color = state_ == cbGrayed || !Enabled() ? clBtnShadow : clWindowText;
    // Three passes, one pixel apart vertically, make the stroke three pixels thick.
    for (int k = 0; k < 3; ++k) {
      c->MoveTo(box.Left + 1, box.Top + 3 + k);
      c->LineTo(box.Left + 3, box.Top + 5 + k);
      c->LineTo(box.Left + 8, box.Top + k);
    }
  }
  ButtonCaption(*c, this, Alignment, kBox + 1);
}

// Uses the check box's layout with a 12-pixel circle, filled with the window colour, or the face
// colour when disabled. When checked, a dot spanning offsets 4 to 8 is drawn in its outline
// colour.
void TRadioButton::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  FillSolid(*c, TRect{0, 0, width_, height_}, Color);
  constexpr int kMark = 12;
  const int x = Alignment == taLeftJustify ? width_ - kMark : 0;
  const int y = (height_ - kMark) / 2;
  c->Pen.Style = psSolid;
  c->Pen.Width = 1;
  c->Pen.Color = clBtnShadow;
  c->Brush.Style = bsSolid;
  c->Brush.Color = Enabled() ? clWindow : clBtnFace;
  c->Ellipse(x, y, x + kMark, y + kMark);
  if (checked_) {
    c->Pen.Color = Enabled() ? clWindowText : clBtnShadow;
    c->Brush.Color = c->Pen.Color;
    c->Ellipse(x + 4, y + 4, x + 8, y + 8);
  }
  ButtonCaption(*c, this, Alignment, kMark + 2);
}

namespace {
// One item of a list or combo box: the owner's drawing when the style asks
// for it and a handler is set, else the plain item: filled, its text on one
// line, vertically centred, two pixels in.
void DrawListItem(TCanvas& c, TWinControl* owner, const TDrawItemEvent& ownerDraw, bool ownerStyle, int index,
                  const TRect& r, const WideString& text, bool selected) {
  // Clip, brush and font are set before either branch runs. SaveDC/RestoreDC undo them for the
  // next item. A disabled owner's grey overrides the selected text colour.
  c.SaveDC();
  c.IntersectClipRect(r);
  c.Font = owner->Font;
  c.Brush.Style = bsSolid;
  c.Brush.Color = selected ? clHighlight : owner->Color;
  if (selected) c.Font.Color = clHighlightText;
  if (!owner->Enabled()) c.Font.Color = clGrayText;
  if (ownerStyle && ownerDraw) {
    ownerDraw(owner, index, r, selected);
  } else {
    c.FillRect(r);
    c.Brush.Style = bsClear;
    // The text is centred by the height of "Wq", which spans both ascent and descent.
    c.TextOut(r.Left + 2, r.Top + (r.Height() - c.TextHeight("Wq")) / 2, text);
  }
  c.RestoreDC(-1);
}
}  // namespace

// The client area excludes the border on both sides and any shown bar, and is never negative.
TRect TCustomListBox::ClientRect() const {
  const int b = kov::BorderWidth(BorderStyle != bsNoneBorder, Ctl3D);
  const int bar = kov::ScrollBarSize();
  return TRect{0, 0, std::max(0, width_ - 2 * b - (VertBarShown() ? bar : 0)),
               std::max(0, height_ - 2 * b - (HorzBarShown() ? bar : 0))};
}

// The origin moves in by the border width, matching ClientRect.
TPoint TCustomListBox::ClientOrigin() const {
  const TPoint o = TWinControl::ClientOrigin();
  const int b = kov::BorderWidth(BorderStyle != bsNoneBorder, Ctl3D);
  return TPoint{o.x + b, o.y + b};
}

// Draws the border and fill, then shifts the origin to the client's top-left (r after the border)
// under an outer SaveDC. An inner SaveDC clips items to ClientRect and is restored before the
// bars, which lie outside it. Items are drawn starting from TopIndex.
void TCustomListBox::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  TRect r{0, 0, width_, height_};
  kov::DrawControlBorder(*c, r, BorderStyle != bsNoneBorder, Ctl3D);
  FillSolid(*c, r, Color);
  c->SaveDC();
  c->SetOrigin(c->Origin().x + r.Left, c->Origin().y + r.Top);
  const TRect cr = ClientRect();
  c->SaveDC();
  c->IntersectClipRect(cr);
  // With the focus and no line chosen yet, the first line shown carries the
  // focus rectangle, as the keys start from it.
  const int focusLine = !Focused() ? -1 : itemIndex_ >= 0 ? itemIndex_ : std::max(TopIndex, 0);
  for (int i = TopIndex; i < Items.Count(); ++i) {
    const TRect ir = ItemRect(i);
    // An item with no width, or starting below the client, ends a single-column list. With
    // columns, the walk goes on, since later items may fall in a further column.
    if (ir.Width() <= 0 || ir.Top >= cr.Bottom) {
      if (Columns == 0) break;
      continue;
    }
    const TRect shown{ir.Left + ItemIndent(), ir.Top, ir.Right, ir.Bottom};
    DrawListItem(*c, this, OnDrawItem, Style != lbStandard, i, shown, Items.Strings(i), Selected(i));
    if (i == focusLine) c->DrawFocusRect(shown);
  }
  // A focused empty list still shows a focus rectangle one item high at the top.
  if (focusLine >= 0 && Items.Count() == 0) c->DrawFocusRect(TRect{cr.Left, cr.Top, cr.Right, cr.Top + ItemHeight});
  c->RestoreDC(-1);
  const bool v = VertBarShown(), h = HorzBarShown();
  if (v) kov::DrawScrollBar(*c, BarLayout(true));
  if (h) kov::DrawScrollBar(*c, BarLayout(false));
  if (v && h) {
    const int bar = kov::ScrollBarSize();
    FillSolid(*c, TRect{cr.Right, cr.Bottom, cr.Right + bar, cr.Bottom + bar}, clBtnFace);
  }
  c->RestoreDC(-1);
}

// Uses the fixed ItemHeight unless the style is csOwnerDrawVariable with a measure handler and a
// valid index; then the handler may change h. The result is at least 1.
int TCustomComboBox::ItemHeightOf(int i) const {
  int h = ItemHeight;
  if (Style == csOwnerDrawVariable && OnMeasureItem && Items.InRange(i))
    OnMeasureItem(const_cast<TCustomComboBox*>(this), i, h);
  return std::max(h, 1);
}

// For csSimple, the list fills everything below the edit part, whose height is ItemHeight + 6,
// capped at the control's height. Otherwise the list exists only while dropped. Its height covers
// its first n items, where n is Count capped at DropDownCount and at least 1, plus 2 for the
// frame. It opens below the control, or above it at negative y when listAbove_ is set. Example: 20
// items of 16 pixels with DropDownCount 8 give a 130-pixel list.
TRect TCustomComboBox::ListRect() const {
  if (Style == csSimple) {
    const int editH = std::min(height_, ItemHeight + 6);
    return TRect{0, editH, width_, height_};
  }
  if (!dropped_) return TRect{};
  int h = 0;
  const int n = std::max(1, std::min(Items.Count(), std::max(DropDownCount, 1)));
  // With no items, n is still 1, and the empty slot takes ItemHeight.
  for (int i = 0; i < n; ++i) h += Items.InRange(i) ? ItemHeightOf(i) : ItemHeight;
  if (listAbove_) return TRect{0, -(h + 2), width_, 0};
  return TRect{0, height_, width_, height_ + h + 2};
}

// Finds the first item shown by walking up from the current item while items still fit inside the
// list (its height minus the 2 frame pixels). The current item thus ends up last. Example: with an
// inside of 128, items 16 high and itemIndex_ 10, top is 3, showing items 3 to 10. With no current
// item, the list shows from 0.
int TCustomComboBox::ListTop() const {
  const TRect lr = ListRect();
  if (itemIndex_ < 0) return 0;
  // Enough items above the current one to end the list with it.
  int top = itemIndex_, h = ItemHeightOf(itemIndex_);
  while (top > 0 && h + ItemHeightOf(top - 1) <= lr.Height() - 2) h += ItemHeightOf(--top);
  return top;
}

// Returns the index of the item under p. It returns -1 outside the list's inside (the one-pixel
// frame is excluded) or below the last item. Items are walked from ListTop with their own heights,
// as PaintList lays them out.
int TCustomComboBox::ListItemAt(TPoint p) const {
  const TRect lr = ListRect();
  if (p.x < lr.Left || p.x >= lr.Right || p.y < lr.Top + 1 || p.y >= lr.Bottom - 1) return -1;
  int y = lr.Top + 1;
  for (int i = ListTop(); i < Items.Count(); ++i) {
    y += ItemHeightOf(i);
    if (p.y < y) return i;
  }
  return -1;
}

// Draws the list part in the control's coordinates: a full border for csSimple, a flat one-pixel
// frame for a drop-down. Items follow from ListTop down to the bottom, with the current one
// highlighted. PaintControlTree calls this separately for an open drop-down, after the whole tree.
void TCustomComboBox::PaintList() {
  TCanvas* c = Canvas();
  const TRect lr = ListRect();
  if (!c || lr.Height() <= 0) return;
  c->SaveDC();
  TRect r = lr;
  if (Style == csSimple) kov::DrawControlBorder(*c, r, true, Ctl3D);
  else kov::Frame3D(*c, r, clWindowFrame, clWindowFrame);
  FillSolid(*c, r, Color);
  c->IntersectClipRect(r);
  int y = r.Top;
  const bool ownerStyle = Style == csOwnerDrawFixed || Style == csOwnerDrawVariable;
  for (int i = ListTop(); i < Items.Count() && y < r.Bottom; ++i) {
    const TRect ir{r.Left, y, r.Right, y + ItemHeightOf(i)};
    DrawListItem(*c, this, OnDrawItem, ownerStyle, i, ir, Items.Strings(i), i == itemIndex_);
    y = ir.Bottom;
  }
  c->RestoreDC(-1);
}

// Draws the edit part: border, fill, a drop button for every style but csSimple, and then the text
// clipped to what remains. A csSimple box also draws its list here; a drop-down's list is left to
// PaintControlTree.
void TCustomComboBox::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  const int editH = Style == csSimple ? std::min(height_, ItemHeight + 6) : height_;
  TRect r{0, 0, width_, editH};
  kov::DrawControlBorder(*c, r, true, Ctl3D);
  FillSolid(*c, r, Color);
  const int bar = Style == csSimple ? 0 : kov::ScrollBarSize();
  if (bar) {
    // The drop button on the right.
    TRect btn{r.Right - bar, r.Top, r.Right, r.Bottom};
    TRect face = btn;
    // The face is flat when Ctl3D is off, and pressed while the list is open.
    kov::DrawButtonFace(*c, face, dropped_, !Ctl3D);
    kov::DrawArrow(*c, btn, 1, Enabled() ? clBtnText : clGrayText);
    r.Right -= bar;
  }
  c->SaveDC();
  c->IntersectClipRect(r);
  // These styles show only the chosen item's text, with no caret and no partial selection.
  const bool listOnly = Style == csDropDownList || Style == csOwnerDrawFixed || Style == csOwnerDrawVariable;
  const TRect textRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  if (listOnly && Focused() && !dropped_) {
    // The chosen item shows selected while the box has the focus.
    FillSolid(*c, textRect, clHighlight);
    c->Font = Font;
    c->Font.Color = clHighlightText;
    c->Brush.Style = bsClear;
    c->TextOut(textRect.Left + 1, textRect.Top + (textRect.Height() - c->TextHeight("Wq")) / 2, text_);
    c->DrawFocusRect(textRect);
  } else if (listOnly && itemIndex_ >= 0 && (Style != csDropDownList) && OnDrawItem) {
    DrawListItem(*c, this, OnDrawItem, true, itemIndex_, textRect, text_, false);
  } else {
    TextSetup(*c, this);
    const int h = c->TextHeight("Wq");
    const int x = textRect.Left + 1, y = textRect.Top + (textRect.Height() - h) / 2;
    const bool focused = !listOnly && Focused() && !dropped_;
    // The text is either all selected or not at all, and a full selection hides the caret. caret_
    // is clamped to the text before measuring.
    const int selected = focused && textSelected_ ? static_cast<int>(text_.size()) : 0;
    SelectedText(*c, x, y, h, text_, 0, selected, c->Font.Color);
    if (focused && !selected) {
      // The caret where typing goes.
      const int at = x + kov::FieldTextWidth(*c, text_, std::clamp(caret_, 0, static_cast<int>(text_.size())));
      FillSolid(*c, TRect{at, y, at + 1, y + h}, ColorToRGB(Font.Color));
    }
  }
  c->RestoreDC(-1);
  if (Style == csSimple) PaintList();
}

// Draws the border and fill, then any shown bars in client coordinates, plus the corner square
// when both bars show.
void TScrollBox::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  TRect r{0, 0, width_, height_};
  kov::DrawControlBorder(*c, r, BorderStyle != bsNoneBorder, Ctl3D);
  FillSolid(*c, r, Color);
  const bool v = VertBarShown(), h = HorzBarShown();
  if (!v && !h) return;
  c->SaveDC();
  c->SetOrigin(c->Origin().x + BorderWidth(), c->Origin().y + BorderWidth());
  if (v) kov::DrawScrollBar(*c, BarLayout(true));
  if (h) kov::DrawScrollBar(*c, BarLayout(false));
  const TRect cr = ClientRect();
  const int bar = kov::ScrollBarSize();
  if (v && h) FillSolid(*c, TRect{cr.Right, cr.Bottom, cr.Right + bar, cr.Bottom + bar}, clBtnFace);
  c->RestoreDC(-1);
}

// ---- whole trees -------------------------------------------------------------------
namespace kov {
namespace {

TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}
// True for a rectangle with no area, including the reversed one that Intersect returns for
// disjoint rectangles.
bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Attaches the canvas to a control for its paint and gives the old one back.
class CanvasLoan {
 public:
  // The destructor restores the previous canvas even if painting throws. Copying is barred, so the
  // restore happens once.
  CanvasLoan(TControl* c, TCanvas& canvas) : c_(c), old_(c->Canvas()) { c->SetCanvas(&canvas); }
  ~CanvasLoan() { c_->SetCanvas(old_); }
  CanvasLoan(const CanvasLoan&) = delete;
  CanvasLoan& operator=(const CanvasLoan&) = delete;

 private:
  TControl* c_;
  TCanvas* old_;
};

// Where a windowed control's client area starts inside its bounds.
TPoint ClientOffset(const TWinControl* w) {
  // Both points are in screen coordinates: the client origin, and the bounds corner mapped through
  // the parent. A control with no parent gives (0, 0).
  const TPoint client = w->ClientOrigin();
  const TPoint bounds = w->Parent() ? w->Parent()->ClientToScreen(TPoint{w->Left(), w->Top()}) : w->ClientOrigin();
  return TPoint{client.x - bounds.x, client.y - bounds.y};
}

// Pen and brush go back to defaults, so nothing carries over from the previous control. The clip
// is set while the origin is 0, so deviceClip is in canvas pixels. The origin then moves to the
// control's corner for its own drawing.
void Reset(TCanvas& c, int x, int y, const TRect& deviceClip) {
  c.Pen = TPen();
  c.Brush = TBrush();
  c.SetOrigin(0, 0);
  c.SetClipRect(deviceClip);
  c.SetOrigin(x, y);
}

// Paints w with its bounds corner at (x, y) in canvas pixels, clipped to clip ∩ its bounds. Its
// graphic controls come next, then its windowed children recursively, clipped to w's client area.
// Open combo boxes and date pickers are recorded in dropped with their corner, to be painted
// later. A control wholly outside the clip is skipped along with all its children.
void PaintTree(TWinControl* w, TCanvas& canvas, int x, int y, const TRect& clip,
               std::vector<std::pair<TWinControl*, TPoint>>& dropped) {
  const TRect mine = Intersect(clip, TRect{x, y, x + w->Width(), y + w->Height()});
  if (Empty(mine)) return;
  {
    CanvasLoan loan(w, canvas);
    Reset(canvas, x, y, mine);
    // Reset runs again after the background fill, because FillSolid leaves the brush solid.
    FillSolid(canvas, TRect{0, 0, w->Width(), w->Height()}, w->Color);
    Reset(canvas, x, y, mine);
    w->PaintWindow();
  }
  if (auto* combo = dynamic_cast<TCustomComboBox*>(w); combo && combo->DroppedDown()) dropped.push_back({combo, {x, y}});
  if (auto* picker = dynamic_cast<TDateTimePicker*>(w); picker && picker->DroppedDown()) dropped.push_back({picker, {x, y}});
  const TPoint off = ClientOffset(w);
  const int cx = x + off.x, cy = y + off.y;
  const TRect client = Intersect(mine, TRect{cx, cy, cx + w->ClientWidth(), cy + w->ClientHeight()});
  if (Empty(client)) return;
  // Graphic controls are painted before windowed children, so windowed children cover them. Both
  // walks iterate over copies of the lists. Invisible controls are skipped, and each painted one
  // gets its own loan and clip.
  for (TControl* g : std::vector<TControl*>(w->GraphicControls())) {
    if (!g->Visible()) continue;
    const TRect gr = Intersect(client, TRect{cx + g->Left(), cy + g->Top(), cx + g->Left() + g->Width(), cy + g->Top() + g->Height()});
    if (Empty(gr)) continue;
    CanvasLoan loan(g, canvas);
    Reset(canvas, cx + g->Left(), cy + g->Top(), gr);
    g->Perform(WM_PAINT, 0, 0);
  }
  for (TWinControl* k : std::vector<TWinControl*>(w->WinControls()))
    if (k->Visible()) PaintTree(k, canvas, cx + k->Left(), cy + k->Top(), client, dropped);
}

}  // namespace

// Paints root with its corner at (x, y), clipped to the canvas, then draws each open list or
// calendar over the result, clipped only by the canvas. The drawing state is saved first and
// restored to that level at the end.
void PaintControlTree(TWinControl* root, TCanvas& canvas, int x, int y) {
  if (!root) return;
  const int level = canvas.SaveDC();
  std::vector<std::pair<TWinControl*, TPoint>> dropped;
  PaintTree(root, canvas, x, y, TRect{0, 0, canvas.Width(), canvas.Height()}, dropped);
  // Open drop-down lists and calendars lie over everything, unclipped by their parents.
  for (auto& [control, at] : dropped) {
    CanvasLoan loan(control, canvas);
    Reset(canvas, at.x, at.y, TRect{0, 0, canvas.Width(), canvas.Height()});
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) combo->PaintList();
    else if (auto* picker = dynamic_cast<TDateTimePicker*>(control)) picker->PaintCalendar();
  }
  canvas.RestoreDC(level);
}

// Returns false for a null or empty root, a failed surface, or a failed PNG write. The canvas is
// scoped so it is gone before the surface is destroyed.
bool SaveControlSnapshot(TWinControl* root, const std::string& path) {
  if (!root || root->Width() <= 0 || root->Height() <= 0) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, root->Width(), root->Height());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  bool ok = false;
  {
    TCanvas canvas(s);
    PaintControlTree(root, canvas);
    ok = canvas.SaveToPng(path);
  }
  cairo_surface_destroy(s);
  return ok;
}

namespace {
DWORD g_snapshotsDone = 0;  // when the last ones were written
DWORD g_snapshotsCost = 0;  // how long they took
// Stays false until the first round ends, so the first due check always writes.
bool g_snapshotsWritten = false;
}  // namespace

// Writes nothing without a snapshot folder. Otherwise a round is due on the first call, or once
// the gap has passed. The gap is kSnapshotGapMs, or kSnapshotCostShare times the last round's cost
// when that is larger. The tick subtraction is unsigned, so it still measures the gap across a
// tick-count wrap. Example: a 300 ms round with a share of 10 waits at least 3000 ms.
void WriteFormSnapshotsWhenDue() {
  if (FormSnapshotFolder().empty()) return;
  const DWORD gap = std::max(kSnapshotGapMs, kSnapshotCostShare * g_snapshotsCost);
  if (g_snapshotsWritten && GetTickCount() - g_snapshotsDone < gap) return;
  WriteFormSnapshots();
}

// Done's destructor records the timing when the function leaves by any path after the folder
// check. Forms come from Screen, or from DefaultScreen when Screen is null, and null or invisible
// entries are skipped. A form without a name is saved under its class name and index. A failed
// write is reported through SettingDropped, and the remaining forms are still written.
void WriteFormSnapshots() {
  const std::string folder = FormSnapshotFolder();
  if (folder.empty()) return;
  const DWORD start = GetTickCount();
  struct Done {
    DWORD start;
    ~Done() {
      g_snapshotsDone = GetTickCount();
      g_snapshotsCost = g_snapshotsDone - start;
      g_snapshotsWritten = true;
    }
  } done{start};
  TScreen* screen = Screen ? Screen : DefaultScreen();
  for (int i = 0; i < screen->FormCount(); ++i) {
    TCustomForm* f = screen->Forms(i);
    if (!f || !f->Visible()) continue;
    // Names are identifiers, so they make safe file names.
    const std::string name = (f->Name().empty() ? f->ClassName() + std::to_string(i) : f->Name()) + ".png";
    if (!SaveControlSnapshot(f, folder + "/" + name))
      SettingDropped("KOV_FORM_SNAPSHOTS", folder, name + " cannot be written there", "a form is not written");
  }
}

}  // namespace kov
