/*
 * Binds the grid built-in names to bodies. Most bodies are adapter templates from body_decoders
 * that unpack the script arguments and pass them to a grid API function. Two are written out here:
 * CUSTOMGRID returns the created grid as a 32-bit number, and FLYINGCELLS passes a column and a
 * row in and out through VAR arguments.
 */
#include "scriptlib/grid_builtins.h"

#include "objects/grid/gridapi.h"
#include "scriptlib/body_decoders.h"

namespace {

using namespace body;

// The grid travels to script code as a 32-bit number (0: none).
void CustomGridB(BuiltinCall& call) {
  TZkGrid* g = CustomGrid(call.Int(0), call.Int(1), call.Int(2), call.Int(3));
  // Keeps the low 32 bits of the grid's address; a null grid becomes 0.
  call.ReturnInt(static_cast<int32_t>(reinterpret_cast<uintptr_t>(g)));
}

void FlyingCellsB(BuiltinCall& call) {
  int32_t* col = call.Var<int32_t>(0);
  int32_t* row = call.Var<int32_t>(1);
  // An unresolved VAR reads as 0 and is not written back, so GridFlyingCell still runs with the
  // other value.
  int32_t c = col ? *col : 0, r = row ? *row : 0;
  GridFlyingCell(c, r);
  if (col) *col = c;
  if (row) *row = r;
}

// Each name must equal a registered signature's name exactly, because the registration table binds
// bodies by string comparison.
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
};

}  // namespace

std::span<const FigureBuiltinBody> GridBuiltinBodies() { return kBodies; }
