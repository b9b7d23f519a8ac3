// A cell surface that keeps each drawing call as a line of text, for the
// painters of the viewers.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "objects/viewers/cellsurface.h"

// Each call becomes one text line in ops, in call order, so a test can compare the whole list or
// look for one exact line. Colours and widths are written in decimal after c and w, the corner
// after k and the narrowing after n.
class CellRecorder : public CellSurface {
 public:
  std::vector<std::string> ops;
  void Line(int x1, int y1, int x2, int y2, TColor colour, int width) override {
    Add("line " + P(x1, y1) + " " + P(x2, y2) + " c" + std::to_string(colour) + " w" + std::to_string(width));
  }
  void Fill(const TRect& r, TColor colour) override { Add("fill " + R(r) + " c" + std::to_string(colour)); }
  void Box(const TRect& r, TColor fill) override { Add("box " + R(r) + " c" + std::to_string(fill)); }
  void RoundBox(const TRect& r, int corner, TColor fill) override {
    Add("round " + R(r) + " k" + std::to_string(corner) + " c" + std::to_string(fill));
  }
  void Circle(const TRect& r, int penWidth) override { Add("circle " + R(r) + " w" + std::to_string(penWidth)); }
  void Text(int x, int y, const std::string& text, TColor colour, bool italic, int narrow) override {
    Add("text " + P(x, y) + " '" + text + "' c" + std::to_string(colour) + (italic ? " i" : "") + " n" +
        std::to_string(narrow));
  }
  // Six pixels a character at the normal width.
  int TextWidth(const std::string& text, int narrow) override {
    // "abc" at kCellNormalWidth measures 18. Integer division truncates, so narrower text rounds
    // down.
    return static_cast<int>(text.size()) * 6 * narrow / kCellNormalWidth;
  }
  void WrapText(const TRect& r, const std::string& text, TColor colour, bool italic) override {
    Add("wrap " + R(r) + " '" + text + "' c" + std::to_string(colour) + (italic ? " i" : ""));
  }
  // Matches a whole recorded line only, never part of one.
  bool Has(const std::string& op) const { return std::find(ops.begin(), ops.end(), op) != ops.end(); }
  std::string All() const {
    // Each op ends with a newline, so the result reads well as a failure message.
    std::string s;
    for (const auto& o : ops) s += o + "\n";
    return s;
  }

 private:
  void Add(std::string s) { ops.push_back(std::move(s)); }
  static std::string P(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  static std::string R(const TRect& r) { return P(r.Left, r.Top) + "-" + P(r.Right, r.Bottom); }
};

