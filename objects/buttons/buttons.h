// The button objects' registration.
#pragma once

// "BMPBut" and "BITBUT" (BmpBut), "TCBUTTON", "TCButtonEXEX" and "TCXButton", all of figure
// kind 121.
void RegisterButtonObjects();
