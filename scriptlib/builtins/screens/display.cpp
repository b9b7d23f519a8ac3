// The bodies of the built-in routines that show screens, start programs and
// act on the current screen's window: each decodes its arguments and calls
// the screen operation.
#include "scriptlib/builtins/screens/display.h"

#include "platform/controls/controls.h"
#include "runtime/api/screenapiscreens.h"
#include "scriptlib/builtins/program/alarm_history.h"
#include "scriptlib/core/body_decoders.h"

namespace {

using namespace body;

// The screen name and the integer in the second argument go to DisplayScreenEx.
void DisplayExB(BuiltinCall& call) { DisplayScreenEx(call.Str(0), call.Int(1)); }
void GetCaptionB(BuiltinCall& call) { call.ReturnString(ScreenGetCaption()); }
// The result is true whenever FigSetHint returns nonzero.
void WinMessB(BuiltinCall& call) { call.ReturnBool(FigSetHint(call.Str(0)) != 0); }
void SetLanguageB(BuiltinCall& call) {
  // Alarm control texts are translated again only when ApplyLanguage returns nonzero, so a
  // language that is not applied leaves them as they were.
  if (ApplyLanguage(call.Int(0)) != 0) RefreshAlarmTexts();
}

// Rows whose operation fits a body_decoders template use one, such as Proc0, ProcStr or ProcBool,
// to read the arguments and call the screen operation. The functions above cover the calls that
// pass a second argument or adapt a result.
const FigureBuiltinBody kBodies[] = {
    {"DISPLAY", ProcStr<DisplayScreen>},
    {"DISPLAYEX", DisplayExB},
    {"DISPLAYMODAL", ProcStr<DisplayScreenModal>},
    {"EXECUTE", ProcStr<ExecuteProgram>},
    {"MODALEXECUTE", ProcStr<ExecuteProgramModal>},
    {"CLOSEAPPLI", Proc0<CloseAppli>},
    {"SETCAPTION", ProcStr<ScreenSetCaption>},
    {"GETCAPTION", GetCaptionB},
    {"WINMESS", WinMessB},
    {"SETLANGUAGE", SetLanguageB},
    {"ENABLEREFRESH", ProcBool<EnableRefresh>},
    {"CURSORWAIT", Proc0<CursorWait>},
    {"CURSORNORMAL", Proc0<CursorNormal>},
    {"NORMALIZETOPMOSTS", Proc0<NormalizeTopMosts>},
    {"RESTORETOPMOSTS", Proc0<RestoreTopMosts>},
    {"ALLICONIC", Proc0<AllIconic>},
    {"VALIDXSCROLL", ProcBool<ValidXScroll>},
    {"VALIDYSCROLL", ProcBool<ValidYScroll>},
};

}  // namespace

// The span views the static table, which lives for the whole program.
std::span<const FigureBuiltinBody> ScreenBuiltinBodies() { return kBodies; }
