// Drawing one grafcet cell on a cell surface.
#pragma once
#include "objects/grafcet/grafcetcells.h"
#include "objects/viewers/cellsurface.h"

constexpr TColor kGrafcetStepFill = 12632256;  // grey
constexpr TColor kGrafcetActiveFill = 33023;   // orange
constexpr TColor kGrafcetLead = 8421504;       // the line to the action box
constexpr TColor kGrafcetComment = 8388736;    // purple

// Draws the cell at a zoom level (0..3), live or not.
void DrawGrafcetCell(CellSurface& s, const QGrafcet::Cellule& cell, int level, bool live);
// Whether painting draws the cell live.
inline bool GrafcetDrawnLive(const QGrafcet::Cellule& cell, bool liveMode) { return liveMode && cell.IsStep(); }
