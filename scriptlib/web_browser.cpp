/*
 * Gives screen programs a web browser control. A creation built-in places a TWebBrowser where the
 * current figure is and returns its handle; every other built-in looks the browser up by the
 * handle in argument 0 and forwards to its backend. Each browser adds itself to a shared handle
 * table when constructed and removes itself when destroyed, also clearing the last-created pointer
 * if it points to that browser. A backend comes from the caller, else from the installed factory,
 * else the in-memory ModelWebBackend, which keeps a history list with a current index, a zoom
 * factor and a scroll offset.
 */
#include "scriptlib/web_browser.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "objects/common/objectcontrol.h"
#include "runtime/figureapi.h"
#include "runtime/screenapi_screens.h"
#include "scriptlib/handle_kinds.h"

namespace {

// Process-wide state shared by the built-ins and every TWebBrowser; last is the most recently
// created browser, or null once that browser is destroyed.
struct Browsers {
  kov::HandleTable<TWebBrowser> table{kWebBrowserHandles};
  TWebBrowser* last = nullptr;
  WebBackendFactory factory;
};

// A function-local static, so it exists before the first browser constructor reads it.
Browsers& State() {
  static Browsers b;
  return b;
}

// A number no creation returned aborts the call, as the engine's own
// failures do.
TWebBrowser& BrowserOf(const BuiltinCall& call) {
  TWebBrowser* b = FindWebBrowser(static_cast<uint32_t>(call.Int(0)));
  if (!b) throw std::runtime_error("Invalid web browser handle");
  return *b;
}

void Create(BuiltinCall& call) {
  // With no current figure there is nowhere to put a control, so the script gets 0.
  if (!CurrentFigure) return call.ReturnInt(0);
  // The browser belongs to the current form if one is set, otherwise to the owner of the current
  // figure.
  TComponent* owner = CurrentForm ? static_cast<TComponent*>(CurrentForm) : CurrentFigure->Owner();
  // Passing no backend lets the constructor choose the factory's backend or the model one.
  auto* browser = new TWebBrowser(owner, nullptr);
  ReplaceCurrentPlaceholder(browser);
  State().last = browser;
  call.ReturnInt(static_cast<int32_t>(browser->ScriptHandle()));
}

void Navigate(BuiltinCall& call) {
  TWebBrowser& b = BrowserOf(call);
  b.Backend().Navigate(std::string(call.Str(1)));
  // Focus moves to the browser only when it can take it.
  if (b.CanFocus()) b.SetFocus();
}

// Going back or forward past the ends does nothing.
void Back(BuiltinCall& call) { BrowserOf(call).Backend().Back(); }
void Forward(BuiltinCall& call) { BrowserOf(call).Backend().Forward(); }
void Home(BuiltinCall& call) { BrowserOf(call).Backend().Home(); }
void Search(BuiltinCall& call) { BrowserOf(call).Backend().Search(); }
void Reload(BuiltinCall& call) { BrowserOf(call).Backend().Reload(); }
void Stop(BuiltinCall& call) { BrowserOf(call).Backend().Stop(); }
void Zoom(BuiltinCall& call) { BrowserOf(call).Backend().Zoom(static_cast<double>(call.Real(1))); }
void ScrollBy(BuiltinCall& call) { BrowserOf(call).Backend().ScrollBy(call.Int(1), call.Int(2)); }

// The script names the built-ins answer to; WEBGOSEARCH and WEBSEARCH both run Search.
const FigureBuiltinBody kBodies[] = {
    {"WEBBROWSERCREATE", Create}, {"WEBNAVIGATE", Navigate}, {"WEBGOBACK", Back},
    {"WEBGOFORWARD", Forward},    {"WEBGOHOME", Home},       {"WEBGOSEARCH", Search},
    {"WEBSEARCH", Search},        {"WEBREFRESH", Reload},    {"WEBSTOP", Stop},
    {"WEBZOOM", Zoom},            {"WEBSCROLLBY", ScrollBy},
};

}  // namespace

void ModelWebBackend::Navigate(const std::string& url) {
  if (url.empty()) throw std::runtime_error("Navigation to an empty address");
  // Dropping the entries after the current one discards the forward history: with history A,B,C at
  // index 0, navigating to D leaves A,D at index 1. At index -1 the resize empties the list.
  history_.resize(static_cast<size_t>(index_ + 1));
  history_.push_back(url);
  Show(index_ + 1);
}

bool ModelWebBackend::Back() {
  // Index 0 is the first page, so there is nothing before it; false reports that nothing changed.
  if (index_ <= 0) return false;
  Show(index_ - 1);
  return true;
}

bool ModelWebBackend::Forward() {
  if (index_ + 1 >= static_cast<int>(history_.size())) return false;
  Show(index_ + 1);
  return true;
}

void ModelWebBackend::Reload() {
  if (index_ < 0) throw std::runtime_error("No page to reload");
  Show(index_);
}

void ModelWebBackend::Zoom(double factor) {
  if (!std::isfinite(factor) || factor <= 0) throw std::runtime_error("Invalid zoom factor");
  zoom_ = factor;
}

void ModelWebBackend::ScrollBy(int32_t dx, int32_t dy) {
  // A page does not scroll above or left of its top corner.
  scrollX_ = std::max(0, scrollX_ + dx);
  scrollY_ = std::max(0, scrollY_ + dy);
}

// Every page change, a reload included, scrolls back to the top corner, counts one more load and
// marks the page as loading.
void ModelWebBackend::Show(int index) {
  index_ = index;
  scrollX_ = scrollY_ = 0;
  ++loads_;
  loading_ = true;
}

TWebBrowser::TWebBrowser(TComponent* owner, std::unique_ptr<WebBackend> backend) : TWinControl(owner) {
  // The factory receives the browser before its handle exists; if it returns null, the model
  // backend is used.
  if (!backend && State().factory) backend = State().factory(*this);
  backend_ = backend ? std::move(backend) : std::make_unique<ModelWebBackend>();
  scriptHandle_ = State().table.Add(this);
}

TWebBrowser::~TWebBrowser() {
  // After removal, FindWebBrowser no longer returns this browser.
  State().table.Remove(scriptHandle_);
  if (State().last == this) State().last = nullptr;
}

void SetWebBackendFactory(WebBackendFactory factory) { State().factory = std::move(factory); }

TWebBrowser* FindWebBrowser(uint32_t handle) { return State().table.Get(handle); }
TWebBrowser* LastWebBrowser() { return State().last; }

std::span<const FigureBuiltinBody> WebBuiltinBodies() { return kBodies; }
