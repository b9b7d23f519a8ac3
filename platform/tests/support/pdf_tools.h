// Reading printed PDF files back with poppler's command-line tools.
#pragma once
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
