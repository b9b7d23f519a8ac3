/*
 * Keeps two in-process tables in function-local statics: global atoms, stored upper-cased so names
 * match regardless of ASCII case, and window properties keyed by window and upper-cased name.
 * SetTabletPenProperty gets an atom for its name before it sets or removes the property. Entries
 * of windows that no longer exist are dropped on the next SetProp. Touch registration goes through
 * a routine pointer that StartTouchUnit leaves null.
 */
#include "platform/events/touch.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/events/messages.h"

RegisterTouchWindowRoutine RegisterTouchWindowProc = nullptr;

namespace {

constexpr size_t kMaxAtomName = 255;
constexpr ATOM kFirstAtom = 0xC000;  // string atoms start here

// Only ASCII a to z change; every other byte, non-ASCII letters included, is kept as it is, so
// those letters still compare by case.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Index i of this list is atom kFirstAtom + i: the first name added gets 0xC000, the second
// 0xC001.
std::vector<std::string>& Atoms() {
  static std::vector<std::string> atoms;
  return atoms;
}

using PropKey = std::pair<HWND, std::string>;
std::map<PropKey, HANDLE>& Props() {
  static std::map<PropKey, HANDLE> props;
  return props;
}

// Properties of destroyed windows go when the table is next written, so it
// stays as large as the live windows' properties.
void ForgetDeadWindows() {
  std::erase_if(Props(), [](const auto& p) { return !IsWindow(p.first.first); });
}

}  // namespace

void StartTouchUnit() {
  // No system library offers touch registration here.
  RegisterTouchWindowProc = nullptr;
}

bool RegisterTouchIfAvailable(HWND window) {
  return RegisterTouchWindowProc && RegisterTouchWindowProc(window, 0) != 0;
}

void SetTabletPenProperty(HWND window, bool remove) {
  // A name that cannot get an atom (empty, over 255 characters, or a full table) leaves the
  // property untouched.
  if (GlobalAddAtom(kTabletPenServiceProperty) == 0) return;
  if (remove)
    RemoveProp(window, kTabletPenServiceProperty);
  else
    SetProp(window, kTabletPenServiceProperty, 1);
}

ATOM GlobalFindAtom(std::string_view name) {
  const std::string key = Upper(name);
  const auto& atoms = Atoms();
  for (size_t i = 0; i < atoms.size(); ++i)
    if (atoms[i] == key) return static_cast<ATOM>(kFirstAtom + i);
  return 0;
}

ATOM GlobalAddAtom(std::string_view name) {
  if (name.empty() || name.size() > kMaxAtomName) return 0;
  if (ATOM a = GlobalFindAtom(name)) return a;
  // Room for 0x4000 names, so the last atom handed out is 0xFFFF.
  if (Atoms().size() >= size_t{0x10000 - kFirstAtom}) return 0;
  Atoms().push_back(Upper(name));
  return static_cast<ATOM>(kFirstAtom + Atoms().size() - 1);
}

BOOL SetProp(HWND window, std::string_view name, HANDLE data) {
  if (!IsWindow(window) || name.empty()) return FALSE;
  ForgetDeadWindows();
  Props()[{window, Upper(name)}] = data;
  return TRUE;
}

HANDLE GetProp(HWND window, std::string_view name) {
  if (!IsWindow(window)) return 0;
  auto it = Props().find({window, Upper(name)});
  return it == Props().end() ? 0 : it->second;
}

HANDLE RemoveProp(HWND window, std::string_view name) {
  auto it = Props().find({window, Upper(name)});
  if (it == Props().end()) return 0;
  const HANDLE data = it->second;
  Props().erase(it);
  // The entry is dropped even when the window is dead, but its data then reads as 0.
  return IsWindow(window) ? data : 0;
}
