#include "profibus/screens/paramscreens.h"

#include <algorithm>
#include <array>
#include <string>

#include "objects/buttons/bmpbut.h"
#include "objects/grid/gridapi.h"
#include "objects/grid/zkgrid.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "profibus/config/dpconfig.h"
#include "profibus/gsd/gsdreaders.h"
#include "platform/system/messagesink.h"
#include "runtime/stores/numconv.h"
#include "profibus/screens/configgrid.h"
#include "profibus/screens/untranslated.h"
#include "profibus/gsd/userparams.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

int32_t TextListIndex = 0;
std::string ValueText;
int32_t ChosenIndex = 0;

namespace userparams {

namespace {

constexpr uint16_t kEscape = 27;
constexpr uint16_t kReturn = 13;
constexpr uint32_t kGridOptions = 4239;
constexpr int kValueColumn = 2;
constexpr const char* kParamCaption = "Param\xE8tres";

// The state each of the two screens keeps of its own.
struct ParamScreen {
  bool head;  // PARAMTETE: the station's parameters, and no translation of what it fills in
  std::array<GsdPrmDef, kMaxParamRows + 1> Defs{};  // by grid row from 1
  int32_t Shown = 0;  // parameter rows in the grid
  int32_t ParamColumn = 0;
  int32_t ParamRow = 0;

  // The definition of a grid row that holds a parameter.
  const GsdPrmDef* Def(int32_t row) const { return row >= 1 && row <= Shown ? &Defs[row] : nullptr; }
};

ParamScreen g_head{true};
ParamScreen g_module{false};
// The file's text lists, read again whenever either screen builds its grid.
GsdTextLists GsdItems;

bool ValidTextList(int32_t n) { return n >= 0 && n < kGsdTextListCount; }

ConfDp* EditedRecord() { return ConfTable::ValidRow(EditedRow) ? &SlaveConfTable[EditedRow] : nullptr; }

std::string Cell(int col, int row) { return WideToAnsi(GridGetCellText(col, row)); }
void SetCell(int col, int row, const std::string& text) { GridSetCellText(col, row, AnsiToWide(text)); }
int32_t OffsetOfRow(int32_t row) { return kov::TolerantStrToInt(Cell(0, row)); }

// The clamping range of the value kinds, signed for the signed ones.
int64_t Lowest(const GsdPrmDef& d) { return ParamRangeMin(d); }
int64_t Highest(const GsdPrmDef& d) { return ParamRangeMax(d); }

void ShowValue(const ConfDp& rec, int32_t row, int32_t offset, const GsdPrmDef& def) {
  if (def.TextRef == -1) {
    SetCell(kValueColumn, row, std::to_string(GetParamNumber(rec, offset, def)));
  } else if (ValidTextList(def.TextRef)) {
    GridSetCellKind("CONTROL", kValueColumn, row);
    GridSetCellControl(kValueColumn, row, "ListBox1");
    SetCell(kValueColumn, row, GetParamText(GsdItems, rec, offset, def.TextRef, def));
  }
  // A text list the file cannot have leaves the cell empty.
}

void BuildGrid(ParamScreen& s) {
  GridEnableDisplay(false);
  GridClear();
  GridSetCellText(1, 0, TranslateText(AnsiToWide("Intitul\xE9")));
  GridSetCellText(2, 0, TranslateText(u"Valeur"));
  ClearGsdItems(GsdItems);
  ConfDp* rec = EditedRecord();
  const std::string file = rec ? rec->GsdName.Text() : std::string();
  ReadPrmTexts(file, GsdItems);
  GsdTextList refs;
  if (rec && s.head)
    ReadExtUserPrmDataRefs(file, refs);
  else if (rec)
    ReadModuleExtUserPrmDataRefs(file, rec->Model_name.Text(), refs);
  // The rows the definitions have room for; the rest are not shown.
  s.Shown = static_cast<int32_t>(std::min<size_t>(refs.size(), kMaxParamRows));
  s.Defs.fill(GsdPrmDef{});
  // The titles and one row a parameter; a grid without parameters keeps one
  // empty row, as a grid has at least one row below its titles.
  GridSetRowCount(std::max(s.Shown, 1) + 1);
  {
    Untranslated off(s.head);
    for (int32_t r = 1; r <= s.Shown; ++r) {
      const GsdTextItem& ref = refs[r - 1];
      SetCell(0, r, std::to_string(ref.Value));
      std::string name;
      ReadExtUserPrmData(file, ref.Text, s.Defs[r], name);
      SetCell(1, r, name);
      ShowValue(*rec, r, ref.Value, s.Defs[r]);
    }
    GridEnableDisplay(true);
    GridCellChange();
  }
}

// Editing and the range hint of the current cell's row.
void OfferEditing(const ParamScreen& s) {
  const GsdPrmDef* def = s.Def(s.ParamRow);
  std::string hint;
  if (def && def->TextRef == -1) {
    GridValidEdit();
    if (PrmKindWidth(def->Kind) > 0)
      hint = "Min=" + std::to_string(Lowest(*def)) + "  Max=" + std::to_string(Highest(*def));
  } else {
    GridDevalidEdit();
  }
  Untranslated off(s.head);
  FigSetHint(hint);
}

// Fills the choice list with the row's value names and selects the shown
// one; false when the row has no text list.
bool OpenChoiceList(const ParamScreen& s) {
  ValueText = Cell(kValueColumn, s.ParamRow);
  const GsdPrmDef* def = s.Def(s.ParamRow);
  TextListIndex = def ? def->TextRef : -1;
  if (!ValidTextList(TextListIndex)) return false;
  TControl* grid = CurrentFigure;
  if (FigSelect("ListBox1")) {
    figapi::ClearList();
    for (const GsdTextItem& item : GsdItems[TextListIndex]) FigAddString(item.Text);
    FigSetSelString(ValueText, -1);
  }
  CurrentFigure = grid;
  return true;
}

// An edit the parameter bytes could not take is said, never dropped.
void ReportRefusedEdit(ParamEdit edit, const ConfDp& rec, int32_t offset) {
  const std::string where = "offset " + std::to_string(offset) + ", " + std::to_string(rec.PrmDataLen) + " bytes";
  if (edit == ParamEdit::PastLength)
    kov::ShowMessage(kov::MessageIcon::Error, kParamCaption,
                     "Param\xE8tre hors de la longueur des param\xE8tres", where);
  else if (edit == ParamEdit::TooLong)
    kov::ShowMessage(kov::MessageIcon::Error, kParamCaption,
                     "Param\xE8tres trop longs", where + ": more than 255 characters");
}

// A typed value: only column 2 counts, a text that is no number gives the
// minimum, and the value is held in the parameter's range and in what its
// bits or bytes can hold.
void TakeTypedValue(const ParamScreen& s, int32_t row) {
  const GsdPrmDef* def = s.Def(row);
  ConfDp* rec = EditedRecord();
  if (!def || def->TextRef != -1 || !rec) return;
  int64_t v = kov::WholeStrToInt(Cell(kValueColumn, row)).value_or(Lowest(*def));
  if (v < Lowest(*def))
    v = Lowest(*def);
  else if (v > Highest(*def))
    v = Highest(*def);
  v = std::clamp<int64_t>(v, ParamKindMin(*def), ParamKindMax(*def));
  const int32_t offset = OffsetOfRow(row);
  const ParamEdit edit = SetParamNumber(*rec, offset, *def, v);
  Untranslated off(s.head);
  if (edit != ParamEdit::Written) {
    // The cell shows what the bytes hold: a type without a value takes none.
    ShowValue(*rec, row, offset, *def);
    ReportRefusedEdit(edit, *rec, offset);
    return;
  }
  SetCell(kValueColumn, row, std::to_string(v));
}

void ParameterGrid(ParamScreen& s) {
  if (SystemVars.START_SCEN) {
    CustomGrid(3, 40, 1, 1);
    GridSetOptions(kGridOptions);
    GridSetColWidth(0, 20);
    GridSetColWidth(1, 200);
    GridSetColWidth(2, 200);
  }
  GridDevalidEdit();
  if (CurrentForm && CurrentForm->DisplayPending) BuildGrid(s);
  GridGetCurrentCell(s.ParamColumn, s.ParamRow);
  OfferEditing(s);
  if (GridDoubleClicked() && s.ParamColumn == kValueColumn && !Cell(kValueColumn, s.ParamRow).empty()) {
    if (!OpenChoiceList(s)) return;
    // The cell's button found the list empty the first time, and a double
    // click beside the button or a key does not bring it: the list, now
    // holding the row's values, is brought over the cell.
    TZkGrid* grid = CurrentGrid();
    if (grid && !grid->HostedControl) GridCurrentCellAction();
  }
  if (GridCellChange()) {
    s.ParamRow = GridGetRowChanged();
    TakeTypedValue(s, s.ParamRow);
  }
}

void ChoiceList(ParamScreen& s) {
  if (SystemVars.START_SCEN) figapi::HideControl();
  // A value is chosen by a press on it, or by Return in the list.
  const bool chosen = figapi::TopLBDown() || (figapi::GetFocus() && (GetVirtualKey() & 0xFF) == kReturn);
  if (!chosen) return;
  ChosenIndex = figapi::GetSelIndex();
  const GsdPrmDef* def = s.Def(s.ParamRow);
  ConfDp* rec = EditedRecord();
  if (ChosenIndex < 0 || !def || !rec) return;
  const int32_t offset = OffsetOfRow(s.ParamRow);
  const ParamEdit edit = SetParamFromChoice(GsdItems, *rec, offset, def->TextRef, *def, ChosenIndex);
  if (edit == ParamEdit::PastLength || edit == ParamEdit::TooLong) {
    ReportRefusedEdit(edit, *rec, offset);
    return;
  }
  // A type without a value takes none: the cell keeps what the bytes hold.
  if (edit == ParamEdit::Written) GridSetCurrentCellText(AnsiToWide(FigGetSelString()));
  // The choice is made: the list goes and the grid has the focus again.
  if (TZkGrid* grid = CurrentGrid()) grid->HideHostedControl();
}

void OkButton() {
  // Escape in the open choice list puts the list away, not the screen.
  if (GetVirtualKey() == kEscape) {
    TZkGrid* grid = CurrentGrid();
    if (grid && grid->HostedControl) {
      grid->HideHostedControl();
      return;
    }
  }
  if (figapi::Button() || GetVirtualKey() == kEscape) CloseAppli();
}

}  // namespace

void HeadOkButton() { OkButton(); }

void HeadInfoButton() {
  if (ButtonPressed()) DisplayScreenModal("Infotete");
}

void HeadChoiceList() { ChoiceList(g_head); }
void HeadParameterGrid() { ParameterGrid(g_head); }
void ModuleOkButton() { OkButton(); }
void ModuleChoiceList() { ChoiceList(g_module); }
void ModuleParameterGrid() { ParameterGrid(g_module); }

}  // namespace userparams
