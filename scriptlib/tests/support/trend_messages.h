// A compiled unit that finds a time-scrolling trend on its screen by the
// figure's window handle and drives it through all twelve of its window
// messages, sent and posted through the two message routines it imports
// from user32.dll, and through the add-point and get-point routines the
// messages hand out. Shared by the headless test and the one on a display.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "objects/shifttrend/shifttrend.h"
#include "platform/controls/forms.h"
#include "platform/system/files.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/user_prog.h"
#include "scriptlib/tests/support/compiled_script.h"

// Messages by number: 9216 is 0x2400 (repaint) ... 9227 is 0x240B (import).
// CALLADD and CALLGET call the handed-out routines as compiled calls do:
// control, curve and the third argument in EAX, EDX, ECX, then the rest
// pushed in source order (a Real as 12 bytes). HOOK keeps the phase of each
// call (offset 24 of the record, 18 in the assembler's hexadecimal).
// SETCUSTOM writes CustomDraw (offset 0 of the block 0x2402 hands out) and
// SETYMAX1 puts 1.0 in YMax (offset 26, 1A).
inline constexpr const char* kTrendMessagesUnit =
    "PROGRAM M;\n"
    "VAR H, S, CTL, AR, GR, NOWIN, NOPOST, POSTED, ADDED, BADCURVE : INTEGER;\n"
    "  KRV, PRE, FLG, RES, IDX, GF, N, PHASE, HK, PDRIVE, CUSTOM : INTEGER;\n"
    "  GF1, GFCLEARED, GFIMPORTED : INTEGER;\n"
    "  VX, VY, GX, GY, GY1, GYIMPORTED : REAL; PH : ARRAY[1..4] OF INTEGER;\n"
    "  FSET, FTXT, FBIN, HEAD : STRING; PSET, PTXT, PBIN, PHEAD, R : INTEGER;\n"
    "FUNCTION SendMessageA(H, MSG, W, L : INTEGER) : INTEGER; STDCALL 'user32.dll';\n"
    "FUNCTION PostMessageA(H, MSG, W, L : INTEGER) : INTEGER; STDCALL 'USER32.DLL';\n"
    "PROCEDURE CALLADD;\n"
    "BEGIN\n"
    "  ASM\n"
    "    SUB ESP, 0C\n"
    "    FLD TBYTE PTR VX\n"
    "    FSTP TBYTE PTR [ESP]\n"
    "    SUB ESP, 0C\n"
    "    FLD TBYTE PTR VY\n"
    "    FSTP TBYTE PTR [ESP]\n"
    "    PUSH FLG\n"
    "    MOV EAX, CTL\n"
    "    MOV EDX, KRV\n"
    "    MOV ECX, PRE\n"
    "    CALL AR\n"
    "    MOV RES, EAX\n"
    "  END;\n"
    "END;\n"
    "PROCEDURE CALLGET;\n"
    "BEGIN\n"
    "  ASM\n"
    "    LEA EAX, GX\n"
    "    PUSH EAX\n"
    "    LEA EAX, GY\n"
    "    PUSH EAX\n"
    "    LEA EAX, GF\n"
    "    PUSH EAX\n"
    "    MOV EAX, CTL\n"
    "    MOV EDX, KRV\n"
    "    MOV ECX, IDX\n"
    "    CALL GR\n"
    "  END;\n"
    "END;\n"
    "PROCEDURE HOOK(A : INTEGER);\n"
    "BEGIN\n"
    "  ASM\n"
    "    MOV EAX, A\n"
    "    MOV EAX, [EAX+18]\n"
    "    MOV PHASE, EAX\n"
    "  END;\n"
    "  N := N + 1;\n"
    "  PH[N] := PHASE;\n"
    "END;\n"
    "PROCEDURE SETCUSTOM;\n"
    "BEGIN\n"
    "  ASM\n"
    "    MOV EAX, S\n"
    "    MOV ECX, CUSTOM\n"
    "    MOV BYTE PTR [EAX], CL\n"
    "  END;\n"
    "END;\n"
    "PROCEDURE SETYMAX1;\n"
    "BEGIN\n"
    "  ASM\n"
    "    MOV EAX, S\n"
    "    FLD1\n"
    "    FSTP TBYTE PTR [EAX+1A]\n"
    "  END;\n"
    "END;\n"
    "PROCEDURE DRIVE;\n"
    "BEGIN\n"
    "  H := 0;\n"
    "  PSET := ADDR(FSET) + 1; PTXT := ADDR(FTXT) + 1; PBIN := ADDR(FBIN) + 1; PHEAD := ADDR(HEAD) + 1;\n"
    "  IF COMMUT_FIG('TREND1') THEN H := GETHWND;\n"
    "  NOWIN := SendMessageA(123456789, 9218, 0, 0);\n"
    "  NOPOST := PostMessageA(0, 9219, 0, 255);\n"
    "  S := SendMessageA(H, 9218, 0, 0);\n"
    "  CTL := SendMessageA(H, 9220, 0, 0);\n"
    "  AR := SendMessageA(H, 9221, 0, 0);\n"
    "  GR := SendMessageA(H, 9225, 0, 0);\n"
    "  KRV := 5; PRE := 0; FLG := 0; VX := 46000; VY := 10; CALLADD; BADCURVE := RES;\n"
    "  KRV := 1; CALLADD; ADDED := RES;\n"
    "  VX := 46000.5; VY := 20; FLG := 3; CALLADD;\n"
    "  KRV := 2; VX := 46000; VY := 30; FLG := 0; CALLADD;\n"
    "  KRV := 1; IDX := 1; CALLGET; GY1 := GY; GF1 := GF;\n"
    "  R := SendMessageA(H, 9217, 0, HK);\n"
    "  CUSTOM := 1; SETCUSTOM;\n"
    "  R := SendMessageA(H, 9216, 0, 0);\n"
    "  CUSTOM := 0; SETCUSTOM;\n"
    "  R := SendMessageA(H, 9222, 0, PSET);\n"
    "  SETYMAX1;\n"
    "  R := SendMessageA(H, 9223, 0, PSET);\n"
    "  R := SendMessageA(H, 9224, PHEAD, PTXT);\n"
    "  R := SendMessageA(H, 9226, 0, PBIN);\n"
    "  R := SendMessageA(H, 9219, 0, 1);\n"
    "  KRV := 1; IDX := 1; CALLGET; GFCLEARED := GF;\n"
    "  R := SendMessageA(H, 9227, 0, PBIN);\n"
    "  KRV := 1; IDX := 1; CALLGET; GYIMPORTED := GY; GFIMPORTED := GF;\n"
    "  R := SendMessageA(H, 9216, 0, 0);\n"
    "  POSTED := PostMessageA(H, 9219, 0, 255);\n"
    "END;\n"
    "BEGIN\n"
    "  HK := ADDR(HOOK); PDRIVE := ADDR(DRIVE);\n"
    "END.\n";

// Puts a zero-terminated text in a String variable of the unit.
inline void SetUnitText(CompiledScript& script, const char* name, const std::string& text) {
  uint8_t* at = script.Address(name);
  at[0] = static_cast<uint8_t>(text.size());
  std::memcpy(at + 1, text.data(), text.size());
  at[1 + text.size()] = 0;
}

inline long double UnitReal(CompiledScript& script, const char* name) {
  long double v = 0;
  std::memcpy(&v, script.Address(name), 10);
  return v;
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compiles and loads the unit, runs DRIVE with form as the current form and
// checks what each message did to trend. Files go to folder. The posted
// message is left in the queue. Only a trend on a display paints (headless
// nothing shows it), so only there the drawing hook runs.
inline void DriveTrendByItsMessages(CompiledScript& script, ScriptLoader& loader, TCustomForm* form,
                                    TShiftTrend* trend, const std::string& folder, bool onDisplay) {
  std::string error;
  ASSERT_TRUE(script.Compile(kTrendMessagesUnit, error, "M")) << error;
  ASSERT_TRUE(script.Run(loader, error, "M")) << error;
  ASSERT_EQ(loader.LoaderLastError, "");
  const std::string set = folder + "/trend.set", txt = folder + "/points.xls", bin = folder + "/curves.bin";
  SetUnitText(script, "FSET", set);
  SetUnitText(script, "FTXT", txt);
  SetUnitText(script, "FBIN", bin);
  SetUnitText(script, "HEAD", "Heure\tCourbes");
  CurrentForm = form;
  ASSERT_TRUE(CallUserProg(loader, script.Int("PDRIVE"), &error)) << error;

  EXPECT_EQ(script.Int("H"), static_cast<int32_t>(trend->Handle()));
  EXPECT_EQ(script.Int("NOWIN"), 0) << "a handle that is no window of the program";
  EXPECT_EQ(script.Int("NOPOST"), 0);
  // 0x2402, 0x2404, 0x2405, 0x2409 and the routines they hand out.
  EXPECT_EQ(script.Int("S"), static_cast<int32_t>(reinterpret_cast<uintptr_t>(&trend->Settings)));
  EXPECT_EQ(script.Int("CTL"), static_cast<int32_t>(reinterpret_cast<uintptr_t>(trend)));
  EXPECT_NE(script.Int("AR"), 0);
  EXPECT_NE(script.Int("GR"), 0);
  EXPECT_EQ(script.Int("BADCURVE"), 0);
  EXPECT_EQ(script.Int("ADDED"), 1);
  EXPECT_EQ(UnitReal(script, "GY1"), 20);
  EXPECT_EQ(script.Int("GF1"), 3);
  // 0x2401 and 0x2400: the hook ran before and after the curves.
  EXPECT_EQ(trend->DrawHook, script.Int("HK"));
  if (onDisplay) {
    EXPECT_EQ(script.Int("N"), 2);
    const auto* phases = reinterpret_cast<const int32_t*>(script.Address("PH"));
    EXPECT_EQ(phases[0], 0);
    EXPECT_EQ(phases[1], 255);
    EXPECT_GT(trend->Settings.PlotWidth, 0) << "painted";
  }
  // 0x2406 wrote the block with YMax 100; 0x2407 read it back over the 1.0.
  const std::string settings = FileText(set);
  ASSERT_EQ(settings.size(), sizeof(ShiftTrendSettings));
  long double storedMax = 0;
  std::memcpy(&storedMax, settings.data() + 26, 10);
  EXPECT_EQ(storedMax, 100);
  EXPECT_EQ(trend->Settings.YMax.Get(), 100);
  // 0x2408: the header line first.
  EXPECT_EQ(FileText(txt).rfind("Heure\tCourbes\r\n", 0), 0u) << FileText(txt);
  // 0x240A, 0x2403 with curve 1, 0x240B.
  EXPECT_EQ(FileText(bin).substr(0, 7), std::string("\x06KOVANT"));
  EXPECT_EQ(script.Int("GFCLEARED"), -1) << "curve 1 cleared";
  EXPECT_EQ(UnitReal(script, "GYIMPORTED"), 20) << "curve 1 read back";
  EXPECT_EQ(script.Int("GFIMPORTED"), 3);
  EXPECT_EQ(trend->Curve(2).Count(), 1);
  // The posted 0x2403 with 255 waits in the queue.
  EXPECT_NE(script.Int("POSTED"), 0);
  EXPECT_EQ(trend->Curve(1).Count(), 2);
}
