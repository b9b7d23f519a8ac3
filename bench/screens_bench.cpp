// What switching pages and languages costs on a busy screen: every control
// changes visibility, every text figure is translated again.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/component.h"
#include "runtime/stores/dictionary.h"
#include "runtime/figures/figures.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"

namespace {

// Half the figures on page 1, half on page 2; texts and edits alternate.
struct PagedForm {
  // Texts and edits alternate in pairs (i % 4 of 0 and 1 gives texts, 2 and 3 gives edits), while
  // the page follows i % 2, so each kind lands on both pages: i = 5 is a text on page 2, i = 6 an
  // edit on page 1.
  explicit PagedForm(int figures) {
    kov::SetUiThread();
    form = new TForm(Application);
    form->SetBounds(0, 0, 800, 600);
    for (int i = 0; i < figures; ++i) {
      const uint8_t page = static_cast<uint8_t>(1 + i % 2);
      if (i % 4 < 2) {
        auto* t = new FExtension(form);
        t->SetParent(form);
        t->SetObjKind(fkText);
        // Figures sit on a grid of 40 per row, 20 pixels apart: i = 45 goes to x = 100, y = 20.
        t->SetBounds(i % 40 * 20, i / 40 * 20, 18, 18);
        t->SetText(u"Valeur " + std::u16string(1, char16_t(u'A' + i % 26)));
        t->Page = page;
      } else {
        auto* e = new TEdit(form);
        e->SetParent(form);
        e->SetBounds(i % 40 * 20, i / 40 * 20, 18, 18);
        e->Page = page;
      }
    }
    // One entry per letter, so every text figure's "Valeur" phrase has a translation to look up.
    for (int i = 0; i < 26; ++i) {
      const std::u16string letter(1, char16_t(u'A' + i));
      MainDictionary.Add(TMotsDico{{u"Valeur " + letter, u"Value " + letter, u"", u"Wert " + letter, u"", u""}});
    }
    RegisterScreen("PAGED", figures_, nullptr, form);
    CurrentForm = form;
    form->Show();
  }
  // Clears the shared screen list, dictionary, language and current pointers before deleting the
  // form, so the next run starts from language 1 and no global still points at the freed form.
  ~PagedForm() {
    ClearScreenList();
    MainDictionary.Clear();
    SetLanguageNumber(1);
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    delete form;
  }
  TForm* form;

 private:
  std::unique_ptr<FigureList> figures_;
};

void BM_SetPage(benchmark::State& state) {
  FakeClock clock;
  ScopedClock use(clock);
  PagedForm f(static_cast<int>(state.range(0)));
  int32_t page = 1;
  for (auto _ : state) {
    // Toggles between 1 and 2 (3 - 1 = 2, 3 - 2 = 1), so every pass really changes page and every
    // control's visibility.
    page = 3 - page;
    ScreenSetPage(page);
  }
  // One item is one figure handled in a pass.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetPage)->Arg(40)->Arg(400);

void BM_SetLanguage(benchmark::State& state) {
  FakeClock clock;
  ScopedClock use(clock);
  PagedForm f(static_cast<int>(state.range(0)));
  int32_t lang = 1;
  for (auto _ : state) {
    // Alternates 2 and 4, starting at 2, so every pass switches language and every text is
    // translated again.
    lang = lang == 2 ? 4 : 2;
    benchmark::DoNotOptimize(ApplyLanguage(lang));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetLanguage)->Arg(40)->Arg(400);

}  // namespace
