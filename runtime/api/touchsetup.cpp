/*
 * Sets up pen and touch input for the current screen's windows. The main form comes first. Then
 * each windowed child of CurrentForm is selected by name, and its figure is read as CurrentFigure.
 * A figure with a screen object may supply page windows through the installed pages function.
 * KeptCurrentFigure puts the earlier current figure back on return.
 */
#include "runtime/api/touchsetup.h"

#include <string>

#include "platform/controls/forms.h"
#include "platform/events/touch.h"
#include "runtime/api/figureapi.h"
#include "runtime/screens/component.h"
#include "runtime/screens/figurestate.h"

namespace {
// A function-local static, so it exists before any static initialiser can install a function; it
// stays empty until one does.
TouchPagesFunction& Pages() {
  static TouchPagesFunction pages;
  return pages;
}
}  // namespace

void SetTouchPagesFunction(TouchPagesFunction pages) { Pages() = std::move(pages); }

void EnableTouch() {
  if (MainScreenForm) SetTabletPenProperty(MainScreenForm->Handle(), false);
  if (!CurrentForm) return;
  KeptCurrentFigure saved;
  for (TWinControl* child : CurrentForm->WinControls()) {
    if (!FigSelect(child->Name())) continue;
    TControl* figure = CurrentFigure;
    // Pages are asked for only when the figure has a screen object and a pages function is
    // installed.
    if (figure->RunObject && Pages())
      for (HWND page : Pages()(AsComponent(figure->RunObject))) {
        SetTabletPenProperty(page, false);
        RegisterTouchIfAvailable(page);
      }
    if (auto* windowed = dynamic_cast<TWinControl*>(figure); windowed && windowed->Handle()) {
      RegisterTouchIfAvailable(windowed->Handle());
      SetTabletPenProperty(windowed->Handle(), false);
    }
  }
}
