// Key sending on a real display: a window of ours takes the keyboard focus,
// SENDKEYS sends through XTest and waits for each key, and the characters
// must reach the window's key handler. Then another program's window (a
// plain X client of this test) must receive the navigation keys as
// themselves, with NumLock off and on. Run under xvfb-run; exit 0 when all
// arrived, 1 when not, 2 without a display.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/display/desktop.h"
#include "platform/controls/forms.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/display/x11backend.h"
#include "scriptlib/builtins/system/processes.h"
#include "platform/system/hostreport.h"
#include "scriptlib/tests/x11/other_window.h"

namespace {

bool NavigationKeysArriveAsThemselves() {
  OtherWindow other;
  if (!other.Focus()) {
    std::fprintf(stderr, "the other window never took the focus\n");
    return false;
  }
  const std::vector<std::string> want = {"Left", "Right", "Up",   "Down",   "Home",
                                         "End",  "Prior", "Next", "Insert", "Delete"};
  bool ok = true;
  for (bool numLock : {false, true}) {
    other.SetNumLock(numLock);
    SendKeyString("{LEFT}{RIGHT}{UP}{DOWN}{HOME}{END}{PGUP}{PGDN}{INS}{DEL}", false);
    const std::vector<std::string> got = other.Presses(want.size());
    std::printf("NumLock %s:", numLock ? "on" : "off");
    for (const std::string& k : got) std::printf(" %s", k.c_str());
    std::printf("\n");
    ok = ok && got == want;
  }
  other.SetNumLock(false);
  return ok;
}

}  // namespace

int main() {
  SetHostReportSink(PrintReportOnStandardError);
  if (!kov::InstallDisplayBackend()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  std::u16string typed;
  auto* form = new TForm(Application);
  form->SetBounds(20, 20, 200, 120);
  form->SetText(u"Kov key target");
  form->KeyPreview = true;
  form->OnKeyPress = [&](TObject*, char16_t& key) { typed += key; };
  form->Show();

  // Without a window manager the desktop raises and focuses the window itself.
  const unsigned long w = kov::DisplayBackend()->NativeWindow(form->Handle());
  const bool focused = PumpUntil([&] {
    CurrentDesktop().Raise(w);
    return form->Active();
  });
  if (!focused) {
    std::fprintf(stderr, "the window never took the focus\n");
    return 1;
  }

  const bool sent = SendKeyString("ab+c~", true);
  PumpUntil([&] { return typed.size() >= 4; });
  std::string seen;
  for (char16_t c : typed) seen += c == '\r' ? std::string("<CR>") : std::string(1, static_cast<char>(c));
  std::printf("typed: %s\n", seen.c_str());
  if (!sent || typed != u"abC\r") return 1;
  return NavigationKeysArriveAsThemselves() ? 0 : 1;
}
