/*
 * Bodies of the built-ins that read and change the text, list items, page, font, flood and border
 * of the current figure, plus the two case conversions. Several bodies first look at the screen
 * object the figure carries: a date/time picker, a page control or an exact TCXButton takes the
 * call its own way, and anything else falls through to the generic figure text routines. Bodies
 * that need the drawn figure itself cast CurrentFigure to FBase and do nothing when it is not one.
 * Key reads answer only while the current form is the active form. The table at the end maps each
 * registered name to its body.
 */
#include "scriptlib/builtins/screens/texts.h"

#include <cstring>
#include <string>
#include <vector>

#include "objects/buttons/tcxbutton.h"
#include "objects/pages/pagecontrol.h"
#include "objects/pickers/datetimepicker.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/figures/screencontrols.h"
#include "scriptlib/core/body_decoders.h"
#include "scriptlib/builtins/basic/dates.h"

namespace {

using namespace body;

Component* FigureObject() { return FigGetObject().object; }

// Matched by its exact class name: an object derived from it is not one.
TCXButton* ExactCXButton() {
  Component* o = FigureObject();
  return o && std::strcmp(o->ClassName(), "TCXButton") == 0 ? dynamic_cast<TCXButton*>(o) : nullptr;
}

FBase* DrawnFigure() { return dynamic_cast<FBase*>(CurrentFigure); }

// The key of this cycle belongs to the active form.
bool OnActiveForm() { return CurrentForm && Screen && Screen->ActiveForm() == CurrentForm; }

void UpCaseB(BuiltinCall& call) { call.ReturnString(UpperText(call.Str(0))); }
void LoCaseB(BuiltinCall& call) { call.ReturnString(LowerText(call.Str(0))); }

void GetKeyB(BuiltinCall& call) {
  // A character of 0 means no key, so the script gets an empty string rather than a one-character
  // string holding a zero byte.
  const uint8_t ch = OnActiveForm() ? GetKeyChar() : 0;
  call.ReturnString(ch ? std::string(1, static_cast<char>(ch)) : std::string());
}
void GetVirKeyB(BuiltinCall& call) { call.ReturnInt(OnActiveForm() ? GetVirtualKey() : 0); }

void SetTextMessageB(BuiltinCall& call) {
  // An exact TCXButton takes the text as its bitmap instead of its message, and the generic
  // message is then left alone.
  if (TCXButton* b = ExactCXButton()) return b->SetBmp(std::string(call.Str(0)));
  FigSetMessage(call.Str(0));
}

void GetLineB(BuiltinCall& call) {
  std::string s;
  // The line number is the second argument; the first is the variable that receives the line.
  const bool ok = FigGetLine(s, call.Int(1));
  // Without a figure there is nothing to answer for, and the variable stays.
  if (ScriptString* v = call.VarStr(0); v && CurrentFigure) v->Set(s);
  call.ReturnBool(ok);
}

void AddStringB(BuiltinCall& call) { call.ReturnInt(FigAddString(TranslateText(AnsiToWide(call.Str(0))))); }

// The list becomes the plain files the mask finds, each by its name up to
// the first dot, followed by the extension from its last dot when asked.
void ListFolder(std::string_view mask, bool withExtension) {
  if (!CurrentFigure) return;
  // The list is cleared even when the mask finds nothing, so it then ends empty.
  figapi::ClearList();
  std::vector<std::string> names;
  ListMatchingFiles(names, mask);
  for (const std::string& name : names) {
    // For "report.old.txt" the entry is "report", or "report.txt" with the extension; a name
    // without a dot is kept whole and gets no extension.
    std::string entry = name.substr(0, name.find('.'));
    if (size_t dot = name.rfind('.'); withExtension && dot != std::string::npos) entry += name.substr(dot);
    FigAddString(entry);
  }
}
void LDirB(BuiltinCall& call) { ListFolder(call.Str(0), false); }
void LDirExB(BuiltinCall& call) { ListFolder(call.Str(0), true); }

void GetTextB(BuiltinCall& call) {
  Component* o = FigureObject();
  // A picker answers in its own format, time or date according to its kind, rather than with the
  // figure text.
  if (auto* picker = dynamic_cast<DateTimePicker*>(o)) {
    if (!picker->KindIsDate) return call.ReturnString(ScriptFormatDateTime("tt", picker->GetTime()));
    return call.ReturnString(ScriptFormatDateTime("ddddd", picker->GetDate()));
  }
  if (auto* pages = dynamic_cast<PageControl*>(o))
    return call.ReturnString(WideToAnsi(pages->GetTabCaption(pages->GetTabIndex())));
  call.ReturnString(FigGetText());
}

void SetTextB(BuiltinCall& call) {
  const std::string_view text = call.Str(0);
  // For an exact TCXButton the text becomes the caption of its inner button; when it has none
  // nothing changes, and the generic figure text is never set.
  if (TCXButton* b = ExactCXButton()) {
    if (TQXPButton* button = b->Button()) button->SetCaption(AnsiToWide(text));
    return;
  }
  Component* o = FigureObject();
  if (auto* picker = dynamic_cast<DateTimePicker*>(o)) {
    // The text is parsed as a date or a time according to the picker's kind.
    if (picker->KindIsDate) picker->SetDate(static_cast<double>(ScriptStrToDate(text)));
    else picker->SetTime(static_cast<double>(ScriptStrToTime(text)));
    return;
  }
  if (auto* pages = dynamic_cast<PageControl*>(o)) return pages->SetTabCaption(pages->GetTabIndex(), AnsiToWide(text));
  FigSetText(text);
}

void SetTextExB(BuiltinCall& call) {
  TControl* c = CurrentFigure;
  // Only text figures that are also drawn figures take the text, translated as ADDSTRING does.
  if (!c || c->ObjKind != fkText) return;
  if (FBase* f = DrawnFigure()) f->SetText(TranslateText(AnsiToWide(call.Str(0))));
}

void GetPageB(BuiltinCall& call) {
  // A page control answers its selected tab; any other figure falls back to the screen's page.
  if (auto* pages = dynamic_cast<PageControl*>(FigureObject())) return call.ReturnInt(pages->GetTabIndex());
  call.ReturnInt(ScreenGetPage());
}

void SetPageB(BuiltinCall& call) {
  const int32_t page = call.Int(0);
  if (auto* pages = dynamic_cast<PageControl*>(FigureObject())) {
    // An index outside the page control's pages is ignored, while for other figures the number
    // goes to ScreenSetPage unchecked here.
    if (page >= 0 && page < pages->GetPageCount()) pages->SetTabIndex(page);
    return;
  }
  ScreenSetPage(page);
}

void SetFontHeightB(BuiltinCall& call) {
  if (CurrentFigure) CurrentFigure->SetFontHeight(call.Int(0));
}
void GetFontHeightB(BuiltinCall& call) { call.ReturnInt(CurrentFigure ? CurrentFigure->Font.Height() : 0); }
void SetFontNameB(BuiltinCall& call) {
  if (CurrentFigure) CurrentFigure->SetFontName(std::string(call.Str(0)));
}
void SetFontStyleB(BuiltinCall& call) {
  // Only the low byte of the number is kept: 257 becomes 1.
  if (CurrentFigure) CurrentFigure->SetFontStyle(static_cast<uint8_t>(call.Int(0)));
}

void FloodFillB(BuiltinCall& call) {
  FBase* f = DrawnFigure();
  if (!f) return;
  const uint8_t on = call.Bool(0) ? 1 : 0;
  const TColor colour = static_cast<TColor>(call.Int(1));
  // The level repaints only when it moves; a new colour or switch must show too.
  const bool changed = on != f->FloodOn || colour != f->FloodColour;
  f->FloodColour = colour;
  f->FloodOn = on;
  f->SetFloodLevel(call.Int(2));
  if (changed) f->Invalidate();
}

void UnfilledB(BuiltinCall&) {
  if (FBase* f = DrawnFigure()) f->SetFilled(false);
}

template <class Control>
bool SetBorderOf(TControl* c, TBorderStyle style) {
  auto* control = dynamic_cast<Control*>(c);
  if (!control) return false;
  if (control->BorderStyle != style) {
    control->BorderStyle = style;
    control->Invalidate();
  }
  return true;
}

void SetBorderStyleB(BuiltinCall& call) {
  TControl* c = CurrentFigure;
  const uint16_t value = call.Word(0);
  // Only the two styles exist; any other number changes nothing.
  if (!c || value > 1) return;
  const TBorderStyle style = value ? bsSingleBorder : bsNoneBorder;
  // Each figure kind picks the control class that owns the border; other kinds ignore the call.
  switch (c->ObjKind) {
    case fkListBox:
      SetBorderOf<TCustomListBox>(c, style);
      break;
    case fkEdit:
      SetBorderOf<TCustomEdit>(c, style);
      break;
    case fkWindow:
      SetBorderOf<TSimple>(c, style);
      break;
    default:
      break;
  }
}

const FigureBuiltinBody kBodies[] = {
    {"UPCASES", UpCaseB},
    {"LOCASES", LoCaseB},
    {"GETKEY", GetKeyB},
    {"GETVIRKEY", GetVirKeyB},
    {"SETTEXTMESSAGE", SetTextMessageB},
    {"GETLINE", GetLineB},
    {"ADDSTRING", AddStringB},
    {"LDIR", LDirB},
    {"LDIREX", LDirExB},
    {"GETTEXT", GetTextB},
    {"SETTEXT", SetTextB},
    {"SETTEXTEX", SetTextExB},
    {"GETPAGE", GetPageB},
    {"SETPAGE", SetPageB},
    {"SETFONTHEIGHT", SetFontHeightB},
    {"GETFONTHEIGHT", GetFontHeightB},
    {"SETFONTNAME", SetFontNameB},
    {"SETFONTSTYLE", SetFontStyleB},
    {"FLOODFILL", FloodFillB},
    {"UNFILLED", UnfilledB},
    {"SETBORDERSTYLE", SetBorderStyleB},
};

}  // namespace

std::span<const FigureBuiltinBody> ScreenTextBuiltinBodies() { return kBodies; }
