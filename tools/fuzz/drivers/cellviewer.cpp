#include "objects/grafcet/cadregraf.h"
#include "objects/ladder/cadrelad.h"
#include "tools/fuzz/drivers/objectplace.h"
#include "tools/fuzz/fuzzdriver.h"

namespace {

TWinControl* Placeholder(const char* name) {
  TForm& form = fuzzobj::Form();
  auto* figure = new TWinControl(&form);
  figure->SetParent(&form);
  figure->SetName(name);
  figure->SetBounds(10, 10, 400, 300);
  CurrentFigure = figure;
  return figure;
}

}  // namespace

// The same bytes as a ladder and as a grafcet file, loaded by the viewers
// themselves (cells laid out, virtual size fitted) and painted.
void FuzzOne(const uint8_t* data, size_t size) {
  static TCadreLad* ladder = (Placeholder("LADDER"), TCadreLad::CreateInPlaceOfCurrentFigure());
  static TCadreGraf* grafcet = (Placeholder("GRAFCET"), TCadreGraf::CreateInPlaceOfCurrentFigure());
  if (ladder) {
    ladder->Load(FuzzInputFile(data, size, "in.lad"));
    ladder->Repaint();
  }
  if (grafcet) {
    grafcet->Load(FuzzInputFile(data, size, "in.Gr7"));
    grafcet->Repaint();
  }
}
