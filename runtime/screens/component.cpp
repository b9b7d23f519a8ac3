/*
 * Implements the default slots of the Component base, a process-wide registry of object classes
 * kept in registration order with instance counts, a shared choice list for property editors, and
 * the figure-kind and event-kind lookups. ComponentClass::Construct sets the class before running
 * Create, so Create counts the instance under the registered name, and the destructor uncounts it
 * only if Create counted. Registry keys are upper-case names, while FindObjectClass compares its
 * typeName case-sensitively with the first 10 characters of those keys. Blink reads the global
 * bridge that SetBlinkBridge sets, on every call.
 */
#include "runtime/screens/component.h"

#include "runtime/stores/sysvars.h"

namespace {

// A function-local static, so the list exists on first use whatever the order of static
// initialisation.
std::vector<ObjectClassEntry>& Classes() {
  static std::vector<ObjectClassEntry> list;
  return list;
}

std::unique_ptr<std::vector<std::string>>& ChoiceStore() {
  static std::unique_ptr<std::vector<std::string>> list;
  return list;
}

BlinkBridge g_blink;

// Exact lookup with letter case ignored, done by upper-casing the query; an empty query returns
// null, and entries registered with an empty name never match.
ObjectClassEntry* EntryByName(std::string_view className) {
  if (className.empty()) return nullptr;
  std::string key = UpperCaseName(className);
  for (auto& e : Classes())
    if (e.HasName && e.ClassName == key) return &e;
  return nullptr;
}

}  // namespace

// Only ASCII a-z change, so "myObj1" becomes "MYOBJ1" and every other byte stays as it is.
std::string UpperCaseName(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::unique_ptr<Component> ComponentClass::Construct() const {
  std::unique_ptr<Component> c(New());
  // class_ must be set before Create runs, or ClassName would report "Component" and the count
  // would go to the wrong entry.
  c->class_ = this;
  c->Create();
  return c;
}

Component::~Component() {
  if (counted_) CountObjectInstance(ClassName(), false);
}

void Component::Create() {
  Changed = 0;
  Started = 0;
  Loaded = 0;
  Active = 1;
  // counted_ keeps a second Create from counting twice and lets the destructor uncount exactly
  // once.
  if (!counted_) {
    CountObjectInstance(ClassName(), true);
    counted_ = true;
  }
}

void Component::GetProperty(int32_t, std::string& caption, int32_t, std::string& value, int32_t) {
  caption.clear();
  value.clear();
}

void Component::SetProperty(int32_t, const std::string&) {}
void Component::ReservedSlot3(int32_t) {}
void Component::Cycle() {}
void Component::Start() { Started = 1; }
void Component::VarSearch() { Started = 1; }

void Component::Blink() {
  if (!g_blink.SetVisible) return;
  // Blinking 0 forces the figure visible. Blinking 1 flips visibility only in cycles where BT_500
  // is 1. Any other value leaves visibility unchanged.
  if (Blinking == 0) {
    g_blink.SetVisible(true);
  } else if (Blinking == 1 && SystemVars.BT_500 == 1 && g_blink.GetVisible) {
    g_blink.SetVisible(!g_blink.GetVisible());
  }
}

void Component::Paint(DWORD) {}
void Component::Save(ScreenStream&) {}
void Component::Load(ScreenStream&) { Loaded = 1; }

void Component::Choices() {
  if (auto* list = ChoiceList()) list->clear();
}

int32_t Component::ReservedSlot12() { return 0; }

void SetBlinkBridge(const BlinkBridge& bridge) { g_blink = bridge; }

const std::vector<ObjectClassEntry>& ObjectClassList() { return Classes(); }

void RegisterObjectClass(std::string_view className, std::string_view unitName, int32_t kind,
                         const ComponentClass* classRef) {
  // A repeated name, letter case ignored, is skipped, so the first registration wins. Empty names
  // never match the lookup, so each one is appended again.
  if (IsObjectClassRegistered(className)) return;
  ObjectClassEntry e;
  e.HasName = !className.empty();
  e.ClassName = UpperCaseName(className);
  // At most the first 20 characters of the unit name are kept, then upper-cased.
  e.UnitName = UpperCaseName(unitName.substr(0, 20));
  e.Kind = kind;
  e.ClassRef = classRef;
  Classes().push_back(std::move(e));
}

bool IsObjectClassRegistered(std::string_view className) { return EntryByName(className) != nullptr; }

const ObjectClassEntry* FindObjectClassEntry(std::string_view typeName) {
  for (const auto& e : Classes()) {
    if (!e.HasName) continue;
    // A prefix match, so a registered "TEMPERATUREDISPLAY" matches the typeName "TEMPERATUR". The
    // query is not upper-cased, so lower-case letters never match, and the first entry in
    // registration order wins.
    if (std::string_view(e.ClassName).substr(0, 10) == typeName) return &e;
  }
  return nullptr;
}

const ComponentClass* FindObjectClass(std::string_view typeName) {
  const ObjectClassEntry* e = FindObjectClassEntry(typeName);
  return e ? e->ClassRef : nullptr;
}

void CountObjectInstance(std::string_view className, bool add) {
  ObjectClassEntry* e = EntryByName(className);
  if (!e) return;
  if (add) {
    ++e->InstanceCount;
    e->InUse = 1;
  } else if (e->InstanceCount > 0) {
    if (e->InstanceCount == 1) e->InUse = 0;
    --e->InstanceCount;
  }
}

void RegisterControlClasses(std::string_view, const std::vector<const ComponentClass*>& classes) {
  for (const ComponentClass* c : classes)
    if (c) RegisterObjectClass(c->Name, "", fkActiveX, c);
}

void ClearObjectClasses() { Classes().clear(); }

std::vector<std::string>* ChoiceList() { return ChoiceStore().get(); }

// Creates the list on first use; null texts become empty strings.
void SetChoiceList(const std::vector<const char*>& texts) {
  auto& list = ChoiceStore();
  if (!list) list = std::make_unique<std::vector<std::string>>();
  list->clear();
  for (const char* t : texts) list->emplace_back(t ? t : "");
}

void FreeChoiceList() { ChoiceStore().reset(); }

namespace {

struct KindName {
  uint8_t Code;
  const char* Name;
};

// The codes are not contiguous; 107 has a null name, so it counts as a kind but FigureKindName
// returns null for it.
constexpr KindName kKinds[] = {
    {100, "Line"},   {101, "Rectang"}, {102, "RoundRec"}, {103, "Circle"},   {104, "Ellipse"},
    {105, "PolyLine"}, {106, "Text"},  {107, nullptr},    {110, "Arc"},      {112, "PolyGon"},
    {114, "Edit"},   {115, "Frame"},   {116, "Group"},    {121, "Button"},   {122, "Value"},
    {123, "BarV"},   {124, "BarH"},    {127, "Supp"},     {128, "ListBox"},  {133, "Bmp"},
    {134, "Switch"}, {136, "Combo"},   {143, "NoteBook"}, {144, "Shade"},    {145, "Window"},
    {146, "TabSet"}, {147, "XPBUTTON"},
};

const KindName* FindKind(int code) {
  for (const auto& k : kKinds)
    if (k.Code == code) return &k;
  return nullptr;
}

}  // namespace

bool IsFigureKind(int code) { return FindKind(code) != nullptr; }

const char* FigureKindName(int code) {
  const KindName* k = FindKind(code);
  return k ? k->Name : nullptr;
}

bool EventKindDue(int kind, const EventState& s) {
  switch (kind) {
    case ekOnStart: return s.Start;
    case ekOnEnd: return s.End;
    case ekAlways: return true;
    // Input handlers also run in start and end cycles, not only when EventApp is set.
    case ekOnInput: return s.EventApp || s.Start || s.End;
    case ek100ms: return s.Bt100 == 1;
    case ek500ms: return s.Bt500 == 1;
    default: return false;
  }
}
