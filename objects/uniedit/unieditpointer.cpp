// The pointer and the window system: mouse clicks (double and triple), the
// wheel, focus, the 20 ms auto-scroll while selecting or dragging, text drag
// and drop between editors, input-method text and the messages answered here.
#include <algorithm>

#include "objects/uniedit/uniedit.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"

namespace {
constexpr UINT_PTR kScrollTimerId = 1;
// Bit 29 of a key message's LPARAM is the context code, set while Alt is held.
constexpr LPARAM kAltContextBit = 1 << 29;

// x / d rounded to the nearest integer, halves to even (d > 0).
int32_t RoundDiv(int32_t x, int32_t d) {
  // A negative remainder is first turned into floor division. For example, 12/8 gives q 1, r 4, a
  // half with odd q, so 2. 20/8 stays 2. -3/8 becomes q -1, r 5, which rounds to 0.
  int32_t q = x / d, r = x % d;
  if (r < 0) {
    --q;
    r += d;
  }
  if (2 * r > d || (2 * r == d && (q & 1))) ++q;
  return q;
}
}  // namespace

TPoint TUniEdit::PointToPos(int x, int y) const {
  const int32_t line = LineHeight > 0 ? y / LineHeight : 0;
  // The 2-pixel bias shifts the rounding point. A zero LineHeight maps every y to row 0.
  return TPoint{RoundDiv(x - offsetX_ + 2, charWidth_), line - topOffset_};
}

TPoint TUniEdit::IntoText(TPoint p) const {
  // The line is clamped to the store, and the column to that line's ColumnLimit.
  const int32_t y = std::clamp(p.y, 0, std::max(0, lines_->Count() - 1));
  return TPoint{std::clamp(p.x, 0, ColumnLimit(y)), y};
}

void TUniEdit::SelectLine() {
  // The block runs from the caret line's start to the next line's start. Clearing the tick ends
  // the triple-click window, and the flag stops MouseMove from starting the scroll timer.
  DoubleClickSelecting = 1;
  SetBlockBegin(TPoint{0, caretY_});
  SetBlockEnd(TPoint{0, caretY_ + 1});
  LastDoubleClickTick = 0;
}

void TUniEdit::GetWordAndBounds(TPoint, TPoint& start, std::u16string& word, TPoint& end) {
  // This version ignores the point and returns the first line as the word, from the origin to its
  // end column.
  start = TPoint{0, 0};
  word = lines_->Empty() ? std::u16string() : lines_->Get(0);
  // In columns: a tab is wider than a character.
  end = TPoint{lines_->Empty() ? 0 : LineDisplayColumns(0), 0};
}

void TUniEdit::SelectWordAt(TPoint p) {
  TPoint start, end;
  std::u16string word;
  GetWordAndBounds(p, start, word, end);
  SetBlockBegin(start);
  SetBlockEnd(end);
  SetCaretXY(end);
}

void TUniEdit::MoveCaretToPoint(int x, int y) {
  // A click that lands where the caret already is records no undo entry.
  const TEditState old = GetEditState(false);
  SetCaretXY(PointToPos(x, y));
  if (GetCaretXY() != old.Caret)
    undo_->AddChange(ctCaret, u"", old.Caret, old.BlockBegin, old.BlockEnd, u"", GetCaretXY());
  UpdateNow();
}

bool TUniEdit::IsCopyDrop(TObject* source) const {
  // With no Shift, Ctrl or Alt, a drop copies only when it comes from another editor. With
  // modifiers, Ctrl always copies, another editor copies unless Shift is held, and the same editor
  // without Ctrl moves.
  const TShiftState s = KeyboardStateToShiftState();
  const bool otherEditor = source != this && dynamic_cast<TUniEdit*>(source) != nullptr;
  if (!(s & (ssShift | ssCtrl | ssAlt))) return otherEditor;
  return (s & ssCtrl) || (otherEditor && !(s & ssShift));
}

// ---- mouse --------------------------------------------------------------------
void TUniEdit::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TWinControl::MouseDown(b, s, x, y);
  // Any other button stops the auto-scroll and does nothing more.
  if (b != mbLeft) {
    StopScrollTimer();
    return;
  }
  if (!Focused() && CanFocus()) SetFocus();
  if (s & ssDouble) {
    // When the presses were made, not when a busy editor read them.
    LastDoubleClickTick = static_cast<int32_t>(GetMessageTime());
    return;
  }
  // A plain left press within DoubleClickTime of the recorded double click selects the line. A
  // later press only clears the tick.
  if (HasOption(eoTripleClickLine) && s == ssLeft && LastDoubleClickTick != 0) {
    if (GetMessageTime() - static_cast<DWORD>(LastDoubleClickTick) < static_cast<DWORD>(DoubleClickTime)) {
      SelectLine();
      return;
    }
    LastDoubleClickTick = 0;
  }
  SetMouseCapture(true);
  // DragStart keeps the caret as it was before the press, which a cancelled drag returns to and
  // MouseMove compares against.
  DragStart = GetCaretXY();
  MoveCaretToPoint(x, y);
  // A press inside the selection, with at most Ctrl added, starts a text drag instead of placing a
  // selection.
  if ((s & ~ssCtrl) == ssLeft && PosInSelection(PointToPos(x, y))) {
    BeginDrag(false);
    return;
  }
  // Shift extends the selection to the new caret, and a plain press collapses it there.
  if (s & ssShift) SetBlockEnd(GetCaretXY());
  else SetBlockBegin(GetCaretXY());
}

void TUniEdit::DblClick() {
  if (!lines_->Empty()) SelectWordAt(GetCaretXY());
  TWinControl::DblClick();
  // The flag is set after the word is selected, so the moves that follow do not start auto-scroll
  // selection.
  DoubleClickSelecting = 1;
}

void TUniEdit::MouseMove(TShiftState s, int x, int y) {
  TWinControl::MouseMove(s, x, y);
  // Selected text can be picked up: the arrow shows over it.
  if (!(s & (ssLeft | ssRight | ssMiddle))) Cursor = x > 0 && PosInSelection(PointToPos(x, y)) ? crArrow : crIBeam;
  if (x <= 0) return;
  // With the left button held outside double-click selecting, the timer starts once the pointed
  // position differs from DragStart. It is not restarted while running.
  if ((s & ssLeft) && DoubleClickSelecting == 0) {
    if (!scrollTimer_ && PointToPos(x, y) != DragStart) StartScrollTimer();
    return;
  }
  StopScrollTimer();
}

void TUniEdit::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  DoubleClickSelecting = 0;
  StopScrollTimer();
  SetMouseCapture(false);
  TWinControl::MouseUp(b, s, x, y);
}

bool TUniEdit::DoMouseWheel(TShiftState s, int delta, TPoint mousePos) {
  if (TWinControl::DoMouseWheel(s, delta, mousePos)) return true;
  // A notch is 120 units, and part notches are dropped. For example, a delta of 240 with 3 wheel
  // lines scrolls up 6 lines. With Ctrl held, a notch is a page.
  const int32_t notches = delta / 120;
  const int32_t n = notches * ((s & ssCtrl) ? VisibleLines : static_cast<int32_t>(GetWheelScrollLines()));
  SetTopLine(TopLine() - n);
  Update();
  return true;
}

// ---- auto-scroll --------------------------------------------------------------
void TUniEdit::StartScrollTimer() {
  if (scrollTimer_ || !Handle()) return;
  // scrollTimer_ is true only if SetTimer succeeded. Without a window handle no timer is made.
  scrollTimer_ = SetTimer(Handle(), kScrollTimerId, static_cast<UINT>(ScrollTimerInterval), nullptr) != 0;
}

void TUniEdit::StopScrollTimer() {
  if (!scrollTimer_) return;
  KillTimer(Handle(), kScrollTimerId);
  scrollTimer_ = false;
}

void TUniEdit::ScrollTimerTick() {
  TPoint pointer;
  GetCursorPos(&pointer);
  const int b = BorderWidth();
  const TPoint o = ClientOrigin();
  // The window's rectangle in screen coordinates, shrunk by LineHeight on each side. A pointer
  // outside it scrolls by its distance past the edge.
  TRect band{o.x - b, o.y - b, o.x - b + Width(), o.y - b + Height()};
  band = TRect{band.Left + LineHeight, band.Top + LineHeight, band.Right - LineHeight, band.Bottom - LineHeight};
  ++updateLock_;
  if (pointer.x < band.Left) SetOffsetX(offsetX_ + (band.Left - pointer.x));
  else if (pointer.x > band.Right) SetOffsetX(offsetX_ + (band.Right - pointer.x));
  if (pointer.y < band.Top) SetTopOffset(topOffset_ + (band.Top - pointer.y));
  else if (pointer.y > band.Bottom) SetTopOffset(topOffset_ + (band.Bottom - pointer.y));
  --updateLock_;
  const TPoint local = ScreenToClient(pointer);
  const TPoint p = IntoText(PointToPos(local.x, local.y));
  // The caret follows the pointer, clamped into the text. The block end follows only during a
  // selection, not while a drop target scrolls under a drag.
  if (p != GetCaretXY()) {
    if (!DragScrolling) SetBlockEnd(p);
    SetCaretXY(p);
  }
  UpdateNow();
}

// ---- drag and drop of text ------------------------------------------------------
void TUniEdit::DoStartDrag() {
  // Both flags are reset here, and DoEndDrag reads them to decide what a cancelled drag restores.
  DragOverSeen = 0;
  dragBegun_ = true;
  TWinControl::DoStartDrag();
}

void TUniEdit::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  DragOverSeen = 1;
  // Text from another editor is welcome without a handler; a handler may refuse it.
  auto* editor = dynamic_cast<TUniEdit*>(source);
  // Only another TUniEdit is accepted. A handler may refuse it, but it cannot make other sources
  // acceptable.
  accept = editor != nullptr;
  if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
  if (!accept || !editor) {
    accept = false;
    return;
  }
  if (state == dsDragEnter) {
    DragScrolling = 1;
    if (!Focused() && CanFocus()) SetFocus();
    StartScrollTimer();
  } else if (state == dsDragLeave) {
    DragScrolling = 0;
    StopScrollTimer();
  }
  // Dropping onto this editor's own selection is refused. Otherwise the source shows a copy or
  // move cursor as IsCopyDrop decides.
  accept = !PosInSelection(PointToPos(x, y));
  if (accept) editor->DragCursor = IsCopyDrop(source) ? crDragCopy : crDragMove;
}

void TUniEdit::DoEndDrag(TObject* target, int x, int y) {
  // A null target means the drag ended without a drop.
  if (!target) {
    StopScrollTimer();
    if (!dragBegun_) {
      // A press on the selection let go without moving: a click there. The
      // caret stays where it went down and the selection goes, so typing
      // does not replace it.
      SetBlockBegin(GetCaretXY());
    } else {
      // A drag that really began puts the caret back at DragStart, and the selection also
      // collapses there if no editor ever saw the drag.
      SetCaretXY(DragStart);
      if (DragOverSeen == 0) SetBlockBegin(DragStart);
    }
  }
  dragBegun_ = false;
  TWinControl::DoEndDrag(target, x, y);
}

void TUniEdit::DragDrop(TObject* source, int x, int y) {
  DragScrolling = 0;
  StopScrollTimer();
  auto* editor = dynamic_cast<TUniEdit*>(source);
  // A read-only target takes nothing, and non-editor sources are ignored.
  if (!editor || HasOption(eoReadOnly)) return;
  if (editor == this) DropOnSelf();
  else DropFrom(editor, x, y);
  TWinControl::DragDrop(source, x, y);
}

// The caret, which the scroll timer moved, is the drop point. A move removes the selection first
// and shifts the point to where it lands in the shorter text. A copy inserts at the point as it
// is.
void TUniEdit::DropOnSelf() {
  const bool copy = IsCopyDrop(this);
  const TEditState old = GetEditState(true);
  const std::u16string text = old.Text;
  const TPoint s = SelStart(), e = SelEnd();
  TPoint p = GetCaretXY();
  if (!copy) {
    // Where the caret stands once the selection is gone.
    if (PosInSelection(p)) {
      p = s;
    } else if (p.y == e.y && p.x >= e.x) {
      // A point after the selection on its last line moves back by the removed characters. For
      // example, s (2,3), e (10,3) and p (15,3) become (7,3) when there are no tabs.
      p = TPoint{s.x + ColumnToCharIndex(p.x, p.y) - ColumnToCharIndex(e.x, e.y), s.y};
    } else if (p.y > e.y) {
      // Lines below the selection move up by the number of line breaks removed.
      p.y -= e.y - s.y;
    }
    SetSelText(u"");
  }
  SetCaretXY(p);
  SetBlockBegin(p);
  SetSelText(text);
  const TPoint inserted = GetCaretXY();
  SetCaretXY(p);
  SetBlockBegin(p);
  // A text of several lines ends where its insertion ended.
  SetBlockEnd(s.y == e.y ? TPoint{p.x + e.x - s.x, p.y} : inserted);
  undo_->AddChangeFromState(copy ? ctDragCopy : ctDragMove, text, copy ? p : DragStart, s, e);
  DoChange();
}

void TUniEdit::DropFrom(TUniEdit* source, int x, int y) {
  const std::u16string text = source->GetSelText();
  // Text from a read-only source is always copied, never moved.
  const bool copy = IsCopyDrop(source) || source->HasOption(eoReadOnly);
  const TEditState old = GetEditState(false);
  const TPoint p = IntoText(PointToPos(x, y));
  // A drop onto this editor's selection replaces it, with the caret at its start.
  if (PosInSelection(p)) {
    SetCaretXY(SelStart());
  } else {
    SetCaretXY(p);
    SetBlockBegin(p);
  }
  const TPoint from = GetCaretXY();
  SetSelText(text);
  if (!copy) {
    // The source records its own deletion, so each editor undoes its half separately.
    const TEditState was = source->GetEditState(true);
    source->SetCaretXY(source->SelStart());
    source->SetSelText(u"");
    source->UndoList().AddChangeFromState(ctDelete, was);
    source->DoChange();
  }
  const TPoint end = GetCaretXY();
  SetBlockBegin(from);
  SetBlockEnd(end);
  UpdateCaret();
  undo_->AddChange(ctInsert, u"", old.Caret, old.BlockBegin, old.BlockEnd, text, end, from, end);
  DoChange();
}

// ---- focus, input method and messages ---------------------------------------------
void TUniEdit::WMSetFocus(TMessage& m) {
  TWinControl::WMSetFocus(m);
  // The caret is created and shown only when the parent is visible and the caret is not already
  // showing.
  if (Parent() && Parent()->Visible() && !CaretVisible) {
    CreateCaretShape();
    ShowCaretNow();
  }
  // The selection is painted differently depending on focus when selections are hidden, so gaining
  // or losing focus repaints it.
  if (HasOption(eoHideSelection) && SelAvail()) Invalidate();
}

void TUniEdit::WMKillFocus(TMessage& m) {
  TWinControl::WMKillFocus(m);
  if (HasOption(eoHideSelection) && SelAvail()) Invalidate();
  HideCaretNow();
}

void TUniEdit::InsertImeText(const std::u16string& text) {
  if (text.empty() || HasOption(eoReadOnly)) return;
  const TEditState old = GetEditState(false);
  EnsureOneLine();
  caretY_ = std::clamp(caretY_, 0, lines_->Count() - 1);
  // The start is snapped to the column where the caret's character begins, so undo removes exactly
  // what was inserted.
  const TPoint from{CharIndexToColumn(ColumnToCharIndex(caretX_, caretY_), caretY_), caretY_};
  InsertText(text);
  SetBlockBegin(GetCaretXY());
  undo_->AddChange(ctInsert, u"", old.Caret, old.BlockBegin, old.BlockEnd, text, GetCaretXY(), from, GetCaretXY());
  InvalidateLine(from.y);
  UpdateNow();
  DoChange();
}

void TUniEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Arrows and characters always go to the editor, and tab only with eoWantTabs.
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (HasOption(eoWantTabs) ? DLGC_WANTTAB : 0);
      // A key bound to a command with the shift keys held now is the editor's.
      if (m.WParam && keystrokes_->FindKeystroke(static_cast<WORD>(m.WParam), KeyboardStateToShiftState() &
                                                 (ssShift | ssCtrl | ssAlt)) >= 0)
        m.Result |= DLGC_WANTMESSAGE;
      return;
    case WM_ERASEBKGND:
      // Returning 1 skips the background erase; PaintWindow fills the area itself.
      m.Result = 1;
      return;
    case WM_CHAR:
    case WM_SYSCHAR:
      // Alt+Backspace is undo: it types nothing.
      if (m.WParam == VK_BACK && (m.LParam & kAltContextBit)) return;
      break;
    case WM_IME_COMPOSITION:
      // Only the committed result string is inserted. Composition still in progress goes to the
      // base handler.
      if (m.LParam & GCS_RESULTSTR) {
        InsertImeText(ImmGetResultString(Handle()));
        m.Result = 0;
        return;
      }
      break;
    case WM_TIMER:
      // Only the auto-scroll timer is handled here; other timers go to the base handler.
      if (m.WParam == kScrollTimerId) {
        ScrollTimerTick();
        return;
      }
      break;
    default: break;
  }
  TWinControl::Dispatch(m);
}
