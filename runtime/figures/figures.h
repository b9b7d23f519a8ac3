// Drawn figures: shapes, texts, values, pictures, drawn buttons, group
// boxes, notebooks, tab sets and point figures that the run time paints on
// their form, and the creation of a figure from its screen-file record.
//
// FBase is the common base; FTracePoint paints the simple shapes (lines,
// rectangles, ellipses, arcs, bars, frames, supports, shades); FExtension
// the rest.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/controls/controls.h"
#include "runtime/screens/screenfile.h"

class FBase : public TGraphicControl {
 public:
  explicit FBase(TComponent* owner);
  std::string ClassName() const override { return "FBase"; }

  uint8_t Filled = 0;      // filled with the fill colour; pictures: transparent
  uint8_t BrushClear = 1;  // the inverse of Filled
  uint8_t PenStyle = 0;    // TPenStyle
  // Text() is the text as set; DisplayText the text shown (translated).
  WideString DisplayText;
  uint8_t Decimals = 0;    // value decimals; notebooks and tab sets: tab count
  uint8_t Alignment = 0;   // 0 left, 1 right, 2 centre
  int32_t PictureMode = 0;
  int32_t Angle = 0;
  TPoint RotationCentre{0, 0};
  long double Value = 0;
  uint8_t Direction = 1;   // drawn with x2 >= x1 and y2 >= y1
  uint8_t FloodOn = 0;
  TColor FloodColour = 0;
  int32_t FloodLevel = 0;
  int32_t Reserved[2] = {-1, -1};
  uint8_t ForceText = 0;   // the next SetText applies even when equal
  // Set while a record's attributes load: its bounds replace any size the
  // text would give, so the text is not measured.
  uint8_t HoldTextSize = 0;

  const WideString& GetText() const { return Text(); }
  void SetText(const WideString& t) override;
  virtual void SetValue(long double v);
  virtual void SetAngle(int32_t a);
  virtual void PaintFlood(TCanvas& c);
  virtual void UpdatePageVisibility();
  virtual void SetAlignment(uint8_t a);
  virtual void SetPictureMode(int32_t m);
  virtual void SetToggleMode(uint8_t on);
  // Applies a figure record; longText is the record's long text (the short
  // text when empty).
  virtual void LoadAttributes(const AttributsFig& rec, const std::string& longText);
  void SetObjKind(uint8_t kind) override;
  void SizeToText() override {}
  void FontChanged() override {
    if (IsTextKind()) SizeToText();
  }

  void SetFilled(bool on);
  void SetFloodLevel(int32_t percent);
  virtual void SetDecimals(uint8_t d);
  void SetPenWidth(int32_t w);
  void SetDirection(uint8_t d);

  // Changes the visible flag only, leaving the area to another repaint.
  void SetVisibleFlag(bool v) { visible_ = v; }
  // Whether the figure shows on its form's current page.
  virtual bool OnCurrentPage() const;
  void Paint() override;

 protected:
  // Paints in figure coordinates on c.
  virtual void PaintFigure(TCanvas& c) = 0;
  // Brush, pen and raster operation of every shape.
  void SetUpBrushAndPen(TCanvas& c) const;
  // Repaints a visible figure that has a kind.
  void Changed();
  bool IsTextKind() const { return ObjKind == fkText || ObjKind == fkValue; }
};

class FTracePoint : public FBase {
 public:
  explicit FTracePoint(TComponent* owner) : FBase(owner) {}
  std::string ClassName() const override { return "FTracePoint"; }

 protected:
  void PaintFigure(TCanvas& c) override;
};

class FExtension : public FBase {
 public:
  explicit FExtension(TComponent* owner);
  std::string ClassName() const override { return "FExtension"; }

  static constexpr int kMaxPoints = 100;
  int32_t TabWidth = 0;
  uint8_t CurrentTab = 0;
  uint8_t PageCount = 4;
  uint8_t FirstRotation = 1;
  std::unique_ptr<TGraphic> Picture;
  // kMaxPoints each once a figure has points: most figures never do, and a
  // screen makes thousands of them.
  std::vector<TPoint> Points;
  std::vector<TPoint> OriginalPoints;
  TRect SavedBounds[2]{};  // before and after the first rotation
  uint16_t PointCount = 0;
  int16_t Extra[2] = {0, 0};
  // Button figures: presses leave the pressed byte alone (a screen object
  // drives it), and a screen object draws the face, so the pointer passing
  // over an unfilled button draws no edge.
  uint8_t PressesOff = 0;
  uint8_t FaceByObject = 0;

  void SetText(const WideString& t) override;
  void SetValue(long double v) override;
  void SetAngle(int32_t a) override;
  void SetAlignment(uint8_t a) override;
  void SetDecimals(uint8_t d) override;
  void SetPageCount(uint8_t n);
  void LoadAttributes(const AttributsFig& rec, const std::string& longText) override;
  void SetObjKind(uint8_t kind) override;
  void SizeToText() override;
  void PaintFlood(TCanvas& c) override;
  bool OnCurrentPage() const override;
  void UpdatePageVisibility() override;
  // Points of a polyline or polygon, relative to the figure.
  void SetPoints(const TPoint* pts, int count);
  // The value as shown: Decimals decimals, "." separator, rounded as the
  // scripts' formats round; beyond the fixed range the general form.
  std::string ValueText() const;
  // Tab width of a notebook or tab set for its current size.
  int32_t ComputeTabWidth() const;

 protected:
  void PaintFigure(TCanvas& c) override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseLeave() override;

 private:
  void PaintText(TCanvas& c, const WideString& text, bool wrapAll);
  void PaintGroup(TCanvas& c);
  void PaintButton(TCanvas& c);
  void PaintPicture(TCanvas& c);
  void PaintTabSet(TCanvas& c);
  void LoadPicture();
  void Rotate();
  bool handlingClick_ = false;
};

// Shows or hides the windowed children of parent for a page change of the
// notebook: hiding takes those of the current page away, showing brings
// those of page 0 and the current page.
void ShowPageControls(TWinControl* parent, TControl* notebook, bool show);

// Makes the figure of a record: a drawn figure or a screen control, loaded
// from the record and placed in parent. The group number goes to Tag, the
// record's value and text to ObjValue and ObjString. Null for a kind made
// elsewhere (screen objects, ActiveX hosts) or unknown.
TControl* CreateFigureFromRecord(const FigureRecord& rec, TComponent* owner, TWinControl* parent);

