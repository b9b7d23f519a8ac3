#include "platform/draw/graphics.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/draw/gdiobjects.h"

namespace {

// One fixed scheme: the classic grey desktop colours, as 0x00BBGGRR.
constexpr DWORD kSysColors[COLOR_COUNT] = {
    RGB(212, 208, 200),  // scroll bar
    RGB(58, 110, 165),   // background
    RGB(10, 36, 106),    // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(212, 208, 200),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(212, 208, 200),  // active border
    RGB(212, 208, 200),  // inactive border
    RGB(128, 128, 128),  // application work space
    RGB(10, 36, 106),    // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(212, 208, 200),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(212, 208, 200),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(64, 64, 64),     // 3D dark shadow
    RGB(212, 208, 200),  // 3D light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
    RGB(0, 0, 0),        // (unused index 25)
    RGB(0, 0, 128),      // hot light
    RGB(166, 202, 240),  // gradient active caption
    RGB(192, 192, 192),  // gradient inactive caption
    RGB(10, 36, 106),    // menu highlight
    RGB(212, 208, 200),  // menu bar
};

struct Metrics {
  int v[SM_COUNT] = {};
  Metrics() {
    auto set = [&](int i, int x) { v[i] = x; };
    set(SM_CXSCREEN, 1024); set(SM_CYSCREEN, 768);
    set(SM_CXVSCROLL, 16); set(SM_CYHSCROLL, 16); set(SM_CYCAPTION, 19);
    set(SM_CXBORDER, 1); set(SM_CYBORDER, 1); set(SM_CXDLGFRAME, 3); set(SM_CYDLGFRAME, 3);
    set(SM_CYVTHUMB, 16); set(SM_CXHTHUMB, 16); set(SM_CXICON, 32); set(SM_CYICON, 32);
    set(SM_CXCURSOR, 32); set(SM_CYCURSOR, 32); set(SM_CYMENU, 19);
    set(SM_CXFULLSCREEN, 1024); set(SM_CYFULLSCREEN, 768 - 19 - 30);
    set(SM_MOUSEPRESENT, 1); set(SM_CYVSCROLL, 16); set(SM_CXHSCROLL, 16);
    set(SM_CXMIN, 112); set(SM_CYMIN, 27); set(SM_CXSIZE, 18); set(SM_CYSIZE, 18);
    set(SM_CXFRAME, 4); set(SM_CYFRAME, 4); set(SM_CXMINTRACK, 112); set(SM_CYMINTRACK, 27);
    set(SM_CXDOUBLECLK, 4); set(SM_CYDOUBLECLK, 4); set(SM_CXICONSPACING, 75);
    set(SM_CYICONSPACING, 75); set(SM_CXEDGE, 2); set(SM_CYEDGE, 2);
    set(SM_CXSMICON, 16); set(SM_CYSMICON, 16); set(SM_CYSMCAPTION, 15);
    set(SM_CXDRAG, 4); set(SM_CYDRAG, 4); set(SM_CXMENUCHECK, 13); set(SM_CYMENUCHECK, 13);
    set(SM_CXVIRTUALSCREEN, 1024); set(SM_CYVIRTUALSCREEN, 768); set(SM_CMONITORS, 1);
  }
};
Metrics g_metrics;

// The 20 static colours of a palette display: 10 at the start, 10 at the end.
constexpr PALETTEENTRY kSystemPalette[kSystemPaletteSize] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

struct Table {
  std::mutex mu;
  std::unordered_map<DWORD, std::pair<kov::gdi::Kind, std::shared_ptr<void>>> objects;
  DWORD next = 0x00010000;
  // An object may own others that have handles (a bitmap's canvas): it is
  // released off the map and outside the lock, so that their removal finds
  // a whole map and a free lock.
  std::shared_ptr<void> Take(std::unordered_map<DWORD, std::pair<kov::gdi::Kind, std::shared_ptr<void>>>::iterator it) {
    std::shared_ptr<void> object = std::move(it->second.second);
    objects.erase(it);
    return object;
  }
};
// Never destroyed: objects still held at program end (and statics released
// after this one would be) may remove their handles until the very end.
Table& table() {
  static Table* t = new Table;
  return *t;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

namespace kov::gdi {

DWORD AddObject(Kind kind, std::shared_ptr<void> object) {
  Table& t = table();
  std::lock_guard lock(t.mu);
  DWORD h;
  do {
    h = t.next++;
    if (t.next == 0) t.next = 0x00010000;
  } while (t.objects.count(h));
  t.objects.emplace(h, std::make_pair(kind, std::move(object)));
  return h;
}

std::shared_ptr<void> FindObject(DWORD h, Kind kind) {
  Table& t = table();
  std::lock_guard lock(t.mu);
  auto it = t.objects.find(h);
  if (it == t.objects.end() || it->second.first != kind) return nullptr;
  return it->second.second;
}

bool RemoveObject(DWORD h) {
  Table& t = table();
  std::shared_ptr<void> removed;
  {
    std::lock_guard lock(t.mu);
    auto it = t.objects.find(h);
    if (it == t.objects.end()) return false;
    removed = t.Take(it);
  }
  return true;
}

}  // namespace kov::gdi

DWORD GetSysColor(int index) {
  if (index < 0 || index >= COLOR_COUNT) return 0;
  return kSysColors[index];
}

TColor ColorToRGB(TColor c) {
  if (c < 0) return static_cast<TColor>(GetSysColor(c & 0xFF));
  if ((c >> 24) == 0x01) {  // an index into the palette: the system palette here
    const int i = c & 0xFFFF;
    if (i >= kSystemPaletteSize) return clBlack;
    return RGB(kSystemPalette[i].peRed, kSystemPalette[i].peGreen, kSystemPalette[i].peBlue);
  }
  return c & 0xFFFFFF;
}

int GetSystemMetrics(int index) {
  if (index < 0 || index >= SM_COUNT) return 0;
  return g_metrics.v[index];
}

void SetScreenSize(int width, int height) {
  g_metrics.v[SM_CXSCREEN] = g_metrics.v[SM_CXVIRTUALSCREEN] = width;
  g_metrics.v[SM_CYSCREEN] = g_metrics.v[SM_CYVIRTUALSCREEN] = height;
  g_metrics.v[SM_CXFULLSCREEN] = width;
  g_metrics.v[SM_CYFULLSCREEN] = height - g_metrics.v[SM_CYCAPTION] - 30;
}

int PenModeToRop2(TPenMode m) {
  static constexpr int kMap[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                 R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                 R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                 R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
  const int i = static_cast<int>(m);
  return i >= 0 && i < 16 ? kMap[i] : R2_COPYPEN;
}

int TFont::Size() const {
  // Height = -Size * ppi / 72, rounded; the inverse rounds the same way.
  const int h = height_ < 0 ? -height_ : height_;
  return static_cast<int>(std::lround(h * 72.0 / PixelsPerInch));
}

void TFont::SetSize(int points) {
  const double h = std::round(points * static_cast<double>(PixelsPerInch) / 72.0);
  height_ = -static_cast<int>(std::clamp(h, -double{INT_MAX}, double{INT_MAX}));
}

std::string MapFontFace(const std::string& face) {
  const std::string f = Lower(face);
  if (f == "arial" || f == "ms sans serif" || f == "microsoft sans serif" || f == "tahoma" ||
      f == "helvetica" || f == "ms shell dlg" || f == "system" || f.empty())
    return "Liberation Sans";
  if (f == "courier new" || f == "courier" || f == "fixedsys" || f == "terminal") return "Liberation Mono";
  if (f == "times new roman" || f == "times") return "Liberation Serif";
  return face;
}

UINT GetSystemPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) {
  if (!out) return kSystemPaletteSize;
  UINT n = 0;
  for (UINT i = start; i < kSystemPaletteSize && n < count; ++i) out[n++] = kSystemPalette[i];
  return n;
}

HPALETTE CreatePaletteFromEntries(const std::vector<PALETTEENTRY>& entries) {
  if (entries.empty() || entries.size() > 256) return 0;
  return kov::gdi::AddObject(kov::gdi::Kind::Palette, std::make_shared<std::vector<PALETTEENTRY>>(entries));
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 256) return 0;
  std::vector<PALETTEENTRY> e(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return CreatePaletteFromEntries(e);
}

const std::vector<PALETTEENTRY>* PaletteEntries(HPALETTE pal) {
  auto p = kov::gdi::FindObject(pal, kov::gdi::Kind::Palette);
  // The table keeps the object alive until DeleteObject.
  return static_cast<const std::vector<PALETTEENTRY>*>(p.get());
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  const auto* e = PaletteEntries(pal);
  if (!e) return 0;
  if (!out) return static_cast<UINT>(e->size());
  UINT n = 0;
  for (UINT i = start; i < e->size() && n < count; ++i) out[n++] = (*e)[i];
  return n;
}

BOOL DeleteObject(HGDIOBJ h) {
  // Only palettes and bitmaps are objects a caller may delete.
  if (!kov::gdi::FindObject(h, kov::gdi::Kind::Palette) && !kov::gdi::FindObject(h, kov::gdi::Kind::Bitmap))
    return FALSE;
  return kov::gdi::RemoveObject(h) ? TRUE : FALSE;
}
