/*
 * Provides the bodies for the scripts' grid routines. Most entries wrap grid functions in the body
 * decoder templates, which unpack integer or boolean arguments and results. The hand-written
 * bodies first check whether the current figure holds a ListView. When it holds a ListView with a
 * view, counts, cell text, column widths, clearing and the current cell go to it instead of the
 * grid; when it holds a ListView without a view, they mostly answer empty values. Text reaches
 * scripts as ANSI and the grid as wide strings.
 */
#include "scriptlib/builtins/objects/grids.h"

#include "objects/grid/gridapi.h"
#include "objects/lists/listview.h"
#include "platform/system/encoding.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "scriptlib/core/body_decoders.h"

namespace {

using namespace body;

// The grid travels to script code as a 32-bit number (0: none).
void CustomGridB(BuiltinCall& call) {
  // The four integer arguments go to CustomGrid in order; the returned pointer is handed to the
  // script as an integer.
  TZkGrid* g = CustomGrid(call.Int(0), call.Int(1), call.Int(2), call.Int(3));
  call.ReturnInt(static_cast<int32_t>(reinterpret_cast<uintptr_t>(g)));
}

// Both arguments are in-out variables: their values seed GridFlyingCell and its results are
// written back. A missing variable passes 0 and receives nothing.
void FlyingCellsB(BuiltinCall& call) {
  int32_t* col = call.Var<int32_t>(0);
  int32_t* row = call.Var<int32_t>(1);
  int32_t c = col ? *col : 0, r = row ? *row : 0;
  GridFlyingCell(c, r);
  if (col) *col = c;
  if (row) *row = r;
}

// The list view of the current figure, when it shows one: most table
// routines act on it instead of the current grid.
TListView* ReportView(ListView*& object) {
  // object is set even when there is no view, so callers can tell "no list view" (object null)
  // from "list view without a view" (object set, result null).
  object = dynamic_cast<ListView*>(FigGetObject().object);
  return object ? object->View() : nullptr;
}

// Only the low 16 bits of the options word reach the grid; for example, 0x12345 becomes 0x2345.
void SetOptionsB(BuiltinCall& call) { GridSetOptions(call.Int(0) & 0xFFFF); }

// A shown list view gives its column count, a list view without a view gives 0, and anything else
// asks the grid.
void GetColCountB(BuiltinCall& call) {
  ListView* lv = nullptr;
  if (TListView* v = ReportView(lv)) return call.ReturnInt(v->ColumnCount());
  call.ReturnInt(lv ? 0 : GridGetColCount());
}

// Same three cases as GetColCountB, using the item count.
void GetRowCountB(BuiltinCall& call) {
  ListView* lv = nullptr;
  if (TListView* v = ReportView(lv)) return call.ReturnInt(v->Count());
  call.ReturnInt(lv ? 0 : GridGetRowCount());
}

void GetTextB(BuiltinCall& call) {
  // Argument 0 is the column and argument 1 the row; GetCell takes the row first.
  const int32_t col = call.Int(0), row = call.Int(1);
  ListView* lv = nullptr;
  if (TListView* v = ReportView(lv)) {
    // A column above ColumnCount or a row above Count answers an empty string.
    if (col > v->ColumnCount() || row > v->Count()) return call.ReturnString("");
    return call.ReturnString(lv->GetCell(row, col));
  }
  if (lv) return call.ReturnString("");
  // The grid's wide text is converted to ANSI for the script.
  call.ReturnString(WideToAnsi(GridGetCellText(col, row)));
}

void SetTextB(BuiltinCall& call) {
  const int32_t col = call.Int(0), row = call.Int(1);
  // The text passes through TranslateText and is held wide; a list view receives it converted back
  // to ANSI.
  const std::u16string text = TranslateText(AnsiToWide(call.Str(2)));
  ListView* lv = nullptr;
  // Called only for its output: any list view, shown or not, takes the text instead of the grid.
  ReportView(lv);
  if (lv) return lv->SetCell(row, col, WideToAnsi(text));
  GridSetCellText(col, row, text);
}

// Goes straight to the grid's current cell, with no translation and no list view check.
void SetTextCurrentB(BuiltinCall& call) { GridSetCurrentCellText(AnsiToWide(call.Str(0))); }

void SetColWidthB(BuiltinCall& call) {
  const int32_t col = call.Int(0), width = call.Int(1);
  // The width is checked before the column and list view tests.
  CheckGridExtent(width, "Column width");
  // A negative column is ignored.
  if (col < 0) return;
  ListView* lv = nullptr;
  if (TListView* v = ReportView(lv)) {
    // A column the view lacks changes nothing; Invalidate redraws the view with the new width.
    if (TListColumn* c = v->Column(col)) {
      c->Width = width;
      v->Invalidate();
    }
    return;
  }
  // A list view without a view changes nothing; only non-list-view objects reach the grid.
  if (!lv) GridSetColWidth(col, width);
}

void ClearGridB(BuiltinCall&) {
  ListView* lv = nullptr;
  // Any list view, shown or not, is cleared instead of the grid.
  ReportView(lv);
  if (lv) return lv->ClearItems();
  GridClear();
}

void GetCurrentB(BuiltinCall& call) {
  int32_t* col = call.Var<int32_t>(0);
  int32_t* row = call.Var<int32_t>(1);
  ListView* lv = nullptr;
  ReportView(lv);
  // For a list view only the row variable is written, with the selected index; the column variable
  // keeps its value.
  if (lv) {
    if (row) *row = lv->GetSelectedIndex();
    return;
  }
  // For the grid, both variables seed GridGetCurrentCell and receive its results, as in
  // FlyingCellsB.
  int32_t c = col ? *col : 0, r = row ? *row : 0;
  GridGetCurrentCell(c, r);
  if (col) *col = c;
  if (row) *row = r;
}

void CommandB(BuiltinCall& call) { GridSetCellKind(call.Str(0), call.Int(1), call.Int(2)); }

void SetControlB(BuiltinCall& call) { GridSetCellControl(call.Int(0), call.Int(1), call.Str(2)); }

// The templated entries adapt grid functions of the matching signature to the call.
const FigureBuiltinBody kBodies[] = {
    {"CUSTOMGRID", CustomGridB},
    {"GSETCOL", ProcInt<GridSetCol>},
    {"GSETROW", ProcInt<GridSetRow>},
    {"GSETCOLCOUNT", ProcInt<GridSetColCount>},
    {"GSETROWCOUNT", ProcInt<GridSetRowCount>},
    {"GSETROWHEIGHT", ProcInt2<GridSetRowHeight>},
    {"GSETFIXEDCOLOR", ProcInt<GridSetFixedColour>},
    {"GSETTEXTFIXEDCOLOR", ProcInt<GridSetFixedTextColour>},
    {"GSETFIXEDCOLS", ProcInt<GridSetFixedCols>},
    {"GSETFIXEDROWS", ProcInt<GridSetFixedRows>},
    {"GDEPLACEFOCUS", Bool0<GridFocusMoved>},
    {"GCELLCHANGE", Bool0<GridCellChange>},
    {"GDBCLICK", Bool0<GridDoubleClicked>},
    {"GGETCOLWIDTH", IntInt<GridGetColWidth>},
    {"GGETROWHEIGHT", IntInt<GridGetRowHeight>},
    {"GVALIDEDIT", Proc0<GridValidEdit>},
    {"GDEVALIDEDIT", Proc0<GridDevalidEdit>},
    {"GSETCELLCOLOR", ProcInt3<GridSetCellColour>},
    {"GGETCELLCOLOR", IntInt2<GridGetCellColour>},
    {"GSETTEXTCOLOR", ProcInt3<GridSetTextColour>},
    {"GGETTEXTCOLOR", IntInt2<GridGetTextColour>},
    {"FLYINGCELLS", FlyingCellsB},
    {"GGETCOLCHANGED", Int0<GridGetColChanged>},
    {"GGETROWCHANGED", Int0<GridGetRowChanged>},
    {"GENABLEDISPLAY", ProcBool<GridEnableDisplay>},
    {"GSETLEFTCOL", ProcInt<GridSetLeftCol>},
    {"GSETTOPROW", ProcInt<GridSetTopRow>},
    {"GGETTOPROW", Int0<GridGetTopRow>},
    {"GSETDODBCLICK", ProcBool<GridSetDoubleClickEdit>},
    {"GSETUNICODE", ProcBool<GridSetUnicode>},
    {"GSETOPTIONS", SetOptionsB},
    {"GGETCOLCOUNT", GetColCountB},
    {"GGETROWCOUNT", GetRowCountB},
    {"GGETTEXT", GetTextB},
    {"GSETTEXT", SetTextB},
    {"GSETTEXTCURRENT", SetTextCurrentB},
    {"GSETCOLWIDTH", SetColWidthB},
    {"GCLEARGRID", ClearGridB},
    {"GGETCURRENT", GetCurrentB},
    {"GCOMMAND", CommandB},
    {"GSETCONTROL", SetControlB},
};

}  // namespace

std::span<const FigureBuiltinBody> GridBuiltinBodies() { return kBodies; }
