#include "objects/buttons/buttons.h"

#include "objects/buttons/bmpbut.h"

void RegisterButtonObjects() {
  RegisterObjectClass("BMPBut", "BmpBut", 121, &kBmpButClass);
  RegisterObjectClass("BITBUT", "BmpBut", 121, &kBmpButClass);
}
