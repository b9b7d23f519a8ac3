// Reading printed PDF files back with poppler's command-line tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// True when a program of that name is on the PATH.
bool HaveTool(const std::string& name);
// pdfinfo's "Name: value" line, value trimmed; "" when absent.
std::string PdfInfoField(const std::string& pdf, const std::string& name);
// pdftotext's text of the whole file (pages end with a form feed); with
// layout, texts on one line of the page stay on one line.
std::string PdfText(const std::string& pdf, bool layout = false);

// One picture as pdfimages lists it: its page, its size in pixels and its
// resolution as placed (pixels per inch across and down).
struct PdfImage {
  int page = 0, width = 0, height = 0, xPpi = 0, yPpi = 0;
};
std::vector<PdfImage> PdfImages(const std::string& pdf);

// The first page as pdftoppm draws it at dpi pixels per inch, its pixels
// 0xRRGGBB row by row; empty when it cannot be drawn.
struct PdfPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
PdfPicture PdfPage(const std::string& pdf, int dpi);
