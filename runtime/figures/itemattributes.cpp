#include "runtime/figures/itemattributes.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/draw/bitmap.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "runtime/figures/pictures.h"

ItemFields ParseItemText(std::u16string_view s, bool acceptNul) {
  const char16_t sep = acceptNul && s.find(u'\0') != std::u16string_view::npos ? u'\0' : u'\1';
  ItemFields f;
  const size_t a = s.find(sep);
  if (a == std::u16string_view::npos) {
    f.text = s;
    return f;
  }
  f.attributed = true;
  f.bitmap = s.substr(0, a);
  const size_t b = s.find(sep, a + 1);
  if (b == std::u16string_view::npos) {
    f.text = s.substr(a + 1);
    return f;
  }
  f.text = s.substr(a + 1, b - a - 1);
  const size_t c = s.find(sep, b + 1);
  if (c == std::u16string_view::npos) return f;
  f.colour = s.substr(b + 1, c - b - 1);
  f.indent = s.substr(c + 1);
  return f;
}

std::string ItemAttributeLine(const ItemFields& f) {
  if (!f.attributed) return " ";
  std::string line;
  line.reserve(f.bitmap.size() + f.colour.size() + f.indent.size() + 2);
  line += WideToAnsi(f.bitmap);
  line += '\v';
  line += WideToAnsi(f.colour);
  line += '\v';
  line += WideToAnsi(f.indent);
  return line;
}

WideString ItemAttributeList::Accept(const WideString& text) {
  pending_ = isActive_ && isActive_();
  if (!pending_) return text;
  // As ParseItemText and ItemAttributeLine, on views of the text: a list
  // filled item by item copies each field once.
  const std::u16string_view s = text;
  const char16_t sep = acceptNul_ && s.find(u'\0') != std::u16string_view::npos ? u'\0' : u'\1';
  const size_t a = s.find(sep);
  if (a == std::u16string_view::npos) {
    pendingLine_.assign(1, ' ');
    return text;
  }
  const size_t b = s.find(sep, a + 1);
  const size_t c = b == std::u16string_view::npos ? b : s.find(sep, b + 1);
  std::u16string_view colour, indent;
  if (c != std::u16string_view::npos) {
    colour = s.substr(b + 1, c - b - 1);
    indent = s.substr(c + 1);
  }
  pendingLine_ = WideToAnsi(s.substr(0, a));
  pendingLine_ += '\v';
  pendingLine_ += WideToAnsi(colour);
  pendingLine_ += '\v';
  pendingLine_ += WideToAnsi(indent);
  return WideString(b == std::u16string_view::npos ? s.substr(a + 1) : s.substr(a + 1, b - a - 1));
}

void ItemAttributeList::Stored(int index, bool inserted) {
  if (!pending_) return;
  pending_ = false;
  if (index < 0) return;
  if (inserted) {
    if (index > int(lines_.size())) lines_.resize(index, " ");
    lines_.insert(lines_.begin() + index, std::move(pendingLine_));
  } else if (index < int(lines_.size())) {
    lines_[index] = std::move(pendingLine_);
  }
}

void ItemAttributeList::Deleted(int index) {
  if (index >= 0 && index < int(lines_.size())) lines_.erase(lines_.begin() + index);
}

void ItemAttributeList::Cleared() { lines_.clear(); }

namespace {

struct Attr {
  std::string bitmap;
  TColor colour = 0;
  int indent = 0;
};

Attr ReadLine(const std::string& line) {
  Attr a;
  const size_t v1 = line.find('\v');
  if (v1 == std::string::npos) return a;
  a.bitmap = line.substr(0, v1);
  const size_t v2 = line.find('\v', v1 + 1);
  const std::string colour = line.substr(v1 + 1, v2 == std::string::npos ? std::string::npos : v2 - v1 - 1);
  a.colour = static_cast<TColor>(std::strtoll(colour.c_str(), nullptr, 10));
  if (v2 != std::string::npos) a.indent = std::atoi(line.c_str() + v2 + 1);
  return a;
}

// The bitmap resource of that name, else the file of that name with ".bmp".
std::unique_ptr<TBitmap> ItemBitmap(const std::string& name, bool resourcesOnly) {
  if (name.empty()) return nullptr;
  if (auto res = LoadBitmapResource(name)) return res;
  if (resourcesOnly) return nullptr;
  const std::string file = name + ".bmp";
  if (!FileExists(file)) return nullptr;
  try {
    auto bmp = std::make_unique<TBitmap>();
    bmp->LoadFromFile(file);
    return bmp;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The width of ItemBitmap's picture, -1 for none. Resources are built in
// and never change, so their widths are kept; a file is looked at each time.
int ItemBitmapWidth(std::string_view name) {
  if (name.empty()) return -1;
  thread_local std::map<std::string, int, std::less<>> resourceWidths;
  if (auto it = resourceWidths.find(name); it != resourceWidths.end()) return it->second;
  const std::string named(name);
  if (auto res = LoadBitmapResource(named)) return resourceWidths.emplace(named, res->Width()).first->second;
  const std::unique_ptr<TBitmap> bmp = ItemBitmap(named, false);
  return bmp ? bmp->Width() : -1;
}

}  // namespace

void DrawAttributedItem(TCanvas& c, const ItemAttributeList& attrs, int index, const WideString& text,
                        const TRect& r, bool selected, const ItemPaint& how) {
  const std::string* line = attrs.Line(index);
  if (attrs.Empty() || !line) {
    c.FillRect(r);
    const int h = c.TextExtent(text).cy;
    c.TextOut(r.Left + 2, r.Top + (r.Height() - h) / 2, text);
    return;
  }
  const Attr a = ReadLine(*line);
  if (selected && (how.combo || !how.pressed)) {
    c.Brush.Color = clHighlight;
    c.Font.Color = clHighlightText;
  } else {
    c.Brush.Color = how.fillColor;
    c.Font.Color = a.colour;
  }
  c.Brush.Style = bsSolid;
  c.FillRect(r);
  int x = r.Left + a.indent;
  if (std::unique_ptr<TBitmap> bmp = ItemBitmap(a.bitmap, false)) {
    const int fontHeight = c.GetTextMetrics().height;
    int y = r.Top;
    if (bmp->Height() + 2 < fontHeight) y = r.Top + (fontHeight - bmp->Height() + 2) / 2;
    c.TransparentBlt(x + 1, y, bmp->Width(), bmp->Height(), bmp->Pixels(), 0, 0, bmp->Width(), bmp->Height(),
                     RGB(0, 0, 255));
    x += bmp->Width() + 6;
  }
  c.Brush.Style = bsClear;
  c.TextOut(x, r.Top, text);
  c.Brush.Style = bsSolid;
}

int MeasureAttributedItem(TCanvas& c, const ItemAttributeList& attrs, int index, bool combo) {
  int h = combo ? c.GetTextMetrics().height : c.TextExtent(u"Wq").cy;
  if (const std::string* line = attrs.Line(index)) {
    if (std::unique_ptr<TBitmap> bmp = ItemBitmap(ReadLine(*line).bitmap, true)) h = std::max(h, bmp->Height() + 2);
  }
  return h;
}

int MeasureAttributedItemWidth(TCanvas& c, const ItemAttributeList& attrs, int index, const WideString& text) {
  const std::string* line = attrs.Empty() ? nullptr : attrs.Line(index);
  if (!line) return c.TextExtent(text).cx + 4;
  // As ReadLine reads them, the colour aside.
  const size_t v1 = line->find('\v');
  if (v1 == std::string::npos) return c.TextExtent(text).cx + 2;
  const size_t v2 = line->find('\v', v1 + 1);
  int x = v2 != std::string::npos ? std::atoi(line->c_str() + v2 + 1) : 0;
  if (const int w = ItemBitmapWidth(std::string_view(*line).substr(0, v1)); w >= 0) x += w + 6;
  return x + c.TextExtent(text).cx + 2;
}
