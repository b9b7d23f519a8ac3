// Screen events: the code behind a screen binds its handlers to figures by
// name with an event kind; the screen's cycle procedure decides whether the
// screen runs in a pass and, figure by figure, whether the handler is due.
// Also the close protocol of screen forms: a form about to disappear gives
// its screen one forced cycle, in which the screen may refuse the close.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/forms.h"
#include "runtime/screens/runcycle.h"
#include "runtime/screens/screenlist.h"
#include "runtime/screens/figurestate.h"

// An argumentless handler procedure of a screen's code.
using ScreenHandler = void (*)();
using HandlerList = std::vector<ScreenHandler>;

// Makes form CurrentForm and selects the figure of that name on it (as
// COMMUT_FIG does). Found: stores kind and handler in the figure and appends
// figure and handler to the lists (handlers is created when null). Not found:
// nothing, and false.
bool BindScreenEvent(FigureList& figures, std::unique_ptr<HandlerList>& handlers, TCustomForm* form,
                     std::string_view figureName, ScreenHandler handler, int eventKind);
// Makes figure CurrentFigure, cycles its screen object, and tells whether its
// handler is due in this pass.
bool IsEventDue(TControl* figure);
// The body of a screen's cycle procedure: decides whether the screen runs,
// sets START_SCEN, runs the due handlers in binding order, then clears the
// form's start and display flags. Called with CurrentForm set to form.
void RunScreenFigures(TCustomForm* form, const FigureList& figures, const HandlerList* handlers);
// One forced cycle of the first registered screen of that name, unless its
// form never cycled.
void RunScreenCycleByName(std::string_view name);
// WINDOWVALID: whether the current form's screen code runs its cycle now. On
// true it hands the form's start and display flags to the system variables,
// clears them, makes the form current when no figure is, and counts the cycle.
bool WindowValid();

// The figure of that name among the form's owned components (letter case
// ignored), or null.
TControl* FindFigureByName(TCustomForm* form, std::string_view name);

// A screen's code: its form, its two parallel lists and its registration.
struct ScreenUnit {
  struct Binding {
    const char* FigureName;
    ScreenHandler Handler;
    int EventKind;
  };

  std::string Name;
  TCustomForm* Form = nullptr;
  std::unique_ptr<FigureList> Figures;
  std::unique_ptr<HandlerList> Handlers;

  // The unit's cycle procedure.
  void Cycle() const;
  // The start of a screen unit: loads the screen, registers it, binds the
  // handlers, runs the unit's own start-up with its form current, then one
  // cycle (forced for the main screen). False when the screen did not load.
  bool Start(std::string_view screenName, std::span<const Binding> bindings,
             const std::function<void()>& ownStart = {});
  bool Start(std::string_view screenName, std::initializer_list<Binding> bindings,
             const std::function<void()>& ownStart = {}) {
    return Start(screenName, std::span<const Binding>(bindings.begin(), bindings.size()), ownStart);
  }
};

// A screen form: hiding and closing go through its screen.
class TScreenForm : public TForm {
 public:
  explicit TScreenForm(TComponent* owner) : TForm(owner) {}
  // Takes the form out of the cycle's lists, so no pass touches it afterwards.
  ~TScreenForm() override;
  std::string ClassName() const override { return "TScreenForm"; }

  // Hiding once the loop runs first gives the screen a forced cycle; the
  // form stays visible when the screen refused closing.
  void SetVisible(bool v) override;
  // Hides, then gives the screen a second forced cycle unless the hide comes
  // from Close.
  void Hide() override;
  // The answer starts from CanClose.
  bool CloseQuery() override;
  // Closes only when the screen allows it; allows closing again afterwards.
  void Close() override;
  // Also ends, with result 0, when the watched form is no longer visible:
  // the current form when a modal screen procedure is set, else the active
  // form, both taken before the form is shown.
  TModalResult ShowModal() override;

 protected:
  // The modal loop's pass: one message, the reduced cycle, the run objects.
  void ModalLoopStep() override;

 private:
  HWND watched_ = 0;
};
