/*
 * Builds a DialogRequest for each message box and common dialog, logs one line for it, and passes
 * it to Ask. Ask calls the installed responder or, if there is none, DefaultAnswer, then maps an
 * answer that names an unknown button to cancel or to the first button. The responder and the log
 * are shared state guarded by g_mu: SetDialogResponder swaps the responder and TakeDialogLog
 * empties the log. Each Execute copies the answer back into its own fields and, for Find and
 * Replace, sets one action bit in Options before it runs OnFind or OnReplace.
 */
#include "platform/controls/dialogs.h"

#include <cstdio>
#include <mutex>

#include "platform/system/encoding.h"
#include "platform/system/hostreport.h"


namespace {
// Guards both g_responder and g_log; every function here that reads or writes either of them takes
// this lock.
std::mutex g_mu;

// A box's text as one report line: its own line breaks become blanks (the
// terminal writer escapes every other control character).
std::string BoxReport(const DialogRequest& r) {
  std::string line = "[" + r.caption + "] ";
  for (size_t i = 0; i < r.text.size(); ++i) {
    const char c = r.text[i];
    // A CR LF pair gives one blank, not two: the CR is skipped and the LF becomes the blank, so
    // "a\r\nb" gives "a b".
    if (c == '\r' && i + 1 < r.text.size() && r.text[i + 1] == '\n') continue;
    line += c == '\r' || c == '\n' ? ' ' : c;
  }
  return line;
}
// Empty until SetDialogResponder installs one; while it is empty, Ask falls back to DefaultAnswer.
DialogResponder g_responder;
std::vector<std::string> g_log;

// Without a display nobody sees the box: its text is reported to the program
// as well. A dialog that asks for a choice (a colour, a folder, a picture)
// is cancelled: nobody chose.
DialogAnswer DefaultAnswer(const DialogRequest& r) {
  if (r.kind == DialogKind::MessageBox)
    ReportToHost(BoxReport(r));
  DialogAnswer a;
  // A box with no buttons answers OK. The values are echoed from the request, so an OK from Find
  // or Replace leaves the caller's texts as they were.
  a.button = r.buttons.empty() ? IDOK : r.buttons.front();
  if (kov::AsksForAChoice(r.kind)) a.button = IDCANCEL;
  a.color = r.color;
  a.value = r.value;
  a.replaceValue = r.replaceValue;
  return a;
}

bool HasButton(const DialogRequest& r, int b) {
  for (int x : r.buttons)
    if (x == b) return true;
  return false;
}

void Log(std::string line) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_log.push_back(std::move(line));
  // Once the 1001st line arrives, the oldest is dropped, so the log never holds more than 1000
  // lines.
  if (g_log.size() > 1000) g_log.erase(g_log.begin());
}

// Asks the responder; an answer naming a button the dialog does not have
// counts as its cancel (or, without one, its first) button.
DialogAnswer Ask(const DialogRequest& r) {
  // The responder is copied under the lock and called outside it. A responder that logs, shows
  // another box or replaces itself therefore never waits on g_mu, which it would otherwise already
  // hold.
  DialogResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    responder = g_responder;
  }
  DialogAnswer a = responder ? responder(r) : DefaultAnswer(r);
  bool known = false;
  for (int b : r.buttons) known |= b == a.button;
  // An empty button list leaves the answer's button as it came. For example, with buttons {IDYES,
  // IDNO} an answer of IDOK becomes IDYES, because there is no IDCANCEL.
  if (!known && !r.buttons.empty()) {
    bool hasCancel = false;
    for (int b : r.buttons) hasCancel |= b == IDCANCEL;
    a.button = hasCancel ? IDCANCEL : r.buttons.front();
  }
  return a;
}

const char* KindName(DialogKind k) {
  switch (k) {
    case DialogKind::MessageBox: return "message";
    case DialogKind::Color: return "colour";
    case DialogKind::BrowseFolder: return "folder";
    case DialogKind::Find: return "find";
    case DialogKind::Replace: return "replace";
    case DialogKind::OpenPicture: return "picture";
  }
  return "dialog";
}
}  // namespace

// Common dialogs get IDCANCEL at once. A message box gets the first of Cancel, No, OK, Abort and
// Ignore that it has: MB_YESNOCANCEL gives IDCANCEL, MB_YESNO gives IDNO, MB_ABORTRETRYIGNORE
// gives IDABORT.
DialogAnswer UnattendedAnswer(const DialogRequest& r) {
  if (r.kind == DialogKind::MessageBox)
    ReportToHost(BoxReport(r));
  DialogAnswer a;
  a.button = IDCANCEL;
  if (r.kind != DialogKind::MessageBox) return a;
  for (int b : {IDCANCEL, IDNO, IDOK, IDABORT, IDIGNORE})
    if (HasButton(r, b)) {
      a.button = b;
      return a;
    }
  if (!r.buttons.empty()) a.button = r.buttons.front();
  return a;
}

DialogResponder SetDialogResponder(DialogResponder r) {
  std::lock_guard<std::mutex> lock(g_mu);
  // The swap passes the old responder back through r. Installing an empty function makes Ask use
  // DefaultAnswer again.
  std::swap(g_responder, r);
  return r;
}

std::vector<std::string> TakeDialogLog() {
  std::lock_guard<std::mutex> lock(g_mu);
  std::vector<std::string> out;
  // Swapping with an empty vector returns the lines and empties the log in one locked step.
  out.swap(g_log);
  return out;
}

namespace kov {
bool AsksForAChoice(DialogKind k) {
  return k == DialogKind::Color || k == DialogKind::BrowseFolder || k == DialogKind::OpenPicture;
}

std::vector<int> MessageBoxButtons(UINT flags) {
  // Only the low nibble selects the button set; MB_OK and any value the switch does not list give
  // OK alone.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

DialogIcon MessageBoxIcon(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return DialogIcon::Error;
    case MB_ICONQUESTION: return DialogIcon::Question;
    case MB_ICONEXCLAMATION: return DialogIcon::Warning;
    case MB_ICONASTERISK: return DialogIcon::Information;
    default: return DialogIcon::None;
  }
}
}  // namespace kov

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT flags) {
  DialogRequest r;
  r.kind = DialogKind::MessageBox;
  r.caption = caption;
  r.text = text;
  r.icon = kov::MessageBoxIcon(flags);
  r.buttons = kov::MessageBoxButtons(flags);
  // The default-button field sits in bits 8 to 11, so MB_DEFBUTTON2 (0x0100) gives index 1. An
  // index past the box's buttons falls back to 0; for example, MB_DEFBUTTON3 on MB_OKCANCEL gives
  // 0.
  int def = static_cast<int>((flags & MB_DEFMASK) >> 8);
  r.defaultButton = def < static_cast<int>(r.buttons.size()) ? def : 0;
  r.owner = owner;
  Log(r.caption + ": " + r.text);
  return Ask(r).button;
}

bool TColorDialog::Execute(HWND owner) {
  DialogRequest r;
  r.kind = DialogKind::Color;
  r.buttons = {IDOK, IDCANCEL};
  r.color = Color;
  r.owner = owner;
  // The list is trimmed before it goes into the request so the request never carries more than 16
  // custom colours; the answer's list is trimmed again below.
  if (CustomColors.size() > 16) CustomColors.resize(16);
  r.customColors = CustomColors;
  Log(std::string(KindName(r.kind)));
  DialogAnswer a = Ask(r);
  // The custom colours stay as the dialog left them, chosen or cancelled.
  if (!a.customColors.empty()) {
    CustomColors = a.customColors;
    if (CustomColors.size() > 16) CustomColors.resize(16);
  }
  // Any button other than OK leaves Color unchanged.
  if (a.button != IDOK) return false;
  Color = a.color;
  return true;
}

namespace {

// A dialog that answers OK with a value (a folder, a file): value takes it.
bool AskForValue(DialogRequest& r, std::string& value) {
  r.buttons = {IDOK, IDCANCEL};
  r.value = value;
  Log(std::string(KindName(r.kind)) + ": " + r.caption);
  DialogAnswer a = Ask(r);
  if (a.button != IDOK) return false;
  value = a.value;
  return true;
}

}  // namespace

bool SelectDirectory(std::string_view caption, std::string& folder, HWND owner) {
  DialogRequest r;
  r.kind = DialogKind::BrowseFolder;
  r.caption = caption;
  r.owner = owner;
  return AskForValue(r, folder);
}

bool TOpenPictureDialog::Execute(HWND owner) {
  DialogRequest r;
  r.kind = DialogKind::OpenPicture;
  r.caption = Title;
  r.text = Filter;
  r.folder = InitialDir;
  r.owner = owner;
  return AskForValue(r, FileName);
}

bool TFindDialog::Execute(HWND owner) {
  DialogRequest r;
  r.kind = DialogKind::Find;
  r.buttons = {IDOK, IDCANCEL};
  r.value = FindText;
  r.owner = owner;
  r.finder = this;
  Log(std::string(KindName(r.kind)) + ": " + FindText);
  DialogAnswer a = Ask(r);
  // A window that stays open has taken over and its buttons now raise the events. Execute reports
  // true without touching FindText or Options.
  if (a.shown) return true;
  if (a.button != IDOK) return false;
  FindText = a.value;
  // The replace bits are cleared and frFindNext is set so OnFind can see which action ran; every
  // other option bit is kept.
  Options = (Options & ~(frReplace | frReplaceAll)) | frFindNext;
  if (OnFind) OnFind(this);
  return true;
}

bool TReplaceDialog::Execute(HWND owner) {
  DialogRequest r;
  r.kind = DialogKind::Replace;
  // IDOK is Find Next, IDYES is Replace and IDRETRY is Replace All.
  r.buttons = {IDOK, IDYES, IDRETRY, IDCANCEL};
  r.value = FindText;
  r.replaceValue = ReplaceText;
  r.owner = owner;
  r.finder = this;
  Log(std::string(KindName(r.kind)) + ": " + FindText + " -> " + ReplaceText);
  DialogAnswer a = Ask(r);
  if (a.shown) return true;
  // Ask has already folded unknown buttons, so past this point the button is IDOK, IDYES or
  // IDRETRY.
  if (a.button == IDCANCEL) return false;
  FindText = a.value;
  ReplaceText = a.replaceValue;
  // All three action bits are cleared first so that exactly one is set for the handler. For
  // example, IDRETRY sets frReplaceAll and runs OnReplace.
  Options &= ~(frFindNext | frReplace | frReplaceAll);
  if (a.button == IDOK) {
    Options |= frFindNext;
    if (OnFind) OnFind(this);
  } else {
    Options |= a.button == IDYES ? frReplace : frReplaceAll;
    if (OnReplace) OnReplace(this);
  }
  return true;
}
