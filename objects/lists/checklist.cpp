/*
 * Builds the check-list object's TSCheckList from its list-box figure, then sets, reads, saves and
 * loads the ticks of its items. Cycle and Start build while ListPending is set. SaveToFile writes
 * two lines per item, its text and "T" or "F", which LoadFromFile reads back in pairs.
 */
#include "objects/lists/checklist.h"

#include <string_view>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/controls/showmessage.h"

const ComponentClass kCheckListBoxClass{"CheckListBox", &NewComponent<CheckListBox>};

void CheckListBox::Cycle() {
  // Build is retried on each cycle until ListPending clears.
  if (ListPending) Build();
}

void CheckListBox::Start() {
  Component::Start();
  if (!ListPending) return;
  Build();
  // Only a list built at start is disabled; one built later by Cycle is left as it is.
  if (list_) list_->SetEnabled(false);
}

void CheckListBox::Build() {
  BuildControl(
      list_, ListPending,
      [](TSCheckList& list, TControl& figure) {
        list.LineColor = figure.LineColor;
        list.SetFillColor(figure.FillColor);
        list.SetObjKind(figure.ObjKind);
        list.Font.Name = figure.Font.Name;
        if (auto* box = dynamic_cast<TCustomListBox*>(&figure)) {
          list.BorderStyle = box->BorderStyle;
          list.SetSorted(box->Sorted());
        }
      },
      [](TSCheckList&) {});
}

void CheckListBox::SetChecked(int32_t n, bool state) {
  if (n >= 0 && list_) list_->SetChecked(n, state);
}

bool CheckListBox::GetChecked(int32_t n, bool fallback) const {
  if (n < 0) return fallback;
  // Without a built list any n >= 0 reads as unticked, whatever the fallback.
  return list_ && list_->Checked(n);
}

void CheckListBox::SaveToFile(const std::string& name) const {
  std::string text;
  if (TSCheckList* list = list_.get()) {
    for (int i = 0; i < list->Items.Count(); ++i) {
      const std::string item = WideToAnsi(list->Items.Strings(i));
      // One line per text: a line break would read back as another item
      // and put every tick after it on the wrong one.
      if (item.find_first_of("\r\n") != std::string::npos) {
        const std::string why = "Cannot write " + name + ": item " + std::to_string(i) + " holds a line break";
        ShowMessage(why);
        throw EInOutError(kIoWriteError, why);
      }
      // An item "Pump" that is ticked writes "Pump\r\nT\r\n".
      text += item + "\r\n" + (list->Checked(i) ? "T" : "F") + "\r\n";
    }
  }
  if (!SaveFileAtomic(name, text)) {
    ShowMessage("Error OpenTextFile " + name);
    throw EInOutError(kIoWriteError, "Cannot write " + name);
  }
}

bool CheckListBox::LoadFromFile(const std::string& name) {
  TSCheckList* list = list_.get();
  std::string data;
  if (!list || !LoadFileBytes(name, data)) return false;
  size_t pos = 0;
  auto nextLine = [&](std::string_view& line) {
    if (pos >= data.size()) return false;
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    line = std::string_view(data).substr(pos, end - pos);
    // Trailing CRs are dropped, so files with CR LF and with bare LF both read.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    return true;
  };
  // Items are cleared and refilled inside one update so the list is redrawn once.
  list->BeginUpdate();
  list->Items.Clear();
  std::string_view text, state;
  // Both lines of a pair must be read, so an odd last text line is dropped.
  while (nextLine(text) && nextLine(state)) {
    const int at = list->Items.Add(AnsiToWide(text));
    // Only an exact "T" ticks; any other state line leaves the item unticked.
    list->SetChecked(at, state == "T");
  }
  list->EndUpdate();
  return true;
}
