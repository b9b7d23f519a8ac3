// Movable global memory blocks and the clipboard that holds them: formats 1
// (8-bit Windows-1252 text), 13 (UTF-16 text) and formats registered by name
// at run time. Each text format is also offered in the other, converted, as
// Windows does. A display backend may install a provider through which text
// goes to and comes from the other programs of the display.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/system/handles.h"

using HGLOBAL = uint32_t;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A block of bytes (always zero-filled); 0 when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// The block's bytes, nullptr for a bad handle. Lock counts are kept.
void* GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);
// 0 when freed, h itself for a bad handle.
HGLOBAL GlobalFree(HGLOBAL h);
// 0 for a bad handle.
DWORD GlobalSize(HGLOBAL h);

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

// Fails while another owner has the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees every block held; the opener becomes the clipboard's owner.
BOOL EmptyClipboard();
// The clipboard takes the block (freeing any it held in that format); 0 when
// the clipboard is not open or the handle is bad (the caller keeps the block).
HANDLE SetClipboardData(UINT format, HANDLE mem);
// The block held in that format (the clipboard keeps it); 0 when none or
// the clipboard is not open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The same number (0xC000 and up) for names equal without regard to case; 0
// for an empty name.
UINT RegisterClipboardFormat(std::string_view name);

class EClipboardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace kov {

// Empties the clipboard and hands it mem in that format (open and close
// around it). Raises EClipboardError "Cannot open clipboard" when it is
// held by another owner, and when the block is refused; the caller keeps
// the block then.
void ClipboardSetAsHandle(UINT format, HANDLE mem, HWND owner = 0);

// Text as the edit controls exchange it: put as format 13 (format 1 is
// offered made from it), got from format 13, else from format 1 converted.
// False, or nothing, when another owner holds the clipboard open; nothing
// when it holds no text.
bool PutClipboardText(const std::u16string& text, HWND owner);
std::optional<std::u16string> ClipboardText(HWND owner);

// The text of a text block: the characters up to the first zero, or up to
// the block's size when it holds none.
std::u16string WideTextOfBlock(HGLOBAL h);
std::string AnsiTextOfBlock(HGLOBAL h);

// Text exchanged with the other programs of a display. Put is told of the
// text each time the clipboard closes after a change that left text on it.
// Get is asked on every opening: text when another program has put some
// since (it then replaces what the clipboard holds), nothing otherwise.
class ClipboardProvider {
 public:
  virtual ~ClipboardProvider() = default;
  virtual void Put(const std::u16string& text) = 0;
  virtual std::optional<std::u16string> Get() = 0;
};
void SetClipboardProvider(ClipboardProvider* p);

// Blocks alive (tests of leaks); empties the clipboard and closes it (tests).
size_t GlobalBlockCount();
void ResetClipboardForTests();

}  // namespace kov
