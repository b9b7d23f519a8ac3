// The cool bar and the splitter. Dragging the splitter resizes the control
// that touches it on its aligned side, never below MinSize and never so far
// that less than MinSize is left on its other side; the splitter follows
// that control's edge and the parent lays its aligned children out again.
#pragma once
#include <cstdint>

#include "platform/controls/controls.h"

enum TEdgeStyle : uint8_t { esNone, esRaised, esLowered };
enum TEdgeBorder : uint8_t { ebLeft = 1, ebTop = 2, ebRight = 4, ebBottom = 8 };

class TCoolBar : public TWinControl {
 public:
  explicit TCoolBar(TComponent* owner) : TWinControl(owner) {}
  std::string ClassName() const override { return "TCoolBar"; }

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

  bool Beveled = false;
  int MinSize = 30;

  void Paint() override;

 protected:
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

 private:
  bool Vertical() const { return Align == alLeft || Align == alRight; }
  // The sibling whose edge touches this splitter on the aligned side.
  TControl* FindNeighbour() const;
  // The largest size the neighbour may take: what the parent's client area
  // holds beyond the edge controls on the far side, less MinSize.
  int MaxNeighbourSize() const;

  TControl* neighbour_ = nullptr;
  int downAt_ = 0;       // pointer position along the drag axis, in the parent
  int startSize_ = 0;    // the neighbour's size then
};
