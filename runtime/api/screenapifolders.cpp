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

std::string FolderLine(std::string_view bitmap, std::string_view text, int indent) {
  std::string line(bitmap);
  line += kSep;
  line += text;
  line += kSep;
  line += '0';
  line += kSep;
  line += std::to_string(indent);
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
bool ShowableFolderName(std::string_view name) {
  for (char c : name)
    if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

struct FolderItem {
  std::string bitmap, text;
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
    return {vt == std::string::npos ? std::string() : attr->substr(0, vt), WideToAnsi(item)};
  }
  const ItemFields f = ParseItemText(item);
  return {WideToAnsi(f.bitmap), WideToAnsi(f.text)};
}

bool EndsWithBackslash(std::string_view s) { return !s.empty() && s.back() == '\\'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path with each part in its own letters, as the disk names it: the
// path built from the list leads to that folder, never to another whose
// name differs only in case.
std::string ShownFolderPath(std::string_view path) {
  std::string shown, walked;
  size_t i = 0;
  while (i < path.size()) {
    if (IsSeparator(path[i])) {
      shown += path[i];
      walked += path[i++];
      continue;
    }
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string part(path.substr(i, end - i));
    i = end;
    if (walked.empty() && part.size() == 2 && part[1] == ':') {  // the drive
      shown += AnsiLowerCase(part);
      walked += part;
      continue;
    }
    std::string own = part;
    std::string host = HostPath(walked + part);
    if (!host.empty() && DirectoryExists(walked + part)) {
      if (host.size() > 1 && host.back() == '/') host.pop_back();
      own = Utf8ToAnsi(host.substr(host.find_last_of('/') + 1));
    }
    shown += own;
    walked += own;
  }
  return shown;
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

void FillFolderList(std::string_view path) {
  SelectedFolder = std::string(path);
  auto* lb = dynamic_cast<TCustomListBox*>(CurrentFigure);
  if (!lb) return;
  std::string rest = ShownFolderPath(path);
  int indent = 0;
  if (!EndsWithBackslash(rest)) {
    bool first = true;
    for (size_t k; (k = rest.find('\\')) != std::string::npos;) {
      std::string part = rest.substr(0, k);
      if (first) part += '\\';
      first = false;
      lb->Items.Add(AnsiToWide(FolderLine(kBmpOpenFolder, part, indent)));
      indent += 5;
      rest.erase(0, k + 1);
    }
  }
  // The current folder's line is the chosen one, with the focus on it, as
  // the platform's folder list has it.
  lb->SetItemIndex(lb->Items.Add(AnsiToWide(FolderLine(kBmpCurrentFolder, rest, indent))));

  std::string pattern(path);
  if (!EndsWithBackslash(pattern)) pattern += '\\';
  pattern += "*.*";
  // Each under its own name: "Vend" as "Vend", and a twin "vend" beside it
  // as "vend".
  std::vector<std::string> subs;
  for (std::string& name : FindFolders(pattern))
    if (ShowableFolderName(name)) subs.push_back(name);
  std::sort(subs.begin(), subs.end(), [](const std::string& a, const std::string& b) {
    const int c = AnsiCompareText(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  for (const std::string& s : subs) lb->Items.Add(AnsiToWide(FolderLine(kBmpClosedFolder, s, indent)));
}

void FolderListNavigate() {
  auto* lb = dynamic_cast<TCustomListBox*>(CurrentFigure);
  if (!lb) return;
  if (SystemVars.START_SCEN || CurrentDrive != PrevDrive) {
    if (SystemVars.START_SCEN) {
      CurrentFolder = GetCurrentDir();
      CurrentDrive = CurrentFolderDrive(CurrentFolder);
    } else {
      CurrentFolder = CurrentDrive;
    }
    PrevDrive = CurrentDrive;
    SelectedFolder = CurrentFolder;
    lb->Items.Clear();
    FillFolderList(CurrentFolder);
    // A click from before belongs to the lines just replaced.
    return;
  }

  // Only a Return that went down on this list: the one that closed a message
  // box over it is not.
  const bool enter = figapi::KeyHere() == VK_RETURN;
  const int selected = lb->ItemIndex();
  if (!(figapi::DoubleClick() || enter) || selected < 0) return;
  std::string path;
  for (int i = 0; i <= selected; ++i) {
    const FolderItem line = ReadFolderItem(lb, i);
    if (AnsiSameText(line.bitmap, kBmpOpenFolder) || AnsiSameText(line.bitmap, kBmpCurrentFolder)) {
      path += line.text;
      if (!EndsWithBackslash(line.text)) path += '\\';
    }
    if (i == selected && AnsiSameText(line.bitmap, kBmpClosedFolder)) path += line.text;
  }
  lb->Items.Clear();
  if (EndsWithBackslash(path)) path.pop_back();
  SelectedFolder = path;
  FillFolderList(path);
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
