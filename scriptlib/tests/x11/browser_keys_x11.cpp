// Keys in web pages on a real display, typed and clicked as a person does:
// a click into a page's field gives the browser the focus, the keys then
// fill the page's fields and Tab moves between them; a click on the form's
// edit takes the focus back, and the keys go to the edit, even with the
// pointer over the page. The page shows what its fields hold by its colour.
// Run under xvfb-run; exit 0 when all of it holds, 1 when not, 2 without a
// display, 77 without the browser program (no native WebKitGTK at build time).
#include <cstdio>
#include <string>

#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "platform/display/desktop.h"
#include "platform/display/x11backend.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "scriptlib/builtins/services/web_browser.h"
#include "platform/system/hostreport.h"

namespace {

// Two fields of 150 x 24 at (10, 10) and (10, 50) of the page.
constexpr const char* kPage = R"(<html><body style="margin:0;background:#808080">
<input id="a" style="position:absolute;left:10px;top:10px;width:150px;height:24px">
<input id="b" style="position:absolute;left:10px;top:50px;width:150px;height:24px">
<script>
function shown() {
  var a = document.getElementById('a').value, b = document.getElementById('b').value;
  document.title = a + '|' + b;
  var colours = {'|': '#808080', 'Kov|': '#ffff00', 'Kov|42': '#00ff00', 'Kov|427': '#0000ff'};
  document.body.style.background = colours[document.title] || '#ff0000';
}
document.getElementById('a').oninput = shown;
document.getElementById('b').oninput = shown;
</script></body></html>)";

constexpr long kEmpty = 0x808080, kFirst = 0xFFFF00, kBoth = 0x00FF00, kThird = 0x0000FF;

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
  const std::string page = dir / "fields.html";
  WriteWholeFile(page, kPage);

  auto* form = new TForm(Application);
  form->SetBounds(20, 20, 360, 280);
  form->SetText(u"Kov browser keys");
  auto* browser = new TWebBrowser(form, nullptr);
  browser->SetParent(form);
  browser->SetBounds(30, 40, 300, 150);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(30, 220, 150, 24);
  form->Show();
  // Without a window manager the desktop raises and focuses the window itself.
  const unsigned long ours = kov::DisplayBackend()->NativeWindow(form->Handle());
  if (!PumpUntil([&] {
        CurrentDesktop().Raise(ours);
        return form->Active();
      })) {
    std::fprintf(stderr, "the window never took the focus\n");
    return 1;
  }
  browser->Backend().Navigate("file://" + page);
  if (!x11probe::Open()) return 1;

  long colour = -1;
  auto pageShows = [&](long expected) {
    return PumpUntil([&] {
      x11probe::ChildWindow s;
      colour = x11probe::OnlyChild(ours, s) ? x11probe::Pixel(s.id, 250, 120) : -1;
      return colour == expected;
    }, 20);
  };
  auto editHolds = [&](const char16_t* text) { return PumpUntil([&] { return edit->Text() == text; }); };
  bool ok = true;
  auto check = [&](bool good, const char* what) {
    std::printf("%s: %s (page %06lx, edit \"%s\")\n", what, good ? "yes" : "NO", colour,
                std::string(edit->Text().begin(), edit->Text().end()).c_str());
    ok = ok && good;
  };

  check(pageShows(kEmpty), "the page is shown");
  x11probe::ClickAt(ours, 30 + 75, 220 + 12);
  check(PumpUntil([&] { return edit->Focused(); }), "a click on the edit focuses it");
  x11probe::MovePointerTo(ours, 30 + 250, 40 + 120);
  x11probe::Type("x");
  check(editHolds(u"x") && pageShows(kEmpty), "over the page, the edit's key goes to the edit");

  x11probe::ClickAt(ours, 30 + 80, 40 + 22);
  check(PumpUntil([&] { return browser->Focused(); }), "a click into the page focuses the browser");
  x11probe::MovePointerTo(ours, 250, 232);  // out of the page's way
  x11probe::Type("Kov");
  check(pageShows(kFirst), "typed into the first field");
  x11probe::Type("\t42");
  check(pageShows(kBoth), "Tab, then typed into the second field");

  // Away from the first click on the edit: the page's click is not ours to
  // see, so the same spot within the double-click time would select the text.
  x11probe::ClickAt(ours, 30 + 95, 220 + 12);
  check(PumpUntil([&] { return edit->Focused(); }), "a click on the edit focuses it");
  x11probe::Type("yz");
  check(editHolds(u"xyz") && pageShows(kBoth), "the keys go to the edit again");

  x11probe::ClickAt(ours, 30 + 150, 40 + 62);
  check(PumpUntil([&] { return browser->Focused(); }), "a click on the second field focuses the browser");
  x11probe::Type("7");
  check(pageShows(kThird), "typed at the end of the second field");

  delete browser;
  x11probe::Close();
  return ok ? 0 : 1;
}
