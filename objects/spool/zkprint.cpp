/*
 * Holds the print spool. Each appender turns a call into a SpoolCommand and pushes it onto the
 * shared SpoolQueue. SpoolPrint moves the whole queue into RunSpoolJob and frees it. RunSpoolJob
 * walks the commands in order on the printer canvas, keeping a pen position (x, y) and a line
 * height h. SpoolStart resets the queue and margin and reads the page size from SpoolPrinter,
 * which falls back to the program's printer. The measuring helpers draw on a printer object of
 * their own, built with the spool printer's folder, resolution and orientation.
 */
#include "objects/spool/zkprint.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/draw/bitmap.h"
#include "platform/system/files.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "runtime/figures/bitmaploader.h"

// Null until an appender or SpoolInit creates it; SpoolPrint moves it out, so it is null again
// after every print.
std::unique_ptr<SpoolList> SpoolQueue;
// RunSpoolJob writes margin commands back through its reference to this, so a margin set in one
// job carries into the next; only SpoolStart puts it back to 200.
int32_t SpoolMargin = 200;
int32_t SpoolPageWidth = 0, SpoolPageHeight = 0;

namespace {

// Null means SpoolPrinter falls back to Printer().
TPrinter* g_printer = nullptr;

// Nearest integer, halves to even, whatever the x87 rounding mode.
int32_t RoundHalfEven(double v) {
  const double f = std::floor(v);
  const double d = v - f;
  double r = f;
  // Rounds from the floor: 2.5 gives f = 2, d = 0.5, f even, so 2; 3.5 has odd f = 3, so 4; -2.5
  // has f = -3, odd, so -2.
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0)) r += 1;
  return static_cast<int32_t>(r);
}

// A picture at (x, y) across the page between two margins of x, as high as
// the ratio gives; a zero-size picture prints nothing.
void PrintPicture(HBITMAP bitmap, int32_t x, int32_t y, bool fitPage, TPrinter& printer) {
  const std::shared_ptr<TBitmap> bmp = BitmapFromHandle(bitmap);
  if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0) return;
  const double bw = bmp->Width(), bh = bmp->Height();
  // The picture spans the page less x on each side: a 4800-pixel page with x = 200 gives w = 4400.
  const int32_t w = printer.PageWidth() - 2 * x;
  double ratio = w / bw;
  // The width stays w, so a capped picture is squeezed vertically: bw 100, bh 200, w 400 and 500
  // pixels of room give ratio min(4, 2.5) and a 400 x 500 print.
  if (fitPage) ratio = std::min(ratio, (printer.PageHeight() - y - 10) / bh);
  PrintBitmapStretched(bitmap, x, y, w, RoundHalfEven(bh * ratio), printer);
}

void PrintPictureFile(const std::string& name, int32_t x, int32_t y, TPrinter& printer) {
  const std::string file = name + ".Bmp";
  std::string host;
  // ResolvePath gives the host path used for loading, while FileExists checks the name with .Bmp
  // added; either failing prints nothing.
  if (!ResolvePath(file, host) || !FileExists(file)) return;
  auto bmp = std::make_shared<TBitmap>();
  try {
    bmp->LoadFromFile(host);
  } catch (const std::exception&) {
    return;  // not a picture: skipped like a missing one
  }
  // The loaded picture goes through a handle so it takes the same path as queued handles, never
  // fitted to the page; the handle is deleted once printed.
  const HBITMAP h = CreateBitmapHandle(bmp);
  PrintPicture(h, x, y, false, printer);
  DeleteObject(h);
}

void Append(SpoolCommand c) {
  // The queue is created on first use, so appenders work before SpoolInit.
  if (!SpoolQueue) SpoolQueue = std::make_unique<SpoolList>();
  SpoolQueue->push_back(c);
}

SpoolCommand WithText(uint8_t code, std::string_view text) {
  SpoolCommand c;
  c.Code = code;
  c.Text.Assign(text);
  return c;
}

SpoolCommand WithValue(uint8_t code, int32_t value) {
  SpoolCommand c;
  c.Code = code;
  c.Value = value;
  return c;
}

}  // namespace

void RunSpoolJob(const std::vector<SpoolCommand>& commands, TPrinter& printer, std::string_view title,
                 int32_t& margin, bool keepProportions) {
  printer.Title = std::string(title);
  printer.BeginDoc();
  // Any exception while drawing aborts the document before it is rethrown; EndDoc is reached only
  // when every command ran.
  try {
    TCanvas& c = printer.Canvas();
    c.Font.Name = "Arial";
    c.Font.SetSize(10);
    c.Font.Color = clBlack;
    c.Pen.Color = clBlack;
    // h is the advance of one text line, and is measured again after every font change.
    int32_t h = c.TextHeight("A");
    int32_t x = 0, y = 0;
    // A text taller than the page fits on no page: cut to a fragment, or at
    // the largest sizes dropped whole by the drawing library, it would
    // leave a page that does not show it. The job fails instead.
    auto fitsThePage = [&](const std::string& text) {
      // The height is widened to 64 bits before abs, so INT_MIN cannot overflow.
      if (text.empty() || std::abs(int64_t{c.Font.Height()}) <= printer.PageHeight()) return true;
      c.NoteFailure("the text \"" + text + "\" in " + c.Font.Name + " at " + std::to_string(c.Font.Size()) +
                    " points is taller than the page");
      return false;
    };
    for (const SpoolCommand& cmd : commands) {
      switch (cmd.Code) {
        case scTextLine:
          if (fitsThePage(cmd.Text.Str())) c.TextOut(margin + x, y, cmd.Text.Str());
          // x returns to 0 and y moves down one line even when the text was refused.
          x = 0;
          y += h;
          break;
        case scFontSize: {
          // A size no font height can hold is no size the job can print.
          const int64_t points = std::abs(int64_t{cmd.Value});
          if (points * c.Font.PixelsPerInch / 72 > INT_MAX) {
            c.NoteFailure("the font " + c.Font.Name + " at " + std::to_string(points) +
                          " points cannot be drawn (no font is that large)");
            break;
          }
          // Queued sizes are -|size| (NegativeSize), so abs gives back the point size.
          c.Font.SetSize(static_cast<int>(points));
          h = c.TextHeight("A");
          break;
        }
        case scFontStyle:
          // Codes 1 and 2 clear the style, and 3 to 6 add to it, so styles build up until a 1 or
          // 2.
          switch (cmd.Value) {
            case 1:
            case 2: c.Font.Style = 0; break;
            case 3: c.Font.Style |= fsBold; break;
            case 4: c.Font.Style |= fsItalic; break;
            case 5: c.Font.Style |= fsUnderline; break;
            case 6: c.Font.Style |= fsStrikeOut; break;
            default: break;
          }
          h = c.TextHeight("A");
          break;
        case scFontName:
          c.Font.Name = cmd.Text.Str();
          h = c.TextHeight("A");
          break;
        // y is set absolutely and x is left where it was.
        case scSetY: y = cmd.Value; break;
        case scTextPiece: {
          const std::string text = cmd.Text.Str();
          if (fitsThePage(text)) c.TextOut(margin + x, y, text);
          // x advances by the text width even when the text was refused, so later pieces keep
          // their place on the line.
          x += c.TextWidth(text);
          break;
        }
        // Placed at the current y with X1 as its side margin; y does not move past the picture.
        case scBitmap: PrintPicture(static_cast<HBITMAP>(cmd.Bitmap), cmd.X1, y, !keepProportions, printer); break;
        case scMargin:
          // The margin is written through the reference, so the caller sees it after the job.
          margin = cmd.Value;
          x = 0;
          break;
        case scLine:
          c.Pen.Width = cmd.PenWidth;
          // Lines use absolute coordinates and ignore the margin and the text position.
          c.MoveTo(cmd.X1, cmd.Y1);
          c.LineTo(cmd.X2, cmd.Y2);
          break;
        case scColour:
          c.Pen.Color = cmd.Value;
          c.Font.Color = cmd.Value;
          break;
        case scCircle:
          c.Pen.Width = cmd.PenWidth;
          // X1, Y1 is the centre and Value the radius: centre (100, 100) with radius 20 gives the
          // box 80, 80 to 120, 120.
          c.Ellipse(cmd.X1 - cmd.Value, cmd.Y1 - cmd.Value, cmd.X1 + cmd.Value, cmd.Y1 + cmd.Value);
          break;
        case scNewPage:
          printer.NewPage();
          // Only y resets on a new page; x keeps its value.
          y = 0;
          break;
        case scBitmapFile: PrintPictureFile(cmd.Text.Str(), cmd.X1, y, printer); break;
        default: break;  // code 1 and unknown codes
      }
    }
  } catch (...) {
    printer.Abort();
    throw;
  }
  printer.EndDoc();
}

void SetSpoolPrinter(TPrinter* printer) { g_printer = printer; }

TPrinter& SpoolPrinter() { return g_printer ? *g_printer : Printer(); }

void SpoolStart() {
  SpoolQueue.reset();
  SpoolMargin = 200;
  try {
    // A printer that throws EPrinter leaves both sizes 0, which makes SpoolMaxLines return 0.
    SpoolPageWidth = SpoolPrinter().PageWidth();
    SpoolPageHeight = SpoolPrinter().PageHeight();
  } catch (const EPrinter&) {
    SpoolPageWidth = SpoolPageHeight = 0;
  }
}

void SpoolPrintLn(std::string_view text) { Append(WithText(scTextLine, text)); }
void SpoolPrintText(std::string_view text) { Append(WithText(scTextPiece, text)); }
void SpoolSetFontSize(int32_t size) { Append(WithValue(scFontSize, NegativeSize(size))); }
void SpoolSetFontStyle(uint8_t style) { Append(WithValue(scFontStyle, style)); }
void SpoolSetFontName(std::string_view name) { Append(WithText(scFontName, name)); }
void SpoolSetMargin(int32_t margin) { Append(WithValue(scMargin, margin)); }

void SpoolDrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t width) {
  SpoolCommand c;
  c.Code = scLine;
  c.X1 = x1;
  c.Y1 = y1;
  c.X2 = x2;
  c.Y2 = y2;
  c.PenWidth = width == 0 ? 1 : width;
  Append(c);
}

void SpoolNewPage() { Append(WithValue(scNewPage, 0)); }

void SpoolInit() {
  // An existing vector is kept and only emptied.
  if (SpoolQueue) SpoolQueue->clear();
  else SpoolQueue = std::make_unique<SpoolList>();
}

void SpoolPrint() {
  if (!SpoolQueue || SpoolQueue->empty()) return;
  // The queue is freed whatever becomes of the job.
  const std::unique_ptr<SpoolList> queue = std::move(SpoolQueue);
  try {
    // keepProportions defaults to false, so queued picture handles are fitted to the page; only
    // EPrinter is caught and anything else reaches the caller.
    RunSpoolJob(*queue, SpoolPrinter(), "Quorix I/O Project", SpoolMargin);
  } catch (const EPrinter& e) {
    ShowMessage(e.what());
  }
}

namespace {

// 0 without a printer.
TSize Measure(std::string_view text, std::string_view fontName, int32_t size) {
  try {
    // Turns a missing or failing printer into a zero size for the three measuring functions below.
    return SpoolMeasure(text, fontName, size);
  } catch (const EPrinter&) {
    return {};
  }
}

}  // namespace

TSize SpoolMeasure(std::string_view text, std::string_view fontName, int32_t size) {
  const TPrinter& spool = SpoolPrinter();
  if (!spool.Available()) throw EPrinter(kNoPrinterMessage);
  // The probe is a separate printer of the same folder, resolution and orientation, with kind
  // "record" when the spool records and "pdf" otherwise.
  TPrinter probe(spool.Folder(), spool.Records() ? "record" : "pdf");
  probe.SetResolution(spool.Resolution());
  probe.SetOrientation(spool.Orientation());
  TCanvas& c = probe.Canvas();
  c.Font.Name = std::string(fontName);
  // Style 0 and abs(size) mean that negative queued sizes and any job's style measure the same, as
  // plain text.
  c.Font.Style = 0;
  c.Font.SetSize(std::abs(size));
  return c.TextExtent(std::string(text));
}

int32_t SpoolMaxLines(std::string_view fontName, int32_t size) {
  const int32_t h = Measure("A", fontName, size).cy;
  // A page of 6600 with an "A" 50 high gives 132 lines; a height of 0 returns 0 rather than
  // dividing. The page height is the one stored by SpoolStart.
  return h > 0 ? SpoolPageHeight / h : 0;
}

int32_t SpoolTextHeight(std::string_view text, std::string_view fontName, int32_t size) {
  return Measure(text, fontName, size).cy;
}

int32_t SpoolTextWidth(std::string_view text, std::string_view fontName, int32_t size) {
  return Measure(text, fontName, size).cx;
}
