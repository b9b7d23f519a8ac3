// Reading printed PDF files back with poppler's command-line tools.
#pragma once
#include <string>

// True when a program of that name is on the PATH.
bool HaveTool(const std::string& name);
// pdfinfo's "Name: value" line, value trimmed; "" when absent.
std::string PdfInfoField(const std::string& pdf, const std::string& name);
// pdftotext's text of the whole file (pages end with a form feed); with
// layout, texts on one line of the page stay on one line.
std::string PdfText(const std::string& pdf, bool layout = false);
