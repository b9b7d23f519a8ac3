// The script source editor that screen code puts in place of a placeholder
// figure, and the plain procedures that work on the editor of the current
// figure. Lines are counted from 0, the caret line and the positions of the
// caret and the selection from 1. Texts are 8-bit (Windows-1252).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/scriptedit/synedit.h"
#include "runtime/screens/figurestate.h"

class TColMemo : public TSynEdit {
 public:
  // Over CurrentFigure: its name (15 characters at most), parent, bounds,
  // fill and pen colours; the 3-D border.
  explicit TColMemo(TComponent* owner);
  ~TColMemo() override;
  std::string ClassName() const override { return "TColMemo"; }

  std::string FigureName;
  // The editor's own search engine (it has no other owner).
  std::unique_ptr<TSynEditSearch> OwnSearch;
};

// The live editors, in creation order.
std::vector<TColMemo*>& ColMemoList();

// In a screen's first cycle only: the editor in place of CurrentFigure,
// which it becomes; nullptr otherwise.
TColMemo* CreateColMemo();
// The single editor; else the one of the current figure's name on the
// current form; else the last one on that form; else nullptr.
TColMemo* FindColMemo();

void ColMemoClear();
int32_t ColMemoLineCount();
std::string ColMemoGetLine(int32_t index);
void ColMemoSetLine(int32_t index, const std::string& text);
void ColMemoAddLine(const std::string& text);
void ColMemoSetUpdating(int32_t flag);
int32_t ColMemoCaretLine();
void ColMemoSetCaretXY(int32_t column, int32_t line);
bool ColMemoTakeModified();
void ColMemoSetBlockStart(int32_t line, int32_t column);
void ColMemoSetBlockEnd(int32_t line, int32_t column);
