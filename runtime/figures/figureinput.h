// What the screen run time adds to the platform's input, painting and forms:
// the hooks that feed system variables, the window shape of screen forms and
// the placeholder swap of screen objects.
#pragma once
#include <string>

class TControl;
class TCustomForm;

// Points the platform's input hooks at the system variables (XMOUSE, YMOUSE,
// the shift states, USBCHANGE, DRIVECHANGE) and lets screen objects paint.
// Runs once at start-up by itself; calling it again does no harm.
void InstallFigureHooks();

// Shapes the form's window by the picture of that name (a bitmap resource,
// else name + ".Bmp" through the merged files): pixels of the top-left
// pixel's colour are cut away. An empty name gives the rectangle back.
void SetWindowShape(TCustomForm* form, const std::string& name);

// Puts now in the place of the screen placeholder old: name, figure fields,
// group chains, children, and its entries in the screen and animation lists.
void ReplacePlaceholderControl(TControl* old, TControl* now);
