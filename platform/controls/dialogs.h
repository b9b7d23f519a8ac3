// Message boxes and the common dialogs. Headless, each box is answered by an
// injectable responder (by default: its first button) and every box is
// logged; a display backend installs a responder that shows a real modal
// window.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/handles.h"
#include "platform/system/wintypes.h"

// Message box flags: buttons in the low nibble, the icon in the next, then the
// default button.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;

// Button codes a box answers with.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class DialogKind { MessageBox, Color, BrowseFolder, Find, Replace, OpenPicture };
class TFindDialog;
enum class DialogIcon { None, Error, Question, Warning, Information };

// What a dialog asks. Texts are the 8-bit (Windows-1252) texts of the caller.
struct DialogRequest {
  DialogKind kind = DialogKind::MessageBox;
  std::string caption;
  std::string text;
  DialogIcon icon = DialogIcon::None;
  std::vector<int> buttons;  // button codes, left to right
  int defaultButton = 0;     // index into buttons
  HWND owner = 0;
  TColor color = 0;          // colour dialog: the colour it opens with
  std::vector<TColor> customColors;  // colour dialog: its custom colours (at most 16)
  std::string value;         // folder, or find text
  std::string replaceValue;  // replace dialog
  TFindDialog* finder = nullptr;  // Find and Replace: the dialog asking
  std::string folder;        // open-picture dialog: where it starts
};

// The answer: the button code pressed (IDOK / IDCANCEL for the common
// dialogs) and, on OK, what was chosen.
struct DialogAnswer {
  int button = IDCANCEL;
  TColor color = 0;
  // Colour dialog: the custom colours as the dialog leaves them (empty: unchanged).
  std::vector<TColor> customColors;
  std::string value;
  std::string replaceValue;
  // Find and Replace: a window that stays open took the dialog over; its
  // buttons raise the dialog's events from then on.
  bool shown = false;
};

using DialogResponder = std::function<DialogAnswer(const DialogRequest&)>;
// Replaces the responder; returns the previous one. An empty one restores the
// default (the first button, the values the dialog opened with).
DialogResponder SetDialogResponder(DialogResponder r);

// The answer nobody is there to give (no display, a timed run that ended, a
// stop request): Cancel, else No, never Yes, so that a question changes
// nothing unasked; a box without either gets OK (else Abort or Ignore), and
// the common dialogs are cancelled. A message box's text is reported to
// the program as well.
DialogAnswer UnattendedAnswer(const DialogRequest& r);

// One line per dialog shown since the last call, oldest first (the log is
// emptied): "caption: text" for message boxes.
std::vector<std::string> TakeDialogLog();

// A modal message box; returns the button code. Unknown button sets give OK.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT flags);

namespace kov {
// The buttons and icon a flag set asks for.
std::vector<int> MessageBoxButtons(UINT flags);
DialogIcon MessageBoxIcon(UINT flags);
// A dialog whose OK hands back a choice (a colour, a folder, a picture): one
// nobody saw is cancelled, never answered OK with the value it opened on.
bool AsksForAChoice(DialogKind k);
}  // namespace kov

// ---- common dialogs -----------------------------------------------------------
// The colour-choice dialog. Execute returns true on OK, with Color the chosen colour.
class TColorDialog {
 public:
  bool Execute(HWND owner = 0);
  TColor Color = 0;
  UINT Options = 0;
  std::vector<TColor> CustomColors;  // at most 16 are kept
};

// The open-picture dialog: Title is its caption, Filter its "text|patterns"
// pairs (text is the filter). Execute is true on OK, with FileName the chosen
// file's path. Without a display nobody chooses a file: it is cancelled.
class TOpenPictureDialog {
 public:
  bool Execute(HWND owner = 0);
  std::string Title;
  std::string Filter;
  std::string InitialDir;
  std::string FileName;
};

// The folder-browse dialog: true on OK, with folder the chosen one.
bool SelectDirectory(std::string_view caption, std::string& folder, HWND owner = 0);

// Find and Replace dialogs. Execute shows the dialog and runs the handler of
// the button the answer names: IDOK "Find Next" (OnFind), and for the replace
// dialog IDYES "Replace" and IDRETRY "Replace All" (OnReplace, with
// frReplace or frReplaceAll set in Options). On a display the dialog is a
// window that stays open (Execute returns at once) and raises the same
// events each time one of its buttons is pressed.
constexpr UINT frDown = 0x0001;
constexpr UINT frWholeWord = 0x0002;
constexpr UINT frMatchCase = 0x0004;
constexpr UINT frFindNext = 0x0008;
constexpr UINT frReplace = 0x0010;
constexpr UINT frReplaceAll = 0x0020;
constexpr UINT frHideMatchCase = 0x0100;
constexpr UINT frHideWholeWord = 0x0200;
constexpr UINT frHideUpDown = 0x0400;
constexpr UINT frDisableMatchCase = 0x0800;
constexpr UINT frDisableUpDown = 0x1000;

class TFindDialog {
 public:
  virtual ~TFindDialog() = default;
  // True when a handler ran.
  virtual bool Execute(HWND owner = 0);
  std::string FindText;
  UINT Options = frDown;
  std::function<void(TFindDialog* sender)> OnFind;
  // The window a display shows the dialog in; it goes with the dialog.
  std::shared_ptr<void> DisplayWindow;
  // Whether h is that window or one of its controls (false while none shows).
  bool HoldsWindow(HWND h) const;
};

class TReplaceDialog : public TFindDialog {
 public:
  bool Execute(HWND owner = 0) override;
  std::string ReplaceText;
  std::function<void(TFindDialog* sender)> OnReplace;
};
