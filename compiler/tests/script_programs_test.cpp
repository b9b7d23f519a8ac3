// Programs compiled by qpc and run by qrun: each case names the variable
// values the run must print, or the first compile error with its place.
#include <gtest/gtest.h>

#include "platform/tests/support/locales.h"
#include "platform/tests/support/temp_dir.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Result of one shell command. status is the exit code when the process exited normally and -1
// otherwise. out is everything the process wrote to standard output and standard error, in the
// order the pipe delivered it.
struct ToolRun {
  int status = 0;
  std::string out;
};

// Runs cmd through the shell with popen and reads the pipe to its end in 4096-byte pieces. Only
// then does pclose wait for the child, so out holds the whole output and status the finished
// process's code. Every qpc and qrun call in these tests passes through here.
ToolRun Command(const std::string& cmd) {
  ToolRun r;
  // Appending 2>&1 sends standard error into the same pipe. Compile errors, run-time errors and
  // printed variables then all land in out, which the tests search as one text.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  // pclose returns a wait status, not the exit code. WEXITSTATUS takes the code when the child
  // exited; a child ended by a signal gives -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Fixture that gives each test a fresh temporary folder and the C locale. Members are built in
// declaration order, so locale_ is set first and tmp_ exists before dir_ reads its path. Moving
// dir_ above tmp_ would read an unbuilt object.
class ScriptPrograms : public ::testing::Test {
 protected:
  // Compiles source; returns qpc's output (empty on success).
  ToolRun Compile(const std::string& source, const std::string& name = "P.pas") {
    // Writes the source into the test's own folder under name, then runs qpc on that path. The
    // single quotes keep the folder one shell word. The compiled unit lands beside the source,
    // which CompileAndRun relies on when it looks for P.QPU.
    std::string path = dir_ + "/" + name;
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before qpc opens the file. Binary mode writes the 1252 bytes of the sources unchanged.
    std::ofstream(path, std::ios::binary) << source;
    return Command(std::string(KOV_BINARY_DIR) + "/bin/qpc '" + path + "'");
  }
  // Compiles under the default name P.pas and runs the unit qpc wrote as dir_/P.QPU. Sources
  // compiled under another file name cannot be run through this helper.
  ToolRun CompileAndRun(const std::string& source) {
    ToolRun c = Compile(source);
    // A failed compile is returned as is, so its nonzero status and qpc's text appear in the
    // ExpectLines failure. This avoids running an absent or stale unit.
    if (c.status != 0) return c;
    // qrun prints the program's variables as NAME=value lines, which ExpectLines searches.
    return Command(std::string(KOV_BINARY_DIR) + "/bin/qrun '" + dir_ + "/P.QPU'");
  }

  // The compiler's texts are compared as their 1252 bytes, which the C
  // locale leaves as they are.
  ScopedLocale locale_{"C"};
  TempDir tmp_;
  const std::string dir_ = tmp_.path();
};

// One program to run. what describes it in failure messages and in gtest's printout of the
// parameter, and source is the whole program. expected lists lines qrun must print, each matched
// as a whole line; printed lines not listed are not checked.
struct Case {
  const char* what;
  const char* source;
  std::vector<const char*> expected;  // lines that must appear in qrun's output
};

// Checks a run: exit status 0, then each expected line as a whole output line. A newline is put
// before the output, and each line is sought as newline, text, newline. This lets the first line
// match and stops a partial match: in the output I=20 followed by a newline, I=2 is not found. The
// last printed line must end with a newline to match. EXPECT rather than ASSERT reports every
// absent line.
void ExpectLines(const ToolRun& r, const Case& c) {
  EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
  for (const char* line : c.expected)
    EXPECT_NE(("\n" + r.out).find(std::string("\n") + line + "\n"), std::string::npos)
        << c.what << ": missing " << line << " in\n" << r.out;
}

// One test per case, so that each stays short and the cases run side by side.
// Test names carry the case's text in plain letters and digits (ctest takes them whole).
void PrintPlain(const char* text, std::ostream* os) {
  // Replaces each byte that is not a letter or digit by an underscore, so 'left to right, no
  // precedence' prints as left_to_right__no_precedence. The cast to unsigned char keeps bytes
  // above 127 from reaching isalnum as negative values, which it does not accept.
  for (const char* p = text; *p; ++p) *os << (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
}
// gtest uses this overload when it prints a Case parameter, so a failing case shows its what text
// in place of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { PrintPlain(c.what, os); }

// Fixture for the table-driven runs. Each INSTANTIATE_TEST_SUITE_P below feeds one Case array
// through the single PrintsItsValues test.
class ProgramCase : public ScriptPrograms, public ::testing::WithParamInterface<Case> {};

// "%EMPTY%" in a source names an empty text file of the case's own folder.
TEST_P(ProgramCase, PrintsItsValues) {
  // A copy, so the substitution below never changes the shared Case table.
  std::string source = GetParam().source;
  // Only the first %EMPTY% is replaced; 7 is the length of the marker.
  if (const size_t at = source.find("%EMPTY%"); at != std::string::npos) {
    // Creates the file, empty, in this test's own folder, so each case reads a file of its own.
    // The temporary stream closes at the end of the statement, before qpc or qrun start.
    std::ofstream(dir_ + "/empty.txt", std::ios::binary).flush();
    source.replace(at, 7, dir_ + "/empty.txt");
  }
  ExpectLines(CompileAndRun(source), GetParam());
}

// Worked values: 2 + 3 * 4 goes left to right, (2 + 3) * 4 = 20, while brackets give 2 + 12 = 14.
// Integer 7 / 2 truncates to 3, division by a zero variable gives 0, and -7 DIV 2 gives -3. MinInt
// / -1 gives MinInt back without faulting. Into a Byte, the integer 300 keeps its low byte (300 -
// 256 = 44), while the real 300.0 saturates to 255. -1.0 into a Word saturates to 0. K is 255 +
// 255 = 510, the Byte widened first.
const Case kArithmeticAndStoresPerType[] = {
    {"left to right, no precedence", "PROGRAM P; VAR I, J : INTEGER; BEGIN I := 2 + 3 * 4; J := 2 + (3 * 4); END.",
     {"I=20", "J=14"}},
    {"integer division, by zero, MinInt",
     "PROGRAM P; VAR A, B, C, D, Z : INTEGER; BEGIN Z := 0; A := 7 / 2; B := 7 / Z; C := -7 DIV 2;"
     " D := -2147483648 / -1; END.",
     {"A=3", "B=0", "C=-3", "D=-2147483648"}},
    {"MOD takes the rest of the expression",
     "PROGRAM P; VAR A, B : INTEGER; BEGIN A := 17 MOD 4 + 1; B := 1 - 5; END.", {"A=2", "B=-4"}},
    {"Byte and Word: integer truncates, real saturates, widened operands",
     "PROGRAM P; VAR B1, B2 : BYTE; W1 : WORD; I, K : INTEGER; BEGIN B1 := 300; B2 := 300.0; W1 := -1.0;"
     " I := 255; B1 := B1 + 0; K := I + B2; END.",
     {"B1=44", "B2=255", "W1=0", "K=510"}},
    {"reals: mixed modes, a bracketed real in integer mode rounds",
     "PROGRAM P; VAR R, S : REAL; I, J : INTEGER; BEGIN I := 3; R := I + 0.5; J := I + (1.6); S := 7.0 / 2;"
     " R := R * 2; END.",
     {"R=7", "J=5", "S=3.5"}},
    {"real division by zero gives 0", "PROGRAM P; VAR R : REAL; BEGIN R := 1.5 / 0; END.", {"R=0"}},
    {"real stores into Integer round and saturate",
     "PROGRAM P; VAR I, J, K : INTEGER; BEGIN I := 2.5; J := 3.5; K := 10000000000.0; END.",
     {"I=2", "J=4", "K=2147483647"}},
    {"Single and Double", "PROGRAM P; VAR S : SINGLE; D : DOUBLE; BEGIN S := 1.5; D := S * 2 + 0.25; END.",
     {"D=3.25"}},
    {"comparisons end the expression; Booleans",
     "PROGRAM P; VAR A, B, C, D : BOOLEAN; BEGIN A := 1 < 2; B := 2.5 >= 3; C := A AND NOT(B);"
     " D := A XOR TRUE; END.",
     {"A=TRUE", "B=FALSE", "C=TRUE", "D=FALSE"}},
    {"bitwise operators", "PROGRAM P; VAR I, J : INTEGER; BEGIN I := 12 AND 10; J := 12 OR 3 XOR 1; END.",
     {"I=8", "J=14"}},
    {"bits of integers", "PROGRAM P; VAR I : INTEGER; W : WORD; B : BOOLEAN; BEGIN I := 0; I.3 := TRUE;"
     " I.0 := TRUE; I.0 := FALSE; W := 65535; W.15 := FALSE; B := W.14; END.",
     {"I=8", "W=32767", "B=TRUE"}},
};
// Reals with I = 3: R is 3.5, then 7. The bracketed 1.6 is rounded to 2 because the expression is
// in integer mode, so J = 5, and S = 7.0 / 2 = 3.5. Real stores into Integer round half to even,
// 2.5 to 2 and 3.5 to 4, and 1e10 saturates at 2147483647. Bits: 12 AND 10 = 8, and 12 OR 3 XOR 1
// is 15 XOR 1 = 14. Setting bit 3 gives 8; clearing bit 15 of 65535 gives 32767 and leaves bit 14
// set.
INSTANTIATE_TEST_SUITE_P(ArithmeticAndStoresPerType, ProgramCase, ::testing::ValuesIn(kArithmeticAndStoresPerType));

// Right operands of every form (constant, named constant, variable, Byte,
// element, bracketed expression) at the values where integer operators turn.
const Case kIntegerOperatorsAtTheEdges[] = {
    {"MOD: the sign of the left operand, by -1, MinInt",
     "PROGRAM P; CONST C = -2; VAR A, B, C1, C2, C3, C4, C5, C6, C7, M, N : INTEGER; BEGIN M := -2147483647 - 1;"
     " N := -1; A := -7 MOD 2; B := 7 MOD C; C1 := M MOD N; C2 := M MOD -1; C3 := M MOD 3; C4 := 2147483647 MOD M;"
     " C5 := M MOD M; N := 5; C6 := -13 MOD N; C7 := M MOD 2147483647; END.",
     {"A=-1", "B=1", "C1=0", "C2=0", "C3=-2", "C4=2147483647", "C5=0", "C6=-3", "C7=-1"}},
    {"MOD by a Byte, a Word, an element, a field, an expression",
     "PROGRAM P; TYPE T = RECORD X : INTEGER; END; VAR A : ARRAY[1..3] OF INTEGER; Q : T; B : BYTE; W : WORD;"
     " I, K, R1, R2, R3, R4, R5, R6 : INTEGER; BEGIN B := 200; W := 60000; A[2] := -6; Q.X := 9; I := 2;"
     " K := -1000001; R1 := K MOD B; R2 := K MOD W; R3 := K MOD A[I]; R4 := K MOD Q.X; R5 := K MOD I + 5;"
     " R6 := (K MOD 10) * 2; END.",
     {"R1=-1", "R2=-40001", "R3=-5", "R4=-2", "R5=-2", "R6=-2"}},
    {"shifts and bitwise operators by constants and variables",
     "PROGRAM P; VAR B : BYTE; N, M, S1, S2, S3, S4, X1, X2, X3, X4, X5 : INTEGER; BEGIN B := 240; N := 33; M := -1;"
     " S1 := 1 SHL N; S2 := M SHR 28; S3 := 3 SHL 31; S4 := M SHR 32; X1 := M ANDINT B; X2 := 15 ORINT B;"
     " X3 := M XORINT 15; X4 := (M AND 255) OR B; X5 := M XOR -2 AND N; END.",
     {"S1=2", "S2=15", "S3=-2147483648", "S4=-1", "X1=240", "X2=255", "X3=-16", "X4=255", "X5=1"}},
    {"division and the other operators at the limits",
     "PROGRAM P; VAR B : BYTE; M, N, Z, D1, D2, D3, D4, A1, A2, A3 : INTEGER; BEGIN B := 7; M := -2147483647 - 1;"
     " N := -1; Z := 0; D1 := M / N; D2 := M DIV (N * 1); D3 := -100 / B; D4 := (M + 0) / Z; A1 := M - 1;"
     " A2 := 2147483647 + B; A3 := M * N; END.",
     {"D1=-2147483648", "D2=-2147483648", "D3=-14", "D4=0", "A1=2147483647", "A2=-2147483642",
      "A3=-2147483648"}},
};
// Worked values: MOD takes the left operand's sign, so -7 MOD 2 = -1 and 7 MOD -2 = 1. MinInt MOD
// -1 is 0 with a variable and with a constant. -2147483648 = -715827882 * 3 - 2 gives -2, and
// MinInt MOD 2147483647 = -1. With K = -1000001, K MOD I + 5 is K MOD 7 = -2, not (K MOD 2) + 5.
// Shift counts act modulo 32: 1 SHL 33 = 2 and -1 SHR 32 = -1, while -1 SHR 28 shifts in zeros to
// give 15. Sums wrap: MinInt - 1 = 2147483647 and 2147483647 + 7 = -2147483642.
INSTANTIATE_TEST_SUITE_P(IntegerOperatorsAtTheEdges, ProgramCase, ::testing::ValuesIn(kIntegerOperatorsAtTheEdges));

// Worked values: 'ab' > 'abc' is FALSE, because a text is less than a longer one it starts. In the
// cut case, S holds 255 characters after 300 appends, so S + 'b' is cut back to S and E is TRUE.
// In the append case, ADD builds L = 'l' + 'abab' and appends it to T = 'xk', giving 'xklabab'. U
// doubles S twice, to 16 characters.
const Case kStrings[] = {
    {"copy, concatenation, compare",
     "PROGRAM P; VAR S, T : STRING; E, N, L, G : BOOLEAN; BEGIN S := 'ab'; T := S + 'cd' + S;"
     " E := T = 'abcdab'; N := S <> 'ab'; L := 'abc' < 'abd'; G := 'ab' > 'abc'; END.",
     {"E=TRUE", "N=FALSE", "L=TRUE", "G=FALSE"}},
    {"characters", "PROGRAM P; VAR S, T : STRING; E : BOOLEAN; BEGIN S := 'xyz'; T := S[2] + S[1];"
     " S[1] := 'Q'; E := (T = 'yx') AND (S = 'Qyz'); END.",
     {"E=TRUE"}},
    {"cut at 255", "PROGRAM P; VAR S, T : STRING; I : INTEGER; E : BOOLEAN; BEGIN S := '';"
     " FOR I := 1 TO 300 DO S := S + 'a'; T := S + 'b'; E := S = T; END.",
     {"E=TRUE"}},
    // Appended where it lies, compared without copies.
    {"append to itself, to a VAR parameter, a constant; compare variables and constants",
     "PROGRAM P; CONST C = 'k'; VAR S, T, U : STRING; A, B, D, E : BOOLEAN;"
     " PROCEDURE ADD(VAR X : STRING; Y : STRING); VAR L : STRING; BEGIN L := 'l'; L := L + Y; X := X + L; END;"
     " BEGIN S := 'ab'; S := S + S; T := 'x'; T := T + C; ADD(T, S); U := S; U := U + U; U := U + U;"
     " A := S = 'abab'; B := T <> S; D := T = 'xklabab'; E := S = U; END.",
     {"S=\"abab\"", "T=\"xklabab\"", "U=\"abababababababab\"", "A=TRUE", "B=TRUE", "D=TRUE", "E=FALSE"}},
    // Length and character each decide: a longer text with the same first
    // character, the empty text, a character that differs only in its high bit.
    {"texts compared with one character or none",
     "PROGRAM P; CONST C = 'o'; VAR S, T, U, V : STRING; I : INTEGER;"
     " A1, A2, A3, A4, A5, A6, A7, A8, A9 : BOOLEAN;"
     " BEGIN S := 'foo'; T := 'o'; U := 'oo'; V := ''; I := 2;"
     " A1 := S[I] = 'o'; A2 := S[1] = 'o'; A3 := S[3] <> C; A4 := T = 'o'; A5 := U = 'o';"
     " A6 := V = 'o'; A7 := V = ''; A8 := T <> ''; A9 := T = #239; END.",
     {"A1=TRUE", "A2=FALSE", "A3=FALSE", "A4=TRUE", "A5=FALSE", "A6=FALSE", "A7=TRUE", "A8=TRUE", "A9=FALSE"}},
};
// With I = 2, S[I] of 'foo' is 'o' but S[1] is 'f'. T = 'o' equals 'o' while U = 'oo' does not,
// length deciding. The empty V equals only ''. #239 against 'o' is FALSE because the two bytes
// differ.
INSTANTIATE_TEST_SUITE_P(Strings, ProgramCase, ::testing::ValuesIn(kStrings));

// A character is compared as a byte, as the String of that one character
// would be: unsigned, less than a longer text it starts, more than none.
const Case kCharactersAndConditions[] = {
    {"a character against one, none or two characters",
     "PROGRAM P; VAR S : STRING; C, H : CHAR; K : INTEGER; A1, A2, A3, A4, A5, A6, A7, A8, A9, A10, A11 : BOOLEAN;"
     " BEGIN S := 'mz'; K := 1; C := S[K]; H := #200; A1 := C = 'm'; A2 := C <> 'm'; A3 := C < 'n';"
     " A4 := C <= 'm'; A5 := C > 'm'; A6 := C >= 'n'; A7 := C = ''; A8 := C > ''; A9 := C < 'ma';"
     " A10 := C >= 'ma'; A11 := H > 'z'; END.",
     {"C=\"m\"", "A1=TRUE", "A2=FALSE", "A3=TRUE", "A4=TRUE", "A5=FALSE", "A6=FALSE", "A7=FALSE", "A8=TRUE",
      "A9=TRUE", "A10=FALSE", "A11=TRUE"}},
    // The index counts modulo 256, whatever its form; a VAR parameter's and a
    // local's characters are read where they lie.
    {"characters by index: wrapped, computed, of a VAR parameter and a local",
     "PROGRAM P; VAR S : STRING; K, N, M : INTEGER; B1, B2, B3 : BOOLEAN;"
     " PROCEDURE Q(VAR T : STRING; VAR R : INTEGER); VAR L : STRING; I : INTEGER; BEGIN L := 'abcd'; R := 0;"
     " FOR I := 1 TO 3 DO BEGIN IF T[I] = 'b' THEN R := R + 1; IF L[I + 1] >= 'b' THEN R := R + 10; END; END;"
     " BEGIN S := 'abc'; K := 257; B1 := S[K] = 'a'; B2 := S[K * 1 + 1] = 'b'; K := 2; B3 := S[K + 255] = 'a';"
     " N := 0; FOR K := 1 TO LENGTH(S) DO IF (S[K] >= 'b') AND (S[K] <= 'c') THEN N := N + 1; Q(S, M); END.",
     {"B1=TRUE", "B2=TRUE", "B3=TRUE", "N=2", "M=31"}},
    // A condition jumps where it can, and still computes what could be seen:
    // each call happens, whatever the other side gave.
    {"AND and OR in conditions agree with the values they compute, and call what they name",
     "PROGRAM P; VAR I, A, B, C, N1, N2, N3, BAD, CALLS : INTEGER; V : BOOLEAN;"
     " FUNCTION F(X : INTEGER) : INTEGER; BEGIN CALLS := CALLS + 1; RESULT := X; END;"
     " BEGIN N1 := 0; N2 := 0; N3 := 0; BAD := 0; CALLS := 0; FOR I := 0 TO 7 DO BEGIN A := I AND 1;"
     " B := (I SHR 1) AND 1; C := (I SHR 2) AND 1; IF ((A = 1) AND (B = 1)) OR (C = 1) THEN N1 := N1 + (1 SHL I);"
     " V := ((A = 1) AND (B = 1)) OR (C = 1); IF V <> (((A = 1) AND (B = 1)) OR (C = 1)) THEN BAD := BAD + 1;"
     " IF ((A = 1) OR (B = 1)) AND (C = 0) THEN N2 := N2 + (1 SHL I);"
     " IF (A = 1) AND (F(B) = 1) THEN N3 := N3 + (1 SHL I); IF (A = 1) OR (F(C) = 1) THEN N3 := N3 + (256 SHL I);"
     " END; END.",
     {"N1=248", "N2=14", "N3=64136", "BAD=0", "CALLS=16"}},
    // TRUE is the byte 1: a Boolean holding 3 joins AND and OR bit by bit.
    {"Booleans other than 0 and 1 in conditions count as their bytes",
     "PROGRAM P; VAR A, N, M : INTEGER; L : BOOLEAN; BEGIN A := 1; N := 0; M := 0; BYTE(L) := 3;"
     " IF (L) AND (A = 1) THEN N := N + 1; IF (A = 1) AND (L) THEN N := N + 10; IF (A = 1) OR (L) THEN N := N + 100;"
     " IF (L) OR (A = 2) THEN N := N + 1000; IF L THEN M := 1; REPEAT M := M + 10; UNTIL (M > 30) AND (L); END.",
     {"N=11", "M=40"}},
    // Stored conditions, NOT of a Boolean and ORD of a character give what
    // they gave on the stack; a stored condition still makes both calls, and
    // a RESULT stored under an IF is the one returned.
    {"stored conditions, NOT of a Boolean, ORD of a character and a function's last RESULT",
     "PROGRAM P; VAR I, N, W, CALLS : INTEGER; S : STRING; C : CHAR; ISL, INW, L, Q : BOOLEAN;"
     " FUNCTION F(X : INTEGER) : INTEGER; BEGIN CALLS := CALLS + 1; RESULT := X; END;"
     " FUNCTION G(X : INTEGER) : INTEGER; BEGIN RESULT := X; IF X > 5 THEN RESULT := 5; END;"
     " BEGIN S := 'ab, Cd!'; N := 0; W := 0; CALLS := 0; INW := FALSE;"
     " FOR I := 1 TO LENGTH(S) DO BEGIN C := S[I]; ISL := ((C >= 'a') AND (C <= 'z')) OR ((C >= 'A') AND (C <= 'Z'));"
     " IF ISL AND NOT(INW) THEN W := W + 1; INW := ISL; N := N + ORD(S[I]); END;"
     " L := (F(1) = 1) OR (F(2) = 2); BYTE(Q) := 3; Q := Q AND NOT(INW); I := G(9) + G(2) + ORD(C); END.",
     {"W=2", "N=471", "CALLS=2", "L=TRUE", "INW=FALSE", "Q=TRUE", "I=40"}},
};
INSTANTIATE_TEST_SUITE_P(CharactersAndConditions, ProgramCase, ::testing::ValuesIn(kCharactersAndConditions));

// Real expressions: every operand type at its value, divisions by zero in
// every form, brackets nested beyond the x87 stack, copies, and checks of a
// Real that a loop writes raw bytes into.
const Case kRealExpressions[] = {
    {"a real division by zero gives 0 in every form; other divisors divide",
     "PROGRAM P; TYPE T = RECORD LO, HI : INTEGER; EX : WORD; END; VAR Q : T; R, X, N : REAL;"
     " D1, D2, D3, D4, D5, D6, D7, D8, D9 : REAL; I, Z : INTEGER; S, SZ : SINGLE; D : DOUBLE;"
     " BEGIN R := 7; I := 2; Z := 0; S := 4; SZ := 0; D := 0.5; X := 0; Q.LO := 0; Q.HI := $C0000000;"
     " Q.EX := $7FFF; N := REAL(Q) * 1; D1 := R / Z; D2 := R / 0; D3 := R / 0.0; D4 := R / (X - X); D5 := R / N;"
     " D6 := R / SZ; D7 := R / I; D8 := R / S; D9 := (R * 2) / (D * 4); END.",
     {"N=nan", "D1=0", "D2=0", "D3=0", "D4=0", "D5=0", "D6=0", "D7=3.5", "D8=1.75", "D9=7"}},
    {"Integers, Bytes, Words, Singles and Doubles join real expressions at their values",
     "PROGRAM P; VAR R, E1, E2, E3, E4, E5, E6, E7, E8 : REAL; I : INTEGER; B : BYTE; W : WORD; S : SINGLE;"
     " D : DOUBLE; BEGIN I := -3; B := 200; W := 65535; S := 1.5; D := 2.25; R := 0.5; E1 := I - 0.5; E2 := 2 * R;"
     " E3 := B - 0.5; E4 := (I * 2) + 0.5; E5 := R * B + W; E6 := R - I; D := D + (I * 0.5); S := S - (R * 2);"
     " E7 := D * (I); E8 := S + (R); END.",
     {"E1=-3.5", "E2=1", "E3=199.5", "E4=-5.5", "E5=65635", "E6=3.5", "D=0.75", "S=0.5", "E7=-3", "E8=1"}},
    // Constants on either side of an operator keep their full values, a
    // constant divided by 0 gives 0, and a Real times itself is its square.
    {"constants on either side of an operator, at their full values",
     "PROGRAM P; VAR R, X, E0, E1, E2, E3, E4, E5, E6, E7, E8, E9 : REAL; I, Z : INTEGER; S : SINGLE; L1, L2 : BOOLEAN;"
     " BEGIN R := 1.5; X := 0; I := 2; Z := 0; S := 0; E1 := 4.0 / (X - X); E2 := 4.0 / (X + 2); E3 := 1.0 - (X + 0.25);"
     " E4 := 0.1 * 3; E5 := 2 * R; E6 := 0.5 - R; E7 := 2.5 / (S); E8 := 3.0 / (I); E9 := 16777217.0 + X;"
     " L1 := R < 4.0; L2 := (R * 2) >= 3; X := 3.0 / (Z); E0 := R * R; END.",
     {"E0=2.25", "E1=0", "E2=2", "E3=0.75", "E4=0.3", "E5=3", "E6=-1", "E7=0", "E8=1", "E9=16777217", "L1=TRUE", "L2=TRUE",
      "X=0"}},
    {"brackets nested deeper than the x87 stack, with a call inside",
     "PROGRAM P; VAR A, X, Y : REAL; FUNCTION F(V : REAL) : REAL; BEGIN RESULT := V * 2; END;"
     " BEGIN A := 1; X := A + (A + (A + (A + (A + (A + (A + (A + (A + (A + A)))))))));"
     " Y := A * (2 + (A + (A + (A + (A + (A + F(A + (A + (A + A))))))))); END.",
     {"X=11", "Y=15"}},
    // A copy reads the Real as a load would: a pattern the x87 faults on
    // reads as 0, and becomes 0 where it lies.
    {"a Real copied whole; a pattern the x87 faults on is copied as 0",
     "PROGRAM P; TYPE T = RECORD LO, HI : INTEGER; EX : WORD; END; VAR Q : T; X, Y, Z : REAL; E : INTEGER;"
     " BEGIN Y := 2.5; X := Y; Q.LO := 1; Q.HI := $80000000; Q.EX := $7FFF; MOVE(Q, Z, 10); Y := Z; MOVE(Z, Q, 10);"
     " E := Q.EX; END.",
     {"X=2.5", "Y=0", "Z=0", "E=0"}},
    // The loops' reads know their Real valid while nothing in the loop may
    // write raw bytes; a call or a cast writing one makes them check again.
    {"a Real written raw inside a loop is checked where the loop reads it",
     "PROGRAM P; TYPE T = RECORD LO, HI : INTEGER; EX : WORD; END; VAR Q : T; X, Z, W : REAL; I : INTEGER;"
     " BEGIN Q.LO := 0; Q.HI := $40000000; Q.EX := $3FFF; X := 1.5; Z := 0; W := 0;"
     " FOR I := 1 TO 3 DO BEGIN Z := Z + X; IF I = 1 THEN MOVE(Q, X, 10); END; X := 1.5; I := 0;"
     " WHILE I < 3 DO BEGIN W := W + X; I := I + 1; IF I = 2 THEN T(X).HI := $40000000; END; END.",
     {"Z=1.5", "W=3", "X=0"}},
};
// N is built with HI = $C0000000 and EX = $7FFF, the pattern the pattern test reads as a quiet
// NaN. Dividing by it gives 0, as a zero divisor does. E7 = D * (I) is -3, not -2.25: with a
// bracketed Integer on the right, the pair works in integer mode and 0.75 rounds to 1. Y = 1 * (2
// + five ones + F(4)) = 2 + 5 + 8 = 15. In the loop case, X reads as 0 from the second pass on, so
// Z stays 1.5 and W reaches only 3.
INSTANTIATE_TEST_SUITE_P(RealExpressions, ProgramCase, ::testing::ValuesIn(kRealExpressions));

// CHR(65) and CHR(66) give 'AB', and CHR(66.6) rounds to 67, 'C'. CHR(321) gives 'A' because 321 -
// 256 = 65, so U = 'AC'.
const Case kChrStores[] = {
    {"CHR stored into a global, a local and a VAR parameter; a real argument rounds",
     "PROGRAM P; VAR S, T, U : STRING; PROCEDURE Q(VAR X : STRING; C : INTEGER); VAR L : STRING;"
     " BEGIN L := CHR(C + 1); X := CHR(C); X := X + L; END; BEGIN Q(S, 65); T := CHR(66.6); U := CHR(321) + T;"
     " END.",
     {"S=\"AB\"", "T=\"C\"", "U=\"AC\""}},
};
INSTANTIATE_TEST_SUITE_P(ChrStores, ProgramCase, ::testing::ValuesIn(kChrStores));

// Worked values: the WHILE sums 1 to 10 into J = 55. The FOR case gives N = 6 (1 + 2 + 3), plus 6
// passes of the Byte loop, which ends at 255 without wrapping, plus 3 * 10, for a total of 42. The
// zero-pass loop leaves J at its start, 1, and DOWNTO ends at 0. A Byte loop to 200 makes 201
// passes and leaves 201.
const Case kControlFlow[] = {
    {"IF/ELSE, WHILE, REPEAT",
     "PROGRAM P; VAR I, J, K : INTEGER; BEGIN I := 0; J := 0; WHILE I < 10 DO BEGIN I := I + 1; J := J + I; END;"
     " K := 0; REPEAT K := K + 1; UNTIL K = 5; IF K = 5 THEN I := 1 ELSE I := 2; END.",
     {"I=1", "J=55", "K=5"}},
    {"FOR leaves limit + 1, zero passes leave the start, limits of the type end",
     "PROGRAM P; VAR I, J, N : INTEGER; B : BYTE; D : INTEGER; BEGIN N := 0; FOR I := 1 TO 3 DO N := N + I;"
     " FOR J := 1 TO 0 DO N := 1000; FOR B := 250 TO 255 DO N := N + 1; FOR D := 3 DOWNTO 1 DO N := N + 10; END.",
     {"I=4", "J=1", "B=255", "D=0", "N=42"}},
    {"Byte loop to 200 runs", "PROGRAM P; VAR B : BYTE; N : INTEGER; BEGIN N := 0; FOR B := 0 TO 200 DO N := N + 1; END.",
     {"N=201", "B=201"}},
    {"CASE with ELSE", "PROGRAM P; VAR I, A, B : INTEGER; BEGIN I := 3; CASE I OF 1 : A := 10; 2 : A := 20;"
     " ELSE A := 30; END; CASE 2 OF 1 : B := 1; 2 : B := 2; END; END.",
     {"A=30", "B=2"}},
    {"a value just stored is read again where a jump lands after the store",
     "PROGRAM P; VAR I, J, K, M, N, A, B : INTEGER; BEGIN J := 2; M := 0; I := J + 1;"
     " REPEAT K := I + 1; I := K * 2; N := J + 5; M := M + 1; UNTIL M = 3;"
     " I := M - 2; WHILE (I * 2) < 200 DO BEGIN I := I * 3; A := I + 1000; END;"
     " IF J > 5 THEN I := J + 1; B := I; END.",
     {"K=19", "I=243", "A=1243", "B=243"}},
};
INSTANTIATE_TEST_SUITE_P(ControlFlow, ProgramCase, ::testing::ValuesIn(kControlFlow));

// FIND(42) stops at the first I * J = 42 with J <= I, which is I = 7, J = 6, giving 706. 997 has
// no such pair within 20, so the result is -1. DOWNTO from 10 to -2 sums 55 - 3 = 52 and leaves
// -3. M is 4 Byte passes plus 3 Word passes of 10, which is 34; the Byte loop from 200 to 100
// never runs. The CASE adds 1 for the first label 1, 10 for I = 2, 3 and 6, 100 for K = 4 and 1000
// for K + 1, giving 1131.
const Case kNestedLoopsCaseAndExits[] = {
    {"nested FOR and WHILE, EXIT from inside both loops",
     "PROGRAM P; VAR R, T : INTEGER; FUNCTION FIND(N : INTEGER) : INTEGER; VAR I, J : INTEGER; BEGIN"
     " RESULT := -1; FOR I := 1 TO 20 DO BEGIN J := 1; WHILE J <= I DO BEGIN"
     " IF (I * J) = N THEN BEGIN RESULT := (I * 100) + J; EXIT; END; J := J + 1; END; END; END;"
     " BEGIN R := FIND(42); T := FIND(997); END.",
     {"R=706", "T=-1"}},
    {"DOWNTO, Byte and Word loops that end at the type's limits",
     "PROGRAM P; VAR I, N, M : INTEGER; B : BYTE; W : WORD; BEGIN N := 0; FOR I := 10 DOWNTO -2 DO N := N + I;"
     " M := 0; FOR B := 3 DOWNTO 0 DO M := M + 1; FOR W := 65533 TO 65535 DO M := M + 10;"
     " FOR B := 200 TO 100 DO M := 1000; END.",
     {"I=-3", "N=52", "B=200", "W=65535", "M=34"}},
    {"Integer loops through the type's largest and smallest values end there",
     "PROGRAM P; VAR I, J, N : INTEGER; BEGIN N := 0; FOR I := 2147483646 TO 2147483647 DO N := N + 1;"
     " FOR J := -2147483647 DOWNTO -2147483648 DO N := N + 10; END.",
     {"I=2147483647", "J=-2147483648", "N=22"}},
    {"the limit is read once, the body may change the variable",
     "PROGRAM P; VAR I, L, N : INTEGER; BEGIN L := 5; N := 0; FOR I := 1 TO L DO BEGIN L := 100; N := N + 1; END; END.",
     {"N=5", "I=6", "L=100"}},
    {"REPEAT runs once, nested in WHILE",
     "PROGRAM P; VAR I, J, N : INTEGER; BEGIN I := 0; N := 0; WHILE I < 3 DO BEGIN J := 10;"
     " REPEAT J := J + 1; N := N + 1; UNTIL J >= 2; I := I + 1; END; END.",
     {"N=3", "J=11"}},
    {"CASE: first matching label, labels that are variables and expressions, selector popped each time",
     "PROGRAM P; VAR I, K, A, S : INTEGER; BEGIN K := 4; S := 0; FOR I := 1 TO 6 DO CASE I OF"
     " 1 : S := S + 1; K : S := S + 100; K + 1 : S := S + 1000; 1 : S := S + 10000; ELSE S := S + 10; END;"
     " A := 7; CASE A * 2 OF 14 : A := 0; END; END.",
     {"S=1131", "A=0"}},
    {"IF chains: ELSE belongs to the nearest IF",
     "PROGRAM P; VAR I, R, N : INTEGER; BEGIN N := 0; FOR I := 1 TO 4 DO BEGIN IF I > 1 THEN IF I > 2 THEN R := 3"
     " ELSE R := 2; IF I = 1 THEN R := 1; N := (N * 10) + R; END; END.",
     {"N=1233"}},
    {"INLINE bytes run in place", "PROGRAM P; VAR I : INTEGER; BEGIN I := 1; INLINE($90, $90); I := I + 1; END.",
     {"I=2"}},
    // A FOR variable held in a register while the body runs: what the body
    // and anything else may see of it is what memory would hold.
    {"a held FOR variable written by its body, nested under one in memory",
     "PROGRAM P; VAR I, J, N, M : INTEGER; BEGIN N := 0; M := 0; FOR J := 1 TO 3 DO FOR I := 1 TO 10 DO BEGIN"
     " N := N + I; IF I = 3 THEN I := 7; END; FOR I := 10 DOWNTO 1 DO M := (M * 2) + I; END.",
     {"N=99", "I=0", "J=4", "M=9217"}},
    {"a FOR variable read through an address, a VAR parameter or a call",
     "PROGRAM P; VAR I, N, M, K, Q : INTEGER; FUNCTION GETI : INTEGER; BEGIN RESULT := I; END;"
     " PROCEDURE W(VAR X : INTEGER); BEGIN FOR I := 1 TO 4 DO M := M + X; END;"
     " BEGIN N := 0; M := 0; K := 0; Q := ADDR(I); FOR I := 1 TO 4 DO N := N + Q^; W(I);"
     " FOR I := 1 TO 4 DO K := K + GETI; END.",
     {"N=10", "M=10", "K=10"}},
    {"EXIT from a FOR over a global leaves the variable at its pass",
     "PROGRAM P; VAR I, N : INTEGER; PROCEDURE W; BEGIN FOR I := 1 TO 10 DO BEGIN N := N + I; IF I = 4 THEN EXIT; END;"
     " END; BEGIN N := 0; W; END.",
     {"I=4", "N=10"}},
    {"a local FOR variable indexes Strings and arrays",
     "PROGRAM P; VAR R, T : INTEGER; A : ARRAY[0..9] OF INTEGER;"
     " FUNCTION COUNT(S : STRING) : INTEGER; VAR K, N : INTEGER; L : ARRAY[1..5] OF INTEGER; BEGIN N := 0;"
     " FOR K := 1 TO LENGTH(S) DO IF S[K] = 'o' THEN N := N + K; FOR K := 5 DOWNTO 1 DO L[K] := K * N;"
     " FOR K := 2 TO 5 DO L[K] := L[K] + L[K - 1]; RESULT := L[5]; END;"
     " BEGIN R := COUNT('foo boo'); FOR T := 0 TO 9 DO A[T] := T * T; T := A[9] + A[T - 1]; END.",
     {"R=270", "T=162"}},
    {"an ASM block between statements",
     "PROGRAM P; VAR I : INTEGER; BEGIN I := 5;\nASM\n  NOP\n  XOR EAX, EAX\nEND;\nI := I * 3; END.", {"I=15"}},
    {"reals: extended sums, comparisons, ties to even and saturation on stores",
     "PROGRAM P; VAR R : REAL; A, B, C : BOOLEAN; I, J : INTEGER; W : WORD; BEGIN R := 0.1 + 0.2;"
     " A := R = 0.3; B := R > 0.3; C := -1.5 < -1; I := 0.5; J := -2.5; W := 65535.4; END.",
     {"A=TRUE", "B=FALSE", "C=TRUE", "I=0", "J=-2", "W=65535"}},
    {"a real left operand and a bracketed integer: the pair in integer mode, the real rounded",
     "PROGRAM P; VAR R, Z, Y : REAL; I : INTEGER; BEGIN R := 2.5; I := 3; Z := (R + (I * 1)) * 1.5;"
     " Y := (R + I) * 1.5; END.",
     {"Z=7.5", "Y=8.25"}},
};
INSTANTIATE_TEST_SUITE_P(NestedLoopsCaseAndExits, ProgramCase, ::testing::ValuesIn(kNestedLoopsCaseAndExits));

// The element sizes are 1, 2, 4, 8, 10 and 256 bytes, so each array steps through memory
// differently. Worked values: SB = 1000 + 3000, SC = 100000 + 300000, SD = 0.25 + 0.75 and SE =
// 1.5 + 2.5 + 3.5 = 7.5.
const Case kArraysByElementSize[] = {
    {"1, 2, 4, 8, 10 and 256-byte elements, global",
     "PROGRAM P; VAR A : ARRAY[1..3] OF BYTE; B : ARRAY[0..2] OF WORD; C : ARRAY[-1..1] OF INTEGER;"
     " D : ARRAY[1..3] OF DOUBLE; E : ARRAY[1..3] OF REAL; F : ARRAY[1..3] OF STRING;"
     " I, SA, SB, SC : INTEGER; SD, SE : REAL; SF : STRING; BEGIN"
     " FOR I := 1 TO 3 DO BEGIN A[I] := I; B[I - 1] := I * 1000; C[I - 2] := I * 100000; D[I] := I / 4.0;"
     " E[I] := I + 0.5; F[I] := 'x'; END; F[2] := 'yy';"
     " SA := A[1] + A[2] + A[3]; SB := B[0] + B[2]; SC := C[-1] + C[1]; SD := D[1] + D[3]; SE := E[1] + E[2] + E[3];"
     " SF := F[1] + F[2] + F[3]; END.",
     {"SA=6", "SB=4000", "SC=400000", "SD=1", "SE=7.5", "SF=\"xyyx\""}},
    // Indexes read straight into the index register, with the value to store
    // waiting in its own register meanwhile.
    {"indexes by a Byte, a constant, give or take a constant; Boolean and String elements; local records",
     "PROGRAM P; TYPE T = RECORD X, Y : INTEGER; END; CONST K = 2;"
     " VAR G : ARRAY[1..5] OF INTEGER; L : ARRAY[0..3] OF BOOLEAN; S : ARRAY[1..2] OF STRING; B : BYTE;"
     " I, J, N, M, Z, C, R1, R2 : INTEGER; B3, B2 : BOOLEAN; LS : STRING;"
     " FUNCTION F(C : INTEGER) : INTEGER; VAR A : ARRAY[0..4] OF T; J, Q : INTEGER; BEGIN Q := 0;"
     " FOR J := 0 TO C DO BEGIN A[J].X := J; A[J].Y := J * 2; END;"
     " FOR J := 1 TO C DO Q := Q + A[J].Y - A[J - 1].X; RESULT := Q; END;"
     " FUNCTION E(C : INTEGER) : INTEGER; VAR J : INTEGER; BEGIN RESULT := 0;"
     " FOR J := 1 TO C DO IF J = 3 THEN BEGIN RESULT := J; EXIT; END; END;"
     " BEGIN B := 3; FOR I := 1 TO 5 DO G[I] := I * 10; N := G[B] + G[K] + G[B + 2] + G[B-2];"
     " L[0] := TRUE; L[B] := L[0]; L[K] := FALSE; B3 := L[3]; B2 := L[2]; S[1] := 'a'; S[K] := S[1] + 'b'; LS := S[K];"
     " Z := 1; M := 0; FOR I := 4 DOWNTO Z DO BEGIN M := M + I; Z := 3; END;"
     " Z := 3; C := 0; FOR I := 1 TO Z DO FOR J := I TO Z DO C := C + 1;"
     " R1 := F(4); R2 := E(5) + E(6); END.",
     {"N=110", "B3=TRUE", "B2=FALSE", "LS=\"ab\"", "M=10", "I=4", "C=6", "R1=14", "R2=6"}},
};
// In the second case, N = G[3] + G[2] + G[5] + G[1] = 30 + 20 + 50 + 10 = 110. The DOWNTO reads
// its limit Z once, at 1, so M = 4 + 3 + 2 + 1 = 10 even though the body sets Z to 3. I = 4 comes
// from the later loop to Z = 3, whose nested pairs count 6. F(4) adds 2J - (J - 1) = J + 1 for J
// from 1 to 4, giving 14. E returns 3 at its EXIT twice, so R2 = 6.
INSTANTIATE_TEST_SUITE_P(ArraysByElementSize, ProgramCase, ::testing::ValuesIn(kArraysByElementSize));

// SIZEOF(TR) is 1 + 8 + 6 + 256 + 10 = 281: a Byte, two Integers, three Words, a String and a Real
// laid end to end with no padding. S1 = 10 + 4. S2 = 200 + 77, the 77 stored by SETQ through the
// VAR parameter. S3 = 9 + 5.
const Case kRecordsAndFieldChains[] = {
    {"nested records, array fields, arrays of records, VAR record parameters",
     "PROGRAM P; TYPE TP = RECORD X, Y : INTEGER; END;"
     " TR = RECORD B : BYTE; PT : TP; V : ARRAY[1..3] OF WORD; N : STRING; R : REAL; END;"
     " VAR A : ARRAY[0..4] OF TR; Q : TR; I, S1, S2, S3, Z : INTEGER; T : STRING; RR : REAL;"
     " PROCEDURE SETQ(VAR Z : TR); BEGIN Z.PT.Y := 77; Z.V[3] := 9; END;"
     " BEGIN FOR I := 0 TO 4 DO BEGIN A[I].B := I; A[I].PT.X := I * 10; A[I].V[2] := I * 100;"
     " A[I].N := 'n'; A[I].R := I + 0.5; END; A[3].N := 'three'; Q.PT.X := 5; SETQ(Q);"
     " S1 := A[1].PT.X + A[4].B; S2 := A[2].V[2] + Q.PT.Y; S3 := Q.V[3] + Q.PT.X; T := A[3].N + A[0].N;"
     " RR := A[4].R; Z := SIZEOF(TR); END.",
     {"S1=14", "S2=277", "S3=14", "T=\"threen\"", "RR=4.5", "Z=281"}},
    // A declared array type as element: an index after the element goes into it.
    {"arrays whose elements are of a declared array type",
     "PROGRAM P; TYPE TROW = ARRAY[1..3] OF INTEGER; TPT = RECORD X, Y : INTEGER; END; TPTS = ARRAY[0..1] OF TPT;"
     " VAR M : ARRAY[1..2] OF TROW; Q : ARRAY[1..2] OF TPTS; I, J, X, Y, K, S : INTEGER;"
     " BEGIN FOR I := 1 TO 2 DO FOR J := 1 TO 3 DO M[I][J] := I * 10 + J;"
     " X := M[2][3]; Y := M[1][2] + M[2][1]; Q[2][1].Y := 7; K := Q[2][1].Y + M[I - 1][J - 1]; S := SIZEOF(M); END.",
     {"X=23", "Y=33", "K=30", "S=24"}},
};
// After the filling loops I = 3 and J = 4, so M[I - 1][J - 1] is M[2][3] = 23 and K = 7 + 23 = 30.
// SIZEOF(M) is 2 * 3 Integers, 24 bytes.
INSTANTIATE_TEST_SUITE_P(RecordsAndFieldChains, ProgramCase, ::testing::ValuesIn(kRecordsAndFieldChains));

// Worked values: F(1, 2, 3, 4) = 1234 only if each argument reaches its own parameter, in both the
// register and the STDCALL forms. The Real case gives 3 * 100 + 0.5 + 7 = 307.5, and H gives 'g' +
// 'h' then 'k' + 'h'. In the locals case, 7 + 250 = 257 stored into a Byte leaves 1, 7 / 4.0 =
// 1.75 and AR[1] + AR[3] = 1.5 + 4.5 = 6.
const Case kRoutinesAndCallShapes[] = {
    {"four Integer parameters: three registers and one push",
     "PROGRAM P; VAR R : INTEGER; FUNCTION F(A, B, C, D : INTEGER) : INTEGER; BEGIN RESULT := (A * 1000) + (B * 100) + (C * 10) + D; END;"
     " BEGIN R := F(1, 2, 3, 4); END.",
     {"R=1234"}},
    {"a Real takes no register",
     "PROGRAM P; VAR R : REAL; FUNCTION F(A : INTEGER; X : REAL; B : INTEGER) : REAL; BEGIN RESULT := A * 100 + X + B; END;"
     " BEGIN R := F(3, 0.5, 7); END.",
     {"R=307.5"}},
    {"String function results in every slot",
     "PROGRAM P; VAR S, T : STRING; FUNCTION G(A, B : INTEGER) : STRING; BEGIN RESULT := 'g'; END;"
     " FUNCTION H(A, B, C : INTEGER; X : STRING) : STRING; BEGIN RESULT := X + 'h'; END;"
     " BEGIN S := G(1, 2); T := H(1, 2, 3, S) + H(0, 0, 0, 'k'); END.",
     {"T=\"ghkh\""}},
    {"VAR parameters of each kind",
     "PROGRAM P; VAR I : INTEGER; R : REAL; S : STRING; B : BOOLEAN; W : WORD;"
     " PROCEDURE Q(VAR A : INTEGER; VAR X : REAL; VAR T : STRING; VAR C : BOOLEAN; VAR V : WORD);"
     " BEGIN A := A + 1; X := X * 2; T := T + '!'; C := NOT(C); V := 65535; END;"
     " BEGIN I := 41; R := 1.25; S := 'hi'; B := FALSE; Q(I, R, S, B, W); END.",
     {"I=42", "R=2.5", "S=\"hi!\"", "B=TRUE", "W=65535"}},
    {"IntBool parameters with bit numbers",
     "PROGRAM P; VAR I : INTEGER; B, C : BOOLEAN; PROCEDURE SETB(VAR X : INTBOOL; V : BOOLEAN); BEGIN X := V; END;"
     " FUNCTION GETB(VAR X : INTBOOL) : BOOLEAN; BEGIN RESULT := X; END;"
     " BEGIN I := 0; SETB(I.5, TRUE); B := FALSE; SETB(B, TRUE); C := GETB(I.5); END.",
     {"I=32", "B=TRUE", "C=TRUE"}},
    {"locals, recursion, EXIT",
     "PROGRAM P; VAR R, T : INTEGER; FUNCTION FACT(N : INTEGER) : INTEGER; VAR K : INTEGER; BEGIN"
     " IF N <= 1 THEN BEGIN RESULT := 1; EXIT; END; K := FACT(N - 1); RESULT := N * K; END;"
     " BEGIN R := FACT(10); T := FACT(1); END.",
     {"R=3628800", "T=1"}},
    {"omitted arguments get defaults",
     "PROGRAM P; VAR R : INTEGER; FUNCTION F(A : INTEGER; B : BOOLEAN; S : STRING) : INTEGER; BEGIN"
     " RESULT := A; IF B THEN RESULT := -1; IF S <> '' THEN RESULT := -2; END; BEGIN R := F(9); END.",
     {"R=9"}},
    {"locals of every type, local arrays of 10 and 256-byte elements",
     "PROGRAM P; VAR GB : BYTE; GW : WORD; GL : BOOLEAN; GS : SINGLE; GD : DOUBLE; GR : REAL; GT : STRING;"
     " PROCEDURE Q(N : INTEGER); VAR B : BYTE; W : WORD; L : BOOLEAN; S : SINGLE; D : DOUBLE; R : REAL; T : STRING;"
     " AR : ARRAY[1..3] OF REAL; AT : ARRAY[0..2] OF STRING; K : INTEGER; BEGIN B := N + 250; W := N * 1000;"
     " L := N = 7; S := N / 4.0; D := N + 0.125; FOR K := 1 TO 3 DO AR[K] := K * 1.5; AT[0] := 'p'; AT[2] := 'q';"
     " R := AR[1] + AR[3]; T := AT[2] + AT[0]; GB := B; GW := W; GL := L; GS := S; GD := D; GR := R; GT := T; END;"
     " BEGIN Q(7); END.",
     {"GB=1", "GW=7000", "GL=TRUE", "GS=1.75", "GD=7.125", "GR=6", "GT=\"qp\""}},
    {"a STDCALL body takes its arguments from the stack",
     "PROGRAM P; VAR R : INTEGER; FUNCTION F(A, B, C, D : INTEGER) : INTEGER; STDCALL; BEGIN"
     " RESULT := (A * 1000) + (B * 100) + (C * 10) + D; END; BEGIN R := F(1, 2, 3, 4); END.",
     {"R=1234"}},
    {"built-ins and system variables",
     "PROGRAM P; VAR B : BOOLEAN; I : INTEGER; BEGIN POTENTIEL := 6; B := ISET(2); I := POTENTIEL; END.",
     {"B=TRUE", "I=4"}},
    {"many parameters, mixed, pushed in source order",
     "PROGRAM P; VAR R : REAL; FUNCTION F(A, B : INTEGER; X : DOUBLE; C : BYTE; Y : REAL; D, E : INTEGER) : REAL;"
     " BEGIN RESULT := (B * 10) + (C * 100) + (D * 1000) + (E * 10000) + A + X + Y; END;"
     " BEGIN R := F(1, 2, 0.25, 3, 0.5, 4, 5); END.",
     {"R=54321.75"}},
};
// The mixed call gives 1 + 2 * 10 + 0.25 + 3 * 100 + 0.5 + 4 * 1000 + 5 * 10000 = 54321.75, each
// digit telling which argument landed where. FACT(10) = 3628800 through nine recursive calls, and
// FACT(1) returns at its EXIT. F(9) alone yields 9, so the omitted Boolean and String arrive as
// FALSE and empty. Bit 5 set through the IntBool parameter makes I = 32.
INSTANTIATE_TEST_SUITE_P(RoutinesAndCallShapes, ProgramCase, ::testing::ValuesIn(kRoutinesAndCallShapes));

// One source qpc must refuse, with the error text expected. The text is found as a substring of
// qpc's output, so the file name and place printed before it are not compared here.
struct ErrorCase {
  const char* source;
  const char* expected;  // the error text as qpc prints it after the file name and place
};

// Names a failing error case by its expected text, non-alphanumeric bytes replaced.
void PrintTo(const ErrorCase& c, std::ostream* os) { PrintPlain(c.expected, os); }

// Fixture for refused sources; only Compile is called, so nothing runs.
class CompileError : public ScriptPrograms, public ::testing::WithParamInterface<ErrorCase> {};

// Exit status 1 marks a refused compile; the text may stand anywhere in qpc's output.
TEST_P(CompileError, IsReported) {
  ToolRun r = Compile(GetParam().source);
  EXPECT_EQ(r.status, 1) << GetParam().source;
  EXPECT_NE(r.out.find(GetParam().expected), std::string::npos) << GetParam().source << "\n" << r.out;
}

// Each source carries one fault. These are a statement without its semicolon, EXIT in the main
// block, no final point and an unknown name. Then an Integer as a condition, a String into an
// Integer, and bit numbers past 31, 15 and 7 for Integer, Word and Byte. Last come WHILE without
// DO, UPTO in place of TO, MOD without a left operand, an unknown field and a whole-record
// assignment. The texts are kept in the compiler's own bytes.
const ErrorCase kErrors[] = {
    {"PROGRAM P; VAR I : INTEGER; BEGIN I := 1 END.", "; Manquant"},
    {"PROGRAM P; BEGIN EXIT; END.", "Exit Non Autoris\xE9"},
    {"PROGRAM P; VAR I : INTEGER; BEGIN I := 1; END", ". Manquant"},
    {"PROGRAM P; VAR I : INTEGER; BEGIN X := 1; END.", "X Variable inconnue"},
    {"PROGRAM P; VAR I : INTEGER; BEGIN IF I THEN I := 1; END.", "Expression non Bool\xE9" "enne"},
    {"PROGRAM P; VAR I : INTEGER; S : STRING; BEGIN I := S; END.", "Types Diff\xE9rents"},
    {"PROGRAM P; VAR I : INTEGER; BEGIN I.40 := TRUE; END.", "(I) Bit doit \xEAtre entre 0 et 31"},
    {"PROGRAM P; VAR W : WORD; BEGIN W.16 := TRUE; END.", "(W) Bit doit \xEAtre entre 0 et 15"},
    {"PROGRAM P; VAR B : BYTE; BEGIN B.8 := TRUE; END.", "(B) Bit doit \xEAtre entre 0 et 7"},
    {"PROGRAM P; VAR I : INTEGER; BEGIN WHILE I < 3 I := 1; END.", "Do Manquant"},
    {"PROGRAM P; VAR I : INTEGER; BEGIN FOR I := 1 UPTO 3 DO I := 1; END.", "To ou DownTo Manquant"},
    {"PROGRAM P; VAR I : INTEGER; BEGIN I := MOD 3; END.", "Expression Manquante Avant MOD"},
    {"PROGRAM P; TYPE T = RECORD A : INTEGER; END; VAR R : T; BEGIN R.B := 1; END.",
     "El\xE9ment de Structure Inconnu"},
    {"PROGRAM P; TYPE T = RECORD A : INTEGER; END; VAR R, S : T; BEGIN R := S; END.",
     "Affectation record Non trait\xE9"},
};
INSTANTIATE_TEST_SUITE_P(ErrorsWithPlace, CompileError, ::testing::ValuesIn(kErrors));

// The fourth line of the source holds I := J, so the place starts with P.pas:4: and the unknown
// name leads the text.
TEST_F(ScriptPrograms, ErrorsNameTheirPlace) {
  ToolRun r = Compile("PROGRAM P;\nVAR I : INTEGER;\nBEGIN\n  I := J;\nEND.\n");
  EXPECT_NE(r.out.find("P.pas:4:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("J Variable inconnue"), std::string::npos) << r.out;
  // A name too long for the 255 bytes of an error text loses its middle,
  // never the text that says what is wrong.
  r = Compile("PROGRAM P;\nVAR I : INTEGER;\nBEGIN\n  I := " + std::string(300, 'N') + ";\nEND.\n");
  // The point of P.pas is escaped. N{100,} on each side of the three points accepts any cut that
  // keeps a long start and a long end, whatever exact lengths qpc chooses.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("P\\.pas:4:[0-9]+: N{100,}\\.\\.\\.N{100,} Variable inconnue")))
      << r.out;
}

// Each statement sits on the fourth line, after three fixed ones. Its literal starts at column 8
// after '  I := ', at 12 after '1 + ', and at 10 in the IF. 4294967296 is one past what 32 bits
// hold, and -2147483649 is one below the smallest Integer.
TEST_F(ScriptPrograms, IntegerLiteralsBeyond32BitsAreRefusedAtTheirPlace) {
  const struct {
    const char* statement;
    const char* place;  // line 4, the literal's column
  } tooBig[] = {
      {"  I := 123456789012345678;", "P.pas:4:8:"},
      {"  I := 1 + 4294967296;", "P.pas:4:12:"},
      {"  I := $100000000;", "P.pas:4:8:"},
      {"  I := -2147483649;", "P.pas:4:8:"},
      {"  IF I = 99999999999 THEN I := 1;", "P.pas:4:10:"},
  };
  for (const auto& c : tooBig) {
    ToolRun r = Compile(std::string("PROGRAM P;\nVAR I : INTEGER;\nBEGIN\n") + c.statement + "\nEND.\n");
    EXPECT_EQ(r.status, 1) << c.statement;
    EXPECT_NE(r.out.find(c.place), std::string::npos) << c.statement << "\n" << r.out;
    EXPECT_NE(r.out.find("Constante Enti\xE8re hors limites"), std::string::npos) << r.out;
  }
  ToolRun r = Compile("PROGRAM P;\nCONST C = 5000000000;\nBEGIN\nEND.\n");
  EXPECT_NE(r.out.find("P.pas:2:11:"), std::string::npos) << r.out;

  // The edges that fit.
  ExpectLines(CompileAndRun("PROGRAM P; VAR A, B, C, D : INTEGER;\nBEGIN A := 2147483647; B := -2147483648; "
                            "C := $FFFFFFFF; D := 4294967295; END.\n"),
              {"fits", "", {"A=2147483647", "B=-2147483648", "C=-1", "D=-1"}});
}

// A number is never read as another value: too long to keep whole (inside
// an ASM block too), a "$" without digits, a real with a second point, an
// integer constant beyond an Integer (written or folded).
TEST_F(ScriptPrograms, LongAndMalformedNumbersAreRefusedAtTheirPlace) {
  const std::string zeros(300, '0');
  const std::string tooLong = "Constante num\xE9rique trop longue (255 caract\xE8res au plus)";
  const std::string outOfRange = "Constante Enti\xE8re hors limites";
  const std::string vars = "VAR I : INTEGER; R : REAL;";
  const struct {
    std::string declarations;  // line 2
    std::string body;          // from line 4 on
    const char* place;
    std::string text;
  } cases[] = {
      {vars, "  I := " + zeros + "4;", "P.pas:4:8:", tooLong},
      {vars, "  I := 1 + $" + zeros + "1F;", "P.pas:4:12:", tooLong},
      {vars, "  R := 0." + zeros + "1;", "P.pas:4:8:", tooLong},
      {vars, "  ASM\n    MOV EAX, " + zeros + "4\n  END;", "P.pas:5:14:", tooLong},
      {vars, "  R := 1.2.3;", "P.pas:4:8:", "Constante R\xE9" "elle erron\xE9" "e"},
      {vars, "  I := $;", "P.pas:4:8:", "Valeur num\xE9rique Manquante"},
      {"CONST BIG = 4000000000; " + vars, "  I := BIG;", "P.pas:2:13:", outOfRange},
      {"CONST SUM = 2000000000 + 2000000000; " + vars, "  I := SUM;", "P.pas:2:13:", outOfRange},
      {"CONST LOW = -2147483647 - 2; " + vars, "  I := LOW;", "P.pas:2:13:", outOfRange},
      {"CONST Q = -2147483647 - 1 DIV -1; " + vars, "  I := Q;", "P.pas:2:11:", outOfRange},
  };
  for (const auto& c : cases) {
    ToolRun r = Compile("PROGRAM P;\n" + c.declarations + "\nBEGIN\n" + c.body + "\nEND.\n");
    EXPECT_EQ(r.status, 1) << c.declarations << "\n" << c.body;
    // Place and text must be adjacent, separated by one space, so the right text at another place
    // fails.
    EXPECT_NE(r.out.find(c.place + std::string(" ") + c.text), std::string::npos) << c.place << "\n" << r.out;
  }
  // 255 characters are kept whole; hexadecimal constants are 32-bit patterns.
  const std::string longest = std::string(254, '0') + "4";
  // $FFFFFFFF stores as -1 and MASK AND $FF gives 255. -2147483647 - 1 folds to MinInt without
  // leaving the range.
  ExpectLines(CompileAndRun("PROGRAM P;\nCONST MASK = $FFFFFFFF; LOW = -2147483647 - 1; LOWBYTE = MASK AND $FF;\n"
                            "VAR I, J, K, L, M : INTEGER; R : REAL;\nBEGIN I := " + longest + "; J := $" +
                            longest.substr(1) + "; R := 1." + longest.substr(2) +
                            "; K := MASK; L := LOW; M := LOWBYTE; END.\n"),
              {"the edges that hold", "", {"I=4", "J=4", "R=1", "K=-1", "L=-2147483648", "M=255"}});
}

// Lib is compiled first into the test folder, where the program's USES then finds it. The program
// stores X = 21, then R = TWICE(21) = 42 and S = 21 + 42 = 63.
TEST_F(ScriptPrograms, UnitsUsesAndBitReferences) {
  ASSERT_EQ(Compile("UNIT Lib; INTERFACE VAR X : INTEGER; W : WORD; FUNCTION TWICE(A : INTEGER) : INTEGER;"
                    " IMPLEMENTATION VAR HIDDEN : INTEGER; FUNCTION TWICE(A : INTEGER) : INTEGER;"
                    " BEGIN RESULT := A * 2; END; END.",
                    "Lib.pas")
                .status,
            0);
  Case c{"a program uses the unit's variables and routines",
         "PROGRAM P; USES LIB; VAR R, S : INTEGER; BEGIN X := 21; R := TWICE(X); S := X + R; W.3 := TRUE; END.",
         {"R=42", "S=63"}};
  ExpectLines(CompileAndRun(c.source), c);
  // P.REF, left beside the program, holds one CR LF line per reference to a unit variable, in
  // source order. X is stored once and read twice, and the bit store W.3 gives a starred W and a
  // starred W.3; only stores carry the star.
  std::ifstream ref(dir_ + "/P.REF", std::ios::binary);
  std::stringstream lines;
  lines << ref.rdbuf();
  EXPECT_EQ(lines.str(), "*X\r\nX\r\nX\r\n*W\r\n*W.3\r\n");

  // A unit that is missing or is no compiled unit stops the compile.
  ToolRun r = Compile("PROGRAM P; USES NOSUCH; BEGIN END.");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("NOSUCH.Qpu non trouv\xE9"), std::string::npos) << r.out;
  // A file with the right name that is not a compiled unit is reported with the same text as an
  // absent one.
  std::ofstream(dir_ + "/BAD.QPU", std::ios::binary) << "QPX02 not a unit";
  r = Compile("PROGRAM P; USES BAD; BEGIN END.");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("BAD.Qpu non trouv\xE9"), std::string::npos) << r.out;
}

// An error text reaches the terminal as its locale encodes it.
TEST_F(ScriptPrograms, ErrorTextsInTheTerminalsEncoding) {
  // The Latin-1 locale is built inside the test folder. All three locales must give the same place
  // and text, differing only in how the accented letter is encoded: two bytes under UTF-8, the
  // compiler's single byte under Latin-1 and C. The output is compared whole, including the folder
  // prefix and final newline, so qpc prints nothing else.
  const std::string latin1 = MakeLatin1Locale(dir_);
  ASSERT_FALSE(latin1.empty()) << "localedef could not build a Latin-1 locale";
  struct Case {
    std::string locale, folder;
    const char* expected;
  };
  const Case cases[] = {
      {"C.UTF-8", "", "P.pas:2:20: Dimension incoh\xC3\xA9rente\n"},
      {latin1, dir_, "P.pas:2:20: Dimension incoh\xE9rente\n"},
      {"C", "", "P.pas:2:20: Dimension incoh\xE9rente\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // The folder is dir_ only for the Latin-1 locale built there; the system locales get an empty
    // one.
    ScopedLocale locale(c.locale, c.folder);
    ToolRun r = Compile("PROGRAM P;\nVAR A : ARRAY[5..1] OF INTEGER;\nBEGIN\nEND.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, dir_ + "/" + c.expected);
  }
}

// The source names KovProbe.dll, and the KovProbe.so copied beside the unit is what qrun loads for
// it. The values fit A * 10 + B: 1 and 2 give 12, 7 and 3 give 73, and 12 and 73 give 193, plus 1
// for K. The NAME form binds another script name to the same export.
TEST_F(ScriptPrograms, StdcallIntoOutsideLibrary) {
  // The loader looks for the library in the unit's folder.
  ASSERT_EQ(Command("cp '" + std::string(KOV_BINARY_DIR) + "/scriptlib/probe/KovProbe.so' '" + dir_ + "/'").status, 0);
  Case c{"arguments arrive in order, results come back",
         "PROGRAM P; VAR I, J, K : INTEGER;\n"
         "FUNCTION ProbeCombine(A, B : INTEGER) : INTEGER; STDCALL 'KovProbe.dll';\n"
         "FUNCTION Combined(A, B : INTEGER) : INTEGER; STDCALL 'KovProbe.dll' NAME 'ProbeCombine';\n"
         "BEGIN I := ProbeCombine(1, 2); J := Combined(7, 3); K := ProbeCombine(I, J) + 1; END.",
         {"I=12", "J=73", "K=194"}};
  ExpectLines(CompileAndRun(c.source), c);
}

// A unit named by a relative path finds the library beside it, and never
// one that lies only in the current folder.
TEST_F(ScriptPrograms, QrunFindsTheLibraryBesideAUnitNamedRelatively) {
  // Three runs follow. The first starts in the unit's folder and names P.QPU; the second starts in
  // the folder above and names unit/P.QPU; both have the library beside the unit. The third moves
  // the library up into the current folder only, and that run must fail with status 1.
  const std::string qrun = std::string(KOV_BINARY_DIR) + "/bin/qrun";
  ASSERT_EQ(Command("mkdir '" + dir_ + "/unit' && cp '" + std::string(KOV_BINARY_DIR) +
                    "/scriptlib/probe/KovProbe.so' '" + dir_ + "/unit/'")
                .status,
            0);
  // An empty output means qpc printed nothing, so the compile succeeded.
  ASSERT_EQ(Compile("PROGRAM P; VAR I : INTEGER;\n"
                    "FUNCTION ProbeCombine(A, B : INTEGER) : INTEGER; STDCALL 'KovProbe.dll';\n"
                    "BEGIN I := ProbeCombine(1, 2); END.",
                    "unit/P.pas")
                .out,
            "");
  for (const char* where : {"/unit' && ", "' && "}) {
    // where[1] is 'u' only for the string that changes into the unit folder, so each run names the
    // unit relative to where it starts.
    const char* unit = where[1] == 'u' ? "P.QPU" : "unit/P.QPU";
    ToolRun r = Command("cd '" + dir_ + where + qrun + " " + unit);
    EXPECT_EQ(r.status, 0) << unit << "\n" << r.out;
    EXPECT_NE(r.out.find("I=12"), std::string::npos) << unit << "\n" << r.out;
  }
  ASSERT_EQ(Command("mv '" + dir_ + "/unit/KovProbe.so' '" + dir_ + "/'").status, 0);
  ToolRun r = Command("cd '" + dir_ + "' && " + qrun + " unit/P.QPU");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("KovProbe.dll Not Found"), std::string::npos) << r.out;
}

// A call as a right operand: a real result becomes an integer while the
// expression is in integer mode (rounded), and stays real in real mode;
// ordinal results are cleared above their width. Every kind of call alike.
TEST_F(ScriptPrograms, RightOperandsAfterCalls) {
  // QUART(5) = 1.25 rounds to 1, so I = 3 * 1 and J = 1 + 1 + 1 = 3. QUART(7) = 1.75 rounds to 2,
  // so K = 10 - 2 = 8, while R = 0.5 + 1.25 keeps 1.75. S = 0.5 + PHALF(3) = 2 shows the library
  // returns 1.5, which rounds to 2 in integer mode, so K = 6 in the second case. LOW8(511) gives
  // 255 and 1 + 255 = 256; LOW16(-1) gives 65535, and LOW8(256) gives 0.
  ASSERT_EQ(Command("cp '" + std::string(KOV_BINARY_DIR) + "/scriptlib/probe/KovProbe.so' '" + dir_ + "/'").status, 0);
  ASSERT_EQ(Compile("UNIT LibR; INTERFACE FUNCTION UQUART(A : INTEGER) : REAL;\n"
                    "IMPLEMENTATION FUNCTION UQUART(A : INTEGER) : REAL; BEGIN RESULT := A / 4.0; END; END.",
                    "LibR.pas")
                .status,
            0);
  // Quarters round without ties: 1.75 gives 2, 1.25 gives 1; 3 * 1.25 shows
  // whether the call was rounded before the product. A user function,
  // a built-in, a used unit's, an outside library's, an equivalence's read
  // routine and an object instance's function.
  const std::string head =
      "PROGRAM P; USES LIBR;\n"
      "VAR I, J, K, L, M, N : INTEGER; R, S : REAL; B, C, D, E : BOOLEAN;\n"
      "FUNCTION QUART(A : INTEGER) : REAL; BEGIN RESULT := A / 4.0; END;\n"
      "FUNCTION SQUART(A : INTEGER) : SINGLE; BEGIN RESULT := A / 4.0; END;\n"
      "FUNCTION DQUART(A : INTEGER) : DOUBLE; BEGIN RESULT := A / 4.0; END;\n"
      "FUNCTION LOW8(A : INTEGER) : BYTE; BEGIN RESULT := A; END;\n"
      "FUNCTION LOW16(A : INTEGER) : WORD; BEGIN RESULT := A; END;\n"
      "FUNCTION TWICE(A : INTEGER) : INTEGER; BEGIN RESULT := A * 2; END;\n"
      "FUNCTION YES : BOOLEAN; BEGIN RESULT := TRUE; END;\n"
      "FUNCTION TXT : STRING; BEGIN RESULT := 'ab'; END;\n"
      "FUNCTION PHALF(A : INTEGER) : REAL; STDCALL 'KovProbe.dll' NAME 'ProbeHalf';\n"
      "FUNCTION RD : REAL; BEGIN RESULT := 1.25; END;\n"
      "PROCEDURE WR(V : REAL); BEGIN END;\n"
      "EQUIVALENT EQ = READEQU RD; WRITEEQU WR;\n"
      "SOBJECT OQ(A : INTEGER) : REAL; BEGIN RESULT := A / 4.0; EXIT; END;\n"
      "VAR T : STRING; OI : OQ;\n";
  const Case cases[] = {
      {"a user function's real result in integer mode rounds",
       "BEGIN I := 3 * QUART(5); J := 1 + QUART(5) + QUART(5); K := 10 - QUART(7); L := 3 * SQUART(5);"
       " M := 3 * DQUART(5); R := 0.5 + QUART(5); END.",
       {"I=3", "J=3", "K=8", "L=3", "M=3", "R=1.75"}},
      {"a built-in's, a used unit's, an outside library's and an equivalence's real result",
       "BEGIN I := 3 * SCALE(1.25, 0, 10, 0, 10); J := 3 * UQUART(5); K := 3 * PHALF(3); L := 3 * EQ;"
       " M := 3 * OI(5); R := 1.25 + SCALE(2.5, 0, 10, 0, 10); S := 0.5 + PHALF(3); END.",
       {"I=3", "J=3", "K=6", "L=3", "M=3", "R=3.75", "S=2"}},
      {"comparisons with a real result in integer and real mode",
       "BEGIN B := 2 = QUART(7); C := 1 = QUART(7); D := 1.75 = QUART(7); E := 2 > UQUART(7); END.",
       {"B=TRUE", "C=FALSE", "D=TRUE", "E=FALSE"}},
      {"ordinal results are cleared above their width; integer results in real mode",
       "BEGIN I := 1 + LOW8(511); J := 1 + LOW16(-1); K := 3 + TWICE(4); R := 0.5 + TWICE(4);"
       " B := YES AND YES; T := 'x' + TXT; N := 256 + LOW8(256); END.",
       {"I=256", "J=65536", "K=11", "R=8.5", "B=TRUE", "T=\"xab\"", "N=256"}},
  };
  // Each case compiles the shared head with its own main block. LibR and the library it needs are
  // prepared above.
  for (const Case& c : cases) ExpectLines(CompileAndRun(head + c.source), c);
}

// DIVZERO keeps both sides real: 7 / 2 = 3.5, 1 / 4 = 0.25, and 2.5 / 0 gives 0. W stores 5
// through the untyped X, then adds 1. T sets bit 3 of J, giving 8. U writes R and K although X and
// Y lack VAR. SIZEOF(TA) is five Words, 10, so T = 9 + 10. A negative constant after an operand
// subtracts: 10 M = 7, and I M + 1 = 12 - 3 + 1 = 10.
const Case kUntypedParametersConstantsAndArrayTypes[] = {
    {"a real infix helper keeps both sides real",
     "PROGRAM P; VAR R, S, Z : REAL; I : INTEGER; BEGIN I := 1; R := 7 DIVZERO 2; S := I DIVZERO 4;"
     " Z := 2.5 DIVZERO 0; END.",
     {"R=3.5", "S=0.25", "Z=0"}},
    {"stores into untyped parameters type them: whole, indexed, a bit; without VAR too",
     "PROGRAM P; VAR I, J, K, A2 : INTEGER; A : ARRAY[0..3] OF INTEGER; R : REAL;\n"
     "PROCEDURE W(VAR X); BEGIN X := 5; X := X + 1; END;\n"
     "PROCEDURE Q(VAR X); BEGIN X[2] := 7; END;\n"
     "PROCEDURE T(VAR X); BEGIN X.3 := TRUE; END;\n"
     "PROCEDURE U(X, Y); BEGIN X := 2.5; Y := 4; END;\n"
     "BEGIN W(I); Q(A); T(J); U(R, K); A2 := A[2]; END.",
     {"I=6", "A2=7", "J=8", "R=2.5", "K=4"}},
    {"SIZEOF of an array type; an array type as a parameter's type",
     "PROGRAM P; TYPE TA = ARRAY[1..5] OF WORD; VAR S, T, A5 : INTEGER; A : TA;\n"
     "PROCEDURE F(VAR Q : TA); BEGIN Q[5] := 9; T := Q[5] + SIZEOF(TA); END;\n"
     "BEGIN S := SIZEOF(TA); F(A); A5 := A[5]; END.",
     {"S=10", "T=19", "A5=9"}},
    {"named constants as initial values; a negative one after an operand subtracts",
     "PROGRAM P; CONST C = 12; M = -3; PI2 = 6.5; VAR I : INTEGER = C; R : REAL = PI2; J, K : INTEGER;\n"
     "BEGIN J := 10 M; K := I M + 1; END.",
     {"I=12", "R=6.5", "J=7", "K=10"}},
};
INSTANTIATE_TEST_SUITE_P(UntypedParametersConstantsAndArrayTypes, ProgramCase, ::testing::ValuesIn(kUntypedParametersConstantsAndArrayTypes));

// Constants fold left to right, so M = (3 + 4) AND 6 = 6, R = (1.5 + 2) / 4 = 0.875 and $10 + 1 =
// 17. COUNTER: C1(5) gives 501, and C1(7) reaches TOTAL 12 and HIST 2, 1202, plus 10000 as TAG is
// then 'xx'. C2 keeps its own block, so C2(1) = 101, C2(2)'s result is dropped, and C2(0) = 303
// with TAG 'xxx'. In the instances array the loop ends with I = 2, so TS[I - 1] is TS[1]: 11 + 3 =
// 14, doubled to 28.
const Case kDeclarationsObjectsAndInlineCode[] = {
    {"a source without a header; constants fold left to right",
     "CONST K = 10 DIV 3; M = K + 4 AND 6; R = 1.5 + 2 / 4; T = 'ab' + 'c'; H = $10 + 1;\n"
     "VAR I, J, N : INTEGER; X : REAL; S : STRING;\n"
     "BEGIN I := K; J := M; X := R; S := T; N := H; END.",
     {"I=3", "J=6", "X=0.875", "S=\"abc\"", "N=17"}},
    {"an ASM statement and an ASM function body see the script's names",
     "VAR I, J : INTEGER;\nFUNCTION TWICE(A : INTEGER) : INTEGER;\nASM\n  ADD EAX, EAX\nEND;\n"
     "BEGIN\n  I := 5;\n  ASM\n    MOV EAX, I\n    ADD EAX, 3\n    MOV J, EAX\n  END;\n  I := TWICE(J);\nEND.",
     {"I=16", "J=8"}},
    {"object routines keep one data block per instance",
     "VAR A, B, C : INTEGER;\nSOBJECT COUNTER(STEP : INTEGER) : INTEGER;\n"
     "VAR TOTAL : INTEGER; TAG : STRING; HIST : ARRAY[0..3] OF INTEGER;\n"
     "BEGIN TOTAL := TOTAL + STEP; HIST[1] := HIST[1] + 1; TAG := TAG + 'x';"
     " RESULT := TOTAL * 100 + HIST[1]; IF TAG = 'xx' THEN RESULT := RESULT + 10000;"
     // only the FUNCTION keyword loads RESULT at the end; EXIT always does
     " EXIT; END;\n"
     "VAR C1, C2 : COUNTER;\nBEGIN A := C1(5); A := C1(7); B := C2(1); C2(2); C := C2(0); END.",
     {"A=11202", "B=101", "C=303"}},
    {"an array of instances: each element keeps its own data, by constant and variable index",
     "VAR A, B, C, D, E, G, I : INTEGER;\nSOBJECT TALLY(STEP : INTEGER) : INTEGER;\nVAR N : INTEGER; LOG : STRING;\n"
     "BEGIN N := N + STEP; LOG := LOG + 'x'; RESULT := N; EXIT; END;\n"
     "SOBJECT HITTER; VAR HITS : BYTE; BEGIN HITS := HITS + 1; D := D + HITS; END;\n"
     "VAR TS : ARRAY[-1..1] OF TALLY; RS : ARRAY[5..6] OF HITTER;\n"
     "FUNCTION PEEK(K : INTEGER) : INTEGER; VAR S : STRING; BEGIN S := 'a'; RESULT := TS[K](0); END;\n"
     "BEGIN FOR I := -1 TO 1 DO TS[I](I + 10); A := TS[-1](1); B := 100 + TS[0](2); C := TS[I - 1](3) * 2;"
     " RS[5]; RS[6]; RS[6];"
     // the outer element's block waits while the argument calls through another
     " E := TS[1](TS[0](0)); G := PEEK(-1); END.",
     {"A=10", "B=112", "C=28", "D=4", "E=26", "G=10"}},
    {"object variables of every simple type keep their values between calls",
     "VAR OB : BYTE; OW : WORD; OL : BOOLEAN; OR2 : REAL; OS : STRING; OD : DOUBLE; OG : SINGLE; OC : CHAR;\n"
     "SOBJECT KEEP(N : INTEGER);\n"
     "VAR B : BYTE; W : WORD; L : BOOLEAN; R : REAL; S : STRING; D : DOUBLE; G : SINGLE; C : CHAR;"
     " A : ARRAY[1..3] OF REAL;\n"
     "BEGIN B := B + N; W := W + (N * 1000); L := NOT(L); R := R + 0.5; S := S + 'k'; D := D + 0.25;"
     " G := G + 1; C := 'z'; A[N] := N * 1.5;"
     " OB := B; OW := W; OL := L; OR2 := R + A[1] + A[2]; OS := S; OD := D; OG := G; OC := C; END;\n"
     "VAR K1 : KEEP;\nBEGIN K1(1); K1(2); END.",
     {"OB=3", "OW=3000", "OL=FALSE", "OR2=5.5", "OS=\"kk\"", "OD=0.5", "OG=2", "OC=\"z\""}},
    {"typecasts and dereferences read and write another type's storage",
     "VAR I, P, Q, K : INTEGER; B : BYTE; W : WORD;\n"
     "BEGIN I := 258; B := BYTE(I); K := BYTE(I) + WORD(I);\n"
     "  ASM\n    LEA EAX, I\n    MOV P, EAX\n  END;\n"
     "  P^ := 77; Q := P^ + 1; WORD(P^) := 65535; W := WORD(P^); BYTE(K) := 7; END.",
     {"B=2", "K=263", "Q=78", "W=65535", "I=65535"}},
    {"Char variables hold one character of a String",
     "VAR C, D : CHAR; S : STRING; E : BOOLEAN;\n"
     "FUNCTION NEXTC(X : CHAR) : CHAR; BEGIN RESULT := X; END;\n"
     "BEGIN C := 'Q'; S := 'hello'; D := S[2]; S := C + D; E := D = 'e'; C := NEXTC(D); END.",
     {"S=\"Qe\"", "E=TRUE", "C=\"e\""}},
    {"equivalences call their read and write routines",
     "VAR STORE : ARRAY[0..3] OF INTEGER; P, Q, K : INTEGER;\n"
     "FUNCTION GETS(N : INTEGER) : INTEGER; BEGIN RESULT := STORE[N]; END;\n"
     "PROCEDURE PUTS(N, V : INTEGER); BEGIN STORE[N] := V * 2; END;\n"
     "FUNCTION GETX : INTEGER; BEGIN RESULT := 99; END;\n"
     "PROCEDURE PUTX(V : INTEGER); BEGIN K := V + 1; END;\n"
     "EQUIVALENT CELL = READEQU GETS; WRITEEQU PUTS;\nEQUIVALENT XX = READEQU GETX; WRITEEQU PUTX;\n"
     "BEGIN CELL(2) := 21; P := CELL(2) + 1; XX := 5; Q := XX; END.",
     {"P=43", "K=6", "Q=99"}},
    // A STDCALL write routine takes its arguments on the stack, the stored value last.
    {"a store into an equivalence calls a STDCALL write routine, with arguments or without",
     "VAR J, K : INTEGER; L : BOOLEAN;\n"
     "FUNCTION GETI(X : INTEGER) : INTEGER; BEGIN RESULT := X * 2; END;\n"
     "PROCEDURE PUTI(V : INTEGER); STDCALL; BEGIN K := V + 1; END;\n"
     "PROCEDURE PUT3(X : INTEGER; B : BOOLEAN; V : INTEGER); STDCALL; BEGIN J := (X * 100) + V; L := B; END;\n"
     "EQUIVALENT EQ = READEQU GETI; WRITEEQU PUTI;\nEQUIVALENT E3 = READEQU GETI; WRITEEQU PUT3;\n"
     "BEGIN IF K = 0 THEN EQ := 5 ELSE EQ := 7; E3(4, TRUE) := EQ(3) + 1; END.",
     {"K=6", "J=407", "L=TRUE"}},
    {"types that name a simple type, an array or a record",
     "TYPE TCOUNT = INTEGER; TBYTES = ARRAY[1..4] OF BYTE; TP = RECORD X, Y : INTEGER; END; TQ = TP;\n"
     "  TR = RECORD N : TCOUNT; B : TBYTES; END;\n"
     "VAR C : TCOUNT; A : TBYTES; Q : TQ; R : TR; S : INTEGER;\n"
     "BEGIN C := 7; A[4] := 200; Q.Y := 3; R.B[2] := 9; R.N := A[4] + Q.Y + R.B[2] + C; S := SIZEOF(TR); END.",
     {"C=7", "S=8"}},
    // Whatever the keyword, a routine with a result type returns RESULT
    // at its end as at EXIT.
    {"PROCEDURE and SOBJECT with a result type return RESULT at their end as at EXIT",
     "VAR A, B, C, E : INTEGER; R, D : REAL; S : STRING; L : BOOLEAN;\n"
     "PROCEDURE F(N : INTEGER) : INTEGER; BEGIN RESULT := N; IF N > 5 THEN EXIT; RESULT := N * 10; END;\n"
     "PROCEDURE FR(N : INTEGER) : REAL; BEGIN RESULT := N / 4.0; END;\n"
     "PROCEDURE FS(N : INTEGER) : STRING; BEGIN RESULT := 'n'; END;\n"
     "PROCEDURE FL(N : INTEGER) : BOOLEAN; BEGIN RESULT := N > 3; END;\n"
     "SOBJECT OI(STEP : INTEGER) : INTEGER; BEGIN RESULT := 42 + STEP; END;\n"
     "SOBJECT OD(STEP : INTEGER) : DOUBLE; BEGIN RESULT := 2.5 * STEP; END;\n"
     "VAR X : OI; Y : OD;\n"
     "BEGIN A := F(9); B := F(2); C := X(5); R := FR(3); D := Y(3); S := FS(1); L := FL(9); E := X(1) + F(1);"
     " END.",
     {"A=9", "B=20", "C=47", "R=0.75", "D=7.5", "S=\"n\"", "L=TRUE", "E=53"}},
};
// E = TS[1](TS[0](0)) = TS[1](12) = 14 + 12 = 26. With I = 258, BYTE(I) = 2 and WORD(I) = 258 give
// K = 260, and BYTE(K) := 7 turns its low byte 4 into 7, making 263. CELL(2) := 21 calls PUTS(2,
// 21), storing 42, so P = 43. E3(4, TRUE) := EQ(3) + 1 calls PUT3(4, TRUE, 7), so J = 407.
// SIZEOF(TR) is 4 + 4 bytes, and E = X(1) + F(1) = 43 + 10.
INSTANTIATE_TEST_SUITE_P(DeclarationsObjectsAndInlineCode, ProgramCase, ::testing::ValuesIn(kDeclarationsObjectsAndInlineCode));

// A VAR String parameter given a literal or a constant writes a copy made
// for that call: the constant keeps its text, and no write reaches the data
// beside it or the routine slots.
const Case kLiteralsGivenToVarParameters[] = {
    {"a literal and a constant keep their text when 255 characters are written through them",
     "PROGRAM P; CONST C = 'cd'; VAR LONG, T, U, V : STRING; I : INTEGER;\n"
     "PROCEDURE SETS(VAR X : STRING); BEGIN X := LONG; END;\n"
     "FUNCTION TWICE(N : INTEGER) : INTEGER; BEGIN RESULT := N * 2; END;\n"
     "BEGIN LONG := ''; FOR I := 1 TO 255 DO LONG := LONG + 'A';\n"
     "  SETS('ab'); SETS(C); T := 'ab'; U := C; V := 'ef'; I := TWICE(21); END.",
     {"T=\"ab\"", "U=\"cd\"", "V=\"ef\"", "I=42"}},
    {"each call starts from the literal's text",
     "PROGRAM P; VAR G, H : STRING; I : INTEGER;\n"
     "PROCEDURE APP(VAR X : STRING); BEGIN X := X + 'y'; G := G + X; END;\n"
     "BEGIN G := ''; FOR I := 1 TO 2 DO APP('x'); H := 'x'; END.",
     {"G=\"xyxy\"", "H=\"x\""}},
    {"built-ins write a copy and read the text",
     "PROGRAM P; CONST C = 'abc'; VAR E, L, M : INTEGER; T, U, W : STRING;\n"
     "BEGIN INSERT('0123456789', 'ab', 2); FILETEXTOPEN(E, '%EMPTY%'); READLN(E, 'xy'); FILETEXTCLOSE(E);\n"
     "  DELETE(C, 1, 2);\n"
     "  T := 'ab'; U := 'xy'; W := C; L := LENGTH('abcd'); M := LENGTH(C); END.",
     {"T=\"ab\"", "U=\"xy\"", "W=\"abc\"", "L=4", "M=3"}},
};
// LONG is 255 characters, the most a String holds, so each write through the VAR parameter fills a
// whole String. T, U and V then read their literals and constant unchanged, and I = 42 shows TWICE
// is still reached. APP gets 'x' afresh on each call, so G gains 'xy' twice. The built-ins write
// into copies too, and LENGTH reads the constant's 3.
INSTANTIATE_TEST_SUITE_P(LiteralsGivenToVarParameters, ProgramCase, ::testing::ValuesIn(kLiteralsGivenToVarParameters));

// An open list as a routine's last parameter: its address and highest index,
// read here through ADDR, passed in registers or on the stack, handed on whole.
const Case kOpenListParameters[] = {
    {"a routine receives the list and hands it on",
     "PROGRAM P; VAR A1, A2, A3, A4, A5, I : INTEGER; S : STRING;\n"
     "FUNCTION HIGHEST(L : OPENPARAMS) : INTEGER; VAR A : INTEGER; BEGIN A := ADDR(L) + 4; RESULT := A^; END;\n"
     "FUNCTION FIRST(L : OPENPARAMS) : INTEGER; VAR A, B : INTEGER; BEGIN A := ADDR(L); B := A^; RESULT := B^; END;\n"
     "FUNCTION PICK(X, Y, Z : INTEGER; L : OPENPARAMS) : INTEGER;\n"
     "  BEGIN RESULT := X + Y + Z + (10 * FIRST(L)) + (100 * HIGHEST(L)); END;\n"
     "FUNCTION TAG(L : OPENPARAMS) : STRING; BEGIN RESULT := 'n' + INTTOSTR(HIGHEST(L)); END;\n"
     "BEGIN A1 := HIGHEST(7, 8, 9); A2 := FIRST(7, 8, 9); A3 := HIGHEST(); A4 := PICK(1, 2, 3, 5, 6);\n"
     "  I := 42; A5 := FIRST(I, 'x', 2.5); S := TAG(1, 2); END.",
     {"A1=2", "A2=7", "A3=-1", "A4=156", "A5=42", "S=\"n1\""}},
};
// HIGHEST(7, 8, 9) = 2, the highest index of three items, and an empty list gives -1. FIRST reads
// the list's address stored at ADDR(L), then the item there: 7, or 42 for I. PICK's three fixed
// parameters come before the list: 1 + 2 + 3 + 10 * 5 + 100 * 1 = 156, so FIRST and HIGHEST see
// the list it hands on.
INSTANTIATE_TEST_SUITE_P(OpenListParameters, ProgramCase, ::testing::ValuesIn(kOpenListParameters));

// Each source is refused with the same text. The faults are a procedure given for a VAR Integer,
// an open list that is not the last parameter, two open lists and a VAR open list. The last two
// are an open list in a STDCALL routine and a list handed on with one more argument.
const ErrorCase kParameterErrors[] = {
    {"PROGRAM P; PROCEDURE SETI(VAR X : INTEGER); BEGIN X := 1; END; PROCEDURE Q; BEGIN END;"
     " BEGIN SETI(Q); END.",
     "Type de Variable Invalide"},
    {"PROGRAM P; PROCEDURE Q(L : OPENPARAMS; N : INTEGER); BEGIN END; BEGIN END.", "Type de Variable Invalide"},
    {"PROGRAM P; PROCEDURE Q(L, M : OPENPARAMS); BEGIN END; BEGIN END.", "Type de Variable Invalide"},
    {"PROGRAM P; PROCEDURE Q(VAR L : OPENPARAMS); BEGIN END; BEGIN END.", "Type de Variable Invalide"},
    {"PROGRAM P; PROCEDURE Q(L : OPENPARAMS); STDCALL; BEGIN END; BEGIN END.", "Type de Variable Invalide"},
    {"PROGRAM P; PROCEDURE H(L : OPENPARAMS); BEGIN END; PROCEDURE Q(L : OPENPARAMS); BEGIN H(L, 1); END;"
     " BEGIN END.",
     "Type de Variable Invalide"},
};
INSTANTIATE_TEST_SUITE_P(ParameterErrors, CompileError, ::testing::ValuesIn(kParameterErrors));

// A variable's initial value is a literal or a constant of its kind, stored
// as a store of it at run time would store it.
const Case kInitialValues[] = {
    {"initial values rounded, held and cut as a store would",
     "PROGRAM P; CONST KC = 7; RC = 2.5; SC = 'sc';\n"
     "VAR J1 : INTEGER = 3.7; J2 : INTEGER = 2.5; J3 : INTEGER = 5000000000.0; J4 : INTEGER = -3.5;"
     " B1 : BYTE = 300; B2 : BYTE = 300.0; B3 : BYTE = -3.5; B4 : BYTE = 254.6; W1 : WORD = 70000.6;"
     " W2 : WORD = 70000; K1 : INTEGER = RC; K2 : INTEGER = $FF; K3 : INTEGER = KC;\n"
     "  R1 : REAL = $10; R2 : REAL = KC; D1 : DOUBLE = 7; G1 : SINGLE = RC; L1 : BOOLEAN = TRUE;"
     " L2 : BOOLEAN = FALSE; T1 : STRING = 'hi'; T2 : STRING = SC; H1 : CHAR = 'x'; H2 : CHAR = 'yz';\n"
     "  S1, S2, S3 : INTEGER; S4 : BYTE;\n"
     "BEGIN S1 := 3.7; S2 := 2.5; S3 := -3.5; S4 := 254.6; END.",
     {"J1=4", "J2=2", "J3=2147483647", "J4=-4", "B1=44", "B2=255", "B3=0", "B4=255", "W1=65535", "W2=4464",
      "K1=2", "K2=255", "K3=7", "R1=16", "R2=7", "D1=7", "G1=2.5", "L1=TRUE", "L2=FALSE", "T1=\"hi\"",
      "T2=\"sc\"", "H1=\"x\"", "H2=\"y\"", "S1=4", "S2=2", "S3=-4", "S4=255"}},
};
INSTANTIATE_TEST_SUITE_P(InitialValues, ProgramCase, ::testing::ValuesIn(kInitialValues));

// Each initial value differs in kind from its variable. The last one names a variable, not a
// constant, and is refused with the same text.
const ErrorCase kInitialValueErrors[] = {
    {"PROGRAM P; VAR C : INTEGER = 'abc'; BEGIN END.", "Types Diff\xE9rents"},
    {"PROGRAM P; VAR B : BYTE = TRUE; BEGIN END.", "Types Diff\xE9rents"},
    {"PROGRAM P; VAR R : REAL = 'x'; BEGIN END.", "Types Diff\xE9rents"},
    {"PROGRAM P; VAR L : BOOLEAN = 1; BEGIN END.", "Types Diff\xE9rents"},
    {"PROGRAM P; VAR T : STRING = 5; BEGIN END.", "Types Diff\xE9rents"},
    {"PROGRAM P; VAR H : CHAR = 65; BEGIN END.", "Types Diff\xE9rents"},
    {"PROGRAM P; VAR A : ARRAY[1..2] OF INTEGER = 5; BEGIN END.", "Types Diff\xE9rents"},
    {"PROGRAM P; VAR X : INTEGER; K : INTEGER = X; BEGIN END.", "Types Diff\xE9rents"},
};
INSTANTIATE_TEST_SUITE_P(InitialValueErrors, CompileError, ::testing::ValuesIn(kInitialValueErrors));

// Two used units that declare a type of one name: the second is refused,
// never read with the first one's layout. A type reached through one
// shared unit is no clash.
TEST_F(ScriptPrograms, ATypeNameComesFromOneUsedUnitOnly) {
  // UA and UB declare TR with their fields in opposite orders; UC and UD declare TC as a Word and
  // as an Integer. UX and UY both reach TP through UT, so using both is allowed. QX.Y = 5, QY.Y =
  // 6, PT.X = 6 and SIZEOF(TP) = 8 give I = 14.
  const struct {
    const char* name;
    const char* source;
  } units[] = {
      {"UA", "UNIT UA; INTERFACE TYPE TR = RECORD S : STRING; K : INTEGER; END; VAR RA : TR; IMPLEMENTATION END."},
      {"UB", "UNIT UB; INTERFACE TYPE TR = RECORD K : INTEGER; S : STRING; END; VAR RB : TR; IMPLEMENTATION END."},
      {"UC", "UNIT UC; INTERFACE TYPE TC = WORD; IMPLEMENTATION END."},
      {"UD", "UNIT UD; INTERFACE TYPE TC = INTEGER; IMPLEMENTATION END."},
      {"UT", "UNIT UT; INTERFACE TYPE TP = RECORD X, Y : INTEGER; END; VAR PT : TP; IMPLEMENTATION END."},
      {"UX", "UNIT UX; USES UT; INTERFACE VAR QX : TP; IMPLEMENTATION END."},
      {"UY", "UNIT UY; USES UT; INTERFACE VAR QY : TP; IMPLEMENTATION END."},
  };
  // Every unit must compile without output before the programs that use them.
  for (const auto& u : units) ASSERT_EQ(Compile(u.source, std::string(u.name) + ".pas").out, "") << u.name;
  for (const auto& [uses, type] : {std::pair{"UA, UB", "TR"}, std::pair{"UC, UD", "TC"}}) {
    ToolRun r = Compile(std::string("PROGRAM P; USES ") + uses + "; BEGIN END.");
    EXPECT_EQ(r.status, 1) << uses;
    // The text is sought after ': ', so the clashing type's name must come right after the place.
    EXPECT_NE(r.out.find(std::string(": ") + type + " Structure Already Exist"), std::string::npos) << r.out;
  }
  Case shared{"one type through two units", "PROGRAM P; USES UX, UY; VAR I : INTEGER;"
              " BEGIN QX.Y := 5; QY.Y := QX.Y + 1; PT.X := QY.Y; I := PT.X + SIZEOF(TP); END.", {"I=14"}};
  ExpectLines(CompileAndRun(shared.source), shared);
}

// UA.X = 1, UB.X + 10 = 12, UA.TAG(1) = 101 and UB.TAG(UA.X) = 201. Together they show each
// qualified name reaching its own unit, although both units declare X and TAG.
TEST_F(ScriptPrograms, QualifiedNamesReachTheirOwnUnit) {
  ASSERT_EQ(Compile("UNIT UA; INTERFACE VAR X : INTEGER = 1; FUNCTION TAG(N : INTEGER) : INTEGER;"
                    " IMPLEMENTATION FUNCTION TAG(N : INTEGER) : INTEGER; BEGIN RESULT := N + 100; END; END.",
                    "UA.pas")
                .status,
            0);
  ASSERT_EQ(Compile("UNIT UB; INTERFACE VAR X : INTEGER = 2; FUNCTION TAG(N : INTEGER) : INTEGER;"
                    " IMPLEMENTATION FUNCTION TAG(N : INTEGER) : INTEGER; BEGIN RESULT := N + 200; END; END.",
                    "UB.pas")
                .status,
            0);
  Case c{"UNIT.NAME picks the unit's variable and routine",
         "PROGRAM P; USES UA, UB; VAR I, J, K, L : INTEGER;"
         " BEGIN I := UA.X; J := UB.X + 10; K := UA.TAG(1); L := UB.TAG(UA.X); UB.X := 5; END.",
         {"I=1", "J=12", "K=101", "L=201"}};
  ExpectLines(CompileAndRun(c.source), c);
}

// A routine whose slot a program rewrites (with the addresses ADDR gives)
// is reached through the slot by every call: the unit's own calls of its
// routine, and a unit's calls of a routine it exports, which a program
// using the unit rewrites.
TEST_F(ScriptPrograms, ARoutineWhoseSlotIsRewrittenIsReachedThroughIt) {
  // H returns F * 10. PF^ := PG^ copies G's slot over F's, after which both H and a direct call of
  // F reach G, so R2 = 20 and R3 = 2. In the unit case H is compiled inside UA and still follows
  // the rewritten slot: 3 * 10 = 30.
  Case own{"the program's own routine",
           "PROGRAM P; VAR R1, R2, R3, PF, PG : INTEGER;"
           " FUNCTION F : INTEGER; BEGIN RESULT := 1; END; FUNCTION G : INTEGER; BEGIN RESULT := 2; END;"
           " FUNCTION H : INTEGER; BEGIN RESULT := F * 10; END;"
           " BEGIN R1 := H; PF := ADDR(F); PG := ADDR(G); PF^ := PG^; R2 := H; R3 := F; END.",
           {"R1=10", "R2=20", "R3=2"}};
  ExpectLines(CompileAndRun(own.source), own);
  ASSERT_EQ(Compile("UNIT UA; INTERFACE FUNCTION F : INTEGER; FUNCTION H : INTEGER;"
                    " IMPLEMENTATION FUNCTION F : INTEGER; BEGIN RESULT := 1; END;"
                    " FUNCTION H : INTEGER; BEGIN RESULT := F * 10; END; END.",
                    "UA.pas")
                .status,
            0);
  Case used{"a used unit's exported routine",
            "PROGRAM P; USES UA; VAR R1, R2, PF, PG : INTEGER; FUNCTION G : INTEGER; BEGIN RESULT := 3; END;"
            " BEGIN R1 := H; PF := ADDR(F); PG := ADDR(G); PF^ := PG^; R2 := H; END.",
            {"R1=10", "R2=30"}};
  ExpectLines(CompileAndRun(used.source), used);
}

// The MVarglob unit must exist first, because the script uses it. The script itself is only
// compiled, under the name PCKOVDP.Pas; nothing runs.
TEST_F(ScriptPrograms, GeneratedExchangeScriptShapeCompiles) {
  // The configurator's exchange script: no header, USES MVarglob, interface
  // and implementation in a program, STDCALL library routines with untyped
  // VAR parameters, an array of records filled field by field.
  ASSERT_EQ(Compile("Unit MVarglob; Interface Var ApSlaves : Array [0..127] Of Boolean;"
                    " ApDiag : Array [0..127] Of Byte; MotA, MotB : Integer; CmdX : Boolean; Implementation End.",
                    "MVarglob.pas")
                .status,
            0);
  std::ifstream in(std::string(KOV_TEST_DATA) + "/exchange_script.pas", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ToolRun r = Compile(text.str(), "PCKOVDP.Pas");
  EXPECT_EQ(r.status, 0) << r.out;
  // access with F_OK returns 0 when the file exists.
  EXPECT_EQ(access((dir_ + "/PCKOVDP.QPU").c_str(), F_OK), 0);
}

// An x87 fault stops the statement that made it, where the unit traps and
// under the emulator alike (where it does not): qrun ends with the fault's
// text, the statements after it do not run, and no variable that was only
// read changes. Q is 1e4800, far beyond a Double; Q * Q beyond a Real.
TEST_F(ScriptPrograms, RealFaultsStopTheirStatementAndChangeNoVariableOnlyRead) {
  // Q stays within the Real range, whose largest normal is about 1.19e4932, but Q * Q does not.
  // qrun ends with status 2 and the fault's text and still prints the variables, which the checks
  // below read.
  struct FaultCase {
    const char* statements;  // STEP is 1 before them and 2 after
    const char* text;
    std::vector<const char*> expected;  // beyond A and B kept and STEP=1
  };
  const char* overflow = "Floating point overflow";
  const char* invalid = "Invalid floating point operation";
  const std::vector<const char*> kept = {"Q=1e+4800", "X=0", "K=0", "Y=0"};
  const FaultCase cases[] = {
      {"X := Q * Q", overflow, kept},
      {"IF (Q * Q) > A THEN STEP := 3", overflow, kept},
      {"X := F(Q * Q)", overflow, kept},
      {"K := Q * Q", overflow, kept},
      {"X := (Q * Q) / 2", overflow, kept},
      {"X := SQRT(Q * Q)", overflow, kept},
      {"T := FLOATTOSTR(Q * Q)", overflow, kept},
      {"D := Q", overflow, {"Q=1e+4800", "X=0"}},
      {"S := Q", overflow, {"Q=1e+4800", "X=0"}},
      {"K := TRUNC(Q)", invalid, kept},
      // In the middle of an expression, of globals and of a routine's locals.
      {"X := A + Q * Q - B", overflow, kept},
      {"X := (A * (Q * Q)) + B", overflow, kept},
      {"X := G(Q) + A", overflow, kept},
      // A divisor, a Double joining a bracket from memory, and a condition
      // whose right side is computed whatever its left side gave.
      {"X := A / (Q * Q)", overflow, kept},
      {"D := D - (Q * Q)", overflow, kept},
      {"IF (STEP < 5) OR ((Q * Q) > A) THEN STEP := 3", overflow, kept},
      {"WHILE (STEP < 5) AND ((Q * Q) > A) DO STEP := 3", overflow, kept},
      // While a loop builds the value: the last value that fit stays.
      {"Q := 1.0; FOR I := 1 TO 500 DO Q := Q * 10000000000.0", overflow, {"Q=1e+4930", "I=494", "Y=0"}},
      // A loop's Single and Double stores: the statement before the faulty
      // one done, the faulty one writing nothing.
      {"FOR I := 1 TO 3 DO D := Q", overflow, {"Q=1e+4800", "X=0", "I=1", "Y=0"}},
      {"FOR I := 1 TO 3 DO S := S + (Q * Q)", overflow, {"Q=1e+4800", "X=0", "I=1", "Y=0"}},
      {"FOR I := 1 TO 3 DO BEGIN X := X + 0.5; S := Q; END", overflow, {"Q=1e+4800", "X=0.5", "I=1", "Y=0"}},
      {"H(S, Q)", overflow, kept},  // a VAR parameter, stored through its address
  };
  for (const FaultCase& c : cases) {
    ToolRun r = CompileAndRun(std::string("PROGRAM P; VAR A, B, Q, X, Y : REAL; I, K, STEP : INTEGER;"
                                          " S : SINGLE; D : DOUBLE; T : STRING;\n"
                                          "FUNCTION F(V : REAL) : REAL; BEGIN RESULT := V; END;\n"
                                          "FUNCTION G(V : REAL) : REAL; VAR L : REAL; BEGIN L := V; RESULT := L * V + V;"
                                          " END;\n"
                                          "PROCEDURE H(VAR V : SINGLE; W : REAL); VAR J : INTEGER;"
                                          " BEGIN FOR J := 1 TO 3 DO V := V + W; END;\n"
                                          "BEGIN A := 7.5; B := 9.25; Q := 1.0;"
                                          " FOR I := 1 TO 480 DO Q := Q * 10000000000.0; STEP := 1;\n  ") +
                              c.statements + ";\n  STEP := 2; Y := A + B; END.\n");
    EXPECT_EQ(r.status, 2) << c.statements << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("run-time error: ") + c.text), std::string::npos) << c.statements << "\n"
                                                                                       << r.out;
    // A Single or Double that cannot hold the value keeps its own.
    std::vector<const char*> lines = {"A=7.5", "B=9.25", "STEP=1", "S=0", "D=0"};
    lines.insert(lines.end(), c.expected.begin(), c.expected.end());
    for (const char* line : lines)
      EXPECT_NE(("\n" + r.out).find(std::string("\n") + line + "\n"), std::string::npos)
          << c.statements << ": missing " << line << " in\n" << r.out;
  }
}

// A Real is read as it is when its bit pattern is a zero, a denormal, a
// normal number, an infinity or a quiet NaN; a pattern the x87 would fault
// on reads as 0 and is set to 0 where it lies.
TEST_F(ScriptPrograms, RealPatternsTheX87FaultsOnReadAsZero) {
  // Each case writes a 10-byte Real through the record's fields and reads it as REAL(P) * 1. It
  // then reads HI and EX back, so a zeroed pattern shows as H = 0 and E = 0, while the others keep
  // their fields.
  const struct {
    const char *what, *lo, *hi, *ex;  // the record's fields: significand halves, sign and exponent
    const char* read;                 // the Real read
    bool zeroed;
  } cases[] = {
      {"normal", "0", "$C0000000", "$3FFF", "1.5", false},
      {"zero", "0", "0", "0", "0", false},
      {"negative zero", "0", "0", "$8000", "-0", false},
      {"denormal", "1", "0", "0", "3.645199532e-4951", false},
      {"pseudo-denormal", "0", "$80000000", "0", "3.362103143e-4932", false},
      {"smallest normal", "0", "$80000000", "1", "3.362103143e-4932", false},
      {"largest normal", "-1", "$FFFFFFFF", "$7FFE", "1.189731495e+4932", false},
      {"negative infinity", "0", "$80000000", "$FFFF", "-inf", false},
      {"quiet NaN", "0", "$C0000000", "$7FFF", "nan", false},
      {"unnormal", "0", "$40000000", "$3FFF", "0", true},
      {"pseudo-infinity", "0", "0", "$7FFF", "0", true},
      {"pseudo-NaN", "5", "0", "$FFFF", "0", true},
      {"signalling NaN", "1", "$80000000", "$7FFF", "0", true},
  };
  const size_t n = std::size(cases);
  // All cases go into one program, with variables P0, X0, H0, E0 and so on and one line of stores
  // per case.
  std::string vars, body;
  for (size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    vars += " P" + k + " : T; X" + k + " : REAL; H" + k + ", E" + k + " : INTEGER;";
    body += "P" + k + ".LO := " + cases[i].lo + "; P" + k + ".HI := " + cases[i].hi + "; P" + k + ".EX := " +
            cases[i].ex + "; X" + k + " := REAL(P" + k + ") * 1; H" + k + " := P" + k + ".HI; E" + k + " := P" +
            k + ".EX;\n";
  }
  ToolRun r = CompileAndRun("PROGRAM P; TYPE T = RECORD LO, HI : INTEGER; EX : WORD; END;\nVAR" + vars +
                            "\nBEGIN\n" + body + "END.\n");
  ASSERT_EQ(r.status, 0) << r.out;
  for (size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    const auto& c = cases[i];
    // Turns a field's text into the Integer qrun would print. '$' marks hexadecimal, and the cast
    // to int32_t wraps, so $C0000000 = 3221225472 prints as -1073741824. '-1', which stoul wraps
    // to the largest unsigned long, comes back to -1.
    auto number = [](const char* text) {
      return std::to_string(static_cast<int32_t>(std::stoul(text[0] == '$' ? text + 1 : text, nullptr,
                                                              text[0] == '$' ? 16 : 10)));
    };
    const std::string lines[] = {"X" + k + "=" + c.read, "H" + k + "=" + (c.zeroed ? "0" : number(c.hi)),
                                 "E" + k + "=" + (c.zeroed ? "0" : number(c.ex))};
    for (const std::string& line : lines)
      EXPECT_NE(("\n" + r.out).find("\n" + line + "\n"), std::string::npos) << c.what << ": missing " << line;
  }
}

// MOD by zero and the square root of a negative number stop their statement
// with the run time's error; the target keeps its value.
TEST_F(ScriptPrograms, ModByZeroAndSqrtOfANegativeStopTheirStatement) {
  // Each statement faults the first time it runs. The cases are K MOD a zero constant, variable,
  // Byte or computed zero, and SQRT of -4 or of the negative Q or K. N and R must keep 7 and 2.5,
  // and STEP must stay 1.
  struct FaultCase {
    const char* statement;
    const char* text;
  };
  const char* zero = "Division by zero";
  const char* invalid = "Invalid floating point operation";
  const FaultCase cases[] = {
      {"N := K MOD 0", zero},         {"N := K MOD Z", zero},       {"N := K MOD B", zero},
      {"N := K MOD (Z * 3)", zero},   {"N := K MOD Z + 0", zero},   {"N := 1 + (K MOD Z)", zero},
      {"R := SQRT(-4)", invalid},     {"R := SQRT(Q)", invalid},    {"N := SQRT(K)", invalid},
      {"R := 1 + SQRT(Q)", invalid},  {"IF SQRT(Q) > 0 THEN N := 1", invalid},
  };
  for (const FaultCase& c : cases) {
    ToolRun r = CompileAndRun(std::string("PROGRAM P; VAR N, K, Z, STEP : INTEGER; B : BYTE; R, Q : REAL;\n"
                                          "BEGIN N := 7; K := -5; Z := 0; B := 0; R := 2.5; Q := -4; STEP := 1;\n  ") +
                              c.statement + ";\n  STEP := 2; END.\n");
    EXPECT_EQ(r.status, 2) << c.statement << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("run-time error: ") + c.text), std::string::npos) << c.statement << "\n"
                                                                                       << r.out;
    for (const char* line : {"N=7", "R=2.5", "STEP=1"})
      EXPECT_NE(("\n" + r.out).find(std::string("\n") + line + "\n"), std::string::npos)
          << c.statement << ": missing " << line << " in\n" << r.out;
  }
}

// A write through an untyped parameter stays inside the argument it was
// handed, whatever it writes (a value, an element, a bit, a String, a
// character) and however the parameter is handed on (to an untyped or a
// typed parameter, as a FOR variable): beyond it, the unit's run-time error,
// and the variables beside the argument keep their values.
TEST_F(ScriptPrograms, AWriteThroughAnUntypedParameterStaysInsideItsArgument) {
  // P's body is spliced between head and tail, and P is called with a Byte or an Integer. Each
  // body writes beyond its argument: a String into a Byte, a 10-byte Real into an Integer, or an
  // element or bit past the end. Other bodies hand the parameter to something that does so. N, K
  // and S lie beside the argument and must keep their values.
  const char* head =
      "PROGRAM P; VAR B : BYTE; I, N, K : INTEGER; S : STRING; STEP : INTEGER;\n"
      "PROCEDURE Q(VAR X : INTEGER); BEGIN X := 5; END;\n"
      "PROCEDURE R(VAR Y); BEGIN Y := 1.5; END;\n"
      "PROCEDURE T(VAR Y); BEGIN Y := 9; END;\n"
      "PROCEDURE P(VAR A); BEGIN ";
  const char* tail = " END;\nBEGIN N := 100000; I := 1; K := 2; S := 'abc'; B := 7; STEP := 1; P(";
  const struct {
    const char* body;
    const char* argument;
  } beyond[] = {
      {"A := 'hello world';", "B"},       {"A := 1.5;", "I"},
      {"A[N] := 99;", "I"},               {"A[1] := 99;", "I"},
      {"A := 7; A := A + 1;", "B"},       {"A := 'x'; A := A + 'yzw';", "I"},
      {"A := 2.5; A := A * 2;", "I"},     {"A.9 := TRUE;", "B"},
      {"A := ''; A[3] := 'x';", "I"},     {"R(A);", "I"},
      {"A[0] := 1; T(A[1]);", "I"},       {"A := 0; Q(A);", "B"},
      {"A := 0; FOR A := 1 TO 2 DO K := K;", "B"},
  };
  for (const auto& c : beyond) {
    // Status 2 and the run-time text are required, and STEP = 1 shows the statement after the call
    // never ran.
    ToolRun r = CompileAndRun(std::string(head) + c.body + tail + c.argument + "); STEP := 2; END.\n");
    EXPECT_EQ(r.status, 2) << c.body << "\n" << r.out;
    EXPECT_NE(r.out.find("run-time error: Ecriture hors de la variable"), std::string::npos) << c.body << "\n" << r.out;
    for (const char* line : {"N=100000", "K=2", "S=\"abc\"", "STEP=1"})
      EXPECT_NE(("\n" + r.out).find(std::string("\n") + line + "\n"), std::string::npos)
          << c.body << ": missing " << line << " in\n" << r.out;
  }
  // Within the argument, every form writes as before.
  ToolRun r = CompileAndRun(
      "PROGRAM P; TYPE TR = RECORD X : INTEGER; Y : REAL; END;\n"
      "VAR I, J, K, N : INTEGER; S, T : STRING; R : REAL; A : ARRAY[0..9] OF INTEGER; Q : TR; B, BE : BYTE;"
      " W : WORD; BA : ARRAY[1..20] OF BYTE; A9, QX : INTEGER; QY : REAL;\n"
      "PROCEDURE SETI(VAR P); BEGIN P := 42; END;\n"
      "PROCEDURE SETS(VAR P); BEGIN P := 'hello'; P := P + ' you'; END;\n"
      "PROCEDURE SETR(VAR P); BEGIN P := 2.5; END;\n"
      "PROCEDURE FILLA(VAR P; N : INTEGER); VAR K : INTEGER; BEGIN FOR K := 0 TO N DO P[K] := K * 3; END;\n"
      "PROCEDURE PASS(VAR P); BEGIN SETI(P); END;\n"
      "PROCEDURE PASS3(X : INTEGER; Y : INTEGER; VAR Z; VAR P); BEGIN SETI(P); Z := 7; END;\n"
      "PROCEDURE BITS(VAR P); BEGIN P.5 := TRUE; P.15 := TRUE; END;\n"
      "PROCEDURE CH(VAR P); BEGIN P := 'abcdef'; P[2] := 'X'; END;\n"
      "BEGIN SETI(I); SETS(S); SETR(R); FILLA(A, 9); PASS(J); SETI(Q.X); SETR(Q.Y); SETI(A[9]);"
      " PASS3(1, 2, K, N); BITS(W); CH(T); SETS(BA); B := BA[1]; BE := BA[10]; A9 := A[9]; QX := Q.X;"
      " QY := Q.Y; END.\n");
  // BA receives a String: its length byte 9 lands in BA[1], and 'hello you' fills BA[2] to BA[10],
  // ending in 'u', 117. W gets bits 5 and 15, 32 + 32768 = 32800. PASS3 stores 7 into K through Z
  // and 42 into N through SETI.
  const Case fine{"within the argument", "", {"I=42", "J=42", "K=7", "N=42", "S=\"hello you\"", "T=\"aXcdef\"", "R=2.5",
                                              "B=9", "BE=117", "W=32800", "A9=42", "QX=42", "QY=2.5"}};
  ExpectLines(r, fine);
}

// Brackets, arguments, indexes, blocks and IF or loop bodies nest by the
// compiler's recursion: beyond 1000 levels the compile stops at the place it
// went too deep, never with the compiler's stack.
TEST_F(ScriptPrograms, NestingBeyondTheLimitIsACompileErrorAtItsPlace) {
  // Builds text repeated n times.
  auto repeat = [](const std::string& text, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += text;
    return s;
  };
  const std::string head = "PROGRAM P; VAR I : INTEGER; A : ARRAY[0..3] OF INTEGER;\n"
                           "FUNCTION F(V : INTEGER) : INTEGER; BEGIN RESULT := V; END;\nBEGIN\n";
  const struct {
    const char* what;
    std::string statement;  // on line 4
    int column;             // of the error
  } deep[] = {
      {"30000 brackets", "I := " + repeat("(", 30000) + "1" + repeat(")", 30000) + ";", 1006},
      {"10000 brackets", "I := " + repeat("(", 10000) + "1" + repeat(")", 10000) + ";", 1006},
      {"right operands", "I := 1" + repeat(" + (1", 5000) + repeat(")", 5000) + ";", 5002},
      {"calls", "I := " + repeat("F(", 5000) + "1" + repeat(")", 5000) + ";", 2005},
      {"indexes", "I := " + repeat("A[", 5000) + "0" + repeat("]", 5000) + ";", 2005},
      {"blocks", repeat("BEGIN ", 5000) + "I := 1; " + repeat("END; ", 5000), 6006},
      {"IF bodies", repeat("IF TRUE THEN ", 5000) + "I := 1;", 12995},
  };
  for (const auto& c : deep) {
    // Only the first 300 characters of the output go into a failure message, keeping it short.
    ToolRun r = Compile(head + c.statement + "\nEND.\n");
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out.substr(0, 300);
    // The column must match exactly, so qpc has to stop at the first level past the limit rather
    // than somewhere later.
    EXPECT_NE(r.out.find("P.pas:4:" + std::to_string(c.column) + ": Imbrication trop profonde (1000 niveaux au plus)"),
              std::string::npos)
        << c.what << "\n" << r.out.substr(0, 300);
  }
  // Up to the limit the program compiles and runs: the statement is one
  // level, its expression another, each bracket one more.
  ExpectLines(CompileAndRun(head + "I := " + repeat("(", 998) + "7" + repeat(")", 998) + "; A[0] := " +
                            repeat("F(", 998) + "9" + repeat(")", 998) + ";\nEND.\n"),
              {"998 levels", "", {"I=7"}});
}

// GETMEM's blocks go back once, through FREEMEM: a second time, or an
// address it never gave, is the unit's run-time error. qrun reports it and
// ends as it does for any other.
TEST_F(ScriptPrograms, FreeMemOfABlockNotHandedOutIsARunTimeError) {
  // Two misuses: freeing one GETMEM block twice, and freeing the address of a variable. Each must
  // end with status 2 and the FREEMEM text, with DONE still 0 because the statement after never
  // ran.
  for (const char* statements : {"GETMEM(P, 100); FREEMEM(P); FREEMEM(P)", "P := ADDR(X); FREEMEM(P)"}) {
    ToolRun r = CompileAndRun(std::string("PROGRAM P; VAR P, X, DONE : INTEGER;\nBEGIN X := 3; ") + statements +
                              "; DONE := 1; END.\n");
    EXPECT_EQ(r.status, 2) << statements << "\n" << r.out;
    EXPECT_NE(r.out.find("qrun: run-time error: FREEMEM: Invalid pointer operation"), std::string::npos)
        << statements << "\n" << r.out;
    EXPECT_NE(r.out.find("DONE=0"), std::string::npos) << statements << "\n" << r.out;
  }
}

// A full disk: the last lines WRITELN kept in the buffer reach it only when
// FILETEXTCLOSE writes them out, and its refusal is the same I/O error. The
// disk is a 44 KiB tmpfs in a mount namespace of the test's own, where the
// machine lets the test make one.
TEST_F(ScriptPrograms, AFullDiskRefusingTheCloseIsAnInputOutputError) {
  // The disk's 45056 bytes are 44 * 1024, less than the lines written. The file holds all the disk
  // takes, and the rest, still in WRITELN's buffer, is refused at FILETEXTCLOSE.
  const std::string disk = dir_ + "/disk";
  ASSERT_EQ(Command("mkdir '" + disk + "'").status, 0);
  // 510 lines of 87 characters and CR LF: 45,390 bytes.
  ASSERT_EQ(Compile("PROGRAM P; VAR H, I, DONE : INTEGER; S : STRING;\nBEGIN S := '" + std::string(87, 'x') +
                    "'; FILETEXTAPPEND(H, '" + disk + "/out.txt'); FOR I := 1 TO 510 DO WRITELN(H, S);"
                    " FILETEXTCLOSE(H); DONE := 1; END.\n")
                .out,
            "");
  // unshare -m gives the shell its own mount namespace, and making / recursively private keeps the
  // tmpfs from appearing outside it. A failed mount exits 77, which the test turns into a skip.
  // Otherwise qrun's status and the file's size are echoed into the same output.
  ToolRun r = Command("unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size=44k tmpfs \"" + disk +
                      "\" || exit 77; \"" + std::string(KOV_BINARY_DIR) + "/bin/qrun\" \"" + dir_ +
                      "/P.QPU\"; echo status=$?; echo size=$(stat -c %s \"" + disk + "/out.txt\")' 2>&1");
  if (r.status == 77) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.out;
  EXPECT_NE(r.out.find("qrun: run-time error: FILETEXTCLOSE: I/O error 101"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("status=2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DONE=0"), std::string::npos) << r.out;
  // I = 511 is the FOR's limit plus one, so every pass finished before the close failed.
  EXPECT_NE(r.out.find("I=511"), std::string::npos) << "every WRITELN ran\n" << r.out;
  EXPECT_NE(r.out.find("size=45056"), std::string::npos) << r.out;
}

// A successful compile leaves P.QPU. A second compile of the same name with a syntax error must
// remove that file, so qrun cannot run the old unit.
TEST_F(ScriptPrograms, FailedCompileRemovesStaleUnit) {
  ASSERT_EQ(Compile("PROGRAM P; VAR I : INTEGER; BEGIN I := 1; END.").status, 0);
  ASSERT_EQ(access((dir_ + "/P.QPU").c_str(), F_OK), 0);
  ASSERT_EQ(Compile("PROGRAM P; VAR I : INTEGER; BEGIN I := ; END.").status, 1);
  EXPECT_NE(access((dir_ + "/P.QPU").c_str(), F_OK), 0);
}

}  // namespace
