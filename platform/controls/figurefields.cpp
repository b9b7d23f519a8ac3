// The figure state that the screen run time keeps on every control, the
// input reports to the run time's host, and the figure setters.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/controls.h"
#include "platform/controls/forms.h"
#include "platform/controls/figurehost.h"

// Holds the figure state shared by all controls and paints drawn (non-windowed) children. While
// refresh is suspended, RepaintFigure only widens one rectangle for one parent.
// EnableRefresh(true) then paints that rectangle in one buffered pass. Otherwise a figure is
// invalidated for a parent the platform paints, or repainted at once through the parent. Input
// reports leave through the installed host and hooks. The figure setters keep the figure fields,
// Font and Color in step and repaint visible controls. A small table of file-name lists stands
// behind the HDROP handles that the drag-and-drop calls read.
uint8_t DeferredShow = 0;
// Nonzero between EnableRefresh(false) and EnableRefresh(true); while set, RepaintFigure only
// collects areas.
uint8_t RefreshSuspended = 0;
// Starts inverted, Left/Top high and Right/Bottom 0, so the first std::min/std::max take the
// figure's own edges; EnableRefresh reads Right <= Left as nothing collected.
TRect RepaintRect{32767, 32767, 0, 0};
// The parent of the first figure reported while suspended; figures of any other parent skip the
// collection and are painted through the normal path.
TWinControl* RepaintParent = nullptr;
// Opaque value handed to the hook caller; CallMessageHook does nothing unless both it and the
// caller are set.
void* MessageHook = nullptr;
uint8_t NativeControlDefaults = 1;

namespace {

// a * b / c rounded half away from zero; -1 when c is 0.
int MulDivRound(int a, int b, int c) {
  // Example: a = -13, b = 72, c = 96 gives p = -936, q = (936 + 48) / 96 = 10, and the signs
  // differ, so -10 (exactly -9.75).
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  // Works on absolute values with half of |c| added before dividing, so halves round away from
  // zero whatever the signs; the product is taken in 64 bits so a * b cannot overflow.
  const long long q = (std::llabs(p) + std::llabs(static_cast<long long>(c)) / 2) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(((p < 0) != (c < 0)) ? -q : q);
}

bool BeingRead(const TControl* c) { return (c->ComponentState & csReading) != 0; }

kov::FigureInputHooks g_hooks;
class NeutralHost : public kov::FigureHost {};
NeutralHost g_neutralHost;
// constinit makes the pointer valid during static initialization, so a report made before any host
// is installed reaches the neutral host.
constinit kov::FigureHost* g_host = &g_neutralHost;
kov::MessageHookCaller g_hookCaller = nullptr;
// Scroll position of the form that last got a mouse message: the content
// coordinates of the other windowed controls are counted with it.
TPoint g_formScroll;

// A control without a window of its own is drawn by its parent; only such figures get their
// outline widened by the pen.
bool IsDrawn(const TControl* c) { return dynamic_cast<const TWinControl*>(c) == nullptr; }

// The figure's run object paints on its canvas.
void PaintRunObjectOf(TControl* figure) {
  // With no canvas the hook gets 0 as the device handle.
  if (!figure->RunObject || !g_hooks.PaintRunObject) return;
  g_hooks.PaintRunObject(figure, figure->Canvas() ? figure->Canvas()->Handle() : 0);
}

// The host's current form for the length of a paint or a hook call, restored
// on every way out.
class CurrentFormScope {
 public:
  // The destructor restores the saved form even when the scope is left by an exception; copying is
  // deleted so the restore happens once.
  explicit CurrentFormScope(TCustomForm* f) : saved_(g_host->CurrentForm()) { g_host->SetCurrentForm(f); }
  ~CurrentFormScope() { g_host->SetCurrentForm(saved_); }
  CurrentFormScope(const CurrentFormScope&) = delete;
  CurrentFormScope& operator=(const CurrentFormScope&) = delete;

 private:
  TCustomForm* saved_;
};

// The form of a control, or the control itself when it has no parent.
TCustomForm* FormOf(TControl* c) {
  if (!c->Parent()) return dynamic_cast<TCustomForm*>(c);
  return GetParentForm(c);
}

TColor BrushColorOf(const TControl* c) {
  while (c->ParentColor && c->Parent()) c = c->Parent();
  return c->Color;
}

TRect Widened(const TRect& r, int by) { return TRect{r.Left - by, r.Top - by, r.Right + by, r.Bottom + by}; }

bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The old and the new area of a figure, as one rectangle.
TRect FigureArea(const TControl* f) {
  // Example: old bounds at (10,10) sized 20x20, now at (15,12) sized 30x20: l = 10, t = 10, w = 30
  // + 5 = 35, h = 20 + 2 = 22, so the area is {10,10,45,32}, covering both.
  const TFigureBounds& lb = f->LastBounds;
  const int l = std::min(f->Left(), lb.Left);
  const int t = std::min(f->Top(), lb.Top);
  const int w = std::max(lb.Width, f->Width()) + std::abs(f->Left() - lb.Left);
  const int h = std::max(lb.Height, f->Height()) + std::abs(f->Top() - lb.Top);
  TRect r{l, t, l + w, t + h};
  // A drawn figure's pen may reach past its bounds, so the area grows by PenWidth on each side.
  if (IsDrawn(f)) r = Widened(r, f->PenWidth);
  return r;
}

// Paints a drawn child on canvas with its origin at (x, y) of the device.
void PaintChildAt(TControl* c, TCanvas& canvas, int x, int y, bool clip) {
  // The figure paints on whatever canvas it holds, so the target canvas is swapped in for WM_PAINT
  // and the figure's own canvas put back after; SaveDC/RestoreDC undo the origin and clip.
  TCanvas* saved = c->Canvas();
  const int level = canvas.SaveDC();
  canvas.SetOrigin(x, y);
  if (clip) {
    // The clip leaves twice the pen width around the bounds so thick outlines are not cut.
    const int m = 2 * c->PenWidth;
    canvas.IntersectClipRect(TRect{-m, -m, c->Width() + m, c->Height() + m});
  }
  c->SetCanvas(&canvas);
  c->Perform(WM_PAINT, 0, 0);
  c->SetCanvas(saved);
  canvas.RestoreDC(level);
}

// The frame of framed windowed children meeting area, and their objects' painting.
void FrameWindowedChildren(TWinControl* p, TCanvas* target, const TRect* area) {
  // Iterates over a copy of the child list.
  for (TWinControl* w : std::vector<TWinControl*>(p->WinControls())) {
    if (!w->Visible()) continue;
    // Only with a target, only csFramed children, and with an area only those whose bounds widened
    // by 2 meet it; two one-pixel frames, shadow shifted up-left and highlight down-right, the
    // later highlight covering where they cross.
    if (target && (w->ControlStyle & csFramed) && (!area || Meets(Widened(w->BoundsRect(), 2), *area))) {
      const TRect b = w->BoundsRect();
      const TBrush keep = target->Brush;
      target->Brush.Style = bsSolid;
      target->Brush.Color = clBtnShadow;
      target->FrameRect(TRect{b.Left - 1, b.Top - 1, b.Right, b.Bottom});
      target->Brush.Color = clBtnHighlight;
      target->FrameRect(TRect{b.Left, b.Top, b.Right + 1, b.Bottom + 1});
      target->Brush = keep;
    }
    // Run objects of windowed children are painted only on a full pass (no area), not on a partial
    // repaint.
    if (!area) w->PaintObject();
  }
}

// Paints the background and the drawn children of p that meet area into an
// off-screen bitmap and copies it to p's window in one go.
void PaintAreaBuffered(TWinControl* p, TBitmap& buffer, const TRect& area, bool mergedArea) {
  // Requires buffer to be at least area's size: the origin -area.Left/-area.Top maps the area's
  // corner to the bitmap's (0,0), and the blit copies that block back to the same place on p.
  TCanvas* target = p->Canvas();
  if (!target) return;
  TCanvas& mem = buffer.Canvas();
  mem.ResetClip();
  mem.SetOrigin(-area.Left, -area.Top);
  mem.Brush.Style = bsSolid;
  mem.Brush.Color = BrushColorOf(p);
  mem.FillRect(area);
  auto* form = dynamic_cast<TCustomForm*>(p);
  if (form && form->BackgroundPainter) form->BackgroundPainter(mem.Handle(), area);
  for (TControl* c : std::vector<TControl*>(p->GraphicControls())) {
    if (!c->Visible()) continue;
    const TRect b = c->BoundsRect();
    // In a merged repaint each figure counts one pixel past its bounds; otherwise the figure's pen
    // width is used, as in FigureArea.
    const TRect reach = mergedArea ? TRect{b.Left, b.Top, b.Right + 1, b.Bottom + 1} : Widened(b, c->PenWidth);
    if (!Meets(reach, area)) continue;
    // The merged repaint runs under the host's own form, so p's form is set per figure here; the
    // caller's scope puts it back afterwards.
    if (mergedArea) g_host->SetCurrentForm(FormOf(p));
    PaintChildAt(c, mem, c->Left() - area.Left, c->Top() - area.Top, false);
  }
  mem.SetOrigin(0, 0);
  target->BitBlt(area.Left, area.Top, area.Width(), area.Height(), mem.Pixels(), 0, 0, SRCCOPY);
}

}  // namespace

void kov::SetFigureInputHooks(const FigureInputHooks& hooks) { g_hooks = hooks; }
const kov::FigureInputHooks& kov::GetFigureInputHooks() { return g_hooks; }
void kov::SetMessageHookCaller(MessageHookCaller caller) { g_hookCaller = caller; }
// nullptr selects the neutral host again, so the host pointer never becomes null.
void kov::SetFigureHost(FigureHost* host) { g_host = host ? host : &g_neutralHost; }
kov::FigureHost& kov::Host() { return *g_host; }

void kov::NoteMouseMessage(TWinControl* receiver, const TMessage& m) {
  // cx/cy stay in the receiver's client coordinates for the host; x/y become content coordinates
  // for the position hook.
  const int32_t cx = m.XPos(), cy = m.YPos();
  int x, y;
  if (auto* form = dynamic_cast<TCustomForm*>(receiver)) {
    // Only a form updates the stored scroll; other controls reuse the last form's scroll plus
    // their own offset, e.g. form scrolled to (0,100), a click at (5,5) in a control at Left 40,
    // Top 20 gives (45,125).
    g_formScroll = TPoint{form->HorzScrollBar.Position(), form->VertScrollBar.Position()};
    x = cx + g_formScroll.x;
    y = cy + g_formScroll.y;
  } else {
    x = cx + g_formScroll.x + receiver->Left();
    y = cy + g_formScroll.y + receiver->Top();
  }
  g_host->MouseMessage(m.Msg, cx, cy);
  if (g_hooks.MousePosition) g_hooks.MousePosition(x, y);
}

void kov::NoteShiftState(TShiftState s) {
  if (g_hooks.ShiftState) g_hooks.ShiftState((s & ssShift) != 0, (s & ssCtrl) != 0, (s & ssAlt) != 0);
}

bool kov::CallMessageHook(TWinControl* c, TMessage& m) {
  // With no hook or no caller installed the message goes on as usual (true).
  if (!MessageHook || !g_hookCaller) return true;
  // The handle is taken first because the hook may destroy the control; the result is whether that
  // window still exists.
  const HWND h = c->Handle();
  {
    CurrentFormScope scope(FormOf(c));
    g_hookCaller(MessageHook, h, m);
  }
  return IsWindow(h) != FALSE;
}

void kov::RepaintFigure(TControl* f) {
  TWinControl* p = f->Parent();
  // While suspended, only the old and new bounds are merged into RepaintRect; pen width is covered
  // later by EnableRefresh's 10-pixel margin.
  if (RefreshSuspended && (!RepaintParent || RepaintParent == p)) {
    RepaintParent = p;
    const TFigureBounds& lb = f->LastBounds;
    RepaintRect.Left = std::min({RepaintRect.Left, f->Left(), lb.Left});
    RepaintRect.Top = std::min({RepaintRect.Top, f->Top(), lb.Top});
    RepaintRect.Right = std::max({RepaintRect.Right, f->Left() + f->Width(), lb.Left + lb.Width});
    RepaintRect.Bottom = std::max({RepaintRect.Bottom, f->Top() + f->Height(), lb.Top + lb.Height});
    return;
  }
  // Nothing is painted for a missing, hidden or windowless parent, or one on a minimized form.
  if (!p || !p->Visible() || !p->HandleAllocated()) return;
  if (TCustomForm* form = FormOf(p); form && form->WindowState() == wsMinimized) return;
  if (p->NativePaint || !p->Canvas()) {
    // A parent the platform paints (or one without a surface yet) repaints
    // the area on its next paint.
    const TRect area = FigureArea(f);
    InvalidateRect(p->Handle(), &area, TRUE);
    return;
  }
  // Every figure is painted at once through the parent's buffer: the old
  // area then shows what lies beneath, opaque or not.
  p->PaintControls(f);
}

void TWinControl::PaintFigures(TControl* first) {
  CurrentFormScope scope(FormOf(this));
  TCanvas* target = Canvas();
  if (first) {
    // A figure with an empty area paints nothing.
    const TRect area = FigureArea(first);
    if (area.Width() <= 0 || area.Height() <= 0) return;
    std::shared_ptr<TBitmap> buffer = BitmapFromHandle(ShapeHandle);
    // The shape bitmap only grows, to the larger of each side: a 100x50 buffer and a 120x30 area
    // give a new 120x50 buffer; the old handle is deleted before the new one is stored.
    if (!buffer || area.Width() > ShapeBufferSize.cx || area.Height() > ShapeBufferSize.cy) {
      const int w = std::max<int>(area.Width(), ShapeBufferSize.cx);
      const int h = std::max<int>(area.Height(), ShapeBufferSize.cy);
      if (ShapeHandle) DeleteObject(ShapeHandle);
      buffer = std::make_shared<TBitmap>();
      buffer->SetSize(w, h);
      ShapeHandle = CreateBitmapHandle(buffer);
      ShapeBufferSize = TSize{w, h};
    }
    PaintAreaBuffered(this, *buffer, area, false);
    FrameWindowedChildren(this, target, nullptr);
    return;
  }
  // A full repaint waits while windows are still deferred.
  if (DeferredShow) return;
  if (target) {
    auto* form = dynamic_cast<TCustomForm*>(this);
    // A form's shape bitmap goes under every figure.
    if (form && form->ShapeBitmap) target->Draw(0, 0, *form->ShapeBitmap);
    const TPoint o = target->Origin();
    // Iterates over a copy and checks that each control is still a child, since painting one child
    // may remove others.
    for (TControl* c : std::vector<TControl*>(controls_))
      if (c->Visible() && std::find(controls_.begin(), controls_.end(), c) != controls_.end())
        PaintChildAt(c, *target, o.x + c->Left(), o.y + c->Top(), true);
  }
  FrameWindowedChildren(this, target, nullptr);
}

void TWinControl::ShowDeferredWindow() {
  // Runs at most once per deferral; the invalidate brings the full paint.
  if (!windowDeferred_) return;
  windowDeferred_ = false;
  Invalidate();
}

void TGraphicControl::Paint() { PaintRunObjectOf(this); }

void EnableRefresh(bool enable) {
  // A second disable while suspended is ignored rather than counted, and one enable ends the
  // suspension.
  if (!enable) {
    if (RefreshSuspended) return;
    RefreshSuspended = 1;
    RepaintParent = nullptr;
    RepaintRect = TRect{32767, 32767, 0, 0};
    return;
  }
  if (!RefreshSuspended) return;
  RefreshSuspended = 0;
  TWinControl* p = RepaintParent;
  RepaintParent = nullptr;
  // Ends without painting when no figure was reported or the collected rectangle is empty.
  if (!p || RepaintRect.Right <= RepaintRect.Left || RepaintRect.Bottom <= RepaintRect.Top) return;
  // Grows by 10 pixels on each side to cover pens and frames that RepaintFigure did not measure.
  const TRect area = Widened(RepaintRect, 10);
  // Saves the host's current form so the per-figure changes made in PaintAreaBuffered are undone.
  CurrentFormScope scope(g_host->CurrentForm());
  TBitmap buffer;
  buffer.SetSize(area.Width(), area.Height());
  PaintAreaBuffered(p, buffer, area, true);
  FrameWindowedChildren(p, p->Canvas(), &area);
}

void TControl::DrawMoveOutline(int, int, HDC) {}
void TControl::EndMoveOutline(bool) {}
void TControl::SizeToText() {}
void TControl::FontChanged() {}

void TControl::SetLineColor(TColor c) {
  // While the control is being read, the value is kept as the first colour even if it equals the
  // current one.
  if (BeingRead(this)) FirstLineColor = c;
  if (c == LineColor) return;
  LineColor = c;
  // A windowed control shows its line colour as its font colour.
  if (dynamic_cast<TWinControl*>(this)) Font.Color = c;
  if (visible_) Repaint();
}

void TControl::SetFillColor(TColor c) {
  if (BeingRead(this)) FirstFillColor = c;
  if (c == FillColor) return;
  FillColor = c;
  if (dynamic_cast<TWinControl*>(this)) {
    // A windowed control takes the fill as its own Color and stops following its parent's colour.
    Color = c;
    ParentColor = false;
  }
  if (visible_) Repaint();
}

void TControl::SetObjKind(uint8_t kind) { ObjKind = kind; }

void TControl::SetFontName(const std::string& name) {
  // Compared against Font.Name, so a change made on the font directly is not repeated.
  if (name == Font.Name) return;
  FontName = name;
  Font.Name = name;
  FontChanged();
  if (visible_) Repaint();
}

void TControl::SetFontStyle(uint8_t style) {
  if (style == FontStyle) return;
  FontStyle = style;
  Font.Style = style;
  FontChanged();
  if (visible_) Repaint();
}

void TControl::SetFontHeight(int height) {
  if (height == Font.Height()) return;
  Font.SetHeight(height);
  FontChanged();
  if (visible_) Repaint();
}

void TControl::SetFontSize(int points) {
  if (points == GetFontSize()) return;
  // Example at 96 pixels per inch: 12 points gives MulDivRound(12, 96, 72) = 16, stored as height
  // -16, a character height by the GDI convention; GetFontSize maps -16 back to 12.
  SetFontHeight(-MulDivRound(points, Font.PixelsPerInch, 72));
}

int32_t TControl::GetFontSize() const { return -MulDivRound(Font.Height(), 72, Font.PixelsPerInch); }

void TControl::SetPage(uint8_t page) {
  if (page == Page) return;
  Page = page;
  const TCustomForm* form = g_host->CurrentForm();
  // Page 0 leaves visibility alone; any other page shows the control only when it equals the
  // current form's CurrentPage, and hides it when there is no current form.
  if (page != 0) SetVisible(form && page == form->CurrentPage);
  if (visible_) Repaint();
}

void TWinControl::PaintObject() { PaintRunObjectOf(this); }

// ---- Dropped files ------------------------------------------------------------

namespace {
// The file lists behind drop handles, kept until DragFinish erases them.
std::map<HDROP, std::vector<std::string>> g_drops;
HDROP g_nextDrop = 0x5D000000;
}  // namespace

HDROP MakeDropFiles(const std::vector<std::string>& names) {
  // Each call takes the next handle from the counter, so handles are not reused.
  const HDROP h = ++g_nextDrop;
  g_drops[h] = names;
  return h;
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  auto it = g_drops.find(drop);
  if (it == g_drops.end()) return 0;
  // The all-ones index asks for the count of files.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(it->second.size());
  if (index >= it->second.size()) return 0;
  const std::string& name = it->second[index];
  // A null buffer or zero size asks for the length of the name without copying.
  if (!buffer || size == 0) return static_cast<UINT>(name.size());
  // Copies at most size - 1 characters and always terminates; size 4 and a name of five characters
  // copies three and returns 3.
  const size_t n = std::min<size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

// Later queries on this handle return 0.
void DragFinish(HDROP drop) { g_drops.erase(drop); }
