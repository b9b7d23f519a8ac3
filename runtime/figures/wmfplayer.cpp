// Metafile pictures: the headers, and a player that turns the records into
// canvas calls. Every read goes through the record's own bounds, so a file
// that lies about a size or a count stops the play instead of reading on.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "runtime/figures/pictures.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }

// Record functions.
enum : uint16_t {
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_RESTOREDC = 0x0127,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTORG = 0x020D,
  META_SETVIEWPORTEXT = 0x020E,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C,
  META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41,
  META_STRETCHDIB = 0x0F43,
};

// The parameters of one record: every read is checked against its size.
class Params {
 public:
  Params(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Size() const { return n_; }
  bool Has(size_t bytes, size_t at = 0) const { return at <= n_ && bytes <= n_ - at; }
  // Word i; a read past the record marks it bad and gives 0.
  int16_t S(size_t i) {
    if (!Has(2, 2 * i)) return bad_ = true, int16_t{0};
    return S16(p_ + 2 * i);
  }
  uint16_t W(size_t i) { return static_cast<uint16_t>(S(i)); }
  uint32_t D(size_t i) {
    if (!Has(4, 2 * i)) return bad_ = true, 0u;
    return U32(p_ + 2 * i);
  }
  const uint8_t* Bytes(size_t at, size_t n) {
    if (!Has(n, at)) return bad_ = true, nullptr;
    return p_ + at;
  }
  bool Bad() const { return bad_; }
  void Fail() { bad_ = true; }

 private:
  const uint8_t* p_;
  size_t n_;
  bool bad_ = false;
};

struct LogPen {
  int style = 0;  // PS_ code
  int width = 0;  // logical units
  TColor color = clBlack;
};
// A pattern brush's picture, top row first. A one-bit pattern takes its
// colours when it paints: 0 the text colour, 1 the background colour.
struct Pattern {
  int width = 0, height = 0;
  bool mono = false;
  std::vector<uint32_t> pixels;  // canvas pixels, or 0 and 1 for a one-bit pattern
};
struct LogBrush {
  int style = 0;  // BS_ code
  TColor color = clWhite;
  int hatch = 0;
  std::shared_ptr<const Pattern> pattern;  // style 3 (BS_PATTERN) only
};
struct LogFont {
  int height = 0, escapement = 0, weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  std::string face;
};
struct GdiObject {
  enum Kind { kNone, kPen, kBrush, kFont, kOther } kind = kNone;
  LogPen pen;
  LogBrush brush;
  LogFont font;
};

// A device context's state as the records change it.
struct DcState {
  LogPen pen;
  LogBrush brush;
  LogFont font;
  TColor textColor = clBlack, bkColor = clWhite;
  int bkMode = 2;  // OPAQUE
  int textAlign = 0;
  int rop2 = R2_COPYPEN;
  int polyFillMode = 1;  // ALTERNATE; 2 is WINDING
  int mapMode = 8;       // MM_ANISOTROPIC
  // The window in logical units; the viewport in the picture's pixels.
  int orgX = 0, orgY = 0, extX = 1, extY = 1;
  int vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
  TPoint pos{0, 0};
};

TColor ColorRef(uint32_t v) {
  // Palette indexes and explicit entries come as their low 24 bits.
  return static_cast<TColor>(v & 0xFFFFFFu);
}

TPenMode PenModeOf(int rop2) {
  for (int m = pmBlack; m <= pmNotXor; ++m)
    if (PenModeToRop2(static_cast<TPenMode>(m)) == rop2) return static_cast<TPenMode>(m);
  return pmCopy;
}

// Logical units per inch of the metric map modes, by mode (2 to 6).
constexpr double kUnitsPerInch[] = {0, 0, 254, 2540, 100, 1000, 1440};

class Player {
 public:
  // The picture's pixels (pictureW x pictureH) are stretched over r.
  Player(TCanvas& c, const TRect& r, const DcState& start, int pictureW, int pictureH)
      : c_(c), r_(r), s_(start), kx_(double(r.Width()) / pictureW), ky_(double(r.Height()) / pictureH) {}

  // Plays the records in [p, p + n); stops at the end record or at the
  // first record that does not fit.
  void Play(const uint8_t* p, size_t n) {
    size_t off = 0;
    while (n - off >= 6) {
      const uint32_t words = U32(p + off);
      const uint16_t func = U16(p + off + 4);
      if (words < 3 || words > (n - off) / 2) return;
      if (func == META_EOF) return;
      Params a(p + off + 6, size_t{words} * 2 - 6);
      Record(func, a);
      if (a.Bad()) return;
      off += size_t{words} * 2;
    }
  }

 private:
  // ---- coordinates ----------------------------------------------------------
  // Device pixels per logical unit. The text mode counts picture pixels,
  // the metric ones physical units (y upwards); the isotropic mode keeps
  // logical units square on the device by taking the smaller scale.
  struct Scale {
    double x, y;
  };
  Scale Scales() const {
    double sx = double(s_.vpExtX) / s_.extX, sy = double(s_.vpExtY) / s_.extY;
    if (s_.mapMode == 1) {
      sx = sy = 1;
    } else if (s_.mapMode >= 2 && s_.mapMode <= 6) {
      sx = 96 / kUnitsPerInch[s_.mapMode];
      sy = -sx;
    }
    sx *= kx_, sy *= ky_;
    if (s_.mapMode == 7) {
      const double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx), sy = std::copysign(m, sy);
    }
    return {sx, sy};
  }
  double ScaleX() const { return Scales().x; }
  double ScaleY() const { return Scales().y; }
  int X(int lx) const {
    return r_.Left + static_cast<int>(std::lround(s_.vpOrgX * kx_ + (lx - s_.orgX) * ScaleX()));
  }
  int Y(int ly) const {
    return r_.Top + static_cast<int>(std::lround(s_.vpOrgY * ky_ + (ly - s_.orgY) * ScaleY()));
  }
  TPoint Pt(int lx, int ly) const { return {X(lx), Y(ly)}; }
  int SizeX(int n) const { return static_cast<int>(std::lround(std::abs(n * ScaleX()))); }
  int SizeY(int n) const { return static_cast<int>(std::lround(std::abs(n * ScaleY()))); }

  // ---- drawing state ----------------------------------------------------------
  void ApplyPen() {
    static constexpr TPenStyle kStyles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear,
                                            psInsideFrame};
    const int style = s_.pen.style & 0x0F;
    c_.Pen.Style = style <= 6 ? kStyles[style] : psSolid;
    c_.Pen.Width = std::max(1, SizeX(s_.pen.width));
    c_.Pen.Color = s_.pen.color;
    c_.Pen.Mode = PenModeOf(s_.rop2);
  }
  void ApplyBrush() {
    c_.Brush.Color = s_.brush.color;
    switch (s_.brush.style) {
      case 0: c_.Brush.Style = bsSolid; break;
      case 2: c_.Brush.Style = s_.brush.hatch >= 0 && s_.brush.hatch <= 5
                                   ? static_cast<TBrushStyle>(bsHorizontal + s_.brush.hatch)
                                   : bsSolid;
        break;
      default: c_.Brush.Style = bsClear; break;  // hollow; a pattern is painted by Fill
    }
  }
  void ApplyFont() {
    TFont f;
    if (!s_.font.face.empty()) f.Name = s_.font.face;
    if (s_.font.height != 0) {
      const int h = std::max(1, SizeY(s_.font.height));
      f.SetHeight(s_.font.height < 0 ? -h : h);
    }
    f.Orientation = s_.font.escapement;
    f.Style = (s_.font.weight >= 600 ? fsBold : 0u) | (s_.font.italic ? fsItalic : 0u) |
              (s_.font.underline ? fsUnderline : 0u) | (s_.font.strikeOut ? fsStrikeOut : 0u);
    f.Color = s_.textColor;
    c_.Font = f;
  }
  void ForShape() {
    ApplyPen();
    ApplyBrush();
  }

  // ---- fills the canvas has no brush for ---------------------------------------
  // A shape drawn with the pen and the brush. A pattern brush, or a polygon
  // under the winding rule, is filled here through a mask of the covered
  // pixels (rings, when given, are the shape's polygons in device pixels);
  // the canvas then draws the outline alone.
  void Shape(const TRect& bounds, const std::function<void(TCanvas&)>& draw,
             const std::vector<std::vector<TPoint>>* rings = nullptr) {
    ForShape();
    const bool pattern = s_.brush.style == 3 && s_.brush.pattern;
    const bool winding = rings && s_.polyFillMode == 2 && (pattern || c_.Brush.Style == bsSolid);
    if (!pattern && !winding) return draw(c_);
    TRect box = bounds;
    box.Left = std::max(box.Left, r_.Left), box.Top = std::max(box.Top, r_.Top);
    box.Right = std::min(box.Right + 1, r_.Right), box.Bottom = std::min(box.Bottom + 1, r_.Bottom);
    if (box.Width() > 0 && box.Height() > 0) {
      const std::vector<uint8_t> mask = winding ? WindingMask(*rings, box) : CanvasMask(box, draw);
      const TColor solid = c_.Brush.Color;
      for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
          if (mask[size_t(y - box.Top) * box.Width() + (x - box.Left)])
            c_.SetPixel(x, y, pattern ? PatternAt(*s_.brush.pattern, x, y) : solid);
    }
    const TBrush brush = c_.Brush;
    c_.Brush.Style = bsClear;
    draw(c_);
    c_.Brush = brush;
  }
  // What the shape's fill covers, drawn by the canvas itself.
  std::vector<uint8_t> CanvasMask(const TRect& box, const std::function<void(TCanvas&)>& draw) {
    TBitmap bmp(box.Width(), box.Height());
    TCanvas& m = bmp.Canvas();
    m.SetOrigin(-box.Left, -box.Top);
    m.Pen.Style = psClear;
    m.Brush.Style = bsSolid;
    m.Brush.Color = clBlack;
    draw(m);
    std::vector<uint8_t> mask(size_t(box.Width()) * box.Height());
    for (int y = 0; y < box.Height(); ++y)
      for (int x = 0; x < box.Width(); ++x)
        mask[size_t(y) * box.Width() + x] = m.GetPixel(x + box.Left, y + box.Top) == clBlack;
    return mask;
  }
  // Pixel centres with a non-zero winding number around the rings.
  static std::vector<uint8_t> WindingMask(const std::vector<std::vector<TPoint>>& rings, const TRect& box) {
    std::vector<uint8_t> mask(size_t(box.Width()) * box.Height());
    std::vector<std::pair<double, int>> crossings;
    for (int y = box.Top; y < box.Bottom; ++y) {
      const double cy = y + 0.5;
      crossings.clear();
      for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
          const TPoint a = ring[i], b = ring[(i + 1) % ring.size()];
          if ((a.y <= cy) == (b.y <= cy)) continue;
          const double x = a.x + (cy - a.y) * (b.x - a.x) / double(b.y - a.y);
          crossings.push_back({x, b.y > a.y ? 1 : -1});
        }
      std::sort(crossings.begin(), crossings.end());
      int winding = 0;
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].second;
        if (winding == 0) continue;
        const int from = std::max(box.Left, static_cast<int>(std::ceil(crossings[i].first - 0.5)));
        const int to = std::min(box.Right, static_cast<int>(std::ceil(crossings[i + 1].first - 0.5)));
        for (int x = from; x < to; ++x) mask[size_t(y - box.Top) * box.Width() + (x - box.Left)] = 1;
      }
    }
    return mask;
  }
  // Tiled from the device origin, as a brush origin of (0, 0) tiles.
  TColor PatternAt(const Pattern& p, int x, int y) const {
    const int px = ((x % p.width) + p.width) % p.width, py = ((y % p.height) + p.height) % p.height;
    const uint32_t v = p.pixels[size_t(py) * p.width + px];
    if (p.mono) return v ? s_.bkColor : s_.textColor;
    return PixelToColor(v);
  }
  static TRect Bounds(const std::vector<std::vector<TPoint>>& rings) {
    TRect b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& ring : rings)
      for (const TPoint& p : ring)
        b.Left = std::min(b.Left, p.x), b.Top = std::min(b.Top, p.y), b.Right = std::max(b.Right, p.x),
        b.Bottom = std::max(b.Bottom, p.y);
    return b;
  }

  // ---- pattern brushes ----------------------------------------------------------
  // A packed device-independent bitmap; null when it does not decode.
  static std::shared_ptr<const Pattern> DibPattern(const uint8_t* dib, size_t size) {
    size_t bitsAt = 0;
    if (!kov::DibBitsOffset(dib, size, bitsAt)) return nullptr;
    DecodedImage img;
    try {
      img = DecodeDib(dib, bitsAt, dib + bitsAt, size - bitsAt);
    } catch (const std::exception&) {
      return nullptr;
    }
    if (img.width <= 0 || img.height <= 0) return nullptr;
    auto p = std::make_shared<Pattern>();
    p->width = img.width, p->height = img.height;
    p->pixels = std::move(img.pixels);
    return p;
  }
  // The old form: a one-bit bitmap header, 18 reserved bytes, then the rows
  // (each padded to its byte count). Other depths are not read.
  static std::shared_ptr<const Pattern> BitmapPattern(Params& a) {
    const int w = a.S(1), h = a.S(2), rowBytes = a.S(3);
    const uint8_t* planesBits = a.Bytes(8, 2);
    if (a.Bad() || w <= 0 || h <= 0 || planesBits[0] != 1 || planesBits[1] != 1 || rowBytes < (w + 7) / 8)
      return nullptr;
    const size_t at = 32;
    if (!a.Has(size_t(rowBytes) * h, at)) return nullptr;
    const uint8_t* rows = a.Bytes(at, size_t(rowBytes) * h);
    auto p = std::make_shared<Pattern>();
    p->width = w, p->height = h, p->mono = true;
    p->pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p->pixels[size_t(y) * w + x] = rows[size_t(y) * rowBytes + x / 8] >> (7 - x % 8) & 1;
    return p;
  }

  // ---- objects ----------------------------------------------------------------
  void AddObject(const GdiObject& o) {
    for (GdiObject& slot : objects_)
      if (slot.kind == GdiObject::kNone) {
        slot = o;
        return;
      }
    objects_.push_back(o);
  }
  void Select(int i) {
    if (i < 0 || size_t(i) >= objects_.size()) return;
    const GdiObject& o = objects_[i];
    if (o.kind == GdiObject::kPen) s_.pen = o.pen;
    else if (o.kind == GdiObject::kBrush) s_.brush = o.brush;
    else if (o.kind == GdiObject::kFont) s_.font = o.font;
  }

  // ---- records ----------------------------------------------------------------
  void Record(uint16_t func, Params& a) {
    switch (func) {
      case META_SETWINDOWORG: s_.orgY = a.S(0), s_.orgX = a.S(1); break;
      case META_SETVIEWPORTORG: s_.vpOrgY = a.S(0), s_.vpOrgX = a.S(1); break;
      case META_SETVIEWPORTEXT: {
        const int y = a.S(0), x = a.S(1);
        if (x != 0 && y != 0) s_.vpExtX = x, s_.vpExtY = y;
        break;
      }
      case META_SETMAPMODE: {
        const int mode = a.W(0);
        if (mode >= 1 && mode <= 8) s_.mapMode = mode;
        break;
      }
      case META_SETPOLYFILLMODE: {
        const int mode = a.W(0);
        if (mode == 1 || mode == 2) s_.polyFillMode = mode;
        break;
      }
      case META_SETWINDOWEXT: {
        const int y = a.S(0), x = a.S(1);
        if (x != 0 && y != 0) s_.extX = x, s_.extY = y;
        break;
      }
      case META_SETBKMODE: s_.bkMode = a.W(0); break;
      case META_SETBKCOLOR: s_.bkColor = ColorRef(a.D(0)); break;
      case META_SETTEXTCOLOR: s_.textColor = ColorRef(a.D(0)); break;
      case META_SETTEXTALIGN: s_.textAlign = a.W(0); break;
      case META_SETROP2: s_.rop2 = a.W(0); break;
      case META_CREATEPENINDIRECT: {
        GdiObject o;
        o.kind = GdiObject::kPen;
        o.pen.style = a.W(0);
        o.pen.width = a.S(1);
        o.pen.color = ColorRef(a.D(3));
        if (!a.Bad()) AddObject(o);
        break;
      }
      case META_CREATEBRUSHINDIRECT: {
        GdiObject o;
        o.kind = GdiObject::kBrush;
        o.brush.style = a.W(0);
        o.brush.color = ColorRef(a.D(1));
        o.brush.hatch = a.W(3);
        if (!a.Bad()) AddObject(o);
        break;
      }
      case META_CREATEFONTINDIRECT: {
        GdiObject o;
        o.kind = GdiObject::kFont;
        o.font.height = a.S(0);
        o.font.escapement = a.S(2);
        o.font.weight = a.S(4);
        const uint8_t* flags = a.Bytes(10, 3);
        if (a.Bad()) break;
        o.font.italic = flags[0], o.font.underline = flags[1], o.font.strikeOut = flags[2];
        // The face name: up to 32 bytes after the fixed part, ended by a zero.
        const size_t faceAt = 18, room = a.Size() > faceAt ? std::min<size_t>(32, a.Size() - faceAt) : 0;
        if (const uint8_t* face = room ? a.Bytes(faceAt, room) : nullptr) {
          const size_t len = std::find(face, face + room, 0) - face;
          o.font.face.assign(reinterpret_cast<const char*>(face), len);
        }
        AddObject(o);
        break;
      }
      case META_CREATEPATTERNBRUSH: case META_DIBCREATEPATTERNBRUSH: {
        // A pattern that cannot be read gives a hollow brush: the previous
        // brush does not paint on.
        GdiObject o;
        o.kind = GdiObject::kBrush;
        o.brush.style = 1;  // BS_HOLLOW
        std::shared_ptr<const Pattern> pattern;
        if (func == META_CREATEPATTERNBRUSH) pattern = BitmapPattern(a);
        else if (a.Has(16, 4)) pattern = DibPattern(a.Bytes(4, a.Size() - 4), a.Size() - 4);
        if (pattern) o.brush.style = 3, o.brush.pattern = std::move(pattern);
        AddObject(o);
        break;
      }
      case META_CREATEPALETTE: case META_CREATEREGION: {
        // Not drawn with, but it takes its place in the object table.
        GdiObject o;
        o.kind = GdiObject::kOther;
        AddObject(o);
        break;
      }
      case META_SELECTOBJECT: Select(a.W(0)); break;
      case META_DELETEOBJECT: {
        const uint16_t i = a.W(0);
        if (i < objects_.size()) objects_[i] = GdiObject{};
        break;
      }
      case META_SAVEDC:
        saved_.push_back({s_, c_.SaveDC()});
        break;
      case META_RESTOREDC: {
        const int n = a.S(0), depth = static_cast<int>(saved_.size());
        const int keep = n < 0 ? depth + n : n - 1;  // entries left after the restore
        if (keep < 0 || keep >= depth) break;
        c_.RestoreDC(saved_[keep].canvasLevel);
        s_ = saved_[keep].state;
        saved_.resize(keep);
        break;
      }
      case META_INTERSECTCLIPRECT: {
        const int b = a.S(0), r = a.S(1), t = a.S(2), l = a.S(3);
        if (!a.Bad()) c_.IntersectClipRect(Normal(X(l), Y(t), X(r), Y(b)));
        break;
      }
      case META_MOVETO: s_.pos = {a.S(1), a.S(0)}; break;
      case META_LINETO: {
        const TPoint to{a.S(1), a.S(0)};
        if (a.Bad()) break;
        ApplyPen();
        c_.MoveTo(X(s_.pos.x), Y(s_.pos.y));
        c_.LineTo(X(to.x), Y(to.y));
        s_.pos = to;
        break;
      }
      case META_SETPIXEL: {
        const TColor col = ColorRef(a.D(0));
        const int y = a.S(2), x = a.S(3);
        if (!a.Bad()) c_.SetPixel(X(x), Y(y), col);
        break;
      }
      case META_RECTANGLE: case META_ELLIPSE: {
        const int b = a.S(0), r = a.S(1), t = a.S(2), l = a.S(3);
        if (a.Bad()) break;
        const TRect box = Normal(X(l), Y(t), X(r), Y(b));
        Shape(box, [&](TCanvas& c) {
          if (func == META_RECTANGLE) c.Rectangle(box);
          else c.Ellipse(box);
        });
        break;
      }
      case META_ROUNDRECT: {
        const int h = a.S(0), w = a.S(1), b = a.S(2), r = a.S(3), t = a.S(4), l = a.S(5);
        if (a.Bad()) break;
        const TRect box = Normal(X(l), Y(t), X(r), Y(b));
        const int cw = SizeX(w), ch = SizeY(h);
        Shape(box, [&](TCanvas& c) { c.RoundRect(box.Left, box.Top, box.Right, box.Bottom, cw, ch); });
        break;
      }
      case META_ARC: case META_PIE: case META_CHORD: ArcRecord(func, a); break;
      case META_POLYLINE: case META_POLYGON: {
        std::vector<TPoint> pts;
        if (!Points(a, 1, a.S(0), pts)) break;
        if (func == META_POLYLINE) {
          ForShape();
          c_.Polyline(pts);
          break;
        }
        const std::vector<std::vector<TPoint>> rings{pts};
        Shape(Bounds(rings), [&](TCanvas& c) { c.Polygon(pts); }, &rings);
        break;
      }
      case META_POLYPOLYGON: PolyPolygon(a); break;
      case META_TEXTOUT: {
        const int len = a.S(0);
        if (len < 0) return a.Fail();
        const uint8_t* text = a.Bytes(2, len);
        const size_t at = 1 + (size_t(len) + 1) / 2;
        const int y = a.S(at), x = a.S(at + 1);
        if (a.Bad()) break;
        Text(x, y, std::string(reinterpret_cast<const char*>(text), len), nullptr, 0);
        break;
      }
      case META_EXTTEXTOUT: {
        const int y = a.S(0), x = a.S(1), len = a.S(2);
        const uint16_t opts = a.W(3);
        if (len < 0) return a.Fail();
        size_t at = 8;
        TRect box{};
        const bool hasRect = opts & 0x0006;  // ETO_OPAQUE, ETO_CLIPPED
        if (hasRect) {
          box = Normal(X(a.S(4)), Y(a.S(5)), X(a.S(6)), Y(a.S(7)));
          at += 8;
        }
        const uint8_t* text = a.Bytes(at, len);
        if (a.Bad()) break;
        Text(x, y, std::string(reinterpret_cast<const char*>(text), len), hasRect ? &box : nullptr, opts);
        break;
      }
      case META_STRETCHDIB: {
        const uint32_t rop = a.D(0);
        // rop, colour use, source h, w, y, x, destination h, w, y, x, bitmap
        Blit(a, rop, 11, a.S(6), a.S(5), a.S(4), a.S(3), a.S(10), a.S(9), a.S(8), a.S(7), true);
        break;
      }
      case META_DIBSTRETCHBLT: {
        const uint32_t rop = a.D(0);
        // Without a bitmap the record has a reserved word after the operation.
        const bool withDib = a.Size() != (META_DIBSTRETCHBLT >> 8) * 2;
        const size_t k = withDib ? 2 : 3;
        Blit(a, rop, k + 8, a.S(k + 3), a.S(k + 2), a.S(k + 1), a.S(k), a.S(k + 7), a.S(k + 6), a.S(k + 5),
             a.S(k + 4), withDib);
        break;
      }
      case META_DIBBITBLT: {
        const uint32_t rop = a.D(0);
        const bool withDib = a.Size() != (META_DIBBITBLT >> 8) * 2;
        const size_t k = withDib ? 2 : 3;
        const int h = a.S(k + 2), w = a.S(k + 3);
        Blit(a, rop, k + 6, a.S(k + 1), a.S(k), w, h, a.S(k + 5), a.S(k + 4), w, h, withDib);
        break;
      }
      default: break;  // a record without drawing, or one we do not play
    }
  }

  static TRect Normal(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  }

  // count points from word first on; false (and a bad record) when they do
  // not fit or the count is negative.
  bool Points(Params& a, size_t first, int count, std::vector<TPoint>& out) {
    if (count < 0 || !a.Has(size_t(count) * 4, first * 2)) {
      a.Fail();
      return false;
    }
    out.reserve(out.size() + count);
    for (int i = 0; i < count; ++i) out.push_back(Pt(a.S(first + 2 * i), a.S(first + 2 * i + 1)));
    return !a.Bad();
  }

  void PolyPolygon(Params& a) {
    const int polys = a.S(0);
    if (polys < 0 || !a.Has(size_t(polys) * 2, 2)) return a.Fail();
    size_t at = 1 + polys;
    std::vector<std::vector<TPoint>> rings(polys);
    for (int i = 0; i < polys; ++i) {
      const int n = a.S(1 + i);
      if (!Points(a, at, n, rings[i])) return;
      at += 2 * size_t(n);
    }
    Shape(Bounds(rings), [&](TCanvas& c) {
      // The fill in one even-odd pass so that inner rings make holes: every
      // ring is joined to the first by a bridge walked there and back.
      if (c.Brush.Style != bsClear) {
        std::vector<TPoint> all;
        for (const auto& ring : rings) {
          if (ring.empty()) continue;
          all.insert(all.end(), ring.begin(), ring.end());
          all.push_back(ring.front());
          if (!rings.front().empty()) all.push_back(rings.front().front());
        }
        const TPen pen = c.Pen;
        c.Pen.Style = psClear;
        if (all.size() >= 3) c.Polygon(all);
        c.Pen = pen;
      }
      const TBrush brush = c.Brush;
      c.Brush.Style = bsClear;
      for (const auto& ring : rings)
        if (ring.size() >= 2) c.Polygon(ring);
      c.Brush = brush;
    }, &rings);
  }

  void ArcRecord(uint16_t func, Params& a) {
    int ye = a.S(0), xe = a.S(1), ys = a.S(2), xs = a.S(3);
    const int b = a.S(4), r = a.S(5), t = a.S(6), l = a.S(7);
    if (a.Bad()) return;
    // A mirrored mapping turns the direction round.
    if ((ScaleX() < 0) != (ScaleY() < 0)) std::swap(xs, xe), std::swap(ys, ye);
    const TRect box = Normal(X(l), Y(t), X(r), Y(b));
    const TPoint p0 = Pt(xs, ys), p1 = Pt(xe, ye);
    ForShape();
    if (func == META_ARC) {
      c_.Arc(box.Left, box.Top, box.Right, box.Bottom, p0.x, p0.y, p1.x, p1.y);
      return;
    }
    // Pie and chord: the arc as a polygon, closed through the centre or
    // straight across.
    const double cx = (box.Left + box.Right) / 2.0, cy = (box.Top + box.Bottom) / 2.0;
    const double rx = box.Width() / 2.0, ry = box.Height() / 2.0;
    const double a0 = std::atan2(-(p0.y - cy), p0.x - cx);
    double range = std::fmod(std::atan2(-(p1.y - cy), p1.x - cx) - a0 + 4 * kPi, 2 * kPi);
    if (range == 0) range = 2 * kPi;
    const int steps = std::clamp(static_cast<int>((rx + ry) * range / 4), 8, 720);
    std::vector<TPoint> pts;
    for (int i = 0; i <= steps; ++i) {
      const double ang = a0 + range * i / steps;
      pts.push_back({static_cast<int>(std::lround(cx + rx * std::cos(ang))),
                     static_cast<int>(std::lround(cy - ry * std::sin(ang)))});
    }
    if (func == META_PIE) pts.push_back({static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy))});
    Shape(box, [&](TCanvas& c) { c.Polygon(pts); });
  }

  void Text(int x, int y, const std::string& text, const TRect* box, uint16_t opts) {
    ApplyFont();
    const bool update = s_.textAlign & 1;  // TA_UPDATECP
    if (update) x = s_.pos.x, y = s_.pos.y;
    if (box && (opts & 0x0002)) {  // ETO_OPAQUE
      c_.Brush.Style = bsSolid;
      c_.Brush.Color = s_.bkColor;
      c_.FillRect(*box);
    }
    c_.Brush.Style = s_.bkMode == 1 ? bsClear : bsSolid;
    c_.Brush.Color = s_.bkColor;
    int dx = X(x), dy = Y(y);
    const TSize ext = c_.TextExtent(text);
    const int h = s_.textAlign & 0x06;
    if (h == 2) dx -= ext.cx;           // TA_RIGHT
    else if (h == 6) dx -= ext.cx / 2;  // TA_CENTER
    const int v = s_.textAlign & 0x18;
    if (v == 0x18) dy -= c_.GetTextMetrics().ascent;  // TA_BASELINE
    else if (v == 0x08) dy -= ext.cy;                 // TA_BOTTOM
    if (box && (opts & 0x0004)) {  // ETO_CLIPPED
      c_.TextRect(*box, dx, dy, text);
    } else {
      c_.TextOut(dx, dy, text);
    }
    if (update && ScaleX() != 0) s_.pos.x += static_cast<int>(std::lround((h == 2 ? -ext.cx : ext.cx) / ScaleX()));
  }

  // A bitmap copy: source rectangle in the bitmap, destination in logical
  // units; the bitmap (a packed DIB) starts at word dibAt.
  void Blit(Params& a, uint32_t rop, size_t dibAt, int sx, int sy, int sw, int sh, int dx, int dy, int dw,
            int dh, bool withDib) {
    if (a.Bad()) return;
    const TRect dest{X(dx), Y(dy), X(dx + dw), Y(dy + dh)};
    if (!withDib) {
      // A fill with the brush, or black or white.
      ApplyBrush();
      if (rop == BLACKNESS || rop == WHITENESS) {
        c_.Brush.Style = bsSolid;
        c_.Brush.Color = rop == BLACKNESS ? clBlack : clWhite;
      } else if (rop != PATCOPY) {
        return;
      }
      const TRect box = Normal(dest.Left, dest.Top, dest.Right, dest.Bottom);
      if (rop == PATCOPY && s_.brush.style == 3 && s_.brush.pattern) {
        Shape(box, [&](TCanvas& c) { c.FillRect(box); });
      } else if (c_.Brush.Style != bsClear) {
        c_.FillRect(box);
      }
      return;
    }
    const size_t at = dibAt * 2;
    if (!a.Has(16, at)) return a.Fail();
    const uint8_t* dib = a.Bytes(at, a.Size() - at);
    size_t bitsAt = 0;
    if (!kov::DibBitsOffset(dib, a.Size() - at, bitsAt)) return;
    DecodedImage img;
    try {
      img = DecodeDib(dib, bitsAt, dib + bitsAt, a.Size() - at - bitsAt);
    } catch (const std::exception&) {
      return;  // a bitmap that does not decode is left out
    }
    if (img.width <= 0 || img.height <= 0) return;
    // The source y counts from the bottom row of a bottom-up bitmap.
    const bool topDown = U32(dib) >= 40 && static_cast<int32_t>(U32(dib + 8)) < 0;
    if (!topDown) sy = img.height - sy - sh;
    const PixelView src{img.pixels.data(), img.width, img.height, img.width};
    c_.StretchBlt(dest.Left, dest.Top, dest.Width(), dest.Height(), src, sx, sy, sw, sh, rop);
  }

  struct Saved {
    DcState state;
    int canvasLevel;
  };
  TCanvas& c_;
  const TRect r_;
  DcState s_;
  const double kx_, ky_;  // canvas pixels per picture pixel
  std::vector<GdiObject> objects_;
  std::vector<Saved> saved_;
};

}  // namespace

void TMetafile::LoadFromMemory(const uint8_t* data, size_t size) {
  data_.clear();
  recordsAt_ = 0;
  placeable_ = false;
  frame_ = TRect{};
  width_ = height_ = 0;
  if (!data) throw EInvalidGraphic("not a metafile");
  size_t at = 0;
  if (size >= kPlaceableSize && U32(data) == kPlaceableKey) {
    // The box in units of the given units per inch.
    const int l = S16(data + 6), t = S16(data + 8), r = S16(data + 10), b = S16(data + 12);
    const int inch = U16(data + 14) ? U16(data + 14) : 1440;
    frame_ = TRect{l, t, r, b};
    placeable_ = true;
    width_ = (std::abs(r - l) * 96 + inch / 2) / inch;
    height_ = (std::abs(b - t) * 96 + inch / 2) / inch;
    at = kPlaceableSize;
  }
  if (size - at < kHeaderSize || (U16(data + at) != 1 && U16(data + at) != 2) || U16(data + at + 2) != 9) {
    if (!placeable_) throw EInvalidGraphic("not a metafile");
    // A placeable header alone: a picture of its size with nothing in it.
    return;
  }
  recordsAt_ = at + kHeaderSize;
  data_.assign(data, data + size);
  if (placeable_) return;
  // Without a placeable box the first window extent gives the size.
  for (size_t off = recordsAt_; size - off >= 6;) {
    const uint32_t words = U32(data + off);
    const uint16_t func = U16(data + off + 4);
    if (words < 3 || words > (size - off) / 2 || func == META_EOF) break;
    if (func == META_SETWINDOWEXT && words >= 5) {
      width_ = std::abs(S16(data + off + 8));
      height_ = std::abs(S16(data + off + 6));
      break;
    }
    off += size_t{words} * 2;
  }
}

void TMetafile::Draw(TCanvas& canvas, const TRect& r) {
  if (data_.empty() || r.Width() <= 0 || r.Height() <= 0) return;
  DcState start;
  const int w = width_ ? width_ : r.Width(), h = height_ ? height_ : r.Height();
  if (placeable_ && frame_.Width() != 0 && frame_.Height() != 0) {
    start.orgX = frame_.Left, start.orgY = frame_.Top;
    start.extX = frame_.Width(), start.extY = frame_.Height();
  } else {
    start.extX = w, start.extY = h;
  }
  start.vpExtX = w, start.vpExtY = h;
  const int level = canvas.SaveDC();
  // The picture stays inside its rectangle.
  canvas.IntersectClipRect(r);
  Player(canvas, r, start, w, h).Play(data_.data() + recordsAt_, data_.size() - recordsAt_);
  canvas.RestoreDC(level);
}
