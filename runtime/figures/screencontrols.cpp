/*
 * Builds a screen's windowed controls from figure records and paints the ones that draw
 * themselves. CreateScreenControl picks a class by record kind, and MakeControl attaches it to its
 * parent before LoadFromRecord. Each LoadFromRecord sets its class's own fields and calls
 * ApplyCommon for the shared font, colours, bounds, page and alignment. List and combo boxes route
 * item changes through their ItemAttributes hook and draw and measure items with it. Check boxes
 * and themed buttons paint their box, caption and picture by hand through PaintWindow.
 */
#include "runtime/figures/screencontrols.h"

#include <algorithm>

#include "platform/draw/canvas.h"
#include "platform/system/encoding.h"
#include "platform/system/encoding.h"
#include "runtime/stores/dictionary.h"

namespace {

void ArialPoints(TFont& f, int points) {
  f.Name = "Arial";
  f.SetSize(points);
}

// Font, colours and page that every screen control takes from its record.
void ApplyCommon(TControl& c, const AttributsFig& rec) {
  c.Tag = rec.Group;
  c.ObjValue = rec.ObjValue;
  c.ObjString = rec.ObjText.Str();
  c.FigureStyle = rec.BorderFlags;
  // The record holds two corners; width and height are their differences.
  c.SetBounds(rec.X1, rec.Y1, rec.X2 - rec.X1, rec.Y2 - rec.Y1);
  c.LineColor = rec.LineColor;
  c.FillColor = rec.FillColor;
  // Both the figure's fill field and the window colour take the fill colour, and the text colour
  // takes the line colour.
  c.Color = rec.FillColor;
  c.Font.Name = rec.FontName.Str();
  c.FontName = c.Font.Name;
  c.Font.SetHeight(rec.FontHeight);
  c.Font.Style = (rec.Bold ? unsigned(fsBold) : 0u) | (rec.Italic ? unsigned(fsItalic) : 0u) |
               (rec.Underline ? unsigned(fsUnderline) : 0u) |
                 (rec.StrikeOut ? unsigned(fsStrikeOut) : 0u);
  c.FontStyle = static_cast<uint8_t>(c.Font.Style);
  c.Font.Color = rec.LineColor;
  c.SetPage(rec.Page);
  // Alignment comes last, after the bounds, so an aligned control is resized by its parent rather
  // than kept at the record's bounds.
  ApplyScreenAlignment(c, rec.Alignment());
}

std::string RecordText(const AttributsFig& rec, const std::string& longText) {
  // A non-empty long text wins over the record's own text field.
  return longText.empty() ? rec.Text.Str() : longText;
}

}  // namespace

void ApplyScreenAlignment(TControl& c, uint8_t setting) {
  struct Rule {
    TAlign align;
    TAnchors anchors;
  };
  static constexpr Rule kRules[] = {
      {alNone, akLeft | akTop},   {alTop, akLeft | akTop},
      {alBottom, akLeft | akTop}, {alLeft, akLeft | akTop},
      {alRight, akLeft | akTop},  {alClient, akLeft | akTop},
      {alNone, akLeft | akTop | akRight},  {alNone, akLeft | akTop | akBottom},
      {alNone, akLeft | akTop | akRight | akBottom},
      {alNone, akTop | akRight},  {alNone, akLeft | akBottom},
      {alNone, akRight | akBottom}};
  // A setting past the end of the table falls back to the first rule: no align, anchored left and
  // top.
  const Rule r = setting < std::size(kRules) ? kRules[setting] : kRules[0];
  c.Align = r.align;
  c.Anchors = r.anchors;
  // Only aligned controls make the parent lay out again; a change of anchors alone does not.
  if (r.align != alNone && c.Parent()) c.Parent()->Realign();
}

BorderLook EditBorderLook(int flags) {
  BorderLook b;
  // Bit 1 is tested after bit 0, so a record with both gets a single border. With neither, the
  // border stays single.
  if (flags & 1) b.border = bsNoneBorder;
  if (flags & 2) b.border = bsSingleBorder;
  b.ctl3D = (flags & 4) != 0;
  return b;
}

// ---- TQEdit / TQMemo --------------------------------------------------------------

TQEdit::TQEdit(TComponent* owner) : TCustomEdit(owner) {
  ObjKind = fkEdit;
  ControlStyle = 0;
  Ctl3D = true;
}

void TQEdit::LoadFromRecord(const AttributsFig& rec, const std::string& longText) {
  RightAligned = rec.RightOrHScroll() != 0;
  const BorderLook look = EditBorderLook(rec.BorderFlags);
  BorderStyle = look.border;
  Ctl3D = look.ctl3D;
  ApplyCommon(*this, rec);
  FirstLineColor = rec.LineColor;
  FirstFillColor = rec.FillColor;
  PasswordChar = rec.Password() ? u'*' : 0;
  // RightAligned is set before ApplyCommon, and the text alignment follows from it here.
  Alignment = RightAligned ? taRightJustify : taLeftJustify;
  SetText(AnsiToWide(RecordText(rec, longText)));
}

TQMemo::TQMemo(TComponent* owner) : TCustomMemo(owner) {
  ObjKind = fkEdit;
  ControlStyle = 0;
  ArialPoints(Font, 10);
  Ctl3D = true;
}

void TQMemo::LoadFromRecord(const AttributsFig& rec, const std::string& longText) {
  const BorderLook look = EditBorderLook(rec.BorderFlags);
  BorderStyle = look.border;
  Ctl3D = look.ctl3D;
  ApplyCommon(*this, rec);
  FirstLineColor = rec.LineColor;
  FirstFillColor = rec.FillColor;
  const bool h = rec.RightOrHScroll() != 0, v = rec.VScroll() != 0;
  // Example: horizontal and vertical flags both set give ssBoth; only the vertical flag gives
  // ssVertical.
  ScrollBars = h && v ? ssBoth : h ? ssHorizontal : v ? ssVertical : ssNone;
  SetText(AnsiToWide(RecordText(rec, longText)));
}

// ---- TQComboBox ------------------------------------------------------------------

TQComboBox::TQComboBox(TComponent* owner)
    : TCustomComboBox(owner), ItemAttributes([this] { return Style == csOwnerDrawVariable; }, true) {
  ObjKind = fkCombo;
  ControlStyle = 0;
  ArialPoints(Font, 10);
  // Every insertion, deletion and clearing of the items goes through the hook, so the attribute
  // lines stay index-aligned with the items.
  Items.ItemHook = &ItemAttributes;
  OnDrawItem = [this](TObject*, int index, TRect r, bool selected) {
    if (TCanvas* c = Canvas()) {
      c->Font = Font;
      DrawAttributedItem(*c, ItemAttributes, index, Items.Strings(index), r, selected, ItemPaint{FillColor, false, true});
    }
  };
  OnMeasureItem = [this](TObject*, int index, int& height) {
    // Measures on a scratch 1×1 bitmap's canvas carrying the control's font, so measuring needs no
    // canvas from the control.
    TBitmap scratch(1, 1);
    scratch.Canvas().Font = Font;
    height = MeasureAttributedItem(scratch.Canvas(), ItemAttributes, index, true);
  };
}

// Members are destroyed before the base class, so the hook is cleared here to stop the base's item
// list calling the destroyed ItemAttributes.
TQComboBox::~TQComboBox() { Items.ItemHook = nullptr; }

void TQComboBox::SetStyle(TComboBoxStyle s) {
  Style = s;
  // Switching to an owner-draw style turns sorting off, which would otherwise reorder items away
  // from their attribute lines.
  if (s == csOwnerDrawFixed || s == csOwnerDrawVariable) SetSorted(false);
}

void TQComboBox::LoadFromRecord(const AttributsFig& rec, const std::string& longText) {
  // Only bit 2 of the border flags counts for combo boxes; they take no border style.
  Ctl3D = (rec.BorderFlags & 4) != 0;
  ApplyCommon(*this, rec);
  // Sorting is set before the style, so an owner-draw record ends up unsorted even when it asks
  // for sorting.
  SetSorted(rec.Sorted() != 0);
  if (rec.OwnerDraw()) SetStyle(csOwnerDrawVariable);
  else SetStyle(rec.ComboStyle() == 1 ? csSimple : rec.ComboStyle() == 2 ? csDropDown : csDropDownList);
  SetText(AnsiToWide(RecordText(rec, longText)));
}

void TQComboBox::DoEnter() {
  // The cast reaches the TControl field named Focused, which TWinControl's Focused() hides; it
  // mirrors the focus state as 1 or 0.
  static_cast<TControl*>(this)->Focused = 1;
  TCustomComboBox::DoEnter();
}

void TQComboBox::DoExit() {
  static_cast<TControl*>(this)->Focused = 0;
  TCustomComboBox::DoExit();
}

// ---- TQListBox -------------------------------------------------------------------

TQListBox::TQListBox(TComponent* owner)
    : TCustomListBox(owner), ItemAttributes([this] { return Style == lbOwnerDrawVariable; }, false) {
  ObjKind = fkListBox;
  ControlStyle = 0;
  ArialPoints(Font, 10);
  Items.ItemHook = &ItemAttributes;
  OnDrawItem = [this](TObject*, int index, TRect r, bool selected) {
    if (TCanvas* c = Canvas()) {
      c->Font = Font;
      DrawAttributedItem(*c, ItemAttributes, index, Items.Strings(index), r, selected,
                         ItemPaint{FillColor, Pressed != 0, false});
    }
  };
  OnMeasureItem = [this](TObject*, int index, int& height) {
    TBitmap scratch(1, 1);
    scratch.Canvas().Font = Font;
    height = MeasureAttributedItem(scratch.Canvas(), ItemAttributes, index, false);
  };
}

TQListBox::~TQListBox() { Items.ItemHook = nullptr; }

int TQListBox::ItemWidth(int i) const {
  if (Style != lbOwnerDrawVariable) return TCustomListBox::ItemWidth(i);
  // One picture to measure on for every item of every list.
  thread_local TBitmap scratch(1, 1);
  // The scratch bitmap is shared by every list on the thread, so the font is set again on each
  // call.
  scratch.Canvas().Font = Font;
  // An index outside the items still asks the attribute line, with an empty text.
  if (!Items.InRange(i)) return MeasureAttributedItemWidth(scratch.Canvas(), ItemAttributes, i, WideString());
  return MeasureAttributedItemWidth(scratch.Canvas(), ItemAttributes, i, Items.Text(i));
}

void TQListBox::LoadFromRecord(const AttributsFig& rec) {
  const BorderLook look = EditBorderLook(rec.BorderFlags);
  BorderStyle = look.border;
  Ctl3D = look.ctl3D;
  ApplyCommon(*this, rec);
  SetSorted(rec.Sorted() != 0);
  MultiSelect = rec.MultiSelect() != 0;
  // Style is only ever switched to owner-draw here and never reset, and columns are only set for
  // multi-line records.
  if (rec.OwnerDraw()) Style = lbOwnerDrawVariable;
  if (rec.MultiLine()) Columns = rec.Columns();
}

// ---- TQCheckBox ----------------------------------------------------------------

TQCheckBox::TQCheckBox(TComponent* owner) : TCustomCheckBox(owner) {
  ObjKind = fkSwitch;
  ControlStyle = 0;
  ArialPoints(Font, 10);
  Flat = true;
}

void TQCheckBox::LoadFromRecord(const AttributsFig& rec, const std::string& longText) {
  BorderFlags = rec.BorderFlags;
  ApplyCommon(*this, rec);
  // The untranslated caption is kept apart from the translated one that is shown.
  UntranslatedCaption = AnsiToWide(RecordText(rec, longText));
  SetCaption(TranslateText(UntranslatedCaption));
}

WideString TQCheckBox::CaptionLine() const {
  const WideString& t = Caption();
  size_t n = 0;
  while (n < t.size() && t[n] != 0 && t[n] != u'\n' && t[n] != u'\r') ++n;
  return t.substr(0, n);
}

TRect TQCheckBox::CaptionRect(TCanvas& c) const {
  const TSize ext = c.TextExtent(CaptionLine());
  // The caption is centred vertically: a height of 21 and a text height of 15 give top 3.
  const int top = (Height() - ext.cy) / 2;
  // Right-justified captions start at 18, past the box at x 1 to 14; otherwise the text starts at
  // 0 and the box sits at the right edge. Each rectangle is 4 pixels wider than the text.
  if (Alignment == taRightJustify) return TRect{18, top, ext.cx + 22, top + ext.cy};
  return TRect{0, top, ext.cx + 4, top + ext.cy};
}

void TQCheckBox::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  c->Font = Font;
  c->Brush.Style = bsSolid;
  c->Brush.Color = Color;
  // The whole client area is filled first, so nothing left from an earlier paint stays under a
  // shorter caption.
  c->FillRect(ClientRect());
  // The box: 13 pixels, beside the caption.
  const int box = 13, bx = Alignment == taRightJustify ? 1 : Width() - box - 1, by = (Height() - box) / 2;
  c->Pen.Color = clBtnShadow;
  c->Pen.Width = 1;
  c->Pen.Style = psSolid;
  c->Brush.Color = Enabled() ? clWindow : clBtnFace;
  c->Rectangle(bx, by, bx + box, by + box);
  if (State() != cbUnchecked) {
    c->Pen.Color = State() == cbGrayed ? clBtnShadow : clWindowText;
    // Each stroke is drawn twice, one pixel apart vertically, making the tick two pixels thick.
    for (int i = 0; i < 2; ++i) {
      c->MoveTo(bx + 3, by + 6 + i);
      c->LineTo(bx + 5, by + 8 + i);
      c->LineTo(bx + 10, by + 3 + i);
    }
  }
  const WideString line = CaptionLine();
  if (line.empty()) return;
  TRect r = CaptionRect(*c);
  c->Brush.Style = bsClear;
  if (!Enabled()) {
    c->Font.Color = clBtnHighlight;
    // A disabled caption is drawn in highlight colour, then in shadow colour one pixel up and
    // left, which gives an engraved look.
    c->DrawText(line, r, DT_WORDBREAK | DT_NOPREFIX);
    TRect up{r.Left - 1, r.Top - 1, r.Right - 1, r.Bottom - 1};
    c->Font.Color = clBtnShadow;
    c->DrawText(line, up, DT_WORDBREAK | DT_NOPREFIX);
  } else {
    c->DrawText(line, r, DT_WORDBREAK | DT_NOPREFIX);
  }
  // The focus rectangle is worked out again from the current font, around the caption only.
  if (TWinControl::Focused()) c->DrawFocusRect(CaptionRect(*c));
  c->Brush.Style = bsSolid;
}

void TQCheckBox::WMSetFocus(TMessage& m) {
  TCustomCheckBox::WMSetFocus(m);
  // Repaints so the focus rectangle appears as soon as focus arrives.
  Invalidate();
}

// ---- TSimple --------------------------------------------------------------------

TSimple::TSimple(TComponent* owner) : TScrollBox(owner) {
  ObjKind = fkWindow;
  ControlStyle = csAcceptsControls;
  ArialPoints(Font, 10);
}

void TSimple::LoadFromRecord(const AttributsFig& rec) {
  const int flags = rec.BorderFlags;
  BorderStyle = bsSingleBorder;
  // Fill colour equal to line colour also removes the border, but bit 1 restores a single border
  // in every case.
  if ((flags & 1) || rec.FillColor == rec.LineColor) BorderStyle = bsNoneBorder;
  if (flags & 2) BorderStyle = bsSingleBorder;
  Ctl3D = (flags & 4) != 0;
  ApplyCommon(*this, rec);
  HorzScrollBar.Visible = rec.RightOrHScroll() != 0;
  VertScrollBar.Visible = rec.VScroll() != 0;
  Tracking = true;
  HorzScrollBar.Tracking = VertScrollBar.Tracking = true;
}

// ---- buttons --------------------------------------------------------------------

void PaintScreenButton(TButton& b, TCanvas& c, TGraphic* picture) {
  const int W = b.Width(), H = b.Height();
  const bool pressed = b.Pressed != 0;
  // The face as the window paints it.
  c.Brush.Style = bsSolid;
  c.Brush.Color = clBtnFace;
  c.FillRect(TRect{0, 0, W, H});
  c.Pen.Width = 1;
  c.Pen.Style = psSolid;
  // The top and left edges are light and the bottom and right dark; a pressed button swaps them so
  // it looks sunk.
  c.Pen.Color = pressed ? clBtnShadow : clBtnHighlight;
  c.MoveTo(0, H - 1);
  c.LineTo(0, 0);
  c.LineTo(W - 1, 0);
  c.Pen.Color = pressed ? clBtnHighlight : cl3DDkShadow;
  c.LineTo(W - 1, H - 1);
  // LineTo leaves out its end point, so drawing to x = -1 still includes the bottom-left pixel.
  c.LineTo(-1, H - 1);

  const WideString& caption = b.Caption();
  const bool hasPicture = picture && !picture->Empty();
  const int shift = pressed ? 1 : 0;
  if (caption.empty()) {
    if (hasPicture) {
      const int pw = picture->Width(), ph = picture->Height();
      // A picture without a caption is centred and moves one pixel down and right while pressed.
      const int x = (W - pw) / 2 + shift, y = (H - ph) / 2 + shift;
      picture->Draw(c, TRect{x, y, x + pw, y + ph});
    }
    return;
  }
  c.Font = b.Font;
  c.Font.Color = b.LineColor;
  const TSize ext = c.TextExtent(caption);
  c.Brush.Color = b.FillColor;
  c.Brush.Style = bsClear;

  TRect r{0, 0, W, H};
  if (!hasPicture) {
    TRect calc = r;
    // DT_CALCRECT only measures the wrapped caption; the rectangle is then centred in the button.
    c.DrawText(caption, calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int cw = calc.Width(), ch = calc.Height();
    r = TRect{(W - cw) / 2, (H - ch) / 2, (W - cw) / 2 + cw, (H - ch) / 2 + ch};
  } else {
    const int pw = picture->Width(), ph = picture->Height();
    // Picture and text side by side when they fit with the 7-pixel margin. Example: W 100, pw 16,
    // text width 40 gives 63 < 100, so left = 23 and x = 23 + (77 − 40) / 2 = 41.
    if (pw + ext.cx + 7 < W) {
      const int py = (H - ph) / 2;
      picture->Draw(c, TRect{7, py, 7 + pw, py + ph});
      const int left = 7 + pw, x = left + (W - left - ext.cx) / 2;
      r = TRect{x, (H - ext.cy) / 2, x + ext.cx, (H - ext.cy) / 2 + ext.cy};
    } else {
      // Otherwise the picture goes above the text with equal gaps. Example: H 60, text height 14,
      // ph 32 gives g = 4, picture from 4 to 36 and text from 40 to 54.
      const int g = (H - ext.cy - ph - 6) / 2;
      const int px = (W - pw) / 2;
      picture->Draw(c, TRect{px, g, px + pw, g + ph});
      r = TRect{0, ph + 2 * g, W, ph + 2 * g + ext.cy};
    }
  }
  if (!b.Enabled()) {
    c.Font.Color = clBtnHighlight;
    c.DrawText(caption, r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    TRect up{r.Left - 1, r.Top - 1, r.Right - 1, r.Bottom - 1};
    c.Font.Color = clBtnShadow;
    c.DrawText(caption, up, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  } else {
    // Only the caption takes the pressed shift here; the picture drawn beside or above it stays in
    // place.
    TRect at{r.Left + shift, r.Top + shift, r.Right + shift, r.Bottom + shift};
    c.DrawText(caption, at, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  c.Brush.Style = bsSolid;
}

TQXPButton::TQXPButton(TComponent* owner) : TButton(owner) {
  ObjKind = fkXPButton;
  ControlStyle = 0;
  ArialPoints(Font, 8);
}

void TQXPButton::PaintWindow() {
  if (TCanvas* c = Canvas()) PaintScreenButton(*this, *c, Picture.get());
}

void TQXPButton::KeyDown(WORD& key, TShiftState s) {
  if (key == VK_SPACE) {
    // The space bar sets the same edge and pressed flags as the mouse; Invalidate repaints the
    // sunk face.
    LeftDownEdge = 1;
    Pressed = 1;
    Invalidate();
  }
  TButton::KeyDown(key, s);
}

void TQXPButton::KeyUp(WORD& key, TShiftState s) {
  if (key == VK_SPACE) {
    LeftUpEdge = 1;
    Pressed = 0;
    Invalidate();
  }
  // The TControl focus field is brought in line with the window's real focus on each key release.
  static_cast<TControl*>(this)->Focused = TWinControl::Focused() ? 1 : 0;
  TButton::KeyUp(key, s);
}

// ---- creation -------------------------------------------------------------------

namespace {

// Every control class is made the same way: placed in its parent, then
// loaded from the record (with the long text for the classes that take one).
template <class T, class... Text>
TWinControl* MakeControl(TComponent* owner, TWinControl* parent, const AttributsFig& a, const Text&... text) {
  auto* c = new T(owner);
  // The parent is attached before loading, so that ApplyScreenAlignment finds a parent to lay out
  // again.
  if (parent) c->SetParent(parent);
  c->LoadFromRecord(a, text...);
  return c;
}

}  // namespace

TControl* CreateScreenControl(const FigureRecord& rec, TComponent* owner, TWinControl* parent) {
  const AttributsFig& a = rec.Attr;
  switch (a.Kind) {
    case fkEdit:
      // Multi-line edit records become memos. List boxes and sub-windows below take no long text.
      return a.MultiLine() ? MakeControl<TQMemo>(owner, parent, a, rec.LongText)
                           : MakeControl<TQEdit>(owner, parent, a, rec.LongText);
    case fkCombo: return MakeControl<TQComboBox>(owner, parent, a, rec.LongText);
    case fkListBox: return MakeControl<TQListBox>(owner, parent, a);
    case fkSwitch: return MakeControl<TQCheckBox>(owner, parent, a, rec.LongText);
    case fkWindow: return MakeControl<TSimple>(owner, parent, a);
    default: return nullptr;
  }
}
