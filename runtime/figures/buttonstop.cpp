/*
 * A zero-size windowed control stands in for a drawn button in the Tab order. It never draws
 * itself. Its focus and key messages write the button figure's Focused, Pressed and edge bytes,
 * and it invalidates the figure so the figure repaints. A free notification clears its figure
 * pointer when the figure is freed first, and every handler checks that pointer.
 */
#include "runtime/figures/buttonstop.h"

#include "platform/controls/controls.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "runtime/figures/figures.h"
#include "runtime/screens/component.h"

namespace {

class TButtonStop : public TWinControl {
 public:
  TButtonStop(TComponent* owner, FExtension* figure) : TWinControl(owner), figure_(figure) {
    TabStop = true;
    // Lets Notification hear when the figure is freed; the destructor unregisters.
    figure_->FreeNotification(this);
  }
  ~TButtonStop() override {
    if (figure_) figure_->RemoveFreeNotification(this);
  }
  std::string ClassName() const override { return "TButtonStop"; }

  const FExtension* Figure() const { return figure_; }

  bool CanFocus() const override {
    return figure_ && figure_->Visible() && figure_->Enabled() && TWinControl::CanFocus();
  }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    if (op == opRemove && c == figure_) figure_ = nullptr;
    TWinControl::Notification(c, op);
  }

  void WMSetFocus(TMessage& m) override {
    TWinControl::WMSetFocus(m);
    ShowFocus(true);
  }
  void WMKillFocus(TMessage& m) override {
    TWinControl::WMKillFocus(m);
    ShowFocus(false);
    // A key held as the focus leaves presses nothing.
    if (down_ && figure_ && !figure_->PressesOff) {
      figure_->Pressed = 0;
      figure_->Invalidate();
    }
    down_ = false;
  }

  void KeyDown(WORD& key, TShiftState s) override {
    TWinControl::KeyDown(key, s);
    if (!IsPressKey(key) || !figure_) return;
    // Key repeat sends further downs while the key is held; only the first sets LeftDownEdge and
    // the pressed state.
    if (!down_) {
      down_ = true;
      figure_->LeftDownEdge = 1;
      if (!figure_->PressesOff) {
        figure_->Pressed = 1;
        figure_->Invalidate();
      }
    }
    // The key is zeroed to mark it handled for whatever processes it after this handler.
    key = 0;
  }

  void KeyUp(WORD& key, TShiftState s) override {
    TWinControl::KeyUp(key, s);
    // Only a key that went down here: the Return that closed a box over
    // the form presses nothing.
    if (!IsPressKey(key) || !figure_ || !down_) return;
    down_ = false;
    figure_->LeftUpEdge = 1;
    // With PressesOff the drawn state stays as it is, but the edge byte is still set.
    if (!figure_->PressesOff) {
      figure_->Pressed = 0;
      figure_->Invalidate();
    }
    key = 0;
  }

 private:
  static bool IsPressKey(WORD key) { return key == VK_SPACE || key == VK_RETURN; }
  void ShowFocus(bool on) {
    if (!figure_) return;
    figure_->Focused = on ? 1 : 0;
    figure_->Invalidate();
  }

  FExtension* figure_;
  bool down_ = false;
};

}  // namespace

bool AddButtonStop(TControl* figure) {
  auto* button = dynamic_cast<FExtension*>(figure);
  TWinControl* parent = figure ? figure->Parent() : nullptr;
  if (!button || button->ObjKind != fkButton || !parent) return false;
  // A figure that already has a stop on this parent gets no second one, and the call still gives
  // true.
  for (TWinControl* c : parent->WinControls())
    if (auto* stop = dynamic_cast<TButtonStop*>(c); stop && stop->Figure() == button) return true;
  // The stop is owned by the figure's form and sits at the figure's top-left corner with no size.
  auto* stop = new TButtonStop(GetParentForm(figure), button);
  stop->SetParent(parent);
  stop->SetBounds(figure->Left(), figure->Top(), 0, 0);
  return true;
}
