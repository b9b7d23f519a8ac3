#include "runtime/api/screenapifolders.h"

#include <algorithm>
#include <vector>

#include "platform/system/drives.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/events/messages.h"
#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/itemattributes.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"

std::string CurrentDrive;
std::string PrevDrive;
std::string CurrentFolder;
std::string SelectedFolder;

namespace {

constexpr char kSep = '\x01';

std::string DriveBitmap(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE: return "QPFloppy";
    case DRIVE_FIXED: return "QPHard";
    case DRIVE_REMOTE: return "QPNetWork";
    case DRIVE_CDROM: return "QPCDROM";
    case DRIVE_RAMDISK: return "QPRAM";
    default: return {};
  }
}

std::u16string FolderLine(std::string_view bitmap, std::u16string_view text, int indent) {
  std::u16string line = AnsiToWide(bitmap);
  line += kSep;
  line += text;
  line += kSep;
  line += u'0';
  line += kSep;
  line += AnsiToWide(std::to_string(indent));
  return line;
}

// "c:" for the drive of the process's current folder.
std::string CurrentFolderDrive(const std::string& dir) {
  std::string d;
  if (!dir.empty()) d += AnsiLowerChar(dir[0]);
  return d + ":";
}

// A name Windows could not hold (a separator or a control character) would
// break the line's fields or the path built from it.
bool ShowableFolderName(std::u16string_view name) {
  for (char16_t c : name)
    if (c == u'\\' || c == u'/' || c < 0x20) return false;
  return true;
}

struct FolderItem {
  std::string bitmap;
  std::u16string text;
};

// Bitmap name and display text of line i, from the attribute line the list
// keeps beside its items, else from the item text itself.
FolderItem ReadFolderItem(TCustomListBox* lb, int i) {
  const WideString item = lb->Items.Strings(i);
  const std::string* attr = nullptr;
  if (auto hook = GetFigureObjectHooks().ItemAttributeLine) attr = hook(lb, i);
  if (!attr)
    if (auto* q = dynamic_cast<TQListBox*>(lb)) attr = q->ItemAttributes.Line(i);
  if (attr) {
    const size_t vt = attr->find('\v');
    return {vt == std::string::npos ? std::string() : attr->substr(0, vt), item};
  }
  const ItemFields f = ParseItemText(item);
  return {WideToAnsi(f.bitmap), f.text};
}

bool EndsWithBackslash(std::u16string_view s) { return !s.empty() && s.back() == u'\\'; }
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The path with each part in its own letters, as the disk names it: the
// path built from the list leads to that folder, never to another whose
// name differs only in case.
std::u16string ShownFolderPath(std::u16string_view path) {
  std::u16string shown, walked;
  size_t i = 0;
  while (i < path.size()) {
    if (IsSeparator(path[i])) {
      shown += path[i];
      walked += path[i++];
      continue;
    }
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::u16string part(path.substr(i, end - i));
    i = end;
    if (walked.empty() && part.size() == 2 && part[1] == u':') {  // the drive
      shown += AnsiToWide(AnsiLowerCase(WideToAnsi(part)));
      walked += part;
      continue;
    }
    std::u16string own = part;
    std::string host;
    if (ResolveWidePath(walked + part, host) && DirectoryExists(walked + part)) {
      if (host.size() > 1 && host.back() == '/') host.pop_back();
      own = Utf8ToWide(host.substr(host.find_last_of('/') + 1));
    }
    shown += own;
    walked += own;
  }
  return shown;
}

// FillFolderList for a path that may hold letters the code page cannot.
void FillFolderListWide(std::u16string_view path) {
  SelectedFolder = WideToAnsi(path);
  auto* lb = dynamic_cast<TCustomListBox*>(CurrentFigure);
  if (!lb) return;
  std::u16string rest = ShownFolderPath(path);
  int indent = 0;
  if (!EndsWithBackslash(rest)) {
    bool first = true;
    for (size_t k; (k = rest.find(u'\\')) != std::u16string::npos;) {
      std::u16string part = rest.substr(0, k);
      if (first) part += u'\\';
      first = false;
      lb->Items.Add(FolderLine(kBmpOpenFolder, part, indent));
      indent += 5;
      rest.erase(0, k + 1);
    }
  }
  // The current folder's line is the chosen one, with the focus on it, as
  // the platform's folder list has it.
  lb->SetItemIndex(lb->Items.Add(FolderLine(kBmpCurrentFolder, rest, indent)));

  // Each under its own name: "Vend" as "Vend", and a twin "vend" beside it
  // as "vend".
  std::vector<std::u16string> subs;
  for (std::u16string& name : FindFoldersWide(path))
    if (ShowableFolderName(name)) subs.push_back(name);
  std::sort(subs.begin(), subs.end(), [](const std::u16string& a, const std::u16string& b) {
    const int c = AnsiCompareText(WideToAnsi(a), WideToAnsi(b));
    return c != 0 ? c < 0 : a < b;
  });
  for (const std::u16string& s : subs) lb->Items.Add(FolderLine(kBmpClosedFolder, s, indent));
}

}  // namespace

void SetCurrentDrive(std::string_view drive) { CurrentDrive = std::string(drive.substr(0, 3)); }

void FillDriveList() {
  if (!SystemVars.START_SCEN) return;
  auto* cb = dynamic_cast<TCustomComboBox*>(CurrentFigure);
  if (!cb) return;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string root{letter, ':', '\\'};
    const std::string bitmap = DriveBitmap(GetDriveType(root));
    if (bitmap.empty()) continue;
    cb->Items.Add(AnsiToWide(bitmap + kSep + letter + ':' + kSep + '0'));
  }
  CurrentDrive = CurrentFolderDrive(GetCurrentDir());
  PrevDrive = CurrentDrive;
  const WideString want = AnsiToWide(CurrentDrive);
  for (int i = 0; i < cb->Items.Count(); ++i)
    if (ParseItemText(cb->Items.Strings(i), true).text == want) {
      cb->SetItemIndex(i);
      break;
    }
}

void FillFolderList(std::string_view path) { FillFolderListWide(AnsiToWide(path)); }

void FolderListNavigate() {
  auto* lb = dynamic_cast<TCustomListBox*>(CurrentFigure);
  if (!lb) return;
  if (SystemVars.START_SCEN || CurrentDrive != PrevDrive) {
    std::u16string folder;
    if (SystemVars.START_SCEN) {
      folder = GetCurrentDirWide();
      CurrentFolder = WideToAnsi(folder);
      CurrentDrive = CurrentFolderDrive(CurrentFolder);
    } else {
      CurrentFolder = CurrentDrive;
      folder = AnsiToWide(CurrentFolder);
    }
    PrevDrive = CurrentDrive;
    SelectedFolder = CurrentFolder;
    lb->Items.Clear();
    FillFolderListWide(folder);
    // A click from before belongs to the lines just replaced.
    return;
  }

  // Only a Return that went down on this list: the one that closed a message
  // box over it is not.
  const bool enter = figapi::KeyHere() == VK_RETURN;
  const int selected = lb->ItemIndex();
  if (!(figapi::DoubleClick() || enter) || selected < 0) return;
  std::u16string path;
  for (int i = 0; i <= selected; ++i) {
    const FolderItem line = ReadFolderItem(lb, i);
    if (AnsiSameText(line.bitmap, kBmpOpenFolder) || AnsiSameText(line.bitmap, kBmpCurrentFolder)) {
      path += line.text;
      if (!EndsWithBackslash(line.text)) path += u'\\';
    }
    if (i == selected && AnsiSameText(line.bitmap, kBmpClosedFolder)) path += line.text;
  }
  lb->Items.Clear();
  if (EndsWithBackslash(path)) path.pop_back();
  FillFolderListWide(path);
}

void GetSelectedFolder(std::string& path) { path = SelectedFolder; }

void NextFocus() {
  if (const HWND h = static_cast<HWND>(figapi::GetHwnd())) PostMessage(h, WM_KEYDOWN, VK_TAB, 0);
}

void ResetFolderBrowsing() {
  CurrentDrive.clear();
  PrevDrive.clear();
  CurrentFolder.clear();
  SelectedFolder.clear();
}
