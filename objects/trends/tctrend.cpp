/*
 * Keeps a trend's stored settings (Y range, divisions, decimals, right border, a TrendRec and a
 * hint), loads and saves them, and builds the TCustomTrend once through CustomTrend, watching it
 * through trend_. The first Cycle also gives each named pen its colour. Later cycles follow range
 * variables, sample the pen variables into consecutive columns, stamp a date and time label at
 * each division and scroll when the plot is full. They then write the time and value under the
 * mouse to variables, and attach the trend to a report form once that form exists.
 */
#include "objects/trends/tctrend.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "objects/buttons/buttonparts.h"
#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/common/scriptlines.h"
#include "objects/trends/axis.h"
#include "objects/common/reportlinks.h"
#include "platform/system/clock.h"
#include "platform/system/formatsettings.h"
#include "platform/draw/printer.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/globalvars.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

const ComponentClass kTCTrendClass{"TCTrend", &NewComponent<TCTrend>};

void RegisterTrendObjects() {
  RegisterObjectClass("TCTREND", " ", fkWindow, &kTCTrendClass);
  RegisterAxisObjects();
}

namespace {

int32_t TextInt(std::string_view text) { return DesignerInt(TrimDesignerText(text), 0); }

// The whole number at the start of a text (0 without one).
int32_t LeadingInt(std::string_view text) {
  text = TrimDesignerText(text);
  int32_t v = 0;
  // from_chars stops at the first character that is not a digit: "500 ms" gives 500; with no
  // digits v stays 0.
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}


// A time text of the regional settings ("h:n" or "h:n:s") as a fraction of a
// day; 0 when it is not a time.
double TextTime(std::string_view text) {
  // The separator comes from the regional settings.
  const char sep = CurrentFormatSettings().TimeSeparator;
  text = TrimDesignerText(text);
  int parts[3] = {0, 0, 0};
  int n = 0;
  while (n < 3) {
    int v = -1;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Each part must be a non-negative whole number; a letter or an empty part makes the whole
    // text 0.
    if (r.ec != std::errc() || v < 0) return 0;
    parts[n++] = v;
    text.remove_prefix(static_cast<size_t>(r.ptr - text.data()));
    if (text.empty()) break;
    if (text.front() != sep) return 0;
    text.remove_prefix(1);
  }
  // At least hours and minutes, nothing left over, each within clock range. With ":", "10:30:15"
  // gives 37815 / 86400, about 0.4377.
  if (!text.empty() || n < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return 0;
  return (parts[0] * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
}

std::string TimeText(double time) {
  SYSTEMTIME st;
  DecodeDateTime(time, st);
  return FormatSystemTime(CurrentFormatSettings().LongTimeFormat, st);
}

std::string AfterFirstLf(const std::string& label) {
  // Labels are date CR LF time, so this returns the time part; a label without LF is returned
  // whole.
  const size_t lf = label.find('\n');
  return lf == std::string::npos ? label : label.substr(lf + 1);
}

// Rnd(XInterval), 1 when that is 0.
int32_t DivisionWidth(const TCustomTrend& t) {
  const int32_t a = TrendRound(t.XInterval);
  // 1 replaces 0 because callers divide by it and take remainders.
  return a == 0 ? 1 : a;
}

std::string DateTimeLabel() {
  return SystemVars.SCDATE.Str() + "\r\n" + SystemVars.SCTIME.Str();
}

}  // namespace

TCTrend::~TCTrend() { UnregisterPrintableTrend(this); }

// ---- stored data ------------------------------------------------------------------

void TCTrend::Load(ScreenStream& stream) {
  // Everything is read into locals and assigned only after all reads succeed. The order matches
  // Save: a byte, two 8-byte reals, five Int32 counts, the TrendRec, then the hint of up to 255.
  const uint8_t decimals = stream.ReadByte();
  double low = 0, high = 0;
  stream.ReadBuffer(&low, 8);
  stream.ReadBuffer(&high, 8);
  int32_t counts[5];
  for (int32_t& c : counts) c = stream.ReadInt32();
  TrendRec settings;
  ReadTrendRec(stream, settings);
  std::string hint = ReadShortBuffer(stream, 255);
  Decimals = decimals;
  LRangeY = low;
  HRangeY = high;
  NX = counts[0];
  NY = counts[1];
  NSubX = counts[2];
  NSubY = counts[3];
  BordDroit = counts[4];
  Settings = std::move(settings);
  Hint = std::move(hint);
  if (!Hint.empty()) FigSetHint(Hint);
  // The Period text's leading number, in milliseconds, compared with GetTickCount differences in
  // Sample.
  SamplePeriod = LeadingInt(Settings.Period);
  // Sampling runs only when at least one pen names a variable.
  PensLinked = std::any_of(Settings.Pens.begin(), Settings.Pens.end(), [](const std::string& p) { return !p.empty(); });
  Component::Load(stream);
}

void TCTrend::Save(ScreenStream& stream) {
  stream.WriteByte(Decimals);
  stream.Write(&LRangeY, 8);
  stream.Write(&HRangeY, 8);
  for (int32_t c : {NX, NY, NSubX, NSubY, BordDroit}) stream.WriteInt32(c);
  WriteTrendRec(stream, Settings);
  WriteShortBuffer(stream, Hint.substr(0, 255), 255);
  // Also emits script lines: Commut_Fig with the figure's name, then, when a condition is on and
  // given, lines showing or hiding the control by it.
  AddScriptLine("Commut_Fig('" + FigGetName() + "');");
  const bool condition = Settings.ConditionOn && !Settings.Condition.empty();
  AddScriptLineIf(condition, "If " + Settings.Condition + " Then ShowControl");
  AddScriptLineIf(condition, "Else HideControl;");
}

// ---- the trend ----------------------------------------------------------------------

void TCTrend::CreateTrend() {
  // Runs once: TrendPending is cleared before the trend is built.
  if (!TrendPending) return;
  const ScriptBool startScen = SystemVars.START_SCEN;
  // CustomTrend builds only with START_SCEN set, so it is forced for the call and restored after.
  SystemVars.START_SCEN = 1;
  TrendPending = 0;
  if (CustomTrend(NX, NY, NSubX, NSubY, LRangeY, HRangeY) != 0) {
    // CurrentFigure is read after CustomTrend has put the trend in the placeholder's place; if it
    // is no TCustomTrend, trend_ watches null.
    auto* t = dynamic_cast<TCustomTrend*>(CurrentFigure);
    trend_.Watch(t);
    if (t) {
      t->RightBorder = BordDroit;
      t->GridOn = Settings.ShowGrid ? 1 : 0;
      t->TrendLayout();
      // Pushes Decimals to the trend and measures its left margin again.
      SetProperty(3, std::to_string(Decimals));
    }
  }
  SystemVars.START_SCEN = startScen;
  // With Started set, each division position up to NX (and 200) gets the current date and time,
  // and the figure is disabled and flagged csDesigning.
  if (Started && trend_) {
    // Positions past the last label are not kept: the loop stops there.
    for (int32_t p = 1; p <= NX && p <= kTrendLabels; ++p) trend_->SetXLabel(p, DateTimeLabel());
    if (CurrentFigure) {
      CurrentFigure->SetEnabled(false);
      CurrentFigure->ComponentState |= csDesigning;
    }
  }
}

void TCTrend::PrintTrend() {
  // The grid follows Settings.ShowGrid, not the trend's GridOn; without a trend or printer nothing
  // is printed.
  if (trend_ && TrendPrinter) trend_->PrintTrendOn(TrendPrinter->Canvas(), Settings.ShowGrid);
}

void TCTrend::SetGrid(bool on) {
  // Unchanged, nothing happens; without a trend only the setting is stored.
  if (on == Settings.ShowGrid) return;
  Settings.ShowGrid = on;
  if (!trend_) return;
  trend_->GridOn = on ? 1 : 0;
  trend_->FullPaint();
}

void TCTrend::FollowRange(bool on, const std::string& name, uint8_t type, double& end, bool high) {
  // Only integer and real variables are followed. The end is written back through the reference,
  // so the next cycle compares with it, and the trend may swap its ends.
  if (!on || !trend_) return;
  double v = 0;
  if (type == stInteger)
    v = GetVarLong(name);
  else if (type == stReal)
    v = static_cast<double>(GetVarReal(name));
  else
    return;
  if (v == end) return;
  end = v;
  if (high)
    trend_->SetYMax(v);
  else
    trend_->SetYMin(v);
}

void TCTrend::Cycle() {
  // Nothing happens while Started is set.
  if (Started) return;
  if (TrendPending) {
    CreateTrend();
    // Colouring allocates each named pen's point store; without it SetPoint drops that pen's
    // points.
    if (trend_)
      for (size_t i = 0; i < Settings.Pens.size(); ++i)
        if (!Settings.Pens[i].empty()) trend_->SetPenColor(static_cast<int32_t>(i + 1), static_cast<TColor>(Settings.PenColors[i]));
    SampleIndex = 1;
    HighVarType = GetVarType(Settings.HighVariable);
    LowVarType = GetVarType(Settings.LowVariable);
    // Without a report form and control the trend counts as attached, so AttachToReport never
    // tries.
    ReportAttached = !Settings.ReportForm.empty() && !Settings.ReportControl.empty() ? 0 : 1;
    AttachToReport();
    return;
  }
  if (!trend_) return;
  FollowRange(Settings.HighOn, Settings.HighVariable, HighVarType, HRangeY, true);
  FollowRange(Settings.LowOn, Settings.LowVariable, LowVarType, LRangeY, false);
  // Samples every cycle, unless sampling by variable is on; then only while that bit is set.
  if (!Settings.SampleOn || GetVarBit(Settings.SampleVariable)) Sample();
  if (Settings.TimeOutOn && (trend_->MouseColumn != LastMouseColumn || NewSample))
    if (!WriteMouseTime()) return;
  if (Settings.ValueOutOn) SetVarReal(Settings.ValueVariable, trend_->MouseValue);
  AttachToReport();
}

void TCTrend::Sample() {
  if (!PensLinked || !trend_) return;
  TCustomTrend& t = *trend_.get();
  // While label 0 is empty the count restarts at 0: that sample sets label position 1, and its
  // point, at column 0, is rejected by SetPoint; the next sample writes column 1.
  if (t.XLabel(0).empty()) SampleIndex = 0;
  if (SamplePeriod > 0) {
    const auto now = static_cast<int32_t>(GetTickCount());
    // Fewer milliseconds than the period since the last sample skips this one.
    if (std::llabs(static_cast<int64_t>(now) - LastSampleTime) < SamplePeriod) return;
    LastSampleTime = now;
  }
  const int32_t a = DivisionWidth(t);
  // A label every a samples: with a = 50, samples 50 and 100 set positions 2 and 3; sample 1
  // refreshes position 1.
  if (SampleIndex % a == 0 || SampleIndex == 1) {
    const int32_t f = SampleIndex == 1 ? 0 : SampleIndex / a;
    t.SetXLabel(f + 1, DateTimeLabel());
  }
  // Full: scrolls one division and steps back; with NPtX 400 and a = 50, sample 400 is written at
  // 350.
  if (SampleIndex >= t.NPtX) {
    t.ShiftLeft();
    SampleIndex -= a;
  }
  for (size_t i = 0; i < Settings.Pens.size(); ++i) {
    if (Settings.Pens[i].empty()) continue;
    t.SetPoint(static_cast<int32_t>(i + 1), SampleIndex, DesignerReal(GetVarAsNumberText(Settings.Pens[i])));
    // Lets this same Cycle write the mouse time again.
    NewSample = 1;
  }
  ++SampleIndex;
}

bool TCTrend::WriteMouseTime() {
  TCustomTrend& t = *trend_.get();
  NewSample = 0;
  LastMouseColumn = t.MouseColumn;
  const int32_t a = DivisionWidth(t);
  // The column splits into division and offset: a = 50 and column 120 give b 2 and r 20, between
  // labels 2 and 3.
  const int32_t b = t.MouseColumn / a, r = t.MouseColumn % a;
  const std::string left = t.XLabel(b), right = t.XLabel(b + 1);
  // NewSample and LastMouseColumn are updated even on failure, so the next try waits for a mouse
  // move or a new sample.
  if (left.empty() || right.empty()) return false;
  const double t0 = TextTime(AfterFirstLf(left)), t1 = TextTime(AfterFirstLf(right));
  const double interval = t.XInterval != 0 ? t.XInterval : 1.0;
  // Linear between the two label times: 10:00:00 and 10:01:00 with r 20 and interval 50 give
  // 10:00:24.
  SetVarString(Settings.TimeVariable, TimeText(t0 + r * (t1 - t0) / interval));
  return true;
}

void TCTrend::AttachToReport() {
  // Once, and only when the report form exists; each cycle tries again until then.
  if (ReportAttached || !FindScreenForm(Settings.ReportForm)) return;
  TrendToReport(Settings.ReportForm, Settings.ReportControl, RegisterPrintableTrend(this, "TCTrend"));
  ReportAttached = 1;
}

// ---- designer -----------------------------------------------------------------------

void TCTrend::Start() {
  Component::Start();
  CreateTrend();
  // Changed is cleared and the figure repainted once.
  if (Changed) {
    Changed = 0;
    if (CurrentFigure) CurrentFigure->Invalidate();
  }
}

void TCTrend::VarSearch() {
  Component::VarSearch();
  const TrendRec& s = Settings;
  // The pens' names and six further settings, the condition text among them, are searched.
  std::vector<std::string> names(s.Pens.begin(), s.Pens.end());
  for (const std::string* n : {&s.TimeVariable, &s.ValueVariable, &s.Condition, &s.SampleVariable, &s.HighVariable,
                               &s.LowVariable})
    names.push_back(*n);
  if (SearchActive) {
    Found = std::any_of(names.begin(), names.end(), [](const std::string& n) { return UpperCaseName(n) == SearchName; });
    // A match with BT_500 at 1 toggles the trend's visibility on each call; with the search off it
    // is shown again.
    if (Found && SystemVars.BT_500 == 1 && trend_) trend_->SetVisible(!trend_->Visible());
  } else if (trend_) {
    trend_->SetVisible(true);
  }
  // Every name, empty ones too, is listed with the screen and figure.
  if (CrossRefActive && CrossRefList)
    for (const std::string& n : names) CrossRefList->push_back(n + "\t\t:" + CrossRefScreen + " " + FigGetName());
}

void TCTrend::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                          int32_t valueMax) {
  static const char16_t* const kCaptions[] = {u"LRangeY", u"HRangeY", u"Decimales", u"NX",         u"NSubX",
                                              u"NY",      u"NSubY",   u"Bord Droit", u"Bulle Aide", u"Expert..."};
  // Indices 1..10; any other gives an empty caption and value. Index 10 shows a caption only.
  if (index < 1 || index > 10) {
    caption.clear();
    value.clear();
    return;
  }
  PutPropertyText(caption, TranslatedCaption(kCaptions[index - 1]), captionMax);
  std::string shown;
  switch (index) {
    case 1: shown = ScaleLabelText(LRangeY, Decimals); break;
    case 2: shown = ScaleLabelText(HRangeY, Decimals); break;
    case 3: shown = std::to_string(Decimals); break;
    case 4: shown = std::to_string(NX); break;
    case 5: shown = std::to_string(NSubX); break;
    case 6: shown = std::to_string(NY); break;
    case 7: shown = std::to_string(NSubY); break;
    case 8: shown = std::to_string(BordDroit); break;
    case 9: shown = Hint; break;
    default: break;
  }
  PutPropertyText(value, shown, valueMax);
}

void TCTrend::SetProperty(int32_t index, const std::string& value) {
  TCustomTrend* t = trend_.get();
  // Integer properties parse to 0 when not a number, then are clamped to the range given.
  auto kept = [&](int32_t lo, int32_t hi) { return std::clamp(TextInt(value), lo, hi); };
  switch (index) {
    case 1: {
      const double v = DesignerReal(value);
      // The trend is updated only on a change, and may swap its ends; LRangeY keeps the given
      // value.
      if (v != LRangeY && t) t->SetYMin(v);
      LRangeY = v;
      break;
    }
    case 2: {
      const double v = DesignerReal(value);
      if (v != HRangeY && t) t->SetYMax(v);
      HRangeY = v;
      break;
    }
    case 3:
      // Decimals is not clamped, only cast to a byte.
      Decimals = static_cast<uint8_t>(TextInt(value));
      if (t) {
        t->Decimals = Decimals;
        t->ComputeLeftMargin();
      }
      break;
    case 4:
      // Division counts clamp to 1..50, subdivisions to 0..20, the border to 2..100; only the
      // border lays the trend out again.
      NX = kept(1, 50);
      if (t) t->DivX = NX;
      break;
    case 5:
      NSubX = kept(0, 20);
      if (t) t->SubX = NSubX;
      break;
    case 6:
      NY = kept(1, 50);
      if (t) t->DivY = NY;
      break;
    case 7:
      NSubY = kept(0, 20);
      if (t) t->SubY = NSubY;
      break;
    case 8:
      BordDroit = kept(2, 100);
      if (t) {
        t->RightBorder = BordDroit;
        t->TrendLayout();
      }
      break;
    case 9: Hint = value.substr(0, 255); break;
    // The settings go to ExchangeTrendRec, the PTrend screen runs modally and they are copied
    // back, the property screen hidden while the inner block lasts.
    case 210: {
      {
        PropertyScreenHidden hidden;
        ExchangeTrendRec = Settings;
        DisplayScreenModal("PTrend");
        Settings = ExchangeTrendRec;
      }
      if (t) {
        t->GridOn = Settings.ShowGrid ? 1 : 0;
        t->Invalidate();
      }
      break;
    }
    case 509:
      if (t) t->ComputeLeftMargin();
      break;
    default: break;
  }
}
