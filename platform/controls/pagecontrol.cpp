/*
 * Implements a tabbed page control whose TTabSheet children join and leave through InsertPage and
 * RemovePage, which keep pages_, active_ and each sheet's pointer back in step. Relayout is the
 * one place that measures captions and lays the tabs out: in rows, or as a single scrolled row,
 * with later rows moved opposite when ScrollOpposite is set, and mirrored for bottom tabs. It also
 * sizes every sheet to DisplayRect, and most setters call it. Painting and hit tests read tabs_,
 * rows_, oppositeRows_, scrolls_ and firstShown_ as the last Relayout left them. Mouse presses
 * reach Dispatch and arrow keys reach KeyDown; both fire OnChange after switching pages.
 */
#include "platform/controls/pagecontrol.h"

#include <algorithm>

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"

namespace {
constexpr int kTabPadX = 6;    // text to tab edge, each side
constexpr int kImageGap = 3;   // image to text
constexpr int kFrame = 2;      // the frame round the sheets

// Right and Bottom are excluded, so two tabs sharing an edge never both claim the same point.
bool In(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }
}  // namespace

// ---- TTabSheet ---------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  ControlStyle |= csAcceptsControls;
  Color = clBtnFace;
  // Sheets start hidden; SetActivePageIndex shows only the active one.
  visible_ = false;
}

TTabSheet::~TTabSheet() {
  // Leaving the control keeps pages_ and active_ from holding this sheet after it is gone, and
  // lets RemovePage choose another active page.
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
  if (pc == pageControl_) return;
  // RemovePage clears pageControl_ and InsertPage sets it, so the early return above stops a
  // repeated join.
  if (pageControl_) pageControl_->RemovePage(this);
  if (pc) pc->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& p = pageControl_->pages_;
  return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

void TTabSheet::SetPageIndex(int index) {
  if (!pageControl_) return;
  auto& p = pageControl_->pages_;
  // The page is erased before clamping, so the range covers the remaining pages: with 3 pages,
  // index 9 clamps to 2 and the page goes last.
  p.erase(std::find(p.begin(), p.end(), this));
  index = std::clamp(index, 0, static_cast<int>(p.size()));
  p.insert(p.begin() + index, this);
  // The order of the tabs sets their x positions; active_ is a pointer, so the active page stays
  // the same.
  pageControl_->Relayout();
}

void TTabSheet::SetText(const WideString& t) {
  TWinControl::SetText(t);
  if (pageControl_) pageControl_->Relayout();
}

// ---- TPageControl ------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  Color = clBtnFace;
  TabStop = true;
  SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
  // The sheets die with the children after this body; they must not reach back.
  for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
  pages_.clear();
  active_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  return index >= 0 && index < PageCount() ? pages_[index] : nullptr;
}

int TPageControl::ActivePageIndex() const {
  return active_ ? static_cast<int>(std::find(pages_.begin(), pages_.end(), active_) - pages_.begin()) : -1;
}

void TPageControl::SetActivePageIndex(int index) {
  TTabSheet* page = Pages(index);
  if (!page) return;
  active_ = page;
  for (TTabSheet* p : pages_)
    if (p != page) p->SetVisible(false);
  page->SetVisible(true);
  // The active tab's row decides which rows go opposite, so only then does a page change need a
  // new layout.
  if (ScrollOpposite && multiLine_) Relayout();
  // This may run Relayout itself when the single row has to scroll.
  ShowActiveTab();
  Invalidate();
}

void TPageControl::SetTabPosition(TTabPosition p) {
  tabPosition_ = p;
  Relayout();
}

void TPageControl::SetMultiLine(bool on) {
  multiLine_ = on;
  Relayout();
}

void TPageControl::SetStyle(TTabStyle s) {
  style_ = s;
  Relayout();
}

void TPageControl::SetImages(TImageList* images) {
  // The free notification moves to the new list, so Notification clears images_ if that list is
  // freed.
  if (images_) RemoveFreeNotification(images_);
  images_ = images;
  if (images_) FreeNotification(images_);
  Relayout();
}

void TPageControl::Notification(TComponent* c, TOperation op) {
  if (op == opRemove && c == images_) images_ = nullptr;
  TWinControl::Notification(c, op);
}

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  page->pageControl_ = this;
  page->SetParent(this);
  // The first page added becomes active; later pages stay hidden.
  if (!active_) SetActivePageIndex(PageCount() - 1);
  Relayout();
}

void TPageControl::RemovePage(TTabSheet* page) {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  const int index = static_cast<int>(it - pages_.begin());
  pages_.erase(it);
  page->pageControl_ = nullptr;
  if (active_ == page) {
    // The next sheet takes its place, else the one before.
    active_ = nullptr;
    // With pages A B C, removing active B (index 1) picks C; removing C (index 2) picks B;
    // removing the only page gives -1, which leaves active_ null.
    SetActivePageIndex(std::min(index, PageCount() - 1));
  }
  Relayout();
}

int TPageControl::TabHeight() const {
  TCanvas& c = kov::MeasureCanvas(Font);
  // The height of "Wq" plus 6, or an image's height plus 6 if that is taller.
  int h = c.TextHeight("Wq") + 6;
  if (images_) h = std::max(h, images_->Height() + 6);
  return h;
}

// Two squares of tab height are kept at the right for the arrows: width 289 with h 19 leaves 251.
int TPageControl::ScrollRowRight() const { return std::max(kFrame, width_ - 2 * TabHeight()); }

TRect TPageControl::ScrollArrowRect(bool right) const {
  if (!scrolls_) return TRect{};
  const int h = TabHeight();
  const int top = tabPosition_ == tpTop ? 0 : height_ - h;
  // The left arrow sits just left of the right one, and both are tab-height squares.
  const int left = width_ - (right ? h : 2 * h);
  return TRect{left, top, left + h, top + h};
}

void TPageControl::Relayout() {
  tabs_.clear();
  const int h = TabHeight();
  TCanvas& c = kov::MeasureCanvas(Font);
  const int room = std::max(1, width_ - 2 * kFrame);
  // Buttons are spaced 3 pixels apart; tabs touch.
  const int gap = style_ == tsTabs ? 0 : 3;
  std::vector<int> widths;
  int total = 0;
  for (TTabSheet* p : pages_) {
    int w = c.TextExtent(p->Caption()).cx + 2 * kTabPadX;
    // An image counts only for a valid index, the same test PaintWindow uses.
    if (images_ && p->ImageIndex >= 0 && p->ImageIndex < images_->Count()) w += images_->Width() + kImageGap;
    total += (widths.empty() ? 0 : gap) + w;
    widths.push_back(w);
  }
  // A single row too wide scrolls, never further than its last tab needs.
  scrolls_ = !multiLine_ && total > room;
  int shift = 0;
  if (scrolls_) {
    const int span = ScrollRowRight() - kFrame;
    // widths is not empty here, because total > room >= 1. The loop finds the lowest first tab
    // whose tail still fits: span 200 with widths 80, 80, 80 gives lastFirst 1.
    int lastFirst = static_cast<int>(widths.size()) - 1, fit = widths.back();
    while (lastFirst > 0 && fit + gap + widths[lastFirst - 1] <= span) fit += gap + widths[--lastFirst];
    firstShown_ = std::clamp(firstShown_, 0, lastFirst);
    // shift is the x of the first shown tab, so earlier tabs get negative x and fall outside the
    // clip.
    for (int i = 0; i < firstShown_; ++i) shift += widths[i] + gap;
  } else {
    firstShown_ = 0;
  }
  int x = kFrame - shift, row = 0;
  for (const int w : widths) {
    // The x > kFrame test keeps a row from being empty: a tab wider than room gets a row of its
    // own.
    if (multiLine_ && x > kFrame && x + w > room + kFrame) {
      ++row;
      x = kFrame;
    }
    tabs_.push_back(TRect{x, row * h, x + w, (row + 1) * h});
    x += w + gap;
  }
  rows_ = row + 1;
  // The rows after the active one go below the sheets, in their order.
  oppositeRows_ = 0;
  const int activeIndex = ActivePageIndex();
  if (ScrollOpposite && multiLine_ && activeIndex >= 0) {
    // Before the moves below, each tab's Top is row * h, so dividing gives its row.
    const int activeRow = tabs_[activeIndex].Top / h;
    oppositeRows_ = rows_ - 1 - activeRow;
    for (TRect& r : tabs_) {
      const int k = r.Top / h;
      if (k <= activeRow) continue;
      // With rows_ 3, active row 0, height 193 and h 19, row 1 goes to y 155 and row 2 to y 174.
      const int y = height_ - oppositeRows_ * h + (k - activeRow - 1) * h;
      r = TRect{r.Left, y, r.Right, y + h};
    }
  }
  if (tabPosition_ == tpBottom)
    for (TRect& r : tabs_) r = TRect{r.Left, height_ - r.Bottom, r.Right, height_ - r.Top};
  const TRect d = DisplayRect();
  // Every sheet gets the same bounds; only their visibility differs.
  for (TTabSheet* p : pages_) p->SetBounds(d.Left, d.Top, d.Width(), d.Height());
  Invalidate();
}

void TPageControl::ShowActiveTab() {
  const int a = ActivePageIndex();
  // The size check matters when InsertPage activates a page before the Relayout that gives it a
  // tab.
  if (!scrolls_ || a < 0 || a >= static_cast<int>(tabs_.size())) return;
  const int was = firstShown_;
  if (a < firstShown_) firstShown_ = a;
  const int span = ScrollRowRight() - kFrame;
  while (firstShown_ < a && tabs_[a].Right - tabs_[firstShown_].Left > span) ++firstShown_;
  // Relayout clamps firstShown_ again and moves the tabs.
  if (firstShown_ != was) Relayout();
}

bool TPageControl::ArrowPressed(int x, int y) {
  for (const bool right : {false, true}) {
    if (!In(ScrollArrowRect(right), x, y)) continue;
    const int was = firstShown_;
    firstShown_ += right ? 1 : -1;
    // Stepping past either end is undone by Relayout's clamp.
    Relayout();  // held to the tabs there are
    if (firstShown_ == was) Invalidate();
    return true;
  }
  return false;
}

TRect TPageControl::DisplayRect() const {
  const int h = TabHeight();
  // near holds the rows on the tab side; far holds the rows moved opposite.
  const int near = (rows_ - oppositeRows_) * h, far = oppositeRows_ * h;
  TRect r{kFrame, kFrame, width_ - kFrame, height_ - kFrame};
  r.Top += tabPosition_ == tpTop ? near : far;
  r.Bottom -= tabPosition_ == tpTop ? far : near;
  // In a control smaller than the frame, the rectangle collapses instead of turning inside out.
  r.Right = std::max(r.Left, r.Right);
  r.Bottom = std::max(r.Top, r.Bottom);
  return r;
}

TRect TPageControl::TabRect(int index) const {
  return index >= 0 && index < static_cast<int>(tabs_.size()) ? tabs_[index] : TRect{};
}

int TPageControl::IndexOfTabAt(int x, int y) const {
  // Points left of the row or over the arrows belong to no tab, even where a scrolled tab's
  // rectangle reaches.
  if (scrolls_ && (x < kFrame || x >= ScrollRowRight())) return -1;
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (In(tabs_[i], x, y)) return static_cast<int>(i);
  return -1;
}

void TPageControl::SetBounds(int left, int top, int width, int height) {
  // width_ and height_ are read before the base call replaces them.
  const bool resized = width != width_ || height != height_;
  TWinControl::SetBounds(left, top, width, height);
  if (resized) Relayout();
}

void TPageControl::SelectNextPage(bool forward) {
  const int n = PageCount();
  if (n < 2) return;
  TTabSheet* old = active_;
  // Adding n - 1 steps back without a negative modulo: with n 4 at index 0 it gives 3. No active
  // page counts as index 0.
  const int i = (std::max(ActivePageIndex(), 0) + (forward ? 1 : n - 1)) % n;
  TCustomForm* form = GetParentForm(this);
  TWinControl* focused = form ? form->ActiveControl() : nullptr;
  bool inside = false;
  // Walks up from the focused control to see whether it sits on the sheet about to be hidden.
  for (TControl* c = focused; c && !inside; c = c->Parent()) inside = c == old;
  SetActivePageIndex(i);
  if ((inside || !focused) && CanFocus()) SetFocus();
  if (OnChange) OnChange(this);
}

void TPageControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    // Asks the dialog to leave the arrow keys to KeyDown.
    m.Result = DLGC_WANTARROWS;
    return;
  }
  // The focus rectangle on the active tab depends on focus, so focus changes repaint.
  if (m.Msg == WM_SETFOCUS || m.Msg == WM_KILLFOCUS) Invalidate();
  // Quick presses on an arrow come as double clicks: each one scrolls.
  if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && ArrowPressed(m.XPos(), m.YPos())) {
    TWinControl::Dispatch(m);
    return;
  }
  if (m.Msg == WM_LBUTTONDOWN) {
    const int i = IndexOfTabAt(m.XPos(), m.YPos());
    // A press on the active tab fires no OnChange.
    if (i >= 0 && i != ActivePageIndex()) {
      SetActivePageIndex(i);
      if (OnChange) OnChange(this);
    }
    // A press on a tab gives the tabs the focus, as the system's tab control
    // does, so the arrows go on from there.
    if (i >= 0 && !Focused() && CanFocus()) SetFocus();
  }
  TWinControl::Dispatch(m);
}

void TPageControl::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  if (key != VK_LEFT && key != VK_RIGHT) return;
  if (s & (ssCtrl | ssAlt)) return;
  // The arrows go from tab to tab, and stop at the ends.
  const int i = ActivePageIndex() + (key == VK_RIGHT ? 1 : -1);
  // The key is consumed even at either end, so the arrow goes nowhere else.
  key = 0;
  if (i < 0 || i >= PageCount()) return;
  SetActivePageIndex(i);
  if (OnChange) OnChange(this);
}

void TPageControl::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  c->Brush.Style = bsSolid;
  c->Brush.Color = Color;
  c->FillRect(TRect{0, 0, width_, height_});
  if (style_ == tsTabs) {
    const TRect d = DisplayRect();
    TRect frame{d.Left - kFrame, d.Top - kFrame, d.Right + kFrame, d.Bottom + kFrame};
    kov::Frame3D(*c, frame, clBtnHighlight, cl3DDkShadow);
    kov::Frame3D(*c, frame, clBtnFace, clBtnShadow);
  }
  const int active = ActivePageIndex();
  if (scrolls_) {
    c->SaveDC();
    // Keeps tabs from drawing under the arrows; RestoreDC below undoes it.
    c->IntersectClipRect(TRect{0, 0, ScrollRowRight(), height_});
  }
  for (int i = firstShown_; i < PageCount(); ++i) {
    TRect r = tabs_[i];
    // Later tabs lie further right, so none of them shows either.
    if (scrolls_ && r.Left >= ScrollRowRight()) break;
    if (style_ == tsTabs) {
      // The active tab stands out by the frame's width and joins the frame.
      if (i == active) r = TRect{r.Left - kFrame, r.Top - (tabPosition_ == tpTop ? kFrame : 0), r.Right + kFrame,
                                 r.Bottom + (tabPosition_ == tpTop ? 0 : kFrame)};
      kov::Frame3D(*c, r, clBtnHighlight, cl3DDkShadow);
    } else if (style_ == tsButtons || i == active) {
      kov::DrawButtonFace(*c, r, i == active, style_ == tsFlatButtons);
    }
    int x = r.Left + kTabPadX - (i == active && style_ == tsTabs ? 0 : 1);
    const TTabSheet* p = pages_[i];
    if (images_ && p->ImageIndex >= 0 && p->ImageIndex < images_->Count()) {
      images_->Draw(*c, x, r.Top + (r.Height() - images_->Height()) / 2, p->ImageIndex);
      x += images_->Width() + kImageGap;
    }
    c->Font = Font;
    if (!Enabled()) c->Font.Color = clGrayText;
    c->Brush.Style = bsClear;
    c->TextOut(x, r.Top + (r.Height() - c->TextHeight("Wq")) / 2, p->Caption());
    if (i == active && Focused()) {
      c->Brush.Style = bsSolid;
      c->Brush.Color = Color;
      c->DrawFocusRect(TRect{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 2});
    }
  }
  // SaveDC ran only for a scrolling row, so only then is there a state to restore.
  if (!scrolls_) return;
  c->RestoreDC(-1);
  // The arrows, each greyed where the row goes no further.
  const int lastFirst = [&] {
    int k = firstShown_;
    while (k + 1 < PageCount() && tabs_.back().Right - tabs_[k].Left > ScrollRowRight() - kFrame) ++k;
    return k;
  }();
  for (const bool right : {false, true}) {
    TRect r = ScrollArrowRect(right);
    kov::DrawButtonFace(*c, r, false);
    const bool enabled = Enabled() && (right ? firstShown_ < lastFirst : firstShown_ > 0);
    kov::DrawArrow(*c, r, right ? 3 : 2, enabled ? clBtnText : clGrayText);
  }
}
