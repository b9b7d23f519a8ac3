/*
 * Keeps one check flag per item in checked_, kept in step with Items by wrapping the list's change
 * handler. Presses on the left strip and the space key flip a flag and raise OnClickCheck. The
 * boxes are painted over the list's own painting, in the room that ItemIndent and ItemWidth
 * reserve before each item.
 */
#include "platform/controls/checklistbox.h"

#include <utility>

#include "platform/controls/ctrlpaint.h"
#include "platform/draw/canvas.h"

namespace {

constexpr int kBoxWidth = 16;

}  // namespace

TCheckListBox::TCheckListBox(TComponent* owner) : TCustomListBox(owner) {
  // The checks follow their items; the list box keeps its selection first.
  auto keepSelection = std::move(Items.OnChange);
  Items.OnChange = [this, keepSelection](TListItems::Change what, int i) {
    using C = TListItems::Change;
    switch (what) {
      case C::Changed: break;
      // The index is clamped, so an insertion past the end appends.
      case C::Inserted: checked_.insert(std::min<size_t>(i, checked_.size()), 0); break;
      case C::Deleted:
        if (i < static_cast<int>(checked_.size())) checked_.erase(static_cast<size_t>(i));
        break;
      case C::Cleared: checked_.clear(); break;
      case C::Reordered: {
        kov::BlockList<char> moved;
        // LastOrder gives the old index of each new position. With order {2,0,1} and checks
        // {1,0,0}, the new checks are {0,1,0}.
        for (int old : Items.LastOrder()) moved.push_back(old < static_cast<int>(checked_.size()) && checked_[old]);
        std::swap(checked_, moved);
        break;
      }
    }
    // After every change the flags number exactly Items.Count(), so Checked and SetChecked can
    // index after a range test alone.
    checked_.resize(static_cast<size_t>(Items.Count()), 0);
    if (keepSelection) keepSelection(what, i);
  };
}

bool TCheckListBox::Checked(int i) const { return Items.InRange(i) && checked_[i]; }

bool TCheckListBox::SetChecked(int i, bool on) {
  if (!Items.InRange(i)) return false;
  checked_[i] = on;
  Invalidate();
  return true;
}

void TCheckListBox::Flip(int i) {
  if (!SetChecked(i, !Checked(i))) return;
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::Dispatch(TMessage& m) {
  if (m.Msg == WM_LBUTTONDOWN && m.XPos() < kBoxWidth) {
    // The list box handles the press before the flip. An index out of range makes Flip do nothing,
    // because SetChecked then returns false.
    const int i = ItemAtPos(TPoint{m.XPos(), m.YPos()});
    TCustomListBox::Dispatch(m);
    Flip(i);
    return;
  }
  TCustomListBox::Dispatch(m);
}

void TCheckListBox::KeyPress(char16_t& key) {
  TCustomListBox::KeyPress(key);
  if (key == u' ') {
    Flip(ItemIndex());
    // A zero key makes DoKeyPress report the space as handled, so the default handler never gets
    // it.
    key = 0;
  }
}

int TCheckListBox::ItemIndent() const { return kBoxWidth; }

int TCheckListBox::ItemWidth(int i) const { return TCustomListBox::ItemWidth(i) + kBoxWidth; }

void TCheckListBox::PaintWindow() {
  TCustomListBox::PaintWindow();
  TCanvas* c = Canvas();
  if (!c) return;
  // The boxes in the room kept before the items, in client coordinates.
  const int b = kov::BorderWidth(BorderStyle != bsNoneBorder, Ctl3D);
  c->SaveDC();
  // ItemRect is in client coordinates, so the origin moves in by the border width.
  c->SetOrigin(c->Origin().x + b, c->Origin().y + b);
  const TRect cr = ClientRect();
  c->IntersectClipRect(cr);
  // The items shown only, as the list draws them: a long list costs no more.
  for (int i = TopIndex; i < Items.Count(); ++i) {
    const TRect r = ItemRect(i);
    if (r.Width() <= 0 || r.Top >= cr.Bottom) {
      // A one-column list ends at its first item past the bottom. With columns, later items may
      // sit in another column, so the loop goes on.
      if (Columns == 0) break;
      continue;
    }
    // The 11-pixel box is centred in the row: a row 17 high puts its top 3 pixels down.
    const int top = r.Top + (r.Height() - 11) / 2;
    c->Brush.Style = bsSolid;
    c->Brush.Color = clWindow;
    c->Pen.Color = clBtnShadow;
    c->Rectangle(r.Left + 2, top, r.Left + 13, top + 11);
    if (checked_[i]) {
      c->Pen.Color = clWindowText;
      c->MoveTo(r.Left + 4, top + 5);
      c->LineTo(r.Left + 6, top + 8);
      c->LineTo(r.Left + 11, top + 2);
    }
  }
  c->RestoreDC(-1);
}
