/*
 * Keeps columns and items in vectors and lays items out by view style: report rows under a header
 * of column faces, list cells filled top to bottom then left to right, or a grid of icon cells for
 * the other styles. ItemRect is the layout rule that painting and hit testing share, and RowHeight
 * feeds it from the font and the current style's image list. Column fitting caches measured cell
 * widths per column. Image lists are watched through free notification, so a destroyed list is
 * forgotten.
 */
#include "platform/controls/listview.h"

#include <algorithm>
#include <numeric>

#include "platform/draw/canvas.h"
#include "platform/controls/borderedview.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/system/encoding.h"
#include "platform/controls/imagelist.h"

namespace {

// Cell widths in pixels of icon style and list style; report rows are as wide as their columns.
constexpr int kIconCell = 75;
constexpr int kListCell = 120;

}  // namespace

TListView::TListView(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  SetBounds(Left(), Top(), 250, 150);
}

TListView::~TListView() {
  SetLargeImages(nullptr);
  SetSmallImages(nullptr);
}

void TListView::SetViewStyle(TViewStyle s) {
  style_ = s;
  Invalidate();
}

// ---- columns ----------------------------------------------------------------------

TListColumn* TListView::Column(int i) { return i >= 0 && i < ColumnCount() ? &columns_[i] : nullptr; }

int TListView::AddColumn(const std::u16string& caption, int width) {
  columns_.push_back(TListColumn{caption, width});
  Invalidate();
  return ColumnCount() - 1;
}

void TListView::ClearColumns() {
  columns_.clear();
  Invalidate();
}

int TListView::FittedWidth(int i) const {
  // The header caption counts too, so an empty column is still as wide as its title.
  int w = StringWidth(columns_[i].Caption);
  // A font change makes every cached width wrong, so the whole cache is dropped.
  if (!(fittedFont_ == Font)) {
    fitted_.clear();
    fittedFont_ = Font;
  }
  if (fitted_.size() < columns_.size()) fitted_.resize(columns_.size());
  auto& known = fitted_[i];
  // Trims or extends this column's cache to the item count; new entries have width -1 so they are
  // measured below.
  known.resize(items_.size(), {std::u16string(), -1});
  for (size_t k = 0; k < items_.size(); ++k) {
    const TListItem& item = items_[k];
    // Column 0 shows the caption and column i the sub-item i-1; an item with fewer sub-items adds
    // nothing here.
    const std::u16string* text = i == 0 ? &item.Caption
                                        : (i - 1 < static_cast<int>(item.SubItems.size()) ? &item.SubItems[i - 1] : nullptr);
    if (!text) continue;
    auto& [was, width] = known[k];
    // Only texts that differ from the cached ones are measured again, which keeps the refit on
    // each auto-sized paint cheap.
    if (width < 0 || was != *text) {
      was = *text;
      width = StringWidth(*text);
    }
    w = std::max(w, width);
  }
  // Twelve pixels of padding: a widest text of 80 gives a width of 92.
  return w + 12;
}

void TListView::AutoSizeColumn(int i) {
  TListColumn* col = Column(i);
  if (!col) return;
  col->Width = FittedWidth(i);
  Invalidate();
}

void TListView::SetColumnsAutoSize(bool on) {
  autoSize_ = on;
  if (on)
    for (int i = 0; i < ColumnCount(); ++i) columns_[i].Width = FittedWidth(i);
  Invalidate();
}

// ---- items ------------------------------------------------------------------------

TListItem* TListView::Item(int i) { return i >= 0 && i < Count() ? &items_[i] : nullptr; }

int TListView::AddItem(const std::u16string& caption) {
  items_.push_back(TListItem{caption, {}, -1});
  Invalidate();
  return Count() - 1;
}

void TListView::AddEmptyItems(int n) {
  if (n <= 0) return;
  items_.resize(items_.size() + static_cast<size_t>(n));
  Invalidate();
}

bool TListView::InsertItem(int i, const std::u16string& caption) {
  if (i < 0 || i > Count()) return false;
  items_.insert(items_.begin() + i, TListItem{caption, {}, -1});
  // The selected item moves down one with the insert, so the selection stays on it.
  if (itemIndex_ >= i) ++itemIndex_;
  Invalidate();
  return true;
}

bool TListView::DeleteItem(int i) {
  if (!Item(i)) return false;
  items_.erase(items_.begin() + i);
  // Deleting the selected item clears the selection; a later one shifts back one place.
  if (itemIndex_ == i) itemIndex_ = -1;
  else if (itemIndex_ > i) --itemIndex_;
  Invalidate();
  return true;
}

void TListView::ClearItems() {
  items_.clear();
  fitted_.clear();
  itemIndex_ = -1;
  Invalidate();
}

bool TListView::SetItemIndex(int i) {
  if (i < -1 || i >= Count()) return false;
  itemIndex_ = i;
  Invalidate();
  return true;
}

void TListView::CustomSort(const std::function<int(const TListItem&, const TListItem&)>& compare) {
  // Sorts indexes rather than items so the old position of the selected item can be found
  // afterwards; stable_sort keeps items that compare equal in their present order.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(items_[a], items_[b]) < 0; });
  std::vector<TListItem> sorted;
  sorted.reserve(items_.size());
  int selected = -1;
  for (size_t k = 0; k < order.size(); ++k) {
    // Example: captions b, a, c with b selected sort to order 1, 0, 2; old index 0 is found at k
    // 1, so the selection becomes 1.
    if (order[k] == itemIndex_) selected = static_cast<int>(k);
    sorted.push_back(std::move(items_[order[k]]));
  }
  items_.swap(sorted);
  itemIndex_ = selected;
  Invalidate();
}

void TListView::AlphaSort() {
  CustomSort([](const TListItem& a, const TListItem& b) {
    return AnsiCompareText(WideToAnsi(a.Caption), WideToAnsi(b.Caption));
  });
}

// ---- image lists --------------------------------------------------------------------

void TListView::WatchImages(TImageList*& slot, TImageList* images) {
  TImageList* old = slot;
  slot = images;
  // slot already holds the new list, so the old one is unwatched only when neither slot still
  // refers to it.
  if (old && old != largeImages_ && old != smallImages_) RemoveFreeNotification(old);
  if (images) FreeNotification(images);
  Invalidate();
}

void TListView::SetLargeImages(TImageList* images) { WatchImages(largeImages_, images); }

void TListView::SetSmallImages(TImageList* images) { WatchImages(smallImages_, images); }

void TListView::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  if (op != opRemove) return;
  if (c == largeImages_) largeImages_ = nullptr;
  if (c == smallImages_) smallImages_ = nullptr;
}

// ---- layout -------------------------------------------------------------------------

int TListView::StringWidth(const std::u16string& text) const {
  return kov::MeasureCanvas(Font).TextExtent(text).cx;
}

int TListView::RowHeight() const {
  // At least 16 pixels, or the font height plus 3. Icon style adds the large image height (32
  // without a list) and keeps 48 at least: a 13-pixel font and no list give 48.
  int h = std::max(16, kov::MeasureCanvas(Font).TextExtent(u"Wg").cy + 3);
  if (style_ == vsIcon) h = std::max(h + (largeImages_ ? largeImages_->Height() : 32), 48);
  else if (smallImages_) h = std::max(h, smallImages_->Height());
  return h;
}

int TListView::CellWidth() const { return style_ == vsIcon ? kIconCell : kListCell; }

int TListView::HeaderHeight() const { return style_ == vsReport ? RowHeight() + 4 : 0; }

TRect TListView::ItemRect(int i) const {
  if (i < 0 || i >= Count()) return TRect{};
  const int h = RowHeight();
  if (style_ == vsReport) {
    int w = 0;
    for (const TListColumn& c : columns_) w += c.Width;
    const int top = HeaderHeight() + i * h;
    // A report row spans all columns, and at least the client width when the columns are narrower.
    return TRect{0, top, std::max(w, ClientWidth()), top + h};
  }
  if (style_ == vsList) {
    // List style fills each column of cells top to bottom: with a client height of 100 and rows of
    // 16 there are 6 rows, so item 7 sits at x 120, y 16.
    const int rows = std::max(1, ClientHeight() / h);
    const int x = (i / rows) * CellWidth(), y = (i % rows) * h;
    return TRect{x, y, x + CellWidth(), y + h};
  }
  // Icon style and any style not handled above fill rows left to right with as many 75-pixel cells
  // as fit, at least one.
  const int perRow = std::max(1, ClientWidth() / CellWidth());
  const int x = (i % perRow) * CellWidth(), y = (i / perRow) * h;
  return TRect{x, y, x + CellWidth(), y + h};
}

int TListView::ItemAt(TPoint p) const {
  // Linear scan over the same rectangles painting uses; the right and bottom edges lie outside.
  for (int i = 0; i < Count(); ++i) {
    const TRect r = ItemRect(i);
    if (p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom) return i;
  }
  return -1;
}

int TListView::ColumnAt(int x) const {
  int left = 0;
  for (int i = 0; i < ColumnCount(); ++i) {
    if (x >= left && x < left + columns_[i].Width) return i;
    left += columns_[i].Width;
  }
  return -1;
}

// ---- input ----------------------------------------------------------------------------

void TListView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A press focuses the view; then a press on the header reports a column, one on an item
      // selects it, and empty space leaves the selection as it is.
      if (CanFocus() && !Focused()) SetFocus();
      const TPoint p{m.XPos(), m.YPos()};
      if (style_ == vsReport && p.y < HeaderHeight()) {
        const int col = ColumnAt(p.x);
        if (col >= 0 && OnColumnClick) OnColumnClick(this, col);
      } else if (const int i = ItemAt(p); i >= 0) {
        SetItemIndex(i);
      }
      break;
    }
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TListView::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  // Arrow keys step by one index whatever the layout; with nothing selected, Up and Down both land
  // on item 0.
  if (items_.empty()) return;
  const int last = Count() - 1;
  switch (key) {
    case VK_UP:
    case VK_LEFT: SetItemIndex(std::max(0, itemIndex_ - 1)); break;
    case VK_DOWN:
    case VK_RIGHT: SetItemIndex(std::min(last, itemIndex_ + 1)); break;
    case VK_HOME: SetItemIndex(0); break;
    case VK_END: SetItemIndex(last); break;
    default: return;
  }
  // Zeroing the key marks it used; keys not handled returned above with the key kept.
  key = 0;
}

// ---- painting -------------------------------------------------------------------------

static int TListViewBorder(const TListView& v) { return kov::BorderWidth(v.BorderStyle != bsNoneBorder, v.Ctl3D); }

TRect TListView::ClientRect() const { return kov::InsideBorder(width_, height_, TListViewBorder(*this)); }

TPoint TListView::ClientOrigin() const { return kov::MovedInside(TWinControl::ClientOrigin(), TListViewBorder(*this)); }

void TListView::PaintWindow() {
  kov::PaintInsideBorder(Canvas(), width_, height_, BorderStyle != bsNoneBorder, Ctl3D, [this] { PaintClient(); });
}

void TListView::PaintClient() {
  TCanvas* c = Canvas();
  if (!c) return;
  c->Brush.Style = bsSolid;
  c->Brush.Color = Color;
  c->FillRect(ClientRect());
  c->Font = Font;
  const int hh = HeaderHeight();
  if (style_ == vsReport) {
    // With auto-size on, every paint refits the columns before the header is drawn from their
    // widths.
    if (autoSize_)
      for (int i = 0; i < ColumnCount(); ++i) columns_[i].Width = FittedWidth(i);
    int x = 0;
    for (const TListColumn& col : columns_) {
      TRect face{x, 0, x + col.Width, hh};
      kov::DrawButtonFace(*c, face, false);
      c->Brush.Style = bsClear;
      c->TextOut(face.Left + 4, face.Top + 1, col.Caption);
      c->Brush.Style = bsSolid;
      x += col.Width;
    }
  }
  TImageList* images = style_ == vsIcon ? largeImages_ : smallImages_;
  for (int i = 0; i < Count(); ++i) {
    const TRect r = ItemRect(i);
    // Rows lie lower with each index in report and icon styles, so the first row starting below
    // the client area ends the loop; list-style cells stay within the height.
    if (r.Top > ClientHeight()) break;
    const TListItem& item = items_[i];
    // The highlight shows only while focused, unless HideSelection is off.
    const bool selected = i == itemIndex_ && (Focused() || !HideSelection);
    c->Brush.Color = selected ? clHighlight : TextBackground;
    c->Font.Color = selected ? clHighlightText : Font.Color;
    int x = r.Left + 2;
    if (images && item.ImageIndex >= 0) {
      images->Draw(*c, x, r.Top, item.ImageIndex);
      // In icon style the text goes below the image instead of beside it.
      if (style_ != vsIcon) x += images->Width() + 2;
    }
    const int textTop = style_ == vsIcon ? r.Bottom - RowHeight() / 3 : r.Top + 1;
    c->TextOut(x, textTop, item.Caption);
    if (style_ == vsReport) {
      // Sub-item k is drawn in column k+1, starting at the right edge of column 0; sub-items
      // without a column are not drawn.
      int left = columns_.empty() ? 0 : columns_[0].Width;
      for (size_t k = 0; k < item.SubItems.size() && k + 1 < columns_.size(); ++k) {
        c->TextOut(left + 4, r.Top + 1, item.SubItems[k]);
        left += columns_[k + 1].Width;
      }
      if (GridLines) {
        c->Pen.Color = clBtnFace;
        c->MoveTo(0, r.Bottom - 1);
        c->LineTo(r.Right, r.Bottom - 1);
      }
    }
    // Restores the font colour changed for a selected row.
    c->Font.Color = Font.Color;
  }
}
