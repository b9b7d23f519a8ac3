// A headless run time with one form, and screen objects placed on bare
// figures of it and built by their first cycle as the screen cycle builds
// them; for the drivers of files that objects read. Made once a process.
#pragma once
#include <cstdint>
#include <string>

#include "objects/registration.h"
#include "platform/controls/forms.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenloader.h"
#include "runtime/screens/component.h"
#include "runtime/screens/runcycle.h"

namespace fuzzobj {

inline TForm& Form() {
  static TForm* form = [] {
    // Never destroyed: the process ends without tearing the screens down.
    Application = new TScreenApplication(nullptr);
    RegisterScreenObjects();
    RegisterFigureFactories();
    auto* f = new TForm(Application);
    f->SetName("FUZZFORM");
    f->SetBounds(0, 0, 640, 480);
    f->Show();
    return f;
  }();
  CurrentForm = form;
  return *form;
}

// A new object of the class on a figure of the kind; it stays for the
// process's life, so each input only reads into it.
template <class T>
T* Place(const ComponentClass& cls, uint8_t kind = fkWindow) {
  TForm& form = Form();
  static int figures = 0;
  auto* figure = new TWinControl(&form);
  figure->SetParent(&form);
  figure->SetName("Figure" + std::to_string(++figures));
  figure->SetBounds(10, 10, 300, 200);
  figure->SetObjKind(kind);
  CurrentFigure = figure;
  Component* object = cls.Construct().release();
  figure->RunObject = object;
  object->Cycle();
  CurrentFigure = figure;
  return dynamic_cast<T*>(object);
}

}  // namespace fuzzobj
