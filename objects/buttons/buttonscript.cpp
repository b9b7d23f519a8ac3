/*
 * Builds the script text a button object saves, and runs the designer's variable search.
 * ButtonKeyCode turns the shortcut into a number. AddButtonScriptLines writes lines in a fixed
 * order through AddScriptLine and AddScriptLineIf. SearchButtonVariables checks the variable,
 * condition and validation variable against the search or cross-reference state.
 */
#include "objects/buttons/buttonscript.h"

#include <cstdint>

#include "objects/common/scriptlines.h"
#include "platform/system/encoding.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"

namespace {

// The integer at the start of s (sign and digits), 0 when there is none.
int32_t LeadingInteger(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    // Clamping at each digit keeps n inside int64 for any length. "+12ab" gives 12 and "-" gives
    // 0.
    if (n > INT32_MAX) n = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -n : n);
}

// The stored action is compared with the translated key, so it matches in the current language.
bool ActionIs(const ButtonRec& logic, const char16_t* key) { return AnsiToWide(logic.Action) == TranslateText(key); }

}  // namespace

int32_t ButtonKeyCode(const ButtonRec& logic) {
  if (!logic.KeyOn) return -2;
  if (logic.Key.size() == 1) return static_cast<uint8_t>(logic.Key[0]);
  // The first character is skipped before the number is read. An empty key with KeyOn gives 0, so
  // the result is 111.
  const int32_t n = logic.Key.empty() ? 0 : LeadingInteger(logic.Key.substr(1));
  return n % 256 + 111;
}

void AddButtonScriptLines(const ButtonRec& logic, const std::string& figureName, ButtonScriptStyle style) {
  const std::string& v = logic.Variable;
  const std::string k = std::to_string(ButtonKeyCode(logic));
  const bool hasVar = !v.empty();
  // The figure line is always written first, ahead of every conditional line.
  AddScriptLine("Commut_Fig('" + figureName + "');");
  if (style != ButtonScriptStyle::Linked && hasVar) {
    const bool act = logic.ActionOn;
    AddScriptLineIf(act && ActionIs(logic, u"Pulse"), v + ":=Button;");
    AddScriptLineIf(act && ActionIs(logic, u"Set"), "If Button Then " + v + ":=True;");
    AddScriptLineIf(act && ActionIs(logic, u"Reset"), "If Button Then " + v + ":=False;");
    AddScriptLineIf(act && ActionIs(logic, u"Flip/Flop"), "If Button Then " + v + ":=Not(" + v + ");");
    // A pulse with a shortcut adds a second line that ORs the key test into the variable.
    AddScriptLineIf(act && logic.KeyOn && ActionIs(logic, u"Pulse"), v + ":=" + v + " Or (GetVirkey=" + k + ");");
    // Without an action, a push button takes precedence over a toggle button.
    AddScriptLineIf(!act && logic.PushButton, "PushButton(" + v + "," + k + ");");
    AddScriptLineIf(!act && !logic.PushButton && logic.ToggleButton, "ToggleButton(" + v + "," + k + ");");
  }
  if (hasVar && logic.DisplayOn) {
    const char* test = style == ButtonScriptStyle::Windowed ? " Then Display('" : " And ControlVisible Then Display('";
    AddScriptLine("If " + v + test + logic.Screen + "');");
  }
  if (logic.ConditionOn && !logic.Condition.empty()) {
    AddScriptLine("If " + logic.Condition + " Then ShowControl");
    AddScriptLine("Else HideControl;");
  }
  AddScriptLineIf(logic.ValidOn && !logic.ValidVariable.empty(), "ValidButton(" + logic.ValidVariable + ");");
  AddScriptLineIf(hasVar && logic.CloseOn, "If " + v + " then Begin CloseAppli; " + v + ":=False; End;");
}

void SearchButtonVariables(Component& object, const ButtonRec& logic) {
  if (SearchActive) {
    // Names are compared upper-cased, and a match on any of the three makes the object blink.
    object.Blinking = UpperCaseName(logic.Variable) == SearchName || UpperCaseName(logic.Condition) == SearchName ||
                      UpperCaseName(logic.ValidVariable) == SearchName;
  } else {
    figapi::ShowControl();
  }
  if (CrossRefActive && CrossRefList) {
    // All three names are added, empty ones included, each followed by two tabs, a colon, the
    // screen and the figure name.
    for (const std::string* name : {&logic.Variable, &logic.Condition, &logic.ValidVariable})
      CrossRefList->push_back(*name + "\t\t:" + CrossRefScreen + " " + FigGetName());
  }
}
