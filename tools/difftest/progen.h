// Random programs in the script dialect, each with a Free Pascal twin that
// means the same, for the differential tester (difftest.cpp).
//
// A program is a handful of globals (every scalar type, arrays of scalars
// and of records, records within records), functions and procedures with
// value and VAR parameters, object routines with their instances, and a run
// procedure; many programs make one unit and one twin, each printing its
// globals as NAME=value lines. Where the dialect's rules differ from
// Pascal's, the twin spells the dialect's rule out (progen.cpp says how for
// each); what neither language defines is not generated.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace difftest {

struct Program {
  uint64_t seed = 0;
  std::string prefix;  // of every name the program declares: "Q<n>_"
  std::string ours;    // types, variables and routines in the dialect
  std::string theirs;  // the same in Free Pascal, with its print procedure
  // The program's part of the used unit: its interface and its bodies.
  std::string unitOurs, unitOursBodies, unitTheirs, unitTheirsBodies;
  std::string run;     // the run procedure's name, in both
  std::string print;   // the twin's print procedure
  std::vector<std::string> expected;  // what the model of the dialect's rules prints
};

// The program of a seed, its names prefixed. The same seed gives the same
// program whatever the prefix.
Program Generate(uint64_t seed, const std::string& prefix);

// Many programs as one dialect program and one Free Pascal program, each of
// which runs them in turn, and the unit they use in each language (files
// DU.pas and du.pas beside them).
std::string OursSource(const std::vector<Program>& programs);
std::string TheirsSource(const std::vector<Program>& programs);
std::string UnitOursSource(const std::vector<Program>& programs);
std::string UnitTheirsSource(const std::vector<Program>& programs);
// The rules of the dialect that the twins spell out, and what is not
// generated, as difftest --show prints them.
const char* GeneratorRules();

}  // namespace difftest
