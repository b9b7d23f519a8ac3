// A grid in a placeholder figure of the form, built as a screen's first
// cycle builds it; the placeholder is left as the current figure.
#pragma once
#include "objects/grid/gridapi.h"
#include "platform/controls/forms.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/sysvars.h"

inline void BuildGridFigure(TForm& form, const char* name, int width, int height, int32_t cols, int32_t rows,
                            int32_t fixedCols, int32_t fixedRows) {
  CurrentForm = &form;
  auto* placeholder = new TWinControl(&form);
  placeholder->SetParent(&form);
  placeholder->SetName(name);
  placeholder->SetBounds(0, 0, width, height);
  CurrentFigure = placeholder;
  SystemVars.START_SCEN = 1;
  CustomGrid(cols, rows, fixedCols, fixedRows);
  SystemVars.START_SCEN = 0;
}
