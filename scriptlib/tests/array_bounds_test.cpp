// Array indexes outside the declared bounds at run time: the running call
// stops with the unit's name and writes nothing, the variables beside the
// array keep their values, and the next run of the same code goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scriptlib/tests/support/compiled_script.h"

namespace {

// One program per case: a description, an optional unit compiled before it, the program, and the
// declared bounds of the array reached through IDX.
struct BoundsCase {
  const char* what;
  // Text starting with "UNIT MVARGLOB" is compiled under that name, as the shared global area; any
  // other unit is compiled as U.
  const char* unit;    // a used unit's source, or empty
  const char* source;  // sets OK := 1 after the write to A[IDX]-like targets
  // From these the test derives indexes just past each end and far beyond them, and the two valid
  // extremes.
  int low, high;       // the bounds the index is checked against
};

// Each program keeps B1 and B2 beside its array and writes through IDX.
const BoundsCase kCases[] = {
    {"global Byte array", "",
     "PROGRAM P; VAR IDX, OK : INTEGER; B1 : INTEGER; A : ARRAY[2..4] OF BYTE; B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; A[IDX] := 99; OK := 1; END.",
     2, 4},
    {"global Word array read", "",
     "PROGRAM P; VAR IDX, OK, X : INTEGER; B1 : INTEGER; A : ARRAY[-3..-1] OF WORD; B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; X := A[IDX] + 1; A[IDX] := X; OK := 1; END.",
     -3, -1},
    {"global Double array, negative low bound", "",
     "PROGRAM P; VAR IDX, OK : INTEGER; B1 : INTEGER; A : ARRAY[-1..1] OF DOUBLE; B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; A[IDX] := 2.5; OK := 1; END.",
     -1, 1},
    {"global Real array, real index", "",
     "PROGRAM P; VAR IDX, OK : INTEGER; B1 : INTEGER; A : ARRAY[1..3] OF REAL; B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; A[IDX + 0.0] := 2.5; OK := 1; END.",
     1, 3},
    {"global String array", "",
     "PROGRAM P; VAR IDX, OK : INTEGER; B1 : INTEGER; A : ARRAY[1..2] OF STRING; B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; A[IDX] := 'abc'; OK := 1; END.",
     1, 2},
    {"array of records", "",
     "PROGRAM P; TYPE T = RECORD X, Y : INTEGER; END;\n"
     "VAR IDX, OK : INTEGER; B1 : INTEGER; A : ARRAY[1..3] OF T; B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; A[IDX].Y := 5; OK := 1; END.",
     1, 3},
    {"element of an array of a declared array type", "",
     "PROGRAM P; TYPE TROW = ARRAY[1..3] OF INTEGER;\n"
     "VAR IDX, OK : INTEGER; B1 : INTEGER; A : ARRAY[1..2] OF TROW; B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; A[2][IDX] := 5; OK := 1; END.",
     1, 3},
    {"array field of a record", "",
     "PROGRAM P; TYPE T = RECORD X : INTEGER; A : ARRAY[1..3] OF WORD; Y : INTEGER; END;\n"
     "VAR IDX, OK : INTEGER; B1 : INTEGER; R : T; B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; R.X := 11; R.Y := 22; R.A[IDX] := 5;\n"
     " IF (R.X = 11) AND (R.Y = 22) THEN OK := 1; END.",
     1, 3},
    {"local array of a routine", "",
     "PROGRAM P; VAR IDX, OK : INTEGER; B1, B2 : INTEGER;\n"
     "PROCEDURE W; VAR L1 : INTEGER; A : ARRAY[0..3] OF INTEGER; L2 : INTEGER;\n"
     "BEGIN L1 := 1; L2 := 2; A[IDX] := 7; IF (L1 = 1) AND (L2 = 2) THEN OK := 1; END;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; W; END.",
     0, 3},
    {"array passed to a VAR parameter of its type", "",
     "PROGRAM P; TYPE TA = ARRAY[5..6] OF INTEGER;\n"
     "VAR IDX, OK : INTEGER; B1 : INTEGER; A : TA; B2 : INTEGER;\n"
     "PROCEDURE W(VAR Q : TA); BEGIN Q[IDX] := 7; END;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; W(A); OK := 1; END.",
     5, 6},
    {"array of an object routine's instance", "",
     "PROGRAM P; VAR IDX, OK : INTEGER; B1, B2 : INTEGER;\n"
     "SOBJECT S(K : INTEGER) : INTEGER; VAR A : ARRAY[1..2] OF INTEGER; C : INTEGER;\n"
     "BEGIN C := 3; A[K] := 5; RESULT := C; EXIT; END;\n"
     "VAR ONE : S;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; OK := ONE(IDX) - 2; END.",
     1, 2},
    {"array of object instances", "",
     "PROGRAM P; VAR IDX, OK : INTEGER; B1, B2 : INTEGER;\n"
     "SOBJECT S(K : INTEGER) : INTEGER; BEGIN RESULT := K; EXIT; END;\n"
     "VAR CS : ARRAY[1..2] OF S;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; OK := CS[IDX](1); END.",
     1, 2},
    {"array of a used unit",
     "UNIT U; INTERFACE VAR UA : ARRAY[1..3] OF BYTE; IMPLEMENTATION END.",
     "PROGRAM P; USES U; VAR IDX, OK : INTEGER; B1, B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; UA[IDX] := 9; OK := 1; END.",
     1, 3},
    {"array of the global variables in the shared area",
     "UNIT MVARGLOB; INTERFACE VAR G1 : INTEGER; GA : ARRAY[1..3] OF INTEGER; G2 : INTEGER;\n"
     "IMPLEMENTATION END.",
     "PROGRAM P; USES MVARGLOB; VAR IDX, OK : INTEGER; B1, B2 : INTEGER;\n"
     "BEGIN OK := 0; B1 := 11; B2 := 22; G1 := 11; G2 := 22; GA[IDX] := 9;\n"
     " IF (G1 = 11) AND (G2 = 22) THEN OK := 1; END.",
     1, 3},
};

TEST(ArrayBounds, AnIndexOutsideStopsTheCallAndTheNextRunGoesOn) {
  for (const BoundsCase& c : kCases) {
    SCOPED_TRACE(c.what);
    CompiledScript script;
    std::string error;
    // 13 is the length of "UNIT MVARGLOB", so only that unit is compiled under the shared area's
    // name.
    bool globalUnit = std::strncmp(c.unit, "UNIT MVARGLOB", 13) == 0;
    if (*c.unit) {
      ASSERT_TRUE(script.Compile(c.unit, error, globalUnit ? "MVARGLOB" : "U")) << error;
    }
    ASSERT_TRUE(script.Compile(c.source, error)) << error;
    ScriptLoader loader;
    // Memory for the shared global area, handed to the loader, so the MVARGLOB variables have
    // storage.
    std::vector<uint8_t> shared(ScriptLoader::kGlobalAreaSize);
    loader.SetGlobalArea(shared.data(), shared.size());
    // The first run finds IDX at 0: inside for a few cases, so it is set first.
    ASSERT_TRUE(script.Run(loader, error) || !error.empty());
    // For bounds 2..4 these are 1, 5, -998 and 1000004: one past each end, then far outside on
    // both sides.
    for (int index : {c.low - 1, c.high + 1, c.low - 1000, c.high + 1000000}) {
      SCOPED_TRACE(index);
      // IDX is written straight into the loaded data between calls; no recompile or reload is
      // needed.
      std::memcpy(script.Address("IDX"), &index, 4);
      // Zeroing B1 means that reading 11 afterwards proves the new call started and ran its first
      // assignments before stopping.
      std::memset(script.Address("B1"), 0, 4);
      // Reruns the main entry of the already loaded program; an index outside the bounds makes it
      // return false.
      EXPECT_FALSE(loader.CallEntry(script.program->MainEntry, &error));
      // The message names P, the program whose code ran, even when the array belongs to U or
      // MVARGLOB.
      EXPECT_EQ(error, "Indice hors limites (P)");
      // OK stays 0: nothing after the failing index ran.
      EXPECT_EQ(script.Int("OK"), 0);
      EXPECT_EQ(script.Int("B1"), 11);
      // B2 keeping 22 shows the write did not spill into the variable declared after the array.
      EXPECT_EQ(script.Int("B2"), 22);
    }
    // Both declared bounds are accepted, and the same loaded script now runs through to OK := 1.
    for (int index : {c.low, c.high}) {
      std::memcpy(script.Address("IDX"), &index, 4);
      EXPECT_TRUE(loader.CallEntry(script.program->MainEntry, &error)) << index << ": " << error;
      EXPECT_EQ(script.Int("OK"), 1) << index;
    }
  }
}

}  // namespace
