// Items of owner-draw-variable list and combo boxes that carry a bitmap
// name, a colour and an indent in their text, separated by the character 1:
// bitmap \1 text [\1 colour [\1 indent]].
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/controls/stdctrls.h"

struct ItemFields {
  bool attributed = false;  // the text held a separator
  std::u16string bitmap, text, colour, indent;
};

// Splits an item text. Without a separator the whole text is the display
// text. A text with two separators keeps fields 1 and 2 only. With
// acceptNul (combo boxes) a NUL character, when present, is the separator.
ItemFields ParseItemText(std::u16string_view s, bool acceptNul = false);

// The attribute line of an item (Windows-1252): bitmap VT colour VT indent,
// ending with the second VT when the indent is empty; a single blank for an
// item without attributes.
std::string ItemAttributeLine(const ItemFields& f);

// Keeps one attribute line per item beside a control's item list, while the
// control's style is owner-draw variable (isActive). Attach it with
// list.ItemHook = &attributes.
class ItemAttributeList : public TListItems::Hook {
 public:
  ItemAttributeList(std::function<bool()> isActive, bool acceptNul)
      : isActive_(std::move(isActive)), acceptNul_(acceptNul) {}
  const kov::BlockList<std::string>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }
  // Line of item i, or nullptr.
  const std::string* Line(int i) const { return i >= 0 && i < int(lines_.size()) ? &lines_[size_t(i)] : nullptr; }

  WideString Accept(const WideString& text) override;
  void Stored(int index, bool inserted) override;
  void Deleted(int index) override;
  void Cleared() override;

 private:
  std::function<bool()> isActive_;
  bool acceptNul_;
  bool pending_ = false;
  std::string pendingLine_;
  kov::BlockList<std::string> lines_;
};

// What the drawing of one item needs from its control.
struct ItemPaint {
  TColor fillColor = clWindow;  // background of unselected items
  bool pressed = false;         // list box: selected items keep their own colours
  bool combo = false;
};

// Draws item index (display text text) in r. Without attribute lines: the
// plain drawing; else picture, colour and indent from the item's line.
void DrawAttributedItem(TCanvas& c, const ItemAttributeList& attrs, int index, const WideString& text,
                        const TRect& r, bool selected, const ItemPaint& how);
// The height of item index with the canvas's font.
int MeasureAttributedItem(TCanvas& c, const ItemAttributeList& attrs, int index, bool combo);
// The width DrawAttributedItem takes for the item: its indent, picture and text.
int MeasureAttributedItemWidth(TCanvas& c, const ItemAttributeList& attrs, int index, const WideString& text);
