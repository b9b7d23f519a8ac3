/*
 * Implements FigureApiTest. The drawn-figure hooks are routed to FakeDrawn fields so a test can
 * read back what the API set. A shown 400x300 form at (100, 100) is made the current form.
 * TearDown restores the hooks saved before the swap. Group, Press and Release set link and edge
 * fields directly.
 */
#include "figureapi_fixture.h"

#include "runtime/stores/sysvars.h"

namespace {

// Returns null for any control that is not a FakeDrawn. IsDrawn relies on that, while the other
// hooks assume a FakeDrawn.
FakeDrawn* AsFake(const TControl* c) { return dynamic_cast<FakeDrawn*>(const_cast<TControl*>(c)); }

DrawnFigureHooks FakeHooks() {
  DrawnFigureHooks h;
  h.IsDrawn = [](const TControl* c) { return AsFake(c) != nullptr; };
  h.HasText = [](const TControl* c) { return AsFake(c)->hasText; };
  h.GetText = [](const TControl* c) { return AsFake(c)->text; };
  h.SetText = [](TControl* c, const std::u16string& t) {
    FakeDrawn* f = AsFake(c);
    f->text = t;
    f->setTextCalls++;
    // Records whether DOTRANSLATE was nonzero at the moment of the call, so a test can check the
    // translation state during SetText.
    f->translatedWhileSet = SystemVars.DOTRANSLATE != 0;
  };
  h.GetValue = [](const TControl* c) { return AsFake(c)->value; };
  h.SetValue = [](TControl* c, long double v) { AsFake(c)->value = v; };
  h.GetFilled = [](const TControl* c) { return AsFake(c)->filled; };
  h.SetFilled = [](TControl* c, bool f) { AsFake(c)->filled = f; };
  h.GetDecimals = [](const TControl* c) { return AsFake(c)->decimals; };
  h.SetDecimals = [](TControl* c, int32_t d) { AsFake(c)->decimals = d; };
  h.GetAngle = [](const TControl* c) { return AsFake(c)->angle; };
  h.SetAngle = [](TControl* c, int32_t a) { AsFake(c)->angle = a; };
  h.SetPenWidth = [](TControl* c, int32_t w) { c->PenWidth = w; };
  h.SetToggleMode = [](TControl* c, bool t) {
    AsFake(c)->toggle = t;
    // Keeps the control's own ToggleMode in step with the fake's flag.
    c->ToggleMode = t ? 1 : 0;
  };
  h.GetBitmapHandle = [](const TControl* c) { return AsFake(c)->bitmap; };
  h.SetBitmapHandle = [](TControl* c, uint32_t b) { AsFake(c)->bitmap = b; };
  h.SetStretch = [](TControl* c, int32_t s) { AsFake(c)->stretch = s; };
  h.LoadBitmapResource = [](TControl* c, const std::string& name) {
    // Only the name "KNOWN" loads; any other name returns false and leaves resourceLoaded empty.
    if (name != "KNOWN") return false;
    AsFake(c)->resourceLoaded = name;
    return true;
  };
  return h;
}

}  // namespace

void FigureApiTest::SetUp() {
  useClock_ = std::make_unique<ScopedClock>(clock_);
  kov::SetUiThread();
  kov::ResetQueueForTests();
  Application->SetTerminated(false);
  Application->SetMainForm(nullptr);
  Headless().SetMonitors({TRect{0, 0, 1024, 768}});
  ResetSystemVariables();
  ResetFigureInputState();
  // Saved before the swap and put back in TearDown. The figure-object hooks are emptied as well.
  savedHooks_ = GetDrawnFigureHooks();
  SetDrawnFigureHooks(FakeHooks());
  SetFigureObjectHooks({});
  LatchedKey = 0xFFFF;
  LatchedChar = 0;
  form = new TForm(Application);
  form->SetBounds(100, 100, 400, 300);
  form->Show();
  // Handles the messages from Show before a test runs.
  Application->ProcessMessages();
  CurrentForm = form;
  CurrentFigure = nullptr;
}

// Clears the current figure and form before deleting components.
void FigureApiTest::TearDown() {
  CurrentFigure = nullptr;
  CurrentForm = nullptr;
  ResetFigureInputState();
  while (Application->ComponentCount() > 0) delete Application->Components(Application->ComponentCount() - 1);
  kov::ResetQueueForTests();
  SetDrawnFigureHooks(savedHooks_);
  useClock_.reset();
}

// Links each member to the previous one in both directions. The first member's GroupPrev is null,
// and the last member's GroupNext is left as it was.
void FigureApiTest::Group(std::initializer_list<TControl*> members) {
  TControl* prev = nullptr;
  for (TControl* c : members) {
    c->GroupPrev = prev;
    if (prev) prev->GroupNext = c;
    prev = c;
  }
}

void FigureApiTest::Press(TControl* c) { c->LeftDownEdge = 1; }
void FigureApiTest::Release(TControl* c) { c->LeftUpEdge = 1; }
