/*
 * Keeps every script's web browser control in a shared handle table and gives each an engine from
 * a replaceable factory. On the display the engine runs an external browser program as a child
 * process and trades one text line for one answer line over a socket channel; otherwise a model
 * keeps history, zoom and scroll in memory. The control passes its moves, resizes, visibility and
 * focus to the engine so the program's embedded window follows the figure. The program starts at
 * the first command; once it has failed, its commands throw, and Back and Forward answer false.
 */
#include "scriptlib/builtins/services/web_browser.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "objects/common/objectcontrol.h"
#include "platform/system/encoding.h"
#include "platform/events/messages.h"
#include "platform/system/process.h"
#include "platform/controls/forms.h"
#include "platform/display/x11backend.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "scriptlib/builtins/services/browser_protocol.h"
#include "scriptlib/core/handle_kinds.h"
#include "platform/system/hostreport.h"

namespace {

// On the display, the browser program when there is one.
std::unique_ptr<WebBackend> DisplayEngine(TWebBrowser& browser) {
  // With no display backend this factory gives null, and the constructor then falls back to the
  // model.
  if (!kov::DisplayBackend()) return nullptr;
  const std::string program = WebBrowserProgram();
  if (program.empty()) {
    // Static, so the host hears of the missing program once per process rather than once per
    // browser.
    static bool told = false;
    if (!told) ReportToHost("no browser program: web browsers show no pages");
    told = true;
    return nullptr;
  }
  return MakeProgramWebBackend(browser, program);
}

// Shared by all browsers: their script handles, the last one created, and the engine factory that
// SetWebBackendFactory replaces.
struct Browsers {
  kov::HandleTable<TWebBrowser> table{kWebBrowserHandles};
  TWebBrowser* last = nullptr;
  WebBackendFactory factory = DisplayEngine;
};

Browsers& State() {
  static Browsers b;
  return b;
}

// The display's engine: the browser program in a child window of the
// figure's top-level window, at the figure's place. The program starts with
// the first command, once the figure has its place on a form.
class ProgramWebBackend : public WebBackend {
 public:
  // The program ends by itself at "quit"; one that hangs is killed.
  static constexpr int kStartMs = 20000, kAnswerMs = 10000, kQuitMs = 2000;

  ProgramWebBackend(TWebBrowser& browser, std::string program) : browser_(browser), program_(std::move(program)) {}
  // A backend never started has pid 0 and surface 0, so both steps then do nothing.
  ~ProgramWebBackend() override {
    End();
    if (X11Backend* d = kov::DisplayBackend(); d && surface_) d->DestroyVideoSurface(surface_);
  }

  void Navigate(const std::string& url) override {
    if (url.empty()) throw std::runtime_error("Navigation to an empty address");
    Command({"navigate", AnsiToUtf8(url)});  // script texts are Windows-1252, WebKit's UTF-8
  }
  // Going nowhere, or a program that failed, only answers false.
  bool Back() override { return Go("back"); }
  bool Forward() override { return Go("forward"); }
  // WebKit knows no home or search page of its own: the settings name them.
  void Home() override { Navigate(WebHomePage()); }
  void Search() override { Navigate(WebSearchPage()); }
  void Reload() override { Command({"reload"}); }
  void Stop() override { Command({"stop"}); }
  void Zoom(double factor) override {
    if (!std::isfinite(factor) || factor <= 0) throw std::runtime_error("Invalid zoom factor");
    char text[32];
    // to_chars writes the shortest form that reads back exactly, e.g. 1.25 becomes "1.25"; 32
    // bytes hold any such double.
    const auto r = std::to_chars(text, text + sizeof text, factor);  // no locale's decimal comma
    Command({"zoom", std::string(text, r.ptr)});
  }
  void ScrollBy(int32_t dx, int32_t dy) override { Command({"scroll", std::to_string(dx), std::to_string(dy)}); }
  void Placed() override {
    // Before the start there is nothing to place, since Start places the window itself; a failed
    // program has no window to move.
    if (!started_ || failed_) return;
    try {
      Place();
    } catch (const std::exception&) {
      // The next command reports it.
    }
  }
  void Focused(bool focused) override {
    if (X11Backend* d = kov::DisplayBackend(); d && surface_) d->FocusEmbedded(surface_, focused);
  }

 private:
  // The figure's rectangle in its top-level window's client area; empty
  // while it is not showing.
  TRect Where() const {
    TWinControl* top = FindControl(kov::TopLevelWindow(browser_.Handle()));
    if (!top || !browser_.Showing()) return TRect{};
    // Example: the browser's client corner at screen (300,200), the top window's client origin at
    // (100,50) and a 640x480 browser give the rectangle (200,150)-(840,630).
    const TPoint at = browser_.ClientToScreen(TPoint{0, 0});
    const TPoint origin = top->ClientOrigin();
    return TRect{at.x - origin.x, at.y - origin.y, at.x - origin.x + browser_.Width(),
                 at.y - origin.y + browser_.Height()};
  }
  void Place() {
    const TRect r = Where();
    if (X11Backend* d = kov::DisplayBackend(); d && surface_) d->PlaceVideoSurface(surface_, r);
    // A hidden browser's empty rectangle sends no size, so the program keeps its last one; an
    // unchanged size is not sent again.
    if (r.Width() > 0 && r.Height() > 0 && (r.Width() != size_.cx || r.Height() != size_.cy)) {
      size_ = TSize{r.Width(), r.Height()};
      Command({"size", std::to_string(size_.cx), std::to_string(size_.cy)});
    }
  }

  // If the embedder cannot be made, started_ stays false and the next command tries the whole
  // start again.
  void Start() {
    if (X11Backend* d = kov::DisplayBackend()) {
      surface_ = d->CreateEmbedder(kov::TopLevelWindow(browser_.Handle()), browser_.Handle());
      // Its form may get its window later: the next command tries again.
      if (!surface_) throw std::runtime_error("The web browser has no window on the display");
    }
    started_ = true;
    // Any throw below leaves failed_ set, so a program that did not come up is never retried.
    failed_ = true;  // until it says it is ready
    const TRect r = Where();
    // The program always gets a positive size: hidden or not yet laid out, it starts at 1x1.
    size_ = TSize{std::max(1, r.Width()), std::max(1, r.Height())};
    if (X11Backend* d = kov::DisplayBackend(); d && surface_) d->PlaceVideoSurface(surface_, r);
    if (!StartProgramWithChannel(program_, {std::to_string(surface_), std::to_string(size_.cx), std::to_string(size_.cy)},
                                 pid_, channel_))
      throw std::runtime_error("The browser program cannot be started");
    Answer(kStartMs, "ready");
    failed_ = false;
    if (browser_.Focused()) Focused(true);
  }

  // The program answers "no" when there is no page to go to.
  bool Go(const char* verb) {
    try {
      return Command({verb}) != "no";
    } catch (const std::exception&) {
      return false;
    }
  }

  // The answer's first field; an error answer throws its text.
  std::string Command(const std::vector<std::string>& fields) {
    // Start may throw; the command is then not sent.
    if (!started_) Start();
    if (failed_) throw std::runtime_error("The browser program has ended");
    const std::string line = browserproto::Line(fields);
    // send may take only part of the line; MSG_NOSIGNAL makes a closed channel an error return
    // rather than SIGPIPE.
    for (size_t sent = 0; sent < line.size();) {
      const ssize_t n = send(channel_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) Fail("The browser program has ended");
      sent += static_cast<size_t>(n);
    }
    return Answer(kAnswerMs, nullptr);
  }

  // Reads until a whole line is buffered; bytes after its newline stay in input_ for the next
  // answer. The timeout applies to each wait for data, not to the whole answer.
  std::string Answer(int timeoutMs, const char* expected) {
    size_t nl;
    while ((nl = input_.find('\n')) == std::string::npos) {
      pollfd p{channel_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) Fail("The browser program does not answer");
      char buf[512];
      const ssize_t n = recv(channel_, buf, sizeof buf, 0);
      if (n <= 0) Fail("The browser program has ended");
      input_.append(buf, static_cast<size_t>(n));
    }
    std::vector<std::string> f;
    const bool ok = browserproto::Split(std::string_view(input_).substr(0, nl), f);
    input_.erase(0, nl + 1);
    // During the start (expected set) an error answer marks the program failed; for a command it
    // only throws, and the program goes on.
    if (ok && f[0] == "error" && f.size() == 2) {
      if (expected) Fail(f[1]);  // it could not start
      throw std::runtime_error(f[1]);
    }
    // A start must answer exactly the expected word; a command only "ok" or "no".
    if (!ok || (expected && f[0] != expected) || (!expected && f[0] != "ok" && f[0] != "no"))
      Fail("The browser program gave a wrong answer");
    return f[0];
  }

  [[noreturn]] void Fail(const std::string& error) {
    failed_ = true;
    throw std::runtime_error(error);
  }

  // Closes the write side after "quit" and drains what the program still writes, so its writes
  // cannot block; it gets kQuitMs before SIGKILL.
  void End() {
    if (pid_ <= 0) return;
    send(channel_, "quit\n", 5, MSG_NOSIGNAL);
    shutdown(channel_, SHUT_WR);
    int status = 0;
    pid_t done = 0;
    // Each round waits about 20 ms, so waited approximates milliseconds: 100 rounds for kQuitMs.
    for (int waited = 0; (done = waitpid(pid_, &status, WNOHANG)) == 0 && waited < kQuitMs; waited += 20) {
      pollfd p{channel_, POLLIN, 0};
      poll(&p, 1, 20);  // the wait between looks; what arrives is thrown away
      char buf[256];
      if (p.revents & POLLIN) (void)!recv(channel_, buf, sizeof buf, MSG_DONTWAIT);
    }
    if (done == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    close(channel_);
    pid_ = 0;
  }

  TWebBrowser& browser_;
  const std::string program_;
  unsigned long surface_ = 0;
  TSize size_;
  int pid_ = 0, channel_ = -1;
  bool started_ = false, failed_ = false;
  std::string input_;
};

std::string PageSetting(const char* name) {
  const char* set = std::getenv(name);
  // Unset and empty both give "about:blank".
  return set && *set ? std::string(set) : std::string("about:blank");
}

bool IsProgram(const std::string& path) {
  struct stat st;
  // Only an existing regular file that this process may execute counts.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string WebHomePage() { return PageSetting("KOV_BROWSER_HOME"); }
std::string WebSearchPage() { return PageSetting("KOV_BROWSER_SEARCH"); }

std::string WebBrowserProgram() {
  // A set $KOV_BROWSER that is not a program gives "", without falling back to the search below.
  if (const char* set = std::getenv("KOV_BROWSER"); set && *set) return IsProgram(set) ? set : std::string();
  std::string found;
  if (FindProgram("kovbrowser", found)) return found;
#ifdef KOV_BUILT_BROWSER
  if (IsProgram(KOV_BUILT_BROWSER)) return KOV_BUILT_BROWSER;
#endif
  return {};
}

std::unique_ptr<WebBackend> MakeProgramWebBackend(TWebBrowser& browser, const std::string& program) {
  return std::make_unique<ProgramWebBackend>(browser, program);
}

void ModelWebBackend::Navigate(const std::string& url) {
  if (url.empty()) throw std::runtime_error("Navigation to an empty address");
  // Drops any forward history: with [a,b,c] at index 1, navigating to d leaves [a,b,d] at index 2.
  history_.resize(static_cast<size_t>(index_ + 1));
  history_.push_back(url);
  Show(index_ + 1);
}

bool ModelWebBackend::Back() {
  if (index_ <= 0) return false;
  Show(index_ - 1);
  return true;
}

bool ModelWebBackend::Forward() {
  // index_ starts at -1, so before any page Back and Forward both answer false.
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

// Every show, including a reload or a step back, counts a load, scrolls to the top corner and
// stays loading until Stop.
void ModelWebBackend::Show(int index) {
  index_ = index;
  scrollX_ = scrollY_ = 0;
  ++loads_;
  loading_ = true;
}

TWebBrowser::TWebBrowser(TComponent* owner, std::unique_ptr<WebBackend> backend) : TWinControl(owner) {
  // An engine passed in wins; otherwise the factory's; a null factory or a null result gives the
  // model.
  if (!backend && State().factory) backend = State().factory(*this);
  backend_ = backend ? std::move(backend) : std::make_unique<ModelWebBackend>();
  // The handle lives as long as the control: the destructor removes it and clears LastWebBrowser
  // if it points here.
  scriptHandle_ = State().table.Add(this);
}

TWebBrowser::~TWebBrowser() {
  State().table.Remove(scriptHandle_);
  if (State().last == this) State().last = nullptr;
}

void TWebBrowser::SetParent(TWinControl* p) {
  TWinControl::SetParent(p);
  if (backend_) backend_->Placed();
}

void TWebBrowser::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  if (backend_) backend_->Placed();
}

void TWebBrowser::SetVisible(bool v) {
  TWinControl::SetVisible(v);
  if (backend_) backend_->Placed();
}

void TWebBrowser::WMSetFocus(TMessage& m) {
  TWinControl::WMSetFocus(m);
  if (backend_) backend_->Focused(true);
}

void TWebBrowser::WMKillFocus(TMessage& m) {
  if (backend_) backend_->Focused(false);
  TWinControl::WMKillFocus(m);
}

void TWebBrowser::WndProc(TMessage& m) {
  // WParam 0 is a click in the page; 1 moves the focus to the next control, and any other value to
  // the previous one.
  if (m.Msg != CM_EMBEDFOCUS) return TWinControl::WndProc(m);
  // The page was clicked, or tabbed out of at its first or last field.
  if (m.WParam == 0) {
    if (!Focused() && CanFocus()) SetFocus();
  } else if (TCustomForm* form = GetParentForm(this)) {
    form->SelectNext(this, m.WParam == 1, true);
  }
}

void SetWebBackendFactory(WebBackendFactory factory) { State().factory = std::move(factory); }

TWebBrowser* FindWebBrowser(uint32_t handle) { return State().table.Get(handle); }
TWebBrowser* LastWebBrowser() { return State().last; }

TWebBrowser* CreateWebBrowser() {
  if (!CurrentFigure) return nullptr;
  // The current form owns the browser when there is one, else the figure's owner.
  TComponent* owner = CurrentForm ? static_cast<TComponent*>(CurrentForm) : CurrentFigure->Owner();
  auto* browser = new TWebBrowser(owner, nullptr);
  // The browser takes the current placeholder figure's place before it becomes the last browser.
  ReplaceCurrentPlaceholder(browser);
  State().last = browser;
  return browser;
}
