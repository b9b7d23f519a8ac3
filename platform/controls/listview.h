// The list view: items with a caption, sub-items and an image, shown as
// icons, a list, or a report of columns with a header. A press on a header
// reports the column (OnColumnClick); sorting is the caller's comparison
// or the captions' alphabetic order.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/stdctrls.h"

class TImageList;

// The platform's style numbers.
enum TViewStyle { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };

struct TListColumn {
  std::u16string Caption;
  int Width = 50;
};

struct TListItem {
  std::u16string Caption;
  std::vector<std::u16string> SubItems;
  int ImageIndex = -1;
};

class TListView : public TWinControl {
 public:
  explicit TListView(TComponent* owner);
  ~TListView() override;
  std::string ClassName() const override { return "TListView"; }

  TViewStyle ViewStyle() const { return style_; }
  void SetViewStyle(TViewStyle s);

  // Columns (report style).
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  // Null out of range.
  TListColumn* Column(int i);
  int AddColumn(const std::u16string& caption, int width = 50);
  void ClearColumns();
  // Sizes column i to its widest text, header included.
  void AutoSizeColumn(int i);
  // While on, every column takes that size whenever the view is drawn.
  bool ColumnsAutoSize() const { return autoSize_; }
  void SetColumnsAutoSize(bool on);

  // Items. Indexes out of range are refused: null, false, nothing done.
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int i);
  int AddItem(const std::u16string& caption);
  // Appends n items without caption (a report's empty rows), repainted once.
  void AddEmptyItems(int n);
  bool InsertItem(int i, const std::u16string& caption);
  bool DeleteItem(int i);
  void ClearItems();

  // The selected (and focused) item, -1 for none; setting -1 clears both.
  int ItemIndex() const { return itemIndex_; }
  bool SetItemIndex(int i);

  // Sorts the items by the comparison (<0: a first), keeping the selection on its item.
  void CustomSort(const std::function<int(const TListItem& a, const TListItem& b)>& compare);
  // By caption, without regard to case.
  void AlphaSort();

  bool GridLines = false;
  bool ReadOnly = false;
  bool RowSelect = false;
  bool HideSelection = true;
  TColor TextBackground = clWindow;
  // Not owned; the view forgets a list that is destroyed.
  TImageList* LargeImages() const { return largeImages_; }
  TImageList* SmallImages() const { return smallImages_; }
  void SetLargeImages(TImageList* images);
  void SetSmallImages(TImageList* images);

  std::function<void(TListView* sender, int column)> OnColumnClick;

  // Pixel width of a text in the view's font.
  int StringWidth(const std::u16string& text) const;
  // Layout in client coordinates: the header height (report style only)
  // and the row of each item; the item under a point, -1 when none.
  int HeaderHeight() const;
  TRect ItemRect(int i) const;
  int ItemAt(TPoint p) const;
  // The report column under an x coordinate, -1 when none.
  int ColumnAt(int x) const;
  // The border, 3-D or flat, around the client area.
  TBorderStyle BorderStyle = bsSingleBorder;
  bool Ctl3D = true;
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  void PaintWindow() override;

 protected:
  void Notification(TComponent* c, TOperation op) override;
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;

 private:
  int RowHeight() const;
  void PaintClient();
  int CellWidth() const;  // icon and list styles
  int FittedWidth(int i) const;
  // Per column, each item's text as last measured for fitting and its
  // width: a paint that fits the columns measures only texts that changed.
  mutable std::vector<std::vector<std::pair<std::u16string, int>>> fitted_;
  mutable TFont fittedFont_;
  void WatchImages(TImageList*& slot, TImageList* images);

  TViewStyle style_ = vsIcon;
  std::vector<TListColumn> columns_;
  std::vector<TListItem> items_;
  int itemIndex_ = -1;
  bool autoSize_ = false;
  TImageList* largeImages_ = nullptr;
  TImageList* smallImages_ = nullptr;
};
