// How a screen object shows a control of its own. In its first cycle the
// object builds the control in place of its placeholder figure
// (ReplaceCurrentPlaceholder). The form owns the control; the object only
// watches it (ObjectControl): the object's pointer clears itself when the
// control is destroyed, and the control forgets the object when the object
// goes first, so no order of destruction frees anything twice or leaves a
// pointer behind.
#pragma once
#include <memory>

#include "platform/controls/controls.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/component.h"

class ControlWatch {
 public:
  explicit ControlWatch(Component* object);
  ~ControlWatch();
  ControlWatch(const ControlWatch&) = delete;
  ControlWatch& operator=(const ControlWatch&) = delete;

  // Watches c from now on (null: nothing).
  void Watch(TControl* c);
  TControl* Control() const { return control_; }

 private:
  class Observer;
  Component* object_;
  TControl* control_ = nullptr;
  std::unique_ptr<Observer> observer_;
};

template <class T>
class ObjectControl : public ControlWatch {
 public:
  using ControlWatch::ControlWatch;
  T* get() const { return static_cast<T*>(Control()); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return Control() != nullptr; }
  void Watch(T* c) { ControlWatch::Watch(c); }
};

// Puts control in the place of the placeholder that is CurrentFigure: the
// placeholder's parent and bounds, then its name, run-time fields and list
// entries (ReplacePlaceholderControl). With freeChildren the placeholder's
// children are freed instead of moved. The placeholder is freed and control
// becomes CurrentFigure. Nothing happens without a current figure.
void ReplaceCurrentPlaceholder(TControl* control, bool freeChildren = false);

// The border style and 3-D look of a placeholder that has them (a
// sub-window, an edit, a list box); false, nothing changed, for any other.
bool PlaceholderBorder(const TControl* placeholder, TBorderStyle& style, bool& ctl3D);

// DesignMode cleared while a control is built, and restored after.
class DesignModeOff {
 public:
  DesignModeOff() : saved_(DesignMode) { DesignMode = 0; }
  ~DesignModeOff() { DesignMode = saved_; }
  DesignModeOff(const DesignModeOff&) = delete;
  DesignModeOff& operator=(const DesignModeOff&) = delete;

 private:
  uint8_t saved_;
};

// Builds an object's control in place of its placeholder, CurrentFigure,
// with DesignMode off throughout: clears the object's pending flag, makes
// the control on CurrentForm, lets setUp(control, placeholder) take what it
// needs of the placeholder while that still stands, watches the control,
// puts it in the placeholder's place and lets finish(control) complete it
// there. Nothing happens without a current figure.
template <class T, class Flag, class Make, class SetUp, class Finish>
void BuildControlWith(ObjectControl<T>& watch, Flag& pending, Make&& make, SetUp&& setUp, Finish&& finish) {
  TControl* figure = CurrentFigure;
  if (!figure) return;
  DesignModeOff designOff;
  pending = 0;
  T* control = make(CurrentForm);
  setUp(*control, *figure);
  watch.Watch(control);
  ReplaceCurrentPlaceholder(control);
  finish(*control);
}

// The same with the control made as a T.
template <class T, class Flag, class SetUp, class Finish>
void BuildControl(ObjectControl<T>& watch, Flag& pending, SetUp&& setUp, Finish&& finish) {
  BuildControlWith(watch, pending, [](TCustomForm* form) { return new T(form); }, setUp, finish);
}
