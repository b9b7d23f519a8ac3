/*
 * Keeps the memo's text as one string with CR LF, lone CR or lone LF as breaks, and derives lines,
 * caret line and column, and scroll limits from it on each call. TMemoLines edits a line by
 * splitting the text with LineList, changing the vector and joining it back with CR LF through
 * SetText, so every edit rewrites the whole text. Scroll state lives in topLine_ and scrollX_,
 * which Change clamps again after each text change; mouse drags are tracked in thumbDrag_ from
 * press to release.
 */
#include "platform/controls/memo.h"

#include <algorithm>

#include "platform/controls/ctrlpaint.h"

namespace {
const WideString kBreak = u"\r\n";

// Length of the line break at text[i] (0 when none).
int BreakAt(const WideString& t, size_t i) {
  if (i >= t.size()) return 0;
  // CR LF counts as one break of length 2; a lone CR or LF as length 1.
  if (t[i] == u'\r') return i + 1 < t.size() && t[i + 1] == u'\n' ? 2 : 1;
  return t[i] == u'\n' ? 1 : 0;
}

WideString Join(const std::vector<WideString>& lines) {
  WideString out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += kBreak;
    out += lines[i];
  }
  return out;
}
}  // namespace

// ---- TMemoLines ----------------------------------------------------------------
int TMemoLines::Count() const {
  // An empty text has no lines; a final line break ends the last line.
  const WideString& t = memo_->Text();
  if (t.empty()) return 0;
  auto lines = memo_->LineList();
  // LineList gives an empty last entry after a final break: "a\r\nb\r\n" yields a, b and an empty
  // line, counted as 2.
  if (BreakAt(t, t.size() - 1) && lines.back().empty()) lines.pop_back();
  return static_cast<int>(lines.size());
}

WideString TMemoLines::Strings(int i) const {
  if (i < 0 || i >= Count()) return WideString();
  return memo_->LineList()[i];
}

bool TMemoLines::SetStrings(int i, const WideString& s) {
  if (i < 0 || i >= Count()) return false;
  auto lines = memo_->LineList();
  // Cutting to Count drops the empty entry after a final break, so the joined text then ends
  // without one.
  lines.resize(Count());
  lines[i] = s;
  memo_->SetText(Join(lines));
  return true;
}

void TMemoLines::Add(const WideString& s) { Insert(Count(), s); }

bool TMemoLines::Insert(int i, const WideString& s) {
  const int n = Count();
  if (i < 0 || i > n) return false;
  auto lines = memo_->LineList();
  lines.resize(n);
  lines.insert(lines.begin() + i, s);
  memo_->SetText(Join(lines));
  return true;
}

bool TMemoLines::Delete(int i) {
  const int n = Count();
  if (i < 0 || i >= n) return false;
  auto lines = memo_->LineList();
  lines.resize(n);
  lines.erase(lines.begin() + i);
  memo_->SetText(Join(lines));
  return true;
}

void TMemoLines::Clear() { memo_->SetText(WideString()); }
WideString TMemoLines::Text() const { return memo_->Text(); }
void TMemoLines::SetText(const WideString& t) { memo_->SetText(t); }

// ---- TCustomMemo -------------------------------------------------------------------
TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner) { SetBounds(0, 0, 185, 89); }

std::vector<WideString> TCustomMemo::LineList() const {
  std::vector<WideString> out(1);
  for (size_t i = 0; i < text_.size();) {
    if (const int b = BreakAt(text_, i)) {
      out.emplace_back();
      i += b;
    } else {
      out.back() += text_[i++];
    }
  }
  return out;
}

TPoint TCustomMemo::PosToCaret(int pos) const {
  pos = std::clamp(pos, 0, static_cast<int>(text_.size()));
  int line = 0, start = 0;
  for (int i = 0; i < pos;) {
    if (const int b = BreakAt(text_, i)) {
      if (i + b > pos) break;  // inside a CR LF: on the line it ends
      i += b;
      ++line;
      start = i;
    } else {
      ++i;
    }
  }
  // Column then line: in "ab\r\ncd" position 3, between CR and LF, gives (3, 0) and position 4
  // gives (0, 1).
  return TPoint{pos - start, line};
}

int TCustomMemo::CaretToPos(int line, int col) const {
  int i = 0;
  const int n = static_cast<int>(text_.size());
  // Counts breaks to reach the start of the line; a line past the end stops at the end of the
  // text.
  for (int l = 0; l < line && i < n;) {
    if (const int b = BreakAt(text_, i)) {
      i += b;
      ++l;
    } else {
      ++i;
    }
  }
  // The column stops at the line's break, so a huge column, as VK_END passes, gives the end of the
  // line.
  for (int c = 0; c < col && i < n && !BreakAt(text_, i); ++c) ++i;
  return i;
}

int TCustomMemo::BorderWidth() const { return kov::BorderWidth(BorderStyle != bsNoneBorder, Ctl3D); }

TRect TCustomMemo::ClientRect() const {
  const int b = BorderWidth();
  const int bar = kov::ScrollBarSize();
  // The client area excludes the border on both sides and each scroll bar only while it is shown.
  return TRect{0, 0, std::max(0, width_ - 2 * b - (VertBarShown() ? bar : 0)),
               std::max(0, height_ - 2 * b - (HorzBarShown() ? bar : 0))};
}

TPoint TCustomMemo::ClientOrigin() const {
  const TPoint o = TCustomEdit::ClientOrigin();
  return TPoint{o.x + BorderWidth(), o.y + BorderWidth()};
}

// At least 1, so the divisions by the line height never divide by zero.
int TCustomMemo::LineHeight() const { return std::max(1, kov::MeasureCanvas(Font).TextHeight("Wq")); }

int TCustomMemo::VisibleLines() const { return std::max(1, ClientHeight() / LineHeight()); }

int TCustomMemo::ContentWidth() const {
  TCanvas& c = kov::MeasureCanvas(Font);
  int w = 0;
  for (const WideString& l : LineList()) w = std::max(w, kov::FieldTextWidth(c, l, static_cast<int>(l.size())));
  return w + 4;
}

void TCustomMemo::SetTopLine(int line) {
  const int count = static_cast<int>(LineList().size());
  // The highest top line keeps the last line on screen: 30 lines with 10 visible allow 0 to 20.
  line = std::clamp(line, 0, std::max(0, count - VisibleLines()));
  if (line == topLine_) return;
  topLine_ = line;
  Invalidate();
}

void TCustomMemo::SetScrollX(int x) {
  // Measuring every line is only needed when scrolled at all.
  x = x <= 0 ? 0 : std::min(x, std::max(0, ContentWidth() - ClientWidth()));
  if (x == scrollX_) return;
  scrollX_ = x;
  Invalidate();
}

void TCustomMemo::ScrollCaretIntoView() {
  const TPoint c = CaretXY();
  // The caret line is brought to the top or bottom edge as needed; horizontally a 4-pixel margin
  // is kept at the right.
  if (c.y < topLine_) SetTopLine(c.y);
  else if (c.y >= topLine_ + VisibleLines()) SetTopLine(c.y - VisibleLines() + 1);
  const WideString line = LineList()[c.y];
  const int x = kov::FieldTextWidth(kov::MeasureCanvas(Font), line, c.x);
  if (x < scrollX_) SetScrollX(x);
  else if (x > scrollX_ + ClientWidth() - 4) SetScrollX(x - ClientWidth() + 4);
}

void TCustomMemo::Change() {
  // Keep the view inside the (maybe shorter) text.
  SetTopLine(topLine_);
  SetScrollX(scrollX_);
  ScrollCaretIntoView();
  Invalidate();
  TCustomEdit::Change();
}

void TCustomMemo::WMScroll(bool vertical, TMessage& m) {
  // A line step is one line or 8 pixels; a page is the visible lines or the client width less 8.
  const int line = vertical ? 1 : 8;
  const int page = vertical ? VisibleLines() : std::max(1, ClientWidth() - 8);
  const int cur = vertical ? topLine_ : scrollX_;
  const int to = kov::ScrollMessageTarget(m.WParam, cur, line, page);
  if (vertical) SetTopLine(to);
  else SetScrollX(to);
  m.Result = 0;
}

namespace {
kov::ScrollBarLayout MemoBar(const TCustomMemo* m, bool vertical) {
  const TRect cr = m->ClientRect();
  const int bar = kov::ScrollBarSize();
  // The vertical bar sits right of the client area and the horizontal one below it, whose content
  // is the widest line plus 4, as in ContentWidth.
  if (vertical)
    return kov::LayoutScrollBar(TRect{cr.Right, 0, cr.Right + bar, cr.Bottom}, true,
                                static_cast<int>(m->LineList().size()), m->VisibleLines(), m->TopLine());
  int content = 0;
  TCanvas& c = kov::MeasureCanvas(m->Font);
  for (const WideString& l : m->LineList())
    content = std::max(content, kov::FieldTextWidth(c, l, static_cast<int>(l.size())) + 4);
  return kov::LayoutScrollBar(TRect{0, cr.Bottom, cr.Right, cr.Bottom + bar}, false, content, cr.Right, m->ScrollX());
}

bool In(const TRect& r, TPoint p) { return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom; }
}  // namespace

int TCustomMemo::PosAt(TPoint p) const {
  // The character boundary nearest the point.
  const auto lines = LineList();
  // A point above the text takes the line before the top one, so dragging upward reaches it; the
  // line is clamped to the text.
  const int line = std::clamp(topLine_ + (p.y < 0 ? -1 : p.y / LineHeight()), 0, static_cast<int>(lines.size()) - 1);
  const WideString& text = lines[line];
  TCanvas& c = kov::MeasureCanvas(Font);
  // x in text coordinates: the horizontal scroll added and 2 pixels taken off.
  const int x = p.x + scrollX_ - 2;
  int col = 0;
  // Moves past each character whose midpoint lies left of x: with a first character 8 pixels wide,
  // x 3 gives column 0 and x 5 column 1.
  while (col < static_cast<int>(text.size()) &&
         (kov::FieldTextWidth(c, text, col) + kov::FieldTextWidth(c, text, col + 1)) / 2 < x)
    ++col;
  return CaretToPos(line, col);
}

void TCustomMemo::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (WantReturns ? DLGC_WANTALLKEYS : 0) | (WantTabs ? DLGC_WANTTAB : 0);
      return;
    case WM_VSCROLL: WMScroll(true, m); return;
    case WM_HSCROLL: WMScroll(false, m); return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const TPoint p{m.XPos(), m.YPos()};
      if (CanFocus() && !Focused()) SetFocus();
      // A press on a shown scroll bar is handled as a bar press only: a thumb hit starts a drag (1
      // vertical, 2 horizontal) remembering where on the thumb it was grabbed, other parts scroll
      // by their code.
      for (bool vertical : {true, false}) {
        if (vertical ? !VertBarShown() : !HorzBarShown()) continue;
        const kov::ScrollBarLayout l = MemoBar(this, vertical);
        if (!In(l.bar, p)) continue;
        const int code = kov::ScrollBarHit(l, p);
        if (code == SB_THUMBTRACK) {
          thumbDrag_ = vertical ? 1 : 2;
          thumbGrab_ = vertical ? p.y - l.thumb.Top : p.x - l.thumb.Left;
        } else if (code >= 0) {
          Perform(vertical ? WM_VSCROLL : WM_HSCROLL, code, 0);
        }
        TCustomEdit::Dispatch(m);  // capture, mouse events
        return;
      }
      if (p.x < ClientWidth() && p.y < ClientHeight()) {
        MoveCaret(PosAt(p), (m.WParam & MK_SHIFT) != 0);
        // 3 marks a text drag: mouse moves then extend the selection.
        thumbDrag_ = 3;
      }
      break;
    }
    case WM_MOUSEMOVE:
      // Dragging over the text selects it.
      if (thumbDrag_ == 3 && (m.WParam & MK_LBUTTON)) {
        MoveCaret(PosAt(TPoint{m.XPos(), m.YPos()}), true);
        ScrollCaretIntoView();
      } else if (thumbDrag_ && (m.WParam & MK_LBUTTON)) {
        const kov::ScrollBarLayout l = MemoBar(this, thumbDrag_ == 1);
        const int edge = (thumbDrag_ == 1 ? m.YPos() : m.XPos()) - thumbGrab_;
        // Subtracting the grab offset keeps the thumb from jumping under the pointer; the position
        // goes in the high word beside SB_THUMBTRACK.
        Perform(thumbDrag_ == 1 ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, kov::ScrollBarPosAt(l, edge)), 0);
      }
      break;
    // Release ends a drag of either kind.
    case WM_LBUTTONUP: thumbDrag_ = 0; break;
    default: break;
  }
  TCustomEdit::Dispatch(m);
}

void TCustomMemo::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  if (ClipboardKey(key, s)) {
    key = 0;
    ScrollCaretIntoView();
    return;
  }
  const bool shift = s & ssShift;
  const TPoint c = CaretXY();
  const int n = static_cast<int>(text_.size());
  switch (key) {
    // Up on the first line goes to the start of the text and Down on the last to its end;
    // otherwise the column is kept where the target line is long enough.
    case VK_UP: MoveCaret(c.y > 0 ? CaretToPos(c.y - 1, c.x) : 0, shift); break;
    case VK_DOWN: {
      const int last = static_cast<int>(LineList().size()) - 1;
      MoveCaret(c.y < last ? CaretToPos(c.y + 1, c.x) : n, shift);
      break;
    }
    case VK_PRIOR: MoveCaret(CaretToPos(std::max(0, c.y - VisibleLines()), c.x), shift); break;
    case VK_NEXT: MoveCaret(CaretToPos(c.y + VisibleLines(), c.x), shift); break;
    case VK_HOME:
      if (s & ssCtrl) MoveCaret(0, shift);
      else MoveCaret(caret_ - c.x, shift);
      break;
    case VK_END:
      if (s & ssCtrl) MoveCaret(n, shift);
      else MoveCaret(CaretToPos(c.y, 0x7FFFFFFF), shift);
      break;
    case VK_LEFT:
      if (selLength_ && !shift) MoveCaret(selStart_, false);
      else MoveCaret(caret_ >= 2 && BreakAt(text_, caret_ - 2) == 2 ? caret_ - 2 : caret_ - 1, shift);
      break;
    case VK_RIGHT:
      if (selLength_ && !shift) MoveCaret(selStart_ + selLength_, false);
      else MoveCaret(caret_ + std::max(1, BreakAt(text_, caret_)), shift);
      break;
    case VK_DELETE:
      if (ReadOnly) break;
      // A line break goes as one.
      if (!selLength_) SetSelLength(caret_ < n ? std::max(1, BreakAt(text_, caret_)) : 0);
      if (selLength_) SetSelText(u"");
      break;
    default: return;
  }
  key = 0;
  ScrollCaretIntoView();
  Invalidate();
}

void TCustomMemo::KeyPress(char16_t& key) {
  if (key == u'\r') {
    // Return is consumed even when not inserted, and a new line is always a CR LF.
    if (WantReturns && !ReadOnly) SetSelText(kBreak);
    key = 0;
    return;
  }
  if (key == u'\t') {
    if (WantTabs && !ReadOnly) SetSelText(u"\t");
    key = 0;
    return;
  }
  // Backspace right after a CR LF selects both characters, so the key reaches
  // TCustomEdit::KeyPress with the whole break selected.
  if (key == u'\b' && !ReadOnly && !selLength_ && selStart_ >= 2 && BreakAt(text_, selStart_ - 2) == 2) {
    SetSelStart(selStart_ - 2);
    SetSelLength(2);
  }
  TCustomEdit::KeyPress(key);
}
