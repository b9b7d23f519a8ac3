// Drawing one ladder cell on a cell surface.
#pragma once
#include <string>

#include "objects/ladder/laddercells.h"
#include "objects/viewers/cellsurface.h"

using LadderSurface = CellSurface;
using CanvasLadderSurface = CanvasCellSurface;

constexpr TColor kLadderGrey = 12632256;
constexpr TColor kLadderSegmentFill = 12308991;
constexpr int kLadderNormalWidth = kCellNormalWidth;

// Draws the cell at a zoom level (0..3), live or not, on a background of the
// viewer's fill colour.
void DrawLadderCell(LadderSurface& s, const QLADDER::Cellule& cell, int level, bool live, TColor fill);
// Whether painting draws the cell live.
bool DrawnLive(const QLADDER::Cellule& cell, bool liveMode);
