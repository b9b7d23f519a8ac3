/*
 * Puts a TListView in place of the list-view figure, styled from the figure and from the stored
 * ViewStyle, GridLines, Captions and ColWidths. RebuildColumns turns Captions into report columns,
 * or into items in the other styles. The item operations, also reached through the hooks that
 * SetListViewHooks sets, act on the built view, and in report style they shift numbers by one so
 * that row 0 is the header. Save and Load keep the style, the grid flag, the captions and a block
 * of 16 widths in the screen stream, which the designer edits through GetProperty, SetProperty and
 * Choices.
 */
#include "objects/lists/listview.h"

#include <algorithm>
#include <stdexcept>

#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/lists/checklist.h"
#include "objects/lists/sout.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/controls/imagelist.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"

const ComponentClass kListViewClass{"ListView", &NewComponent<ListView>};
bool ListView::SortAscending = true;

void RegisterListObjects() {
  RegisterObjectClass("ListView", "CListV", fkWindow, &kListViewClass);
  RegisterObjectClass("CheckListBox", "CCheckL", fkListBox, &kCheckListBoxClass);
  RegisterObjectClass("Sout", "Soutline", fkWindow, &kSoutClass);
}

namespace {

// Only the first 16 column widths are stored; columns after those get kDefaultWidth.
constexpr size_t kStoredWidths = 16;
constexpr uint8_t kDefaultWidth = 50;

// Any byte other than list or report names icons, matching the style Build falls back to.
const char* StyleName(uint8_t style) {
  switch (style) {
    case vsList: return "VsList";
    case vsReport: return "VsReport";
    default: return "VsIcon";
  }
}

// -1 marks an unknown name, which SetProperty then ignores.
int StyleOf(const std::string& name) {
  if (name == "VsIcon") return vsIcon;
  if (name == "VsList") return vsList;
  if (name == "VsReport") return vsReport;
  return -1;
}

std::u16string Wide(const std::string& s) { return AnsiToWide(s); }

ListView* AsListView(Component* obj) { return dynamic_cast<ListView*>(obj); }

}  // namespace

// ---- building ---------------------------------------------------------------------

void ListView::Cycle() {
  // The build is retried on each cycle until ViewPending clears.
  if (ViewPending) Build();
}

void ListView::Start() {
  Component::Start();
  if (ViewPending) Build();
}

void ListView::VarSearch() {
  Component::VarSearch();
  // Report-style views are enabled after the variable search; other styles are left as they are.
  if (view_ && view_->ViewStyle() == vsReport) view_->SetEnabled(true);
}

void ListView::Build() {
  BuildControl(
      view_, ViewPending,
      [&](TListView& view, TControl& figure) {
        view.SetFillColor(figure.FillColor);
        view.SetObjKind(figure.ObjKind);
        // A style byte beyond the four shows as icons, as the designer names it; the byte is saved as read.
        view.SetViewStyle(ViewStyle <= vsReport ? static_cast<TViewStyle>(ViewStyle) : vsIcon);
        view.Font = figure.Font;
        view.Font.Color = figure.Color;
        view.Color = clWindow;
        view.GridLines = GridLines != 0;
        view.RowSelect = true;
        view.OnColumnClick = [this](TListView*, int col) { HeaderClick(col); };
        if (ViewStyle != vsIcon) view.HideSelection = false;
        view.TextBackground = figure.FillColor;
        PlaceholderBorder(&figure, view.BorderStyle, view.Ctl3D);
      },
      [&](TListView&) {
        // Resetting the sort state means the first header click on any column c sets
        // LastSortColumn to c and sorts ascending. SortAscending is static, so this also resets it
        // for every other list view.
        RebuildColumns();
        LastSortColumn = -1;
        SortAscending = true;
      });
}

void ListView::RebuildColumns() {
  TListView* view = view_.get();
  if (!view) return;
  // Items are cleared along with the columns, so a style change loses any items added at run time.
  view->ClearColumns();
  view->ClearItems();
  const bool report = view->ViewStyle() == vsReport;
  for (size_t i = 0; i < Captions.size(); ++i) {
    if (report) {
      // Caption 3 takes ColWidths[3]; caption 20 takes the default width of 50.
      view->AddColumn(Wide(Captions[i]), i < kStoredWidths ? ColWidths[i] : kDefaultWidth);
    } else {
      view->AddItem(Wide(Captions[i]));
    }
  }
}

// ---- operations -------------------------------------------------------------------

namespace {

// An item more than a list view holds: refused, as a cell beyond it is.
void CheckRoomForAnItem(const TListView& view) {
  // At 65536 items one more is refused, with the message naming item count 65537.
  if (view.Count() >= kMaxListViewItems)
    throw std::out_of_range("Item count " + std::to_string(view.Count() + 1) + " out of range (0.." +
                            std::to_string(kMaxListViewItems) + ")");
}

}  // namespace

void ListView::AddItem(const std::string& text) {
  if (!view_) return;
  CheckRoomForAnItem(*view_.get());
  view_->AddItem(Wide(text));
}

void ListView::InsertItem(int32_t n, const std::string& text) {
  TListView* view = view_.get();
  // In report style n is a row: row 0 is the header and is refused, and row n becomes item n - 1.
  if (!view || n < 0 || (Report() && n == 0)) return;
  if (Report()) --n;
  // An empty view appends whatever n is; otherwise n must name an existing item, which the new one
  // goes before.
  if (view->Count() != 0 && n >= view->Count()) return;
  CheckRoomForAnItem(*view);
  if (view->Count() == 0) {
    view->AddItem(Wide(text));
  } else {
    view->InsertItem(n, Wide(text));
  }
}

void ListView::DeleteItem(int32_t n) {
  // Row n of a report is item n - 1; the number goes on to the view without a range check.
  if (view_) view_->DeleteItem(Report() ? n - 1 : n);
}

void ListView::GetItemCaption(int32_t n, std::string& text) {
  if (!view_) return;
  if (const TListItem* item = view_->Item(Report() ? n - 1 : n)) text = WideToAnsi(item->Caption);
}

int32_t ListView::GetCount() { return view_ ? view_->Count() : 0; }

int32_t ListView::GetSelectedIndex() {
  if (!view_ || view_->Count() == 0 || view_->ItemIndex() < 0) return -1;
  // Report style gives row numbers, so a selected first item reads as 1.
  return view_->ItemIndex() + (Report() ? 1 : 0);
}

void ListView::SetSelectedIndex(int32_t n) {
  TListView* view = view_.get();
  if (!view) return;
  if (Report()) --n;
  // After the shift, -1 is let through to the view (0 in report style), as is any existing item.
  if (n < -1 || n >= view->Count() || view->Count() == 0) return;
  view->SetItemIndex(n);
}

void ListView::ClearItems() {
  if (view_) view_->ClearItems();
}

void ListView::AlphaSort() {
  if (view_) view_->AlphaSort();
}

void ListView::SetReadOnly(bool readOnly) {
  if (view_) view_->ReadOnly = readOnly;
}

void ListView::SetColumnsAutoSize(bool on) {
  if (view_) view_->SetColumnsAutoSize(on);
}

// The item number is not shifted here, even in report style.
void ListView::SetItemImage(int32_t n, int32_t image) {
  if (!view_) return;
  if (TListItem* item = view_->Item(n)) {
    item->ImageIndex = image;
    view_->Invalidate();
  }
}

bool ListView::AddImage(const TBitmap& bitmap, TColor maskColor) {
  TListView* view = view_.get();
  if (!view || bitmap.Empty()) return false;
  const TViewStyle style = view->ViewStyle();
  // Only the icon and list styles take images: the large list and the small list.
  if (style != vsIcon && style != vsList) return false;
  TImageList* images = style == vsIcon ? view->LargeImages() : view->SmallImages();
  if (!images) {
    // A missing image list is made at the size of the first bitmap added.
    images = new TImageList(view, bitmap.Width(), bitmap.Height());
    if (style == vsIcon) view->SetLargeImages(images);
    else view->SetSmallImages(images);
  }
  const int index = images->AddMasked(bitmap, maskColor);
  if (index < 0) return false;
  // The new image's index also picks the item, so the k-th image added goes to item k.
  SetItemImage(index, index);
  return true;
}

void ListView::SetColumnCaption(int32_t col, const std::string& text) {
  TListView* view = view_.get();
  if (!view || col < 0) return;
  if (col >= kMaxListViewColumns)
    throw std::out_of_range("Column index " + std::to_string(col) + " out of range (0.." +
                            std::to_string(kMaxListViewColumns - 1) + ")");
  while (view->ColumnCount() <= col) view->AddColumn(u"");
  TListColumn* column = view->Column(col);
  column->Caption = Wide(text);
  // The width fits the text plus "WW" as a margin; empty text keeps the old width.
  if (!text.empty()) column->Width = view->StringWidth(Wide(text + "WW"));
  view->Invalidate();
}

std::string ListView::GetColumnCaption(int32_t col) {
  const TListColumn* column = view_ ? view_->Column(col) : nullptr;
  return column ? WideToAnsi(column->Caption) : std::string();
}

void ListView::SetCell(int32_t row, int32_t col, const std::string& text) {
  TListView* view = view_.get();
  // Report() also ensures a built view, which is why view is used unchecked below.
  if (!Report()) return;
  if (row == 0) {
    SetColumnCaption(col, text);
    return;
  }
  // The column must already exist; only the header row (row 0) can add columns.
  if (row < 0 || col < 0 || col >= view->ColumnCount()) return;
  if (row > kMaxListViewItems)
    throw std::out_of_range("Row index " + std::to_string(row) + " out of range (0.." +
                            std::to_string(kMaxListViewItems) + ")");
  // Missing rows are created empty: with 2 items, row 5 adds 3 so that item 4 exists.
  view->AddEmptyItems(row - view->Count());
  TListItem* item = view->Item(row - 1);
  bool added = false;
  // Sub-item c - 1 holds column c, so the sub-items are padded up to col. Column 0 is the caption
  // and needs none.
  while (col >= 1 && static_cast<int>(item->SubItems.size()) < col) {
    item->SubItems.emplace_back();
    added = true;
  }
  if (col == 0) item->Caption = Wide(text);
  else item->SubItems[col - 1] = Wide(text);
  // A repaint is asked for only when padding was added and AutoRepaint is set.
  if (added && AutoRepaint) view->Invalidate();
}

std::string ListView::GetCell(int32_t row, int32_t col) {
  TListView* view = view_.get();
  if (!Report()) return std::string();
  if (row == 0) return GetColumnCaption(col);
  // Mirrors SetCell, but gives an empty string for any cell that does not exist instead of
  // creating it.
  if (row < 0 || col < 0 || col >= view->ColumnCount()) return std::string();
  const TListItem* item = view->Item(row - 1);
  if (!item) return std::string();
  if (col == 0) return WideToAnsi(item->Caption);
  return col - 1 < static_cast<int>(item->SubItems.size()) ? WideToAnsi(item->SubItems[col - 1]) : std::string();
}

void ListView::HeaderClick(int32_t c) {
  // The sort state changes even when there is no view. Clicking column 2 twice first sorts it in
  // the current direction, then in the other one.
  if (c == LastSortColumn) SortAscending = !SortAscending;
  else LastSortColumn = c;
  if (!view_) return;
  const bool ascending = SortAscending;
  auto key = [c](const TListItem& item) {
    if (c == 0) return WideToAnsi(item.Caption);
    return c - 1 < static_cast<int>(item.SubItems.size()) ? WideToAnsi(item.SubItems[c - 1]) : std::string();
  };
  view_->CustomSort([&](const TListItem& a, const TListItem& b) {
    // Text is compared without regard to case; descending order negates the result.
    const int r = AnsiCompareText(key(a), key(b));
    return ascending ? r : -r;
  });
}

// ---- object data ------------------------------------------------------------------

void ListView::Save(ScreenStream& stream) {
  if (Report()) {
    const size_t n = std::min(Captions.size(), kStoredWidths);
    // Report-style widths are read back from the view before saving, so widths set by the user are
    // kept, each cast to a byte.
    for (size_t i = 0; i < n; ++i)
      if (const TListColumn* col = view_->Column(static_cast<int>(i))) ColWidths[i] = static_cast<uint8_t>(col->Width);
  }
  stream.WriteByte(ViewStyle);
  stream.WriteByte(GridLines);
  // The count is capped at INT16_MAX, as is the loop below, because Load reads it as an Int16.
  stream.WriteInt16(static_cast<int16_t>(std::min<size_t>(Captions.size(), INT16_MAX)));
  for (size_t i = 0; i < Captions.size() && i < INT16_MAX; ++i) WriteObjString(stream, Captions[i]);
  // The fixed block of 16 widths always follows the captions, whatever their number.
  stream.Write(ColWidths.data(), static_cast<int32_t>(ColWidths.size()));
}

void ListView::Load(ScreenStream& stream) {
  // Fields are read in Save's order into locals and assigned only once the whole record is read. A
  // negative count gives no captions.
  const uint8_t style = stream.ReadByte();
  const uint8_t gridLines = stream.ReadByte();
  const int16_t n = stream.ReadInt16();
  std::vector<std::string> captions;
  for (int i = 0; i < n; ++i) {
    std::string text;
    ReadObjString(stream, text);
    // At run time, captions are translated and cut to 255 characters; in the designer they are
    // kept as stored.
    if (!DesignMode) text = WideToAnsi(TranslateText(AnsiToWide(text))).substr(0, 255);
    captions.push_back(std::move(text));
  }
  std::array<uint8_t, kStoredWidths> widths;
  stream.ReadBuffer(widths.data(), static_cast<int32_t>(widths.size()));
  ViewStyle = style;
  GridLines = gridLines;
  Captions = std::move(captions);
  ColWidths = widths;
  Component::Load(stream);
}

// ---- designer ---------------------------------------------------------------------

void ListView::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                           int32_t valueMax) {
  std::string c, v;
  switch (index) {
    case 1: c = "ViewStyle", v = StyleName(ViewStyle); break;
    case 2: c = "Columns...", v = std::to_string(Captions.size()); break;
    case 3: c = "GridLines", v = GridLines ? "On" : "Off"; break;
    // Any other index clears the caption and leaves the value as it was.
    default: caption.clear(); return;
  }
  PutDesignerText(caption, c, captionMax);
  PutDesignerText(value, v, valueMax);
}

void ListView::SetProperty(int32_t index, const std::string& value) {
  TListView* view = view_.get();
  switch (index) {
    case 1: {
      const int style = StyleOf(value);
      if (style < 0) break;
      ViewStyle = static_cast<uint8_t>(style);
      // The view is compared with the new style and rebuilt only when it changes.
      if (view && view->ViewStyle() != style) {
        view->SetViewStyle(static_cast<TViewStyle>(style));
        RebuildColumns();
      }
      break;
    }
    case 3:
      // Any value other than "On" turns the grid off.
      GridLines = value == "On";
      if (view) view->GridLines = GridLines != 0, view->Invalidate();
      break;
    case 202: {
      // Captions are written one per line to "Contenu" in the program folder and edited there by
      // the modal screen "Contout". The file is then read back, each line becoming a caption cut
      // to 255 characters. If it cannot be read, the captions stay as they were.
      const std::string exchange = runtime::ProgramFolder + "/Contenu";
      std::string lines;
      for (const std::string& c : Captions) lines += c + "\r\n";
      SaveFileAtomic(exchange, lines);
      NormalizeTopMosts();
      DisplayScreenModal("Contout");
      RestoreTopMosts();
      if (std::string data; LoadFileBytes(exchange, data)) {
        Captions.clear();
        size_t pos = 0;
        // A final CR LF adds no empty caption: after it, pos equals the size and the loop stops.
        while (pos < data.size()) {
          size_t end = data.find('\n', pos);
          if (end == std::string::npos) end = data.size();
          std::string line = data.substr(pos, end - pos);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          Captions.push_back(line.substr(0, 255));
          pos = end + 1;
        }
      }
      RebuildColumns();
      break;
    }
    case 507:
      // Property 507 makes the text background the fill colour currently set through figapi.
      if (view) view->TextBackground = static_cast<TColor>(figapi::GetFillColor()), view->Invalidate();
      break;
    default: break;
  }
}

// The values after each "##n" marker are those SetProperty accepts for property n: style names for
// 1, "On" and "Off" for 3.
void ListView::Choices() { SetChoiceList({"##1", "VsIcon", "VsList", "VsReport", "##2", "##3", "On", "Off"}); }

// ---- run-time list hooks ------------------------------------------------------------

void SetListViewHooks(FigureObjectHooks& hooks) {
  hooks.IsListView = [](Component* obj) { return AsListView(obj) != nullptr; };
  // Every hook other than IsListView uses AsListView's result without a null check, so obj must be
  // a ListView.
  hooks.ListAdd = [](Component* obj, const std::string& text) { AsListView(obj)->AddItem(text); };
  hooks.ListInsert = [](Component* obj, const std::string& text, int32_t index) {
    AsListView(obj)->InsertItem(index, text);
  };
  hooks.ListClear = [](Component* obj) { AsListView(obj)->ClearItems(); };
  hooks.ListDelete = [](Component* obj, int32_t index) { AsListView(obj)->DeleteItem(index); };
  hooks.ListCount = [](Component* obj) { return AsListView(obj)->GetCount(); };
  hooks.ListItem = [](Component* obj, int32_t index) {
    // Text starts empty, so a missing item reads as an empty string.
    std::string text;
    AsListView(obj)->GetItemCaption(index, text);
    return text;
  };
  hooks.ListSelIndex = [](Component* obj) { return AsListView(obj)->GetSelectedIndex(); };
  hooks.ListSetSelIndex = [](Component* obj, int32_t index) { AsListView(obj)->SetSelectedIndex(index); };
  hooks.ListSetReadOnly = [](Component* obj, bool readOnly) { AsListView(obj)->SetReadOnly(readOnly); };
}
