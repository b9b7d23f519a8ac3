/*
 * Bodies of the built-ins on the current form's window behaviour, popup menus, printer settings,
 * hard copy and message boxes. Popup menus are created here and handed to script code as numbers
 * from a handle table, with a reverse map from menu to number; PopupCreateB and FreePopupMenu keep
 * both in step, and ResetScriptPopupMenus frees every menu still listed. Hard copy paints the form
 * into a bitmap and prints it through the print spool.
 */
#include "scriptlib/builtins/screens/windows.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/system/encoding.h"
#include "platform/draw/graphics.h"
#include "platform/controls/forms.h"
#include "platform/system/handles.h"
#include "platform/controls/menus.h"
#include "platform/display/x11backend.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "runtime/loader/screenevents.h"
#include "scriptlib/core/body_decoders.h"
#include "scriptlib/builtins/system/print_spool.h"

namespace {

using namespace body;

// Script code hands popup menus back as plain Integers: only numbers this
// table gave out and that are still alive reach a menu.
kov::HandleTable<TPopupMenu>& PopupMenus() {
  // Created once and never destroyed.
  static auto* t = new kov::HandleTable<TPopupMenu>(HandleKind::Menu);
  return *t;
}

std::unordered_map<TPopupMenu*, uint32_t>& HandlesByMenu() {
  // The reverse map lets the menu a form shows be freed by its number when another menu replaces
  // it.
  static auto* m = new std::unordered_map<TPopupMenu*, uint32_t>;
  return *m;
}

uint32_t HandleOf(TPopupMenu* m) {
  auto it = HandlesByMenu().find(m);
  // Answers 0 for a menu that POPUPMENUCREATE did not create, such as one the form owns.
  return it == HandlesByMenu().end() ? 0 : it->second;
}

void FreePopupMenu(uint32_t h) {
  TPopupMenu* m = PopupMenus().Get(h);
  if (!m) return;
  // The number is dropped from both tables before the menu is deleted, and every form showing the
  // menu lets go of it, so no form keeps a pointer to the freed menu.
  PopupMenus().Remove(h);
  HandlesByMenu().erase(m);
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i)->PopupMenu == m) Screen->Forms(i)->PopupMenu = nullptr;
  try {
    delete m;
  } catch (...) {
    // A failure while freeing the menu is of no concern to the script.
  }
}

void SetCanCloseB(BuiltinCall& call) {
  if (CurrentForm) CurrentForm->CanClose = call.Bool(0) ? 1 : 0;
}
void WinDialogB(BuiltinCall& call) {
  if (CurrentForm) CurrentForm->CycleOnlyWhenActive = call.Bool(0) ? 1 : 0;
}

void PopupCreateB(BuiltinCall& call) {
  // The menu stays owned by the unique pointer until the table accepts it: when Add answers 0 the
  // menu is deleted on return and the script gets 0.
  auto menu = std::make_unique<TPopupMenu>(nullptr);
  const uint32_t h = PopupMenus().Add(menu.get());
  if (h) HandlesByMenu()[menu.release()] = h;
  call.ReturnInt(static_cast<int32_t>(h));
}
void PopupDestroyB(BuiltinCall& call) {
  auto* var = call.Var<int32_t>(0);
  // The variable is set to 0 afterwards so the script keeps no dead number.
  FreePopupMenu(static_cast<uint32_t>(*var));
  *var = 0;
}
void PopupAddChildB(BuiltinCall& call) {
  const uint32_t h = static_cast<uint32_t>(call.Int(0));
  TPopupMenu* menu = PopupMenus().Get(h);
  if (!menu) return;
  const std::string text(call.Str(1));
  auto* item = new TMenuItem(menu);
  // "Open,12" gives the caption "Open" and item number 12; text without a comma gets number 1; at
  // most 200 characters after the comma are read, and a non-number there gives 0.
  const size_t comma = text.find(',');
  if (comma == std::string::npos) {
    item->Caption = AnsiToWide(text);
    item->ItemNumber = 1;
  } else {
    item->Caption = AnsiToWide(text.substr(0, comma));
    const std::string number = text.substr(comma + 1, 200);
    item->ItemNumber = static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
  }
  menu->Items()->Add(item);
  // Without a current form the item is still added, but the menu is attached to no form.
  if (!CurrentForm) return;
  TPopupMenu* shown = CurrentForm->PopupMenu;
  // A menu the form owns stays with its owner, which frees it.
  if (shown && shown != menu) FreePopupMenu(HandleOf(shown));
  // Attaching replaces the form's previous script menu, which was freed above so its number is
  // dead.
  CurrentForm->PopupMenu = menu;
}

void SetPrinterFormatB(BuiltinCall& call) {
  // True chooses portrait, false landscape.
  SpoolPrinter().SetOrientation(call.Bool(0) ? poPortrait : poLandscape);
}
void SetPrinterIndexB(BuiltinCall& call) { SpoolPrinter().SetPrinterIndex(call.Int(0)); }
void GetPrinterIndexB(BuiltinCall& call) { call.ReturnInt(SpoolPrinter().PrinterIndex()); }

// The current form as drawn now, printed page-wide in a job of its own.
void HardCopyB(BuiltinCall&) {
  ScriptPrintInit();
  if (!CurrentForm) return;
  auto bmp = std::make_shared<TBitmap>();
  bmp->SetSize(CurrentForm->Width(), CurrentForm->Height());
  kov::PaintControlTree(CurrentForm, bmp->Canvas());
  // What other programs and devices draw in the form (a web page, a video)
  // is only on the screen.
  if (X11Backend* display = kov::DisplayBackend()) display->CopyEmbeddedWindows(CurrentForm->Handle(), *bmp);
  const HBITMAP h = CreateBitmapHandle(bmp);
  AddPrintBitmapHandle(250, static_cast<int32_t>(h));
  // The bitmap handle is deleted when the body ends, after the print job, even if the job throws.
  struct Release {
    HBITMAP h;
    ~Release() { DeleteObject(h); }
  } release{h};
  ScriptPrintJob();
}

const FigureBuiltinBody kBodies[] = {
    {"HARDCOPY", HardCopyB},
    {"WINDOWVALID", Bool0<WindowValid>},
    {"SETCANCLOSE", SetCanCloseB},
    {"WINDIALOG", WinDialogB},
    {"POPUPMENUCREATE", PopupCreateB},
    {"POPUPMENUDESTROY", PopupDestroyB},
    {"POPUPMENUADDCHILD", PopupAddChildB},
    {"SETPRINTERFORMAT", SetPrinterFormatB},
    {"SETPRINTERINDEX", SetPrinterIndexB},
    {"GETPRINTERINDEX", GetPrinterIndexB},
    {"SHOWMESSAGE", ProcStr<ShowMessage>},
};

}  // namespace

std::span<const FigureBuiltinBody> WindowBuiltinBodies() { return kBodies; }

void ResetScriptPopupMenus() {
  // The numbers are collected first because FreePopupMenu erases entries from the map being
  // walked.
  std::vector<uint32_t> live;
  for (const auto& [menu, h] : HandlesByMenu()) live.push_back(h);
  for (uint32_t h : live) FreePopupMenu(h);
}
