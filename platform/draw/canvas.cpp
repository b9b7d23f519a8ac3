/*
 * Draws on a cairo surface in one of two ways: an ARGB32 or RGB24 image surface is written pixel
 * by pixel in device coordinates, and any other surface gets cairo paths scaled by
 * pixelsPerPoint_, each call also recorded when a log is attached. On pixels, outlines are
 * gathered first into row spans or a Mask of pen and gap pixels and then written through the clip
 * with a raster operation, so each pixel is touched once; coordinates are clamped to plus or minus
 * kFar and loops run only over the clipped area. Text goes through SelectFont, which resolves and
 * caches a cairo face per set of options, and measuring sums per-character advances cached per
 * face. Pixel writes call Flush first and Dirty after, and widen the surface's damage rectangle
 * when it is tracked.
 */
#include "platform/draw/canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <tuple>
#include <unordered_map>

#include "platform/draw/bitmap.h"
#include "platform/system/encoding.h"
#include "platform/system/settingnotice.h"
#include "platform/draw/gdiobjects.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Dash patterns of cosmetic styled pens, in pixels: on, off, on, off...
struct DashPattern {
  int n;
  int len[6];
};
// Indexed by the pen style itself (Dasher uses kDashes[s]), so the rows must stay in TPenStyle
// order from psSolid to psDashDotDot.
constexpr DashPattern kDashes[] = {
    {0, {}},                  // solid
    {2, {18, 6}},             // dash
    {2, {3, 3}},              // dot
    {4, {9, 6, 3, 6}},        // dash dot
    {6, {9, 3, 3, 3, 3, 3}},  // dash dot dot
};

// Walks a dash pattern one pixel at a time: seg is the current entry of the pattern and left the
// pixels still to give in it. Without a pattern every pixel is a pen pixel.
struct Dasher {
  const DashPattern* p = nullptr;
  int seg = 0, left = 0;
  explicit Dasher(TPenStyle s) {
    if (s >= psDash && s <= psDashDotDot) {
      p = &kDashes[s];
      left = p->len[0];
    }
  }
  // The pattern repeats, so n is reduced modulo its length first: skipping the millions of steps
  // of a far-off line costs at most one period. With the dash pattern (24 pixels), skipping 50
  // takes 2 steps.
  void Skip(int64_t n) {
    if (!p || n <= 0) return;
    int total = 0;
    for (int i = 0; i < p->n; ++i) total += p->len[i];
    n %= total;
    while (n-- > 0) Next();
  }
  // 1 for a pen pixel, 2 for a gap pixel.
  uint8_t Next() {
    if (!p) return 1;
    // Even entries are dashes, odd entries gaps.
    const uint8_t v = (seg % 2 == 0) ? 1 : 2;
    if (--left == 0) {
      // When an entry runs out the next begins, wrapping after the last.
      seg = (seg + 1) % p->n;
      left = p->len[seg];
    }
    return v;
  }
};

// Counts code points by counting the bytes that are not continuation bytes (10xxxxxx): the two
// bytes C3 A9 count as one.
size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Accepts the corners in either order.
TRect Normalized(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// A disjoint pair gives a rectangle of zero width or height rather than a negative one, so callers
// test Width() or Height() against 0: {0,0,10,10} with {20,0,30,10} gives Left 20 and Right 20.
TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

// The changed area of a surface shown on a display, kept with the surface.
const cairo_user_data_key_t kDamageKey{};

// Called by cairo when the surface is destroyed or the user data is replaced.
void FreeDamage(void* p) { delete static_cast<TRect*>(p); }

// Null both for a null surface and for one whose damage is not tracked.
TRect* DamageOf(cairo_surface_t* s) {
  return s ? static_cast<TRect*>(cairo_surface_get_user_data(s, &kDamageKey)) : nullptr;
}

// ColorToRGB resolves the colour first; the 0..255 components become cairo's 0..1.
void SetSourceColor(cairo_t* cr, TColor c) {
  const TColor rgb = ColorToRGB(c);
  cairo_set_source_rgb(cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
}

// 8 x 8 hatch patterns anchored to device (0, 0), so adjacent fills line up. For bsBDiagonal the
// hits are (7,0), (6,1) and so on; styles without a pattern hit every pixel.
bool HatchHit(TBrushStyle s, int x, int y) {
  const int a = x & 7, b = y & 7;
  switch (s) {
    case bsHorizontal: return b == 0;
    case bsVertical: return a == 0;
    case bsFDiagonal: return ((a - b) & 7) == 0;
    case bsBDiagonal: return ((a + b) & 7) == 7;
    case bsCross: return a == 0 || b == 0;
    case bsDiagCross: return ((a - b) & 7) == 0 || ((a + b) & 7) == 7;
    default: return true;
  }
}

// Row spans of a filled figure: for each row, the inclusive x range covered
// (first > last when the row is empty).
struct Spans {
  // Device row of entry 0 in first and last.
  int top = 0;
  std::vector<int> first, last;
  int rows() const { return static_cast<int>(first.size()); }
  // Rows outside the window count as empty, which Erode relies on.
  bool Has(int i) const { return i >= 0 && i < rows() && first[i] <= last[i]; }
};

// Pixels whose centre lies inside the ellipse inscribed in r.
// Only rows [wy0, wy1) are computed: a huge figure costs what its visible rows cost.
Spans EllipseSpans(const TRect& r, int wy0, int wy1) {
  Spans s;
  s.top = std::max(r.Top, wy0);
  const int rows = std::max(0, std::min(r.Bottom, wy1) - s.top);
  // Every row starts empty (first 1, last 0) and only rows crossing the ellipse are filled in.
  s.first.assign(rows, 1);
  s.last.assign(rows, 0);
  // Example: r = {0,0,10,6} gives a = 5, b = 3 and centre (5, 3); row 0 has dy = -0.833 and half =
  // 2.76, so its span is ceil(1.74) = 2 to floor(7.26) = 7.
  const double a = r.Width() / 2.0, b = r.Height() / 2.0;
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  for (int i = 0; i < rows; ++i) {
    const double dy = (s.top + i + 0.5 - cy) / b;
    if (std::fabs(dy) > 1) continue;
    const double half = a * std::sqrt(1 - dy * dy);
    // The first pixel whose centre x + 0.5 is at or right of the edge, and likewise the last at or
    // left of the other edge.
    s.first[i] = static_cast<int>(std::ceil(cx - half - 0.5));
    s.last[i] = static_cast<int>(std::floor(cx + half - 0.5));
    // Keeps rounding from ever leaving the rectangle.
    s.first[i] = std::max(s.first[i], r.Left);
    s.last[i] = std::min(s.last[i], r.Right - 1);
  }
  return s;
}

Spans RoundRectSpans(const TRect& r, int ew, int eh, int wy0, int wy1) {
  // Corner sizes lose their sign and are limited to the rectangle's size.
  ew = std::min(std::abs(ew), r.Width());
  eh = std::min(std::abs(eh), r.Height());
  Spans s;
  s.top = std::max(r.Top, wy0);
  const int rows = std::max(0, std::min(r.Bottom, wy1) - s.top);
  // Rows start full width; only the corner bands are narrowed below.
  s.first.assign(rows, r.Left);
  s.last.assign(rows, r.Right - 1);
  // A corner under two pixels in either direction leaves a plain rectangle.
  if (ew < 2 || eh < 2) return s;
  const double a = ew / 2.0, b = eh / 2.0;
  for (int i = 0; i < rows; ++i) {
    const double py = s.top + i + 0.5;
    double dy = 0;
    // A row centre in the top band is measured from the top corners' centre line, one in the
    // bottom band from the bottom corners'; rows between the bands keep full width.
    if (py < r.Top + b)
      dy = (py - (r.Top + b)) / b;
    else if (py > r.Bottom - b)
      dy = (py - (r.Bottom - b)) / b;
    else
      continue;
    if (std::fabs(dy) > 1) {
      s.first[i] = 1;
      s.last[i] = 0;
      continue;
    }
    const double half = a * std::sqrt(1 - dy * dy);
    // The corner arcs are centred a pixels in from the left and right edges.
    s.first[i] = std::max(r.Left, static_cast<int>(std::ceil(r.Left + a - half - 0.5)));
    s.last[i] = std::min(r.Right - 1, static_cast<int>(std::floor(r.Right - a + half - 0.5)));
  }
  return s;
}

// Removes the pixels that have a 4-neighbour outside the figure.
Spans Erode(const Spans& s) {
  // Each call peels one pixel from every edge; ShapeFigure and Arc call it once per pen pixel, so
  // outer minus inner is the pen ring.
  Spans e = s;
  for (int i = 0; i < s.rows(); ++i) {
    // A row with an empty neighbour, or with no neighbour inside the window, goes empty, so the
    // window's own first and last rows are always removed.
    if (!s.Has(i) || !s.Has(i - 1) || !s.Has(i + 1)) {
      e.first[i] = 1;
      e.last[i] = 0;
      continue;
    }
    // Example: a row 2..7 between rows 1..8 and 3..6 becomes max(3,1,3) = 3 to min(6,8,6) = 6.
    e.first[i] = std::max({s.first[i] + 1, s.first[i - 1], s.first[i + 1]});
    e.last[i] = std::min({s.last[i] - 1, s.last[i - 1], s.last[i + 1]});
  }
  return e;
}

uint32_t Rop3Bits(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  // The ternary operation's index sits in bits 16 to 23 of the code; frequent ones are answered
  // directly.
  const unsigned t = (rop >> 16) & 0xFF;
  switch (t) {
    case 0xCC: return s;
    case 0xEE: return s | d;
    case 0x88: return s & d;
    case 0x66: return s ^ d;
    case 0x33: return ~s;
    case 0xC0: return p & s;
    case 0x44: return s & ~d;
    case 0x11: return ~(s | d);
    case 0xBB: return ~s | d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0x55: return ~d;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    default: break;
  }
  // Otherwise each set bit i of t adds the minterm where bit 2 of i picks P, bit 1 S and bit 0 D.
  // For 0xCC the set bits are 2, 3, 6 and 7, each with bit 1 set, which reduces to s.
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(t & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

bool RopUsesSource(DWORD rop) {
  const unsigned t = (rop >> 16) & 0xFF;
  // Compares the minterms with S set (bits 2, 3, 6, 7 shifted down) against those with S clear
  // (bits 0, 1, 4, 5). For 0xF0 both give 0x30, so no source is read; for 0xCC they give 0x33 and
  // 0x00.
  return ((t >> 2) & 0x33) != (t & 0x33);
}

}  // namespace

// Only the colour bits come from the operation; the result is always opaque.
uint32_t ApplyRop3(DWORD rop, uint32_t pattern, uint32_t source, uint32_t dest) {
  return (Rop3Bits(rop, pattern, source, dest) & 0x00FFFFFF) | 0xFF000000u;
}

uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dest) {
  // Binary codes 1 to 16 become t = 0 to 15, whose bits select the minterms below. R2_COPYPEN (13)
  // gives t = 12, pen & ~dest | pen & dest = pen; R2_NOT (6) gives t = 5, which reduces to ~dest.
  const unsigned t = static_cast<unsigned>(rop2 - 1) & 15;
  uint32_t r = 0;
  if (t & 1) r |= ~pen & ~dest;
  if (t & 2) r |= ~pen & dest;
  if (t & 4) r |= pen & ~dest;
  if (t & 8) r |= pen & dest;
  return (r & 0x00FFFFFF) | 0xFF000000u;
}

// A pen's pixels inside a bounding box: 0 none, 1 pen, 2 dash gap. Drawing
// the figure's pixels into a mask first means every pixel is touched once,
// so an inverting pen inverts each pixel exactly once.
struct TCanvas::Mask {
  // Device origin and size of the box; v holds its values row by row.
  int x0, y0, w, h;
  std::vector<uint8_t> v;
  // A box whose far corner precedes its near one is empty.
  Mask(int bx0, int by0, int bx1, int by1)
      : x0(bx0), y0(by0), w(std::max(0, bx1 - bx0)), h(std::max(0, by1 - by0)),
        v(static_cast<size_t>(w) * h, 0) {}
  // Takes device coordinates; anything outside the box is dropped.
  void Set(int x, int y, uint8_t val) {
    x -= x0;
    y -= y0;
    if (x >= 0 && y >= 0 && x < w && y < h) {
      uint8_t& m = v[static_cast<size_t>(y) * w + x];
      // A pen pixel stays a pen pixel: a gap from a later segment never turns it back.
      if (m != 1) m = val;
    }
  }
};

namespace {

// Width-1 line without its last pixel. Step i of the major axis lands on
// the minor coordinate rounded from i * minor / major; only the steps inside
// the mask are visited, so a line with far-away ends costs no more than a
// short one.
template <typename M>
void LineInto(M& m, int x0, int y0, int x1, int y1, Dasher& dash) {
  // 64-bit deltas: clamped ends up to 2^25 apart still multiply below without overflow.
  const int64_t dx = std::abs(int64_t{x1} - x0), dy = std::abs(int64_t{y1} - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // A zero-length segment draws nothing, since its only pixel is the excluded last one.
  if (major == 0) return;
  // Steps whose major coordinate lies in the mask.
  const int64_t lo = xMajor ? m.x0 : m.y0, hi = (xMajor ? m.x0 + m.w : m.y0 + m.h) - 1;
  const int64_t start = xMajor ? x0 : y0;
  const int sgn = xMajor ? sx : sy;
  // Steps ia..ib are those landing inside that range, cut to 0..major-1 so the end point is never
  // drawn.
  int64_t ia = sgn > 0 ? lo - start : start - hi;
  int64_t ib = sgn > 0 ? hi - start : start - lo;
  ia = std::max<int64_t>(ia, 0);
  ib = std::min<int64_t>(ib, major - 1);
  if (ia > ib) return;
  // Keeps the dash phase as if the skipped steps had been drawn.
  dash.Skip(ia);
  for (int64_t i = ia; i <= ib; ++i) {
    // Round to nearest, halves up. Line (0,0) to (4,1): major 4, minor 1 gives offsets 0, 0, 1, 1
    // for steps 0 to 3, the pixels (0,0), (1,0), (2,1), (3,1).
    const int64_t off = (2 * i * minor + major) / (2 * major);
    const int64_t x = xMajor ? x0 + sx * i : x0 + sx * off;
    const int64_t y = xMajor ? y0 + sy * off : y0 + sy * i;
    m.Set(static_cast<int>(x), static_cast<int>(y), dash.Next());
  }
}

// A wide line: pixels whose centre lies within width/2 of the segment (round
// ends), searched only inside the mask.
template <typename M>
void WideLineInto(M& m, int x0, int y0, int x1, int y1, int width) {
  // Radius and end points taken at pixel centres.
  const double r = width / 2.0;
  const double ax = x0 + 0.5, ay = y0 + 0.5, bx = x1 + 0.5, by = y1 + 0.5;
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  // The segment's bounds padded by the radius, held within plus or minus 1e9 before the int cast
  // and then within the box.
  const int ya = std::max(m.y0, static_cast<int>(std::max(-1e9, std::floor(std::min(ay, by) - r))));
  const int yb = std::min(m.y0 + m.h - 1, static_cast<int>(std::min(1e9, std::ceil(std::max(ay, by) + r))));
  const int xa = std::max(m.x0, static_cast<int>(std::max(-1e9, std::floor(std::min(ax, bx) - r))));
  const int xb = std::min(m.x0 + m.w - 1, static_cast<int>(std::min(1e9, std::ceil(std::max(ax, bx) + r))));
  for (int y = ya; y <= yb; ++y) {
    const double py = y + 0.5;
    for (int x = xa; x <= xb; ++x) {
      const double px = x + 0.5;
      // t is the foot of the perpendicular along the segment; clamping it to 0..1 gives round
      // ends, and a zero-length segment gives a disc. Width 3 from (0,0) to (10,0) covers rows -1
      // to 1 (distance 1) but not rows 2 or -2 (distance 2).
      double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double qx = ax + t * vx - px, qy = ay + t * vy - py;
      if (qx * qx + qy * qy <= r * r) m.Set(x, y, 1);
    }
  }
}

// Coordinates from scripts can be anything; far outside every surface they
// are pulled in so that no sum overflows.
constexpr int kFar = 1 << 24;
// A printer page never needs more source pixels than this in one blit.
constexpr int64_t kMaxBlitPixels = int64_t{1} << 25;
// 2^24 keeps a few coordinates, extents and origins summed well inside int.
int Clamp(int v) { return std::clamp(v, -kFar, kFar); }
TPoint Clamp(TPoint p) { return {Clamp(p.x), Clamp(p.y)}; }

}  // namespace

TCanvas::TCanvas() = default;

TCanvas::TCanvas(cairo_surface_t* surface) { Attach(surface); }

// The handle leaves the table first, so no lookup can find the canvas while it is torn down; the
// context goes before the surface reference.
TCanvas::~TCanvas() {
  if (handle_) kov::gdi::RemoveObject(handle_);
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

namespace {
// The cairo context whose matrix is the identity and whose font size is its
// canvas's font scale, as a measure leaves it, and that nothing has changed
// since: measuring again there need not set them again. Anything that
// changes either forgets it.
std::atomic<const cairo_t*> measureReady{nullptr};
}  // namespace

// Attach drops the old context and surface reference and every size, then takes its own reference
// to the new surface, so the caller keeps its own.
void TCanvas::Attach(cairo_surface_t* surface) {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  cr_ = nullptr;
  surface_ = nullptr;
  pixels_ = nullptr;
  width_ = height_ = stride_ = 0;
  fontValid_ = false;
  failure_.clear();
  if (!surface) return;
  surface_ = cairo_surface_reference(surface);
  NewContext();
  // Only ARGB32 and RGB24 image surfaces get direct pixels; any other surface stays vector with
  // size 0 until SetDeviceSize gives one.
  if (cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE) {
    const cairo_format_t f = cairo_image_surface_get_format(surface_);
    if (f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24) {
      pixels_ = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
      width_ = cairo_image_surface_get_width(surface_);
      height_ = cairo_image_surface_get_height(surface_);
      // The stride is kept in 32-bit pixels, not bytes.
      stride_ = cairo_image_surface_get_stride(surface_) / 4;
    }
  }
  // The clip starts as the whole surface (empty for a vector surface).
  clip_ = {0, 0, width_, height_};
}

void TCanvas::NewContext() {
  if (cr_) cairo_destroy(cr_);
  cr_ = cairo_create(surface_);
  // A new context has the default matrix and font size, so no context counts as ready to measure.
  measureReady = nullptr;
  // No antialiasing on pixel surfaces keeps paths and text on whole pixels.
  cairo_set_antialias(cr_, cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE ? CAIRO_ANTIALIAS_NONE
                                                                                      : CAIRO_ANTIALIAS_DEFAULT);
}

void TCanvas::SetDeviceSize(int width, int height, double pixelsPerPoint) {
  // A pixel surface's size comes from its image and is not changed here.
  if (pixels_) return;
  width_ = width;
  height_ = height;
  // A non-positive scale falls back to one pixel per point.
  pixelsPerPoint_ = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0;
  clip_ = {0, 0, width_, height_};
  fontValid_ = false;
}

// Cairo needs a flush before its pixels are read or written directly, and Dirty after they are
// written, so it drops any copy of them it keeps.
void TCanvas::Flush() const {
  if (surface_) cairo_surface_flush(surface_);
}

void TCanvas::Dirty() {
  if (pixels_) cairo_surface_mark_dirty(surface_);
}

// The damage grows to the bounding box of itself and the clipped area; empty damage is replaced
// outright.
void TCanvas::Touched(const TRect& device) {
  TRect* d = DamageOf(surface_);
  if (!d) return;
  const TRect r = Intersect(clip_, device);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  if (d->Width() <= 0 || d->Height() <= 0) {
    *d = r;
    return;
  }
  *d = TRect{std::min(d->Left, r.Left), std::min(d->Top, r.Top), std::max(d->Right, r.Right),
             std::max(d->Bottom, r.Bottom)};
}

void TrackSurfaceDamage(cairo_surface_t* surface) {
  // Attached once; if cairo cannot store it the rectangle is freed and the surface stays
  // untracked.
  if (!surface || DamageOf(surface)) return;
  auto* d = new TRect{};
  if (cairo_surface_set_user_data(surface, &kDamageKey, d, FreeDamage) != CAIRO_STATUS_SUCCESS) delete d;
}

// Hands over the damage and starts again from empty; an untracked surface gives an empty
// rectangle.
TRect TakeSurfaceDamage(cairo_surface_t* surface) {
  TRect* d = DamageOf(surface);
  if (!d) return TRect{};
  const TRect r = *d;
  *d = TRect{};
  return r;
}

PixelView TCanvas::Pixels() const {
  // A vector surface has no pixels and gives an empty view; otherwise pending cairo drawing is
  // flushed into memory first.
  if (!pixels_) return {};
  Flush();
  return {pixels_, width_, height_, stride_};
}

// ---- Pixel primitives ------------------------------------------------------

void TCanvas::ApplyMask(const Mask& m, uint32_t fg, uint32_t bg, int rop2) {
  // Only the part of the mask inside the clip is written or counted as damage.
  const TRect c = Intersect(clip_, {m.x0, m.y0, m.x0 + m.w, m.y0 + m.h});
  Touched(c);
  const bool copy = rop2 == R2_COPYPEN;
  for (int y = c.Top; y < c.Bottom; ++y) {
    uint32_t* row = Row(y);
    const uint8_t* mr = &m.v[static_cast<size_t>(y - m.y0) * m.w];
    for (int x = c.Left; x < c.Right; ++x) {
      const uint8_t k = mr[x - m.x0];
      // Gap pixels are written only when a gap colour is given: a bg of 0 leaves them as they are.
      if (k == 0 || (k == 2 && bg == 0)) continue;
      const uint32_t src = k == 1 ? fg : bg;
      row[x] = copy ? src : ApplyRop2(rop2, src, row[x]);
    }
  }
}

// Brush fill of device rectangle [x0, x1) x [y0, y1).
void TCanvas::FillSpanRect(int x0, int y0, int x1, int y1, uint32_t px, int rop2) {
  const TRect c = Intersect(clip_, {x0, y0, x1, y1});
  Touched(c);
  // Any style other than bsSolid goes through HatchHit, which hits every pixel for styles without
  // a pattern.
  const bool hatch = Brush.Style != bsSolid;
  for (int y = c.Top; y < c.Bottom; ++y) {
    uint32_t* row = Row(y);
    // A solid copy is a plain row fill; everything else goes pixel by pixel.
    if (!hatch && rop2 == R2_COPYPEN) {
      std::fill(row + c.Left, row + c.Right, px);
      continue;
    }
    for (int x = c.Left; x < c.Right; ++x) {
      if (hatch && !HatchHit(Brush.Style, x, y)) continue;
      row[x] = rop2 == R2_COPYPEN ? px : ApplyRop2(rop2, px, row[x]);
    }
  }
}

void TCanvas::PenLines(const std::vector<TPoint>& pts0, bool closed) {
  if (Pen.Style == psClear || pts0.empty()) return;
  std::vector<TPoint> pts;
  pts.reserve(pts0.size());
  // Clamped copies of the points, so far-off coordinates cannot overflow below.
  for (const TPoint& p : pts0) pts.push_back(Clamp(p));
  // Widths are held between 1 and 1000 pixels.
  const int w = std::clamp(Pen.Width, 1, 1000);
  // Bounding box of the points in device coordinates.
  int bx0 = pts[0].x + originX_, by0 = pts[0].y + originY_, bx1 = bx0, by1 = by0;
  for (auto& p : pts) {
    bx0 = std::min(bx0, p.x + originX_);
    by0 = std::min(by0, p.y + originY_);
    bx1 = std::max(bx1, p.x + originX_);
    by1 = std::max(by1, p.y + originY_);
  }
  // The pad covers half the pen plus the round ends; the extra 1 makes the right and bottom bounds
  // exclusive.
  const int pad = w / 2 + 2;
  Mask m(std::max(bx0 - pad, clip_.Left), std::max(by0 - pad, clip_.Top),
         std::min(bx1 + pad + 1, clip_.Right), std::min(by1 + pad + 1, clip_.Bottom));
  if (m.w == 0 || m.h == 0) return;
  // Lines may start far outside the visible area; the mask clips every pixel.
  Dasher dash(w == 1 ? Pen.Style : psSolid);
  const size_t n = pts.size();
  // A closed figure adds the segment from the last point back to the first.
  const size_t segs = closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    const TPoint a = pts[i], b = pts[(i + 1) % n];
    const int ax = a.x + originX_, ay = a.y + originY_, bx = b.x + originX_, by = b.y + originY_;
    if (w == 1)
      LineInto(m, ax, ay, bx, by, dash);
    else
      WideLineInto(m, ax, ay, bx, by, w);
  }
  // With a solid brush the dash gaps take the brush colour; otherwise they are left untouched.
  const uint32_t bg = Brush.Style == bsSolid ? ColorToPixel(Brush.Color) : 0;
  ApplyMask(m, ColorToPixel(Pen.Color), bg, PenModeToRop2(Pen.Mode));
  Dirty();
}

void TCanvas::LineTo(int x, int y) {
  if (!surface_) return;
  const TPoint from = penPos_;
  // The pen moves to the end point before drawing, so the next LineTo starts there; on pixels the
  // end point itself is not drawn.
  penPos_ = {x, y};
  if (pixels_) {
    Flush();
    PenLines({from, {x, y}}, false);
  } else {
    VectorPath({from, {x, y}}, false, false);
  }
}

void TCanvas::Polyline(const std::vector<TPoint>& pts) {
  // Fewer than two points draw nothing.
  if (!surface_ || pts.size() < 2) return;
  if (pixels_) {
    Flush();
    PenLines(pts, false);
  } else {
    VectorPath(pts, false, false);
  }
}

void TCanvas::Polygon(const std::vector<TPoint>& pts0) {
  if (!surface_ || pts0.size() < 2) return;
  std::vector<TPoint> pts;
  pts.reserve(pts0.size());
  for (const TPoint& p : pts0) pts.push_back(Clamp(p));
  if (!pixels_) {
    VectorPath(pts, true, true);
    return;
  }
  Flush();
  // The fill needs three points and uses the pen's mode as its raster operation.
  if (Brush.Style != bsClear && pts.size() >= 3) {
    const int rop2 = PenModeToRop2(Pen.Mode);
    const uint32_t px = ColorToPixel(Brush.Color);
    int ymin = pts[0].y, ymax = pts[0].y;
    for (auto& p : pts) {
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
    // Only rows inside the clip are scanned, in logical coordinates.
    ymin = std::max(ymin + originY_, clip_.Top) - originY_;
    ymax = std::min(ymax + originY_, clip_.Bottom) - originY_;
    // Exact integer crossings: the first pixel whose centre lies right of
    // the edge at the row's centre line, ceil(x - 0.5).
    std::vector<int64_t> xs;
    for (int y = ymin; y < ymax; ++y) {
      xs.clear();
      for (size_t i = 0; i < pts.size(); ++i) {
        TPoint a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.y > b.y) std::swap(a, b);
        // Half-open in y: the edge covers centre lines a.y <= y + 0.5 < b.y.
        if (!(a.y <= y && y < b.y)) continue;
        const int64_t dy = b.y - a.y;
        // The edge crosses the centre line y + 0.5 at a.x + (y + 0.5 - a.y)(b.x - a.x)/dy; ceil(x
        // - 0.5) of that, doubled to stay in integers, is num / den rounded up.
        const int64_t num = (2 * int64_t{a.x} - 1) * dy + (2 * int64_t{y} + 1 - 2 * int64_t{a.y}) * (b.x - a.x);
        const int64_t den = 2 * dy;
        // Ceiling for both signs: positive numerators round up, and truncation of a negative one
        // is already its ceiling. Edge (0,0) to (4,4) at row 1: num 8, den 8, crossing 1.
        xs.push_back(num >= 0 ? (num + den - 1) / den : -((-num) / den));
      }
      // Sorted crossings pair up even-odd, each pair filling [xa, xb).
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        const int xa = static_cast<int>(xs[i]), xb = static_cast<int>(xs[i + 1]);
        if (xb > xa) FillSpanRect(xa + originX_, y + originY_, xb + originX_, y + originY_ + 1, px, rop2);
      }
    }
  }
  // The outline goes on after the fill, so it lies on top.
  PenLines(pts, true);
}

// kind 0 rectangle, 1 ellipse, 2 rounded rectangle (p1, p2 corner size).
void TCanvas::ShapeFigure(int kind, int x1, int y1, int x2, int y2, int p1, int p2) {
  if (!surface_) return;
  // Clamped and ordered, so the corners may come in any order.
  TRect r = Normalized(Clamp(x1), Clamp(y1), Clamp(x2), Clamp(y2));
  p1 = Clamp(p1);
  p2 = Clamp(p2);
  if (!pixels_) {
    VectorShape(kind, r.Left, r.Top, r.Right, r.Bottom, p1, p2, true);
    return;
  }
  // A figure of zero width or height draws nothing on pixels.
  if (r.Width() == 0 || r.Height() == 0) return;
  Flush();
  // From here r is in device coordinates.
  r.Left += originX_;
  r.Right += originX_;
  r.Top += originY_;
  r.Bottom += originY_;
  const int rop2 = PenModeToRop2(Pen.Mode);
  const uint32_t brushPx = ColorToPixel(Brush.Color);
  const uint32_t penPx = ColorToPixel(Pen.Color);
  const bool brush = Brush.Style != bsClear;
  const bool pen = Pen.Style != psClear;
  const int w = pen ? std::max(1, Pen.Width) : 0;
  // A figure without a pen is one pixel smaller at the right and bottom.
  if (!pen) {
    // Without a pen the right and bottom shrink by one pixel; a 1-pixel-wide figure then draws
    // nothing.
    r.Right -= 1;
    r.Bottom -= 1;
    if (r.Width() <= 0 || r.Height() <= 0) return;
  }
  if (kind == 0) {
    const bool styled = w == 1 && Pen.Style >= psDash && Pen.Style <= psDashDotDot;
    // The brush fills inside the pen ring, w pixels in from each edge.
    if (brush) FillSpanRect(r.Left + w, r.Top + w, r.Right - w, r.Bottom - w, brushPx, rop2);
    if (!pen) {
      if (brush) FillSpanRect(r.Left, r.Top, r.Right, r.Bottom, brushPx, rop2);
      Dirty();
      return;
    }
    if (styled) {
      // PenLines takes logical coordinates and r is already in device ones, so the origin is zero
      // while it runs; the corners are the inclusive last pixels.
      const int ox = originX_, oy = originY_;
      originX_ = originY_ = 0;
      PenLines({{r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1}}, true);
      originX_ = ox;
      originY_ = oy;
    } else {
      const TBrushStyle keep = Brush.Style;
      Brush.Style = bsSolid;  // the pen ring is solid whatever the brush
      // The ring is four bands, each limited so no pixel is written twice when the pen is wider
      // than half the figure. A 10 x 3 rectangle with width 2: top band 2 rows, bottom min(2, 1) =
      // 1 row, side bands empty.
      const int tw = std::min(w, r.Height());
      FillSpanRect(r.Left, r.Top, r.Right, r.Top + tw, penPx, rop2);
      const int bw = std::min(w, r.Height() - tw);
      FillSpanRect(r.Left, r.Bottom - bw, r.Right, r.Bottom, penPx, rop2);
      const int lw = std::min(w, r.Width());
      FillSpanRect(r.Left, r.Top + tw, r.Left + lw, r.Bottom - bw, penPx, rop2);
      const int rw = std::min(w, r.Width() - lw);
      FillSpanRect(r.Right - rw, r.Top + tw, r.Right, r.Bottom - bw, penPx, rop2);
      Brush.Style = keep;
    }
    Dirty();
    return;
  }
  // A styled outline follows its dash pattern round the whole figure, so its
  // rows are all computed (within reason) to keep the phase the same however
  // the figure is clipped.
  const bool styled = pen && w == 1 && Pen.Style >= psDash && Pen.Style <= psDashDotDot;
  // Beyond 4096 pixels a side the whole outline is not walked, so the phase of a clipped large
  // ring can follow the clip.
  const bool wholeRing = styled && r.Width() <= 4096 && r.Height() <= 4096;
  // The window reaches w + 1 rows past the clip, since Erode empties the window's edge rows and
  // would otherwise thin the visible ring.
  int wy0 = clip_.Top - w - 1, wy1 = clip_.Bottom + w + 1;
  if (wholeRing) {
    wy0 = r.Top;
    wy1 = r.Bottom;
  }
  // A ring too big to walk whole keeps only the pixels near the clip.
  const int wx0 = wholeRing ? r.Left : clip_.Left - 1, wx1 = wholeRing ? r.Right : clip_.Right + 1;
  // Kind 1 is the ellipse; kind 2 uses p1 and p2 as corner sizes.
  const Spans outer = kind == 1 ? EllipseSpans(r, wy0, wy1) : RoundRectSpans(r, p1, p2, wy0, wy1);
  Spans inner = outer;
  // The pen ring is outer minus inner, peeled w times.
  for (int i = 0; i < w; ++i) inner = Erode(inner);
  const TBrushStyle keep = Brush.Style;
  // Styled outline pixels with their angle round the centre, sorted later into the order of
  // walking round the figure.
  std::vector<std::pair<double, TPoint>> ring;
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  auto outline = [&](int xa, int xb, int y) {  // [xa, xb)
    if (styled) {
      for (int x = std::max(xa, wx0), e = std::min(xb, wx1); x < e; ++x) {
        // Angle with y pointing up, brought into [0, 2 pi).
        double a = std::atan2(-(y + 0.5 - cy), x + 0.5 - cx);
        if (a < 0) a += 2 * kPi;
        ring.push_back({a, {x, y}});
      }
      return;
    }
    // FillSpanRect hatches by Brush.Style, so the brush is made solid for the pen's row and put
    // back.
    Brush.Style = bsSolid;
    FillSpanRect(xa, y, xb, y + 1, penPx, rop2);
    Brush.Style = keep;
  };
  for (int i = 0; i < outer.rows(); ++i) {
    const int y = outer.top + i;
    if (!outer.Has(i)) continue;
    // Rows outside the clip are skipped except when styled, whose pixels still count toward the
    // dash phase.
    const bool visible = y >= clip_.Top && y < clip_.Bottom;
    if (!visible && !styled) continue;
    // A row with interior gets brush inside and pen on both sides; a row without is all pen.
    if (inner.Has(i)) {
      if (brush && visible) FillSpanRect(inner.first[i], y, inner.last[i] + 1, y + 1, brushPx, rop2);
      if (pen) {
        outline(outer.first[i], inner.first[i], y);
        outline(inner.last[i] + 1, outer.last[i] + 1, y);
      }
    } else if (pen) {
      outline(outer.first[i], outer.last[i] + 1, y);
    }
  }
  if (styled && !ring.empty()) {
    // Ties in angle are broken by row and column, so the order, and so the pattern, does not
    // depend on sort details.
    std::sort(ring.begin(), ring.end(), [](const auto& a, const auto& b) {
      return a.first < b.first || (a.first == b.first && (a.second.y < b.second.y ||
                                                          (a.second.y == b.second.y && a.second.x < b.second.x)));
    });
    // Set drops pixels outside this clipped mask, but Next still advances, so the dash phase is
    // the same however the figure is clipped.
    Mask m(std::max(r.Left, clip_.Left), std::max(r.Top, clip_.Top), std::min(r.Right, clip_.Right),
           std::min(r.Bottom, clip_.Bottom));
    Dasher dash(Pen.Style);
    for (const auto& [a, p] : ring) m.Set(p.x, p.y, dash.Next());
    // Gaps take the brush colour only with a solid brush.
    if (m.w > 0 && m.h > 0) ApplyMask(m, penPx, brush && keep == bsSolid ? brushPx : 0, rop2);
  }
  Dirty();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) { ShapeFigure(0, x1, y1, x2, y2, 0, 0); }
void TCanvas::Ellipse(int x1, int y1, int x2, int y2) { ShapeFigure(1, x1, y1, x2, y2, 0, 0); }
// cw and ch are the width and height of the ellipses that round the corners.
void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cw, int ch) {
  ShapeFigure(2, x1, y1, x2, y2, cw, ch);
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  if (!surface_ || Pen.Style == psClear) return;
  x1 = Clamp(x1);
  y1 = Clamp(y1);
  x2 = Clamp(x2);
  y2 = Clamp(y2);
  const TRect lr = Normalized(x1, y1, x2, y2);
  const double cx = (lr.Left + lr.Right) / 2.0, cy = (lr.Top + lr.Bottom) / 2.0;
  // Start and end angles of the radial points, with y pointing up.
  const double a0 = std::atan2(-(y3 - cy), x3 - cx);
  const double a1 = std::atan2(-(y4 - cy), x4 - cx);
  // The counter-clockwise sweep, in (0, 2 pi]; adding 4 pi keeps fmod's argument positive. Start
  // pi/2 and end 0 give 3 pi/2; equal angles give the whole ellipse.
  double range = std::fmod(a1 - a0 + 4 * kPi, 2 * kPi);
  if (range == 0) range = 2 * kPi;
  if (!pixels_) {
    Record(coArc, {lr.Left + originX_, lr.Top + originY_, lr.Right + originX_, lr.Bottom + originY_},
           {{x3, y3}, {x4, y4}});
    SetVectorClip();
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_translate(cr_, cx + originX_, cy + originY_);
    if (lr.Width() > 0 && lr.Height() > 0) {
      // The path is a unit circle scaled to the ellipse; cairo's y points down, so the angles are
      // negated and the arc runs negative.
      cairo_scale(cr_, lr.Width() / 2.0, lr.Height() / 2.0);
      cairo_arc_negative(cr_, 0, 0, 1, -a0, -a0 - range);
    }
    // The matrix is restored before stroking, so the line width is not scaled with the ellipse.
    cairo_restore(cr_);
    VectorStroke();
    return;
  }
  if (lr.Width() == 0 || lr.Height() == 0) return;
  Flush();
  TRect r{lr.Left + originX_, lr.Top + originY_, lr.Right + originX_, lr.Bottom + originY_};
  const double dcx = cx + originX_, dcy = cy + originY_;
  const int pw = std::clamp(Pen.Width, 1, 1000);
  // The same ring as ShapeFigure; the window is padded past the clip because Erode empties its
  // edge rows.
  const Spans outer = EllipseSpans(r, clip_.Top - pw - 1, clip_.Bottom + pw + 1);
  Spans inner = outer;
  for (int i = 0; i < pw; ++i) inner = Erode(inner);
  Mask m(std::max(r.Left, clip_.Left), std::max(r.Top, clip_.Top), std::min(r.Right, clip_.Right),
         std::min(r.Bottom, clip_.Bottom));
  if (m.w == 0 || m.h == 0) return;
  auto put = [&](int x, int y) {
    const double ang = std::atan2(-(y + 0.5 - dcy), x + 0.5 - dcx);
    const double d = std::fmod(ang - a0 + 4 * kPi, 2 * kPi);
    // A pixel is drawn when its angle lies within the sweep from the start, with a small tolerance
    // for the end pixel.
    if (d <= range + 1e-9) m.Set(x, y, 1);
  };
  // Only the pixels of the mask are tested: a far-out arc's rows are billions wide.
  const int mx0 = m.x0, mx1 = m.x0 + m.w;  // [mx0, mx1)
  auto run = [&](int xa, int xb, int y) {  // [xa, xb)
    for (int x = std::max(xa, mx0), e = std::min(xb, mx1); x < e; ++x) put(x, y);
  };
  for (int i = 0; i < outer.rows(); ++i) {
    const int y = outer.top + i;
    if (!outer.Has(i) || y < m.y0 || y >= m.y0 + m.h) continue;
    if (inner.Has(i)) {
      run(outer.first[i], inner.first[i], y);
      run(inner.last[i] + 1, outer.last[i] + 1, y);
    } else {
      run(outer.first[i], outer.last[i] + 1, y);
    }
  }
  // Arcs are never dashed and have no gap colour.
  ApplyMask(m, ColorToPixel(Pen.Color), 0, PenModeToRop2(Pen.Mode));
  Dirty();
}

void TCanvas::FillRect(const TRect& r0) {
  // A clear brush fills nothing; the fill always copies, whatever the pen's mode.
  if (!surface_ || Brush.Style == bsClear) return;
  const TRect r = Normalized(Clamp(r0.Left), Clamp(r0.Top), Clamp(r0.Right), Clamp(r0.Bottom));
  if (!pixels_) {
    Record(coFill, {r.Left + originX_, r.Top + originY_, r.Right + originX_, r.Bottom + originY_});
    SetVectorClip();
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.Left + originX_, r.Top + originY_, r.Width(), r.Height());
    VectorFill();
    return;
  }
  Flush();
  FillSpanRect(r.Left + originX_, r.Top + originY_, r.Right + originX_, r.Bottom + originY_,
               ColorToPixel(Brush.Color), R2_COPYPEN);
  Dirty();
}

void TCanvas::FrameRect(const TRect& r0) {
  if (!surface_) return;
  const TRect r = Normalized(r0.Left, r0.Top, r0.Right, r0.Bottom);
  if (r.Width() == 0 || r.Height() == 0) return;
  const TBrush keepBrush = Brush;
  const TPen keepPen = Pen;
  // A width-1 solid pen in the brush colour with no fill draws the frame; pen and brush are
  // restored after.
  Pen = TPen{Brush.Color, 1, psSolid, pmCopy};
  Brush.Style = bsClear;
  Rectangle(r);
  Pen = keepPen;
  Brush = keepBrush;
}

void TCanvas::DrawFocusRect(const TRect& r0) {
  // Only pixel surfaces get a focus rectangle.
  if (!pixels_) return;
  const TRect r = Normalized(Clamp(r0.Left), Clamp(r0.Top), Clamp(r0.Right), Clamp(r0.Bottom));
  if (r.Width() == 0 || r.Height() == 0) return;
  Flush();
  const int L = r.Left + originX_, T = r.Top + originY_, R = r.Right + originX_, B = r.Bottom + originY_;
  Mask m(std::max(L, clip_.Left), std::max(T, clip_.Top), std::min(R, clip_.Right), std::min(B, clip_.Bottom));
  if (m.w == 0 || m.h == 0) return;
  // Every other pixel, on a checkerboard fixed to the rectangle's corner.
  for (int x = m.x0; x < m.x0 + m.w; ++x) {
    // The bottom edge's parity goes on from the left edge's, (x - L) + (B - 1 - T), so the dots
    // keep alternating round the corner.
    if (((x - L) & 1) == 0) m.Set(x, T, 1);
    if (((x - L + B - 1 - T) & 1) == 0) m.Set(x, B - 1, 1);
  }
  for (int y = m.y0; y < m.y0 + m.h; ++y) {
    if (((y - T) & 1) == 0) m.Set(L, y, 1);
    if (((R - 1 - L + y - T) & 1) == 0) m.Set(R - 1, y, 1);
  }
  // Inverting through one mask inverts each pixel once, even a corner on two edges; drawing the
  // same rectangle again gives the old pixels back.
  ApplyMask(m, 0, 0, R2_NOT);
  Dirty();
}

void TCanvas::FloodFill(int x, int y, TColor c, TFillStyle style) {
  if (!pixels_) return;
  Flush();
  x += originX_;
  y += originY_;
  const TRect& cl = clip_;
  if (x < cl.Left || y < cl.Top || x >= cl.Right || y >= cl.Bottom) return;
  // Compared on colour only, alpha ignored.
  const uint32_t ref = ColorToPixel(c) & 0xFFFFFF;
  auto inside = [&](int px, int py) {
    const uint32_t v = Row(py)[px] & 0xFFFFFF;
    // fsSurface fills the connected area of colour c; otherwise the area bounded by c.
    return style == fsSurface ? v == ref : v != ref;
  };
  // A start outside the area fills nothing.
  if (!inside(x, y)) return;
  const int cw = cl.Width();
  // The seen map covers the clip only, so the fill never leaves it.
  std::vector<uint8_t> seen(static_cast<size_t>(cw) * cl.Height(), 0);
  auto mark = [&](int px, int py) -> uint8_t& { return seen[static_cast<size_t>(py - cl.Top) * cw + (px - cl.Left)]; };
  const uint32_t px = ColorToPixel(Brush.Color);
  std::vector<TPoint> stack{{x, y}};
  while (!stack.empty()) {
    TPoint p = stack.back();
    stack.pop_back();
    if (mark(p.x, p.y) || !inside(p.x, p.y)) continue;
    // Each seed grows into the widest run of its row, then pushes one seed for each run of unseen
    // inside pixels in the rows above and below.
    int xa = p.x, xb = p.x;
    while (xa > cl.Left && !mark(xa - 1, p.y) && inside(xa - 1, p.y)) --xa;
    while (xb + 1 < cl.Right && !mark(xb + 1, p.y) && inside(xb + 1, p.y)) ++xb;
    for (int i = xa; i <= xb; ++i) mark(i, p.y) = 1;
    for (int ny : {p.y - 1, p.y + 1}) {
      if (ny < cl.Top || ny >= cl.Bottom) continue;
      bool run = false;
      for (int i = xa; i <= xb; ++i) {
        const bool ok = !mark(i, ny) && inside(i, ny);
        if (ok && !run) stack.push_back({i, ny});
        run = ok;
      }
    }
  }
  // Paint after the search so the test colour is read from unchanged pixels.
  Touched(cl);
  for (int py = cl.Top; py < cl.Bottom; ++py) {
    uint32_t* row = Row(py);
    for (int i = cl.Left; i < cl.Right; ++i)
      if (mark(i, py) && (Brush.Style == bsSolid || HatchHit(Brush.Style, i, py))) row[i] = px;
  }
  Dirty();
}

TColor TCanvas::GetPixel(int x, int y) const {
  // Vector surfaces and points outside the clip give CLR_INVALID.
  if (!pixels_) return CLR_INVALID;
  x += originX_;
  y += originY_;
  if (x < clip_.Left || y < clip_.Top || x >= clip_.Right || y >= clip_.Bottom) return CLR_INVALID;
  Flush();
  return PixelToColor(Row(y)[x]);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  if (!pixels_) return;
  x += originX_;
  y += originY_;
  if (x < clip_.Left || y < clip_.Top || x >= clip_.Right || y >= clip_.Bottom) return;
  Flush();
  Row(y)[x] = ColorToPixel(c);
  Touched(TRect{x, y, x + 1, y + 1});
  Dirty();
}

// ---- Vector output -----------------------------------------------------------

void TCanvas::SetVectorClip() {
  // The matrix changes, so the measure state is forgotten.
  measureReady = nullptr;
  cairo_identity_matrix(cr_);
  // Device pixels are turned into cairo's units by dividing by pixelsPerPoint_.
  cairo_scale(cr_, 1.0 / pixelsPerPoint_, 1.0 / pixelsPerPoint_);
  cairo_reset_clip(cr_);
  cairo_new_path(cr_);
  // Every vector call is clipped to clip_, in device pixels.
  cairo_rectangle(cr_, clip_.Left, clip_.Top, clip_.Width(), clip_.Height());
  cairo_clip(cr_);
  cairo_new_path(cr_);
}

void TCanvas::Record(TCanvasOp op, const TRect& deviceRect, std::vector<TPoint> points) {
  // Without a log nothing is kept.
  if (!log_) return;
  TCanvasCall c;
  c.Op = op;
  c.Page = log_->Page;
  c.Rect = deviceRect;
  // Points are kept in device coordinates, like the rectangle.
  for (TPoint& p : points) p = {p.x + originX_, p.y + originY_};
  c.Points = std::move(points);
  c.Clip = clip_;
  c.Pen = Pen;
  c.Brush = Brush;
  c.Font = Font;
  log_->Calls.push_back(std::move(c));
}

void TCanvas::VectorStroke() {
  // A clear pen drops the path so it cannot leak into the next drawing.
  if (Pen.Style == psClear) {
    cairo_new_path(cr_);
    return;
  }
  SetSourceColor(cr_, Pen.Color);
  cairo_set_line_width(cr_, std::max(1, Pen.Width));
  // The same patterns as kDashes without the solid row, hence the index Pen.Style - 1; only pens
  // of width 1 or less are dashed.
  static const double kD[][6] = {{18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
  static const int kN[] = {2, 2, 4, 6};
  if (Pen.Style >= psDash && Pen.Style <= psDashDotDot && Pen.Width <= 1)
    cairo_set_dash(cr_, kD[Pen.Style - 1], kN[Pen.Style - 1], 0);
  else
    cairo_set_dash(cr_, nullptr, 0, 0);
  cairo_stroke(cr_);
}

void TCanvas::VectorFill() {
  if (Brush.Style == bsClear) {
    cairo_new_path(cr_);
    return;
  }
  SetSourceColor(cr_, Brush.Color);
  cairo_fill(cr_);
}

void TCanvas::VectorPath(const std::vector<TPoint>& pts, bool closed, bool fill) {
  if (log_) {
    // Callers pass at least two points, so pts[0] exists.
    TRect b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const TPoint& p : pts) b = {std::min(b.Left, p.x), std::min(b.Top, p.y), std::max(b.Right, p.x), std::max(b.Bottom, p.y)};
    // An open two-point path is a line, a filled one a polygon, anything else a polyline.
    const TCanvasOp op = fill ? coPolygon : (pts.size() == 2 && !closed ? coLine : coPolyline);
    Record(op, {b.Left + originX_, b.Top + originY_, b.Right + originX_, b.Bottom + originY_}, pts);
  }
  SetVectorClip();
  auto path = [&] {
    cairo_new_path(cr_);
    for (size_t i = 0; i < pts.size(); ++i) {
      // Points sit at pixel centres, so a width-1 line covers whole device pixels.
      const double x = pts[i].x + originX_ + 0.5, y = pts[i].y + originY_ + 0.5;
      if (i == 0)
        cairo_move_to(cr_, x, y);
      else
        cairo_line_to(cr_, x, y);
    }
    if (closed) cairo_close_path(cr_);
  };
  if (fill) {
    // Filling consumes the path, so it is built again for the stroke; an even-odd fill matches the
    // span fill of Polygon.
    path();
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    VectorFill();
  }
  path();
  VectorStroke();
}

void TCanvas::VectorShape(int kind, double x1, double y1, double x2, double y2, double p1, double p2,
                          bool fill) {
  Record(kind == 0 ? coRectangle : kind == 1 ? coEllipse : coRoundRect,
         {static_cast<int>(x1) + originX_, static_cast<int>(y1) + originY_, static_cast<int>(x2) + originX_,
          static_cast<int>(y2) + originY_});
  SetVectorClip();
  // The pen runs inside the bounds, as on a pixel surface.
  const double h = Pen.Style == psClear ? 0 : std::max(1, Pen.Width) / 2.0;
  x1 += originX_ + h;
  y1 += originY_ + h;
  x2 += originX_ - h;
  y2 += originY_ - h;
  auto path = [&] {
    cairo_new_path(cr_);
    // Corners under two pixels give a plain rectangle, as RoundRectSpans does.
    if (kind == 0 || (kind == 2 && (p1 < 2 || p2 < 2))) {
      cairo_rectangle(cr_, x1, y1, x2 - x1, y2 - y1);
    } else if (kind == 1) {
      if (x2 > x1 && y2 > y1) {
        cairo_save(cr_);
        cairo_translate(cr_, (x1 + x2) / 2, (y1 + y2) / 2);
        cairo_scale(cr_, (x2 - x1) / 2, (y2 - y1) / 2);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
        cairo_restore(cr_);
      }
    } else {
      // Radii are half the corner sizes, held within half the inset box.
      const double rx = std::min(p1 / 2, (x2 - x1) / 2), ry = std::min(p2 / 2, (y2 - y1) / 2);
      auto corner = [&](double cx, double cy, double a) {
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        // A zero scale would make cairo's matrix unusable, so a degenerate corner is kept at 0.01.
        cairo_scale(cr_, std::max(rx, 0.01), std::max(ry, 0.01));
        cairo_arc(cr_, 0, 0, 1, a, a + kPi / 2);
        cairo_restore(cr_);
      };
      // Quarter arcs from top-right round to top-left; cairo_arc joins each to the last with a
      // line, which draws the straight sides.
      corner(x2 - rx, y1 + ry, -kPi / 2);
      corner(x2 - rx, y2 - ry, 0);
      corner(x1 + rx, y2 - ry, kPi / 2);
      corner(x1 + rx, y1 + ry, kPi);
      cairo_close_path(cr_);
    }
  };
  if (fill) {
    path();
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    VectorFill();
  }
  path();
  VectorStroke();
}

// ---- Text ----------------------------------------------------------------------

bool TCanvas::TestFont() const { return Font.Name == kTestBoxFontName; }

int TCanvas::TestFontPixelHeight() const {
  const int h = Font.Height();
  // Zero height means 13 pixels; the sign is dropped and the result is at least 1.
  return std::max(1, h == 0 ? 13 : std::abs(h));
}

namespace {

// The face of a family, style and set of font options. Cairo's own face for
// a family keeps the rendering options it first met (a face first drawn
// unhinted on a printer page stays unhinted on the screen, and the other way
// round), so each set of options has a face of its own, resolved with them.
cairo_font_face_t* FontFace(const std::string& family, TFontStyles style, const cairo_font_options_t* opt) {
  using Key = std::tuple<std::string, bool, bool, int, int, int>;
  // Faces are kept for the life of the program, one per key.
  static std::map<Key, cairo_font_face_t*> faces;
  const bool bold = style & fsBold, italic = style & fsItalic;
  const Key key{family, bold, italic, cairo_font_options_get_antialias(opt), cairo_font_options_get_hint_style(opt),
                cairo_font_options_get_hint_metrics(opt)};
  if (auto it = faces.find(key); it != faces.end()) {
    // A face cairo could not scale once stays refused: it is made anew.
    if (cairo_font_face_status(it->second) == CAIRO_STATUS_SUCCESS) return it->second;
    cairo_font_face_destroy(it->second);
    faces.erase(it);
  }
  FcPattern* want = FcPatternCreate();
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(want, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
  // Slight hinting asks fontconfig for the autohinter.
  if (cairo_font_options_get_hint_style(opt) == CAIRO_HINT_STYLE_SLIGHT) FcPatternAddBool(want, FC_AUTOHINT, FcTrue);
  // Cairo's options go into the pattern before fontconfig's configuration and defaults, so the
  // match sees them.
  cairo_ft_font_options_substitute(opt, want);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  cairo_font_face_t* face = nullptr;
  if (found) {
    face = cairo_ft_font_face_create_for_pattern(found);
    FcPatternDestroy(found);
  }
  // When fontconfig finds nothing usable cairo's toy face for the family is used instead.
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    if (face) cairo_font_face_destroy(face);
    face = cairo_toy_font_face_create(family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  faces[key] = face;
  return face;
}

}  // namespace

void TCanvas::SelectFont() {
  // The colour is not part of the face: changing it keeps the cairo font.
  TFont same = cachedFont_;
  // Copying the new colour in makes a colour-only change compare equal.
  same.Color = Font.Color;
  // Another canvas may have found the shared face unusable since: it is
  // selected anew then.
  if (fontValid_ && same == Font &&
      (fontBroken_ || cairo_font_face_status(cairo_get_font_face(cr_)) == CAIRO_STATUS_SUCCESS))
    return;
  // Everything below is computed again and remembered for the next call.
  cachedFont_ = Font;
  fontValid_ = true;
  fontBroken_ = false;
  measureReady = nullptr;
  if (TestFont()) {
    const int h = TestFontPixelHeight();
    // Test-font metrics are made up: 13 pixels give descent 3 and ascent 10.
    descent_ = h / 4;
    ascent_ = h - descent_;
    return;
  }
  cairo_font_options_t* opt = cairo_font_options_create();
  // Pixel surfaces get unsmoothed glyphs with hinted metrics, vector surfaces smooth unhinted
  // ones.
  cairo_font_options_set_antialias(opt, pixels_ ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
  cairo_font_options_set_hint_metrics(opt, pixels_ ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
  // Bold faces' own hinting at the small sizes of the screens moves strokes
  // onto one another in one colour (a bold "Y" at 12 pixels reads as "V"):
  // bold text is fitted to the pixel rows only, which keeps each letter's shape.
  cairo_font_options_set_hint_style(opt, !pixels_                 ? CAIRO_HINT_STYLE_NONE
                                         : (Font.Style & fsBold) ? CAIRO_HINT_STYLE_SLIGHT
                                                                 : CAIRO_HINT_STYLE_FULL);
  cairo_set_font_face(cr_, FontFace(MapFontFace(Font.Name), Font.Style, opt));
  cairo_set_font_options(cr_, opt);
  cairo_font_options_destroy(opt);
  int h = Font.Height();
  // Height 0 means 13 pixels; a negative height is the em size itself.
  if (h == 0) h = -13;
  double em = -static_cast<double>(h);
  if (h > 0) {
    // A positive height is the cell: ascent plus descent.
    cairo_identity_matrix(cr_);
    cairo_set_font_size(cr_, 1000);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    // The font is measured at size 1000 and scaled to the cell: height 20 with ascent 900 and
    // descent 250 at 1000 gives an em of 20000 / 1150, about 17.4.
    em = fe.ascent + fe.descent > 0 ? h * 1000.0 / (fe.ascent + fe.descent) : h;
  }
  cairo_identity_matrix(cr_);
  cairo_set_font_size(cr_, em);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  if (RecoverFromFontError()) return;
  ascent_ = static_cast<int>(std::lround(fe.ascent));
  descent_ = static_cast<int>(std::lround(fe.descent));
  // A positive height gives a cell of exactly h pixels; the descent takes up the rounding.
  if (h > 0) descent_ = std::max(0, h - ascent_);  // the cell is exactly h
  fontScale_ = em;
}

bool TCanvas::RecoverFromFontError() {
  const cairo_status_t status = cairo_status(cr_);
  if (status == CAIRO_STATUS_SUCCESS) return false;
  // A context in error draws nothing more, and cairo has marked the face
  // refused: both are replaced, the face when it is next asked for.
  NewContext();
  // fontValid_ with fontBroken_ makes SelectFont skip this font until Font changes, and text calls
  // draw and measure nothing meanwhile.
  fontValid_ = true;
  fontBroken_ = true;
  ascent_ = descent_ = 0;
  fontScale_ = 0;
  // Only the first failure is kept in failure_.
  if (failure_.empty())
    failure_ = "the font " + Font.Name + " at " + std::to_string(Font.Size()) + " points cannot be drawn (" +
               cairo_status_to_string(status) + ")";
  return true;
}

namespace {

// Cairo's text without shaping or kerning advances by each character's own
// advance in turn, so a text's advance is their sum, taken in the same
// order; measuring each character once per face, size and surface kind
// spares the measure of long lists and many texts most of its cost.
struct AdvanceKey {
  std::string name;
  unsigned style;
  double scale;
  bool pixels;
  int surfaceType;
  // Orders keys for the std::map holding the caches.
  bool operator<(const AdvanceKey& o) const {
    return std::tie(name, style, scale, pixels, surfaceType) <
           std::tie(o.name, o.style, o.scale, o.pixels, o.surfaceType);
  }
};

// The advances known for one face: the first 256 characters in a table
// (NaN: not measured yet), the others by number. Advances in whole 64ths of
// a pixel (all of them where metrics are hinted) are kept as such too, so a
// text of them sums in integers, exactly as the doubles would.
struct Advances {
  // The marker for an advance that is not a whole number of 64ths.
  static constexpr int32_t kNotFixed = INT32_MIN;
  Advances() {
    // NaN marks a character not yet measured.
    std::fill(std::begin(low), std::end(low), std::nan(""));
    std::fill(std::begin(fixed), std::end(fixed), kNotFixed);
  }
  double low[256];
  int32_t fixed[256];
  std::unordered_map<uint32_t, double> high;
};

// A text's advance summed character by character: in 64ths while each
// advance is a whole number of them, in doubles from the first that is not.
struct AdvanceSum {
  int64_t fixed = 0;
  double x = 0;
  bool exact = true;
  // True when cp's advance was added from the table of whole 64ths.
  bool AddKnown(const Advances& known, uint32_t cp) {
    // Once an advance outside the table has been added, the rest of the text is summed in doubles.
    if (!exact || cp >= 256 || known.fixed[cp] == Advances::kNotFixed) return false;
    fixed += known.fixed[cp];
    return true;
  }
  void Add(double advance) {
    // The integer sum so far becomes the double it stands for: two advances of 7.5 are 960 64ths,
    // that is 15.0.
    if (exact) {
      x = static_cast<double>(fixed) / 64.0;
      exact = false;
    }
    x += advance;
  }
  double Total() const { return exact ? static_cast<double>(fixed) / 64.0 : x; }
};

// The advances of a face. A list measures item after item in one face, so
// the face last asked for is found again without building its key.
Advances& AdvancesOf(const TFont& font, double scale, bool pixels, int surfaceType) {
  struct Last {
    std::string name;
    unsigned style = 0;
    double scale = 0;
    bool pixels = false;
    int surfaceType = -1;
    Advances* known = nullptr;
  };
  // thread_local: each thread keeps its own caches, so none is shared between threads.
  thread_local std::map<AdvanceKey, Advances> advances;
  thread_local Last last;
  const unsigned style = static_cast<unsigned>(font.Style);
  // The cheap fields are compared first, the name last.
  if (last.known && last.scale == scale && last.style == style && last.pixels == pixels &&
      last.surfaceType == surfaceType && last.name == font.Name)
    return *last.known;
  // std::map entries do not move when others are added, so the pointer kept in last stays valid.
  Advances& known = advances[AdvanceKey{font.Name, style, scale, pixels, surfaceType}];
  last = Last{font.Name, style, scale, pixels, surfaceType, &known};
  return known;
}

// The advance of character cp (its UTF-8 bytes given), measured by cairo the
// first time.
double AdvanceOf(Advances& known, cairo_t* cr, uint32_t cp, const char* bytes, size_t len) {
  if (cp < 256 && !std::isnan(known.low[cp])) return known.low[cp];
  if (cp >= 256)
    if (auto it = known.high.find(cp); it != known.high.end()) return it->second;
  // Measured alone with the context's current font and size, as ReadyToMeasure left them.
  const std::string one(bytes, len);
  cairo_text_extents_t te;
  cairo_text_extents(cr, one.c_str(), &te);
  if (cp < 256) {
    known.low[cp] = te.x_advance;
    const double f = te.x_advance * 64.0;
    // Kept in 64ths only when exact and well inside int32.
    if (f == std::trunc(f) && std::fabs(f) < 1e9) known.fixed[cp] = static_cast<int32_t>(f);
  } else {
    known.high.emplace(cp, te.x_advance);
  }
  return te.x_advance;
}

void AddAdvance(AdvanceSum& sum, Advances& known, cairo_t* cr, uint32_t cp, const char* bytes, size_t len) {
  // Tried again after measuring, since AdvanceOf may have just stored a whole-64ths value.
  if (sum.AddKnown(known, cp)) return;
  const double advance = AdvanceOf(known, cr, cp, bytes, len);
  if (sum.AddKnown(known, cp)) return;
  sum.Add(advance);
}

// Puts the context in the state a measure needs, unless it is there still,
// and gives the advances of its face.
Advances& ReadyToMeasure(cairo_t* cr, cairo_surface_t* surface, const TFont& font, double scale, bool pixels) {
  // The load only compares the pointer, so relaxed order is enough; matrix and size are set only
  // when this context is not the one last made ready.
  if (measureReady.load(std::memory_order_relaxed) != cr) {
    cairo_identity_matrix(cr);
    cairo_set_font_size(cr, scale);
    measureReady = cr;
  }
  return AdvancesOf(font, scale, pixels, static_cast<int>(cairo_surface_get_type(surface)));
}

// The UTF-8 bytes of code point cp; their count.
size_t EncodeUtf8(uint32_t cp, char* bytes) {
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
  bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The characters of a text up to its first NUL (as cairo reads it), each
// with its bytes; false for a text that is not well-formed UTF-8.
template <class F>
bool EachCharacter(const std::string& utf8, F each) {
  // strlen stops at the first NUL, as cairo does.
  const size_t n = std::strlen(utf8.c_str());
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; any other
    // lead is malformed.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      const unsigned char t = static_cast<unsigned char>(utf8[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, values above 0x10FFFF and surrogates are refused: C0 80 spells 0 in two
    // bytes, under the two-byte least of 0x80.
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    each(cp, utf8.data() + i, len);
    i += len;
  }
  return true;
}

}  // namespace

TSize TCanvas::MeasureUtf8(const std::string& utf8) {
  if (!cr_) return {};
  SelectFont();
  if (fontBroken_) return {};
  // The test font gives each character (h + 1) / 2 pixels, counting the whole string.
  if (TestFont()) {
    const int h = TestFontPixelHeight();
    return {static_cast<int32_t>(Utf8Length(utf8)) * ((h + 1) / 2), h};
  }
  Advances& known = ReadyToMeasure(cr_, surface_, cachedFont_, fontScale_, pixels_ != nullptr);
  AdvanceSum sum;
  const bool summed = EachCharacter(
      utf8, [&](uint32_t cp, const char* bytes, size_t len) { AddAdvance(sum, known, cr_, cp, bytes, len); });
  double x = sum.Total();
  // Malformed text is measured by cairo as a whole instead.
  if (!summed) {
    cairo_text_extents_t te;
    cairo_text_extents(cr_, utf8.c_str(), &te);
    x = te.x_advance;
  }
  // The height is always the font's cell.
  return {static_cast<int32_t>(std::lround(x)), ascent_ + descent_};
}

TCanvas::FontMetrics TCanvas::GetTextMetrics() {
  FontMetrics m{};
  if (!cr_) return m;
  SelectFont();
  m.ascent = ascent_;
  m.descent = descent_;
  m.height = ascent_ + descent_;
  // Internal leading is the cell minus the em, never negative.
  m.internalLeading = TestFont() ? 0 : std::max(0, m.height - static_cast<int>(std::lround(fontScale_)));
  m.aveCharWidth = TestFont() ? (m.height + 1) / 2 : MeasureUtf8("x").cx;
  return m;
}

// clipMode: 0 canvas clip, 1 canvas clip and *clip (logical).
void TCanvas::DrawTextRun(double x, double y, const std::string& utf8, int clipMode, const TRect* clip) {
  if (!cr_) return;
  SelectFont();
  if (fontBroken_) return;
  const TSize ext = MeasureUtf8(utf8);
  // Only vector output is logged, with its device rectangle and text.
  if (log_ && !pixels_) {
    const int dx = static_cast<int>(std::lround(x)) + originX_, dy = static_cast<int>(std::lround(y)) + originY_;
    Record(coText, {dx, dy, dx + ext.cx, dy + ascent_ + descent_});
    TCanvasCall& c = log_->Calls.back();
    c.Text = utf8;
    if (clipMode == 1 && clip)
      c.Clip = Intersect(clip_, {clip->Left + originX_, clip->Top + originY_, clip->Right + originX_,
                                 clip->Bottom + originY_});
  }
  // Saved so the clip and transform set here are undone after.
  cairo_save(cr_);
  SetVectorClip();
  if (clipMode == 1 && clip) {
    cairo_rectangle(cr_, clip->Left + originX_, clip->Top + originY_, clip->Width(), clip->Height());
    cairo_clip(cr_);
  }
  cairo_translate(cr_, x + originX_, y + originY_);
  // Orientation is in tenths of a degree counter-clockwise; cairo's y points down, so 900 rotates
  // by -pi/2.
  if (Font.Orientation % 3600 != 0) cairo_rotate(cr_, -Font.Orientation * kPi / 1800.0);
  const double H = ascent_ + descent_;
  // An opaque brush fills the text's cell first.
  if (Brush.Style == bsSolid && ext.cx > 0) {
    SetSourceColor(cr_, Brush.Color);
    cairo_rectangle(cr_, 0, 0, ext.cx, H);
    cairo_fill(cr_);
  }
  SetSourceColor(cr_, Font.Color);
  if (TestFont()) {
    const int adv = (static_cast<int>(H) + 1) / 2;
    int i = 0;
    for (size_t k = 0; k < utf8.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(utf8[k]);
      if ((c & 0xC0) == 0x80) continue;
      // The test font draws each character but a space as a box one pixel narrower than its
      // advance.
      if (c != ' ' && adv > 1) cairo_rectangle(cr_, i * adv, 0, adv - 1, H);
      ++i;
    }
    cairo_fill(cr_);
  } else {
    // The size is set again under the scaled matrix, so glyphs come out fontScale_ device pixels.
    cairo_set_font_size(cr_, fontScale_);
    // Text is placed by its baseline, ascent_ below the top.
    cairo_move_to(cr_, 0, ascent_);
    cairo_show_text(cr_, utf8.c_str());
    // Scaled to the page, the font may still be one cairo cannot make; the
    // new context has nothing saved to restore.
    if (RecoverFromFontError()) return;
    cairo_new_path(cr_);
  }
  // Lines are H / 14 thick, rounded and at least 1: 28 gives 2; underline one pixel below the
  // baseline, strike-out at 70 percent of the ascent.
  const double thick = std::max(1.0, std::round(H / 14.0));
  if (Font.Style & fsUnderline) cairo_rectangle(cr_, 0, ascent_ + 1, ext.cx, thick);
  if (Font.Style & fsStrikeOut) cairo_rectangle(cr_, 0, std::round(ascent_ * 0.7), ext.cx, thick);
  cairo_fill(cr_);
  cairo_restore(cr_);
  Dirty();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  const std::string u = AnsiToUtf8(text);
  DrawTextRun(x, y, u, 0, nullptr);
  const TSize e = MeasureUtf8(u);
  // The pen moves to the end of the text.
  penPos_ = {x + e.cx, y};
}

void TCanvas::TextOut(int x, int y, const std::u16string& text) {
  const std::string u = WideToUtf8(text);
  DrawTextRun(x, y, u, 0, nullptr);
  penPos_ = {x + MeasureUtf8(u).cx, y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  // An opaque brush fills the whole rectangle, not only the text's cell.
  const TBrushStyle keep = Brush.Style;
  if (keep == bsSolid) {
    // The clip is narrowed to r for the fill and then put back.
    const TRect clip = ClipRect();
    IntersectClipRect(r);
    FillRect(r);
    SetClipRect(clip);
    // The run itself then paints no cell background.
    Brush.Style = bsClear;
  }
  DrawTextRun(x, y, AnsiToUtf8(text), 1, &r);
  Brush.Style = keep;
}

void TCanvas::ExtTextOut(const TRect& r, int x, int y, const std::u16string& text,
                         const std::vector<int32_t>& advances) {
  const TRect clip = ClipRect();
  const TBrushStyle keep = Brush.Style;
  IntersectClipRect(r);
  if (keep == bsSolid) FillRect(r);
  Brush.Style = bsClear;
  int32_t adv = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each character is drawn alone at x and x then moves by its advance; when advances is shorter
    // than the text the last one repeats, and an empty list leaves every character at x. With {8},
    // "abc" lands at x, x + 8 and x + 16.
    if (i < advances.size()) adv = advances[i];
    if (text[i] != u' ') DrawTextRun(x, y, WideToUtf8(text.substr(i, 1)), 0, nullptr);
    x += adv;
  }
  penPos_ = {x, y};
  Brush.Style = keep;
  SetClipRect(clip);
}

TSize TCanvas::TextExtent(const std::string& text) { return MeasureUtf8(AnsiToUtf8(text)); }
TSize TCanvas::TextExtent(const std::u16string& text) {
  if (!cr_) return {};
  SelectFont();
  if (fontBroken_) return {};
  if (TestFont()) return MeasureUtf8(WideToUtf8(text));
  // As MeasureUtf8 of the text's UTF-8, without making it: characters up to
  // the first NUL, a pair of surrogates as one, a lone one as U+FFFD.
  Advances& known = ReadyToMeasure(cr_, surface_, cachedFont_, fontScale_, pixels_ != nullptr);
  AdvanceSum sum;
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    uint32_t cp = text[i];
    // Values under 256 are never surrogates, so the table is tried before decoding.
    if (sum.AddKnown(known, cp)) continue;
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp < 0xE000)
      cp = 0xFFFD;
    char bytes[4];
    const size_t len = EncodeUtf8(cp, bytes);
    AddAdvance(sum, known, cr_, cp, bytes, len);
  }
  return {static_cast<int32_t>(std::lround(sum.Total())), ascent_ + descent_};
}

int TCanvas::DrawText(const std::string& text, TRect& r, UINT format) {
  return DrawTextUtf8(AnsiToUtf8(text), r, format);
}
int TCanvas::DrawText(const std::u16string& text, TRect& r, UINT format) {
  return DrawTextUtf8(WideToUtf8(text), r, format);
}

int TCanvas::DrawTextUtf8(const std::string& in, TRect& r, UINT format) {
  if (!cr_) return 0;
  std::string text;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    // Without DT_NOPREFIX a single '&' is dropped and "&&" gives one '&'.
    if (!(format & DT_NOPREFIX) && c == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') ++i;
      else continue;
    }
    // With DT_EXPANDTABS a tab becomes eight spaces.
    if (c == '\t' && (format & DT_EXPANDTABS)) {
      text += "        ";
      continue;
    }
    text += c;
  }
  std::vector<std::string> lines;
  // A single line drops every line break.
  if (format & DT_SINGLELINE) {
    std::string one;
    for (char c : text)
      if (c != '\r' && c != '\n') one += c;
    lines.push_back(one);
  } else {
    // CR LF, a lone LF and a lone CR each end a line.
    std::vector<std::string> paras{""};
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // CR LF counts as one break.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (c == '\r' || c == '\n')
        paras.emplace_back();
      else
        paras.back() += c;
    }
    for (const std::string& p : paras) {
      if (!(format & DT_WORDBREAK)) {
        lines.push_back(p);
        continue;
      }
      // Greedy word wrap; a word wider than the rectangle keeps a line of its own.
      std::string line;
      size_t i = 0;
      bool any = false;
      // Each step takes a run of spaces and the word after it; when the line with them is too
      // wide, the line is kept and the word starts the next one without those spaces.
      while (i < p.size()) {
        size_t j = i;
        while (j < p.size() && p[j] == ' ') ++j;
        size_t k = j;
        while (k < p.size() && p[k] != ' ') ++k;
        const std::string cand = line + p.substr(i, k - i);
        if (!line.empty() && MeasureUtf8(cand).cx > r.Width()) {
          lines.push_back(line);
          any = true;
          line = p.substr(j, k - j);
        } else {
          line = cand;
        }
        i = k;
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // A paragraph that kept nothing still gives one empty line, so blank lines take up height.
      if (!line.empty() || !any) lines.push_back(line);
    }
  }
  SelectFont();
  const int lh = ascent_ + descent_;
  const int total = lh * static_cast<int>(lines.size());
  // DT_CALCRECT sets r to the widest line and the total height, draws nothing, and returns that
  // height.
  if (format & DT_CALCRECT) {
    int maxw = 0;
    for (auto& l : lines) maxw = std::max(maxw, MeasureUtf8(l).cx);
    r.Right = r.Left + maxw;
    r.Bottom = r.Top + total;
    return total;
  }
  int y = r.Top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single lines only; more lines always start at the top.
    if (format & DT_VCENTER)
      y = r.Top + (r.Height() - lh) / 2;
    else if (format & DT_BOTTOM)
      y = r.Bottom - lh;
  }
  const int keepOrientation = Font.Orientation;
  // Lines are laid out horizontally, so rotation is switched off while they are drawn.
  Font.Orientation = 0;
  for (auto& l : lines) {
    const int lw = MeasureUtf8(l).cx;
    int x = r.Left;
    if (format & DT_CENTER)
      x = r.Left + (r.Width() - lw) / 2;
    else if (format & DT_RIGHT)
      x = r.Right - lw;
    // Each line is clipped to r unless DT_NOCLIP.
    DrawTextRun(x, y, l, (format & DT_NOCLIP) ? 0 : 1, &r);
    y += lh;
  }
  Font.Orientation = keepOrientation;
  // A centred or bottom single line returns where its text ends below r.Top; anything else returns
  // the total height.
  return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? y - r.Top : total;
}

// ---- Clip and state --------------------------------------------------------------

TRect TCanvas::ClipRect() const {
  // The clip in logical coordinates.
  return {clip_.Left - originX_, clip_.Top - originY_, clip_.Right - originX_, clip_.Bottom - originY_};
}

void TCanvas::SetClipRect(const TRect& r) {
  const TRect n = Normalized(r.Left, r.Top, r.Right, r.Bottom);
  // Replaces the clip, held within the surface.
  clip_ = Intersect({0, 0, width_, height_},
                    {n.Left + originX_, n.Top + originY_, n.Right + originX_, n.Bottom + originY_});
}

void TCanvas::IntersectClipRect(const TRect& r) {
  const TRect n = Normalized(r.Left, r.Top, r.Right, r.Bottom);
  // Only narrows the current clip.
  clip_ = Intersect(clip_, {n.Left + originX_, n.Top + originY_, n.Right + originX_, n.Bottom + originY_});
}

void TCanvas::ResetClip() { clip_ = {0, 0, width_, height_}; }

int TCanvas::SaveDC() {
  saved_.push_back({Pen, Brush, Font, clip_, originX_, originY_, penPos_, CopyMode});
  // Returns the new depth, the level to give RestoreDC.
  return static_cast<int>(saved_.size());
}

bool TCanvas::RestoreDC(int level) {
  const int n = static_cast<int>(saved_.size());
  // A negative level counts back from the top: with three saved, -1 is 3 and -2 is 2.
  const int target = level < 0 ? n + level + 1 : level;
  if (target < 1 || target > n) return false;
  const State s = saved_[target - 1];
  // The chosen state and every later one are removed.
  saved_.resize(target - 1);
  Pen = s.pen;
  Brush = s.brush;
  Font = s.font;
  clip_ = s.clip;
  originX_ = s.ox;
  originY_ = s.oy;
  penPos_ = s.penPos;
  CopyMode = s.copyMode;
  return true;
}

// ---- Blits -----------------------------------------------------------------------

void TCanvas::BlitCore(int x, int y, int w, int h, const PixelView& src0, int sx, int sy, int sw, int sh,
                       DWORD rop, bool keyed, uint32_t key, bool alpha) {
  if (!surface_ || w == 0 || h == 0) return;
  // The source is needed for keyed and alpha blits and for raster operations that read it.
  const bool needSrc = keyed || alpha || RopUsesSource(rop);
  if (needSrc && (!src0.data || sw == 0 || sh == 0)) return;
  int64_t X = Clamp(x), Y = Clamp(y), W = Clamp(w), H = Clamp(h);
  int64_t SX = Clamp(sx), SY = Clamp(sy), SW = Clamp(sw), SH = Clamp(sh);
  bool flipX = false, flipY = false;
  // A negative extent moves the origin to the far side and mirrors; mirroring both destination and
  // source cancels out.
  if (W < 0) { X += W; W = -W; flipX = !flipX; }
  if (H < 0) { Y += H; H = -H; flipY = !flipY; }
  if (SW < 0) { SX += SW; SW = -SW; flipX = !flipX; }
  if (SH < 0) { SY += SH; SH = -SH; flipY = !flipY; }
  // Without a source the mapping runs over the destination's own size.
  if (!needSrc) SW = W, SH = H, SX = SY = 0;
  // The brush colour is the pattern of raster operations that read one.
  const uint32_t pat = ColorToPixel(Brush.Color);

  if (!pixels_) {
    // Paper is white: raster operations that read the destination see white.
    // The source part is prepared at its own size and scaled by cairo.
    const int64_t cx0 = std::max<int64_t>(SX, 0), cy0 = std::max<int64_t>(SY, 0);
    // Only the part of the source that exists is prepared, and none larger than kMaxBlitPixels.
    const int64_t cx1 = needSrc ? std::min<int64_t>(SX + SW, src0.width) : SW;
    const int64_t cy1 = needSrc ? std::min<int64_t>(SY + SH, src0.height) : SH;
    if (cx1 <= cx0 || cy1 <= cy0 || (cx1 - cx0) * (cy1 - cy0) > kMaxBlitPixels) return;
    const int tw = static_cast<int>(cx1 - cx0), th = static_cast<int>(cy1 - cy0);
    if (log_) {
      Record(coBitmap, {static_cast<int>(X) + originX_, static_cast<int>(Y) + originY_,
                        static_cast<int>(X + W) + originX_, static_cast<int>(Y + H) + originY_});
      log_->Calls.back().Source = {static_cast<int>(SW), static_cast<int>(SH)};
    }
    std::vector<uint32_t> tmp(static_cast<size_t>(tw) * th);
    for (int j = 0; j < th; ++j)
      for (int i = 0; i < tw; ++i) {
        // Alpha pixels are copied as they are, key-coloured pixels become fully transparent and
        // others opaque, and raster operations see white as destination.
        const uint32_t s = needSrc ? src0.At(static_cast<int>(cx0 + i), static_cast<int>(cy0 + j)) : 0;
        uint32_t& o = tmp[static_cast<size_t>(j) * tw + i];
        if (alpha) o = s;
        else if (keyed) o = (s & 0xFFFFFF) == key ? 0 : (s | 0xFF000000u);
        else o = ApplyRop3(rop, pat, s, 0xFFFFFFFFu);
      }
    cairo_surface_t* img = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(tmp.data()), CAIRO_FORMAT_ARGB32, tw, th, tw * 4);
    SetVectorClip();
    cairo_save(cr_);
    cairo_rectangle(cr_, X + originX_, Y + originY_, W, H);
    cairo_clip(cr_);
    const double kx = static_cast<double>(W) / SW, ky = static_cast<double>(H) / SH;
    // Translate to the destination corner (the far one when mirrored), scale by the ratio of
    // sizes, negative to mirror, then shift by cx0 - SX so tmp's first column sits where source
    // column cx0 belongs.
    cairo_translate(cr_, X + originX_ + (flipX ? W : 0), Y + originY_ + (flipY ? H : 0));
    cairo_scale(cr_, flipX ? -kx : kx, flipY ? -ky : ky);
    cairo_translate(cr_, cx0 - SX, cy0 - SY);
    cairo_set_source_surface(cr_, img, 0, 0);
    // Nearest-neighbour scaling keeps source pixels sharp.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
    // The image surface goes before tmp, whose memory it draws from.
    cairo_surface_destroy(img);
    return;
  }

  const int64_t dx0 = X + originX_, dy0 = Y + originY_;
  // The destination, held within plus or minus kFar, cut to the clip.
  const TRect c = Intersect(clip_, {static_cast<int>(std::clamp<int64_t>(dx0, -kFar, kFar)),
                                    static_cast<int>(std::clamp<int64_t>(dy0, -kFar, kFar)),
                                    static_cast<int>(std::clamp<int64_t>(dx0 + W, -kFar, kFar)),
                                    static_cast<int>(std::clamp<int64_t>(dy0 + H, -kFar, kFar))});
  if (c.Width() == 0 || c.Height() == 0) return;
  // Source column and row for each visible destination column and row
  // (nearest neighbour on pixel centres), -1 outside the source.
  std::vector<int> colMap(c.Width()), rowMap(c.Height());
  for (int i = c.Left; i < c.Right; ++i) {
    const int64_t k = i - dx0;
    // Nearest neighbour on pixel centres, floor((k + 0.5) * SW / W): W = 4 over SW = 2 maps
    // columns 0..3 to 0, 0, 1, 1.
    int64_t s = ((2 * k + 1) * SW) / (2 * W);
    if (flipX) s = SW - 1 - s;
    s += SX;
    // Destination pixels that map outside the source are skipped.
    colMap[i - c.Left] = (needSrc && (s < 0 || s >= src0.width)) ? -1 : static_cast<int>(s);
  }
  for (int j = c.Top; j < c.Bottom; ++j) {
    const int64_t k = j - dy0;
    int64_t s = ((2 * k + 1) * SH) / (2 * H);
    if (flipY) s = SH - 1 - s;
    s += SY;
    rowMap[j - c.Top] = (needSrc && (s < 0 || s >= src0.height)) ? -1 : static_cast<int>(s);
  }

  Flush();
  Touched(c);
  // A blit within one canvas reads a copy, so overlapping areas come out right.
  PixelView src = src0;
  std::vector<uint32_t> copy;
  // A blit from this canvas's own pixels reads from a copy of the whole buffer.
  if (needSrc && src0.data == pixels_) {
    copy.assign(src0.data, src0.data + static_cast<size_t>(src0.stride) * src0.height);
    src.data = copy.data();
  }
  // A plain copy takes each source pixel and makes it opaque.
  if (rop == SRCCOPY && !keyed && !alpha) {
    for (int dy = c.Top; dy < c.Bottom; ++dy) {
      const int sr = rowMap[dy - c.Top];
      if (sr < 0) continue;
      uint32_t* row = Row(dy);
      const uint32_t* srow = src.data + static_cast<size_t>(sr) * src.stride;
      for (int dx = c.Left; dx < c.Right; ++dx) {
        const int sc = colMap[dx - c.Left];
        if (sc >= 0) row[dx] = srow[sc] | 0xFF000000u;
      }
    }
    Dirty();
    return;
  }
  for (int dy = c.Top; dy < c.Bottom; ++dy) {
    const int sr = rowMap[dy - c.Top];
    if (sr < 0) continue;
    uint32_t* row = Row(dy);
    for (int dx = c.Left; dx < c.Right; ++dx) {
      const int sc = colMap[dx - c.Left];
      if (sc < 0) continue;
      const uint32_t s = needSrc ? src.At(sc, sr) : 0;
      if (alpha) {
        // Premultiplied source over destination, channel by channel: out = s + d * (255 - a) /
        // 255, rounded and capped at 255. s 100, a 128 and d 200 give 100 + 100 = 200.
        const uint32_t a = s >> 24;
        if (a == 255) {
          row[dx] = s;
        } else if (a != 0) {
          const uint32_t d = row[dx];
          uint32_t out = 0xFF000000u;
          for (int sh8 = 0; sh8 < 24; sh8 += 8) {
            const uint32_t sv = (s >> sh8) & 0xFF, dv = (d >> sh8) & 0xFF;
            out |= std::min<uint32_t>(255, sv + (dv * (255 - a) + 127) / 255) << sh8;
          }
          row[dx] = out;
        }
      } else if (keyed) {
        // Keyed: source pixels of the key colour leave the destination.
        if ((s & 0xFFFFFF) != key) row[dx] = s | 0xFF000000u;
      } else {
        row[dx] = ApplyRop3(rop, pat, s, row[dx]);
      }
    }
  }
  Dirty();
}

void TCanvas::BitBlt(int x, int y, int w, int h, const PixelView& src, int sx, int sy, DWORD rop) {
  BlitCore(x, y, w, h, src, sx, sy, w, h, rop, false, 0, false);
}

void TCanvas::StretchBlt(int x, int y, int w, int h, const PixelView& src, int sx, int sy, int sw, int sh,
                         DWORD rop) {
  BlitCore(x, y, w, h, src, sx, sy, sw, sh, rop, false, 0, false);
}

void TCanvas::TransparentBlt(int x, int y, int w, int h, const PixelView& src, int sx, int sy, int sw, int sh,
                             TColor key) {
  // The key is compared on its colour bits only.
  BlitCore(x, y, w, h, src, sx, sy, sw, sh, SRCCOPY, true, ColorToPixel(key) & 0xFFFFFF, false);
}

void TCanvas::AlphaBlt(int x, int y, int w, int h, const PixelView& src, int sx, int sy, int sw, int sh) {
  BlitCore(x, y, w, h, src, sx, sy, sw, sh, SRCCOPY, false, 0, true);
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& src, const TRect& source) {
  // Copies with the canvas's CopyMode as raster operation.
  StretchBlt(dest.Left, dest.Top, dest.Width(), dest.Height(), src.Pixels(), source.Left, source.Top,
             source.Width(), source.Height(), CopyMode);
}

void TCanvas::Draw(int x, int y, TGraphic& g) {
  // Draws at the graphic's own size, the top-left corner at (x, y); an empty graphic draws
  // nothing.
  if (g.Empty()) return;
  g.Draw(*this, {x, y, x + g.Width(), y + g.Height()});
}

void TCanvas::StretchDraw(const TRect& r, TGraphic& g) {
  if (!g.Empty()) g.Draw(*this, r);
}

int TCanvas::GetDeviceCaps(int index) const {
  const bool printer = IsVector();
  // A vector surface's resolution comes from its scale: 600 per inch is 8.33 pixels per point.
  const int dpi = printer ? static_cast<int>(std::lround(pixelsPerPoint_ * 72)) : kScreenPixelsPerInch;
  const int w = printer ? width_ : GetSystemMetrics(SM_CXSCREEN);
  const int h = printer ? height_ : GetSystemMetrics(SM_CYSCREEN);
  switch (index) {
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZRES: return w;
    case VERTRES: return h;
    // Millimetres from pixels and resolution: a page 4960 pixels wide at 600 per inch is 210 mm.
    case HORZSIZE: return static_cast<int>(std::lround(w * 25.4 / dpi));
    case VERTSIZE: return static_cast<int>(std::lround(h * 25.4 / dpi));
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return printer ? 0 : RC_PALETTE;
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    case SIZEPALETTE: return printer ? 0 : kSystemPaletteSize;
    case NUMRESERVED: return printer ? 0 : kSystemPaletteSize;
    default: return 0;
  }
}

HDC TCanvas::Handle() {
  // The table holds a non-owning pointer; the destructor takes it out again.
  if (!handle_) handle_ = kov::gdi::AddObject(kov::gdi::Kind::Canvas, std::shared_ptr<void>(this, [](void*) {}));
  return handle_;
}

TCanvas* CanvasFromHandle(HDC h) {
  return static_cast<TCanvas*>(kov::gdi::FindObject(h, kov::gdi::Kind::Canvas).get());
}

HPALETTE TCanvas::SelectPalette(HPALETTE pal, bool) {
  // Only remembers the palette; returns the previous one.
  const HPALETTE old = palette_;
  palette_ = pal;
  return old;
}

UINT TCanvas::RealizePalette() {
  const auto* e = PaletteEntries(palette_);
  // The count of entries of the selected palette, 0 when there is none.
  return e ? static_cast<UINT>(e->size()) : 0;
}

bool TCanvas::SaveToPng(const std::string& path) const {
  // Vector surfaces have no pixels to save.
  if (!pixels_) return false;
  return WritePngFile(Pixels(), path);
}

std::string FormSnapshotFolder() {
  // Unset or empty means no snapshots, and no report.
  const char* v = std::getenv("KOV_FORM_SNAPSHOTS");
  if (!v || !*v) return {};
  // Asked each time: the folder may come or go while the program runs.
  struct stat st;
  // Each refusal is reported through SettingDropped and gives an empty path.
  if (stat(v, &st) != 0) {
    SettingDropped("KOV_FORM_SNAPSHOTS", v, errno == ENOENT ? "no such folder" : std::strerror(errno),
                   "no form is written");
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    SettingDropped("KOV_FORM_SNAPSHOTS", v, "not a folder", "no form is written");
    return {};
  }
  // The folder must allow writing and entering.
  if (access(v, W_OK | X_OK) != 0) {
    SettingDropped("KOV_FORM_SNAPSHOTS", v, std::string("a folder that cannot be written: ") + std::strerror(errno),
                   "no form is written");
    return {};
  }
  return v;
}
