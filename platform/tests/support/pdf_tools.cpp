/*
 * Runs poppler's pdfinfo, pdftotext, pdfimages and pdftoppm through the shell and parses what they
 * print. Capture gathers a command's standard output as one string, which is empty when the
 * command cannot start. The other functions put the PDF path in single quotes and pick fields out
 * of the text or image bytes.
 */
#include "pdf_tools.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// The file name is quoted for the shell; test paths hold no quote.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string PdfInfoField(const std::string& pdf, const std::string& name) {
  // The leading newline lets the first line match "\nName:" like the others and keeps matches at
  // line starts.
  const std::string info = "\n" + Capture("pdfinfo '" + pdf + "' 2>&1");
  const size_t at = info.find("\n" + name + ":");
  if (at == std::string::npos) return "";
  // Skips the newline and colon; for "\nPages:      3\n" with name "Pages", the value is "3".
  size_t v = at + name.size() + 2;
  while (v < info.size() && info[v] == ' ') ++v;
  // With no newline after the value, npos - v runs the substring to the end.
  return info.substr(v, info.find('\n', v) - v);
}

std::string PdfText(const std::string& pdf, bool layout) {
  return Capture(std::string("pdftotext ") + (layout ? "-layout '" : "'") + pdf + "' - 2>&1");
}

std::vector<PdfImage> PdfImages(const std::string& pdf) {
  std::vector<PdfImage> out;
  std::istringstream list(Capture("pdfimages -list '" + pdf + "' 2>&1"));
  std::string line;
  bool body = false;
  while (std::getline(list, line)) {
    // Every line up to and including the dashed rule is a heading.
    if (!body) {
      body = line.rfind("---", 0) == 0;
      continue;
    }
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    std::istringstream f(line);
    std::string col[14];
    for (std::string& c : col) f >> c;
    // Lines with fewer than 14 fields are dropped; fields 12 and 13 are x-ppi and y-ppi.
    if (!f) continue;
    out.push_back({std::atoi(col[0].c_str()), std::atoi(col[3].c_str()), std::atoi(col[4].c_str()),
                   std::atoi(col[12].c_str()), std::atoi(col[13].c_str())});
  }
  return out;
}

PdfPicture PdfPage(const std::string& pdf, int dpi) {
  PdfPicture out;
  // A binary PPM: "P6", width, height, 255, then three bytes a pixel.
  const std::string ppm =
      Capture("pdftoppm -f 1 -l 1 -singlefile -r " + std::to_string(dpi) + " '" + pdf + "' 2>/dev/null");
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  // Accepts only an 8-bit binary PPM of positive size; anything else gives an empty picture.
  if (!(in >> magic >> w >> h >> max) || magic != "P6" || max != 255 || w <= 0 || h <= 0) return out;
  // Skips the single whitespace byte after the maximum value, where the pixel bytes begin.
  in.get();
  const size_t at = static_cast<size_t>(in.tellg());
  // Output shorter than width × height × 3 bytes gives an empty picture.
  if (ppm.size() < at + size_t(w) * h * 3) return out;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * h);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + at + 3 * i);
    // For example, bytes 0x12 0x34 0x56 become 0x123456.
    out.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return out;
}
