// A headless form with figures for the current-figure API tests: a fake
// clock, a fresh message queue, a drawn-figure stand-in plugged into the API's
// hooks, and helpers that set the edge bytes as the input handlers do.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/headless.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"

// Stands in for the drawn-figure classes: it keeps what their operations set.
class FakeDrawn : public TGraphicControl {
 public:
  explicit FakeDrawn(TComponent* owner) : TGraphicControl(owner) {}
  bool hasText = true;
  std::u16string text;
  long double value = 0;
  bool filled = false;
  int32_t decimals = 0;
  int32_t angle = 0;
  uint32_t bitmap = 0;
  int32_t stretch = -1;
  bool toggle = false;
  int setTextCalls = 0;
  bool translatedWhileSet = true;
  std::string resourceLoaded;
};

class FigureApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A figure of class T on the form, named and of the given kind.
  template <class T>
  T* Add(const char* name, uint8_t kind, int left = 10, int top = 10, int w = 80, int h = 24) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetName(name);
    c->SetBounds(left, top, w, h);
    c->SetObjKind(kind);
    return c;
  }
  // Links the figures into one group chain, in this order.
 public:
  static void Group(std::initializer_list<TControl*> members);
  // The edges a left press and a left release leave on a figure.
  static void Press(TControl* c);
  static void Release(TControl* c);

 protected:

  FakeClock clock_{1000000000ull};
  std::unique_ptr<ScopedClock> useClock_;
  TForm* form = nullptr;
  DrawnFigureHooks savedHooks_;
};
