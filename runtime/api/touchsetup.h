// ENABLETOUCH: the pen and touch set-up of the current screen's windows.
#pragma once
#include <functional>
#include <vector>

#include "platform/system/handles.h"
#include "runtime/screens/figurestate.h"

class Component;

// The pages of a screen object that shows a page control; the page-control
// object installs it. Without it no object has pages.
using TouchPagesFunction = std::function<std::vector<HWND>(Component* object)>;
void SetTouchPagesFunction(TouchPagesFunction pages);

// Sets the pen property on the main form; then, for each windowed child of
// CurrentForm in order, selects it by name and sets up its pages and its
// window (touch registration and pen property). CurrentFigure is restored.
void EnableTouch();
