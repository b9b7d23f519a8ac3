#include "objects/buttons/buttons.h"

#include "objects/buttons/bmpbut.h"
#include "objects/buttons/tcbutton.h"
#include "objects/buttons/tcxbutton.h"

void RegisterButtonObjects() {
  RegisterObjectClass("BMPBut", "BmpBut", 121, &kBmpButClass);
  RegisterObjectClass("BITBUT", "BmpBut", 121, &kBmpButClass);
  RegisterObjectClass("TCBUTTON", "CButton", 121, &kTCButtonClass);
  RegisterObjectClass("TCButtonEXEX", "CButtonEx", 121, &kTCButtonExClass);
  RegisterObjectClass("TCXButton", "CXButton", 121, &kTCXButtonClass);
}
