/*
 * Splits list item texts into bitmap, text, colour and indent fields, keeps attribute lines
 * alongside a list's stored items, and paints and measures items from those lines. Accept takes an
 * item's text before it is stored and returns the text to store; Stored then files the pending
 * line at the item's index, while Deleted and Cleared keep the lines in step. An attribute line
 * joins bitmap name, colour and indent with vertical tabs, and " " marks an item without
 * attributes. Drawing and measuring read a line back and load its bitmap from a resource or a
 * ".bmp" file.
 */
#include "runtime/figures/itemattributes.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/draw/bitmap.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "runtime/figures/pictures.h"

namespace {

// An item text's fields as views of it.
struct FieldViews {
  bool attributed = false;
  std::u16string_view bitmap, text, colour, indent;
};

// NUL separates the fields only when acceptNul is set and the text holds a NUL; otherwise \1 does.
// With no separator the whole text is the item text and the item is not attributed. Example:
// "pic\1Name\1255\14" gives bitmap "pic", text "Name", colour "255" and indent "4"; colour and
// indent are filled only once a third separator is found.
FieldViews SplitItemText(std::u16string_view s, bool acceptNul) {
  const char16_t sep = acceptNul && s.find(u'\0') != std::u16string_view::npos ? u'\0' : u'\1';
  FieldViews f;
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

void AttributeLine(std::u16string_view bitmap, std::u16string_view colour, std::u16string_view indent,
                   std::string& line) {
  // Assigning rather than appending lets a reused pending line start afresh.
  line = WideToAnsi(bitmap);
  line += '\v';
  line += WideToAnsi(colour);
  line += '\v';
  line += WideToAnsi(indent);
}

}  // namespace

ItemFields ParseItemText(std::u16string_view s, bool acceptNul) {
  const FieldViews v = SplitItemText(s, acceptNul);
  ItemFields f;
  f.attributed = v.attributed;
  f.bitmap = v.bitmap;
  f.text = v.text;
  f.colour = v.colour;
  f.indent = v.indent;
  return f;
}

std::string ItemAttributeLine(const ItemFields& f) {
  // A single space is the line of an item without attributes, as Accept also makes it.
  if (!f.attributed) return " ";
  std::string line;
  AttributeLine(f.bitmap, f.colour, f.indent, line);
  return line;
}

WideString ItemAttributeList::Accept(const WideString& text) {
  // pending_ tells Stored whether to file a line; with no isActive_ callback, or one returning
  // false, the text passes through unchanged and Stored does nothing.
  pending_ = isActive_ && isActive_();
  if (!pending_) return text;
  // On views of the text: a list filled item by item copies each field once.
  const FieldViews f = SplitItemText(text, acceptNul_);
  if (!f.attributed) {
    pendingLine_.assign(1, ' ');
    return text;
  }
  AttributeLine(f.bitmap, f.colour, f.indent, pendingLine_);
  return WideString(f.text);
}

void ItemAttributeList::Stored(int index, bool inserted) {
  if (!pending_) return;
  pending_ = false;
  // A negative index drops the pending line. Inserting past the end pads with " " lines so the new
  // line lands at index; replacing past the end discards it.
  if (index < 0) return;
  if (inserted) {
    if (index > int(lines_.size())) lines_.resize(size_t(index), " ");
    lines_.insert(size_t(index), std::move(pendingLine_));
  } else if (index < int(lines_.size())) {
    lines_[size_t(index)] = std::move(pendingLine_);
  }
}

void ItemAttributeList::Deleted(int index) {
  if (index >= 0 && index < int(lines_.size())) lines_.erase(size_t(index));
}

void ItemAttributeList::Cleared() { lines_.clear(); }

namespace {

// An attribute line's fields; the bitmap's name is a view of the line.
struct Attr {
  std::string_view bitmap;
  TColor colour = 0;
  int indent = 0;
};

// A line without a vertical tab gives an empty bitmap name, colour 0 and indent 0; a colour that
// is not a decimal number also reads as 0.
Attr ReadLine(const std::string& line) {
  Attr a;
  const size_t v1 = line.find('\v');
  if (v1 == std::string::npos) return a;
  a.bitmap = std::string_view(line).substr(0, v1);
  const size_t v2 = line.find('\v', v1 + 1);
  const std::string colour = line.substr(v1 + 1, v2 == std::string::npos ? std::string::npos : v2 - v1 - 1);
  a.colour = static_cast<TColor>(std::strtoll(colour.c_str(), nullptr, 10));
  if (v2 != std::string::npos) a.indent = std::atoi(line.c_str() + v2 + 1);
  return a;
}

// The bitmap resource of that name, else the file of that name with ".bmp".
std::unique_ptr<TBitmap> ItemBitmap(std::string_view name, bool resourcesOnly) {
  if (name.empty()) return nullptr;
  // Resources come first; resourcesOnly stops before the file system is touched, and a file that
  // fails to load gives null.
  if (auto res = LoadBitmapResource(name)) return res;
  if (resourcesOnly) return nullptr;
  const std::string file = std::string(name) + ".bmp";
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
  // The cache is per thread and holds resource widths only; std::less<> lets a string_view key be
  // looked up without building a string.
  thread_local std::map<std::string, int, std::less<>> resourceWidths;
  if (auto it = resourceWidths.find(name); it != resourceWidths.end()) return it->second;
  if (auto res = LoadBitmapResource(name)) return resourceWidths.emplace(name, res->Width()).first->second;
  const std::unique_ptr<TBitmap> bmp = ItemBitmap(name, false);
  return bmp ? bmp->Width() : -1;
}

}  // namespace

void DrawAttributedItem(TCanvas& c, const ItemAttributeList& attrs, int index, const WideString& text,
                        const TRect& r, bool selected, const ItemPaint& how) {
  const std::string* line = attrs.Line(index);
  // Without attribute lines or a line for this index, the text is drawn 2 pixels in and centred
  // vertically.
  if (attrs.Empty() || !line) {
    c.FillRect(r);
    const int h = c.TextExtent(text).cy;
    c.TextOut(r.Left + 2, r.Top + (r.Height() - h) / 2, text);
    return;
  }
  const Attr a = ReadLine(*line);
  // Selection colours are used unless a pressed, non-combo list is being drawn.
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
    // A bitmap is moved down only when it plus 2 is shorter than the font: font 16 and bitmap 10
    // give y = Top + (16 - 10 + 2) / 2 = Top + 4. Pure blue pixels are left transparent.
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
  // Combos use the font height, other lists the height of "Wq"; only a resource bitmap can raise
  // it, to its height plus 2.
  int h = combo ? c.GetTextMetrics().height : c.TextExtent(u"Wq").cy;
  if (const std::string* line = attrs.Line(index)) {
    if (std::unique_ptr<TBitmap> bmp = ItemBitmap(ReadLine(*line).bitmap, true)) h = std::max(h, bmp->Height() + 2);
  }
  return h;
}

int MeasureAttributedItemWidth(TCanvas& c, const ItemAttributeList& attrs, int index, const WideString& text) {
  const std::string* line = attrs.Empty() ? nullptr : attrs.Line(index);
  // Widths follow DrawAttributedItem's layout: indent, then bitmap width plus 6 when there is a
  // bitmap, then the text plus 2; plain items get the text plus 4.
  if (!line) return c.TextExtent(text).cx + 4;
  const Attr a = ReadLine(*line);
  int x = a.indent;
  if (const int w = ItemBitmapWidth(a.bitmap); w >= 0) x += w + 6;
  return x + c.TextExtent(text).cx + 2;
}
