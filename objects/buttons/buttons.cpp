/*
 * Registers five button object names with their component classes, all as button figures; "BMPBut"
 * and "BITBUT" share one class.
 */
#include "objects/buttons/buttons.h"

#include "objects/buttons/bmpbut.h"
#include "objects/buttons/tcbutton.h"
#include "objects/buttons/tcxbutton.h"

void RegisterButtonObjects() {
  RegisterObjectClass("BMPBut", "BmpBut", fkButton, &kBmpButClass);
  RegisterObjectClass("BITBUT", "BmpBut", fkButton, &kBmpButClass);
  RegisterObjectClass("TCBUTTON", "CButton", fkButton, &kTCButtonClass);
  RegisterObjectClass("TCButtonEXEX", "CButtonEx", fkButton, &kTCButtonExClass);
  RegisterObjectClass("TCXButton", "CXButton", fkButton, &kTCXButtonClass);
}
