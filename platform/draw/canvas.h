// TCanvas: drawing with Windows GDI pixel rules on a cairo surface.
//
// On an image surface (ARGB32) every figure is rasterised by our own code so
// that end points, pen widths, raster operations and fills land on the same
// pixels as on Windows; only text goes through cairo (FreeType, no
// antialiasing). On a vector surface (the printer's PDF pages) the same calls
// become cairo paths and text, so a PDF keeps real, searchable text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/graphics.h"
#include "platform/system/wintypes.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

class TGraphic;

// Ternary raster operations (source, destination, brush pattern).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// DrawText format flags.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// GetDeviceCaps indexes.
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int RC_PALETTE = 0x0100;

constexpr TColor CLR_INVALID = static_cast<TColor>(0xFFFFFFFF);

enum TFillStyle { fsSurface, fsBorder };

// Applies a ternary raster operation to one pixel's RGB bits: the code's
// index byte is the truth table over (pattern, source, destination).
uint32_t ApplyRop3(DWORD rop, uint32_t pattern, uint32_t source, uint32_t dest);
// Applies a pen raster operation (R2_ code) to RGB bits.
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dest);

// A read-only look at ARGB32 pixels (stride in pixels).
struct PixelView {
  const uint32_t* data = nullptr;
  int width = 0, height = 0, stride = 0;
  uint32_t At(int x, int y) const { return data[y * stride + x]; }
};

// Pixel value of a colour on an ARGB32 surface (opaque) and back.
inline uint32_t ColorToPixel(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return 0xFF000000u | (static_cast<uint32_t>(GetRValue(rgb)) << 16) |
         (static_cast<uint32_t>(GetGValue(rgb)) << 8) | static_cast<uint32_t>(GetBValue(rgb));
}
inline TColor PixelToColor(uint32_t p) {
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// One drawing call on a vector surface, as a recording printer keeps it:
// geometry in device pixels (origin applied), texts in UTF-8, with the pen,
// brush and font it was drawn with.
enum TCanvasOp {
  coText, coLine, coPolyline, coPolygon, coRectangle, coEllipse, coRoundRect, coArc, coFill, coBitmap,
  coBeginDoc, coNewPage, coEndDoc
};
struct TCanvasCall {
  TCanvasOp Op = coText;
  int Page = 1;
  // The figure's bounds, a text's cell, a picture's destination.
  TRect Rect;
  // Line and polygon points; an arc's start and end rays.
  std::vector<TPoint> Points;
  // A text; a job's title.
  std::string Text;
  // What a text is clipped to (device pixels).
  TRect Clip;
  // A picture's source size.
  TSize Source;
  TPen Pen;
  TBrush Brush;
  TFont Font;
};
struct TCanvasLog {
  std::vector<TCanvasCall> Calls;
  int Page = 1;
  void Add(TCanvasOp op, const std::string& text = "") {
    TCanvasCall c;
    c.Op = op;
    c.Page = Page;
    c.Text = text;
    Calls.push_back(std::move(c));
  }
};

class TCanvas {
 public:
  // A canvas with no surface draws nothing until Attach.
  TCanvas();
  // Draws on surface (an ARGB32 image surface or a vector surface). The
  // canvas keeps a reference; the caller keeps its own.
  explicit TCanvas(cairo_surface_t* surface);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Points the canvas at another surface (a resized bitmap, a new printer
  // page); pen, brush and font stay, the clip becomes the whole surface.
  void Attach(cairo_surface_t* surface);
  cairo_surface_t* Surface() const { return surface_; }
  bool IsVector() const { return surface_ && !pixels_; }
  // Device size in pixels (for a vector surface: as set by SetDeviceSize).
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Vector surfaces: the page size in device pixels and how many device
  // pixels make one point of the surface (printer resolution / 72).
  void SetDeviceSize(int width, int height, double pixelsPerPoint);
  // Every later call on a vector surface is also appended to log (nullptr
  // stops); the log outlives the calls.
  void RecordInto(TCanvasLog* log) { log_ = log; }
  // What this canvas could not draw since it was attached ("" when it drew
  // everything): a font cairo cannot make at its size draws and measures
  // nothing, and the canvas goes on with the next call.
  const std::string& Failure() const { return failure_; }
  // Notes what a caller could not draw on this canvas (the first one stays).
  void NoteFailure(const std::string& what) {
    if (failure_.empty()) failure_ = what;
  }

  TPen Pen;
  TBrush Brush;
  TFont Font;
  DWORD CopyMode = SRCCOPY;

  // Logical (0,0) lands on device (x, y): a control's canvas on its form.
  void SetOrigin(int x, int y) { originX_ = x; originY_ = y; }
  TPoint Origin() const { return {originX_, originY_}; }

  // ---- Figures ------------------------------------------------------------
  TPoint PenPos() const { return penPos_; }
  void MoveTo(int x, int y) { penPos_ = {x, y}; }
  // Draws from the pen position to (x, y), leaving out the last pixel.
  void LineTo(int x, int y);
  // Brush inside, pen along the inside of the bounds; right and bottom are
  // exclusive. The corners may come in any order.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int cornerW, int cornerH);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // The ellipse's outline counter-clockwise from the ray through (x3, y3) to
  // the ray through (x4, y4).
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Polyline(const std::vector<TPoint>& pts);
  // Filled with the alternate (even-odd) rule, outlined closed.
  void Polygon(const std::vector<TPoint>& pts);
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  // Inverts every other pixel of the rectangle's border; twice restores.
  void DrawFocusRect(const TRect& r);
  // fsSurface: fills the 4-connected area of colour c around (x, y);
  // fsBorder: fills up to the border colour c.
  void FloodFill(int x, int y, TColor c, TFillStyle style);
  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor c);

  // ---- Text ---------------------------------------------------------------
  // 8-bit texts are Windows-1252. (x, y) is the top left of the text cell;
  // with Font.Orientation the text turns around that point.
  void TextOut(int x, int y, const std::string& text);
  void TextOut(int x, int y, const std::u16string& text);
  // Text clipped to r, with its cell at (x, y).
  void TextRect(const TRect& r, int x, int y, const std::string& text);
  // UTF-16 text clipped to r, character i drawn advances[i] pixels after
  // character i - 1 (missing advances repeat the last); an opaque brush fills r.
  void ExtTextOut(const TRect& r, int x, int y, const std::u16string& text, const std::vector<int32_t>& advances);
  TSize TextExtent(const std::string& text);
  TSize TextExtent(const std::u16string& text);
  int TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int TextHeight(const std::string& text) { return TextExtent(text).cy; }
  // Returns the height of the text drawn (or measured with DT_CALCRECT, which
  // also sets r's right and bottom). As on Windows, DT_VCENTER and DT_BOTTOM
  // apply to DT_SINGLELINE only.
  int DrawText(const std::string& text, TRect& r, UINT format);
  int DrawText(const std::u16string& text, TRect& r, UINT format);
  struct FontMetrics {
    int ascent, descent, height, internalLeading, aveCharWidth;
  };
  FontMetrics GetTextMetrics();

  // ---- Clipping and state -------------------------------------------------
  // The clip rectangle in logical coordinates.
  TRect ClipRect() const;
  void SetClipRect(const TRect& r);
  void IntersectClipRect(const TRect& r);
  void ResetClip();
  // Saves pen, brush, font, clip, origin, pen position and copy mode; returns
  // the new save level. RestoreDC(-1) restores the last one, RestoreDC(n > 0)
  // the level n.
  int SaveDC();
  bool RestoreDC(int level);

  // ---- Pictures and blits -------------------------------------------------
  // Copies src over dest through the raster operation rop (the brush is the
  // pattern). Source and destination may be this canvas's own pixels.
  void BitBlt(int x, int y, int w, int h, const PixelView& src, int sx, int sy, DWORD rop);
  // Nearest-neighbour stretch; a negative size mirrors.
  void StretchBlt(int x, int y, int w, int h, const PixelView& src, int sx, int sy, int sw, int sh,
                  DWORD rop);
  // Stretch that leaves the pixels of colour key untouched.
  void TransparentBlt(int x, int y, int w, int h, const PixelView& src, int sx, int sy, int sw, int sh,
                      TColor key);
  // Composites premultiplied ARGB pixels (icons, PNG) over the canvas.
  void AlphaBlt(int x, int y, int w, int h, const PixelView& src, int sx, int sy, int sw, int sh);
  void CopyRect(const TRect& dest, const TCanvas& src, const TRect& source);
  void Draw(int x, int y, TGraphic& g);
  void StretchDraw(const TRect& r, TGraphic& g);
  // This canvas's pixels (empty for a vector surface).
  PixelView Pixels() const;

  // The device's capabilities: a surface in memory reports the screen (96
  // pixels per inch, 32 bits, the 20-entry system palette); a vector surface
  // reports a printer at its resolution.
  int GetDeviceCaps(int index) const;

  // A device-context number for this canvas, made on first use and valid
  // until the canvas is destroyed (code that hands canvases around as
  // numbers, such as paint callbacks, looks them up with CanvasFromHandle).
  HDC Handle();

  // ---- Palettes -----------------------------------------------------------
  // True-colour surfaces need no realisation; the calls keep the Windows
  // bookkeeping (old palette back, number of entries realised).
  HPALETTE SelectPalette(HPALETTE pal, bool background);
  UINT RealizePalette();

  // Writes the canvas's pixels to a PNG file; false on failure.
  bool SaveToPng(const std::string& path) const;

 private:
  struct State {
    TPen pen;
    TBrush brush;
    TFont font;
    TRect clip;
    int ox, oy;
    TPoint penPos;
    DWORD copyMode;
  };
  struct Mask;

  void ApplyMask(const Mask& m, uint32_t fg, uint32_t bg, int rop2);
  void FillSpanRect(int x0, int y0, int x1, int y1, uint32_t px, int rop2);
  void PenLines(const std::vector<TPoint>& pts, bool closed);
  void ShapeFigure(int kind, int x1, int y1, int x2, int y2, int p1, int p2);
  void VectorPath(const std::vector<TPoint>& pts, bool closed, bool fill);
  void VectorShape(int kind, double x1, double y1, double x2, double y2, double p1, double p2, bool fill);
  void VectorStroke();
  void VectorFill();
  void SetVectorClip();
  void DrawTextRun(double x, double y, const std::string& utf8, int clipMode, const TRect* clip);
  TSize MeasureUtf8(const std::string& utf8);
  int DrawTextUtf8(const std::string& utf8, TRect& r, UINT format);
  void SelectFont();
  // After cairo refused the font (the context then draws nothing more): a
  // new context on the surface, the font marked as drawing nothing, and the
  // failure noted. True when it had to.
  bool RecoverFromFontError();
  void NewContext();
  bool TestFont() const;
  int TestFontPixelHeight() const;
  void Dirty();
  // Notes a changed device area on a surface whose damage is tracked.
  void Touched(const TRect& device);
  void Flush() const;
  uint32_t* Row(int y) const { return pixels_ + y * stride_; }
  void BlitCore(int x, int y, int w, int h, const PixelView& src, int sx, int sy, int sw, int sh,
                DWORD rop, bool keyed, uint32_t key, bool alpha);
  void Record(TCanvasOp op, const TRect& deviceRect, std::vector<TPoint> points = {});

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  uint32_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  double pixelsPerPoint_ = 1.0;
  TRect clip_;  // device coordinates, within the surface
  int originX_ = 0, originY_ = 0;
  TPoint penPos_;
  std::vector<State> saved_;
  HPALETTE palette_ = 0;
  HDC handle_ = 0;
  // Font last given to cairo, so text calls do not rebuild it each time.
  TFont cachedFont_;
  bool fontValid_ = false;
  bool fontBroken_ = false;  // cairo could not make cachedFont_
  std::string failure_;
  double fontScale_ = 1.0;
  int ascent_ = 0, descent_ = 0;
  TCanvasLog* log_ = nullptr;
};

// Damage of an image surface shown on a display: once tracked, every canvas
// drawing on it notes the device area it changed, paint or not, and
// TakeSurfaceDamage hands out the bounds of what changed since the last
// call. This is how drawing done outside a paint reaches the screen.
void TrackSurfaceDamage(cairo_surface_t* surface);
TRect TakeSurfaceDamage(cairo_surface_t* surface);

// The live canvas behind a device-context number, or nullptr.
TCanvas* CanvasFromHandle(HDC h);

// The snapshot setting: when the environment variable KOV_FORM_SNAPSHOTS
// names a folder, the form code writes "<folder>/<form name>.png" of every
// form after each pass of the application loop (a headless run can then be
// looked at). Returns the folder, or "" when the setting is off or names no
// folder that can be written (which is said once, settingnotice.h); a
// snapshot that cannot be written there is said as well.
std::string FormSnapshotFolder();
