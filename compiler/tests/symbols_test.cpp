/*
 * Tests the compiler's symbol tables: name hashing, type sizes, registration of built-ins, and
 * where declarations, locals, fields, named types, equivalences and casts are placed. Each test
 * builds a SymbolTables over its own CompileErrorState, so errors raised by table calls are read
 * back from that state. The last tests hand the tables to a TParser to check what the lexer sees
 * of declared names and type casts.
 */
#include "compiler/front/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected values follow a sixteen-bit rotate by five per character: "A" gives 0x41, and "AB"
// gives 0x41 rotated, 0x0820, combined with 'B' (0x42), which is 0x0862. "ab" hashes the same
// because case is ignored.
TEST(NameHash, RotatesFiveWithinSixteenBitsIgnoringCase) {
  struct Case {
    const char* name;
    uint16_t hash;
  };
  for (Case c : {Case{"", 0}, Case{"A", 0x41}, Case{"AB", 0x0862}, Case{"ab", 0x0862},
                 Case{"GetSunSet", 0xA2BF}, Case{"STOREINTORMAXINTEGER", 0x2BC3}})
    EXPECT_EQ(NameHash(c.name), c.hash) << c.name;
}

TEST(TypeSize, EverySimpleTypeAndNothingElse) {
  // Codes paired with a nonzero size are the simple types; each code paired with 0 is expected to
  // have no fixed size.
  const std::pair<uint8_t, uint32_t> sizes[] = {
      {3, 1}, {4, 4}, {5, 10}, {6, 1}, {7, 1}, {9, 256}, {20, 2}, {23, 4}, {24, 4}, {25, 8},
      {0, 0}, {1, 0}, {2, 0},  {10, 0}, {17, 0}, {18, 0}, {19, 0}, {22, 0}, {26, 0}};
  for (auto [code, size] : sizes) EXPECT_EQ(TypeSize(code), size) << int(code);
}

// A stand-in for the script library's table: two helpers, two routines, one variable.
void FakeHelpers(const RegisterHelper& cb) {
  // Helpers take data slots in registration order, so MOD is expected at address 0 and PSTRCPY at
  // 4. The data cursor goes back to 0 once registration ends.
  cb("MOD", 12, nullptr, 4, 0);
  cb("PSTRCPY", 11, nullptr, 9, 0);
}
// Its address serves both as COPY's entry and as the registered variable's address; the test
// compares the latter cut to 32 bits.
int gVariable = 0;
void FakeRoutines(const RegisterRoutine& cb) {
  // These parallel arrays give, for each parameter, its by-value flag, type code and name; COPY
  // passes a count of 3, while GetSunSet passes 0.
  const uint8_t byValue[] = {1, 1, 1};
  const uint8_t types[] = {9, 4, 4};
  const std::string_view names[] = {"Str", "Start", "Count"};
  cb("COPY", 11, &gVariable, 9, 3, byValue, types, names, 1);
  // Lookup is by upper case, but entryName keeps "GetSunSet" as it was written.
  cb("GetSunSet", 11, nullptr, 5, 0, byValue, types, names, 1);
}
void FakeVariables(const RegisterVariable& cb) { cb("potentiel", 4, &gVariable); }

TEST(SymbolTables, RegistrationFillsTheTablesUnderSystem) {
  CompileErrorState errors;
  SymbolTables t(errors);
  t.SetCurrentUnit("MYUNIT");
  // Routines coming from the callbacks are expected under unit SYSTEM while the current unit stays
  // MYUNIT, and helpers get an empty unit name.
  t.RegisterBuiltins({FakeHelpers, FakeRoutines, FakeVariables});
  EXPECT_EQ(t.CurrentUnit(), "MYUNIT");
  EXPECT_EQ(t.DataCursor(), 0u) << "the helpers' slots are reset after registration";

  const TFunc& mod = t.Funcs()[t.FindRoutine("mod")];
  EXPECT_TRUE(mod.helper && mod.outside && mod.exported);
  EXPECT_EQ(mod.address, 0u);
  EXPECT_EQ(mod.unitName, "");
  EXPECT_EQ(t.Funcs()[t.FindRoutine("PSTRCPY")].address, 4u);
  EXPECT_TRUE(t.IsHelperProcedure("MOD"));
  EXPECT_FALSE(t.IsHelperProcedure("PSTRCPY"));  // a function

  int32_t sunset = t.FindRoutine("GETSUNSET");
  ASSERT_GE(sunset, 0);
  EXPECT_EQ(t.Funcs()[sunset].entryName, "GetSunSet");
  const TFunc& copy = t.Funcs()[t.FindRoutine("copy")];
  EXPECT_EQ(copy.unitName, "SYSTEM");
  EXPECT_TRUE(copy.outside);
  EXPECT_EQ(copy.entry, &gVariable);
  ASSERT_EQ(copy.params.size(), 3u);
  EXPECT_EQ(copy.params[1].name, "Start");
  EXPECT_EQ(copy.params[2].typeCode, 4);

  const TVar& v = t.Vars()[t.FindVariable("POTENTIEL")];
  EXPECT_TRUE(v.outside);
  EXPECT_EQ(v.address, int32_t(reinterpret_cast<uintptr_t>(&gVariable)));

  // Registering again: routines of the same unit are reused, helpers ignored.
  size_t funcs = t.Funcs().size();
  // A second registration, here without a variable callback, must add no routine and raise no
  // error.
  t.RegisterBuiltins({FakeHelpers, FakeRoutines, nullptr});
  EXPECT_EQ(t.Funcs().size(), funcs);
  EXPECT_FALSE(errors.HasError());
}

TEST(SymbolTables, ARoutineTakesAtMostOneHundredParameters) {
  // With 101 entries, the same arrays can pass both the accepted count of 100 and one too many.
  std::vector<uint8_t> byValue(101, 1), types(101, 4);
  std::vector<std::string_view> names(101, "P");
  CompileErrorState errors;
  SymbolTables t(errors);
  int32_t ok = t.CompilerRegisterRoutine("HUNDRED", 12, nullptr, 18, 100, byValue.data(),
                                         types.data(), names.data(), 0);
  ASSERT_GE(ok, 0);
  EXPECT_EQ(t.Funcs()[ok].params.size(), 100u);
  EXPECT_FALSE(errors.HasError());
  // The 101st parameter is refused and the list stays at 100. The error text names the routine.
  EXPECT_FALSE(t.AddRoutineParam(ok, "P101", 1, 4));
  EXPECT_EQ(t.Funcs()[ok].params.size(), 100u);
  EXPECT_EQ(errors.Text(), "HUNDRED Erreur Compilation");

  CompileErrorState errors2;
  SymbolTables t2(errors2);
  // Going over the limit at registration returns -1, sets Stop and leaves the routine table empty.
  EXPECT_EQ(t2.CompilerRegisterRoutine("TOOMANY", 12, nullptr, 18, 101, byValue.data(),
                                       types.data(), names.data(), 0),
            -1);
  EXPECT_TRUE(errors2.Stop());
  EXPECT_TRUE(t2.Funcs().empty());
}

TEST(SymbolTables, LocalsHideGlobalsUntilTheRoutineEnds) {
  CompileErrorState errors;
  SymbolTables t(errors);
  int32_t g = t.DeclareEntry("Count", 14, "");
  // The entry gets its type only through SetDeclaredType, after DeclareEntry.
  t.SetDeclaredType(g, stInteger, "", "", false, true);
  t.SetInRoutineBody(true);
  // Inside a routine body a same-named entry becomes local and is found ahead of the global,
  // whatever its case.
  int32_t l = t.DeclareEntry("count", stByte, "");
  EXPECT_TRUE(t.Vars()[l].local);
  EXPECT_EQ(t.FindVariable("COUNT"), l);
  EXPECT_TRUE(t.IsRedeclaredName("COUNT"));
  EXPECT_TRUE(t.IsLocalName("count"));
  // The global comes back after DropLocals and after leaving the body.
  t.DropLocals();
  t.SetInRoutineBody(false);
  EXPECT_EQ(t.FindVariable("COUNT"), g);
  EXPECT_FALSE(t.IsLocalName("COUNT"));

  // The newer of two unit-level declarations wins.
  int32_t g2 = t.DeclareEntry("COUNT", stIntConst, "7");
  EXPECT_EQ(t.FindVariable("count"), g2);
}

TEST(SymbolTables, WhereDeclarationsAreStored) {
  CompileErrorState errors;
  SymbolTables t(errors);
  // The integer constant records size 4 but uses no data. The real constant then takes 10 bytes at
  // address 0, and the string literal 256 bytes at 10, so the cursor ends at 266.
  int32_t k = t.DeclareEntry("MaxN", stIntConst, "10");
  int32_t r = t.DeclareEntry("Pi", stRealConst, "3.14");
  int32_t s = t.DeclareEntry("Hello World", stStringConst, "Hello World");
  EXPECT_EQ(t.Vars()[k].size, 4u);
  EXPECT_EQ(t.Vars()[r].address, 0) << "an integer constant takes no room";
  EXPECT_EQ(t.Vars()[r].size, 10u);
  EXPECT_EQ(t.Vars()[s].address, 10);
  EXPECT_EQ(t.DataCursor(), 10u + 256u);
  // String literals keep their case and are found as written.
  EXPECT_EQ(t.Vars()[s].name, "'Hello World'");
  EXPECT_EQ(t.FindLiteral("Hello World"), s);
  EXPECT_EQ(t.FindLiteral("HELLO WORLD"), -1);

  int32_t a = t.DeclareEntry("Tab", 14, "");
  // Bounds 1 to 5 of stWord give 10 bytes, placed at 266, where the literals ended.
  t.SetDeclaredArray(a, stWord, 1, 5, "");
  EXPECT_EQ(t.Vars()[a].size, 10u);
  EXPECT_EQ(t.Vars()[a].address, 266);

  // Frame entries: downwards from the frame pointer.
  t.SetInRoutineBody(true);
  // Frame slots go down from the frame pointer. B takes 4 bytes at -4, and BITS takes two slots,
  // -12 and -8. S takes 256 more bytes, down to -268. X, untyped and declared with false, becomes
  // a 4-byte reference at -272.
  int32_t b = t.DeclareLocal("B", stByte, true);
  int32_t bits = t.DeclareLocal("BITS", stIntBool, true);
  int32_t str = t.DeclareLocal("S", stString, false);
  int32_t any = t.DeclareLocal("X", stUntyped, false);
  EXPECT_EQ(t.Vars()[b].address, -4);
  EXPECT_EQ(t.Vars()[bits].address, -12);
  EXPECT_EQ(t.Vars()[bits].secondAddress, -8);
  EXPECT_EQ(t.Vars()[str].address, -268);
  EXPECT_TRUE(t.Vars()[any].byRef);
  EXPECT_EQ(t.Vars()[any].address, -272);

  // An object's variables go to its instance block.
  t.SetInRoutineBody(false);
  t.SetInObject(true);
  // Inside an object, a variable becomes a field at offset 0 of the instance block and advances
  // ObjectCursor by its 4 bytes.
  int32_t f = t.DeclareEntry("FIELD", stInteger, "");
  EXPECT_TRUE(t.Vars()[f].objectField);
  EXPECT_EQ(t.Vars()[f].address, 0);
  EXPECT_EQ(t.ObjectCursor(), 4u);
}

TEST(SymbolTables, NamedTypesAliasesArraysAndRecords) {
  CompileErrorState errors;
  SymbolTables t(errors);
  // TPoint is an 8-byte record of two fields. MyInt, Row and Spot each have one field named after
  // the type; Row is expected to be an alias of 30 bytes, and Spot resolves through FindType to
  // TPOINT.
  t.AddType({"TPoint", 0, false, 8, {{"X", 4, "", 4, 18, 0, 0}, {"Y", 4, "", 4, 18, 0, 0}}});
  t.AddType({"MyInt", 0, false, 4, {{"MYINT", 4, "", 4, 18, 0, 0}}});
  t.AddType({"Row", 0, false, 30, {{"ROW", 10, "", 3, 7, 1, 10}}});
  t.AddType({"Spot", 0, false, 8, {{"SPOT", 22, "TPOINT", 8, 18, 0, 0}}});

  // An alias of a simple type yields that type's token, records and arrays yield tkNamedType, and
  // an unknown name gives -1.
  EXPECT_EQ(t.DeclaredTypeToken("MYINT"), tkIntegerType);
  EXPECT_EQ(t.DeclaredTypeToken("TPOINT"), tkNamedType);
  EXPECT_EQ(t.DeclaredTypeToken("ROW"), tkNamedType);
  EXPECT_EQ(t.DeclaredTypeToken("NOPE"), -1);
  EXPECT_EQ(t.TypeCodeOfType("myint"), 4);
  EXPECT_EQ(t.TypeCodeOfType("TPOINT"), 22);
  EXPECT_TRUE(t.IsAliasType("ROW"));
  EXPECT_FALSE(t.IsAliasType("TPOINT"));
  EXPECT_EQ(t.FindType("SPOT")->name, "TPOINT");

  int32_t p = t.DeclareEntry("P", 14, "");
  // Completing with a named type copies its type code, its upper-cased name and its size.
  t.SetDeclaredType(p, stNone, "", "TPoint", false, true);
  EXPECT_EQ(t.Vars()[p].typeCode, stRecord);
  EXPECT_EQ(t.Vars()[p].typeName, "TPOINT");
  EXPECT_EQ(t.Vars()[p].size, 8u);
  int32_t row = t.DeclareEntry("R", 14, "");
  t.SetDeclaredType(row, stNone, "", "ROW", false, true);
  EXPECT_EQ(t.Vars()[row].typeCode, stArray);
  EXPECT_EQ(t.Vars()[row].elementType, stByte);
  EXPECT_EQ(t.Vars()[row].size, 30u);
  // R follows P's 8 bytes.
  EXPECT_EQ(t.Vars()[row].address, 8);
  int32_t i = t.DeclareEntry("I", 14, "");
  t.SetDeclaredType(i, stNone, "", "MYINT", false, true);
  EXPECT_EQ(t.Vars()[i].typeCode, stInteger);
  // For an alias, the type code comes from the aliased type and savedTypeCode stays stPending.
  EXPECT_EQ(t.Vars()[i].savedTypeCode, stPending);

  // A second completion of the same entry changes nothing.
  t.SetDeclaredType(i, stReal, "", "", false, true);
  EXPECT_EQ(t.Vars()[i].typeCode, stInteger);

  int32_t u = t.DeclareEntry("U", 14, "");
  t.SetDeclaredType(u, stNone, "", "Unknown", false, true);
  // An unknown type name raises an error with the name in upper case.
  EXPECT_EQ(errors.Text(), "UNKNOWN Identificateur Inconnu");
}

TEST(SymbolTables, EquivalencesAndObjectInstances) {
  CompileErrorState errors;
  SymbolTables t(errors);
  // First an import of Speed with only a write routine. The next call, under the same name in
  // another case, replaces it with upper-cased routine names and keeps a single entry.
  t.AddEquivalence("Speed", "", "SetSpeed", true);
  t.AddEquivalence("SPEED", "getspeed", "setspeed", false);  // replaces the import
  ASSERT_EQ(t.Equivalences().size(), 1u);
  EXPECT_EQ(t.FindEquivalence("speed")->readRoutine, "GETSPEED");
  EXPECT_FALSE(errors.HasError());
  // Defining the same name again outside an import is an error.
  t.AddEquivalence("Speed", "", "", false);
  EXPECT_EQ(errors.Text(), "SPEED D\xE9j\xE0 d\xE9" "fini en Equivalence");

  // One-element arrays supply pointers for a routine registered with a count of zero.
  const uint8_t none[1] = {};
  const std::string_view noNames[1];
  int32_t obj = t.CompilerRegisterRoutine("Motor", 12, nullptr, 18, 0, none, none, noNames, 0);
  // With objectFlag set, binding M1 to Motor makes IsRoutineName("M1") return Motor's index. The
  // instance takes 4 bytes and is listed as an upper-cased (type, name) pair.
  t.Funcs()[obj].objectFlag = true;
  int32_t m = t.DeclareEntry("M1", 14, "");
  t.SetObjectInstance(m, "Motor");
  EXPECT_TRUE(t.IsObjectInstance("m1"));
  EXPECT_EQ(t.IsRoutineName("M1"), obj);
  EXPECT_EQ(t.Vars()[m].size, 4u);
  EXPECT_EQ(t.ObjectInstances().back(), (std::pair<std::string, std::string>{"MOTOR", "M1"}));
  // SPEED has a read routine through its equivalence and is reported readable.
  EXPECT_TRUE(t.IsReadableName("SPEED"));
}

TEST(SymbolTables, TheUnitQualifierRestrictsRoutineLookups) {
  CompileErrorState errors;
  SymbolTables t(errors);
  const uint8_t none[1] = {};
  const std::string_view noNames[1];
  t.SetCurrentUnit("SYSTEM");
  // The built-in is registered under SYSTEM with a last argument of 1, and the unit's own copy
  // under MINE with 0.
  int32_t builtin = t.CompilerRegisterRoutine("COPY", 11, nullptr, 9, 0, none, none, noNames, 1);
  t.SetCurrentUnit("MINE");
  int32_t own = t.CompilerRegisterRoutine("Copy", 11, nullptr, 9, 0, none, none, noNames, 0);
  std::string qualifier;
  // The tables read the qualifier through this pointer at each lookup. An empty qualifier prefers
  // the current unit's routine, SYSTEM finds the built-in, and an unknown unit finds nothing.
  t.SetQualifierSource(&qualifier);
  EXPECT_EQ(t.FindRoutine("COPY"), own) << "the unit's own routine hides the built-in";
  qualifier = "SYSTEM";
  EXPECT_EQ(t.FindRoutine("COPY"), builtin);
  qualifier = "OTHER";
  EXPECT_EQ(t.FindRoutine("COPY"), -1);
}

TEST(SymbolTables, TheLexerSeesDeclaredNames) {
  CompileErrorState errors;
  SymbolTables t(errors);
  // Volts has a single field of a simple type, and the lexer is expected to give tkRealType for
  // it.
  t.AddType({"Volts", 0, false, 10, {{"VOLTS", 5, "", 10, 18, 0, 0}}});
  t.DeclareEntry("MaxN", stIntConst, "42");
  int32_t v = t.DeclareEntry("Level", 14, "");
  t.SetDeclaredType(v, stReal, "", "", false, true);
  t.AddUsedUnit("Pckovdp");
  // Given the tables, the lexer resolves names as it reads them.
  TParser p("volts level maxn PCKOVDP.X", errors, &t);
  EXPECT_EQ(p.Token(), tkRealType);
  p.NextToken();
  EXPECT_EQ(p.Token(), tkIdentifier);
  EXPECT_EQ(p.VariableIndex(), v);
  EXPECT_EQ(p.TypeCode(), stReal);
  p.NextToken();
  // A constant's name comes out as an integer token carrying its value text, "42".
  EXPECT_EQ(p.Token(), tkInteger);
  EXPECT_EQ(p.TokenText(), "42");
  p.NextToken();
  // A used unit's name before a dot becomes the qualifier in upper case, and the token after the
  // dot is X.
  EXPECT_EQ(p.UnitQualifier(), "PCKOVDP");
  EXPECT_EQ(p.TokenText(), "X");
}

}  // namespace

namespace {

TEST(SymbolTables, ATypeCastRetypesTheVariableUntilRestored) {
  CompileErrorState errors;
  SymbolTables t(errors);
  t.AddType({"TPoint", 0, false, 8, {{"X", 4, "", 4, 18, 0, 0}, {"Y", 4, "", 4, 18, 0, 0}}});
  int32_t a = t.DeclareEntry("A", 14, "");
  t.SetDeclaredType(a, stInteger, "", "", false, true);
  int32_t arr = t.DeclareEntry("ARR", 14, "");
  t.SetDeclaredArray(arr, stByte, 0, 3, "");

  struct Case {
    const char* source;
    int32_t var;
    uint8_t typeCode, elementType;
    bool deref;
  };
  // Each source starts at the type name. A trailing ^ on the variable is expected to set
  // dereference.
  const Case cases[] = {
      {"BYTE(A)", a, stByte, stNone, false},
      {"TPOINT(A^)", a, stRecord, stNone, true},
      {"WORD(ARR)", arr, stArray, stWord, false},
  };
  for (const Case& c : cases) {
    TParser p(c.source, errors, &t);
    TVar before = t.Vars()[c.var];
    // ApplyTypeCast returns the variable's index and leaves the parser on the closing parenthesis.
    ASSERT_EQ(t.ApplyTypeCast(p), c.var) << c.source;
    const TVar& v = t.Vars()[c.var];
    EXPECT_TRUE(v.cast);
    EXPECT_EQ(v.typeCode, c.typeCode) << c.source;
    if (c.typeCode == stArray) {
      // Only array casts check an element type: WORD(ARR) keeps an array but with word elements.
      EXPECT_EQ(v.elementType, c.elementType) << c.source;
    }
    EXPECT_EQ(v.dereference, c.deref) << c.source;
    EXPECT_EQ(p.Token(), tkRightParen) << c.source;
    // The cases reuse the same variables, so RestoreTypeCast must bring back the saved type code
    // and size and clear cast before the next case.
    t.RestoreTypeCast(c.var);
    EXPECT_EQ(t.Vars()[c.var].typeCode, before.typeCode);
    EXPECT_EQ(t.Vars()[c.var].size, before.size);
    EXPECT_FALSE(t.Vars()[c.var].cast);
  }
  TParser missing("BYTE A", errors, &t);
  // Without an opening parenthesis the cast is refused with -1, and an error is raised.
  EXPECT_EQ(t.ApplyTypeCast(missing), -1);
  EXPECT_EQ(errors.Text(), "( Manquante");

  TParser tok("A ARR", errors, &t);
  // The current token, the plain variable A, is recognised as such.
  EXPECT_TRUE(t.IsPlainVariableToken(tok.Current()));
}

}  // namespace
