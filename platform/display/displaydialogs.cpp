/*
 * Message boxes and menus are built as ordinary modal forms that paint themselves, and
 * InstallDisplayDialogs makes them the answer to dialog and menu requests. A message box form lays
 * itself out from its measured text, its icon and a centred row of buttons whose ModalResult ends
 * ShowModal; Answer then turns whatever result closed it into one of the box's own buttons. A menu
 * window measures its rows, stays on the monitor under the point and holds the pointer, and Choose
 * opens a submenu by calling RunMenu again, one modal loop nested inside the other. openBoxes
 * records the boxes now shown, so that AnswerOpenMessageBoxes and CancelOpenMessageBoxes can set
 * their results from outside their loops.
 */
#include "platform/display/displaydialogs.h"

#include <cairo.h>

#include <algorithm>
#include <memory>

#include "platform/draw/canvas.h"
#include "platform/controls/dialogwindows.h"
#include "platform/system/encoding.h"
#include "platform/system/hostreport.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "platform/display/x11backend.h"

namespace kov {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
// Text wider than this wraps: the constructor measures with DT_WORDBREAK inside a rect this wide.
constexpr int kMaxTextWidth = 420;

// "&Yes" -> "Yes"; "&&" stays one "&".
WideString StripAccelerator(const WideString& s) {
  WideString out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '&' at the very end has no character after it, so it is kept: "a&" gives "a&".
    if (s[i] == u'&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// The captions keep their '&' marks; a TBoxButton strips them only when it paints. An unknown
// button code gets "?".
const char16_t* ButtonCaption(int id) {
  switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"&Abort";
    case IDRETRY: return u"&Retry";
    case IDIGNORE: return u"&Ignore";
    case IDYES: return u"&Yes";
    case IDNO: return u"&No";
    default: return u"?";
  }
}

// Measures texts with the font the windows paint with.
class Measure {
 public:
  // surface_ is declared before canvas_, so it exists when canvas_ is built on it; the 1x1 surface
  // only gives the canvas a cairo target for text metrics.
  Measure() : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), canvas_(surface_) {}
  ~Measure() { cairo_surface_destroy(surface_); }
  TCanvas& Canvas() { return canvas_; }

 private:
  cairo_surface_t* surface_;
  TCanvas canvas_;
};

// Light edges top and left, dark edges bottom and right; pressed swaps the two colours and leaves
// out the inner shadow line.
void Bevel(TCanvas& c, const TRect& r, bool pressed) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = clBtnFace;
  c.FillRect(r);
  c.Pen.Width = 1;
  c.Pen.Color = pressed ? cl3DDkShadow : clBtnHighlight;
  c.MoveTo(r.Left, r.Bottom - 1);
  c.LineTo(r.Left, r.Top);
  c.LineTo(r.Right - 1, r.Top);
  c.Pen.Color = pressed ? clBtnHighlight : cl3DDkShadow;
  c.LineTo(r.Right - 1, r.Bottom - 1);
  c.LineTo(r.Left - 1, r.Bottom - 1);
  if (!pressed) {
    c.Pen.Color = clBtnShadow;
    c.MoveTo(r.Left + 1, r.Bottom - 2);
    c.LineTo(r.Right - 2, r.Bottom - 2);
    c.LineTo(r.Right - 2, r.Top);
  }
}

// A push button that draws itself (face, caption, default frame, focus).
// The arrow keys move the focus to the box's previous or next button, round
// the row; Return then presses the focused one.
class TBoxButton : public TButton {
 public:
  explicit TBoxButton(TComponent* owner) : TButton(owner) {}
  void KeyDown(WORD& key, TShiftState s) override {
    TButton::KeyDown(key, s);
    const bool back = key == VK_LEFT || key == VK_UP, on = key == VK_RIGHT || key == VK_DOWN;
    if ((!back && !on) || !parent_) return;
    std::vector<TBoxButton*> row;
    std::vector<TWinControl*> order;
    // The tab order gives the row's order; only focusable TBoxButtons of the same parent join it.
    parent_->GetTabOrderList(order);
    for (TWinControl* c : order)
      if (auto* b = dynamic_cast<TBoxButton*>(c); b && b->Parent() == parent_ && b->CanFocus()) row.push_back(b);
    const auto at = std::find(row.begin(), row.end(), this);
    // The arrow is used up even when nothing moves, so it never reaches another handler.
    key = 0;
    if (at == row.end() || row.size() < 2) return;
    const int n = static_cast<int>(row.size());
    // Wraps round the row: with 3 buttons and the focus on index 0, Left gives (0 - 1 + 3) % 3 =
    // 2, the last one.
    TBoxButton* next = row[static_cast<size_t>(((at - row.begin()) + (on ? 1 : -1) + n) % n)];
    next->SetFocus();
    for (TBoxButton* b : row) b->Invalidate();  // the default frame follows the focus
  }
  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    TRect r{0, 0, Width(), Height()};
    const bool pressed = (ControlState & csLButtonDown) != 0;
    // The focused button is the one Return presses: it wears the frame.
    TCustomForm* form = GetParentForm(this);
    const bool otherFocused = form && form->ActiveControl() != this && dynamic_cast<TButton*>(form->ActiveControl());
    // A default button gives up the frame while another button is active. The frame takes one
    // pixel, so the bevel is drawn inside it.
    if ((Default && !otherFocused) || Focused()) {
      c->Brush.Color = clBlack;
      c->FrameRect(r);
      r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    Bevel(*c, r, pressed);
    c->Brush.Style = bsClear;
    c->Font.Color = Enabled() ? clBtnText : clGrayText;
    WideString text = StripAccelerator(Caption());
    TRect tr = r;
    // The caption moves one pixel down and right while the button is held, so the face looks sunk.
    if (pressed) tr = TRect{tr.Left + 1, tr.Top + 1, tr.Right + 1, tr.Bottom + 1};
    c->DrawText(text, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (Focused()) c->DrawFocusRect(TRect{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3});
  }
};

// Warning is a yellow triangle with "!"; Error a red circle with "X"; Question a blue circle with
// "?"; any other icon a blue circle with "i".
void DrawIcon(TCanvas& c, DialogIcon icon, int x, int y) {
  if (icon == DialogIcon::None) return;
  c.Pen.Width = 1;
  c.Brush.Style = bsSolid;
  const char* glyph = "i";
  TColor glyphColor = clWhite;
  if (icon == DialogIcon::Warning) {
    c.Pen.Color = clBlack;
    c.Brush.Color = clYellow;
    c.Polygon({TPoint{x + kIconSize / 2, y + 1}, TPoint{x + kIconSize - 1, y + kIconSize - 2},
               TPoint{x, y + kIconSize - 2}});
    glyph = "!";
    glyphColor = clBlack;
  } else {
    c.Pen.Color = icon == DialogIcon::Error ? clMaroon : clNavy;
    c.Brush.Color = icon == DialogIcon::Error ? clRed : clBlue;
    c.Ellipse(x, y, x + kIconSize, y + kIconSize);
    glyph = icon == DialogIcon::Error ? "X" : icon == DialogIcon::Question ? "?" : "i";
  }
  c.Brush.Style = bsClear;
  c.Font.Color = glyphColor;
  c.Font.Style = fsBold;
  c.Font.SetHeight(-20);
  TRect r{x, y + 4, x + kIconSize, y + kIconSize};
  c.DrawText(std::string(glyph), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The bold 20-pixel white glyph font must not stay on the canvas: the box's text is painted
  // right after with it reset.
  c.Font = TFont{};
}

class TMessageBoxForm : public TForm {
 public:
  explicit TMessageBoxForm(const DialogRequest& r) : TForm(nullptr), request_(r) {
    SystemDialog = true;
    BorderStyle = bsDialog;
    Color = clBtnFace;
    SetText(AnsiToWide(r.caption));
    Measure m;
    textRect_ = TRect{0, 0, kMaxTextWidth, 0};
    // With empty text nothing is measured, so the rect keeps its full kMaxTextWidth width and zero
    // height, and such a box is still that wide.
    if (!r.text.empty()) m.Canvas().DrawText(r.text, textRect_, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    const bool icon = r.icon != DialogIcon::None;
    const int textLeft = kMargin + (icon ? kIconSize + kMargin : 0);
    textRect_ = TRect{textLeft, kMargin, textLeft + textRect_.Width(), kMargin + textRect_.Height()};
    const int n = static_cast<int>(r.buttons.size());
    const int buttonsWidth = n * kButtonWidth + std::max(0, n - 1) * kButtonGap;
    // For example one button, no icon, text measured at 200x30: the text spans 12..212, so w =
    // max(224, 75 + 24, 160) = 224; top is 42 + 12 = 54, the height 54 + 23 + 12 = 89, and the
    // button starts at x = (224 - 75) / 2 = 74.
    const int w = std::max({textRect_.Right + kMargin, buttonsWidth + 2 * kMargin, 160});
    // The buttons go below whichever ends lower, the text or the icon.
    const int top = std::max(textRect_.Bottom, icon ? kMargin + kIconSize : 0) + kMargin;
    SetBounds(0, 0, w, top + kButtonHeight + kMargin);
    int x = (w - buttonsWidth) / 2;
    const bool lone = n == 1;
    const bool hasCancel = std::find(r.buttons.begin(), r.buttons.end(), IDCANCEL) != r.buttons.end();
    for (int i = 0; i < n; ++i) {
      auto* b = new TBoxButton(this);
      b->SetParent(this);
      b->SetBounds(x, top, kButtonWidth, kButtonHeight);
      b->SetText(PlatformCaption(ButtonCaption(r.buttons[static_cast<size_t>(i)])));
      b->ModalResult = r.buttons[static_cast<size_t>(i)];
      b->TabStop = true;
      b->TabOrder = i;
      // defaultButton is an index into buttons; out of range, no button is Default and none is
      // made active.
      b->Default = i == r.defaultButton;
      // Escape answers Cancel, else No (a Yes/No box), else the lone button.
      const int id = r.buttons[static_cast<size_t>(i)];
      // In a Yes/No box No takes Escape; in Yes/No/Cancel only Cancel does; a single button always
      // does.
      b->Cancel = id == IDCANCEL || lone || (id == IDNO && !hasCancel);
      if (b->Default) SetActiveControl(b);
      buttons_.push_back(b);
      x += kButtonWidth + kButtonGap;
    }
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    // Centred on the main form while it is visible, else on the screen.
    Position = main && main->Visible() ? poMainFormCenter : poScreenCenter;
  }

  // The button code the closing result stands for: Cancel when the box has
  // it, the only button of a one-button box; 0 when the box cannot close so.
  int Answer(int result) const {
    const auto& b = request_.buttons;
    // A result that is one of the box's buttons stands for itself.
    if (std::find(b.begin(), b.end(), result) != b.end()) return result;
    if (std::find(b.begin(), b.end(), IDCANCEL) != b.end()) return IDCANCEL;
    // A one-button box takes any other result, mrNone included, as that button.
    if (b.size() == 1) return b.front();
    return 0;
  }

  // Vetoes closing when Answer gives 0: a Yes/No box closed through its window frame stays open.
  bool CloseQuery() override { return Answer(ModalResult) != 0 && TForm::CloseQuery(); }

  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    DrawIcon(*c, request_.icon, kMargin, kMargin);
    c->Brush.Style = bsClear;
    c->Font.Color = clWindowText;
    TRect r = textRect_;
    c->DrawText(request_.text, r, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  }

  const std::vector<TBoxButton*>& Buttons() const { return buttons_; }
  // What Escape answers: Cancel, else No, else the lone button.
  int EscapeAnswer() const {
    // The first button the constructor gave Cancel; a box where none has it (Abort/Retry/Ignore)
    // falls back to its default.
    for (const TBoxButton* b : buttons_)
      if (b->Cancel) return b->ModalResult;
    return DefaultAnswer();
  }
  int DefaultAnswer() const {
    const auto& b = request_.buttons;
    const size_t i = static_cast<size_t>(request_.defaultButton);
    // buttons is never empty here, since ShowMessageBoxWindow opens no box without buttons; a
    // default index out of range means the first button.
    return i < b.size() ? b[i] : b.front();
  }

 private:
  DialogRequest request_;
  TRect textRect_;
  std::vector<TBoxButton*> buttons_;
};

// The answer before anything is chosen: the first button, or OK when there is none, and Cancel for
// a kind that asks for a choice. The colour and values go back as they came, so an unanswered
// dialog changes nothing.
DialogAnswer OpeningAnswer(const DialogRequest& r) {
  DialogAnswer a;
  a.button = r.buttons.empty() ? IDOK : r.buttons.front();
  if (AsksForAChoice(r.kind)) a.button = IDCANCEL;
  a.color = r.color;
  a.value = r.value;
  a.replaceValue = r.replaceValue;
  return a;
}

// ---- popup menu -----------------------------------------------------------------

constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
constexpr int kItemIndent = 22;

// A separator is exactly the caption "-".
bool IsSeparator(const TMenuItem* item) { return item->Caption == u"-"; }
bool Choosable(const TMenuItem* item) { return item->Enabled && !IsSeparator(item); }
// An owner-drawn item shows its bitmap before its caption.
TBitmap* DrawnBitmap(const TMenuItem* item) {
  TBitmap* b = item->OwnerDraw ? item->Bitmap() : nullptr;
  return b && !b->Empty() ? b : nullptr;
}

class TMenuWindow : public TForm {
 public:
  // Rows start two pixels in, inside the bevel. The width is the widest caption (at least 40) plus
  // kItemIndent on each side, for the check mark on the left and the submenu arrow on the right: a
  // 60-pixel caption gives 60 + 44 + 4 = 108, each row ending at 106.
  TMenuWindow(const std::vector<TMenuItem*>& items, TPoint at) : TForm(nullptr), items_(items) {
    SystemDialog = true;
    BorderStyle = bsNone;
    Color = clMenu;
    Measure m;
    int textWidth = 40;
    int y = 2;
    for (TMenuItem* item : items_) {
      const TBitmap* bmp = DrawnBitmap(item);
      // A separator is short; a row with a bitmap grows to the bitmap's height plus 4 if that is
      // taller than kItemHeight.
      const int h = IsSeparator(item) ? kSeparatorHeight : bmp ? std::max(kItemHeight, bmp->Height() + 4) : kItemHeight;
      rows_.push_back(TRect{2, y, 0, y + h});
      y += h;
      if (!IsSeparator(item))
        textWidth = std::max(textWidth, m.Canvas().TextExtent(StripAccelerator(item->Caption)).cx +
                                            (bmp ? bmp->Width() + 4 : 0));
    }
    const int w = textWidth + 2 * kItemIndent + 4;
    for (TRect& r : rows_) r.Right = w - 2;
    const int h = y + 2;
    // Kept on the monitor: opened leftwards or upwards when it would leave it.
    TRect mon = Screen ? Screen->PrimaryMonitor().BoundsRect : TRect{0, 0, 1024, 768};
    if (Screen)
      for (int i = 0; i < Screen->MonitorCount(); ++i) {
        const TRect b = Screen->Monitors(i).BoundsRect;
        if (at.x >= b.Left && at.x < b.Right && at.y >= b.Top && at.y < b.Bottom) mon = b;
      }
    int x = at.x, top = at.y;
    // For example at.x = 1000, w = 108, mon.Right = 1024: x becomes 916, so the menu ends at the
    // monitor's edge.
    if (x + w > mon.Right) x = std::max(mon.Left, mon.Right - w);
    if (top + h > mon.Bottom) top = std::max(mon.Top, mon.Bottom - h);
    SetBounds(x, top, w, h);
    // On the X11 backend this marks the window as a pop-up, which makes its first map
    // override-redirect with no frame; without a display backend it does nothing.
    SetPopupWindow(Handle(), true);
  }

  TMenuItem* Chosen() const { return chosen_; }
  int Hot() const { return hot_; }
  const std::vector<TRect>& Rows() const { return rows_; }

  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    Bevel(*c, TRect{0, 0, Width(), Height()}, false);
    for (size_t i = 0; i < items_.size(); ++i) {
      const TMenuItem* item = items_[i];
      const TRect& r = rows_[i];
      if (IsSeparator(item)) {
        c->Pen.Color = clBtnShadow;
        c->MoveTo(r.Left + 1, r.Top + 3);
        c->LineTo(r.Right - 1, r.Top + 3);
        c->Pen.Color = clBtnHighlight;
        c->MoveTo(r.Left + 1, r.Top + 4);
        c->LineTo(r.Right - 1, r.Top + 4);
        continue;
      }
      // A disabled row can be hot_ under the pointer but is not highlighted.
      const bool hot = static_cast<int>(i) == hot_ && item->Enabled;
      c->Brush.Style = bsSolid;
      c->Brush.Color = hot ? clHighlight : clMenu;
      c->FillRect(r);
      const TColor ink = !item->Enabled ? clGrayText : hot ? clHighlightText : clMenuText;
      if (item->Checked) {
        c->Pen.Color = ink;
        const int cx = r.Left + 6, cy = (r.Top + r.Bottom) / 2;
        // Two polylines one pixel apart make a two-pixel tick.
        c->Polyline({TPoint{cx, cy}, TPoint{cx + 3, cy + 3}, TPoint{cx + 9, cy - 3}});
        c->Polyline({TPoint{cx, cy + 1}, TPoint{cx + 3, cy + 4}, TPoint{cx + 9, cy - 2}});
      }
      c->Brush.Style = bsClear;
      c->Font.Color = ink;
      int textLeft = r.Left + kItemIndent;
      if (TBitmap* bmp = DrawnBitmap(item)) {
        const int by = r.Top + (r.Bottom - r.Top - bmp->Height()) / 2;
        bmp->Draw(*c, TRect{textLeft, by, textLeft + bmp->Width(), by + bmp->Height()});
        textLeft += bmp->Width() + 4;
      }
      TRect tr{textLeft, r.Top, r.Right - kItemIndent, r.Bottom};
      c->DrawText(StripAccelerator(item->Caption), tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      // Items with sub-items get a small right-pointing triangle.
      if (item->Count() > 0) {
        c->Brush.Style = bsSolid;
        c->Brush.Color = ink;
        c->Pen.Color = ink;
        const int ax = r.Right - 10, ay = (r.Top + r.Bottom) / 2;
        c->Polygon({TPoint{ax, ay - 4}, TPoint{ax + 4, ay}, TPoint{ax, ay + 4}});
      }
    }
  }

 protected:
  void DoShow() override {
    TForm::DoShow();
    SetCapture(Handle());  // a click anywhere comes here: outside, it dismisses the menu
  }

  void MouseMove(TShiftState s, int x, int y) override {
    TForm::MouseMove(s, x, y);
    SetHot(RowAt(x, y));
  }

  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    TForm::MouseDown(b, s, x, y);
    // With the pointer captured, a press outside the client area reaches here with coordinates
    // beyond it, and cancels the menu.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) ModalResult = mrCancel;
  }

  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
    TForm::MouseUp(b, s, x, y);
    const int i = RowAt(x, y);
    // A release over a row chooses it; a release outside leaves the choosing to the press.
    if (i >= 0) Choose(i, false);
    // The release gave up the pointer: the menu keeps it while open.
    if (ModalResult == mrNone && Visible()) SetCapture(Handle());
  }

  void KeyDown(WORD& key, TShiftState s) override {
    TForm::KeyDown(key, s);
    switch (key) {
      case VK_ESCAPE: ModalResult = mrCancel; break;
      case VK_UP: Step(-1); break;
      case VK_DOWN: Step(1); break;
      case VK_RETURN:
        // Return does nothing until some row is highlighted.
        if (hot_ >= 0) Choose(hot_, true);
        break;
      case VK_RIGHT:
        // A menu bar's drop-down gives way to the next menu, unless the
        // item opens a submenu.
        if (barDropDown_ && !isSubmenu_ && (hot_ < 0 || items_[static_cast<size_t>(hot_)]->Count() == 0)) {
          barStep_ = 1;
          ModalResult = mrCancel;
        } else if (hot_ >= 0) {
          Choose(hot_, true);
        }
        break;
      case VK_LEFT:
        if (barDropDown_ && !isSubmenu_) barStep_ = -1;
        // Left closes a submenu, back to the menu that opened it and still runs its loop; on a
        // bar's drop-down it also reports step -1.
        if (isSubmenu_ || barDropDown_) ModalResult = mrCancel;
        break;
      default: return;
    }
    // Handled keys are used up; any other key returned above untouched.
    key = 0;
  }

 public:
  bool isSubmenu_ = false;
  // The drop-down of a menu bar's item: Left and Right leave it for the
  // menu beside it (barStep_ -1 or +1).
  bool barDropDown_ = false;
  // Read by ShowMenuDropDownWindow once ShowModal returns.
  int barStep_ = 0;
  // Opened from the keyboard: the first item is highlighted.
  void HighlightFirst() { Step(1); }

 private:
  int RowAt(int x, int y) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      const TRect& r = rows_[i];
      if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return static_cast<int>(i);
    }
    return -1;
  }

  void SetHot(int i) {
    // Separators are never hot: the pointer over one clears the highlight.
    if (i >= 0 && IsSeparator(items_[static_cast<size_t>(i)])) i = -1;
    if (i == hot_) return;
    hot_ = i;
    Invalidate();
  }

  void Step(int dir) {
    const int n = static_cast<int>(items_.size());
    int i = hot_;
    for (int k = 0; k < n; ++k) {
      // From no highlight, forward starts at index 0 and backward at the last: with n = 4, (-1 + 1
      // + 4) % 4 = 0 and (4 - 1 + 4) % 4 = 3. At most n tries, so a menu with nothing choosable
      // keeps its highlight.
      i = ((i < 0 ? (dir > 0 ? -1 : n) : i) + dir + n) % n;
      if (Choosable(items_[static_cast<size_t>(i)])) {
        SetHot(i);
        return;
      }
    }
  }

  // A submenu opened from the keyboard highlights its first item.
  void Choose(int i, bool fromKeyboard);

  std::vector<TMenuItem*> items_;
  std::vector<TRect> rows_;
  int hot_ = -1;
  TMenuItem* chosen_ = nullptr;
};

// Null and invisible items are left out; a null parent gives an empty list.
std::vector<TMenuItem*> VisibleItems(const TMenuItem* parent) {
  std::vector<TMenuItem*> out;
  if (!parent) return out;
  for (int i = 0; i < parent->Count(); ++i)
    if (TMenuItem* item = parent->Items(i); item && item->Visible) out.push_back(item);
  return out;
}

// name: the window's title (not shown on a frameless pop-up; tools find it by it).
TMenuItem* RunMenu(const std::vector<TMenuItem*>& items, TPoint at, bool submenu, const WideString& name,
                   bool fromKeyboard) {
  // No window opens for an empty list.
  if (items.empty()) return nullptr;
  auto w = std::make_unique<TMenuWindow>(items, at);
  w->isSubmenu_ = submenu;
  w->SetText(name);
  if (fromKeyboard) w->HighlightFirst();
  const TModalResult r = w->ShowModal();
  // Chosen counts only when the loop ended with mrOk; a dismissed menu gives nullptr.
  return r == mrOk ? w->Chosen() : nullptr;
}

void TMenuWindow::Choose(int i, bool fromKeyboard) {
  TMenuItem* item = items_[static_cast<size_t>(i)];
  // Separators and disabled items ignore Return and clicks.
  if (!Choosable(item)) return;
  if (item->Count() > 0) {
    const TRect& r = rows_[static_cast<size_t>(i)];
    // The submenu opens at the row's top right corner in screen coordinates and runs its own modal
    // loop inside this one.
    TMenuItem* sub = RunMenu(VisibleItems(item), ClientToScreen(TPoint{r.Right, r.Top}), true,
                             StripAccelerator(item->Caption), fromKeyboard);
    // The submenu's modal loop took the pointer: it comes back here.
    SetCapture(Handle());
    // A dismissed submenu leaves this menu open.
    if (!sub) return;
    chosen_ = sub;
  } else {
    chosen_ = item;
  }
  // mrOk ends this loop, so a choice deep in submenus closes each level in turn as each RunMenu
  // returns.
  ModalResult = mrOk;
}

}  // namespace

// The boxes shown now, innermost last (user-interface thread only).
static std::vector<TMessageBoxForm*> openBoxes;

DialogAnswer ShowMessageBoxWindow(const DialogRequest& r) {
  DialogAnswer a = OpeningAnswer(r);
  // A box without buttons is never shown; it answers its opening answer.
  if (r.buttons.empty()) return a;
  auto form = std::make_unique<TMessageBoxForm>(r);
  // Listed before the modal loop starts, so the two functions below can reach it while it runs;
  // taken off on return and on an exception alike, so the list never keeps a destroyed form.
  openBoxes.push_back(form.get());
  TModalResult shown = mrNone;
  try {
    shown = form->ShowModal();
  } catch (...) {
    std::erase(openBoxes, form.get());
    throw;
  }
  std::erase(openBoxes, form.get());
  int answer = form->Answer(shown);
  // Only an ending program leaves a box without its answer: No is then the safe one.
  if (!answer)
    answer = std::find(r.buttons.begin(), r.buttons.end(), IDNO) != r.buttons.end() ? IDNO : r.buttons.front();
  a.button = answer;
  return a;
}

int AnswerOpenMessageBoxes() {
  // Sets each box's result to its default button; each closes when its own loop next runs, the
  // innermost first as the loops unwind.
  for (TMessageBoxForm* box : openBoxes) box->ModalResult = box->DefaultAnswer();
  return static_cast<int>(openBoxes.size());
}

TMenuItem* ShowMenuDropDownWindow(TMenuItem* item, TPoint screenPt, bool fromKeyboard, int& step) {
  // Reset first, so an empty drop-down also reports step 0.
  step = 0;
  const std::vector<TMenuItem*> items = VisibleItems(item);
  if (items.empty()) return nullptr;
  auto w = std::make_unique<TMenuWindow>(items, screenPt);
  w->barDropDown_ = true;
  w->SetText(StripAccelerator(item->Caption));
  if (fromKeyboard) w->HighlightFirst();
  const TModalResult r = w->ShowModal();
  // -1 or +1 when Left or Right asked for the menu beside it, else 0.
  step = w->barStep_;
  return r == mrOk ? w->Chosen() : nullptr;
}

int CancelOpenMessageBoxes() {
  for (TMessageBoxForm* box : openBoxes) box->ModalResult = box->EscapeAnswer();
  return static_cast<int>(openBoxes.size());
}

TMenuItem* ShowPopupMenuWindow(TPopupMenu* menu, TPoint screenPt) {
  // A missing menu or one without items gives nullptr; the menu's Name becomes the window's title.
  if (!menu || !menu->Items()) return nullptr;
  return RunMenu(VisibleItems(menu->Items()), screenPt, false, AnsiToWide(menu->Name()), false);
}

void InstallDisplayDialogs() {
  SetDialogResponder([](const DialogRequest& r) {
    // Windows live on the user-interface thread; a box asked from elsewhere
    // gets its default, and its text goes to the program as well.
    if (!OnUiThread()) {
      if (r.kind == DialogKind::MessageBox)
        ReportToHost("[" + r.caption + "] " + r.text);
      return OpeningAnswer(r);
    }
    switch (r.kind) {
      case DialogKind::MessageBox: return ShowMessageBoxWindow(r);
      case DialogKind::Color: return ShowColorDialogWindow(r);
      case DialogKind::BrowseFolder: return ShowFolderDialogWindow(r);
      case DialogKind::Find:
      case DialogKind::Replace: return ShowFindWindow(r);
      case DialogKind::OpenPicture: return ShowPictureDialogWindow(r);
    }
    // A kind not handled above gets its opening answer.
    return OpeningAnswer(r);
  });
  SetMenuResponder([](TPopupMenu* menu, TPoint pt) { return ShowPopupMenuWindow(menu, pt); });
  SetMenuDropDownResponder([](TMenuItem* item, TPoint pt, bool fromKeyboard, int& step) {
    return ShowMenuDropDownWindow(item, pt, fromKeyboard, step);
  });
}

}  // namespace kov
