// The tabbed page control: a row (or rows) of tabs over a frame, one tab
// sheet per tab, and only the active sheet shown. A press on a tab makes its
// sheet active and gives the tabs the focus; Left and Right then turn the
// pages. A single row of tabs wider than the control shows a pair of
// arrows at its end that scroll the row a tab at a time; the row also
// scrolls to show the active tab, however it became active.
#pragma once
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/imagelist.h"

enum TTabPosition { tpTop, tpBottom };
enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

class TPageControl;

class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  std::string ClassName() const override { return "TTabSheet"; }

  TPageControl* PageControl() const { return pageControl_; }
  // Leaves the old page control and joins pc as its last page (pc's child).
  void SetPageControl(TPageControl* pc);
  // The place among the pages, -1 without a page control.
  int PageIndex() const;
  // Moves the page; indexes out of range go to the nearest end.
  void SetPageIndex(int index);
  void SetText(const WideString& t) override;

  int ImageIndex = -1;
  // The caption as written before translation; the language switch makes
  // the caption from it again.
  WideString UntranslatedCaption;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
};

class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  std::string ClassName() const override { return "TPageControl"; }

  int PageCount() const { return static_cast<int>(pages_.size()); }
  // Null out of range.
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const { return active_; }
  // -1 when there is none.
  int ActivePageIndex() const;
  // Shows the sheet of that index and hides the others; an index out of
  // range changes nothing.
  void SetActivePageIndex(int index);

  TTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TTabPosition p);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool on);
  // Multi-line tabs: the rows between the active tab's row and the sheets
  // move to the opposite side of the sheets, so the active row touches them
  // (set before the next Relayout or page change).
  bool ScrollOpposite = false;
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle s);
  // Tab images, by each sheet's ImageIndex (not owned; forgotten when freed).
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);

  // A tab was pressed and its sheet became active.
  TNotifyEvent OnChange;
  // The next (or previous) page, round the ends, as Ctrl+Tab and
  // Ctrl+Shift+Tab give it; the focus inside the page that goes moves to
  // the page control. Fires OnChange.
  void SelectNextPage(bool forward);

  // The area the sheets fill, in client coordinates.
  TRect DisplayRect() const;
  // The rectangle of tab index, empty out of range.
  TRect TabRect(int index) const;
  // The tab under a client point, -1 when none (a tab scrolled out of the
  // row, or under the arrows, is not there).
  int IndexOfTabAt(int x, int y) const;
  // A single row that does not fit: the two arrows at its end, left then
  // right (empty rectangles while the row fits), and the first tab shown.
  bool TabsScroll() const { return scrolls_; }
  TRect ScrollArrowRect(bool right) const;
  int FirstShownTab() const { return firstShown_; }

  // Lays the tabs out in rows and puts every sheet over the display area
  // (done by every change here; call it after the images changed).
  void Relayout();

  void SetBounds(int left, int top, int width, int height) override;
  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
  // Left and Right on the focused tabs turn to the page beside.
  void KeyDown(WORD& key, TShiftState s) override;
  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  int TabHeight() const;
  // The width the tabs of a scrolling row may take, left of the arrows.
  int ScrollRowRight() const;
  // Scrolls the row so the active tab shows whole (as far as it can).
  void ShowActiveTab();
  // A press on an arrow of a scrolling row; true when it was on one.
  bool ArrowPressed(int x, int y);

  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
  TTabPosition tabPosition_ = tpTop;
  bool multiLine_ = false;
  TTabStyle style_ = tsTabs;
  TImageList* images_ = nullptr;
  // Tab rectangles, one per page, and the number of rows they take.
  std::vector<TRect> tabs_;
  int rows_ = 1;
  // Rows moved to the opposite side of the sheets.
  int oppositeRows_ = 0;
  // A single row wider than the control, and its first tab shown.
  bool scrolls_ = false;
  int firstShown_ = 0;
};
