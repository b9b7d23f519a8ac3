// A form with a button (with a hint) and a combo box on the display, for the
// display smoke test: it reports on stdout what reached it ("clicked", "char <code>",
// "menu <item>", "answer <button>", "bounds <left top width height>" on "b",
// "combo <index> <text>"), opens a message box on "m", the colour dialog on
// "c" ("colour <RRGGBB as a TColor in hex>" or "colour cancel"), the folder
// dialog on "f" starting in the folder given as its argument ("folder
// <chosen>"), the Find and Replace windows on "n" and "r" ("find <text>
// <options>", "replace <text> <with> <options>"), keeps only its top half on
// "s", has a popup menu on the right button and closes on Escape or when the
// window manager asks. Exit 2 when there is no display.
#include <cstdio>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"
#include "platform/display/x11backend.h"
#include "platform/system/hostreport.h"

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

std::string g_startFolder;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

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
    b->Hint = u"Press it";
    b->ShowHint = true;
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
      if (key == u'c') {
        TColorDialog d;
        Say(d.Execute(Handle()) ? "colour " + Hex(static_cast<unsigned>(d.Color), 6) : "colour cancel");
      }
      if (key == u'f') {
        std::string folder = g_startFolder;
        Say(SelectDirectory("Pick one", folder, Handle()) ? "folder " + folder : "folder cancel");
      }
      if (key == u'n') find_.Execute(Handle());
      if (key == u'r') replace_.Execute(Handle());
    };
    find_.OnFind = [](TFindDialog* d) { Say("find " + d->FindText + " " + Hex(d->Options, 4)); };
    replace_.OnReplace = [](TFindDialog* d) {
      Say("replace " + d->FindText + " " + static_cast<TReplaceDialog*>(d)->ReplaceText + " " + Hex(d->Options, 4));
    };
    // Its list reaches past the bottom of the form.
    auto* combo = new TComboBox(this);
    combo->SetParent(this);
    combo->SetBounds(170, 70, 140, 21);
    combo->Style = csDropDownList;
    for (const char16_t* item : {u"one", u"two", u"three", u"four", u"five", u"six", u"seven", u"eight"})
      combo->Items.Add(item);
    combo->OnChange = [combo](TObject*) {
      Say("combo " + std::to_string(combo->ItemIndex()) + " " + WideToAnsi(combo->Text()));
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

 private:
  TFindDialog find_;
  TReplaceDialog replace_;
};

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  if (argc > 1) g_startFolder = SystemPath(argv[1]);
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
