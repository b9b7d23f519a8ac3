// The bodies of the built-in routines that act on the current figure: each
// decodes its arguments, calls the current-figure operation and hands back
// the result.
#include "scriptlib/builtins/screens/figures.h"

#include <string>

#include "runtime/api/figureapi.h"
#include "scriptlib/core/body_decoders.h"

namespace {

using namespace figapi;
using namespace body;

// The result is FigSelect's success. The table registers this body as both COMMUT_FIG and GO2, so
// both names run the same code.
void CommutFig(BuiltinCall& call) { call.ReturnBool(FigSelect(call.Str(0))); }
void GetFigName(BuiltinCall& call) { call.ReturnString(FigGetName()); }

// The variable's current value goes in as the colour to look up. Without a variable, the lookup
// runs on 0 and only the success is returned.
void GetPaletteColorB(BuiltinCall& call) {
  auto* color = call.Var<int32_t>(0);
  int32_t c = color ? *color : 0;
  bool ok = GetPaletteColor(c);
  // The variable is written only when the lookup succeeds, so a failed call leaves it as it was.
  if (ok && color) *color = c;
  call.ReturnBool(ok);
}
// The text's width from StringWidth is returned as an integer.
void StringWidthB(BuiltinCall& call) { call.ReturnInt(StringWidth(call.Str(0))); }

// The value arrives as a script real and is handed to FigSetValue unchanged.
void SetValueB(BuiltinCall& call) { FigSetValue(call.Real(0)); }
void GetValueB(BuiltinCall& call) { call.ReturnReal(FigGetValue()); }
// The text and the integer in the second argument go to FigInsertString, and its integer result is
// returned.
void InsertStringB(BuiltinCall& call) { call.ReturnInt(FigInsertString(call.Str(0), call.Int(1))); }
// This has the same shape as INSERTSTRING, with FigSetSelString's integer returned.
void SetSelStringB(BuiltinCall& call) { call.ReturnInt(FigSetSelString(call.Str(0), call.Int(1))); }
void GetStringB(BuiltinCall& call) { call.ReturnString(FigGetString(call.Int(0))); }
void ScenBmpB(BuiltinCall& call) { call.ReturnString(FigGetItemBitmap(call.Int(0))); }
// The result is true when FigFindString finds the text.
void StrListExistB(BuiltinCall& call) { call.ReturnBool(FigFindString(call.Str(0))); }
void GetSelectionB(BuiltinCall& call) {
  // Both ends start at -1, which reaches the script if GetSelection leaves them unset. They are
  // written to whichever output variables were passed, and no value is returned.
  int32_t start = -1, end = -1;
  GetSelection(start, end);
  if (auto* p = call.Var<int32_t>(0)) *p = start;
  if (auto* p = call.Var<int32_t>(1)) *p = end;
}

// Both texts go straight to FigButtonOwner, and its boolean is the result.
void ButtonOwnerB(BuiltinCall& call) { call.ReturnBool(FigButtonOwner(call.Str(0), call.Str(1))); }
// This has the same shape as BUTTONOWNER, using FigToggleOwner.
void ToggleOwnerB(BuiltinCall& call) { call.ReturnBool(FigToggleOwner(call.Str(0), call.Str(1))); }

// Rows are grouped by the kind of figure they act on. Each name's body either adapts an operation
// through a body_decoders template or is one of the functions above. GET_FOCUS names
// figapi::GetFocus explicitly, which picks that function even where another GetFocus is visible.
const FigureBuiltinBody kBodies[] = {
    // Selection and groups
    {"COMMUT_FIG", CommutFig},
    {"GO2", CommutFig},
    {"GETFIGNAME", GetFigName},
    {"NEXT_GROUP", Bool0<NextGroup>},
    {"PREVIOUS_GROUP", Bool0<PreviousGroup>},
    {"NEXT_GROUP_COMPO", Bool0<NextGroupCompo>},
    {"PREVIOUS_GROUP_COMPO", Bool0<PreviousGroupCompo>},
    // Geometry
    {"SETXORG", ProcInt<SetXOrg>},
    {"SETYORG", ProcInt<SetYOrg>},
    {"SETXFIN", ProcInt<SetXFin>},
    {"SETYFIN", ProcInt<SetYFin>},
    {"GETXORG", Int0<GetXOrg>},
    {"GETYORG", Int0<GetYOrg>},
    {"GETXFIN", Int0<GetXFin>},
    {"GETYFIN", Int0<GetYFin>},
    {"DISPLACE", ProcInt2<Displace>},
    {"ODISPLACE", ProcInt2<ODisplace>},
    {"OENLARGE", ProcInt2<OEnlarge>},
    // Colours and drawn-figure properties
    {"SETCOLOR", ProcInt<SetColor>},
    {"GETCOLOR", Int0<GetColor>},
    {"SETFILLCOLOR", ProcInt<SetFillColor>},
    {"GETFILLCOLOR", Int0<GetFillColor>},
    {"FIRSTCOLORS", Proc0<FirstColors>},
    {"WINBKGNDCOLOR", Int0<WinBkgndColor>},
    {"FILLED", Proc0<Filled>},
    {"ISFILLED", Bool0<IsFilled>},
    {"SETPENWIDTH", ProcInt<SetPenWidth>},
    {"GETPENWIDTH", Int0<GetPenWidth>},
    {"SETNDECIMALES", ProcInt<SetNDecimales>},
    {"GETNDECIMALES", Int0<GetNDecimales>},
    {"SETANGLE", ProcInt<SetAngle>},
    {"GETANGLE", Int0<GetAngle>},
    {"SETHANDLEBMP", ProcInt<SetHandleBmp>},
    {"GETHANDLEBMP", Int0<GetHandleBmp>},
    {"STRETCHBMP", ProcInt<StretchBmp>},
    {"GETPALETTECOLOR", GetPaletteColorB},
    {"STRINGWIDTH", StringWidthB},
    // Visibility and focus
    {"HIDECONTROL", Proc0<HideControl>},
    {"SHOWCONTROL", Proc0<ShowControl>},
    {"CONTROLVISIBLE", Bool0<ControlVisible>},
    {"GET_FOCUS", Bool0<figapi::GetFocus>},
    {"GETHWND", Int0<GetHwnd>},
    {"GETMAINHWND", Int0<GetMainHwnd>},
    // Texts and values
    {"GETTEXTLEN", Int0<GetTextLen>},
    {"CLEAR", Proc0<Clear>},
    {"GETTEXTMESSAGE", Str0<FigGetMessage>},
    {"GETVALUE", GetValueB},
    {"SETVALUE", SetValueB},
    // Lists and combos
    {"INSERTSTRING", InsertStringB},
    {"CLEARLIST", Proc0<ClearList>},
    {"DELETESTRING", IntInt<DeleteString>},
    {"GETCOUNT", Int0<GetCount>},
    {"GETSTRING", GetStringB},
    {"GETSELSTRING", Str0<FigGetSelString>},
    {"SETSELSTRING", SetSelStringB},
    {"GETSELINDEX", Int0<GetSelIndex>},
    {"SETSELINDEX", IntInt<SetSelIndex>},
    {"GETSELCOUNT", Int0<GetSelCount>},
    {"GETSELECTED", BoolInt<GetSelected>},
    {"STRLISTEXIST", StrListExistB},
    {"SCENBMP", ScenBmpB},
    {"COMBOHIDELIST", Proc0<ComboHideList>},
    {"COMBOSHOWLIST", Proc0<ComboShowList>},
    {"COMBOSETEDITSEL", BoolInt2<ComboSetEditSel>},
    // Check boxes
    {"CHECK", Proc0<Check>},
    {"UNCHECK", Proc0<Uncheck>},
    {"GETCHECK", Int0<GetCheck>},
    {"SETCHECK", ProcInt<SetCheck>},
    {"GETQIOBOX", Bool0<GetQioBox>},
    {"SETQIOBOX", ProcBool<SetQioBox>},
    // Edits
    {"GETNUMLINES", Int0<GetNumLines>},
    {"GETLINELENGTH", IntInt<GetLineLength>},
    {"GETSELECTION", GetSelectionB},
    {"SETSELECTION", BoolInt2<SetSelection>},
    {"GETLINEFROMPOS", IntInt<GetLineFromPos>},
    {"DELETELINE", BoolInt<DeleteLine>},
    {"DELETESELECTION", Bool0<DeleteSelection>},
    {"EDITINSERT", ProcStr<FigInsertText>},
    {"ISMODIFIED", Bool0<IsModified>},
    {"CLEARMODIFY", Proc0<ClearModify>},
    {"SETREADONLY", ProcBool<SetReadOnly>},
    {"EDITCR", Bool0<EditCR>},
    {"EDITESC", Bool0<EditEsc>},
    // Edges and keys
    {"TOPLBDOWN", Bool0<TopLBDown>},
    {"TOPLBUP", Bool0<TopLBUp>},
    {"TOPRBDOWN", Bool0<TopRBDown>},
    {"TOPRBUP", Bool0<TopRBUp>},
    {"ARRIVE", Bool0<Arrive>},
    {"DEPART", Bool0<Depart>},
    {"IS_ME", Bool0<IsMe>},
    {"DOUBLECLICK", Bool0<DoubleClick>},
    {"KEYUP", Bool0<KeyUp>},
    {"LOOSEFOCUS", Bool0<LooseFocus>},
    {"BLINKN", Bool0<BlinkN>},
    // Buttons
    {"SETBUTTON", ProcBool<SetButton>},
    {"GETBUTTON", Bool0<GetButton>},
    {"BUTTON", Bool0<Button>},
    {"EXCLUSIVE", Proc0<Exclusive>},
    {"EXCLUSIVEBUTTON", Proc0<ExclusiveButton>},
    {"BUTTONOWNER", ButtonOwnerB},
    {"TOGGLEOWNER", ToggleOwnerB},
    {"LOADBMP", ProcStr<FigLoadBitmap>},
    {"LOADBMPFROMRES", ProcStr<FigLoadBitmapFromRes>},
    // Drag and drop
    {"DRAG", ProcStr<FigDrag>},
    {"DROP", Bool0<Drop>},
    {"GETDROP", Str0<GetDropName>},
};

}  // namespace

// The span views the static table, so callers may keep it for the program's life.
std::span<const FigureBuiltinBody> FigureBuiltinBodies() { return kBodies; }
