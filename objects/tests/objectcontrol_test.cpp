#include "objects/common/objectcontrol.h"

#include <gtest/gtest.h>

#include "runtime/loader/screenevents.h"
#include "support/screen_fixture.h"

namespace {

// The smallest object with a control of its own.
class TBoxObj : public Component {
 public:
  void Cycle() override {
    if (Box) return;
    auto* c = new TWinControl(CurrentForm);
    Box.Watch(c);
    ReplaceCurrentPlaceholder(c);
  }
  ObjectControl<TWinControl> Box{this};
};
const ComponentClass kBoxObj{"TBoxObj", &NewComponent<TBoxObj>};

class ObjectControlTest : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterObjectClass("TBoxObj", "TESTS", 145, &kBoxObj);
    ScreenBuilder b(7, "Box");
    b.Figure(fkWindow, "Frame", 0, 0, 300, 200);
    auto& rec = b.Figure(fkWindow, "Box1", 10, 20, 110, 70);
    SetField(rec.Attr.ParentName, "FRAME", "parent");
    SetField(rec.Attr.RunClassName, "TBoxObj", "class");
    auto& inside = b.Figure(fkText, "Inside", 2, 2, 40, 12);
    SetField(inside.Attr.ParentName, "BOX1", "parent");
    form = Load("BOXSCR", b.Build());
    ASSERT_NE(form, nullptr);
    box = FindFigureByName(form, "BOX1");
    ASSERT_NE(box, nullptr);
    obj = dynamic_cast<TBoxObj*>(box->RunObject);
    ASSERT_NE(obj, nullptr);
  }

  TCustomForm* form = nullptr;
  TControl* box = nullptr;
  TBoxObj* obj = nullptr;
};

TEST_F(ObjectControlTest, TheControlTakesThePlaceholdersPlace) {
  EXPECT_EQ(obj->Box.get(), box);
  EXPECT_EQ(box->Owner(), form);
  EXPECT_EQ(box->Parent(), FindFigureByName(form, "FRAME"));
  EXPECT_EQ(box->BoundsRect(), (TRect{10, 20, 110, 70}));
  EXPECT_EQ(box->ObjKind, fkWindow);
  EXPECT_EQ(AnimatedFigures(), std::vector<TControl*>{box});
  // Figures loaded later find the control as their parent.
  EXPECT_EQ(FindFigureByName(form, "INSIDE")->Parent(), box);
  // Only one control of that name is left on the form.
  int named = 0;
  for (int i = 0; i < form->ComponentCount(); ++i) named += form->Components(i)->Name() == "BOX1";
  EXPECT_EQ(named, 1);
}

TEST_F(ObjectControlTest, TheObjectForgetsAControlThatIsFreedFirst) {
  delete box;
  EXPECT_EQ(obj->Box.get(), nullptr);
  EXPECT_FALSE(obj->Box);
  delete form;
}

TEST_F(ObjectControlTest, TheControlForgetsAnObjectThatIsFreedFirst) {
  {
    // An object of the same class watching the control, gone before it.
    TBoxObj other;
    other.Box.Watch(static_cast<TWinControl*>(box));
    box->RunObject = &other;
  }
  EXPECT_EQ(box->RunObject, nullptr);
  delete form;  // frees the control and the loader's object once each
}

}  // namespace
