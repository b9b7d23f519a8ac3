/*
 * Watches an object's control and swaps a placeholder figure for a built control. ControlWatch
 * registers a hidden observer for free notification, so the control's destruction clears the
 * watch's pointer. The watch's own destruction detaches the object from the control.
 */
#include "objects/common/objectcontrol.h"

#include "runtime/figures/figureinput.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/api/screenapiscreens.h"

// Hears of the watched control's destruction.
class ControlWatch::Observer : public TComponent {
 public:
  explicit Observer(ControlWatch& watch) : TComponent(nullptr), watch_(watch) {}

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // Only the watched control clears the pointer; notices about other components just pass to the
    // base.
    if (op == opRemove && c == watch_.control_) watch_.control_ = nullptr;
  }

 private:
  ControlWatch& watch_;
};

ControlWatch::ControlWatch(Component* object) : object_(object), observer_(std::make_unique<Observer>(*this)) {}

ControlWatch::~ControlWatch() {
  // RunObject is cleared only while it still names this object, so an object that took the control
  // over keeps its link.
  if (control_ && control_->RunObject == object_) control_->RunObject = nullptr;
}

void ControlWatch::Watch(TControl* c) {
  // The old control's notification is dropped first, so its later destruction no longer reaches
  // this watch.
  if (control_) observer_->RemoveFreeNotification(control_);
  control_ = c;
  if (control_) observer_->FreeNotification(control_);
}

void ReplaceCurrentPlaceholder(TControl* control, bool freeChildren) {
  TControl* placeholder = CurrentFigure;
  // Replacing a control by itself would delete it, so that case does nothing.
  if (!placeholder || !control || placeholder == control) return;
  if (freeChildren)
    if (auto* w = dynamic_cast<TWinControl*>(placeholder)) FreeChildControls(w);
  control->SetBounds(placeholder->Left(), placeholder->Top(), placeholder->Width(), placeholder->Height());
  control->SetParent(placeholder->Parent());
  ReplacePlaceholderControl(placeholder, control);
  delete placeholder;
  CurrentFigure = control;
}

bool PlaceholderBorder(const TControl* p, TBorderStyle& style, bool& ctl3D) {
  if (auto* s = dynamic_cast<const TScrollBox*>(p)) {
    style = s->BorderStyle;
    ctl3D = s->Ctl3D;
  } else if (auto* e = dynamic_cast<const TCustomEdit*>(p)) {
    style = e->BorderStyle;
    ctl3D = e->Ctl3D;
  } else if (auto* l = dynamic_cast<const TCustomListBox*>(p)) {
    style = l->BorderStyle;
    ctl3D = l->Ctl3D;
  } else {
    return false;
  }
  return true;
}
