// The source editor control: the wide-text editor painting each line as its
// highlighter's tokens (colour and font style per token) with the state at
// the start of every line kept, a plain search engine over its lines, its
// own clipboard format for text blocks, and a double click that selects the
// word under the pointer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "objects/scriptedit/highlighter.h"
#include "objects/uniedit/uniedit.h"

// Finds text in an editor's lines, line by line from a position on.
class TSynEditSearch {
 public:
  // The first match at or after from (column = character index); false when
  // none. A match never spans lines.
  bool FindNext(const TWideStringList& lines, const std::u16string& pattern, bool matchCase, TPoint from,
                TPoint& found) const;
};

// The clipboard format "Kovant Control Block Type", registered once.
UINT SynEditBlockFormat();

class TSynEdit : public TUniEdit {
 public:
  explicit TSynEdit(TComponent* owner);
  ~TSynEdit() override;
  std::string ClassName() const override { return "TSynEdit"; }

  TSynCustomHighlighter* Highlighter() const { return highlighter_; }
  // Not owned; the editor forgets it when it is destroyed.
  void SetHighlighter(TSynCustomHighlighter* h);
  TSynEditSearch* SearchEngine = nullptr;  // not owned

  // The highlighter's state at the start of line i (0 for the first line).
  TSynCustomHighlighter::TRange LineStartRange(int32_t i);

  void LineStyles(int32_t line, std::vector<TCharStyle>& out) override;
  void LineStoreChanged(int32_t line, TLineChange change) override;
  // The word (letters, digits and "_") at p; an empty range at p off a word.
  void GetWordAndBounds(TPoint p, TPoint& start, std::u16string& word, TPoint& end) override;

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  // Runs the highlighter over line i from its start state; the end state.
  TSynCustomHighlighter::TRange ScanLine(int32_t i);
  void FirstLineStartsNormal();
  // Recomputes the start states below line from on, at least through the
  // line after through and then while they change, repainting each line
  // whose start state changed.
  void Rescan(int32_t from, int32_t through);

  TSynCustomHighlighter* highlighter_ = nullptr;
  // ranges_[i]: the state at the start of line i; one entry per line.
  std::vector<TSynCustomHighlighter::TRange> ranges_;
};
