/*
 * Places a picture button's glyph and caption against each other inside a client rectangle and
 * paints them for the button's state. The glyph bitmap holds up to four equal images side by side;
 * Draw measures both items, lays them out along the layout's axis, copies the state's image opaque
 * or keyed, then draws the caption, etched when disabled.
 */
#include "platform/draw/buttonglyph.h"

// An empty picture goes through Clear, which also puts the image count back to one.
void TButtonGlyph::SetGlyph(const TBitmap& picture) {
  if (picture.Empty()) {
    Clear();
    return;
  }
  // A non-empty picture leaves numGlyphs_ as it was.
  glyph_.Assign(picture);
}

void TButtonGlyph::Clear() {
  glyph_.SetSize(0, 0);
  numGlyphs_ = 1;
}

TRect TButtonGlyph::Draw(TCanvas& canvas, const TRect& client, TPoint offset, const std::u16string& caption,
                         TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
                         UINT biDiFlags) {
  const int clientW = client.Right - client.Left, clientH = client.Bottom - client.Top;
  // One image is the bitmap's width over the image count: a 64-pixel glyph with four images gives
  // 16.
  const TSize glyphSize = glyph_.Empty() ? TSize{0, 0} : TSize{ImageWidth(), glyph_.Height()};
  TSize textSize{0, 0};
  if (!caption.empty()) {
    TRect measure{0, 0, clientW, 0};
    canvas.DrawText(caption, measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | biDiFlags);
    textSize = {measure.Right - measure.Left, measure.Bottom - measure.Top};
  }
  const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  // With only one item there is nothing to separate, so no spacing is added.
  if (glyphSize.cx == 0 || textSize.cx == 0) spacing = 0;

  // Positions along the layout's axis, from the leading edge of its side.
  const int extent = horizontal ? clientW : clientH;
  const int glyphLen = horizontal ? glyphSize.cx : glyphSize.cy;
  const int textLen = horizontal ? textSize.cx : textSize.cy;
  const int total = glyphLen + spacing + textLen;
  // Example: extent 100, glyph 16, spacing 4, text 40 give total 60 and lead 20: glyph at 20, text
  // at 40; with blGlyphRight the glyph moves to 64 and the text to 20.
  const int lead = margin == -1 ? (extent - total) / 2 : margin;
  int glyphAt = lead, textAt = lead + glyphLen + spacing;
  if (layout == blGlyphRight || layout == blGlyphBottom) {
    // The glyph sits on the trailing side: measured from the far edge.
    glyphAt = extent - lead - glyphLen;
    textAt = glyphAt - spacing - textLen;
  }
  TPoint glyphPos, textPos;
  if (horizontal) {
    glyphPos = {glyphAt, (clientH - glyphSize.cy) / 2};
    textPos = {textAt, (clientH - textSize.cy) / 2};
  } else {
    glyphPos = {(clientW - glyphSize.cx) / 2, glyphAt};
    textPos = {(clientW - textSize.cx) / 2, textAt};
  }
  const int ox = client.Left + offset.x, oy = client.Top + offset.y;

  if (glyphSize.cx > 0) {
    int index = 0;
    // A state falls back to image 0 when the glyph has too few images for it.
    if (state == bsDisabled && numGlyphs_ > 1) index = 1;
    else if (state == bsDown && numGlyphs_ > 2) index = 2;
    else if (state == bsExclusive && numGlyphs_ > 3) index = 3;
    const int x = ox + glyphPos.x, y = oy + glyphPos.y, sx = index * glyphSize.cx;
    // The key is read from glyph_'s own canvas, so it is the whole bitmap's bottom-left pixel,
    // whichever image is drawn.
    if (transparent)
      canvas.TransparentBlt(x, y, glyphSize.cx, glyphSize.cy, glyph_.Pixels(), sx, 0, glyphSize.cx, glyphSize.cy,
                            glyph_.Canvas().GetPixel(0, glyphSize.cy - 1));
    else
      canvas.BitBlt(x, y, glyphSize.cx, glyphSize.cy, glyph_.Pixels(), sx, 0, SRCCOPY);
  }

  TRect textRect{ox + textPos.x, oy + textPos.y, ox + textPos.x + textSize.cx, oy + textPos.y + textSize.cy};
  if (!caption.empty()) {
    const UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | biDiFlags;
    canvas.Brush.Style = bsClear;
    if (state == bsDisabled) {
      // Etched: a highlight one pixel down-right under the shadow.
      const TColor saved = canvas.Font.Color;
      TRect r = textRect;
      r.Left += 1, r.Top += 1, r.Right += 1, r.Bottom += 1;
      canvas.Font.Color = clBtnHighlight;
      canvas.DrawText(caption, r, flags);
      r = textRect;
      canvas.Font.Color = clBtnShadow;
      canvas.DrawText(caption, r, flags);
      canvas.Font.Color = saved;
    } else {
      TRect r = textRect;
      canvas.DrawText(caption, r, flags);
    }
  }
  // With no caption this is an empty rectangle at the text position.
  return textRect;
}

// The comparison is exact and case-sensitive.
TButtonLayout ButtonLayoutFromName(const std::string& name) {
  if (name == "Right") return blGlyphRight;
  if (name == "Top") return blGlyphTop;
  if (name == "Bottom") return blGlyphBottom;
  return blGlyphLeft;
}
