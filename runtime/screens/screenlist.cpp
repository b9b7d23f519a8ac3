/*
 * Holds the process-wide registries the run cycle reads: the registered screens, the animated
 * figures with the form of each, the cycle hooks and the screen-closed hooks. Each is a
 * function-local static created on first use. Figures and forms are parallel vectors kept at equal
 * indices by AppendAnimatedFigure and ForgetScreenForm. ForgetScreenForm also detaches a closing
 * form from its screen entries.
 */
#include "runtime/screens/screenlist.h"

#include <algorithm>

#include "runtime/screens/component.h"

namespace {

std::vector<std::unique_ptr<ScreenEntry>>& Screens() {
  static std::vector<std::unique_ptr<ScreenEntry>> list;
  return list;
}

struct Animated {
  std::vector<TControl*> figures;
  std::vector<TCustomForm*> forms;
};

Animated& AnimatedLists() {
  static Animated a;
  return a;
}

std::vector<CycleHook>& Hooks() {
  static std::vector<CycleHook> list;
  return list;
}

// Registration and lookup use the same key, so names that differ only after 80 characters match.
std::string ScreenKey(std::string_view name) { return UpperCaseName(name.substr(0, 80)); }

}  // namespace

const std::vector<std::unique_ptr<ScreenEntry>>& ScreenList() { return Screens(); }

// The caller's unique_ptr keeps ownership of the figure list, and the entry holds only its raw
// pointer. Registering a name twice adds a second entry, and FindScreen returns the first.
ScreenEntry& RegisterScreen(std::string_view name, std::unique_ptr<FigureList>& figures,
                            CycleProc cycle, TCustomForm* form) {
  if (!figures) figures = std::make_unique<FigureList>();
  auto e = std::make_unique<ScreenEntry>();
  e->Name = ScreenKey(name);
  if (cycle) {
    // The counter is raised before the cycle runs and lowered by the destructor, so it falls back
    // even when the cycle throws.
    e->Cycle = [cycle = std::move(cycle), running = e->CyclesRunning] {
      struct Count {
        int32_t& n;
        ~Count() { --n; }
      } count{++*running};
      cycle();
    };
  }
  e->Form = form;
  e->Figures = figures.get();
  Screens().push_back(std::move(e));
  return *Screens().back();
}

ScreenEntry* FindScreen(std::string_view name) {
  std::string key = ScreenKey(name);
  for (auto& e : Screens())
    if (e->Name == key) return e.get();
  return nullptr;
}

void ClearScreenList() { Screens().clear(); }

const std::vector<TControl*>& AnimatedFigures() { return AnimatedLists().figures; }
const std::vector<TCustomForm*>& AnimatedFigureForms() { return AnimatedLists().forms; }

void AppendAnimatedFigure(TControl* figure, TCustomForm* form) {
  AnimatedLists().figures.push_back(figure);
  AnimatedLists().forms.push_back(form);
}

// Replaces only the first occurrence and reports whether one was found; the overload below
// replaces every occurrence.
bool ReplaceAnimatedFigure(TControl* old, TControl* now) {
  auto& v = AnimatedLists().figures;
  auto it = std::find(v.begin(), v.end(), old);
  if (it == v.end()) return false;
  *it = now;
  return true;
}

void ClearAnimatedFigures() {
  AnimatedLists().figures.clear();
  AnimatedLists().forms.clear();
}

void ReplaceAnimatedFigure(const TControl* placeholder, TControl* control) {
  for (TControl*& f : AnimatedLists().figures)
    if (f == placeholder) f = control;
}

void ForgetScreenForm(const TCustomForm* form) {
  if (!form) return;
  auto& a = AnimatedLists();
  // Walks backwards so an erase never shifts an index still to be visited, and erases both vectors
  // at the same index to keep them paired.
  for (size_t i = a.forms.size(); i-- > 0;) {
    if (a.forms[i] == form) {
      a.forms.erase(a.forms.begin() + static_cast<std::ptrdiff_t>(i));
      a.figures.erase(a.figures.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (auto& e : Screens()) {
    if (e->Form == form) {
      e->Form = nullptr;
      // The entry stays in the list, so FindScreen still finds it, but it no longer runs.
      e->Cycle = nullptr;
    }
  }
}

const std::vector<CycleHook>& CycleHookList() { return Hooks(); }

void AddCycleHook(CycleHook hook) {
  // Duplicates are kept, and RemoveCycleHook removes every copy.
  if (hook) Hooks().push_back(hook);
}

void RemoveCycleHook(CycleHook hook) {
  auto& h = Hooks();
  h.erase(std::remove(h.begin(), h.end(), hook), h.end());
}

void ClearCycleHooks() { Hooks().clear(); }

namespace {
std::vector<ScreenClosedHook>& ClosedHooks() {
  static std::vector<ScreenClosedHook> list;
  return list;
}
}  // namespace

void AddScreenClosedHook(ScreenClosedHook hook) {
  auto& list = ClosedHooks();
  // Unlike cycle hooks, a hook is added only once.
  if (hook && std::find(list.begin(), list.end(), hook) == list.end()) list.push_back(hook);
}

void RunScreenClosedHooks(TCustomForm* form) {
  // By index: a hook may add another.
  for (size_t i = 0; i < ClosedHooks().size(); ++i) ClosedHooks()[i](form);
}
