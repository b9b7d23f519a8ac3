// The script print spool: built-in routines queue print commands and FPRINT
// sends the whole queue as one job to the printer both spools print on
// (SpoolPrinter). The commands are the print spool's records, printed by its
// job loop.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "objects/spool/zkprint.h"
#include "scriptlib/core/builtin_call.h"

// The queue; none until INITPRINTER or a queued command makes it.
extern std::unique_ptr<SpoolList> ScriptPrintQueue;
// Left margin of text in printer pixels; kept from one job to the next.
extern int32_t ScriptPrintMargin;

// Library start: no queue, margin 200, XPRINTPAGE/YPRINTPAGE from the
// printer (0 when it does not answer).
void ScriptPrintStart();
// INITPRINTER: empties the queue (makes it when there is none).
void ScriptPrintInit();
// FPRINT: prints the queue as one job and frees it; an empty queue starts no
// job. A printer error passes on and the queue stays, except for a job that
// could not be drawn (EPrintDrawing), whose queue goes.
void ScriptPrintJob();
// Queues a bitmap the spool borrows, drawn page-wide between side margins of x.
void AddPrintBitmapHandle(int32_t x, int32_t bitmap);

std::span<const FigureBuiltinBody> ScriptPrintBuiltinBodies();
