// Drawing of the standard controls on our canvas: the shared pieces (3-D
// edges, scroll bars, text measuring) and the painting of a whole control
// tree, so a form can be drawn into a picture.
#pragma once
#include <string>

#include "platform/draw/canvas.h"
#include "platform/controls/controls.h"

namespace kov {

// A canvas on a tiny surface, for measuring text in a font.
TCanvas& MeasureCanvas(const TFont& font);

// ---- text in fields ----------------------------------------------------------
// Edits and memos draw a tab as the room to the next tab stop (every eight
// average character widths from the text's start) and any other control
// character as a space: the font has no glyph for them, which would show as
// a box. Drawing and measuring go together, so the caret and the selection
// fall where the text is drawn.
// The width of the first count characters of text.
int FieldTextWidth(TCanvas& c, const std::u16string& text, int count);
void FieldTextOut(TCanvas& c, int x, int y, const std::u16string& text);

// The width of a control's border: none 0, flat 1, 3-D 2.
int BorderWidth(bool hasBorder, bool ctl3D);
// Draws one line of frame: top and left in topLeft, bottom and right in
// bottomRight, and moves r one pixel in.
void Frame3D(TCanvas& c, TRect& r, TColor topLeft, TColor bottomRight);
// The border of an edit, list or scroll box, and r moved inside it.
void DrawControlBorder(TCanvas& c, TRect& r, bool hasBorder, bool ctl3D);
// A raised button face (pressed: sunken), r moved inside the edge.
void DrawButtonFace(TCanvas& c, TRect& r, bool pressed, bool flat = false);
// A small filled triangle pointing up, down, left or right (0..3), centred in r.
void DrawArrow(TCanvas& c, const TRect& r, int direction, TColor color);

// ---- scroll bars ----------------------------------------------------------
// A bar over content of extent range of which page is visible from pos on.
struct ScrollBarLayout {
  bool vertical = true;
  TRect bar, lineUp, lineDown, track, thumb;
  int range = 0, page = 0, pos = 0;
  bool Enabled() const { return range > page; }
};
ScrollBarLayout LayoutScrollBar(const TRect& bar, bool vertical, int range, int page, int pos);
// The scroll code of a press at p (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP,
// SB_PAGEDOWN, SB_THUMBTRACK on the thumb), -1 outside or when disabled.
int ScrollBarHit(const ScrollBarLayout& l, TPoint p);
// The position a WM_HSCROLL/WM_VSCROLL code (low word of wParam, the thumb's
// position in the high word) asks for, from cur by line and page steps.
int ScrollMessageTarget(WPARAM wParam, int cur, int line, int page);
// The position that puts the thumb's leading edge at coordinate edge.
int ScrollBarPosAt(const ScrollBarLayout& l, int edge);
void DrawScrollBar(TCanvas& c, const ScrollBarLayout& l);
// The width of a vertical bar (height of a horizontal one).
int ScrollBarSize();

// ---- whole trees ------------------------------------------------------------
// Paints root (its top-left at (x, y) on canvas) and every visible child,
// back to front: each windowed control through PaintWindow, each graphic one
// through its paint message, with the canvas attached to it meanwhile.
// Dropped-down lists are drawn last, over everything.
void PaintControlTree(TWinControl* root, TCanvas& canvas, int x = 0, int y = 0);
// A form (or any windowed control) as drawn now, written as PNG; false on failure.
bool SaveControlSnapshot(TWinControl* root, const std::string& path);

// With the snapshot setting on (FormSnapshotFolder), writes every visible
// form as "<folder>/<form name>.png" (class name and form number for a form
// without a name). The application's idle step calls it.
void WriteFormSnapshots();
// The same while messages keep coming and the loop never idles (on a
// display, timers are due at every pass): at most once in this gap after the
// last ones were done, and never more than a fifth of the loop's time, or a
// slow machine would do nothing else (nor paint its windows).
inline constexpr DWORD kSnapshotGapMs = 250;
inline constexpr DWORD kSnapshotCostShare = 4;
void WriteFormSnapshotsWhenDue();

}  // namespace kov
