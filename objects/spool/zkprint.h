// The print spool: code builds a document as a queue of simple commands
// (text lines and pieces, font changes, margin, lines, page breaks) and
// prints the whole queue as one job. Coordinates are printer pixels from the
// top left of the printable area. The script library's own spool queues the
// same records and prints them with RunSpoolJob.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/wintypes.h"
#include "runtime/screens/screenfile.h"

class TPrinter;

#pragma pack(push, 1)
// One queued command; each code uses only some fields.
struct SpoolCommand {
  uint8_t Code = 0;
  ShortString<255> Text;  // text, font name or picture file name
  int32_t Value = 0;      // size, style, Y, margin, colour or radius
  int32_t Bitmap = 0;     // picture handle
  int32_t X1 = 0;         // first x, circle centre, a picture's left margin
  int32_t Y1 = 0;
  int32_t X2 = 0;
  int32_t Y2 = 0;
  uint8_t PenWidth = 0;
};
#pragma pack(pop)
static_assert(sizeof(SpoolCommand) == 282, "the record as scripts lay it out");

enum SpoolCode : uint8_t {
  scTextLine = 0,
  scNone = 1,
  scFontSize = 2,
  scFontStyle = 3,
  scFontName = 4,
  scSetY = 5,
  scTextPiece = 6,
  scBitmap = 7,
  scMargin = 8,
  scLine = 9,
  scColour = 10,
  scCircle = 11,
  scNewPage = 12,
  scBitmapFile = 13,
};

// The value of a font-size command: -|size|, whatever size is.
inline int32_t NegativeSize(int32_t size) { return static_cast<int32_t>(-std::abs(int64_t{size})); }

// Prints the commands as one job titled title on printer: Arial 10 black
// (the font style left by the last job stays), then every command in order.
// margin is the left margin, changed by margin commands. A picture handle
// (code 7) is squeezed to what is left of the page below Y unless
// keepProportions. A failed job is dropped and its EPrinter passes on.
void RunSpoolJob(const std::vector<SpoolCommand>& commands, TPrinter& printer, std::string_view title,
                 int32_t& margin, bool keepProportions = false);

// ---- the spool of the screen objects ------------------------------------------
using SpoolList = std::vector<SpoolCommand>;
// The queue; none until an appender or SpoolInit makes it.
extern std::unique_ptr<SpoolList> SpoolQueue;
// The left margin, 200 at start; kept from job to job.
extern int32_t SpoolMargin;
// The printer's page when the spool started; 0 without a printer.
extern int32_t SpoolPageWidth, SpoolPageHeight;

// The printer the spool prints on (the program's printer unless set; null
// sets it back).
void SetSpoolPrinter(TPrinter* printer);
TPrinter& SpoolPrinter();
// Module start: an empty queue, margin 200, the page size of the printer.
void SpoolStart();

// Appenders; texts are cut to 255 characters.
void SpoolPrintLn(std::string_view text);
void SpoolPrintText(std::string_view text);
// Queued as -|size|.
void SpoolSetFontSize(int32_t size);
// 1 or 2 plain, 3 bold, 4 italic, 5 underline, 6 strike-out.
void SpoolSetFontStyle(uint8_t style);
void SpoolSetFontName(std::string_view name);
void SpoolSetMargin(int32_t margin);
// A width of 0 draws 1 wide.
void SpoolDrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t width);
void SpoolNewPage();

// Empties the queue (makes it when there is none).
void SpoolInit();
// Prints the queue as one job titled "Quorix I/O Project" and frees it; an
// empty queue starts no job. A printer error is shown in a message box.
void SpoolPrint();
// Text lines of that font per page: SpoolPageHeight div the height of "A";
// 0 without a printer.
int32_t SpoolMaxLines(std::string_view fontName, int32_t size);
// A text in that font, plain, at |size| points, measured on a printer
// object of its own set up like the spool's; EPrinter without a printer.
TSize SpoolMeasure(std::string_view text, std::string_view fontName, int32_t size);
// Measures in that font, plain, at |size| points on a printer like the
// spool's; 0 without a printer.
int32_t SpoolTextHeight(std::string_view text, std::string_view fontName, int32_t size);
int32_t SpoolTextWidth(std::string_view text, std::string_view fontName, int32_t size);
