// TZkGrid: the system's own grid control. Wide-text cells with their own
// background and text colours, and three cell kinds (a colour swatch, a
// bitmap, a button that brings another control of the screen over the cell).
//
// Every cell store is one sparse list indexed by col + row * ColCount, with
// the column count at the time of access: changing ColCount does not move
// stored cells, they are read under new coordinates.
//
// Files: zkgrid.cpp (construction, stores, cells, colours, extents, moves),
// gridlayout.cpp (layout values, setters, view, scroll bars),
// gridkeys.cpp (messages: keys, scroll messages, resizing),
// gridcells.cpp (the cell kinds), gridediting.cpp (editor and hosted control),
// gridpaint.cpp (painting), gridmouse.cpp (selecting, sizing, moving),
// gridprint.cpp (printing); gridapi.h (the current-grid operations),
// tcgrille.h (the grid screen object).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/uniedit/uniedit.h"
#include "platform/controls/controls.h"
#include "platform/controls/stdctrls.h"
#include "runtime/figures/sparselist.h"

// The most rows or columns a grid holds: as many as one extents array can.
inline constexpr int32_t kMaxGridCount = 1 << 28;
// The widest column and highest row a script may set: far beyond any
// screen, and small enough that a row of cells sums without overflow.
inline constexpr int32_t kMaxGridExtent = 65535;

// Counts, indexes and extents beyond these limits give the operation's
// range error (std::out_of_range) before anything changes; what names the
// value in the message ("Row count", "Column width"...).
void CheckGridCount(int32_t n, const char* what);
void CheckGridIndex(int32_t i, const char* what, int32_t last = kMaxGridCount - 1);
void CheckGridExtent(int32_t e, const char* what);

class TPrinter;
class TZkGrid;

struct TGridCoord {
  int32_t X = 0, Y = 0;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// What a cell kind is called with: eleven 32-bit words.
struct GridCellInfo {
  int32_t Left, Top, Right, Bottom;  // cell rectangle (drawing only)
  int32_t Col, Row;
  TZkGrid* Grid;
  int32_t StoreIndex;
  int32_t X, Y;        // click: the client position of the cell's left top corner
  int32_t SpaceBelow;  // click: client height minus the cell's top
};
static_assert(sizeof(GridCellInfo) == 44, "eleven 32-bit words");

constexpr uint8_t kCellDraw = 1;
constexpr uint8_t kCellClick = 2;
// A cell kind: dc is 0 for a click.
using GridCellProc = void (*)(HDC dc, GridCellInfo info, uint8_t action);

// The kind a keyword names ("COLOR", "BITMAP", "CONTROL", any letter case);
// nullptr for any other word.
GridCellProc GridCellKindFromKeyword(std::string_view keyword);
void ColorCellProc(HDC dc, GridCellInfo info, uint8_t action);
void BitmapCellProc(HDC dc, GridCellInfo info, uint8_t action);
void ControlCellProc(HDC dc, GridCellInfo info, uint8_t action);
// A colour cell's text read as a number: the leading integer, decimal or
// hexadecimal after "$", "x" or "0x"; 0 when there is none.
int32_t CellTextColour(std::u16string_view text);

// A cell's text as the grid draws it on one line: a tab or another control
// character is a space, as in the cell's editor.
std::u16string ShownCellText(std::u16string text);

// Option bits.
constexpr uint32_t goFixedVertLine = 0x1;
constexpr uint32_t goFixedHorzLine = 0x2;
constexpr uint32_t goHorzLine = 0x4;
constexpr uint32_t goVertLine = 0x8;
constexpr uint32_t goRangeSelect = 0x10;
constexpr uint32_t goDrawFocusSelected = 0x20;
constexpr uint32_t goRowSizing = 0x40;
constexpr uint32_t goColSizing = 0x80;
constexpr uint32_t goRowMoving = 0x100;
constexpr uint32_t goColMoving = 0x200;
constexpr uint32_t goEditing = 0x400;
constexpr uint32_t goEditorLock = 0x800;
constexpr uint32_t goTabs = 0x1000;
constexpr uint32_t goStretchLastCol = 0x2000;
constexpr uint32_t goCentered = 0x4000;
constexpr uint32_t goRightAligned = 0x8000;
constexpr uint32_t goDesignLock = 0x10000;
constexpr uint32_t kGridStartOptions = 975;

enum TGridState : uint8_t { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

// One direction of the layout, worked out from the fields on demand.
struct GridAxis {
  int32_t LineWidth = 0;      // effective width of the lines after cells
  int32_t FixedBoundary = 0;  // end of the fixed cells and their lines
  int32_t GridBoundary = 0;   // end of the last cell shown (or the client edge)
  int32_t GridExtent = 0;     // client width (height)
  int32_t LastFullVisible = 0;
  int32_t FullVisBoundary = 0;
  int32_t FixedCount = 0;
  int32_t FirstGridCell = 0;  // TopLeft's column (row)
  int32_t CellCount = 0;
};

// The four values the grid is created with.
struct GridStartValues {
  int32_t ColCount = 5, RowCount = 5, FixedCols = 1, FixedRows = 1;
};

// The plain-text in-place editor: Enter, Up and Down close (or open) it,
// Esc closes it with the text it opened with.
class TInplaceEdit : public TEdit {
 public:
  explicit TInplaceEdit(TZkGrid* grid);
  std::string ClassName() const override { return "TInplaceEdit"; }
  TZkGrid* Grid;
  std::u16string SavedText;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  void KeyPress(char16_t& key) override;
};

// The wide-text in-place editor (with Unicode editing): the same keys and
// commit rules, characters beyond the code page kept. A cell's text stays as
// it is: trailing blanks are kept, and its lines go back to the cell joined
// by CR LF (the editor's own text runs them together).
class TInplaceEditUni : public TUniEdit {
 public:
  explicit TInplaceEditUni(TZkGrid* grid);
  std::string ClassName() const override { return "TInplaceEditUni"; }
  TZkGrid* Grid;
  // The cell's text as it opened, which Esc puts back.
  std::u16string SavedText;
  // CellText() as the editor opened: while it is the same, nothing was edited.
  std::u16string OpenedText;
  // The text for the cell: the lines joined by CR LF.
  std::u16string CellText() const;
  void KeyDown(WORD& key, TShiftState s) override;
  void KeyPress(char16_t& key) override;
  // The editor's own find and replace dialogs act on it: it stays open
  // while one of them has the focus, and they close when it does.
  void CloseDialogs();

 protected:
  void WMKillFocus(TMessage& m) override;
};

class TZkGrid : public TWinControl {
 public:
  // Takes the placeholder's name, font, place, colours, page, Ctl3D and
  // border; owner is the form. The start values are taken without range tests.
  TZkGrid(TComponent* owner, TControl* placeholder, const GridStartValues& start);
  ~TZkGrid() override;
  std::string ClassName() const override { return "TZkGrid"; }

  // ---- fields -----------------------------------------------------------------
  std::string GridName;  // the placeholder's component name, at most 15 characters
  uint8_t BorderStyle = 0;  // 1: single border
  bool Ctl3D = true;
  TWinControl* HostedControl = nullptr;
  bool HostedShown = false;
  bool UnicodeEditing = false;
  bool RepaintOneCell = false;
  int32_t RepaintCol = 0, RepaintRow = 0;
  std::unique_ptr<TStringSparseList> Texts, ControlNames, ColourMarks, TextColourMarks;
  std::unique_ptr<TSparseList> Kinds, TextColours;
  bool DoubleClicked = false;
  TColor FixedTextColour = clWindowText;
  bool CellChanged = false;
  TGridCoord Anchor;
  TGridCoord LastReported{-1, -1};
  std::vector<bool> TabStops;  // with the width array: every column is a tab stop
  int32_t DefaultColWidth = 64;
  int32_t DefaultRowHeight = 17;
  int32_t GridLineWidth = 1;
  uint32_t Options = kGridStartOptions;  // stored as given, no repaint
  uint8_t ScrollBars = 3;                // 0 none, 1 horizontal, 2 vertical, 3 both
  int32_t SizingIndex = 0, SizingPos = 0, SizingOfs = 0, MoveIndex = 0, MovePos = 0;
  TPoint HitTest;
  int32_t EditorCol = -1, EditorRow = -1;
  bool EditorShown = false;
  uint8_t State = gsNormal;
  int32_t LastChangedRow = 0, LastChangedCol = 0;
  int32_t MouseX = 0, MouseY = 0;
  bool DoubleClickEdit = false;

  // ---- cells ------------------------------------------------------------------
  // The store index of a cell; -1 for a negative column or row, or one past
  // what a 32-bit index can address.
  int32_t StoreIndex(int32_t col, int32_t row) const;
  std::u16string GetCell(int32_t col, int32_t row) const;
  // Hides the hosted control, stores the text and notes the change.
  void SetCell(int32_t col, int32_t row, const std::u16string& text);
  void SetCellColour(int32_t col, int32_t row, TColor colour);
  TColor GetCellColour(int32_t col, int32_t row) const;
  bool HasOwnColour(int32_t col, int32_t row) const;
  // The mark goes; the colour value stays.
  void ResetCellColour(int32_t col, int32_t row);
  void SetCellTextColour(int32_t col, int32_t row, TColor colour);
  TColor GetCellTextColour(int32_t col, int32_t row) const;
  bool HasOwnTextColour(int32_t col, int32_t row) const;
  GridCellProc CellKind(int32_t col, int32_t row) const;
  void SetCellKind(int32_t col, int32_t row, GridCellProc kind);
  // The second text: a CONTROL cell's control name, or "PALETTE".
  std::u16string CellControl(int32_t col, int32_t row) const;
  void SetCellControl(int32_t col, int32_t row, const std::u16string& name);
  // A cell shows its text when it has no kind or has a second text.
  bool CellShowsText(int32_t col, int32_t row) const;
  // The kind's procedure called for a cell: the store index filled in.
  GridCellInfo CellInfo(int32_t col, int32_t row) const;
  // Empty stores in place of the old ones (all six when all, else the
  // texts, colour marks, control names and kinds).
  void RecreateStores(bool all);

  // ---- counts and extents ------------------------------------------------------
  int32_t ColCount() const { return colCount_; }
  int32_t RowCount() const { return rowCount_; }
  int32_t FixedCols() const { return fixedCols_; }
  int32_t FixedRows() const { return fixedRows_; }
  // A count above kMaxGridCount, or extents that cannot be made, throws and
  // leaves the grid as it was.
  void SetColCount(int32_t n);
  void SetRowCount(int32_t n);
  void SetFixedCols(int32_t n);
  void SetFixedRows(int32_t n);
  // The default extent for an index at or beyond the count, or without an array.
  int32_t ColWidth(int32_t i) const;
  int32_t RowHeight(int32_t i) const;
  void SetColWidth(int32_t i, int32_t w);
  void SetRowHeight(int32_t i, int32_t h);
  // Every row at once: one pass over the heights, one layout update.
  void SetAllRowHeights(int32_t h);
  void SetAllColWidths(int32_t w);
  bool HasColWidths() const { return !colWidths_.empty(); }
  bool HasRowHeights() const { return !rowHeights_.empty(); }

  // ---- moving rows and columns ---------------------------------------------------
  // The end of a header drag: the extent moves from one index to the other
  // (those between shift by one), Current, Anchor and the editor's cell are
  // renumbered the same way, the stores exchange the two columns (rows), and
  // CellChanged is set even when nothing moved.
  void MoveColumn(int32_t from, int32_t to);
  void MoveRow(int32_t from, int32_t to);
  // The store exchanges alone: texts, kinds and control names of two
  // columns; for rows the text colours and their marks as well.
  void ColumnMoved(int32_t a, int32_t b);
  void RowMoved(int32_t a, int32_t b);

  // ---- layout -----------------------------------------------------------------
  GridAxis HorzAxis() const;
  GridAxis VertAxis() const;
  int32_t VertLineWidth() const;
  int32_t HorzLineWidth() const;
  // The greatest TopLeft that still fills the client area.
  TGridCoord MaxTopLeft() const;
  // The client rectangle of a cell, clipped to the client area; empty when
  // the cell is not shown.
  TRect CellRect(int32_t col, int32_t row) const;
  // The cell at a client point; (-1, -1) when none.
  TGridCoord CellAt(int32_t x, int32_t y) const;
  // Inside the border and the shown scroll bars.
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  int32_t BorderWidth() const;

  // ---- view and current cell -------------------------------------------------
  TGridCoord TopLeft() const { return topLeft_; }
  TGridCoord Current() const { return current_; }
  void SetLeftCol(int32_t col);
  void SetTopRow(int32_t row);
  void SetCol(int32_t col);
  void SetRow(int32_t row);
  // Moves the current cell (ignored outside the grid); the anchor follows
  // unless range selection keeps it; the view follows when show is set.
  void MoveCurrent(int32_t col, int32_t row, bool moveAnchor, bool show);
  void MoveAnchor(int32_t col, int32_t row);
  void MoveTopLeft(int32_t col, int32_t row);
  // Scroll-bar ranges (0..127 or 0..0) from the layout; TopLeft is lowered
  // to the maximum where it lies beyond it.
  void UpdateScrollRange();
  bool HorzBarShown() const { return horzBar_; }
  bool VertBarShown() const { return vertBar_; }
  // Thumb position of a bar: (TopLeft - fixed) * 127 / (max - fixed).
  int32_t ScrollThumb(bool vertical) const;
  TColor FixedColour() const { return fixedColour_; }
  void SetFixedColour(TColor c);
  // The cell selection: the rectangle spanned by Current and Anchor.
  TRect Selection() const;
  // A cell repainted at once, alone.
  void RepaintCell(int32_t col, int32_t row);
  void InvalidateCell(int32_t col, int32_t row);

  // ---- editing and the hosted control ------------------------------------------
  // Opens the editor on the current cell; a non-empty initial text replaces
  // the cell's text in it.
  void ShowEditor(const std::u16string& initial);
  // Stores the editor's text in its cell when it differs.
  void CommitEditor();
  // Commits and closes the in-place editor when it is up.
  void HideEditor();
  // The editor keys: closes an open editor, opens a closed one.
  void ToggleEditor();
  TInplaceEdit* Editor() const { return editor_; }
  TInplaceEditUni* UniEditor() const { return uniEditor_; }
  // A double-click at a client point.
  void DoubleClick(int32_t x, int32_t y);
  // The current cell's click action, as a press on its button zone runs it;
  // false when the cell has no kind.
  bool CurrentCellAction();
  // Whether a client point lies on the button zone of a CONTROL cell that
  // names its control.
  bool OnControlButton(int32_t x, int32_t y) const;
  // The colour dialog for a current cell with its own background colour.
  void ChooseCellColour();
  // Puts away the control a CONTROL cell brought over the grid; true when
  // one was shown.
  bool HideHostedControl();

  // The drawing hook for the grid's own scroll bars.
  void PaintScrollBars(TCanvas& c);
  // Nothing while a hosted control is shown; a one-cell repaint draws that
  // cell alone.
  void PaintWindow() override;
  // Prints every row on the printer's canvas with the grid's left top at
  // (x, y); the scales turn screen pixels into printer pixels. Columns stop
  // at the grid's scaled width; texts, lines and the grid's font only.
  void PrintGrid(TPrinter& printer, int32_t x, int32_t y, double xScale, double yScale);

 protected:
  void Notification(TComponent* c, TOperation op) override;
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  void KeyPress(char16_t& key) override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
  // A drag over the grid moves the mouse over it too: a drop lands on the
  // cell under the pointer, though another control holds the mouse.
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DragDrop(TObject* source, int x, int y) override;
  void WMLButtonDblClk(TMessage& m) override;
  void WMRButtonDown(TMessage& m) override;
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;
  void WMScroll(bool vertical, WORD code, int32_t pos);
  void Resized();
  // Presses, drags and releases on the scroll bars; false when the point is
  // not on one (nor a thumb is being dragged).
  bool ScrollBarMouse(TMessage& m);

 private:
  void ResizeExtents(std::vector<int32_t>& a, int32_t count, int32_t def);
  void EnsureColWidths();
  void ClampCurrentInside();
  int32_t ScrollTarget(bool vertical, WORD code, int32_t pos) const;
  void PaintCells(TCanvas& c);
  // The sizing state a point's zone starts (gsNormal outside every zone).
  uint8_t SizingZoneAt(int32_t x, int32_t y, int32_t& index, int32_t& boundary) const;
  void LeftDown(TShiftState s, int32_t x, int32_t y);
  bool buttonPressed_ = false;  // the left press began on a cell's button zone
  bool buttonActed_ = false;    // the last click ran a cell button's action
  // The second press of a double-click on a cell's button whose first click
  // already opened the control: the pair counts and acts once.
  bool secondPressOnButton_ = false;
  void DragTo(int32_t x, int32_t y);
  void DragTimer();
  void UpdateCursor();
  // The sizing or moving line, drawn with exclusive-or (twice erases it).
  void DrawDragLine();
  void DrawCell(TCanvas& c, int32_t col, int32_t row, const TRect& r);
  void ShowUniEditor(const std::u16string& initial, const TRect& r);
  // Input-method text typed on the grid; false when it is left to the default.
  bool ImeTextOnGrid(const TMessage& m);

  int32_t colCount_ = 5, rowCount_ = 5, fixedCols_ = 1, fixedRows_ = 1;
  std::vector<int32_t> colWidths_, rowHeights_;
  TGridCoord topLeft_, current_;
  TColor fixedColour_ = clBtnFace;
  bool horzBar_ = false, vertBar_ = false;
  int thumbDrag_ = 0;  // 1 vertical thumb, 2 horizontal thumb
  int thumbGrab_ = 0;
  TInplaceEdit* editor_ = nullptr;  // owned as a component
  TInplaceEditUni* uniEditor_ = nullptr;  // owned as a component
  bool uniEditorOpen_ = false;  // the open editor is the wide one
};

// The grids created on screens, in creation order; a grid leaves it when
// destroyed.
std::vector<TZkGrid*>& GridList();
// One switch for all grids: cell changes repaint at once while it is set.
extern bool GridDisplayEnabled;
