// PRINTREPORT: the forced cycle, the scales, and each figure kind's printing.
#include "objects/reports/screenprinter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "objects/grid/tcgrille.h"
#include "objects/grid/zkgrid.h"
#include "objects/common/reportlinks.h"
#include "objects/shifttrend/tcshtrend.h"
#include "objects/trends/customtrend.h"
#include "objects/trends/tctrend.h"
#include "platform/draw/canvas.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "runtime/figures/bitmaploader.h"
#include "runtime/screens/component.h"
#include "runtime/stores/dictionary.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenevents.h"

namespace {

// The longest plain caption printed; longer translated texts are cut to this many bytes.
constexpr size_t kMaxText = 255;

// Real pixel positions round to the nearest integer, halves to even.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// The logical pixels per inch of the current form's window.
TPoint ScreenPixelsPerInch() {
  // Without a current form or canvas, the built-in screen resolution is used for both axes.
  if (CurrentForm)
    if (TCanvas* c = CurrentForm->Canvas()) return {c->GetDeviceCaps(LOGPIXELSX), c->GetDeviceCaps(LOGPIXELSY)};
  return {kScreenPixelsPerInch, kScreenPixelsPerInch};
}

// The screen's cycle procedure with the forced-cycle flag set and its form
// current; the caller's form comes back whatever the cycle does. Not when
// the screen's cycle runs already: its own code asked for the print (or
// the forced cycle of another print did), that cycle brings the figures up
// to date, and running it again within itself would ask again, each call
// inside the last.
void ForcedCycleOf(std::string_view name) {
  ScreenEntry* e = FindScreen(name);
  // An unknown screen gets no cycle. The Restore guard is built only after this check, so an early
  // return leaves CurrentForm and ForcedCycle untouched.
  if (!e || e->CycleRunning()) return;
  struct Restore {
    TCustomForm* form = CurrentForm;
    ~Restore() {
      CurrentForm = form;
      ForcedCycle = 0;
    }
  } restore;
  ForcedCycle = 1;
  CurrentForm = e->Form;
  if (e->Cycle) {
    CycleProc cycle = e->Cycle;  // the entry may go while it runs
    cycle();
  }
}

class ReportPrinter {
 public:
  ReportPrinter(TPrinter& printer, double sx, double sy) : p_(printer), c_(printer.Canvas()), sx_(sx), sy_(sy) {}

  // Each figure's screen rectangle is scaled and rounded into x1_..y2_; the drawing helpers below
  // read these fields. For example, Left 10 at sx 6.25 gives x1_ 62 (62.5 rounds to even).
  void Print(TControl& f) {
    x1_ = Round(f.Left() * sx_);
    y1_ = Round(f.Top() * sy_);
    x2_ = Round((f.Left() + f.Width()) * sx_);
    y2_ = Round((f.Top() + f.Height()) * sy_);
    auto* fig = dynamic_cast<FBase*>(&f);
    // Bitmaps draw with their own pixels, so only the other kinds set up the pen and brush.
    if (f.ObjKind != fkBitmap) PreparePenAndBrush(f, fig);
    switch (f.ObjKind) {
      case fkLine:
        if (fig) Line(*fig);
        break;
      case fkRectangle: c_.Rectangle(x1_, y1_, x2_, y2_); break;
      case fkRoundRect: {
        // The corner radius is a quarter of the shorter side. A 200 by 80 box gets r = min(20, 50)
        // = 20.
        const int r = std::min((y2_ - y1_) / 4, (x2_ - x1_) / 4);
        c_.RoundRect(x1_, y1_, x2_, y2_, r, r);
        break;
      }
      case fkCircle: case fkEllipse: c_.Ellipse(x1_, y1_, x2_, y2_); break;
      case fkText: case fkValue:
        if (fig) Text(*fig);
        break;
      case fkFrame: SunkenFrame(); break;
      case fkBarV: case fkBarH:
        if (fig) Bar(*fig);
        break;
      case fkBitmap:
        if (auto* ext = dynamic_cast<FExtension*>(&f)) Picture(*ext);
        break;
      case fkWindow: ScreenObject(f); break;
      default: break;
    }
  }

 private:
  void PreparePenAndBrush(const TControl& f, const FBase* fig) {
    // A one-pixel pen stays a hairline; other widths scale with sx_. Width 2 at sx 6.25 gives
    // 12.5, which rounds to 12.
    c_.Pen.Width = f.PenWidth == 1 ? 1 : Round(f.PenWidth * sx_);
    c_.Pen.Color = f.LineColor;
    c_.Pen.Style = fig ? static_cast<TPenStyle>(fig->PenStyle) : psSolid;
    c_.Pen.Mode = pmCopy;
    c_.Brush.Color = f.FillColor;
    c_.Brush.Style = fig && fig->Filled ? bsSolid : bsClear;
  }

  void Line(const FBase& f) {
    // A non-zero Direction draws from the top-left corner to the bottom-right one. Zero draws from
    // the top-right corner to the bottom-left one.
    if (f.Direction) {
      c_.MoveTo(x1_, y1_);
      c_.LineTo(x2_, y2_);
    } else {
      c_.MoveTo(x2_, y1_);
      c_.LineTo(x1_, y2_);
    }
  }

  void SunkenFrame() {
    // The outline uses the figure's pen colour. The top and left edges are then drawn over in
    // white.
    c_.Rectangle(x1_, y1_, x2_, y2_);
    c_.Pen.Color = clWhite;
    c_.MoveTo(x1_, y1_);
    c_.LineTo(x2_, y1_);
    c_.MoveTo(x1_, y1_);
    c_.LineTo(x1_, y2_);
  }

  void Bar(FBase& f) {
    // The clamped value is written back into the figure itself, not only used for the print.
    f.Value = std::clamp<long double>(f.Value, 0, 100);
    // The bar's full length comes from the scaled figure size, not from y1_..y2_. Value 40 with
    // fullH 100 gives v 40. A non-zero Direction fills from the top, otherwise from the bottom.
    const int fullH = Round(f.Height() * sy_);
    if (f.ObjKind == fkBarV) {
      const int v = Round(fullH * static_cast<double>(f.Value) / 100);
      // An empty bar draws nothing at all, not even an outline.
      if (v <= 0) return;
      if (f.Direction)
        c_.Rectangle(x1_, y1_, x2_, y1_ + v);
      else
        c_.Rectangle(x1_, y1_ + fullH - v, x2_, y1_ + fullH);
      return;
    }
    const int fullW = Round(f.Width() * sx_);
    const int v = Round(fullW * static_cast<double>(f.Value) / 100);
    if (v <= 0) return;
    // For horizontal bars, a non-zero Direction fills from the left edge, otherwise from the
    // right.
    if (f.Direction)
      c_.Rectangle(x1_, y1_, x1_ + v, y1_ + fullH);
    else
      c_.Rectangle(x1_ + fullW - v, y1_, x1_ + fullW, y1_ + fullH);
  }

  void Text(const FBase& f) {
    SetFontAtPointSize(c_, f.Font);
    c_.Font.Color = f.LineColor;
    c_.Brush.Style = bsClear;
    const int h = c_.TextHeight("W");
    const int a = f.Angle;
    TPoint o{x1_, y1_};
    // The start point moves to the corner the rotated text starts from. Angle 0 (or below 1) keeps
    // the top-left corner; 1..90 starts one text height above the bottom-left corner.
    if (a >= 1 && a <= 90)
      o = {x1_, y2_ - h};
    else if (a >= 91 && a <= 180)
      o = {x2_ - h, y2_};
    else if (a >= 181 && a <= 270)
      o = {x2_, y1_ + h};
    else if (a > 270)
      o = {x1_ + h, y1_};
    if (f.ObjKind == fkValue) {
      if (auto* ext = dynamic_cast<const FExtension*>(&f)) c_.TextOut(o.x, o.y, ext->ValueText());
      return;
    }
    // Tag 1 prints the text untranslated and uncut, clipped to the figure's rectangle.
    if (f.Tag == 1) {
      c_.TextRect(TRect{o.x, o.y, x2_, y2_}, o.x, o.y, WideToAnsi(f.GetText()));
      return;
    }
    // Other texts are translated, cut to kMaxText bytes and stripped of line feeds. Each carriage
    // return then starts a line one text height lower. Empty lines print nothing but still move
    // the next line down.
    std::string text = WideToAnsi(TranslateText(f.GetText())).substr(0, kMaxText);
    std::erase(text, '\n');
    int y = o.y;
    for (size_t from = 0;; y += h) {
      const size_t cr = text.find('\r', from);
      const std::string line = text.substr(from, cr == std::string::npos ? cr : cr - from);
      if (!line.empty()) c_.TextOut(o.x, y, line);
      if (cr == std::string::npos) break;
      from = cr + 1;
    }
  }

  void Picture(FExtension& f) {
    if (!f.Picture || f.Picture->Empty()) return;
    // The shared_ptr's deleter does nothing, so the figure keeps ownership of its bitmap. Only the
    // handle made here is freed.
    if (auto* bmp = dynamic_cast<TBitmap*>(f.Picture.get())) {
      // A handle for the bitmap printing, over the figure's own picture.
      const HBITMAP h = CreateBitmapHandle(std::shared_ptr<TBitmap>(bmp, [](TBitmap*) {}));
      PrintBitmapStretched(h, x1_, y1_, x2_ - x1_, y2_ - y1_, p_);
      DeleteObject(h);
      return;
    }
    // Pictures that are not bitmaps are stretched straight onto the printer canvas.
    c_.StretchDraw(TRect{x1_, y1_, x2_, y2_}, *f.Picture);
  }

  // The trend control a trend object or a report link to one stands for.
  static TCustomTrend* TrendOf(Component* object, TCTrend** owner) {
    *owner = dynamic_cast<TCTrend*>(object);
    // A report link that points at a TCTrend prints through that owner. Any other linked trend is
    // returned directly, with no owner.
    if (auto* link = dynamic_cast<TrendReportLink*>(object)) {
      const PrintableTrend* t = link->Trend();
      if (!t) return nullptr;
      if (t->ClassName == "TCTrend") *owner = static_cast<TCTrend*>(t->Trend);
      else return static_cast<TCustomTrend*>(t->Trend);
    }
    return *owner ? (*owner)->TrendControl() : nullptr;
  }

  // The trend draws itself in the figure's printer rectangle, scaled by sx_ only.
  void PrintTrendIn(TCustomTrend& t) {
    t.PrintLeft = x1_;
    t.PrintTop = y1_;
    t.PrintWidth = x2_ - x1_;
    t.PrintHeight = y2_ - y1_;
    t.PrintScale = sx_;
  }

  void ScreenObject(TControl& f) {
    Component* object = AsComponent(f.RunObject);
    if (!object) return;
    // While the object prints, CurrentFigure is its frame. The guard puts the earlier figure back
    // even when printing throws.
    TrendPrinter = &p_;
    TControl* const savedFigure = CurrentFigure;
    struct Restore {
      TControl* figure;
      ~Restore() { CurrentFigure = figure; }
    } restore{savedFigure};
    CurrentFigure = &f;
    const std::string cls = object->ClassName();
    if (cls == "TCustomTrend" || cls == "TCTrend") {
      TCTrend* owner = nullptr;
      if (TCustomTrend* t = TrendOf(object, &owner)) {
        PrintTrendIn(*t);
        if (owner)
          owner->PrintTrend();
        else
          t->PrintTrend();
      }
    } else if (cls == "TCShTrend") {
      auto* sh = dynamic_cast<TCShTrend*>(object);
      TShiftTrend* t = sh ? sh->Trend() : nullptr;
      if (!t || t->Width() == 0 || t->Height() == 0) return;
      t->PrintOriginX = x1_;
      t->PrintOriginY = y1_;
      // The time-scrolling trend's scale also turns its own control size into the frame's size. A
      // frame twice the trend's width at sx 6.25 gives 12.5.
      t->PrintScaleX = sx_ * f.Width() / t->Width();
      t->PrintScaleY = sy_ * f.Height() / t->Height();
      t->PrintScaleFont = sx_;
      sh->Print(p_);
    } else if (cls == "TCGrille") {
      auto* g = dynamic_cast<TCGrille*>(object);
      if (g && g->Grid()) g->Grid()->PrintGrid(p_, x1_, y1_, sx_, sy_);
    } else if (auto* grid = dynamic_cast<TZkGrid*>(&f)) {
      grid->PrintGrid(p_, x1_, y1_, sx_, sy_);
    }
  }

  TPrinter& p_;
  TCanvas& c_;
  double sx_, sy_;
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

}  // namespace

void PrintReportOn(std::string_view formName, TPrinter& printer) {
  TCustomForm* form = FindScreenForm(formName);
  if (!form) return;
  // A print asked for while a job is drawn (by code a trend's drawing
  // calls) is refused before any screen code runs for it.
  if (printer.Printing()) throw EPrinter("Printing in progress");
  // The forced cycle runs before BeginDoc, so the figures print with values from this cycle.
  ForcedCycleOf(formName);
  printer.Title = "Report - " + std::string(formName);
  printer.BeginDoc();
  try {
    const TPoint screen = ScreenPixelsPerInch();
    TCanvas& pc = printer.Canvas();
    // The scale is printer pixels per screen pixel. 600 dpi over 96 dpi gives 6.25.
    double sx = static_cast<double>(pc.GetDeviceCaps(LOGPIXELSX)) / screen.x;
    double sy = static_cast<double>(pc.GetDeviceCaps(LOGPIXELSY)) / screen.y;
    // In landscape the two axes trade places, so the two scales are swapped.
    if (printer.Orientation() == poLandscape) std::swap(sx, sy);
    ReportPrinter report(printer, sx, sy);
    for (int i = 0; i < form->ComponentCount(); ++i) {
      auto* f = dynamic_cast<TControl*>(form->Components(i));
      // Only visible components whose kind lies between fkLine and fkWindow are printed, in
      // component order.
      if (f && f->Visible() && f->ObjKind >= fkLine && f->ObjKind <= fkWindow) report.Print(*f);
    }
  } catch (...) {
    // Any error drops the whole job and is raised again to the caller.
    printer.Abort();
    throw;
  }
  printer.EndDoc();
}

void PrintReport(std::string_view formName) {
  try {
    PrintReportOn(formName, Printer());
  } catch (const EPrinter& e) {
    ShowMessage(e.what());
  }
}
