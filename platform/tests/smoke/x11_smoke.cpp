// A form with one button on the display, for the display smoke test: it
// reports on stdout what reached it ("clicked", "char <code>", "menu <item>",
// "answer <button>", "bounds <left top width height>" on "b"), opens a
// message box on "m", keeps only its top half on
// "s", has a popup menu on the right button and closes on Escape or when the
// window manager asks. Exit 2 when there is no display.
#include <cstdio>

#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"
#include "platform/x11backend.h"

namespace {

class TSmokeButton : public TButton {
 public:
  explicit TSmokeButton(TComponent* owner) : TButton(owner) {}
  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    c->Brush.Color = clBtnFace;
    c->Pen.Color = clBlack;
    c->Rectangle(0, 0, Width(), Height());
    c->Brush.Style = bsClear;
    c->Font.Color = clBtnText;
    TRect r{0, 0, Width(), Height()};
    c->DrawText(Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
};

class TSmokeForm : public TForm {
 public:
  explicit TSmokeForm(TComponent* owner) : TForm(owner) {
    SetBounds(40, 40, 320, 200);
    SetText(u"Kov display smoke");
    Color = clTeal;
    KeyPreview = true;
    auto* b = new TSmokeButton(this);
    b->SetParent(this);
    b->SetBounds(20, 20, 120, 40);
    b->SetText(u"Press me");
    b->OnClick = [this](TObject*) {
      std::printf("clicked\n");
      std::fflush(stdout);
      SetText(u"Kov display smoke clicked \u2713");
    };
    OnKeyPress = [this](TObject*, char16_t& key) {
      std::printf("char %d\n", static_cast<int>(key));
      std::fflush(stdout);
      if (key == 0x1B) Close();
      if (key == u'b') {
        std::printf("bounds %d %d %d %d\n", Left(), Top(), Width(), Height());
        std::fflush(stdout);
      }
      if (key == u's') kov::SetWindowRegion(Handle(), {TRect{0, 0, 320, 100}});
      if (key == u'm') {
        const int answer = MessageBox(Handle(), "Go on?", "Kov smoke question", MB_OKCANCEL | MB_ICONQUESTION);
        std::printf("answer %d\n", answer);
        std::fflush(stdout);
      }
    };
    auto* menu = new TPopupMenu(this);
    menu->SetName("KovSmokeMenu");
    for (const char16_t* caption : {u"Open", u"Close"}) {
      auto* item = new TMenuItem(menu);
      item->Caption = caption;
      item->OnClick = [caption](TObject*) {
        std::printf("menu %s\n", caption[0] == u'O' ? "Open" : "Close");
        std::fflush(stdout);
      };
      menu->Items()->Add(item);
    }
    PopupMenu = menu;
  }
  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    c->Brush.Color = clYellow;
    c->Pen.Color = clNavy;
    c->Ellipse(200, 100, 300, 180);
  }
};

}  // namespace

int main() {
  if (!kov::InstallDisplayBackend()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  TSmokeForm* form = nullptr;
  Application->CreateForm(form);
  Application->Run();
  std::printf("closed\n");
  return 0;
}
