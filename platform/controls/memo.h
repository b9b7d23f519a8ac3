// The multi-line edit: its text is lines separated by CR LF, with the edit's
// selection, read-only, modified and length limit; arrow keys move by lines,
// Enter starts a new line, and the view scrolls with the caret, the scroll
// messages and the bars.
#pragma once
#include "platform/controls/stdctrls.h"

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TCustomMemo;

// The memo's lines, a view on its text. Indexes out of range are refused:
// reads give an empty text, changes give false, nothing throws.
class TMemoLines {
 public:
  explicit TMemoLines(TCustomMemo* memo) : memo_(memo) {}
  int Count() const;
  WideString Strings(int i) const;
  bool SetStrings(int i, const WideString& s);
  void Add(const WideString& s);
  bool Insert(int i, const WideString& s);
  bool Delete(int i);
  void Clear();
  // The whole text, lines joined by CR LF.
  WideString Text() const;
  void SetText(const WideString& t);

 private:
  TCustomMemo* memo_;
};

class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* owner);
  std::string ClassName() const override { return "TCustomMemo"; }

  TMemoLines Lines{this};
  TScrollStyle ScrollBars = ssNone;
  // Enter types a line break (else it goes to the form's default button);
  // Tab types a tab (else it moves the focus).
  bool WantReturns = true;
  bool WantTabs = false;

  // The text split at CR LF (a lone LF or CR also ends a line).
  std::vector<WideString> LineList() const;
  // Line and column of a text position, and back (clamped).
  TPoint PosToCaret(int pos) const;
  int CaretToPos(int line, int col) const;
  TPoint CaretXY() const { return PosToCaret(caret_); }
  // The text position nearest a client point.
  int PosAt(TPoint p) const;

  // The first line shown and the horizontal scroll in pixels.
  int TopLine() const { return topLine_; }
  void SetTopLine(int line);
  int ScrollX() const { return scrollX_; }
  void SetScrollX(int x);
  int LineHeight() const;
  // Lines that fit the client area.
  int VisibleLines() const;
  // Scrolls so that the caret is inside the client area.
  void ScrollCaretIntoView();

  // Inside the border and the shown scroll bars.
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  bool HorzBarShown() const { return ScrollBars == ssHorizontal || ScrollBars == ssBoth; }
  bool VertBarShown() const { return ScrollBars == ssVertical || ScrollBars == ssBoth; }
  int BorderWidth() const;

  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  void KeyPress(char16_t& key) override;
  void Change() override;
  void WMScroll(bool vertical, TMessage& m);
  // The widest line in pixels.
  int ContentWidth() const;

  int topLine_ = 0;
  int scrollX_ = 0;
  // What a held press drags: 0 nothing, 1 the vertical thumb, 2 the
  // horizontal one, 3 the selection.
  int thumbDrag_ = 0;
  int thumbGrab_ = 0;
};

class TMemo : public TCustomMemo {
 public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
  std::string ClassName() const override { return "TMemo"; }
};
