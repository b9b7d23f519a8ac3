// The in-place editor, double-clicks, the right-click colour choice, and
// putting away the control that a CONTROL cell brought over the grid.
#include <algorithm>
#include <string>

#include "objects/grid/zkgrid.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "runtime/screens/figurestate.h"

namespace {

constexpr int32_t kButtonZone = 16;
constexpr char kEditorName[] = "InternalEdit";

// The plain-text editor holds what the system code page can hold.
std::u16string ThroughCodePage(const std::u16string& s) { return AnsiToWide(WideToAnsi(s)); }

// The keys of both editors: Enter, Up and Down close (or open) it, Esc
// first puts back the text it opened with. True when the key was one of them.
template <typename Editor>
bool EditorKey(Editor& e, WORD& key) {
  switch (key) {
    case VK_ESCAPE:
      e.SetText(e.SavedText);
      [[fallthrough]];
    case VK_RETURN:
    case VK_UP:
    case VK_DOWN:
      key = 0;
      e.Grid->ToggleEditor();
      return true;
    default: return false;
  }
}

// The character of an Enter or Esc that closed the editor is dropped.
bool ClosingChar(char16_t& key) {
  if (key != u'\r' && key != 0x1B) return false;
  key = 0;
  return true;
}

}  // namespace

// ---- the editor ----------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TZkGrid* grid) : TEdit(grid), Grid(grid) {
  BorderStyle = bsNoneBorder;
  TabStop = false;
}

void TInplaceEdit::Dispatch(TMessage& m) {
  TEdit::Dispatch(m);
  if (m.Msg == WM_SETFOCUS) SelectAll();
  // The focus left the grid and its children.
  if (m.Msg == WM_KILLFOCUS && static_cast<HWND>(m.WParam) != Grid->Handle() && Grid->EditorShown) Grid->HideEditor();
}

void TInplaceEdit::KeyDown(WORD& key, TShiftState s) {
  if (!EditorKey(*this, key)) TEdit::KeyDown(key, s);
}

void TInplaceEdit::KeyPress(char16_t& key) {
  if (!ClosingChar(key)) TEdit::KeyPress(key);
}

// ---- the wide-text editor ---------------------------------------------------------

TInplaceEditUni::TInplaceEditUni(TZkGrid* grid) : TUniEdit(grid), Grid(grid) {
  TabStop = false;
  Options |= eoKeepTrailingBlanks;
}

std::u16string TInplaceEditUni::CellText() const {
  std::u16string text;
  for (int32_t i = 0; i < Lines().Count(); ++i) {
    if (i > 0) text += u"\r\n";
    text += Lines().Get(i);
  }
  return text;
}

void TInplaceEditUni::CloseDialogs() {
  FindDialog()->DisplayWindow.reset();
  ReplaceDialog()->DisplayWindow.reset();
}

void TInplaceEditUni::KeyDown(WORD& key, TShiftState s) {
  if (!EditorKey(*this, key)) TUniEdit::KeyDown(key, s);
}

void TInplaceEditUni::KeyPress(char16_t& key) {
  if (!ClosingChar(key)) TUniEdit::KeyPress(key);
}

void TInplaceEditUni::WMKillFocus(TMessage& m) {
  TUniEdit::WMKillFocus(m);
  const HWND to = static_cast<HWND>(m.WParam);
  if (FindDialog()->HoldsWindow(to) || ReplaceDialog()->HoldsWindow(to)) return;
  // The focus left the grid and its children.
  if (to != Grid->Handle() && Grid->EditorShown) Grid->HideEditor();
}

void TZkGrid::ShowUniEditor(const std::u16string& initial, const TRect& r) {
  if (!uniEditor_) {
    uniEditor_ = new TInplaceEditUni(this);
    uniEditor_->BorderStyle = bsNoneBorder;
    // Both editors answer to the one name; the second made keeps none.
    if (!FindComponent(kEditorName)) uniEditor_->SetName(kEditorName);
    uniEditor_->Font.SetHeight(Font.Height());
    uniEditor_->FontChanged();
    uniEditor_->SetParent(this);
    uniEditor_->SetFillColor(FillColor);
    uniEditor_->SetLineColor(LineColor);
  }
  uniEditor_->SavedText = GetCell(current_.X, current_.Y);
  uniEditor_->SetText(uniEditor_->SavedText);
  uniEditor_->OpenedText = uniEditor_->CellText();
  uniEditor_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  if (!initial.empty()) uniEditor_->SetText(initial);
  const int32_t last = std::max(0, uniEditor_->Lines().Count() - 1);
  uniEditor_->SetCaretXY(TPoint{uniEditor_->LineDisplayColumns(last), last});
  uniEditor_->Show();
  if (uniEditor_->CanFocus()) uniEditor_->SetFocus();
}

void TZkGrid::ShowEditor(const std::u16string& initial) {
  if (EditorShown) return;
  EditorCol = current_.X;
  EditorRow = current_.Y;
  const TRect c = CellRect(current_.X, current_.Y);
  const TRect r{c.Left + 2, c.Top + 1, c.Right, c.Bottom - 1};
  uniEditorOpen_ = UnicodeEditing;
  if (uniEditorOpen_) {
    ShowUniEditor(initial, r);
    EditorShown = true;
    return;
  }
  const std::u16string text = ThroughCodePage(GetCell(current_.X, current_.Y));
  if (!editor_) {
    editor_ = new TInplaceEdit(this);
    if (!FindComponent(kEditorName)) editor_->SetName(kEditorName);
    editor_->Font = Font;
    editor_->SetParent(this);
    editor_->Color = FillColor;
    editor_->Font.Color = LineColor;
  }
  editor_->SetText(text);
  editor_->SavedText = editor_->Text();
  editor_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  editor_->Show();
  if (editor_->CanFocus()) editor_->SetFocus();
  editor_->SelectAll();
  EditorShown = true;
  if (!initial.empty()) editor_->SetSelText(ThroughCodePage(initial));
}

void TZkGrid::CommitEditor() {
  if (EditorCol == -1 || EditorRow == -1) return;
  if (uniEditorOpen_ ? !uniEditor_ : !editor_) return;
  const std::u16string text = uniEditorOpen_ ? uniEditor_->CellText() : editor_->Text();
  // An editor holding what it opened with changes nothing, even where its
  // text could not take the cell's exactly (the code page of the plain one).
  if (text == (uniEditorOpen_ ? uniEditor_->OpenedText : editor_->SavedText)) return;
  if (text == GetCell(EditorCol, EditorRow)) return;
  CellChanged = true;
  SetCell(EditorCol, EditorRow, text);
}

void TZkGrid::HideEditor() {
  if (!EditorShown) return;
  TWinControl* open = uniEditorOpen_ ? static_cast<TWinControl*>(uniEditor_) : editor_;
  if (open) {
    CommitEditor();
    EditorCol = EditorRow = -1;
    open->Hide();
    if (uniEditorOpen_) uniEditor_->CloseDialogs();
  }
  EditorCol = EditorRow = -1;
  EditorShown = false;
  InvalidateCell(current_.X, current_.Y);
}

void TZkGrid::ToggleEditor() {
  if (DesignMode && (Options & goDesignLock)) return;
  if (!(Options & goEditorLock)) {
    if (EditorShown) HideEditor();
    else ShowEditor(u"");
  }
  if (CanFocus()) SetFocus();
}

void TZkGrid::KeyPress(char16_t& key) {
  if (DesignMode && (Options & goDesignLock)) return;
  if (Options & goEditorLock) {
    TWinControl::KeyPress(key);
    return;
  }
  if (EditorShown) return;
  if (key == u'\r' || key == 0x1B) ShowEditor(u"");
  else if (key >= u' ') ShowEditor(std::u16string(1, key));
}

bool TZkGrid::ImeTextOnGrid(const TMessage& m) {
  // Unicode editing opens the editor with the whole text; otherwise the
  // default hands it on as the code page's characters.
  if (!UnicodeEditing || !(m.LParam & GCS_RESULTSTR)) return false;
  if ((DesignMode && (Options & goDesignLock)) || (Options & goEditorLock) || EditorShown) return false;
  ShowEditor(ImmGetResultString(Handle()));
  return true;
}

void TZkGrid::DoubleClick(int32_t x, int32_t y) {
  if (secondPressOnButton_) {
    secondPressOnButton_ = false;
    if (!DesignMode) PendingDoubleClick = 0;
    return;
  }
  DoubleClicked = true;
  const bool mayEdit = DoubleClickEdit && !EditorShown;
  if (GridCellProc kind = CellKind(current_.X, current_.Y)) {
    const TGridCoord at = CellAt(x, y);
    const TRect cell = CellRect(at.X, at.Y);
    const int32_t zx = cell.Left, zy = cell.Top;
    const int32_t w = ColWidth(current_.X), h = RowHeight(current_.Y);
    if (at.X >= 0 && x >= zx + w - kButtonZone && x < zx + w && y >= zy && y < zy + h) {
      GridCellInfo info = CellInfo(current_.X, current_.Y);
      info.X = zx;
      info.Y = zy;
      info.SpaceBelow = ClientHeight() - zy;
      kind(0, info, kCellClick);
    } else if (!(Options & goEditorLock) && mayEdit) {
      ShowEditor(u"");
    }
  } else if (mayEdit) {
    ShowEditor(u"");
  }
  if (!DesignMode) kov::ForgetDoubleClick();
}

bool TZkGrid::CurrentCellAction() {
  GridCellProc kind = CellKind(current_.X, current_.Y);
  if (!kind) return false;
  const TRect cell = CellRect(current_.X, current_.Y);
  GridCellInfo info = CellInfo(current_.X, current_.Y);
  info.X = cell.Left;
  info.Y = cell.Top;
  info.SpaceBelow = ClientHeight() - cell.Top;
  kind(0, info, kCellClick);
  return true;
}

bool TZkGrid::OnControlButton(int32_t x, int32_t y) const {
  const TGridCoord at = CellAt(x, y);
  if (at.X < fixedCols_ || at.Y < fixedRows_) return false;
  if (CellKind(at.X, at.Y) != ControlCellProc || CellControl(at.X, at.Y).empty()) return false;
  const TRect cell = CellRect(at.X, at.Y);
  return x >= cell.Right - kButtonZone && x < cell.Right && y >= cell.Top && y < cell.Bottom;
}

void TZkGrid::ChooseCellColour() {
  const TGridCoord c = current_;
  if (!HasOwnColour(c.X, c.Y)) return;
  int32_t colour = CellTextColour(GetCell(c.X, c.Y));
  Application->NormalizeTopMosts();
  // The run time's colour dialog, with the custom colours GETPALETTECOLOR shows.
  if (figapi::ChoosePaletteColor(colour, Handle())) {
    Texts->PutWide(StoreIndex(c.X, c.Y), AnsiToWide(std::to_string(colour)));
    CellChanged = true;
    RepaintCell(c.X, c.Y);
    LastChangedRow = c.Y;
    LastChangedCol = c.X;
  }
  Application->RestoreTopMosts();
}

// ---- messages ---------------------------------------------------------------------

void TZkGrid::WMLButtonDblClk(TMessage& m) {
  TWinControl::WMLButtonDblClk(m);
  DoubleClick(m.XPos(), m.YPos());
}

void TZkGrid::WMRButtonDown(TMessage& m) {
  TWinControl::WMRButtonDown(m);
  ChooseCellColour();
}

void TZkGrid::WMSetFocus(TMessage& m) {
  TWinControl::WMSetFocus(m);
  Invalidate();
}

void TZkGrid::WMKillFocus(TMessage& m) {
  TWinControl::WMKillFocus(m);
  // The control brought over a cell takes the focus: the grid, which does
  // not paint meanwhile, keeps what it shows rather than being wiped.
  if (!HostedShown) Invalidate();
  // Not when the focus goes into the editor itself.
  if (EditorShown && !UnicodeEditing && !(editor_ && static_cast<HWND>(m.WParam) == editor_->Handle())) HideEditor();
}

// ---- the hosted control ----------------------------------------------------------

bool TZkGrid::HideHostedControl() {
  if (HostedControl) {
    if (auto* combo = dynamic_cast<TCustomComboBox*>(HostedControl)) combo->SetDroppedDown(false);
    HostedControl->Hide();
    HostedControl->RemoveFreeNotification(this);
    HostedControl = nullptr;
    HostedShown = false;
    if (CanFocus()) SetFocus();
    Repaint();
    return true;
  }
  if (HostedShown) {
    HostedShown = false;
    Repaint();
  }
  return false;
}
