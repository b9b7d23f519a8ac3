// The cool bar and the splitter. Neither lays its neighbours out: the
// alignment is kept for whoever arranges the parent, and the splitter only
// remembers its bevel and the smallest size it leaves a neighbour.
#pragma once
#include <cstdint>

#include "platform/controls.h"

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TEdgeStyle : uint8_t { esNone, esRaised, esLowered };
enum TEdgeBorder : uint8_t { ebLeft = 1, ebTop = 2, ebRight = 4, ebBottom = 8 };

class TCoolBar : public TWinControl {
 public:
  explicit TCoolBar(TComponent* owner) : TWinControl(owner) {}
  std::string ClassName() const override { return "TCoolBar"; }

  TAlign Align = alNone;
  bool AutoSize = false;
  bool FixedSize = false;
  TEdgeStyle EdgeInner = esRaised;
  TEdgeStyle EdgeOuter = esLowered;
  uint8_t EdgeBorders = ebLeft | ebTop | ebRight;
};

class TSplitter : public TGraphicControl {
 public:
  explicit TSplitter(TComponent* owner);
  std::string ClassName() const override { return "TSplitter"; }

  TAlign Align = alLeft;
  bool Beveled = false;
  int MinSize = 30;

  void Paint() override;
};
