// The base class of every screen object, the registry of object classes that
// the screen loader finds them in, and the two code tables every figure uses.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/runobject.h"
#include "platform/system/wintypes.h"
#include "runtime/screens/screenstream.h"
#include "runtime/screens/figurestate.h"

class Component;

// A class reference: the class's own name (as its code spells it) and how to
// make an instance. Construct() runs the virtual constructor Create.
struct ComponentClass {
  const char* Name;
  Component* (*New)();
  std::unique_ptr<Component> Construct() const;
};

template <class T>
Component* NewComponent() {
  return new T;
}

// A control's RunObject is always one of these.
class Component : public TRunObject {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  // Destroy: uncounts the instance that Create counted.
  ~Component() override;

  // The virtual operations, in slot order.
  // 0: the virtual constructor, run by ComponentClass::Construct.
  virtual void Create();
  // 1: designer property list; the base gives two empty texts.
  virtual void GetProperty(int32_t index, std::string& caption, int32_t captionMax,
                           std::string& value, int32_t valueMax);
  // 2: designer property change by index.
  virtual void SetProperty(int32_t index, const std::string& value);
  // 3
  virtual void ReservedSlot3(int32_t arg);
  // 4: run-time update from the linked variables.
  virtual void Cycle();
  // 5, 6: designer; both mark the object started.
  virtual void Start();
  virtual void VarSearch();
  // 7: blinks CurrentFigure (see SetBlinkBridge).
  virtual void Blink();
  // 8: draws over the figure.
  virtual void Paint(DWORD dc);
  // 9, 10: the object's data in the screen stream.
  virtual void Save(ScreenStream& stream);
  virtual void Load(ScreenStream& stream);
  // 11: clears the shared ChoiceList when it exists.
  virtual void Choices();
  // 12
  virtual int32_t ReservedSlot12();

  // The object's own class name (not the upper-case registry key).
  const char* ClassName() const { return class_ ? class_->Name : "Component"; }
  const ComponentClass* Class() const { return class_; }

  int32_t Kind = 0;
  uint8_t Changed = 0;
  uint8_t Started = 0;
  uint8_t Active = 0;
  uint8_t Blinking = 0;
  uint8_t Loaded = 0;

 private:
  friend struct ComponentClass;
  const ComponentClass* class_ = nullptr;
  bool counted_ = false;
};

// The screen object a control carries as its RunObject, or null.
inline Component* AsComponent(TRunObject* object) { return static_cast<Component*>(object); }

// Until figures carry their fields, Blink reaches CurrentFigure's visibility
// through these; unset members make Blink do nothing.
struct BlinkBridge {
  bool (*GetVisible)() = nullptr;
  void (*SetVisible)(bool) = nullptr;
};
void SetBlinkBridge(const BlinkBridge& bridge);

struct ObjectClassEntry {
  bool HasName = false;       // false: registered with an empty name (nil)
  std::string ClassName;      // upper case, the key
  std::string UnitName;       // upper case, at most 20 characters
  int32_t InstanceCount = 0;
  int32_t Kind = 0;
  const ComponentClass* ClassRef = nullptr;
  uint8_t InUse = 0;
};

// Registration order; entries stay until ClearObjectClasses (exit).
const std::vector<ObjectClassEntry>& ObjectClassList();
void RegisterObjectClass(std::string_view className, std::string_view unitName, int32_t kind,
                         const ComponentClass* classRef);
bool IsObjectClassRegistered(std::string_view className);
// typeName is compared, case-sensitive, with the first 10 characters of each
// registered name.
const ComponentClass* FindObjectClass(std::string_view typeName);
// The entry found as FindObjectClass finds it, or null.
const ObjectClassEntry* FindObjectClassEntry(std::string_view typeName);
void CountObjectInstance(std::string_view className, bool add);
void RegisterControlClasses(std::string_view page, const std::vector<const ComponentClass*>& classes);
void ClearObjectClasses();

// The shared list of allowed values for property editors; null until first use.
std::vector<std::string>* ChoiceList();
void SetChoiceList(const std::vector<const char*>& texts);
void FreeChoiceList();

// ASCII upper case, as the registries key their names.
std::string UpperCaseName(std::string_view s);

// One-byte figure kind codes.
enum FigureKind : uint8_t {
  fkLine = 100,
  fkRectangle = 101,
  fkRoundRect = 102,
  fkCircle = 103,
  fkEllipse = 104,
  fkPolyLine = 105,
  fkText = 106,
  fkActiveX = 107,
  fkArc = 110,
  fkPolygon = 112,
  fkEdit = 114,
  fkFrame = 115,
  fkGroup = 116,
  fkButton = 121,
  fkValue = 122,
  fkBarV = 123,
  fkBarH = 124,
  fkSupp = 127,
  fkListBox = 128,
  fkBitmap = 133,
  fkSwitch = 134,
  fkCombo = 136,
  fkNoteBook = 143,
  fkShade = 144,
  fkWindow = 145,
  fkTabSet = 146,
  fkXPButton = 147,
};

bool IsFigureKind(int code);
// The kind's name ("Button" for 121), which also forms figure names; null for
// codes that are not kinds, and for 107, whose figures carry no kind name.
const char* FigureKindName(int code);

// When a figure's bound handler runs.
enum EventKind : uint8_t {
  ekNever = 0,
  ekOnStart = 1,
  ekOnEnd = 2,
  ekAlways = 3,
  ekOnInput = 4,
  ek100ms = 5,
  ek500ms = 6,
};

struct EventState {
  bool Start = false;     // START_SCEN
  bool End = false;       // END_SCEN
  bool EventApp = false;  // EVENTAPP
  int32_t Bt100 = 0;      // BT100
  int32_t Bt500 = 0;      // BT_500
};
// Whether a handler of the given event kind runs in a cycle with this state.
bool EventKindDue(int kind, const EventState& s);
