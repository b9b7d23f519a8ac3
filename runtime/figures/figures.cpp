/*
 * Drawn figures of a screen. FBase holds the fields all figures share, and its setters call
 * Changed, which invalidates a visible figure whose kind is set. Paint prepares a canvas,
 * borrowing the parent's when the figure has none, and hands it to the kind's PaintFigure.
 * FTracePoint draws lines, shapes, bevels and bars. FExtension adds rotatable polylines, texts and
 * values sized to their extent, groups, buttons, pictures, and notebooks or tab sets that switch
 * the form's page. CreateFigureFromRecord chooses the class by kind once the screen-control
 * factory declines the record.
 */
#include "runtime/figures/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/draw/canvas.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "runtime/stores/dictionary.h"
#include "runtime/figures/pictures.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/stores/clampdouble.h"
#include "runtime/stores/realtext.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// std::nearbyint in the default rounding mode rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// A figure not yet on a form counts as on CurrentForm.
TCustomForm* FormOf(const TControl* c) {
  TCustomForm* f = GetParentForm(c);
  return f ? f : CurrentForm;
}

uint8_t CurrentPageOf(const TControl* c) {
  const TCustomForm* f = FormOf(c);
  return f ? f->CurrentPage : 0;
}

// The colour a windowed control's figures are painted over.
TColor BackgroundOf(const TControl* c) {
  while (c->ParentColor && c->Parent()) c = c->Parent();
  // c is now the first control up the chain with a colour of its own, or the topmost one.
  return c->Color;
}

// Kinds drawn by FTracePoint, tested first by CreateFigureFromRecord.
bool IsTraceKind(int kind) {
  switch (kind) {
    case fkLine: case fkRectangle: case fkRoundRect: case fkCircle: case fkEllipse: case fkArc:
    case fkFrame: case fkBarV: case fkBarH: case fkSupp: case fkShade:
      return true;
    default:
      return false;
  }
}

// Kinds drawn by FExtension; a kind in neither list yields no figure.
bool IsExtensionKind(int kind) {
  switch (kind) {
    case fkPolyLine: case fkText: case fkPolygon: case fkGroup: case fkButton: case fkValue:
    case fkBitmap: case fkNoteBook: case fkTabSet: case fkXPButton:
      return true;
    default:
      return false;
  }
}

// The line colour, darkened: the shadow of a bevel.
constexpr TColor kDarkGrey = RGB(128, 128, 128);

}  // namespace

// ---- FBase ------------------------------------------------------------------

FBase::FBase(TComponent* owner) : TGraphicControl(owner) {
  ControlStyle = csOpaque;
  PenWidth = 1;
}

void FBase::Changed() {
  // A figure of kind 0 or a hidden one is not invalidated.
  if (ObjKind != 0 && Visible()) Invalidate();
}

void FBase::SetText(const WideString& t) {
  // ForceText lets an unchanged text through once; it is cleared right after.
  if (!ForceText && t == Text()) return;
  ForceText = 0;
  TControl::SetText(t);
  // A picture figure's text is its file name and stays untranslated. Other texts go through the
  // dictionary, and an empty translation falls back to the text itself.
  if (ObjKind == fkBitmap) {
    DisplayText = t;
  } else {
    DisplayText = TranslateText(t);
    if (DisplayText.empty()) DisplayText = t;
  }
  if (IsTextKind()) SizeToText();
  Changed();
}

void FBase::SetValue(long double v) {
  // A value figure only writes its value as a text, which says what it was
  // given (INF, NAN) as the scripts' formats do; every other figure places
  // something by it and keeps a value it can place.
  if (ObjKind != fkValue) {
    // When HeldReal gives nothing, the call changes nothing.
    const std::optional<long double> held = HeldReal(v);
    if (!held) return;
    v = *held;
  }
  // NaN never equals itself, so two NaNs are compared by hand.
  const bool same = v == Value || (std::isnan(v) && std::isnan(Value));
  // While START_SCEN is set, an equal value still resizes and repaints.
  if (same && !SystemVars.START_SCEN) return;
  Value = v;
  if (IsTextKind()) SizeToText();
  Changed();
}

void FBase::SetAngle(int32_t a) {
  Angle = a;
  Changed();
}

void FBase::SetAlignment(uint8_t a) {
  if (a == Alignment) return;
  Alignment = a;
  if (IsTextKind()) SizeToText();
  Changed();
}

void FBase::SetPictureMode(int32_t m) {
  if (m == PictureMode) return;
  PictureMode = m;
  Changed();
}

void FBase::SetToggleMode(uint8_t on) {
  if (on == ToggleMode) return;
  ToggleMode = on;
  Changed();
}

void FBase::SetDirection(uint8_t d) {
  if (d == Direction) return;
  Direction = d;
  Changed();
}

void FBase::SetFilled(bool on) {
  Filled = on ? 1 : 0;
  BrushClear = on ? 0 : 1;
  Changed();
}

void FBase::SetFloodLevel(int32_t percent) {
  // For example, 150 becomes 100 and -5 becomes 0 before the equality test.
  percent = std::clamp(percent, 0, 100);
  if (percent == FloodLevel) return;
  FloodLevel = percent;
  Changed();
}

void FBase::SetDecimals(uint8_t d) {
  Decimals = d;
  if (ObjKind == fkValue) SizeToText();
  Changed();
}

void FBase::SetPenWidth(int32_t w) {
  if (w == PenWidth) return;
  // LastBounds is widened by the old pen width before the new width is taken. Old width 3 moves
  // Left and Top back by 3 and adds 3 to Width and Height.
  LastBounds.Left -= PenWidth;
  LastBounds.Top -= PenWidth;
  LastBounds.Width += PenWidth;
  LastBounds.Height += PenWidth;
  PenWidth = w;
  Changed();
}

void FBase::SetObjKind(uint8_t kind) {
  ObjKind = kind;
  // Each kind gets its defaults: frames and bevels a button-face fill and black lines, bars a
  // value of 0 and fill colour 255, buttons a fill and no toggling. LoadAttributes, run afterwards
  // by CreateFigureFromRecord, overwrites the colours and the fill from the record.
  switch (kind) {
    case fkFrame: case fkSupp: case fkShade:
      FillColor = clBtnFace;
      LineColor = clBlack;
      Filled = 1;
      BrushClear = 0;
      break;
    case fkBarV: case fkBarH:
      Value = 0;
      Direction = 0;
      FillColor = 255;
      Filled = 1;
      BrushClear = 0;
      break;
    case fkGroup:
      FillColor = clActiveBorder;
      LineColor = clActiveCaption;
      break;
    case fkButton: case fkXPButton:
      FillColor = clBtnFace;
      Filled = 1;
      BrushClear = 0;
      ToggleMode = 0;
      break;
    default:
      break;
  }
  Changed();
}

void FBase::LoadAttributes(const AttributsFig& rec, const std::string& longText) {
  if (rec.RightOrHScroll()) Alignment = 1;
  FigureStyle = rec.BorderFlags;
  Tag = rec.Group;
  ObjValue = rec.ObjValue;
  ObjString = rec.ObjText.Str();
  std::string text = longText.empty() ? rec.Text.Str() : longText;
  if (rec.Kind == fkBitmap) {
    // Only the file name part: the folder of the designer's machine is gone.
    const size_t cut = text.find_last_of("\\/:");
    if (cut != std::string::npos) text = text.substr(cut + 1);
  }
  // ForceText makes SetText run even for a text equal to the current one. HoldTextSize keeps
  // SizeToText from measuring before the font and bounds are loaded.
  ForceText = 1;
  HoldTextSize = 1;
  SetText(AnsiToWide(text));
  HoldTextSize = 0;
  Decimals = rec.Decimals;
  // Direction is 1 when the second corner is right of and below the first, e.g. (10,10) to
  // (50,30). It is 0 for (10,10) to (5,30). Lines, arcs and bars read it.
  Direction = rec.X2 >= rec.X1 && rec.Y2 >= rec.Y1 ? 1 : 0;
  // Copies first: std::min and std::max take references, and the record's
  // fields are packed at odd addresses.
  const int rx1 = rec.X1, rx2 = rec.X2, ry1 = rec.Y1, ry2 = rec.Y2;
  const int x1 = std::min(rx1, rx2), x2 = std::max(rx1, rx2);
  const int y1 = std::min(ry1, ry2), y2 = std::max(ry1, ry2);
  // For example, X1 50, X2 10, Y1 5 and Y2 30 give bounds at (10,5), 40 wide and 25 tall.
  SetBounds(x1, y1, x2 - x1, y2 - y1);
  LineColor = rec.LineColor;
  FillColor = rec.FillColor;
  FirstLineColor = rec.LineColor;
  FirstFillColor = rec.FillColor;
  Filled = rec.Filled ? 1 : 0;
  BrushClear = Filled ? 0 : 1;
  PenWidth = rec.PenWidth;
  PenStyle = rec.PenStyle;
  Font.Name = rec.FontName.Str();
  FontName = Font.Name;
  Font.SetHeight(rec.FontHeight);
  Font.Style = (rec.Bold ? unsigned(fsBold) : 0u) | (rec.Italic ? unsigned(fsItalic) : 0u) |
               (rec.Underline ? unsigned(fsUnderline) : 0u) |
               (rec.StrikeOut ? unsigned(fsStrikeOut) : 0u);
  FontStyle = static_cast<uint8_t>(Font.Style);
  // Text figures draw their font in the line colour.
  Font.Color = rec.LineColor;
  SetPage(rec.Page);
  ApplyScreenAlignment(*this, rec.Alignment());
  // Alignments above 2 reach only ApplyScreenAlignment, not the figure's text alignment.
  if (rec.Alignment() <= 2) Alignment = rec.Alignment();
  // Set again because the lines above may have replaced the value set at the start.
  if (rec.RightOrHScroll()) Alignment = 1;
  // Picture figures take a picture mode where other figures take a rotation angle.
  if (rec.Kind == fkBitmap) PictureMode = rec.PictureMode();
  else Angle = rec.RotationAngle();
}

// Page 0 shows on every page.
bool FBase::OnCurrentPage() const { return Page == 0 || Page == CurrentPageOf(this); }

// A plain FBase switches no pages; FExtension overrides this for notebooks and tab sets.
void FBase::UpdatePageVisibility() {}

void FBase::SetUpBrushAndPen(TCanvas& c) const {
  c.Brush.Style = Filled ? bsSolid : bsClear;
  c.Brush.Color = FillColor;
  // Pen styles beyond psInsideFrame fall back to solid.
  c.Pen.Style = PenStyle <= psInsideFrame ? static_cast<TPenStyle>(PenStyle) : psSolid;
  c.Pen.Width = std::max(1, PenWidth);
  // A pen width of 0 still draws one pixel, in the fill colour, so the outline merges with the
  // fill.
  c.Pen.Color = PenWidth == 0 ? FillColor : LineColor;
  c.Pen.Mode = pmCopy;
}

void FBase::Paint() {
  // Nothing is drawn while the figure is off the current page or its parent is not showing.
  if (!Visible() || !parent_ || !parent_->Showing() || !OnCurrentPage()) return;
  TCanvas* c = Canvas();
  bool borrowed = false;
  if (!c) {
    // Drawn on the parent's canvas, moved to the figure's place.
    c = parent_->Canvas();
    if (!c) return;
    borrowed = true;
  }
  // SaveDC and RestoreDC(-1) put back the origin and clip changed below, so a borrowed canvas is
  // left as it was found.
  c->SaveDC();
  if (borrowed) {
    const TPoint o = c->Origin();
    c->SetOrigin(o.x + Left(), o.y + Top());
    // The clip is in the figure's own coordinates once the origin has moved.
    c->IntersectClipRect(TRect{0, 0, Width(), Height()});
  }
  SetUpBrushAndPen(*c);
  PaintFigure(*c);
  c->RestoreDC(-1);
}

void FBase::PaintFlood(TCanvas& c) {
  // Only closed trace kinds flood; lines, arcs and bars do not.
  switch (ObjKind) {
    case fkRectangle: case fkRoundRect: case fkCircle: case fkEllipse: case fkFrame: case fkSupp: case fkShade:
      break;
    default:
      return;
  }
  if (FloodOn != 1 || FloodLevel == 0) return;
  const int W = Width(), H = Height();
  const int h = H - PenWidth;
  // row is the level line, counted from the top. With H 104, PenWidth 4 and level 25, h is 100 and
  // row is 75.
  const int row = h - h * FloodLevel / 100;
  // pmNot inverts pixels, so drawing the same line twice restores them. The first pass bounds the
  // fill at the level, and the second pass erases the line.
  c.Pen.Mode = pmNot;
  c.Pen.Width = 1;
  c.Pen.Style = psSolid;
  const bool line = FloodLevel < 100;
  if (line) {
    c.MoveTo(0, row);
    c.LineTo(W, row);
  }
  c.Brush.Style = bsSolid;
  c.Brush.Color = FloodColour;
  // The fill starts just above the bottom inside the pen and replaces the colour found there,
  // spreading up to the inverted line.
  c.FloodFill(W / 2, h - 1, c.GetPixel(W / 2, h - 1), fsSurface);
  if (line) {
    c.MoveTo(0, row);
    c.LineTo(W, row);
  }
  c.Pen.Mode = pmCopy;
}

// ---- FTracePoint --------------------------------------------------------------

void FTracePoint::PaintFigure(TCanvas& c) {
  const int W = Width(), H = Height();
  switch (ObjKind) {
    case fkLine:
      // Direction 1 draws from top-left to bottom-right, else from top-right to bottom-left.
      if (Direction == 1) {
        c.MoveTo(0, 0);
        c.LineTo(W, H);
      } else {
        c.MoveTo(W, 0);
        c.LineTo(0, H);
      }
      break;
    case fkRectangle:
      c.Rectangle(0, 0, W, H);
      break;
    case fkRoundRect: {
      // The corner radius is a quarter of the shorter side: 80 by 40 gives 10.
      const int r = std::min(W / 4, H / 4);
      c.RoundRect(0, 0, W, H, r, r);
      break;
    }
    case fkCircle: case fkEllipse:
      c.Ellipse(0, 0, W, H);
      break;
    case fkArc:
      // The ellipse is twice the figure's height, and the start and end points pick the half of it
      // that lies inside the figure.
      if (Direction == 1) c.Arc(0, -H, W, H, 0, 0, W, 0);
      else c.Arc(0, 0, W, 2 * H, W, H, 0, H);
      break;
    case fkFrame:
      c.Rectangle(0, 0, W, H);
      // White top and left edges over the rectangle make it look raised.
      c.Pen.Color = clWhite;
      c.MoveTo(0, 0);
      c.LineTo(W, 0);
      c.MoveTo(0, 0);
      c.LineTo(0, H);
      break;
    case fkBarV: case fkBarH: {
      // Value is a percentage, clamped to 0..100, with NaN counting as 0. H 50 and value 33 give
      // RoundEven(16.5) = 16.
      const double v = std::isnan(Value) ? 0.0 : std::clamp(static_cast<double>(Value), 0.0, 100.0);
      if (ObjKind == fkBarV) {
        const int h = RoundEven(H * v / 100);
        // Direction 1 fills from the top, else from the bottom.
        if (Direction == 1) c.Rectangle(0, 0, W, h);
        else c.Rectangle(0, H - h, W, H);
      } else {
        const int w = RoundEven(W * v / 100);
        // Direction 1 fills from the left, else from the right.
        if (Direction == 1) c.Rectangle(0, 0, w, H);
        else c.Rectangle(W - w, 0, W, H);
      }
      break;
    }
    case fkSupp: {
      c.Rectangle(0, 0, W, H);
      c.Pen.Width = 1;
      c.Pen.Style = psSolid;
      auto line = [&](TColor col, int x1, int y1, int x2, int y2) {
        c.Pen.Color = col;
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
      };
      // Raised outside, sunken 9 pixels inside.
      line(clWhite, 1, 1, W - 2, 1);
      line(clWhite, 1, 1, 1, H - 2);
      line(kDarkGrey, W - 2, 1, W - 2, H - 1);
      line(kDarkGrey, 1, H - 2, W - 1, H - 2);
      line(kDarkGrey, 9, 9, W - 10, 9);
      line(kDarkGrey, 9, 9, 9, H - 10);
      line(clWhite, W - 10, 9, W - 10, H - 9);
      line(clWhite, 9, H - 10, W - 9, H - 10);
      break;
    }
    case fkShade:
      c.Rectangle(0, 0, W, H);
      // White bottom and right edges, the reverse of the frame, so it looks sunken.
      c.Pen.Color = clWhite;
      c.MoveTo(0, H - 1);
      c.LineTo(W, H - 1);
      c.MoveTo(W - 1, 0);
      c.LineTo(W - 1, H);
      break;
    default:
      break;
  }
  // Called for every kind; PaintFlood returns at once for kinds that do not flood.
  PaintFlood(c);
}

// ---- FExtension ----------------------------------------------------------------

FExtension::FExtension(TComponent* owner) : FBase(owner) { RotationCentre = TPoint{-1, -1}; }

// Picture figures get an empty bitmap to load into; notebooks and tab sets start with four pages.
void FExtension::SetObjKind(uint8_t kind) {
  FBase::SetObjKind(kind);
  if (kind == fkBitmap) {
    Picture = std::make_unique<TBitmap>();
  } else if (kind == fkNoteBook || kind == fkTabSet) {
    FillColor = clBtnFace;
    LineColor = clBlack;
    Filled = 1;
    BrushClear = 0;
    PageCount = 4;
  }
}

void FExtension::SetText(const WideString& t) {
  if (!ForceText && t == Text()) return;
  // Setting ForceText passes the equal-text test in FBase::SetText, which then clears it.
  ForceText = 1;
  FBase::SetText(t);
  // With PictureMode 2, a new text loads no picture.
  if (ObjKind == fkBitmap && PictureMode != 2) {
    LoadPicture();
    Changed();
  }
}

void FExtension::LoadPicture() { LoadFigurePicture(WideToAnsi(Text()), Picture); }

void FExtension::SetValue(long double v) { FBase::SetValue(v); }

void FExtension::SetAlignment(uint8_t a) { FBase::SetAlignment(a); }

void FExtension::SetDecimals(uint8_t d) {
  // The tab count never falls below the page count. With four pages, 0 or 2 becomes 4 and 6 stays
  // 6.
  if ((ObjKind == fkNoteBook || ObjKind == fkTabSet) && (d == 0 || d < PageCount)) d = PageCount;
  FBase::SetDecimals(d);
}

void FExtension::SetPageCount(uint8_t n) {
  if (n == PageCount) return;
  PageCount = n;
  // Re-applies the current Decimals so it is raised to at least the new count.
  SetDecimals(Decimals);
}

void FExtension::SetAngle(int32_t a) {
  if (IsTextKind()) {
    // Text angles wrap into 0..359: -90 gives 270 and 450 gives 90. The font orientation is in
    // tenths of a degree.
    Angle = ((a % 360) + 360) % 360;
    Font.Orientation = Angle * 10;
    SizeToText();
    Changed();
    return;
  }
  Angle = a;
  // Only polylines and polygons move their points; other kinds just keep the angle.
  if (ObjKind == fkPolyLine || ObjKind == fkPolygon) Rotate();
  Changed();
}

void FExtension::SetPoints(const TPoint* pts, int count) {
  // Points always holds kMaxPoints entries; only the first PointCount are used.
  count = std::clamp(count, 0, kMaxPoints);
  Points.resize(kMaxPoints);
  for (int i = 0; i < count; ++i) Points[i] = pts[i];
  PointCount = static_cast<uint16_t>(count);
}

void FExtension::Rotate() {
  // The first rotation keeps the unrotated points and bounds. Every later rotation starts from
  // them, so angles do not add up and rounding errors do not pile up.
  if (FirstRotation) {
    FirstRotation = 0;
    OriginalPoints = Points;
    OriginalPoints.resize(kMaxPoints);
    SavedBounds[0] = BoundsRect();
    SavedBounds[1] = BoundsRect();
  }
  const double t = Angle * kPi / 180.0, cs = std::cos(t), sn = std::sin(t);
  const double cx = RotationCentre.x, cy = RotationCentre.y;
  Points.resize(kMaxPoints);
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < PointCount; ++i) {
    const double x = OriginalPoints[i].x, y = OriginalPoints[i].y;
    // Turns each point about RotationCentre by Angle degrees. With centre (0,0) and 90 degrees,
    // (10,0) becomes (0,10).
    Points[i] = TPoint{RoundEven(cx + cs * (x - cx) - sn * (y - cy)), RoundEven(cy + cs * (y - cy) + sn * (x - cx))};
    if (i == 0 || Points[i].x < minX) minX = Points[i].x;
    if (i == 0 || Points[i].y < minY) minY = Points[i].y;
    if (i == 0 || Points[i].x > maxX) maxX = Points[i].x;
    if (i == 0 || Points[i].y > maxY) maxY = Points[i].y;
  }
  // Points shift so their least x and y are 0. The bounds move by the same offset from the
  // unrotated place, plus a margin of 10.
  for (int i = 0; i < PointCount; ++i) Points[i] = TPoint{Points[i].x - minX, Points[i].y - minY};
  const TRect& saved = SavedBounds[0];
  SetBounds(saved.Left + minX, saved.Top + minY, maxX - minX + 10, maxY - minY + 10);
  // SavedBounds[1] grows to cover every rectangle the figure has taken.
  TRect& all = SavedBounds[1];
  const TRect now = BoundsRect();
  all = TRect{std::min(all.Left, now.Left), std::min(all.Top, now.Top), std::max(all.Right, now.Right),
              std::max(all.Bottom, now.Bottom)};
}

std::string FExtension::ValueText() const { return FixedRealText(Value, Decimals); }

void FExtension::SizeToText() {
  if (!IsTextKind() || HoldTextSize) return;
  const WideString text = ObjKind == fkValue ? AnsiToWide(ValueText()) : DisplayText;
  // A text with # wraps inside its loaded bounds, so it keeps its size.
  if (ObjKind == fkText && text.find(u'#') != WideString::npos) return;
  // One canvas measures for every figure: it keeps its font selected between
  // figures of the same font, where a canvas of its own per measure made a
  // text figure cost ten times any other to load.
  static TBitmap* const scratch = new TBitmap(1, 1);
  TCanvas& measure = scratch->Canvas();
  measure.Font = Font;
  // Measured unrotated; the rotated box is worked out below.
  measure.Font.Orientation = 0;
  const TSize ext = measure.TextExtent(text);
  int w = ext.cx, h = ext.cy;
  if (Angle != 0) {
    const double t = Angle * kPi / 180.0;
    // At angle a, the width becomes height + |cos a| times the extent and the height becomes
    // height + |sin a| times the extent. At 90 degrees, a 60 by 12 text gives 12 by 72.
    const int nw = h + RoundEven(std::fabs(std::cos(t)) * ext.cx);
    h = h + RoundEven(std::fabs(std::sin(t)) * ext.cx);
    w = nw;
  }
  // A right-aligned text keeps its current width; PaintText draws it against the right edge.
  if (Alignment == 1) w = Width();
  if (w != Width() || h != Height()) SetBounds(Left(), Top(), w, h);
}

void FExtension::LoadAttributes(const AttributsFig& rec, const std::string& longText) {
  FBase::LoadAttributes(rec, longText);
  if (ObjKind == fkNoteBook || ObjKind == fkTabSet) {
    // Columns gives the page count and Decimals the tab count, which is kept at least as large as
    // the page count.
    PageCount = rec.Columns();
    Decimals = rec.Decimals;
    if (Decimals == 0 || Decimals < PageCount) Decimals = PageCount;
    // The loading form's current page becomes the notebook's first page.
    if (CurrentForm) CurrentForm->CurrentPage = Page;
    SetVisible(true);
  }
}

bool FExtension::OnCurrentPage() const {
  if (ObjKind != fkNoteBook && ObjKind != fkTabSet) return FBase::OnCurrentPage();
  const int cur = CurrentPageOf(this);
  // A notebook shows from its own page through Page + PageCount: Page 3 with four pages shows on
  // pages 3 to 7.
  return Page == 0 || (cur >= Page && cur <= Page + PageCount);
}

void FExtension::PaintFlood(TCanvas& c) {
  if (ObjKind != fkPolyLine && ObjKind != fkPolygon) return;
  if (FloodOn != 1 || FloodLevel == 0) return;
  const int W = Width(), H = Height();
  const int h = H - PenWidth;
  const int row = h - h * FloodLevel / 100;
  // The fill replaces the colour inside the shape: its fill colour, or the parent's colour when it
  // is not filled. It starts just below the level line.
  TColor over = Filled ? FillColor : (parent_ ? parent_->Color : clBtnFace);
  c.Pen.Mode = pmNot;
  c.Pen.Width = 1;
  c.Pen.Style = psSolid;
  const bool line = FloodLevel < 100;
  if (line) {
    c.MoveTo(0, row);
    c.LineTo(W, row);
  }
  c.Brush.Style = bsSolid;
  c.Brush.Color = FloodColour;
  c.FloodFill(W / 2, row + 1, ColorToRGB(over), fsSurface);
  if (line) {
    c.MoveTo(0, row);
    c.LineTo(W, row);
  }
  c.Pen.Mode = pmCopy;
}

void FExtension::PaintFigure(TCanvas& c) {
  switch (ObjKind) {
    case fkPolyLine: case fkPolygon: {
      // Only the points in use are passed.
      std::vector<TPoint> pts(Points.begin(), Points.begin() + PointCount);
      if (ObjKind == fkPolyLine) c.Polyline(pts);
      else c.Polygon(pts);
      PaintFlood(c);
      break;
    }
    case fkText:
      PaintText(c, DisplayText, true);
      break;
    case fkValue:
      PaintText(c, AnsiToWide(ValueText()), false);
      break;
    case fkGroup:
      PaintGroup(c);
      break;
    case fkButton:
      PaintButton(c);
      break;
    case fkBitmap:
      PaintPicture(c);
      break;
    case fkTabSet:
      PaintTabSet(c);
      break;
    default:
      break;  // notebooks and themed buttons draw nothing of their own
  }
}

void FExtension::PaintText(TCanvas& c, const WideString& text, bool hashWraps) {
  const int W = Width(), H = Height();
  c.Font = Font;
  c.Font.Color = LineColor;
  c.Brush.Style = bsClear;
  if (Angle == 0) {
    c.Font.Orientation = 0;
    // # marks line breaks: each one becomes a space, and the text wraps centred in the bounds.
    if (hashWraps && text.find(u'#') != WideString::npos) {
      WideString t = text;
      std::replace(t.begin(), t.end(), u'#', u' ');
      TRect r{0, 0, W, H};
      c.DrawText(t, r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    } else if (hashWraps) {
      const int tw = c.TextExtent(text).cx;
      c.TextOut(Alignment == 1 ? W - tw : 0, 0, text);
    } else {
      // Values wrap within the bounds: alignment 1 right, 2 centred, otherwise left.
      TRect r{0, 0, W, H};
      const UINT align = Alignment == 1 ? DT_RIGHT : Alignment == 2 ? DT_CENTER : DT_LEFT;
      c.DrawText(text, r, align | DT_WORDBREAK | DT_NOPREFIX);
    }
    return;
  }
  c.Font.Orientation = Angle * 10;
  const TSize ext = c.TextExtent(text);
  const int th = ext.cy, tw = ext.cx;
  TPoint p;
  // The starting corner follows the angle's quadrant. For example, 45 degrees starts at (0, H -
  // th), one text height above the bottom-left corner.
  if (Angle <= 90) p = TPoint{0, H - th};
  else if (Angle <= 180) p = TPoint{W - th, H};
  else if (Angle <= 270) p = TPoint{W, th};
  else p = TPoint{tw, 0};
  c.TextOut(p.x, p.y, text);
}

void FExtension::PaintGroup(TCanvas& c) {
  const int W = Width(), H = Height();
  c.Font = Font;
  c.Font.Orientation = 0;
  const WideString& caption = DisplayText;
  const TSize ext = caption.empty() ? TSize{0, 0} : c.TextExtent(caption);
  const int h = ext.cy;
  c.Pen.Color = FillColor;
  // A frame in the colour behind it would not show: it is etched instead, a
  // shadow line with a light one beside it, as a desktop group box is drawn.
  const TColor behind = parent_ ? BackgroundOf(parent_) : clBtnFace;
  // On a vector canvas (a printed page) the frame is always drawn plain.
  const bool etched = !c.IsVector() && ColorToRGB(FillColor) == ColorToRGB(behind);
  auto frame = [&] {
    if (!etched) {
      // The frame starts half a text height down, so the caption sits across its top edge.
      c.RoundRect(h / 2, h / 2, W, H, 8, 8);
      return;
    }
    c.Brush.Style = bsClear;
    c.Pen.Color = clBtnShadow;
    c.Rectangle(h / 2, h / 2, W - 1, H - 1);
    c.Pen.Color = clBtnHighlight;
    c.MoveTo(h / 2 + 1, H - 3);
    c.LineTo(h / 2 + 1, h / 2 + 1);
    c.LineTo(W - 2, h / 2 + 1);
    c.MoveTo(h / 2, H - 1);
    c.LineTo(W - 1, H - 1);
    c.LineTo(W - 1, h / 2 - 1);
  };
  if (caption.empty()) {
    frame();
    return;
  }
  c.Brush.Style = bsClear;
  if (c.IsVector()) {
    // A page has no pixels to keep: the caption goes over the frame.
    c.RoundRect(h / 2, h / 2, W, H, 8, 8);
    c.Font.Color = LineColor;
    c.Brush.Style = bsSolid;
    c.Brush.Color = parent_ ? parent_->Color : clBtnFace;
    c.TextOut(16, 0, caption);
    return;
  }
  // The frame must not cross the caption: keep its area and put it back.
  TBitmap keep(ext.cx, h);
  // Read through the canvas origin, since a borrowed canvas has its origin moved to the figure.
  keep.Canvas().BitBlt(0, 0, ext.cx, h, c.Pixels(), c.Origin().x + 16, c.Origin().y, SRCCOPY);
  frame();
  c.BitBlt(16, 0, ext.cx, h, keep.Pixels(), 0, 0, SRCCOPY);
  c.Font.Color = LineColor;
  c.TextOut(16, 0, caption);
}

void FExtension::PaintButton(TCanvas& c) {
  const int W = Width(), H = Height();
  if (Filled) {
    c.Brush.Style = bsSolid;
    c.Brush.Color = FillColor;
    c.FillRect(TRect{0, 0, W, H});
  }
  // A filled button always gets a bevel. An unfilled one gets it while the pointer is over it,
  // unless the object draws the face. Pressed swaps light and dark so the button looks sunken.
  if (Filled || (MouseInside && !FaceByObject)) {
    const TColor tl = Pressed ? kDarkGrey : clWhite, br = Pressed ? clWhite : kDarkGrey;
    c.Pen.Width = 1;
    c.Pen.Style = psSolid;
    c.Pen.Color = tl;
    c.MoveTo(0, H - 1);
    c.LineTo(0, 0);
    c.LineTo(W - 1, 0);
    c.Pen.Color = br;
    c.LineTo(W - 1, H - 1);
    // LineTo leaves out its end pixel, so -1 makes the line reach the bottom-left corner.
    c.LineTo(-1, H - 1);
  }
  if (RunObject) {
    // The object draws the face, with the figure current meanwhile.
    if (auto paint = kov::GetFigureInputHooks().PaintRunObject) paint(this, c.Handle());
  } else if (!DisplayText.empty()) {
    c.Font = Font;
    c.Font.Orientation = 0;
    c.Font.Color = LineColor;
    c.Brush.Style = bsClear;
    // A pressed caption moves 2 pixels down.
    TRect r{0, Pressed ? 2 : 0, W, H + (Pressed ? 2 : 0)};
    c.DrawText(DisplayText, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  // The keyboard's focus, which a button stop hands it (buttonstop.h).
  if (Focused && W > 8 && H > 8) c.DrawFocusRect(TRect{3, 3, W - 3, H - 3});
}

void FExtension::PaintPicture(TCanvas& c) {
  if (!Picture || Picture->Empty()) return;
  const int W = Width(), H = Height();
  if (auto* bmp = dynamic_cast<TBitmap*>(Picture.get())) {
    const int bw = bmp->Width(), bh = bmp->Height();
    if (Filled) {
      // A filled picture draws without its transparent colour. Mode 1 stretches it to the figure;
      // other modes keep its natural size.
      const TColor key = bmp->TransparentColor();
      if (PictureMode == 1) c.TransparentBlt(0, 0, W, H, bmp->Pixels(), 0, 0, bw, bh, key);
      else c.TransparentBlt(0, 0, bw, bh, bmp->Pixels(), 0, 0, bw, bh, key);
    } else if (PictureMode == 1) {
      c.StretchBlt(0, 0, W, H, bmp->Pixels(), 0, 0, bw, bh, SRCCOPY);
    } else if (PictureMode == 0 || PictureMode == 2) {
      c.BitBlt(0, 0, bw, bh, bmp->Pixels(), 0, 0, SRCCOPY);
    } else {
      // Any other mode is used as the raster operation itself.
      c.BitBlt(0, 0, bw, bh, bmp->Pixels(), 0, 0, static_cast<DWORD>(PictureMode));
    }
    return;
  }
  if (dynamic_cast<TMetafile*>(Picture.get())) {
    Picture->Draw(c, TRect{0, 0, W, H});
    return;
  }
  const int pw = Picture->Width(), ph = Picture->Height();
  const bool stretch = PictureMode == 1 && dynamic_cast<TJPEGImage*>(Picture.get());
  if (stretch) {
    Picture->Draw(c, TRect{0, 0, W, H});
    return;
  }
  Picture->Draw(c, TRect{0, 0, pw, ph});
  // Pictures of other kinds draw at natural size, and the figure is resized to match.
  if (W != pw || H != ph) SetBounds(Left(), Top(), pw, ph);
}

// Width 204 with 4 tabs gives 47 per tab. With 0 tabs the width is 0, and MouseDown finds no tab.
int32_t FExtension::ComputeTabWidth() const { return Decimals ? Width() / Decimals - 4 : 0; }

void FExtension::PaintTabSet(TCanvas& c) {
  // The current tab is the form's page relative to the figure's first page; on any other page
  // nothing is drawn.
  const int cur = int(CurrentPageOf(this)) - int(Page);
  if (cur < 0 || cur >= PageCount) return;
  CurrentTab = static_cast<uint8_t>(cur);
  TabWidth = ComputeTabWidth();
  const int H = Height(), W = Width(), tw = TabWidth;
  auto tab = [&](int i) {
    // Each tab is a parallelogram leaning 8 pixels. With tw 47, tab 1 spans x 47 to 102.
    return std::vector<TPoint>{{i * tw, 1}, {i * tw + 8, H - 1}, {(i + 1) * tw, H - 1}, {(i + 1) * tw + 8, 1}};
  };
  c.Pen.Width = 1;
  c.Pen.Style = psSolid;
  c.Pen.Color = LineColor;
  c.Brush.Style = bsSolid;
  c.Brush.Color = clWhite;
  for (int i = 0; i < PageCount; ++i)
    if (i != cur) c.Polygon(tab(i));
  c.Brush.Color = FillColor;
  // The current tab is drawn last, so it lies over its neighbours.
  c.Polygon(tab(cur));
  // Edges of the current tab, joined to a line along the figure.
  c.Pen.Color = clWhite;
  c.MoveTo(cur * tw, 1);
  c.LineTo(cur * tw + 8, H - 1);
  c.Pen.Color = kDarkGrey;
  c.MoveTo((cur + 1) * tw, H - 1);
  c.LineTo((cur + 1) * tw + 8, 1);
  // The top line is broken where the current tab is.
  c.MoveTo(0, 0);
  c.LineTo(cur * tw + 1, 0);
  c.MoveTo((cur + 1) * tw + 8, 0);
  c.LineTo(W, 0);
}

void FExtension::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  FBase::MouseDown(b, s, x, y);
  if (b != mbLeft) return;
  if (ObjKind == fkButton || ObjKind == fkXPButton) {
    if (PressesOff) return;
    // A toggle button flips on each press. Others go down, and MouseUp or MouseLeave releases
    // them.
    Pressed = ToggleMode ? uint8_t(!Pressed) : uint8_t(1);
    Changed();
    return;
  }
  // handlingClick_ keeps a click from being handled again while the page switch below is still
  // running.
  if ((ObjKind != fkNoteBook && ObjKind != fkTabSet) || handlingClick_) return;
  handlingClick_ = true;
  if (TabWidth == 0) TabWidth = ComputeTabWidth();
  // Notebook tabs lie in an 18-pixel strip at the top; a tab set is all tab.
  const int tabHeight = ObjKind == fkNoteBook ? 18 : Height();
  for (int i = 0; i < PageCount && TabWidth > 0; ++i) {
    if (x >= i * TabWidth && x < (i + 1) * TabWidth && y >= 0 && y < tabHeight) {
      if (TCustomForm* f = FormOf(this)) {
        // A notebook on page 3 clicked in its second tab makes page 4 current.
        f->CurrentPage = static_cast<uint8_t>(i + Page);
        // The figures of the page left and the page shown follow at once,
        // or those loaded hidden would never appear.
        UpdatePageVisibility();
        f->Invalidate();
      }
      break;
    }
  }
  handlingClick_ = false;
}

void FExtension::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  FBase::MouseUp(b, s, x, y);
  // A toggle button stays as it is when the mouse button is released.
  if (b == mbLeft && (ObjKind == fkButton || ObjKind == fkXPButton) && !ToggleMode && Pressed && !PressesOff) {
    Pressed = 0;
    Changed();
  }
}

void FExtension::MouseLeave() {
  FBase::MouseLeave();
  if ((ObjKind == fkButton || ObjKind == fkXPButton) && !ToggleMode && Pressed && !PressesOff) {
    Pressed = 0;
    Changed();
  }
}

void FExtension::UpdatePageVisibility() {
  if (!parent_) return;
  const uint8_t cur = CurrentPageOf(this);
  const TRect box = BoundsRect();
  std::vector<FBase*> changed;
  for (TControl* c : std::vector<TControl*>(parent_->GraphicControls())) {
    auto* f = dynamic_cast<FBase*>(c);
    // Page 0 figures show on every page and are left alone.
    if (!f || f == this || f->Page == 0) continue;
    const bool show = f->Page == cur;
    if (show == f->Visible()) continue;
    const TRect b = f->BoundsRect();
    const bool overlaps = b.Left < box.Right && box.Left < b.Right && b.Top < box.Bottom && box.Top < b.Bottom;
    if (overlaps) f->SetVisibleFlag(show);  // the notebook's repaint covers it
    else f->SetVisible(show);
    changed.push_back(f);
  }
  // A repaint of the whole parent only draws figures over what is there:
  // the areas whose figure came or went are repainted from the background
  // up, merged into one pass (or into the caller's, while refresh is off).
  const bool own = !RefreshSuspended;
  if (own) EnableRefresh(false);
  for (FBase* f : changed) f->Repaint();
  if (own) EnableRefresh(true);
  // The notebook itself repaints as well.
  Invalidate();
}

void ShowPageControls(TWinControl* parent, TControl* notebook, bool show) {
  if (!parent) return;
  const uint8_t cur = CurrentPageOf(parent);
  const TRect box = notebook ? notebook->BoundsRect() : TRect{};
  auto overlaps = [&](const TControl* c) {
    const TRect b = c->BoundsRect();
    return notebook && b.Left < box.Right && box.Left < b.Right && b.Top < box.Bottom && box.Top < b.Bottom;
  };
  for (TWinControl* c : std::vector<TWinControl*>(parent->WinControls())) {
    if (!show) {
      // Hiding affects only controls of the page being left.
      if (c->Page != cur) continue;
      if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) combo->SetDroppedDown(false);
      // DeferredShow is 1 while a control inside the notebook's bounds hides; it is cleared after
      // the loop.
      DeferredShow = overlaps(c) ? 1 : 0;
      c->Hide();
    } else {
      // Showing takes page-0 controls and those of the new current page.
      if (c->Page != 0 && c->Page != cur) continue;
      const bool plain = dynamic_cast<TCustomListBox*>(c) || dynamic_cast<TCustomCheckBox*>(c) ||
                         dynamic_cast<TSimple*>(c);
      DeferredShow = plain ? 0 : 1;
      c->Show();
      MSG m;
      // At most one pending message is handled after each control is shown.
      if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
  }
  DeferredShow = 0;
}

// ---- creation ---------------------------------------------------------------------

TControl* CreateFigureFromRecord(const FigureRecord& rec, TComponent* owner, TWinControl* parent) {
  const int kind = rec.Attr.Kind;
  // The screen-control factory goes first; a kind it builds never becomes a figure.
  if (TControl* ctl = CreateScreenControl(rec, owner, parent)) return ctl;
  FBase* f = nullptr;
  if (IsTraceKind(kind)) f = new FTracePoint(owner);
  else if (IsExtensionKind(kind)) f = new FExtension(owner);
  else return nullptr;
  // The kind is set before the attributes load, since SetObjKind's defaults would otherwise
  // overwrite the loaded colours.
  f->SetObjKind(static_cast<uint8_t>(kind));
  if (parent) f->SetParent(parent);
  // Only extension figures take the record's point list. A count above kMaxPoints is cut to it,
  // and a negative one to 0.
  if (auto* ext = rec.Poly ? dynamic_cast<FExtension*>(f) : nullptr) {
    TPoint pts[FExtension::kMaxPoints];
    const int n = std::clamp<int>(rec.Poly->Count, 0, FExtension::kMaxPoints);
    for (int i = 0; i < n; ++i) pts[i] = TPoint{rec.Poly->Points[i][0], rec.Poly->Points[i][1]};
    ext->SetPoints(pts, n);
    ext->Extra[0] = rec.Poly->Extra[0];
    ext->Extra[1] = rec.Poly->Extra[1];
  }
  f->LoadAttributes(rec.Attr, rec.LongText);
  return f;
}
