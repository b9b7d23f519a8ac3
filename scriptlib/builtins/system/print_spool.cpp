#include "scriptlib/builtins/system/print_spool.h"

#include <cstdlib>
#include <string>

#include "platform/draw/printer.h"
#include "scriptlib/core/body_decoders.h"
#include "scriptlib/core/library_vars.h"

std::unique_ptr<SpoolList> ScriptPrintQueue;
int32_t ScriptPrintMargin = 200;

namespace {

using namespace body;

SpoolCommand& Queue(uint8_t code) {
  if (!ScriptPrintQueue) ScriptPrintQueue = std::make_unique<SpoolList>();
  ScriptPrintQueue->emplace_back();
  SpoolCommand& c = ScriptPrintQueue->back();
  c.Code = code;
  return c;
}
void QueueText(uint8_t code, std::string_view text) { Queue(code).Text.Assign(text); }
void QueueValue(uint8_t code, int32_t value) { Queue(code).Value = value; }
uint8_t PenWidth(int32_t w) { return static_cast<uint8_t>(w <= 0 ? 1 : w); }

void PrintLnB(BuiltinCall& call) { QueueText(scTextLine, call.Str(0)); }
void PrintB(BuiltinCall& call) { QueueText(scTextPiece, call.Str(0)); }
void PrintFontB(BuiltinCall& call) { QueueText(scFontName, call.Str(0)); }
void PrintSizeB(BuiltinCall& call) { QueueValue(scFontSize, NegativeSize(call.Int(0))); }
void PrintAttrB(BuiltinCall& call) { QueueValue(scFontStyle, call.Int(0)); }
void SetMargeB(BuiltinCall& call) { QueueValue(scMargin, call.Int(0)); }
void SetPenB(BuiltinCall& call) { QueueValue(scSetY, call.Int(0)); }
void PrintColorB(BuiltinCall& call) { QueueValue(scColour, call.Int(0)); }
void FormFeedB(BuiltinCall&) { Queue(scNewPage); }
void PrintBitmapB(BuiltinCall& call) {
  SpoolCommand& c = Queue(scBitmapFile);
  c.X1 = call.Int(0);
  c.Text.Assign(call.Str(1));
}
void PrintLineB(BuiltinCall& call) {
  SpoolCommand& c = Queue(scLine);
  c.X1 = call.Int(0);
  c.Y1 = call.Int(1);
  c.X2 = call.Int(2);
  c.Y2 = call.Int(3);
  c.PenWidth = PenWidth(call.Int(4));
}
void PrintCircleB(BuiltinCall& call) {
  SpoolCommand& c = Queue(scCircle);
  c.X1 = call.Int(0);
  c.Y1 = call.Int(1);
  c.Value = call.Int(2);
  c.PenWidth = PenWidth(call.Int(3));
}

// A font whose "A" has no height gives 0 lines rather than a division fault.
void GetMaxLinesB(BuiltinCall& call) {
  const int32_t h = SpoolMeasure("A", call.Str(0), call.Int(1)).cy;
  call.ReturnInt(h > 0 ? LibraryVars.YPRINTPAGE / h : 0);
}
void HPrintTextB(BuiltinCall& call) { call.ReturnInt(SpoolMeasure(call.Str(0), call.Str(1), call.Int(2)).cy); }
void LPrintTextB(BuiltinCall& call) { call.ReturnInt(SpoolMeasure(call.Str(0), call.Str(1), call.Int(2)).cx); }

const FigureBuiltinBody kBodies[] = {
    {"INITPRINTER", Proc0<ScriptPrintInit>}, {"FPRINT", Proc0<ScriptPrintJob>},           {"PRINTLN", PrintLnB},
    {"PRINT", PrintB},             {"PRINTSIZE", PrintSizeB},     {"PRINTATTR", PrintAttrB},
    {"PRINTFONT", PrintFontB},     {"PRINTBITMAP", PrintBitmapB}, {"SETMARGE", SetMargeB},
    {"SETPEN", SetPenB},           {"FORMFEED", FormFeedB},       {"GETMAXLINES", GetMaxLinesB},
    {"PRINTCOLOR", PrintColorB},   {"PRINTLINE", PrintLineB},     {"PRINTCIRCLE", PrintCircleB},
    {"HPRINTTEXT", HPrintTextB},   {"LPRINTTEXT", LPrintTextB},
};

}  // namespace

void ScriptPrintStart() {
  ScriptPrintQueue.reset();
  ScriptPrintMargin = 200;
  try {
    LibraryVars.XPRINTPAGE = SpoolPrinter().PageWidth();
    LibraryVars.YPRINTPAGE = SpoolPrinter().PageHeight();
  } catch (const EPrinter&) {
    LibraryVars.XPRINTPAGE = LibraryVars.YPRINTPAGE = 0;
  }
}

void ScriptPrintInit() {
  if (ScriptPrintQueue)
    ScriptPrintQueue->clear();
  else
    ScriptPrintQueue = std::make_unique<SpoolList>();
}

void ScriptPrintJob() {
  if (!ScriptPrintQueue || ScriptPrintQueue->empty()) return;
  try {
    RunSpoolJob(*ScriptPrintQueue, SpoolPrinter(), "ZK-Scen Project", ScriptPrintMargin, true);
  } catch (const EPrintDrawing&) {
    // A queue that cannot be drawn would spoil every later job too.
    ScriptPrintQueue.reset();
    throw;
  }
  ScriptPrintQueue.reset();
}

void AddPrintBitmapHandle(int32_t x, int32_t bitmap) {
  SpoolCommand& c = Queue(scBitmap);
  c.X1 = x;
  c.Bitmap = bitmap;
}

std::span<const FigureBuiltinBody> ScriptPrintBuiltinBodies() { return kBodies; }
