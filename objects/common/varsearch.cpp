/*
 * Marks an object during the designer's variable search and adds its variable and condition to the
 * cross-reference list.
 */
#include "objects/common/varsearch.h"

#include "objects/common/records.h"
#include "runtime/api/figureapi.h"

void SearchLinkedVariables(Component& object, const std::string& variable, const std::string& condition) {
  if (SearchActive) {
    // Blinking is set on a match and cleared when neither name matches.
    object.Blinking = UpperCaseName(variable) == SearchName || UpperCaseName(condition) == SearchName;
  } else {
    figapi::ShowControl();
  }
  if (CrossRefActive && CrossRefList) {
    for (const std::string* name : {&variable, &condition})
      CrossRefList->push_back(*name + "\t\t:" + CrossRefScreen + " " + FigGetName());
  }
}
