// Helpers shared by the files of the current-figure API.
#pragma once
#include <string>
#include <string_view>

#include "platform/controls/controls.h"
#include "runtime/api/figureapi.h"
#include "runtime/screens/figurestate.h"

namespace figapi_internal {

// An instance of a drawn-figure class (through the attached hooks).
bool IsDrawn(const TControl* c);
// A drawn figure whose class carries a text.
bool HasDrawnText(const TControl* c);
// The figure's page is 0 or the current page of CurrentForm.
bool PageShown(const TControl* c);

}  // namespace figapi_internal
