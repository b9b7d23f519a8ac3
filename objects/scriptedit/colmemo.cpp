/*
 * Script source editors that screen code creates over a placeholder figure during the screen's
 * first cycle. Each new editor goes into a process-wide list and takes the placeholder's place.
 * The ColMemo procedures look up their editor again on every call through FindColMemo, so they
 * need no handle. They convert between 8-bit and wide text, and between 1-based script positions
 * and the editor's 0-based ones.
 */
#include "objects/scriptedit/colmemo.h"

#include <algorithm>
#include <cstdint>

#include "objects/scriptedit/pashighlighter.h"
#include "objects/common/objectcontrol.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/sysvars.h"

namespace {
constexpr size_t kFigureNameLength = 15;
}  // namespace

using namespace figapi;

std::vector<TColMemo*>& ColMemoList() {
  static std::vector<TColMemo*> list;
  return list;
}

TColMemo::TColMemo(TComponent* owner) : TSynEdit(owner) {
  // Only the first 15 characters of the figure name are kept; FindColMemo compares against this
  // copy.
  FigureName = FigGetName().substr(0, kFigureNameLength);
  if (CurrentFigure) {
    SetParent(CurrentFigure->Parent());
    SetBounds(GetXOrg(), GetYOrg(), GetXFin() - GetXOrg(), GetYFin() - GetYOrg());
    SetFillColor(static_cast<TColor>(GetFillColor()));
    Color = FillColor;
    SetLineColor(static_cast<TColor>(GetColor()));
  }
  BorderStyle = bsSingleBorder;
  // Source lines are as long as the compiler takes them, blanks included.
  SetMaxColumns(INT32_MAX - 1);
  Options |= eoKeepTrailingBlanks;
}

// Screens live as long as the program, but an editor that goes anyway must
// not be reached again.
TColMemo::~TColMemo() {
  auto& list = ColMemoList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

TColMemo* CreateColMemo() {
  // Outside the start phase, or without a current figure, no editor is made.
  if (!SystemVars.START_SCEN || !CurrentFigure) return nullptr;
  // The owner is the current form, else the figure's parent form; it also owns the highlighter.
  TComponent* owner = CurrentForm ? static_cast<TComponent*>(CurrentForm) : GetParentForm(CurrentFigure);
  auto* memo = new TColMemo(owner);
  memo->SetHighlighter(new TSynPasSyn(owner));
  // The memo owns its search engine; SearchEngine only points at it.
  memo->OwnSearch = std::make_unique<TSynEditSearch>();
  memo->SearchEngine = memo->OwnSearch.get();
  auto& list = ColMemoList();
  list.push_back(memo);
  // A new showing of the screen replaces its earlier editor.
  if (auto* old = dynamic_cast<TColMemo*>(CurrentFigure)) list.erase(std::remove(list.begin(), list.end(), old), list.end());
  ReplaceCurrentPlaceholder(memo);
  return memo;
}

TColMemo* FindColMemo() {
  const auto& list = ColMemoList();
  // A single editor is used whatever the current form is.
  if (list.size() == 1) return list.front();
  const std::string name = FigGetName();
  TColMemo* found = nullptr;
  // Among the editors on the current form, the loop keeps the last one it saw and stops early at
  // one with the figure's name.
  for (TColMemo* m : list) {
    if (GetParentForm(m) != CurrentForm) continue;
    found = m;
    if (m->FigureName == name) break;
  }
  return found;
}

void ColMemoClear() {
  if (TColMemo* m = FindColMemo()) m->ClearAll(false, false);
}

int32_t ColMemoLineCount() {
  const TColMemo* m = FindColMemo();
  return m ? m->Lines().Count() : 0;
}

std::string ColMemoGetLine(int32_t index) {
  const TColMemo* m = FindColMemo();
  if (!m || index < 0 || index >= m->Lines().Count()) return {};
  return WideToAnsi(m->Lines().Get(index));
}

void ColMemoSetLine(int32_t index, const std::string& text) {
  TColMemo* m = FindColMemo();
  if (m && index >= 0 && index < m->Lines().Count()) m->Lines().Put(index, AnsiToWide(text));
}

void ColMemoAddLine(const std::string& text) {
  if (TColMemo* m = FindColMemo()) m->Lines().Add(AnsiToWide(text));
}

void ColMemoSetUpdating(int32_t) { FindColMemo(); }

int32_t ColMemoCaretLine() {
  const TColMemo* m = FindColMemo();
  // The editor's caret line is 0-based; scripts get it 1-based.
  return m ? m->CaretY() + 1 : 0;
}

void ColMemoSetCaretXY(int32_t column, int32_t line) {
  TColMemo* m = FindColMemo();
  if (!m) return;
  // Setting the block start at the caret leaves no selection. (1, 1) becomes {0, 0}.
  m->SetCaretXY(TPoint{column - 1, line - 1});
  m->SetBlockBegin(m->GetCaretXY());
}

bool ColMemoTakeModified() {
  TColMemo* m = FindColMemo();
  if (!m) return false;
  // The modified flag is read and then cleared, so each edit is reported once.
  const bool modified = m->IsModified();
  m->SetModified(false);
  return modified;
}

void ColMemoSetBlockStart(int32_t line, int32_t column) {
  if (TColMemo* m = FindColMemo()) m->SetBlockBegin(TPoint{column - 1, line - 1});
}

void ColMemoSetBlockEnd(int32_t line, int32_t column) {
  if (TColMemo* m = FindColMemo()) m->SetBlockEnd(TPoint{column - 1, line - 1});
}
