// TUniEdit: the system's own UTF-16 text editor control, line by line, with
// positions in display columns (tabs span several), a selection between two
// block ends, an option set, bookmarks, the clipboard and an undo list. The
// grid edits its cells in place with it.
//
// Files: uniedit.cpp (creation, caret, block, text editing), unieditcolumns.cpp
// (display columns), unieditclipboard.cpp (clipboard, bookmarks),
// unieditview.cpp (caret shape, scrolling and repaint requests),
// unieditpaint.cpp (painting), unieditpointer.cpp (mouse, wheel, focus,
// auto-scroll, drag and drop, input-method text and window messages),
// unieditcommands.cpp (keys and commands), unieditundo.cpp (undo replay,
// block indent), unieditsearch.cpp (find and replace),
// editorstrings.* (line store), undolist.* (undo), editorkeycommands.* (keys).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/uniedit/editorkeycommands.h"
#include "objects/uniedit/editorstrings.h"
#include "objects/uniedit/undolist.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/stdctrls.h"

class TCanvas;

// Option bits that have an effect.
constexpr uint32_t eoBackspaceUnindents = 1u << 1;
constexpr uint32_t eoCaretThroughTabs = 1u << 2;  // one column at a time
constexpr uint32_t eoGroupUndo = 1u << 3;
constexpr uint32_t eoHideSelection = 1u << 4;
constexpr uint32_t eoInsertMode = 1u << 5;
constexpr uint32_t eoKeepTrailingBlanks = 1u << 6;
constexpr uint32_t eoReadOnly = 1u << 9;
constexpr uint32_t eoShowSelectionAlways = 1u << 10;
constexpr uint32_t eoCaretAnywhere = 1u << 11;  // up to MaxColumns
constexpr uint32_t eoShowWhiteSpace = 1u << 12;
constexpr uint32_t eoCaretWhenReadOnly = 1u << 13;
constexpr uint32_t eoSmartTabs = 1u << 15;
constexpr uint32_t eoTripleClickLine = 1u << 16;
constexpr uint32_t eoKeepUndoOnSave = 1u << 17;
constexpr uint32_t eoTabCharacter = 1u << 18;
constexpr uint32_t eoWantTabs = 1u << 20;
constexpr uint32_t kDefaultEditorOptions = 0x9882F;

// Undo entry types.
constexpr uint8_t ctInsert = 1, ctDelete = 2, ctPaste = 3, ctDragMove = 4, ctDragCopy = 5, ctCaret = 6,
                  ctSelection = 7, ctIndent = 8;

constexpr int kBookmarkCount = 10;

// The source's cursor while its text is dragged over an editor that accepts.
constexpr TCursor crDragMove = 2910;
constexpr TCursor crDragCopy = 3110;

// Colours of selected text; a change repaints the owner.
class TColors {
 public:
  explicit TColors(TControl* owner) : owner_(owner) {}
  TColor Background() const { return background_; }
  TColor Foreground() const { return foreground_; }
  void SetBackground(TColor c);
  void SetForeground(TColor c);

 private:
  TControl* owner_;
  TColor background_ = clHighlight;
  TColor foreground_ = clHighlightText;
};

// Only EnableKeys has an effect (the bookmark commands work while it is
// true); a change of the other two repaints the owner.
class TBookmarkOptions {
 public:
  explicit TBookmarkOptions(TControl* owner) : owner_(owner) {}
  bool EnableKeys = true;
  bool GlyphsVisible() const { return glyphsVisible_; }
  int32_t LeftMargin() const { return leftMargin_; }
  void SetGlyphsVisible(bool v);
  void SetLeftMargin(int32_t v);

 private:
  TControl* owner_;
  bool glyphsVisible_ = true;
  int32_t leftMargin_ = 2;
};

struct TBookmark {
  uint8_t Visible = 0;
  int32_t X = 0;
  int32_t Y = -1;
};

// SearchReplace options.
constexpr uint32_t soBackward = 1u << 0;
constexpr uint32_t soEntireScope = 1u << 1;
constexpr uint32_t soIgnoreNonSpacing = 1u << 2;
constexpr uint32_t soMatchCase = 1u << 3;
constexpr uint32_t soPrompt = 1u << 4;
constexpr uint32_t soRegEx = 1u << 5;
constexpr uint32_t soReplace = 1u << 6;
constexpr uint32_t soReplaceAll = 1u << 7;
constexpr uint32_t soSelectedOnly = 1u << 8;
constexpr uint32_t soSpaceCompress = 1u << 9;
constexpr uint32_t soWholeWord = 1u << 10;

enum TReplaceAction { raCancel, raSkip, raReplace, raReplaceAll };

// How one character is drawn by a highlighting descendant: clNone keeps the
// editor's own text colour.
struct TCharStyle {
  TColor Foreground = clNone;
  TFontStyles Style = 0;
  friend bool operator==(const TCharStyle&, const TCharStyle&) = default;
};

// What happened to the line store at a line.
enum class TLineChange { Put, Insert, Delete, Reset };

using TCaretMoveEvent = std::function<void(TObject* sender, int32_t x, int32_t y)>;
// Command code and character may be changed; data travels with the command.
using TProcessCommandEvent = std::function<void(TEditorCommand& command, char16_t& ch, void* data)>;
using TBookmarkEvent = std::function<void(TObject* sender, int index, bool& allow, int32_t line, int32_t column)>;
using TReplaceTextEvent = std::function<void(TObject* sender, const std::u16string& search, TReplaceAction& action,
                                             TPoint matchStart, TPoint matchEnd, std::u16string& replacement)>;
using TEditorPaintEvent = std::function<void(TObject* sender, TCanvas* canvas)>;

class TUniEdit : public TWinControl {
 public:
  explicit TUniEdit(TComponent* owner);
  ~TUniEdit() override;
  std::string ClassName() const override { return "TUniEdit"; }

  // ---- state (in field order) ------------------------------------------------
  int32_t CaretX() const { return caretX_; }
  int32_t CaretY() const { return caretY_; }
  TPoint BlockBegin() const { return blockBegin_; }
  TPoint BlockEnd() const { return blockEnd_; }
  uint8_t CaretVisible = 0;
  uint8_t DragOverSeen = 0;
  int32_t VisibleColumns = 10;
  int32_t CharWidth() const { return charWidth_; }
  uint8_t DoubleClickSelecting = 0;
  // The auto-scroll timer's period while selecting or dragging.
  int32_t ScrollTimerInterval = 20;
  bool ScrollTimerEnabled() const { return scrollTimer_; }
  TSyntaxEditorStrings& Lines() { return *lines_; }
  const TSyntaxEditorStrings& Lines() const { return *lines_; }
  int32_t VisibleLines = 0;
  int32_t OffsetX() const { return offsetX_; }
  int32_t TopOffset() const { return topOffset_; }
  int32_t MaxLineWidth = 0;
  int32_t UpdateLock() const { return updateLock_; }
  int32_t RightMargin = 80;
  int32_t LineHeight = 0;
  TColors SelectionColors{this};
  TUndoList& UndoList() { return *undo_; }
  std::array<TBookmark, kBookmarkCount> Bookmarks{};
  TPoint DragStart;
  TBookmarkOptions BookmarkOptions{this};
  TBorderStyle BorderStyle = bsSingleBorder;
  uint8_t OverwriteCaretShape = 3;
  uint8_t InsertCaretShape = 0;
  TPoint CaretOffset;
  TKeyStrokes& Keystrokes() { return *keystrokes_; }
  uint8_t Modified = 0;
  // Pixel advance of each character of MeasuredLine.
  std::vector<int32_t> CharDistances;
  uint32_t Options = kDefaultEditorOptions;
  int32_t TabWidth = 8;
  TColor MarginColor = 0xC0C0C0;
  int32_t MeasuredLine = -1;
  int32_t BlockIndentSize = 2;
  uint8_t IgnoreKeyPress = 0;
  uint8_t DragScrolling = 0;
  int32_t DoubleClickTime = 0;
  int32_t LastDoubleClickTick = 0;

  TCaretMoveEvent OnCaretMove;
  TNotifyEvent OnModeChange;
  TProcessCommandEvent OnProcessCommand;
  TProcessCommandEvent OnProcessUserCommand;
  TBookmarkEvent OnBookmark;
  TNotifyEvent OnChange;
  TReplaceTextEvent OnReplaceText;
  TEditorPaintEvent OnPaint;

  TFindDialog* FindDialog() const { return findDialog_.get(); }
  TReplaceDialog* ReplaceDialog() const { return replaceDialog_.get(); }

  // The columns a line holds: 128 in the wide-text editor; an editor built
  // on it may hold more.
  int32_t MaxColumns() const { return maxColumns_; }
  void SetMaxColumns(int32_t n);
  bool HasOption(uint32_t bit) const { return (Options & bit) != 0; }

  // ---- virtual operations added ---------------------------------------------
  // Modified := 1 and OnChange.
  virtual void DoChange();
  virtual void DoModeChange();
  virtual void DoCaretMove();
  // OnProcessCommand for codes up to 1000, OnProcessUserCommand above.
  virtual void DoProcessCommand(TEditorCommand& command, char16_t& ch, void* data);
  virtual void ResetKeystrokes();

  // ---- text ---------------------------------------------------------------------
  void SetText(const std::u16string& text);
  // The lines run together without breaks.
  std::u16string GetText() const;
  // The caret line (an empty line is first added to an empty store).
  std::u16string GetLineText();
  void SetLineText(const std::u16string& text);
  bool IsModified() const { return Modified || lines_->Modified; }
  void SetModified(bool v);

  // ---- columns ---------------------------------------------------------------
  void MeasureLine(int32_t i);
  int32_t LineDisplayColumns(int32_t i);
  int32_t ColumnToCharIndex(int32_t x, int32_t i);
  int32_t CharIndexToColumn(int32_t k, int32_t i);
  int32_t NextColumn(int32_t x, int32_t i, bool exact);
  int32_t PrevColumn(int32_t x, int32_t i);
  // The start of the character before column x, a whole tab at a time:
  // selecting steps by characters whatever a tab's width on screen.
  int32_t PrevCharColumn(int32_t x, int32_t i);
  // Drops the measured line, as a change of the character width does.
  void SetCharWidth(int32_t w);

  // ---- caret and block ----------------------------------------------------------
  void SetCaretX(int32_t x);
  void SetCaretY(int32_t y);
  void SetCaretXY(TPoint p);
  TPoint GetCaretXY() const { return TPoint{caretX_, caretY_}; }
  void SetBlockBegin(TPoint p);
  void SetBlockEnd(TPoint p);
  bool SelAvail() const;
  // The earlier and the later block end.
  TPoint SelStart() const;
  TPoint SelEnd() const;
  bool PosInSelection(TPoint p);
  std::u16string GetSelText();
  TEditState GetEditState(bool withText);

  // ---- editing primitives ---------------------------------------------------
  void DeleteSelection();
  void InsertText(const std::u16string& text);
  void SetSelText(const std::u16string& text);
  void SelectAll();
  void ClearAll(bool recordUndo, bool keepUndo);
  // The store's reset after the whole text was set.
  void LinesReset();

  // ---- clipboard and bookmarks ----------------------------------------------
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void SetBookmark(int i, int32_t x, int32_t y);
  void ToggleBookmark(int i);
  void GotoBookmark(int i);

  void BeginUpdate();
  void EndUpdate();

  // ---- view -----------------------------------------------------------------
  void FontChanged();
  void CreateCaretShape();
  void UpdateCaret();
  void HideCaretNow();
  void ShowCaretNow();
  void SetOffsetX(int32_t a);
  void SetTopOffset(int32_t a);
  int32_t TopLine() const { return 1 - topOffset_; }
  void SetTopLine(int32_t n);
  void EnsureCaretVisible();
  void InvalidateLine(int32_t i);
  void InvalidateFromLine(int32_t i);
  void InvalidateLines(int32_t a, int32_t b);
  // Keeps the scroll offsets within the text after the store changed.
  void UpdateScrollState();
  void SetBounds(int left, int top, int width, int height) override;
  // Inside the border (single: a sunken 3-D edge).
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  int BorderWidth() const;

  // ---- painting ---------------------------------------------------------------
  void PaintWindow() override;
  // The lines crossing clip, in client coordinates, on c.
  virtual void PaintLines(TCanvas& c, const TRect& clip);
  // The style of each character of a line; empty: the editor's own look.
  virtual void LineStyles(int32_t line, std::vector<TCharStyle>& out);
  // Told by the line store after each change (Reset: the whole text).
  virtual void LineStoreChanged(int32_t line, TLineChange change);

  // ---- pointer --------------------------------------------------------------
  // Column and line under a client point (not limited to the text).
  TPoint PointToPos(int x, int y) const;
  void SelectLine();
  void SelectWordAt(TPoint p);
  // The word a double click selects: here the whole first line, whatever p.
  virtual void GetWordAndBounds(TPoint p, TPoint& start, std::u16string& word, TPoint& end);
  void MoveCaretToPoint(int x, int y);
  // A drop of source's text here copies rather than moves.
  bool IsCopyDrop(TObject* source) const;
  void StartScrollTimer();
  void StopScrollTimer();
  // One step of the auto-scroll.
  void ScrollTimerTick();
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DragDrop(TObject* source, int x, int y) override;
  void DoStartDrag() override;
  void DoEndDrag(TObject* target, int x, int y) override;
  // Committed input-method text at the caret, as one insertion.
  void InsertImeText(const std::u16string& text);
  void Dispatch(TMessage& m) override;

  // ---- keys and commands ------------------------------------------------------
  // Public so that the grid's in-place editor can feed its keys in.
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  void KeyPress(char16_t& key) override;
  // data: the target point of the go-to commands, else unused.
  virtual void CommandProcessor(TEditorCommand command, char16_t ch, void* data);
  TPoint NextWordPos();
  TPoint PrevWordPos();
  int32_t SmartTabColumn(int32_t x, int32_t y, bool skipWord);
  int32_t UnindentColumn(int32_t x, int32_t y);
  int32_t NextTabStop(int32_t x) const;

  // ---- undo replay and block indent ---------------------------------------------
  void Undo();
  void Redo();
  void BlockIndent();
  void BlockUnindent();

  // ---- find and replace -----------------------------------------------------------
  // Returns the number of matches taken; options are the so* bits.
  int SearchReplace(const std::u16string& search, const std::u16string& replacement, uint32_t options);
  // The selection replaced, with an undo entry.
  void ReplaceSelection(const std::u16string& replacement);
  void OpenFindDialog();
  void OpenReplaceDialog();
  void FindNext(TFindDialog* sender);
  void ReplaceFound(TFindDialog* sender);
  // The whole selection is a match of find (case aside).
  bool SelectionIsFound(const std::u16string& find);

 protected:
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState s, int delta, TPoint mousePos) override;
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;

 private:
  // A point within the text: line 0..last, column 0..MaxColumns.
  TPoint IntoText(TPoint p) const;
  void DropOnSelf();
  void DropFrom(TUniEdit* source, int x, int y);
  // Characters from..to-1 of line at x, in fg on bg unless styles (per
  // character, may be empty) give a colour and the run is not selected.
  void PaintRun(TCanvas& c, const std::u16string& line, int32_t from, int32_t to, int32_t& x, int32_t top,
                TColor fg, TColor bg, const std::vector<TCharStyle>& styles, bool selected);
  void MoveCaret(TEditorCommand command, void* data);
  // Deletes from a to b (either order) as one type-2 undo entry whose old
  // block is the deleted range; the caret ends at the earlier point.
  void DeleteRange(TPoint a, TPoint b, const TEditState& old);
  // False when there is no selection to delete.
  bool DeleteSelected(const TEditState& old);
  void DeleteLastChar();
  void DeleteChar();
  void DeleteLine();
  void LineBreak(bool returnToStart);
  void TypeChar(char16_t ch);
  void TypeWithSelection(char16_t ch, const TEditState& old);
  void ScrollColumns(int32_t columns);
  void ShiftBlock(int32_t by);
  void ReplayUndo(const TChange& c);
  void ReplayRedo(const TChange& c);
  // Replaces the lines from first on with those of a text whose every line ends with CR LF.
  void PutLines(int32_t first, const std::u16string& text);
  // The caret at the selection start, then SetSelText.
  void PutSelText(const std::u16string& text);
  void RecordCaretMove(const TEditState& old);

  // The furthest column of line y the caret or a block end may take:
  // MaxColumns, or the line's end when the line is wider (text set whole
  // or pasted on one line is not cut, and stays editable at its end).
  int32_t ColumnLimit(int32_t y) const;
  // The block-end limits: X within 0..ColumnLimit, Y within 0..line count.
  TPoint LimitBlockPoint(TPoint p) const;
  // Drops line y's trailing blanks as an undoable deletion, unless the
  // change under way records them itself (trimRecorded_: undo and redo
  // replaying the list, a line break).
  void TrimTrailingBlanksOf(int32_t y);
  // Adds an empty line to an empty store without touching the modified state.
  void EnsureOneLine();
  void InvalidateRows(int32_t firstRow, int32_t lastRow, bool toBottom = false);
  // Paints what is invalid now, unless updates are locked.
  void UpdateNow();
  void RecomputeVisible();
  // The text of the clipboard in format 13, or else format 1; false when none.
  bool ClipboardText(std::u16string& text);

  int32_t caretX_ = 0, caretY_ = 0;
  TPoint blockBegin_, blockEnd_;
  int32_t charWidth_ = 8;
  int32_t maxColumns_ = 128;
  bool trimRecorded_ = false;
  int32_t offsetX_ = 0, topOffset_ = 0;
  int32_t updateLock_ = 0;
  bool scrollTimer_ = false;
  bool dragBegun_ = false;  // the text drag under way passed its threshold
  std::unique_ptr<TSyntaxEditorStrings> lines_;
  std::unique_ptr<TUndoList> undo_;
  std::unique_ptr<TKeyStrokes> keystrokes_;
  std::unique_ptr<TFindDialog> findDialog_;
  std::unique_ptr<TReplaceDialog> replaceDialog_;
};
