/*
 * Lets the splitter resize, by a left-button drag, the sibling that touches it on its aligned
 * side. A press finds that neighbour and records the pointer position and the neighbour's size.
 * Each move adds the pointer's travel to that size, limits it by the room in the parent and then
 * raises it to MinSize, resizes the neighbour and moves the splitter to its new edge. A release
 * forgets the neighbour, and that ends the drag.
 */
#include "platform/controls/bars.h"

#include <algorithm>

#include "platform/draw/canvas.h"

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(Left(), Top(), 3, 100);
  Align = alLeft;
  Cursor = crHSplit;
}

int TSplitter::MaxNeighbourSize() const {
  TWinControl* parent = Parent();
  if (!parent || !neighbour_) return 0;
  const TRect client = parent->ClientRect();
  // The far side is the alignment opposite this one.
  const TAlign far = Align == alLeft ? alRight : Align == alRight ? alLeft : Align == alTop ? alBottom : alTop;
  int taken = 0;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* c = parent->Controls(i);
    if (c != this && c != neighbour_ && c->Visible() && c->Align == far) taken += Vertical() ? c->Width() : c->Height();
  }
  const TRect n = neighbour_->BoundsRect();
  int room = 0;
  switch (Align) {
    case alLeft: room = client.Right - taken - n.Left; break;
    case alRight: room = n.Right - client.Left - taken; break;
    case alTop: room = client.Bottom - taken - n.Top; break;
    case alBottom: room = n.Bottom - client.Top - taken; break;
    default: break;
  }
  // Example for alLeft: client Right 800, far-side controls taking 100 and neighbour Left 0 give
  // room 700. Less a splitter width of 3 and MinSize 30, that leaves 667.
  return room - (Vertical() ? Width() : Height()) - std::max(MinSize, 0);
}

TControl* TSplitter::FindNeighbour() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  const TRect me = BoundsRect();
  auto touches = [&](const TControl* c) {
    if (c == this || !c->Visible()) return false;
    const TRect r = c->BoundsRect();
    const bool acrossV = r.Top < me.Bottom && me.Top < r.Bottom;
    const bool acrossH = r.Left < me.Right && me.Left < r.Right;
    switch (Align) {
      case alLeft: return acrossV && r.Right == me.Left;
      case alRight: return acrossV && r.Left == me.Right;
      case alTop: return acrossH && r.Bottom == me.Top;
      case alBottom: return acrossH && r.Top == me.Bottom;
      default: return false;
    }
  };
  // Windowed siblings are checked before graphic ones, and the first that touches wins.
  for (TControl* c : parent->WinControls())
    if (touches(c)) return c;
  for (TControl* c : parent->GraphicControls())
    if (touches(c)) return c;
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TGraphicControl::MouseDown(b, s, x, y);
  if (b != mbLeft) return;
  neighbour_ = FindNeighbour();
  if (!neighbour_) return;
  // downAt_ is in parent coordinates, so the splitter moving during the drag does not shift the
  // reference point.
  downAt_ = Vertical() ? Left() + x : Top() + y;
  startSize_ = Vertical() ? neighbour_->Width() : neighbour_->Height();
}

void TSplitter::MouseMove(TShiftState s, int x, int y) {
  // Its alignment may have changed since: the cursor points across the split.
  Cursor = Vertical() ? crHSplit : crVSplit;
  TGraphicControl::MouseMove(s, x, y);
  TControl* n = neighbour_;
  if (!n) return;
  const int delta = (Vertical() ? Left() + x : Top() + y) - downAt_;
  // For right and bottom alignment, moving the pointer right or down shrinks the neighbour.
  // Example: alRight with startSize_ 200 and the pointer 50 to the right gives 150.
  const bool grows = Align == alLeft || Align == alTop;
  const int wanted = std::min(grows ? startSize_ + delta : startSize_ - delta, MaxNeighbourSize());
  // MinSize is applied after the room limit, so it wins when the room is smaller.
  const int size = std::max(wanted, std::max(MinSize, 0));
  const TRect r = n->BoundsRect();
  switch (Align) {
    case alLeft:
      n->SetBounds(r.Left, r.Top, size, r.Height());
      // The splitter moves to the neighbour's new inner edge.
      SetBounds(r.Left + size, Top(), Width(), Height());
      break;
    case alRight:
      n->SetBounds(r.Right - size, r.Top, size, r.Height());
      SetBounds(r.Right - size - Width(), Top(), Width(), Height());
      break;
    case alTop:
      n->SetBounds(r.Left, r.Top, r.Width(), size);
      SetBounds(Left(), r.Top + size, Width(), Height());
      break;
    case alBottom:
      n->SetBounds(r.Left, r.Bottom - size, r.Width(), size);
      SetBounds(Left(), r.Bottom - size - Height(), Width(), Height());
      break;
    default: break;
  }
  // The parent lays out again only when the neighbour is aligned.
  if (n->Align != alNone && Parent()) Parent()->Realign();
}

void TSplitter::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TGraphicControl::MouseUp(b, s, x, y);
  // Once neighbour_ is null, MouseMove resizes nothing until the next left press.
  if (b == mbLeft) neighbour_ = nullptr;
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  if (!c) return;
  const TRect r = ClientRect();
  c->Brush.Color = Color;
  c->FillRect(r);
  if (!Beveled) return;
  c->Pen.Color = clBtnHighlight;
  c->MoveTo(r.Left, r.Bottom - 1);
  c->LineTo(r.Left, r.Top);
  c->LineTo(r.Right - 1, r.Top);
  c->Pen.Color = clBtnShadow;
  c->LineTo(r.Right - 1, r.Bottom - 1);
  c->LineTo(r.Left, r.Bottom - 1);
}
