// The configurator's one change to the global-variables source: a global
// array it needs, declared in the unit's VAR section. Declarations are found
// as the compiler reads them (through its lexer: letter case, blanks, line
// breaks and comments do not matter), never by the letters of a line.
#pragma once
#include <string>

struct GlobalDeclarationEdit {
  enum Outcome {
    kAlreadyDeclared,  // the name is declared with that type already
    kChanged,          // text holds the source with the declaration
    kRefused,          // the name is declared in a way that cannot be replaced alone; why says so
    kNothingToDo,      // an empty source: no line to put it before
  };
  Outcome outcome = kNothingToDo;
  std::string text;
  std::string why;
};

// Declares `name` as `declaration` (a whole declaration, "NAME : type;") in
// the source: a declaration of the name with another type is replaced by it
// (when the name is its only one); without one, it goes on a line of its own
// before the line of the unit's BEGIN (or IMPLEMENTATION, or final END; the
// last line when there is none), after a "VAR" when the declarations there
// are no variables. A changed text has its lines ended by CR LF.
GlobalDeclarationEdit DeclareInGlobalSource(const std::string& source, const std::string& name,
                                            const std::string& declaration);
