/*
 * Builds the display windows behind the common dialogs: a modal colour picker, a folder browser, a
 * picture-file chooser, and a Find/Replace window that stays open. Each modal Show function starts
 * from Opening's cancel answer, which echoes the request's values, runs its form with ShowModal
 * and copies the choice in only on mrOk. ShowFindWindow instead keeps one TFindForm per dialog in
 * the dialog's DisplayWindow and reuses it on later calls. That form's buttons write the dialog's
 * texts and options and then run its handlers. Button captions go through PlatformCaption, which
 * swaps a fixed set of captions for French ones when the locale variables ask for French.
 */
#include "platform/controls/dialogwindows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/draw/canvas.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"

namespace kov {

// LC_ALL, LC_MESSAGES and LANG are checked in that order, and the first one that is set and
// non-empty decides alone. Its value must start with "fr" followed by its end, '_', '.' or '@':
// "fr_FR.UTF-8" and "fr" match, "fry" does not.
bool FrenchUserInterface() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::strncmp(value, "fr", 2) == 0 && (value[2] == 0 || value[2] == '_' || value[2] == '.' || value[2] == '@');
  }
  return false;
}

WideString PlatformCaption(const WideString& english) {
  static const std::pair<const char16_t*, const char16_t*> kFrench[] = {
      {u"OK", u"OK"},           {u"Cancel", u"Annuler"},        {u"&Yes", u"&Oui"},
      {u"&No", u"&Non"},        {u"Yes", u"Oui"},               {u"No", u"Non"},
      {u"&Abort", u"&Abandonner"}, {u"&Retry", u"&R\u00e9essayer"}, {u"&Ignore", u"&Ignorer"},
      {u"Make New Folder", u"Cr\u00e9er un nouveau dossier"},
      {u"Browse for Folder", u"Rechercher un dossier"}};
  // The environment is read on every call. Captions missing from the table stay in English even
  // under a French locale.
  if (!FrenchUserInterface()) return english;
  for (const auto& [en, fr] : kFrench)
    if (english == en) return fr;
  return english;
}

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kEditHeight = 21;

// Centred on the main form when it shows, else on the screen, as the message box.
void PlaceDialog(TForm* f) {
  // With no Application, or while the main form is hidden, the dialog is centred on the screen.
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  f->Position = main && main->Visible() ? poMainFormCenter : poScreenCenter;
}

template <class T>
T* AddControl(TForm* form, int left, int top, int width, int height, const WideString& text = WideString()) {
  auto* c = new T(form);
  c->SetParent(form);
  c->SetBounds(left, top, width, height);
  if (!text.empty()) c->SetText(text);
  c->TabStop = true;
  // TabOrder is the form's control count less one, read after SetParent, so controls added one
  // after another take successive tab positions.
  c->TabOrder = static_cast<int>(form->WinControls().size()) - 1;
  return c;
}

TButton* AddButton(TForm* form, int left, int top, const WideString& caption, int modalResult = 0) {
  TButton* b = AddControl<TButton>(form, left, top, kButtonWidth, kButtonHeight, PlatformCaption(caption));
  b->ModalResult = modalResult;
  return b;
}

void Label(TCanvas& c, int x, int y, const WideString& text, bool enabled = true) {
  c.Brush.Style = bsClear;
  c.Font.Color = enabled ? clWindowText : clGrayText;
  // Drawn with a clear brush inside a fixed 400 by 40 box, so the label shows over whatever was
  // painted under it.
  TRect r{x, y, x + 400, y + 40};
  c.DrawText(text, r, DT_LEFT | DT_SINGLELINE);
}

// ---- colour -------------------------------------------------------------------

constexpr int kColumns = 8;
constexpr int kRows = 6;
constexpr int kCellWidth = 24;
constexpr int kCellHeight = 20;
constexpr int kGridTop = 26;
constexpr int kCustomSlots = 16;
// From the top of the form: six rows of basic swatches from y 26 to 146, the custom label at 152,
// two rows of custom slots at 170, the Add button at 214 and the entry fields from 245.
constexpr int kCustomLabelTop = kGridTop + kRows * kCellHeight + 6;
constexpr int kCustomTop = kCustomLabelTop + 18;
constexpr int kAddTop = kCustomTop + (kCustomSlots / kColumns) * kCellHeight + 4;
constexpr int kEntryTop = kAddTop + kButtonHeight + kMargin;
constexpr int kEntryLeft = 124;
constexpr int kEntryGap = 26;

// Red goes in the low byte and blue in byte 2, so Rgb(255, 0, 0) is 0x0000FF.
TColor Rgb(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

// A component of the colour entry: a whole number 0..255, or -1.
int ComponentOf(const WideString& text) {
  // Text that is empty or longer than three characters is rejected before parsing, so v cannot
  // overflow. Any non-digit fails, "256" parses but is out of range, and "007" gives 7.
  if (text.empty() || text.size() > 3) return -1;
  int v = 0;
  for (char16_t ch : text) {
    if (ch < u'0' || ch > u'9') return -1;
    v = v * 10 + (ch - u'0');
  }
  return v <= 255 ? v : -1;
}

class TColorForm : public TForm {
 public:
  // custom_ is resized to exactly 16 slots, padding a shorter list with white and cutting a longer
  // one, so every slot index from 0 to 15 is valid.
  TColorForm(TColor start, const std::vector<TColor>& custom) : TForm(nullptr), custom_(custom) {
    SystemDialog = true;
    custom_.resize(kCustomSlots, clWhite);
    BorderStyle = bsDialog;
    Color = clBtnFace;
    SetText(u"Color");
    // The form is 208 pixels wide, eight cells of 24 plus the margins. The OK and Cancel row sits
    // at y 331, under the three entry fields spaced 26 apart, giving a form height of 362.
    const int w = 2 * kMargin + kColumns * kCellWidth;
    const int buttonsTop = kEntryTop + 3 * kEntryGap + kMargin;
    SetBounds(0, 0, w, buttonsTop + kButtonHeight + kMargin);
    const char16_t* names[3] = {u"&Red:", u"&Green:", u"&Blue:"};
    for (int i = 0; i < 3; ++i) {
      names_[i] = names[i];
      edits_[i] = AddControl<TEdit>(this, kEntryLeft, kEntryTop + i * kEntryGap, w - kEntryLeft - kMargin, kEditHeight);
      edits_[i]->SetMaxLength(3);
      // Every edit repaints the form so the preview follows the typed values.
      edits_[i]->OnChange = [this](TObject*) { Invalidate(); };
    }
    TButton* add = AddControl<TButton>(this, kMargin, kAddTop, w - 2 * kMargin, kButtonHeight, u"&Add to Custom Colors");
    add->OnClick = [this](TObject*) { AddCustom(); };
    ok_ = AddButton(this, w - kMargin - 2 * kButtonWidth - 6, buttonsTop, u"OK");
    ok_->Default = true;
    // OK has no ModalResult of its own; Accept sets mrOk only when all three fields are valid, so
    // a bad field keeps the window open.
    ok_->OnClick = [this](TObject*) { Accept(); };
    TButton* cancel = AddButton(this, w - kMargin - kButtonWidth, buttonsTop, u"Cancel", mrCancel);
    cancel->Cancel = true;
    // The start colour goes through ColorToRGB before Set splits its low three bytes into the
    // fields and looks it up in the grid.
    Set(ColorToRGB(start));
    SetActiveControl(edits_[0]);
    PlaceDialog(this);
  }

  TColor Chosen() const { return chosen_; }
  const std::vector<TColor>& Customs() const { return custom_; }

  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    Label(*c, kMargin, kMargin, u"&Basic colors:");
    const std::vector<TColor>& basic = BasicColors();
    // The selected basic cell is framed; among the custom slots the frame marks next_, the slot
    // the next Add fills.
    for (int i = 0; i < static_cast<int>(basic.size()); ++i) Swatch(*c, Cell(i), basic[static_cast<size_t>(i)], i == selected_);
    Label(*c, kMargin, kCustomLabelTop, u"&Custom colors:");
    for (int i = 0; i < kCustomSlots; ++i) Swatch(*c, CustomCell(i), custom_[static_cast<size_t>(i)], i == next_);
    // The colour the entry makes; hatched off while the entry is not a colour.
    const TRect preview{kMargin, kEntryTop, kEntryLeft - 48, kEntryTop + 2 * kEntryGap + kEditHeight};
    c->Pen.Color = clBlack;
    c->Brush.Style = bsSolid;
    TColor now = 0;
    c->Brush.Color = Entry(now) ? now : clBtnFace;
    c->Rectangle(preview.Left, preview.Top, preview.Right, preview.Bottom);
    for (int i = 0; i < 3; ++i) Label(*c, kEntryLeft - 44, kEntryTop + i * kEntryGap + 3, names_[i]);
  }

 protected:
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    TForm::MouseDown(b, s, x, y);
    // The basic grid is checked before the custom slots. A click outside both grids changes
    // nothing beyond TForm's own handling.
    for (int i = 0; i < kColumns * kRows; ++i) {
      const TRect cell = Cell(i);
      if (x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom) {
        Set(BasicColors()[static_cast<size_t>(i)]);
        return;
      }
    }
    for (int i = 0; i < kCustomSlots; ++i) {
      const TRect cell = CustomCell(i);
      if (x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom) {
        // The slot clicked is also where the next added colour goes.
        next_ = i;
        Set(custom_[static_cast<size_t>(i)]);
        return;
      }
    }
  }

  // A double click accepts only when the last Set found its colour in the grid (selected_ is not
  // -1) and the entry currently parses.
  void DblClick() override {
    TForm::DblClick();
    TColor now = 0;
    if (selected_ >= 0 && Entry(now)) Accept();
  }

 private:
  // For example, cell 9 is column 1, row 1: x 32, y 46, 24 wide and 20 high.
  static TRect Cell(int i) {
    const int x = kMargin + (i % kColumns) * kCellWidth, y = kGridTop + (i / kColumns) * kCellHeight;
    return TRect{x, y, x + kCellWidth, y + kCellHeight};
  }
  static TRect CustomCell(int i) {
    const int x = kMargin + (i % kColumns) * kCellWidth, y = kCustomTop + (i / kColumns) * kCellHeight;
    return TRect{x, y, x + kCellWidth, y + kCellHeight};
  }
  // The black frame lies on the cell's edge and the swatch is inset by 3 pixels, so the frame
  // shows as a ring around the swatch.
  static void Swatch(TCanvas& c, const TRect& cell, TColor color, bool selected) {
    if (selected) {
      c.Brush.Style = bsSolid;
      c.Brush.Color = clBlack;
      c.FrameRect(cell);
    }
    c.Pen.Color = clBtnShadow;
    c.Brush.Style = bsSolid;
    c.Brush.Color = color;
    c.Rectangle(cell.Left + 3, cell.Top + 3, cell.Right - 3, cell.Bottom - 3);
  }

  // The colour of the entry goes into the next custom slot.
  void AddCustom() {
    TColor now = 0;
    if (!Entry(now)) return;
    custom_[static_cast<size_t>(next_)] = now;
    // After slot 15 it wraps to 0, so adding past the last slot overwrites from the start.
    next_ = (next_ + 1) % kCustomSlots;
    Invalidate();
  }

  // Shows colour c in the entry (and selects it in the grid when it is there).
  void Set(TColor c) {
    // The low byte is read as red, matching Rgb, so 0x00FF00 shows 0, 255, 0.
    const int parts[3] = {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                          static_cast<int>((c >> 16) & 0xFF)};
    for (int i = 0; i < 3; ++i) edits_[i]->SetText(AnsiToWide(std::to_string(parts[i])));
    const std::vector<TColor>& basic = BasicColors();
    // Only the low 24 bits are compared, so a colour with its high byte set still finds its grid
    // cell.
    const auto at = std::find(basic.begin(), basic.end(), c & 0xFFFFFF);
    selected_ = at == basic.end() ? -1 : static_cast<int>(at - basic.begin());
    Invalidate();
  }

  // The colour the entry gives; false while a field is not 0..255.
  bool Entry(TColor& out, int* bad = nullptr) const {
    int v[3];
    for (int i = 0; i < 3; ++i) {
      v[i] = ComponentOf(edits_[i]->Text());
      if (v[i] < 0) {
        if (bad) *bad = i;
        return false;
      }
    }
    out = Rgb(v[0], v[1], v[2]);
    return true;
  }

  void Accept() {
    int bad = 0;
    // On failure chosen_ keeps its value and the window stays open. Focus moves to the first bad
    // field only while the form is visible.
    if (!Entry(chosen_, &bad)) {
      MessageBox(Handle(), "Enter a whole number from 0 to 255.", "Color", MB_OK | MB_ICONWARNING);
      if (Visible()) {
        edits_[bad]->SetFocus();
        edits_[bad]->SelectAll();
      }
      return;
    }
    ModalResult = mrOk;
  }

  TEdit* edits_[3] = {};
  WideString names_[3];
  TButton* ok_ = nullptr;
  int selected_ = -1;
  TColor chosen_ = 0;
  std::vector<TColor> custom_;
  int next_ = 0;
};

// ---- folder -------------------------------------------------------------------

constexpr int kFolderWidth = 340;
constexpr int kListHeight = 190;
constexpr int kMakeFolderWidth = 110;
const WideString kUp = u"..";
const WideString kMakeFolder = u"Make New Folder";
constexpr int kMakeFolderFrenchWidth = 150;

// A folder is a root when its parent is empty or, with a trailing delimiter on both, equals the
// folder itself. Both the ".." entry and the constructor's climb stop at a root.
bool IsRoot(const std::string& folder) {
  const std::string up = ExtractFileDir(ExcludeTrailingPathDelimiter(folder));
  return up.empty() || IncludeTrailingPathDelimiter(up) == IncludeTrailingPathDelimiter(folder);
}

class TFolderForm : public TForm {
 public:
  TFolderForm(const std::string& caption, const std::string& start) : TForm(nullptr) {
    SystemDialog = true;
    BorderStyle = bsDialog;
    Color = clBtnFace;
    // The caller's title is the window's; without one, the system's.
    SetText(caption.empty() ? PlatformCaption(u"Browse for Folder") : AnsiToWide(caption));
    const int inner = kFolderWidth - 2 * kMargin;
    const int top = kMargin;
    path_ = AddControl<TEdit>(this, kMargin, top, inner, kEditHeight);
    list_ = AddControl<TListBox>(this, kMargin, top + kEditHeight + 6, inner, kListHeight);
    list_->OnClick = [this](TObject*) { Choose(list_->ItemIndex()); };
    list_->OnDblClick = [this](TObject*) { Open(list_->ItemIndex()); };
    // From the keyboard: Right opens the folder, Left and Backspace go up.
    list_->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
      if (key == VK_RIGHT) Open(list_->ItemIndex());
      else if ((key == VK_LEFT || key == VK_BACK) && list_->Items.Count() > 0 && list_->Items.Strings(0) == kUp) Open(0);
      else return;
      // A key the list handles is zeroed; any other key returns first and is left as it came.
      key = 0;
    };
    const int buttonsTop = list_->Top() + kListHeight + kMargin;
    // Under a French interface the button is wider, to fit the longer translated caption.
    TButton* make = AddControl<TButton>(this, kMargin, buttonsTop,
                                        FrenchUserInterface() ? kMakeFolderFrenchWidth : kMakeFolderWidth,
                                        kButtonHeight, PlatformCaption(kMakeFolder));
    make->OnClick = [this](TObject*) { MakeFolder(); };
    TButton* ok = AddButton(this, kFolderWidth - kMargin - 2 * kButtonWidth - 6, buttonsTop, u"OK");
    ok->Default = true;
    ok->OnClick = [this](TObject*) { Accept(); };
    TButton* cancel = AddButton(this, kFolderWidth - kMargin - kButtonWidth, buttonsTop, u"Cancel", mrCancel);
    cancel->Cancel = true;
    SetBounds(0, 0, kFolderWidth, buttonsTop + kButtonHeight + kMargin);
    // An empty start opens the current directory. A missing start climbs parent by parent until a
    // folder exists or a root is reached, and if even that is missing the current directory is
    // used. For example, "/data/a/b" with only "/data" on disk lists "/data".
    std::string folder = start.empty() ? GetCurrentDir() : ExpandFileName(start);
    // Up to the nearest folder that is there.
    while (!DirectoryExists(folder) && !IsRoot(folder)) folder = ExtractFileDir(ExcludeTrailingPathDelimiter(folder));
    if (!DirectoryExists(folder)) folder = GetCurrentDir();
    List(folder);
    SetActiveControl(list_);
    PlaceDialog(this);
  }

  std::string Chosen() const { return chosen_; }
  const std::string& Folder() const { return folder_; }

 private:
  // An index outside the list gives the listed folder itself, ".." gives its parent, and any other
  // entry is the folder joined with the name.
  std::string PathOf(int i) const {
    if (!list_->Items.InRange(i)) return folder_;
    const WideString name = list_->Items.Strings(i);
    if (name == kUp) return ExtractFileDir(ExcludeTrailingPathDelimiter(folder_));
    return IncludeTrailingPathDelimiter(folder_) + WideToAnsi(name);
  }

  // Lists the folders inside folder.
  void List(const std::string& folder) {
    folder_ = folder;
    list_->Items.Clear();
    // When there is a "..", it is always entry 0; the Left and Backspace keys rely on that
    // position.
    if (!IsRoot(folder)) list_->Items.Add(kUp);
    std::vector<std::string> names;
    TSearchRec sr;
    // Only folders are kept, and the search's own "." and ".." are skipped, so the list's ".." is
    // the only way up. Names appear in search order.
    if (FindFirst(IncludeTrailingPathDelimiter(folder) + "*.*", faDirectory, sr) == 0) {
      do {
        if ((sr.Attr & faDirectory) && sr.Name != "." && sr.Name != "..") names.push_back(sr.Name);
      } while (FindNext(sr) == 0);
    }
    // FindClose runs whether FindFirst succeeded or not.
    FindClose(sr);
    for (const std::string& n : names) list_->Items.Add(AnsiToWide(n));
    path_->SetText(AnsiToWide(folder));
    Invalidate();
  }

  void Choose(int i) {
    if (list_->Items.InRange(i)) path_->SetText(AnsiToWide(PathOf(i)));
  }

  void Open(int i) {
    if (!list_->Items.InRange(i)) return;
    const std::string target = PathOf(i);
    if (DirectoryExists(target)) List(target);
  }

  // Makes the folder the path field names when it is not there (with the
  // folders above it), else a "New Folder" inside it; then shows it chosen.
  void MakeFolder() {
    const std::string typed = WideToAnsi(path_->Text());
    std::string target = ExcludeTrailingPathDelimiter(typed.empty() ? folder_ : ExpandFileName(typed));
    if (DirectoryExists(target)) {
      const std::string base = IncludeTrailingPathDelimiter(target) + "New Folder";
      target = base;
      // For example, if "/tmp" exists then "/tmp/New Folder" is tried, then "/tmp/New Folder (2)",
      // "(3)" and so on until no folder or file has that name.
      for (int n = 2; DirectoryExists(target) || FileExists(target); ++n) target = base + " (" + std::to_string(n) + ")";
    }
    if (!ForceDirectories(target)) {
      MessageBox(Handle(), "The folder \"" + target + "\" cannot be made.", WideToAnsi(Text()), MB_OK | MB_ICONWARNING);
      return;
    }
    // The list then shows the new folder's parent with the new folder selected, and the path field
    // names it.
    List(ExtractFileDir(target));
    list_->SetItemIndex(list_->Items.IndexOf(AnsiToWide(ExtractFileName(target))));
    path_->SetText(AnsiToWide(target));
  }

  void Accept() {
    const std::string typed = WideToAnsi(path_->Text());
    // An empty path field accepts the folder being listed.
    const std::string full = typed.empty() ? folder_ : ExpandFileName(typed);
    if (!DirectoryExists(full)) {
      MessageBox(Handle(), "The folder \"" + typed + "\" does not exist.", WideToAnsi(Text()), MB_OK | MB_ICONWARNING);
      if (Visible()) {
        path_->SetFocus();
        path_->SelectAll();
      }
      return;
    }
    // As the folder is spelt on the disk.
    const std::string host = HostPath(full);
    // When HostPath gives an empty string, the expanded path is kept as typed.
    chosen_ = host.empty() ? full : SystemPath(host);
    ModalResult = mrOk;
  }

  TEdit* path_ = nullptr;
  TListBox* list_ = nullptr;
  std::string folder_, chosen_;
};

// ---- picture files ----------------------------------------------------------------

class TPictureForm : public TForm {
 public:
  TPictureForm(const DialogRequest& r) : TForm(nullptr) {
    SystemDialog = true;
    BorderStyle = bsDialog;
    Color = clBtnFace;
    SetText(r.caption.empty() ? u"Open" : AnsiToWide(r.caption));
    const int inner = kFolderWidth - 2 * kMargin;
    list_ = AddControl<TListBox>(this, kMargin, kMargin, inner, kListHeight);
    list_->OnClick = [this](TObject*) { Choose(); };
    list_->OnDblClick = [this](TObject*) { Accept(); };
    name_ = AddControl<TEdit>(this, kMargin, kMargin + kListHeight + 6, inner, kEditHeight);
    const int buttonsTop = name_->Top() + kEditHeight + kMargin;
    TButton* ok = AddButton(this, kFolderWidth - kMargin - 2 * kButtonWidth - 6, buttonsTop, u"OK");
    ok->Default = true;
    ok->OnClick = [this](TObject*) { Accept(); };
    TButton* cancel = AddButton(this, kFolderWidth - kMargin - kButtonWidth, buttonsTop, u"Cancel", mrCancel);
    cancel->Cancel = true;
    SetBounds(0, 0, kFolderWidth, buttonsTop + kButtonHeight + kMargin);
    // An empty or missing initial folder falls back to the current directory.
    folder_ = r.folder.empty() || !DirectoryExists(r.folder) ? GetCurrentDir() : ExpandFileName(r.folder);
    List(Patterns(r.text));
    // Only the file-name part of the starting value is used. It preselects the list entry that
    // matches it without regard to case, and if several match the last one wins.
    const std::string start = ExtractFileName(r.value);
    name_->SetText(AnsiToWide(start));
    for (int i = 0; i < list_->Items.Count(); ++i)
      if (AnsiSameText(WideToAnsi(list_->Items.Strings(i)), start)) list_->SetItemIndex(i);
    SetActiveControl(list_);
    PlaceDialog(this);
  }

  const std::string& Chosen() const { return chosen_; }

 private:
  // The patterns of every "text|patterns" pair; every file without any.
  static std::vector<std::string> Patterns(const std::string& filter) {
    std::vector<std::string> out;
    size_t at = 0;
    // Fields alternate between text and patterns; each odd field is a pattern list split at ';'
    // with empty pieces dropped. "Pictures|*.bmp;*.png|All|*.*" gives *.bmp, *.png and *.*. The
    // loop steps once past the last '|' so that a final field with no trailing bar is still read.
    for (int field = 0; at <= filter.size(); ++field) {
      const size_t bar = std::min(filter.find('|', at), filter.size());
      if (field % 2 == 1) {
        const std::string list = filter.substr(at, bar - at);
        for (size_t p = 0; p <= list.size();) {
          const size_t semi = std::min(list.find(';', p), list.size());
          if (semi > p) out.push_back(list.substr(p, semi - p));
          p = semi + 1;
        }
      }
      at = bar + 1;
    }
    if (out.empty()) out.push_back("*.*");
    return out;
  }

  void List(const std::vector<std::string>& patterns) {
    std::vector<std::string> names;
    TSearchRec sr;
    // Every entry is searched and matched against the masks here, skipping folders; a file that
    // matches several patterns is listed once.
    if (FindFirst(IncludeTrailingPathDelimiter(folder_) + "*.*", faAnyFile, sr) == 0) {
      do {
        if (sr.Attr & faDirectory) continue;
        for (const std::string& p : patterns)
          if (MatchesMask(sr.Name, p)) {
            names.push_back(sr.Name);
            break;
          }
      } while (FindNext(sr) == 0);
    }
    FindClose(sr);
    // Names are sorted without regard to case.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    for (const std::string& n : names) list_->Items.Add(AnsiToWide(n));
  }

  void Choose() {
    if (list_->Items.InRange(list_->ItemIndex())) name_->SetText(list_->Items.Strings(list_->ItemIndex()));
  }

  void Accept() {
    // A list selection overrides whatever was typed in the name field.
    Choose();
    const std::string typed = WideToAnsi(name_->Text());
    if (typed.empty()) return;
    // A name containing a slash or backslash is taken as a path of its own; a bare name is joined
    // to the listed folder. An empty name does nothing and the window stays open.
    const bool whole = typed.find_first_of("/\\") != std::string::npos;
    const std::string full = ExpandFileName(whole ? typed : IncludeTrailingPathDelimiter(folder_) + typed);
    if (!FileExists(full)) {
      MessageBox(Handle(), "The file \"" + typed + "\" does not exist.", WideToAnsi(Text()), MB_OK | MB_ICONWARNING);
      return;
    }
    chosen_ = full;
    ModalResult = mrOk;
  }

  TListBox* list_ = nullptr;
  TEdit* name_ = nullptr;
  std::string folder_, chosen_;
};

// ---- Find and Replace -------------------------------------------------------------

constexpr int kFindWidth = 360;
constexpr int kFieldLeft = 86;
constexpr int kFieldWidth = 172;
constexpr int kButtonLeft = kFindWidth - kMargin - kButtonWidth;

class TFindForm : public TForm {
 public:
  // dialog_ is not owned here. ShowFindWindow's deleter calls Forget before the form goes, so
  // later button presses reach Raise with a null dialog and do nothing.
  TFindForm(TFindDialog* dialog, bool replace) : TForm(nullptr), dialog_(dialog), replace_(replace) {
    SystemDialog = true;
    BorderStyle = bsDialog;
    Color = clBtnFace;
    SetText(replace ? u"Replace" : u"Find");
    int y = kMargin;
    what_ = AddControl<TEdit>(this, kFieldLeft, y, kFieldWidth, kEditHeight);
    what_->OnChange = [this](TObject*) { Enable(); };
    labels_.push_back({y + 3, u"Fi&nd what:"});
    if (replace) {
      y += kEditHeight + 6;
      with_ = AddControl<TEdit>(this, kFieldLeft, y, kFieldWidth, kEditHeight);
      labels_.push_back({y + 3, u"Re&place with:"});
    }
    y += kEditHeight + 12;
    wholeWord_ = AddControl<TCheckBox>(this, kMargin, y, 160, 17, u"Match &whole word only");
    matchCase_ = AddControl<TCheckBox>(this, kMargin, y + 22, 160, 17, u"Match &case");
    if (!replace) {
      up_ = AddControl<TRadioButton>(this, 184, y + 22, 36, 17, u"&Up");
      down_ = AddControl<TRadioButton>(this, 224, y + 22, 50, 17, u"&Down");
      directionTop_ = y + 3;
    }
    int by = kMargin;
    findNext_ = AddButton(this, kButtonLeft, by, u"&Find Next");
    findNext_->Default = true;
    findNext_->OnClick = [this](TObject*) { Raise(frFindNext); };
    if (replace) {
      replaceOne_ = AddButton(this, kButtonLeft, by += kButtonHeight + 6, u"&Replace");
      replaceOne_->OnClick = [this](TObject*) { Raise(frReplace); };
      replaceAll_ = AddButton(this, kButtonLeft, by += kButtonHeight + 6, u"Replace &All");
      replaceAll_->OnClick = [this](TObject*) { Raise(frReplaceAll); };
    }
    TButton* cancel = AddButton(this, kButtonLeft, by += kButtonHeight + 6, u"Cancel");
    cancel->Cancel = true;
    cancel->OnClick = [this](TObject*) { Close(); };
    // The height is the larger of the button column's bottom and the checkbox row's bottom, plus a
    // margin.
    SetBounds(0, 0, kFindWidth, std::max(by + kButtonHeight, matchCase_->Top() + 17) + kMargin);
    PlaceDialog(this);
  }

  // Takes the dialog's texts and options and comes forward.
  void Open() {
    what_->SetText(AnsiToWide(dialog_->FindText));
    // with_ exists only on a replace form, and ShowFindWindow builds one only when the finder is a
    // TReplaceDialog.
    if (with_) with_->SetText(AnsiToWide(static_cast<TReplaceDialog*>(dialog_)->ReplaceText));
    const UINT o = dialog_->Options;
    matchCase_->SetChecked(o & frMatchCase);
    wholeWord_->SetChecked(o & frWholeWord);
    matchCase_->SetVisible(!(o & frHideMatchCase));
    wholeWord_->SetVisible(!(o & frHideWholeWord));
    matchCase_->SetEnabled(!(o & frDisableMatchCase));
    if (up_) {
      (o & frDown ? down_ : up_)->SetChecked(true);
      const bool shown = !(o & frHideUpDown);
      up_->SetVisible(shown);
      down_->SetVisible(shown);
      up_->SetEnabled(!(o & frDisableUpDown));
      down_->SetEnabled(!(o & frDisableUpDown));
    }
    Enable();
    SetActiveControl(what_);
    what_->SelectAll();
    // The same window is reused, so a later Execute refills its fields and brings it forward
    // instead of opening another.
    if (!Visible()) Show();
    else BringToFront();
    Invalidate();
  }

  void Forget() { dialog_ = nullptr; }

  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    for (const auto& [y, text] : labels_) Label(*c, kMargin, y, text);
    if (up_ && up_->Visible()) {
      Label(*c, 184, directionTop_, u"Direction", up_->Enabled());
    }
  }

 private:
  // A button of the window: the dialog takes what the window shows and its handler runs.
  void Raise(UINT action) {
    // An empty search text does nothing; Enable keeps these buttons disabled in that case.
    if (!dialog_ || what_->Text().empty()) return;
    dialog_->FindText = WideToAnsi(what_->Text());
    if (with_) static_cast<TReplaceDialog*>(dialog_)->ReplaceText = WideToAnsi(with_->Text());
    // The three action bits and the two check bits are cleared and then set from the window; hide
    // and disable flags are kept. Only the find form, which has the radio buttons, changes frDown.
    UINT o = dialog_->Options & ~(frFindNext | frReplace | frReplaceAll | frMatchCase | frWholeWord);
    if (matchCase_->Checked()) o |= frMatchCase;
    if (wholeWord_->Checked()) o |= frWholeWord;
    if (down_) o = down_->Checked() ? (o | frDown) : (o & ~frDown);
    dialog_->Options = o | action;
    if (action == frFindNext) {
      if (dialog_->OnFind) dialog_->OnFind(dialog_);
    } else if (auto* rd = static_cast<TReplaceDialog*>(dialog_); rd->OnReplace) {
      rd->OnReplace(rd);
    }
  }

  // Nothing to look for: the buttons that would look wait for a text.
  void Enable() {
    const bool any = !what_->Text().empty();
    findNext_->SetEnabled(any);
    if (replaceOne_) replaceOne_->SetEnabled(any);
    if (replaceAll_) replaceAll_->SetEnabled(any);
  }

  TFindDialog* dialog_;
  bool replace_;
  TEdit* what_ = nullptr;
  TEdit* with_ = nullptr;
  TCheckBox* wholeWord_ = nullptr;
  TCheckBox* matchCase_ = nullptr;
  TRadioButton* up_ = nullptr;
  TRadioButton* down_ = nullptr;
  int directionTop_ = 0;
  TButton* findNext_ = nullptr;
  TButton* replaceOne_ = nullptr;
  TButton* replaceAll_ = nullptr;
  std::vector<std::pair<int, WideString>> labels_;
};

// The cancel answer each window starts from; it echoes the request's values so a cancelled window
// returns them unchanged.
DialogAnswer Opening(const DialogRequest& r) {
  DialogAnswer a;
  a.button = IDCANCEL;
  a.color = r.color;
  a.value = r.value;
  a.replaceValue = r.replaceValue;
  return a;
}

}  // namespace

const std::vector<TColor>& BasicColors() {
  // As red, green, blue; the grid holds them as colours (blue in the high byte).
  static const std::vector<TColor> colors = [] {
    // Built once, on the first call, as 48 entries in grid order, row by row, each written as
    // 0xRRGGBB.
    const uint32_t rgb[kColumns * kRows] = {
        0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,
        0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,
        0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,
        0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,
        0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
        0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF};
    std::vector<TColor> out;
    for (uint32_t v : rgb) out.push_back(Rgb(static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)));
    return out;
  }();
  return colors;
}

DialogAnswer ShowColorDialogWindow(const DialogRequest& r) {
  DialogAnswer a = Opening(r);
  auto form = std::make_unique<TColorForm>(r.color, r.customColors);
  if (form->ShowModal() == mrOk) {
    a.button = IDOK;
    a.color = form->Chosen();
  }
  // The custom colours are returned even on Cancel, so slots added before cancelling reach
  // TColorDialog.
  a.customColors = form->Customs();
  return a;
}

DialogAnswer ShowFolderDialogWindow(const DialogRequest& r) {
  DialogAnswer a = Opening(r);
  auto form = std::make_unique<TFolderForm>(r.caption, r.value);
  if (form->ShowModal() == mrOk) {
    a.button = IDOK;
    a.value = form->Chosen();
  }
  return a;
}

DialogAnswer ShowPictureDialogWindow(const DialogRequest& r) {
  DialogAnswer a = Opening(r);
  a.button = IDCANCEL;
  auto form = std::make_unique<TPictureForm>(r);
  if (form->ShowModal() == mrOk) {
    a.button = IDOK;
    a.value = form->Chosen();
  }
  return a;
}

}  // namespace kov

bool TFindDialog::HoldsWindow(HWND h) const {
  // Only ShowFindWindow gives the dialog a display window.
  const auto* form = static_cast<const kov::TFindForm*>(DisplayWindow.get());
  if (!form || !h) return false;
  for (const TWinControl* c = FindControl(h); c; c = c->Parent())
    if (c == form) return true;
  return false;
}

namespace kov {

DialogAnswer ShowFindWindow(const DialogRequest& r) {
  DialogAnswer a = Opening(r);
  // With no finder there is no window to show, and the echoed cancel answer is returned.
  if (!r.finder) return a;
  // A Replace request whose finder is not a TReplaceDialog gets the find layout.
  const bool replace = r.kind == DialogKind::Replace && dynamic_cast<TReplaceDialog*>(r.finder);
  // The form is created on the first Execute and reused afterwards through DisplayWindow.
  auto form = std::static_pointer_cast<TFindForm>(r.finder->DisplayWindow);
  if (!form) {
    // The dialog may go from inside its own handler, under the window's
    // button: the window is then hidden at once and freed once the handler
    // has returned.
    form = std::shared_ptr<TFindForm>(new TFindForm(r.finder, replace), [](TFindForm* f) {
      f->Forget();
      f->Hide();
      f->Release();
    });
    // Storing the form in DisplayWindow ties the window's life to the dialog; the local copy ends
    // when this function returns.
    r.finder->DisplayWindow = form;
  }
  form->Open();
  // shown makes Execute return true without reading the rest of the answer.
  a.shown = true;
  return a;
}

}  // namespace kov
