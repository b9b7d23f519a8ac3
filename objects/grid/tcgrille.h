// The grid screen object: turns a placeholder figure of a screen into a grid
// (through CustomGrid, so the current-grid operations reach it under the
// placeholder's name) with the size, fixed cells, column widths, sizing and
// moving rights and default extents stored in the screen.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/common/objectcontrol.h"
#include "objects/grid/zkgrid.h"
#include "runtime/screens/component.h"

class TCGrille : public Component {
 public:
  static constexpr int kStoredWidths = 51;

  TCGrille() {
    Kind = fkWindow;
    ColWidths.fill(64);
  }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  // A negative column count, or one the data cannot hold, is a damaged stream.
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // The grid once built (the form owns it).
  TZkGrid* Grid() const { return grid_.get(); }

  std::string Hint;
  uint8_t GridPending = 1;
  int32_t Rows = 5, Cols = 5, FixedCols = 1, FixedRows = 1;
  uint8_t RowMoving = 1, ColMoving = 1, RowSizing = 1, ColSizing = 1;
  std::array<int32_t, kStoredWidths> ColWidths;
  // Widths of the columns from 51 on, kept so a screen saves what it loaded.
  std::vector<int32_t> MoreWidths;
  int32_t GridOptions = 0;
  int32_t DefaultColWidth = 64, DefaultRowHeight = 18;

 private:
  void BuildGrid();
  void ApplySettings();
  int32_t StoredWidth(int32_t col) const;

  ObjectControl<TZkGrid> grid_{this};
};

extern const ComponentClass kCGrilleClass;
// Registers "TCGrille" (kind 145).
void RegisterGridObjects();
