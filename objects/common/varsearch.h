// The designer's variable search over an object's linked variable and its
// visibility condition (up-downs, sliders, knobs): the object blinks when
// either is the name searched, and both go to the cross-reference listing.
#pragma once
#include <string>

#include "runtime/screens/component.h"

void SearchLinkedVariables(Component& object, const std::string& variable, const std::string& condition);
