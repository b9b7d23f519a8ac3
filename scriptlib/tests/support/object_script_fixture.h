// A headless screen on which a compiled unit drives the screen object of
// the current figure, built as its first cycle builds it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/registration.h"
#include "objects/tests/support/screen_fixture.h"
#include "platform/controls/forms.h"
#include "runtime/api/figureapi.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/tests/support/compiled_script.h"

class ObjectScriptTest : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    form_ = new TForm(Application);
    form_->SetBounds(0, 0, 400, 300);
    form_->Show();
    CurrentForm = form_;
  }
  void TearDown() override {
    loader_.reset();
    ObjectScreenTest::TearDown();
  }

  // A bare figure of the kind, made current.
  TWinControl* PlaceFigure(uint8_t kind) {
    auto* figure = new TWinControl(form_);
    figure->SetParent(form_);
    figure->SetName("Figure" + std::to_string(++figures_));
    figure->SetBounds(10, 10, 200, 150);
    figure->SetObjKind(kind);
    CurrentFigure = figure;
    return figure;
  }

  // A figure of the kind carrying a new object of the class; setup runs
  // before the object's first cycle, which may leave another figure current.
  template <class T>
  T* Place(const ComponentClass& cls, uint8_t kind = fkWindow, const std::function<void(T&)>& setup = {}) {
    TWinControl* figure = PlaceFigure(kind);
    objects_.push_back(cls.Construct());
    auto* object = dynamic_cast<T*>(objects_.back().get());
    figure->RunObject = objects_.back().get();
    if (object && setup) setup(*object);
    objects_.back()->Cycle();
    return object;
  }

  // Compiles the source and runs its main block once.
  bool Run(const std::string& source, std::string& error) {
    loader_.reset();
    if (!script_.Compile(source, error, "U")) return false;
    loader_ = std::make_unique<ScriptLoader>();
    return script_.Run(*loader_, error, "U");
  }
  // The main block of the unit that ran last, once more.
  bool RunAgain(std::string& error) { return loader_->CallEntry(script_.program->MainEntry, &error); }

  int32_t Int(const std::string& name) const { return script_.Int(name); }
  bool Bool(const std::string& name) const { return *script_.Address(name) != 0; }
  std::string Str(const std::string& name) const { return script_.Str(name); }

  TForm* form_ = nullptr;
  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
  std::vector<std::unique_ptr<Component>> objects_;
  int figures_ = 0;
};
