// Web pages on a real display: the browser program must show a local page
// inside the browser figure's rectangle on our window, in a child window of
// that window, follow the figure when it moves, and zoom the page. Run under xvfb-run; exit
// 0 when it does, 1 when not, 2 without a display, 77 without the browser
// program (no native WebKitGTK at build time).
#include <cstdio>
#include <string>

#include "platform/controls/forms.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "platform/display/x11backend.h"
#include "scriptlib/builtins/services/web_browser.h"
#include "platform/system/hostreport.h"

namespace {

constexpr long kPageColour = 0x20C040;
constexpr long kBoxColour = 0xFFFFFF;  // a 40 x 40 box in the page's top left corner

// The surface sits at r in our window and shows the page's colour in its middle.
bool ShowsPageAt(unsigned long ours, const TRect& r) {
  x11probe::ChildWindow s;
  long middle = -1;
  // WebKit starts its page processes at the first page: give it time.
  const bool shown = PumpUntil([&] {
    if (!x11probe::OnlyChild(ours, s) || s.x != r.Left || s.y != r.Top ||
        s.width != static_cast<unsigned>(r.Width()) || s.height != static_cast<unsigned>(r.Height()))
      return false;
    middle = x11probe::Pixel(s.id, r.Width() / 2, r.Height() / 2);
    return middle == kPageColour && x11probe::Pixel(s.id, r.Width() - 2, r.Height() - 2) == kPageColour;
  }, 20);
  std::printf("surface at (%d, %d) %u x %u, middle %06lx\n", s.x, s.y, s.width, s.height, middle);
  return shown;
}

}  // namespace

int main() {
  SetHostReportSink(PrintReportOnStandardError);
  if (!kov::InstallDisplayBackend()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  if (WebBrowserProgram().empty()) {
    std::fprintf(stderr, "no browser program\n");
    return 77;
  }
  TempDir dir;
  // A name that a shell would split and expand.
  const std::string page = dir / "a page; $(x) 'q'.html";
  WriteWholeFile(page,
                 "<html><body style=\"margin:0;background:#20c040\">"
                 "<div style=\"width:40px;height:40px;background:#fff\"></div></body></html>");
  std::string url = "file://";
  for (char c : page) url += c == ' ' ? std::string("%20") : std::string(1, c);

  auto* form = new TForm(Application);
  form->SetBounds(20, 20, 320, 240);
  form->SetText(u"Kov browser");
  auto* browser = new TWebBrowser(form, nullptr);
  browser->SetParent(form);
  browser->SetBounds(30, 40, 200, 120);
  form->Show();
  PumpUntil([] { return true; });
  if (!x11probe::Open()) return 1;
  const unsigned before = x11probe::ViewableTopLevelCount();

  browser->Backend().Navigate(url);
  const unsigned long ours = kov::DisplayBackend()->NativeWindow(form->Handle());
  const bool shown = ShowsPageAt(ours, TRect{30, 40, 230, 160});
  browser->SetBounds(60, 50, 120, 90);
  const bool followed = shown && ShowsPageAt(ours, TRect{60, 50, 180, 140});
  // Twice the size: the box reaches the middle, (60, 45).
  browser->Backend().Zoom(2);
  x11probe::ChildWindow s;
  const bool zoomed = followed && PumpUntil([&] {
    return x11probe::OnlyChild(ours, s) && x11probe::Pixel(s.id, 60, 45) == kBoxColour;
  });
  std::printf("zoomed: %s\n", zoomed ? "yes" : "no");
  const bool noOwnWindow = x11probe::ViewableTopLevelCount() == before;
  std::printf("shown top-level windows %u -> %u\n", before, x11probe::ViewableTopLevelCount());

  delete browser;
  x11probe::Close();
  return shown && followed && zoomed && noOwnWindow ? 0 : 1;
}
