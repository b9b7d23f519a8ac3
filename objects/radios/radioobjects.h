// The radio screen objects: a switch figure becomes a radio button with a
// wide-text caption at the first cycle. TCRadio is bound to a script
// variable (GETRADIO/SETRADIO), RadioB is read and set by the screens
// through its State.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/objectcontrol.h"
#include "objects/common/records.h"
#include "runtime/screens/component.h"
#include "runtime/figures/unicoderadio.h"

class RadioObjectBase : public Component {
 public:
  RadioObjectBase() { Kind = fkSwitch; }
  void Cycle() override;
  void Start() override;

  TUnicodeRadioButton* Radio() const { return radio_.get(); }
  uint8_t Unbuilt = 1;

 protected:
  // Builds the radio in place of the switch figure when it is not built.
  void BuildIfNeeded();
  bool CheckedState();
  // A change made while the radio's parent is hidden first gives the
  // focus to the current figure's window.
  void SetCheckedState(bool on);
  // TCRadio keeps the untranslated caption for the language switch.
  virtual bool KeepsUntranslatedCaption() const { return false; }

 private:
  ObjectControl<TUnicodeRadioButton> radio_{this};
};

class TCRadio : public RadioObjectBase {
 public:
  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;

  bool GetChecked() { return CheckedState(); }
  void SetChecked(bool on) { SetCheckedState(on); }

  std::string Hint;
  CaseRec Settings;

 protected:
  bool KeepsUntranslatedCaption() const override { return true; }

 private:
  void EditSettings();
};

class RadioB : public RadioObjectBase {
 public:
  bool GetState() { return CheckedState(); }
  void SetState(bool on) { SetCheckedState(on); }
};

extern const ComponentClass kTCRadioClass;
extern const ComponentClass kRadioBClass;
// Registers "TCRADIO", and "RADIOB" ("RADIOBUT").
void RegisterRadioObjects();
