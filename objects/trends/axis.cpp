/*
 * Draws a vertical scale with labelled major ticks and minor ticks between them. TAxis is the
 * window: it is created over the current figure, paints from its Settings on paint and size
 * messages, and hands out the address of those Settings through WM_AXIS_PAINT and
 * WM_AXIS_SETTINGS. TCAxis is the screen object: it creates the window, swaps it in for its
 * placeholder figure at the first Cycle or VarSearch, and routes Load, Save and designer edits to
 * the window's Settings or to a spare copy.
 */
#include "objects/trends/axis.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "objects/buttons/buttonparts.h"
#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/trends/customtrend.h"
#include "platform/draw/canvas.h"
#include "platform/events/messages.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/clampdouble.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/realtext.h"
#include "runtime/api/screenapiscreens.h"

const ComponentClass kTCAxisClass{"TCAxis", &NewComponent<TCAxis>};

void RegisterAxisObjects() { RegisterObjectClass("TCAxis", "", fkWindow, &kTCAxisClass); }

// ---- the control ------------------------------------------------------------------

TAxis::TAxis(TComponent* owner) : TScrollBox(owner) {
  BorderStyle = bsNoneBorder;
  Ctl3D = false;
  SetFillColor(clBtnFace);
  // Without a current figure the window keeps its default colours, font, parent and bounds.
  TControl* figure = CurrentFigure;
  if (!figure) return;
  SetLineColor(static_cast<TColor>(figapi::GetColor()));
  Font = figure->Font;
  Font.Color = LineColor;
  SetVisible(figure->Page == 0 || figure->Page == ScreenGetPage());
  SetParent(figure->Parent());
  SetBounds(figure->Left(), figure->Top(), figure->Width(), figure->Height());
}

void TAxis::PaintNow() {
  if (TCanvas* dc = Canvas()) PaintAxis(*dc);
}

void TAxis::PaintWindow() {
  // PaintAxis sets Painting, so a paint request raised while drawing is dropped.
  if (Painting) return;
  if (TCanvas* dc = Canvas(); dc && Visible()) PaintAxis(*dc);
}

void TAxis::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_AXIS_PAINT:
      PaintNow();
      // The result carries the address of Settings, so the sender can read or change them
      // directly.
      m.Result = static_cast<LRESULT>(reinterpret_cast<uintptr_t>(&Settings));
      return;
    case WM_AXIS_SETTINGS:
      m.Result = static_cast<LRESULT>(reinterpret_cast<uintptr_t>(&Settings));
      return;
    case WM_SIZE:
      PaintNow();
      return;
    default:
      TScrollBox::Dispatch(m);
  }
}

void TAxis::PaintAxis(TCanvas& dc) {
  Painting = 1;
  dc.SaveDC();
  dc.Brush = TBrush{Color, bsSolid};
  dc.FillRect(ClientRect());
  dc.Pen = TPen{static_cast<TColor>(Settings.TickColor), 1, psSolid, pmCopy};
  DrawAxis(dc);
  dc.RestoreDC(-1);
  Painting = 0;
}

void TAxis::HoldEnds() {
  auto hold = [](ScriptReal& end, long double& drawn) {
    // An end for which HeldReal gives nothing is put back to the value last drawn; otherwise the
    // end takes the held value, and that value becomes the one drawn.
    const std::optional<long double> held = HeldReal(end.Get());
    if (!held) {
      end.Set(drawn);
      return;
    }
    if (*held != end.Get()) end.Set(*held);
    drawn = *held;
  };
  hold(Settings.Low, drawnLow_);
  hold(Settings.High, drawnHigh_);
}

void TAxis::DrawAxis(TCanvas& dc) {
  HoldEnds();
  const AxisSettings& s = Settings;
  // Script code may have written any count: fewer than one division draws as one.
  const int32_t divisions = std::max(s.Divisions, 1);
  // Ticks longer than the axis is wide draw as wide as it; the lengths stay as stored.
  const int32_t majorLength = std::clamp(s.MajorLength, -Width(), Width());
  const int32_t minorLength = std::clamp(s.MinorLength, -Width(), Width());
  // Worked example: height 200 with a font height of 16 and size 12 gives margin q = 8 + 2 = 10
  // above and below and scale a = 180; 4 divisions give c = 45 pixels each, and 4 subdivisions
  // give sub = 9.
  const int h = std::abs(Font.Height()), p = Font.Size();
  const int q = h / 2 + (h - p) / 2;
  const int a = Height() - 2 * q;
  const float c = static_cast<float>(a) / static_cast<float>(divisions);
  const float sub = c / (static_cast<float>(s.SubDivisions) + 1);
  // Side 1 puts the tick column at x = 1 with ticks pointing right; otherwise the ticks end at the
  // right edge, so width 50 and length 10 give col 39.
  const int col = s.Side == 1 ? 1 : Width() - majorLength - 1;
  auto line = [&](int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
  };
  // Ticks closer than a pixel are left out, so no loop draws more ticks
  // than the scale has pixels; the counts stay as stored.
  const bool majors = c >= 1;
  const bool minors = s.SubDivisions > 0 && c / (static_cast<long double>(s.SubDivisions) + 1) >= 1;
  for (int64_t i = 0; majors && i <= divisions; ++i) {
    // Tick i sits at round(a - i*c) + q, so i = 0 is at the bottom (190 in the example) and i =
    // divisions is at the top (10).
    const int y = TrendRound(a - i * static_cast<long double>(c)) + q;
    line(col, y, col + majorLength, y);
    if (!minors || i == 0) continue;
    for (int32_t k = 1; k <= s.SubDivisions; ++k) {
      // Minor ticks fill the division below tick i, climbing from tick i-1 by sub each; on the
      // non-1 side they grow leftwards from the axis line.
      const long double u = a - (i - 1) * static_cast<long double>(c) - k * static_cast<long double>(sub);
      const int yk = TrendRound(u) + q;
      if (s.Side == 1)
        line(col, yk, col + minorLength, yk);
      else
        line(col + majorLength, yk, col + majorLength - minorLength, yk);
    }
  }
  const int axisX = s.Side == 1 ? col : col + majorLength;
  line(axisX, q, axisX, a + q + 1);
  dc.Font = Font;
  dc.Font.Color = LineColor;
  dc.Brush.Style = bsClear;
  const long double low = s.Low.Get(), high = s.High.Get();
  for (int64_t i = 0; majors && i <= divisions; ++i) {
    // Labels step evenly from low to high, so low 0, high 100 and 4 divisions give 0, 25, 50, 75
    // and 100.
    const std::string text = ScaleLabelText(low + i * (high - low) / divisions, s.Decimals);
    const int top = TrendRound(a - i * static_cast<long double>(c));
    // Labels go right of the ticks on side 1; otherwise they are right-aligned so the text ends 5
    // pixels left of the column.
    const int x = s.Side == 1 ? col + majorLength + 2 : col - 5 - dc.TextWidth(text);
    dc.TextOut(x, top, text);
  }
}

// ---- the object -------------------------------------------------------------------

void TCAxis::Create() {
  Component::Create();
  Kind = fkWindow;
  PlacePending = 1;
  AxisLoaded = 0;
  if (CurrentForm) axis_.Watch(new TAxis(CurrentForm));
}

// The spare copy gives Load, Save and the designer a place to keep settings when no window was
// created.
AxisSettings& TCAxis::S() { return axis_ ? axis_->Settings : spare_; }

void TCAxis::Load(ScreenStream& stream) {
  std::string hint = ReadShortBuffer(stream, 255);
  // Settings are read into a copy and written back only after all fields are read; High and Low
  // arrive as 10 raw bytes each, High first.
  AxisSettings s = S();
  stream.ReadBuffer(s.High.bytes, 10);
  stream.ReadBuffer(s.Low.bytes, 10);
  s.Side = stream.ReadByte();
  s.Divisions = stream.ReadInt32();
  s.SubDivisions = stream.ReadInt32();
  s.MajorLength = stream.ReadInt32();
  s.MinorLength = stream.ReadInt32();
  s.Decimals = stream.ReadInt32();
  s.TickColor = stream.ReadInt32();
  Hint = std::move(hint);
  S() = s;
  if (!Hint.empty()) FigSetHint(Hint);
  AxisLoaded = 1;
  Component::Load(stream);
}

void TCAxis::Save(ScreenStream& stream) {
  const AxisSettings& s = S();
  WriteShortBuffer(stream, Hint.substr(0, 255), 255);
  stream.Write(s.High.bytes, 10);
  stream.Write(s.Low.bytes, 10);
  stream.WriteByte(s.Side);
  for (int32_t v : {s.Divisions, s.SubDivisions, s.MajorLength, s.MinorLength, s.Decimals, s.TickColor})
    stream.WriteInt32(v);
}

void TCAxis::PlaceAxis() {
  // The flag is cleared first, so placement is tried once even when there is nothing to place.
  PlacePending = 0;
  TControl* placeholder = CurrentFigure;
  TAxis* axis = axis_.get();
  if (!placeholder || !axis) return;
  // The fill colour is read before the replacement, so the window gets the placeholder's fill.
  const TColor fill = placeholder->FillColor;
  ReplaceCurrentPlaceholder(axis, true);
  axis->SetFillColor(fill);
}

void TCAxis::Cycle() {
  if (PlacePending) PlaceAxis();
}

void TCAxis::VarSearch() {
  Component::VarSearch();
  if (PlacePending) PlaceAxis();
}

void TCAxis::Choices() { SetChoiceList({"##4", "Left", "Right", "##9", "COLOR"}); }

void TCAxis::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                         int32_t valueMax) {
  static const char16_t* const kCaptions[] = {u"Bulle Aide",   u"YMax",         u"YMin",
                                              u"Position",     u"Divisions",    u"Long.Divisions",
                                              u"SubDivisions", u"Long.SubDivisions", u"Couleur Axe",
                                              u"Decimales"};
  if (index < 1 || index > 10) {
    caption.clear();
    value.clear();
    return;
  }
  const AxisSettings& s = S();
  PutPropertyText(caption, TranslatedCaption(kCaptions[index - 1]), captionMax);
  std::string shown;
  switch (index) {
    case 1: shown = Hint; break;
    case 2: shown = RealToText(s.High.Get()); break;
    case 3: shown = RealToText(s.Low.Get()); break;
    case 4: shown = s.Side == 1 ? "Right" : "Left"; break;
    case 5: shown = std::to_string(s.Divisions); break;
    case 6: shown = std::to_string(s.MajorLength); break;
    case 7: shown = std::to_string(s.SubDivisions); break;
    case 8: shown = std::to_string(s.MinorLength); break;
    case 9: shown = std::to_string(s.TickColor); break;
    default: shown = std::to_string(s.Decimals); break;
  }
  PutPropertyText(value, shown, valueMax);
}

void TCAxis::SetProperty(int32_t index, const std::string& value) {
  AxisSettings& s = S();
  // The number is parsed from the trimmed text for every index, while the real ends parse the
  // untrimmed text.
  const int32_t number = DesignerInt(TrimDesignerText(value), 0);
  switch (index) {
    case 1: Hint = value.substr(0, 255); break;
    case 2: s.High = DesignerReal(value); break;
    case 3: s.Low = DesignerReal(value); break;
    case 4: s.Side = value == "Right" ? 1 : 0; break;
    case 5: s.Divisions = number; break;
    case 6: s.MajorLength = number; break;
    case 7: s.SubDivisions = number; break;
    case 8: s.MinorLength = number; break;
    case 9:
    case 209: s.TickColor = number; break;
    case 10: s.Decimals = number; break;
    default: break;
  }
  // These bounds are applied after any edit, hint included, so the designer keeps at least 2
  // divisions and no negative subdivisions.
  s.Divisions = std::max(s.Divisions, 2);
  s.SubDivisions = std::max(s.SubDivisions, 0);
  // An inverted range is swapped: High 10 with a new Low of 20 becomes Low 10 and High 20.
  if ((index == 2 || index == 3) && s.Low.Get() > s.High.Get()) std::swap(s.Low, s.High);
  if (((index >= 2 && index <= 10) || index == 209) && axis_) axis_->PaintNow();
}
