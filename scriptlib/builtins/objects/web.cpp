/*
 * Web browser built-ins. WEBBROWSERCREATE hands back a numeric handle, and every other body takes
 * that handle as argument 0, resolves it through BrowserOf and passes its remaining arguments to
 * the browser's backend. A handle FindWebBrowser does not know throws, so the script call is
 * aborted instead of acting on nothing. WEBGOSEARCH and WEBSEARCH are two names for the same body.
 */
#include "scriptlib/builtins/objects/web.h"

#include <stdexcept>
#include <string>

#include "scriptlib/builtins/services/web_browser.h"

namespace {

// A number no creation returned aborts the call, as the engine's own
// failures do.
TWebBrowser& BrowserOf(const BuiltinCall& call) {
  TWebBrowser* b = FindWebBrowser(static_cast<uint32_t>(call.Int(0)));
  if (!b) throw std::runtime_error("Invalid web browser handle");
  return *b;
}

void Create(BuiltinCall& call) {
  TWebBrowser* browser = CreateWebBrowser();
  // A failed creation returns 0, which the script can test. A browser's handle is cast to a signed
  // 32-bit integer.
  call.ReturnInt(browser ? static_cast<int32_t>(browser->ScriptHandle()) : 0);
}

void Navigate(BuiltinCall& call) {
  TWebBrowser& b = BrowserOf(call);
  b.Backend().Navigate(std::string(call.Str(1)));
  // The navigation is requested first. Focus then moves to the browser only when CanFocus allows
  // it.
  if (b.CanFocus()) b.SetFocus();
}

// Going back or forward past the ends does nothing.
void Back(BuiltinCall& call) { BrowserOf(call).Backend().Back(); }
void Forward(BuiltinCall& call) { BrowserOf(call).Backend().Forward(); }
void Home(BuiltinCall& call) { BrowserOf(call).Backend().Home(); }
void Search(BuiltinCall& call) { BrowserOf(call).Backend().Search(); }
void Reload(BuiltinCall& call) { BrowserOf(call).Backend().Reload(); }
void Stop(BuiltinCall& call) { BrowserOf(call).Backend().Stop(); }
// The zoom factor arrives as a script real and is narrowed to double for the backend.
void Zoom(BuiltinCall& call) { BrowserOf(call).Backend().Zoom(static_cast<double>(call.Real(1))); }
void ScrollBy(BuiltinCall& call) { BrowserOf(call).Backend().ScrollBy(call.Int(1), call.Int(2)); }

const FigureBuiltinBody kBodies[] = {
    {"WEBBROWSERCREATE", Create}, {"WEBNAVIGATE", Navigate}, {"WEBGOBACK", Back},
    {"WEBGOFORWARD", Forward},    {"WEBGOHOME", Home},       {"WEBGOSEARCH", Search},
    {"WEBSEARCH", Search},        {"WEBREFRESH", Reload},    {"WEBSTOP", Stop},
    {"WEBZOOM", Zoom},            {"WEBSCROLLBY", ScrollBy},
};

}  // namespace

std::span<const FigureBuiltinBody> WebBuiltinBodies() { return kBodies; }
