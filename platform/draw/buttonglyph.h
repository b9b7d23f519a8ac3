// The face of a picture button: a glyph (one or more images side by side in
// one bitmap) and a caption, placed against each other and drawn for the
// button's state.
#pragma once
#include <string>

#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TButtonGlyph {
 public:
  // Copies the picture; an empty one clears the glyph.
  void SetGlyph(const TBitmap& picture);
  void Clear();
  const TBitmap& Glyph() const { return glyph_; }
  bool Empty() const { return glyph_.Empty(); }
  // How many images the glyph holds side by side (1..4): up, disabled,
  // down, exclusive. A state without its own image uses the first.
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int n) { numGlyphs_ = n < 1 ? 1 : n > 4 ? 4 : n; }
  int ImageWidth() const { return glyph_.Width() / numGlyphs_; }

  // Draws glyph and caption inside client, moved by offset. margin -1
  // centres the pair; otherwise it is the distance of the leading item from
  // the edge on the layout's side. spacing separates glyph and caption.
  // Transparent leaves the glyph's key colour (the bottom-left pixel of the
  // whole glyph) unpainted. biDiFlags are added to the caption's text flags.
  // Gives the caption's rectangle.
  TRect Draw(TCanvas& canvas, const TRect& client, TPoint offset, const std::u16string& caption,
             TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
             UINT biDiFlags = 0);

 private:
  TBitmap glyph_;
  int numGlyphs_ = 1;
};

// "Left", "Right", "Top", "Bottom"; anything else is Left.
TButtonLayout ButtonLayoutFromName(const std::string& name);
