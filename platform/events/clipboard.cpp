/*
 * Emulates Win32 global memory blocks and the clipboard inside the process. Blocks live in a
 * HandleTable, and the clipboard is one shared state, guarded by a mutex, that maps formats to
 * block handles. OpenClipboard and CloseClipboard bracket access: opening may replace the contents
 * with a provider's text, and closing pushes changed contents to that provider as UTF-16 text.
 * CF_TEXT and CF_UNICODETEXT are converted into each other on demand, and the converted copies are
 * tracked so that setting either text anew drops the stale copy.
 */
#include "platform/events/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/system/encoding.h"

namespace {

// locks counts GlobalLock calls not yet matched by GlobalUnlock; GlobalAlloc fills bytes with
// zeros.
struct Block {
  std::vector<uint8_t> bytes;
  int locks = 0;
};

kov::HandleTable<Block>& Blocks() {
  static kov::HandleTable<Block> table(HandleKind::GlobalMemory);
  return table;
}

struct ClipboardState {
  bool open = false;
  HWND opener = 0;
  bool changed = false;
  std::map<UINT, HGLOBAL> data;
  std::set<UINT> converted;  // text formats made from the other one
  // Name i is registered format 0xC000 + i.
  std::vector<std::string> names;  // registered formats, from 0xC000
  kov::ClipboardProvider* provider = nullptr;
};

ClipboardState& State() {
  static ClipboardState s;
  return s;
}

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

constexpr UINT kFirstNamedFormat = 0xC000;

HGLOBAL BlockOfBytes(const void* data, size_t n) {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(n));
  if (h) std::memcpy(GlobalLock(h), data, n);
  GlobalUnlock(h);
  return h;
}

// Appends the terminating zero: "ab" becomes a block of 6 bytes.
HGLOBAL WideBlock(const std::u16string& text) {
  std::u16string z = text;
  z.push_back(0);
  return BlockOfBytes(z.data(), z.size() * 2);
}

HGLOBAL AnsiBlock(const std::string& text) { return BlockOfBytes(text.c_str(), text.size() + 1); }

// Frees every held handle, converted copies included.
void FreeAll(ClipboardState& s) {
  for (auto& [format, h] : s.data) GlobalFree(h);
  s.data.clear();
  s.converted.clear();
}

// The other text format, made from the one held, when only one is.
HGLOBAL Synthesize(ClipboardState& s, UINT format) {
  HGLOBAL h = 0;
  if (format == CF_TEXT && s.data.count(CF_UNICODETEXT))
    h = AnsiBlock(WideToAnsi(kov::WideTextOfBlock(s.data[CF_UNICODETEXT])));
  else if (format == CF_UNICODETEXT && s.data.count(CF_TEXT))
    h = WideBlock(AnsiToWide(kov::AnsiTextOfBlock(s.data[CF_TEXT])));
  // The new block is kept under its format, so a second request returns it, and it is marked
  // converted so that a later set of the other text format frees it.
  if (h) {
    s.data[format] = h;
    s.converted.insert(format);
  }
  return h;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT /*flags*/, DWORD bytes) {
  auto* b = new Block;
  b->bytes.assign(bytes, 0);
  const HGLOBAL h = Blocks().Add(b);
  // If the table refuses the block, it is deleted and 0 is returned.
  if (!h) delete b;
  return h;
}

void* GlobalLock(HGLOBAL h) {
  Block* b = Blocks().Get(h);
  if (!b) return nullptr;
  ++b->locks;
  // A block of no bytes still has an address.
  return b->bytes.empty() ? static_cast<void*>(b) : b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL h) {
  Block* b = Blocks().Get(h);
  if (!b || b->locks == 0) return FALSE;
  // Returns TRUE while locks remain and FALSE on the last unlock, or when the block was not locked
  // at all.
  return --b->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Block* b = Blocks().Get(h);
  // A handle the table does not hold comes back unchanged as failure; 0 means it was freed.
  if (!b || !Blocks().Remove(h)) return h;
  delete b;
  return 0;
}

DWORD GlobalSize(HGLOBAL h) {
  const Block* b = Blocks().Get(h);
  return b ? static_cast<DWORD>(b->bytes.size()) : 0;
}

BOOL OpenClipboard(HWND owner) {
  std::optional<std::u16string> outside;
  {
    std::lock_guard<std::mutex> lock(Lock());
    ClipboardState& s = State();
    // The same owner may open again; any other owner is refused while the clipboard is open.
    if (s.open && s.opener != owner) return FALSE;
    s.open = true;
    s.opener = owner;
    // Only changes made during this opening are pushed out at close.
    s.changed = false;
    if (!s.provider) return TRUE;
  }
  // The provider is asked with the mutex released; its text, when there is some, replaces
  // everything held as CF_UNICODETEXT.
  outside = State().provider->Get();
  if (outside) {
    std::lock_guard<std::mutex> lock(Lock());
    FreeAll(State());
    State().data[CF_UNICODETEXT] = WideBlock(*outside);
  }
  return TRUE;
}

BOOL CloseClipboard() {
  std::u16string text;
  kov::ClipboardProvider* provider = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    ClipboardState& s = State();
    if (!s.open) return FALSE;
    s.open = false;
    if (!s.changed || !s.provider) return TRUE;
    s.changed = false;
    // Takes the held Unicode text or makes it from CF_TEXT; with neither, nothing is pushed.
    HGLOBAL h = s.data.count(CF_UNICODETEXT) ? s.data[CF_UNICODETEXT] : Synthesize(s, CF_UNICODETEXT);
    if (!h) return TRUE;
    text = kov::WideTextOfBlock(h);
    provider = s.provider;
  }
  provider->Put(text);
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard<std::mutex> lock(Lock());
  ClipboardState& s = State();
  if (!s.open) return FALSE;
  FreeAll(s);
  s.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
  std::lock_guard<std::mutex> lock(Lock());
  ClipboardState& s = State();
  if (!s.open || format == 0 || !Blocks().Valid(mem)) return 0;
  auto it = s.data.find(format);
  // The clipboard now holds mem, and the old handle of this format is freed unless it is the same
  // one.
  if (it != s.data.end() && it->second != mem) GlobalFree(it->second);
  s.converted.erase(format);
  // A text set anew drops the converted copy of the old one.
  const UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
  // For example, if CF_TEXT was made from Unicode text, setting new Unicode text drops that copy
  // so CF_TEXT is converted again from the new text.
  if ((format == CF_TEXT || format == CF_UNICODETEXT) && s.converted.erase(other)) {
    GlobalFree(s.data[other]);
    s.data.erase(other);
  }
  s.data[format] = mem;
  s.changed = true;
  return mem;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard<std::mutex> lock(Lock());
  ClipboardState& s = State();
  if (!s.open) return 0;
  auto it = s.data.find(format);
  if (it != s.data.end()) return it->second;
  // A missing text format is made from the other; any other missing format gives 0.
  return Synthesize(s, format);
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard<std::mutex> lock(Lock());
  const ClipboardState& s = State();
  // Needs no open clipboard. A text format counts as available when either text format is held.
  if (s.data.count(format)) return TRUE;
  if (format == CF_TEXT || format == CF_UNICODETEXT)
    return s.data.count(CF_TEXT) || s.data.count(CF_UNICODETEXT);
  return FALSE;
}

UINT RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  std::lock_guard<std::mutex> lock(Lock());
  auto& names = State().names;
  // Matching is case-insensitive, so registering a name again gives the same id. At most 0x4000
  // names keep ids within 0xC000..0xFFFF.
  for (size_t i = 0; i < names.size(); ++i)
    if (AnsiSameText(names[i], name)) return kFirstNamedFormat + static_cast<UINT>(i);
  if (names.size() >= 0x4000) return 0;
  names.emplace_back(name);
  return kFirstNamedFormat + static_cast<UINT>(names.size() - 1);
}

namespace kov {

void ClipboardSetAsHandle(UINT format, HANDLE mem, HWND owner) {
  if (!OpenClipboard(owner)) throw EClipboardError("Cannot open clipboard");
  EmptyClipboard();
  const bool taken = SetClipboardData(format, mem) != 0;
  // The clipboard is closed, and any change pushed to the provider, before a refusal is reported.
  CloseClipboard();
  if (!taken) throw EClipboardError("Cannot set clipboard data");
}

bool PutClipboardText(const std::u16string& text, HWND owner) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  const HGLOBAL block = WideBlock(text);
  const bool taken = SetClipboardData(CF_UNICODETEXT, block) != 0;
  // The clipboard did not take the block, so it is freed here.
  if (!taken) GlobalFree(block);
  CloseClipboard();
  return taken;
}

std::optional<std::u16string> ClipboardText(HWND owner) {
  if (!OpenClipboard(owner)) return std::nullopt;
  std::optional<std::u16string> text;
  // Unicode text is preferred; ANSI text is converted.
  if (IsClipboardFormatAvailable(CF_UNICODETEXT))
    text = WideTextOfBlock(GetClipboardData(CF_UNICODETEXT));
  else if (IsClipboardFormatAvailable(CF_TEXT))
    text = AnsiToWide(AnsiTextOfBlock(GetClipboardData(CF_TEXT)));
  CloseClipboard();
  return text;
}

std::u16string WideTextOfBlock(HGLOBAL h) {
  const Block* b = Blocks().Get(h);
  if (!b) return {};
  std::u16string w;
  // Reads little-endian byte pairs up to the first zero character; an odd trailing byte is
  // ignored.
  for (size_t i = 0; i + 1 < b->bytes.size(); i += 2) {
    const auto c = static_cast<char16_t>(b->bytes[i] | b->bytes[i + 1] << 8);
    if (c == 0) break;
    w.push_back(c);
  }
  return w;
}

std::string AnsiTextOfBlock(HGLOBAL h) {
  const Block* b = Blocks().Get(h);
  if (!b) return {};
  std::string s;
  for (uint8_t c : b->bytes) {
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

void SetClipboardProvider(ClipboardProvider* p) {
  std::lock_guard<std::mutex> lock(Lock());
  State().provider = p;
}

size_t GlobalBlockCount() { return Blocks().Count(); }

// Registered names and the provider stay as they are.
void ResetClipboardForTests() {
  std::lock_guard<std::mutex> lock(Lock());
  ClipboardState& s = State();
  FreeAll(s);
  s.open = false;
  s.opener = 0;
  s.changed = false;
}

}  // namespace kov
