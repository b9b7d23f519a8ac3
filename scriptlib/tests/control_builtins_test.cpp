#include <gtest/gtest.h>

#include "objects/buttons/tcbutton.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/stdctrls.h"
#include "runtime/figureapi.h"
#include "runtime/sysvars.h"
#include "support/builtin_body_call.h"

namespace {

using Call = BuiltinBodyCall;

class ControlBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    form = new TForm(Application);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetName("Edit1");
    edit->SetObjKind(fkEdit);
    CurrentForm = form;
    CurrentFigure = edit;
    LatchedKey = 0xFFFF;
    SystemVars.LBUTTONUP = 0;
  }
  void TearDown() override {
    edit->RunObject = nullptr;
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    LatchedKey = 0xFFFF;
    SystemVars.LBUTTONUP = 0;
    delete form;
  }
  // Bit 3 of word, as an IntBool variable parameter designates it.
  Call BitCall(const char* name, uint16_t key) {
    Call c(name);
    c.Ref(0, &word).Int(1, key);
    c.call.args[0].extra = 3;
    return c;
  }
  TForm* form = nullptr;
  TEdit* edit = nullptr;
  uint32_t word = 0x80000001;
};

TEST_F(ControlBuiltins, PushButtonFollowsTheKeyAndTheMouseOnItsBitOnly) {
  LatchedKey = 13;
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000009u);
  EXPECT_TRUE(figapi::GetButton());

  LatchedKey = 0xFFFF;  // a key was released
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000001u);
  EXPECT_FALSE(figapi::GetButton());

  LatchedKey = 0;
  edit->LeftDownEdge = 1;
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000009u);
  SystemVars.LBUTTONUP = 1;
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000001u);

  edit->SetEnabled(false);
  LatchedKey = 13;
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000001u);
}

TEST_F(ControlBuiltins, ToggleButtonInvertsOnAClickOrTheKey) {
  LatchedKey = 0;
  edit->LeftDownEdge = 1;
  BitCall("TOGGLEBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000009u);
  BitCall("TOGGLEBUTTON", 13).Run();  // no edge, no key: unchanged
  EXPECT_EQ(word, 0x80000009u);
  LatchedKey = 13;
  BitCall("TOGGLEBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000001u);
}

TEST_F(ControlBuiltins, ClassBoundRoutinesLeaveOtherObjectsAlone) {
  TCButtonEx button;
  for (Component* obj : {static_cast<Component*>(nullptr), static_cast<Component*>(&button)}) {
    edit->RunObject = obj;
    EXPECT_EQ(Call("GETRADIO").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("GETTRACKBAR").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("GETUPDOWN").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("TRACKCHANGE").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("TRACKQIOCHANGE").Int(0, 5).Run().call.ordinal, 0u);
    EXPECT_EQ(Call("SLIDERCHANGE").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("SLIDERQIOCHANGE").Real(0, 5).Run().call.ordinal, 0u);
    EXPECT_EQ(Call("GETSLIDER").Run().call.real, 0.0L);
    for (const char* name : {"SETRADIO", "SETTRACKBAR", "SETTRACKEND", "SETTRACKSTART", "SETUPDOWN"})
      Call(name).Int(0, 1).Run();
    Call("SETSLIDER").Real(0, 1).Run();
  }
}

TEST_F(ControlBuiltins, ButtonObjectsTakeTheirStateAndImages) {
  TCButtonEx ex;
  TCButton plain;
  edit->RunObject = &ex;
  Call("VALIDBUTTON").Int(0, 0).Run();
  EXPECT_FALSE(ex.Enabled);
  Call("BUTTONBACKIMAGES").Str(0, "Up.bmp").Str(1, "Down.bmp").Run();
  EXPECT_EQ(ex.ImageUp, "Up.bmp");
  EXPECT_EQ(ex.ImageDown, "Down.bmp");

  edit->RunObject = &plain;
  Call("VALIDBUTTON").Int(0, 0).Run();
  EXPECT_FALSE(plain.Enabled);
  Call("BUTTONBACKIMAGES").Str(0, "Up.bmp").Str(1, "Down.bmp").Run();  // no images to set
}

}  // namespace
