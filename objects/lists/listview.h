// The list-view screen object: a list view in place of its placeholder, in
// icon, list or report style. In report style it is a small table: row 0 is
// the header, item n is row n + 1 (the list operations shift by one), and a
// header click sorts by that column.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/common/objectcontrol.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/listview.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"

// The most items a list view holds: report rows 1 to this many, already
// more than a person reads through (a grid holds tables beyond that). A cell
// or an item beyond is refused with the range error.
inline constexpr int32_t kMaxListViewItems = 1 << 16;
// The most report columns: as many as a screen file can give a list view
// (its caption count is an Int16). A header cell beyond is refused with the
// range error.
inline constexpr int32_t kMaxListViewColumns = INT16_MAX;

class ListView : public Component {
 public:
  ListView() {
    Kind = fkWindow;
    ColWidths.fill(50);
  }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // The operations of a built view; without one they do nothing and give
  // their neutral value. Item numbers are shifted by one in report style
  // (except SetItemImage's).
  // An item beyond kMaxListViewItems throws the range error and is not added.
  void AddItem(const std::string& text);
  void InsertItem(int32_t n, const std::string& text);
  void DeleteItem(int32_t n);
  // The caption of item n; text is left as it was when there is none.
  void GetItemCaption(int32_t n, std::string& text);
  int32_t GetCount();
  int32_t GetSelectedIndex();
  void SetSelectedIndex(int32_t n);
  void ClearItems();
  void AlphaSort();
  void SetReadOnly(bool readOnly);
  void SetColumnsAutoSize(bool on);
  void SetItemImage(int32_t n, int32_t image);
  // Icon style: into the large image list, list style: the small one (made
  // at the bitmap's size when missing); the image goes to the item of the
  // same number. False in the other styles.
  bool AddImage(const TBitmap& bitmap, TColor maskColor);
  // A row beyond kMaxListViewItems throws the range error (std::out_of_range)
  // and changes nothing.
  void SetCell(int32_t row, int32_t col, const std::string& text);
  std::string GetCell(int32_t row, int32_t col);
  // A column at or beyond kMaxListViewColumns throws the range error and
  // changes nothing.
  void SetColumnCaption(int32_t col, const std::string& text);
  std::string GetColumnCaption(int32_t col);
  // What a press on header column c does: the same column again reverses
  // the direction, another keeps it; then the items are sorted.
  void HeaderClick(int32_t c);

  TListView* View() const { return view_.get(); }

  uint8_t ViewPending = 1;
  std::vector<std::string> Captions;
  std::array<uint8_t, 16> ColWidths;
  uint8_t ViewStyle = 0;
  uint8_t GridLines = 0;
  uint8_t AutoRepaint = 1;
  int32_t LastSortColumn = -1;
  // Shared by every list view; true again whenever one is built.
  static bool SortAscending;

 private:
  void Build();
  void RebuildColumns();
  bool Report() const { return view_ && view_->ViewStyle() == vsReport; }

  ObjectControl<TListView> view_{this};
};

extern const ComponentClass kListViewClass;

// The list operations of the run time (ADDSTRING, GETSTRING...) on a list
// view object, set into the figure hooks.
void SetListViewHooks(FigureObjectHooks& hooks);

// Registers "ListView" ("CListV"), "CheckListBox" ("CCheckL") and "Sout" ("Soutline").
void RegisterListObjects();
