/*
 * Registers the bar object classes and makes the splitter object. The splitter builds a TSplitter
 * from its figure's colours, alignment, bevel and minimum size, then bounds it to the figure's
 * rectangle. Save writes MinSize as a 32-bit value, then Beveled as a byte, and Load reads them in
 * that order before the base data. Designer property 1 is MinSize and property 2 is the bevel,
 * shown as "3D" or "Normal".
 */
#include "objects/bars/splitter.h"

#include "objects/bars/coolbar.h"
#include "objects/common/designtext.h"
#include "platform/controls/forms.h"
#include "runtime/figures/figures.h"
#include "runtime/screens/screenstream.h"

const ComponentClass kSplitterClass{"Splitter", &NewComponent<Splitter>};

void RegisterBarObjects() {
  RegisterObjectClass("CoolBar", "CoolB", fkWindow, &kCoolBarClass);
  RegisterObjectClass("Splitter", "CSplit", fkRectangle, &kSplitterClass);
}

namespace {

// Example: 0 or -5 gives kDefaultMinSize (30), and 12 stays 12.
int32_t ValidMinSize(int32_t n) { return n > 0 ? n : Splitter::kDefaultMinSize; }

}  // namespace

void Splitter::Cycle() {
  if (Unbuilt) Build();
}

void Splitter::Start() {
  Component::Start();
  if (Unbuilt) Build();
  if (splitter_) splitter_->SetEnabled(false);
}

void Splitter::Build() {
  TRect bounds;
  // The first callback fills bounds from the figure, and the second reads it to set the control's
  // position.
  BuildControl(
      splitter_, Unbuilt,
      [&](TSplitter& sp, TControl& figure) {
        // A figure without alignment is aligned left first; the control takes
        // the figure's align setting.
        auto* drawn = dynamic_cast<FBase*>(&figure);
        // This writes the figure's own Align, so the figure itself stays aligned left afterwards.
        if (drawn && drawn->Align == alNone) drawn->Align = alLeft;
        sp.Align = drawn ? static_cast<TAlign>(drawn->Align) : alLeft;
        sp.SetLineColor(figure.LineColor);
        sp.SetFillColor(figure.FillColor);
        sp.Color = figure.FillColor;
        sp.Beveled = Beveled != 0;
        sp.MinSize = MinSize;
        bounds = figure.BoundsRect();
      },
      [&](TSplitter& sp) { sp.SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height()); });
}

void Splitter::Save(ScreenStream& stream) {
  stream.WriteInt32(MinSize);
  stream.WriteByte(Beveled);
}

void Splitter::Load(ScreenStream& stream) {
  const int32_t minSize = stream.ReadInt32();
  const uint8_t beveled = stream.ReadByte();
  MinSize = ValidMinSize(minSize);
  Beveled = beveled;
  Component::Load(stream);
}

void Splitter::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                           int32_t valueMax) {
  std::string c, v;
  switch (index) {
    case 1:
      c = "MinSize";
      v = std::to_string(MinSize);
      break;
    case 2:
      c = "Aspect";
      v = Beveled ? "3D" : "Normal";
      break;
    default:
      // Other indexes clear only the caption and leave value as it was passed in.
      caption.clear();
      return;
  }
  PutDesignerText(caption, c, captionMax);
  PutDesignerText(value, v, valueMax);
}

void Splitter::SetProperty(int32_t index, const std::string& value) {
  switch (index) {
    case 1:
      // Any result of 0 or less becomes kDefaultMinSize, as in Load.
      MinSize = ValidMinSize(DesignerInt(value, 0));
      if (splitter_) splitter_->MinSize = MinSize;
      break;
    case 2:
      Beveled = value == "3D";
      if (splitter_) {
        splitter_->Beveled = Beveled != 0;
        splitter_->Invalidate();
      }
      break;
    default: break;
  }
}

void Splitter::Choices() { SetChoiceList({"##2", "3D", "Normal"}); }
