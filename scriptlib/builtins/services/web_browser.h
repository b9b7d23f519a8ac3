// The web browsers that scripts put on their screens in place of a
// placeholder figure. A browser control draws nothing itself: a backend
// shows the pages. Headless, the model backend keeps the history, zoom and
// scroll as a page would. On the display, the browser program (kovbrowser,
// built natively on WebKitGTK) shows them in a child window of the figure's
// window, which embeds the program's window (XEmbed) so that the keys reach
// the page while the browser has the focus; another engine plugs in through
// SetWebBackendFactory.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "scriptlib/core/builtin_call.h"

// What a browser's engine does. Failures throw with the error text; Back
// and Forward answer false when there is no page to go to.
class WebBackend {
 public:
  virtual ~WebBackend() = default;
  virtual void Navigate(const std::string& url) = 0;
  virtual bool Back() = 0;
  virtual bool Forward() = 0;
  virtual void Home() = 0;
  virtual void Search() = 0;
  virtual void Reload() = 0;
  virtual void Stop() = 0;
  virtual void Zoom(double factor) = 0;
  virtual void ScrollBy(int32_t dx, int32_t dy) = 0;
  // The browser's figure moved, was resized, shown or hidden.
  virtual void Placed() {}
  // The browser's figure took or lost the keyboard focus.
  virtual void Focused(bool) {}
};

// The engine without a display: pages are their addresses.
class ModelWebBackend : public WebBackend {
 public:
  static constexpr const char* kHomePage = "about:home";
  static constexpr const char* kSearchPage = "about:search";

  void Navigate(const std::string& url) override;
  bool Back() override;
  bool Forward() override;
  void Home() override { Navigate(kHomePage); }
  void Search() override { Navigate(kSearchPage); }
  void Reload() override;
  void Stop() override { loading_ = false; }
  void Zoom(double factor) override;
  void ScrollBy(int32_t dx, int32_t dy) override;

  // The page shown ("" before the first), and how it is shown.
  std::string Url() const { return index_ < 0 ? std::string() : history_[index_]; }
  const std::vector<std::string>& History() const { return history_; }
  double ZoomFactor() const { return zoom_; }
  int32_t ScrollX() const { return scrollX_; }
  int32_t ScrollY() const { return scrollY_; }
  int32_t Loads() const { return loads_; }
  bool Loading() const { return loading_; }

 private:
  void Show(int index);
  std::vector<std::string> history_;
  int index_ = -1;
  double zoom_ = 1;
  int32_t scrollX_ = 0, scrollY_ = 0;
  int32_t loads_ = 0;
  bool loading_ = false;
};

class TWebBrowser : public TWinControl {
 public:
  TWebBrowser(TComponent* owner, std::unique_ptr<WebBackend> backend);
  ~TWebBrowser() override;
  WebBackend& Backend() const { return *backend_; }
  void SetParent(TWinControl* p) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool v) override;
  // The script's handle of this browser.
  uint32_t ScriptHandle() const { return scriptHandle_; }
  void WndProc(TMessage& m) override;

 protected:
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;

 private:
  std::unique_ptr<WebBackend> backend_;
  uint32_t scriptHandle_ = 0;
};

// Makes the engine of each new browser (null: the model). By default, while
// the display backend is in use and the browser program is found, the
// program's engine; else the model.
using WebBackendFactory = std::function<std::unique_ptr<WebBackend>(TWebBrowser&)>;
void SetWebBackendFactory(WebBackendFactory factory);

// The pages of the browser program's "home" and "search": $KOV_BROWSER_HOME
// and $KOV_BROWSER_SEARCH, "about:blank" when unset or empty.
std::string WebHomePage();
std::string WebSearchPage();

// The browser program's host path: $KOV_BROWSER when set, else "kovbrowser"
// beside this program or in PATH, else the build's own; "" when none is
// there (then the model answers on the display too).
std::string WebBrowserProgram();
// The engine that drives program (a host path), started at the first command.
// Its commands fail with an error text once the program has ended.
std::unique_ptr<WebBackend> MakeProgramWebBackend(TWebBrowser& browser, const std::string& program);

// The browser a script handle stands for; null for any other number.
TWebBrowser* FindWebBrowser(uint32_t handle);
// The last browser created, while it lives.
TWebBrowser* LastWebBrowser();

// A browser in the current figure's place, owned by the current form (else
// by the figure's owner), and then the last one; null without a current figure.
TWebBrowser* CreateWebBrowser();
