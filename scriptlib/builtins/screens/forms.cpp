// Index: screens by name; numbered copies (DUPLICATEFORM); the current form;
// the form settings file (SAVEFORM, LOADFORM).
#include "scriptlib/builtins/screens/forms.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "runtime/stores/archive.h"
#include "runtime/api/figureapi.h"
#include "runtime/screens/figurestate.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "scriptlib/core/loader.h"

namespace {

// ---- screens by name -------------------------------------------------------------------

// The empty name stands for the current form's own name.
TCustomForm* NamedForm(std::string_view name) {
  if (name.empty()) return CurrentForm ? FindRegisteredScreen(CurrentForm->Name()) : nullptr;
  return FindRegisteredScreen(name);
}

bool CloseForm(TCustomForm* form) {
  if (form->Visible()) {
    TCustomForm* const saved = CurrentForm;
    CurrentForm = form;
    form->Hide();
    CurrentForm = saved;
  }
  return true;
}

void CloseFormB(BuiltinCall& call) {
  TCustomForm* form = FindRegisteredScreen(call.Str(0));
  call.ReturnBool(form && CloseForm(form));
}

void CloseAllForms(BuiltinCall&) {
  std::vector<TCustomForm*> forms;
  for (const auto& e : ScreenList())
    if (e->Form && e->Form != MainScreenForm && e->Form != Application->MainForm()) forms.push_back(e->Form);
  for (TCustomForm* f : forms) CloseForm(f);
}

void FormVisible(BuiltinCall& call) {
  TCustomForm* form = FindRegisteredScreen(call.Str(0));
  call.ReturnBool(form && form->Visible());
}

// The second parameter is the left edge and the third the top, whatever
// their registered names say.
void FormSetBounds(BuiltinCall& call) {
  TCustomForm* form = NamedForm(call.Str(0));
  if (!form) return call.ReturnBool(false);
  const int32_t left = call.Int(1), top = call.Int(2);
  const int32_t width = call.Int(3) ? call.Int(3) : form->Width();
  const int32_t height = call.Int(4) ? call.Int(4) : form->Height();
  form->DesignBounds.Left = left;
  form->DesignBounds.Top = top;
  form->SetBounds(left, top, width, height);
  call.ReturnBool(true);
}

void FormGetBounds(BuiltinCall& call) {
  TCustomForm* form = NamedForm(call.Str(0));
  const int32_t values[4] = {form ? form->Left() : -1, form ? form->Top() : -1, form ? form->Width() : 0,
                             form ? form->Height() : 0};
  for (int i = 0; i < 4; ++i)
    if (auto* p = call.Var<int32_t>(i + 1)) *p = values[i];
  call.ReturnBool(form != nullptr);
}

void GetFormHandle(BuiltinCall& call) {
  TCustomForm* form = FindRegisteredScreen(call.Str(0));
  call.ReturnInt(form ? static_cast<int32_t>(form->Handle()) : 0);
}

// ---- numbered copies ---------------------------------------------------------------------

void MoveForm(TCustomForm* form, int32_t left, int32_t top) {
  if (left == 0 && top == 0) return;
  form->DesignBounds.Left = left;
  form->DesignBounds.Top = top;
  form->SetBounds(left, top, form->Width(), form->Height());
}

// A screen name is a plain name: it becomes part of file names.
bool PlainScreenName(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// A folder of the process's own (mode 0700) that holds the copies of a
// screen's files while the copy is built; removed with them afterwards.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-copy-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateFolder() {
    for (const std::string& f : files_) DeleteFile(f);
    if (!path_.empty()) rmdir(path_.c_str());
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Copies an entry of the archive or the disk in; its path, or "" on failure.
  std::string Extract(std::string_view entry, const std::string& name) {
    if (path_.empty()) return {};
    std::string file = path_ + "/" + name;
    if (!ExtractMergedFile(entry, file)) return {};
    files_.push_back(file);
    return file;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The figure lists of the copies live as long as the program.
std::vector<std::unique_ptr<FigureList>>& CopyFigureLists() {
  static std::vector<std::unique_ptr<FigureList>> lists;
  return lists;
}

void DuplicateForm(BuiltinCall& call) {
  const std::string_view name = call.Str(0);
  const int32_t copy = call.Int(1);
  int32_t monitor = call.Int(2);
  const int32_t left = call.Int(3), top = call.Int(4);
  if (monitor <= 0 || monitor > Screen->MonitorCount()) monitor = 1;
  if (!PlainScreenName(name)) return;
  if (copy == 0) {
    if (TCustomForm* form = FindRegisteredScreen(name)) MoveForm(form, left, top);
    return;
  }
  const std::string newName = UpperText(name) + std::to_string(copy);
  if (FindRegisteredScreen(newName)) return DisplayScreen(newName);

  PrivateFolder folder;
  ScriptLoader* loader = ActiveScriptLoader();
  std::string unitName;
  const std::string original = std::string(name) + "_Auto.qpu";
  const std::string code = folder.Extract(original, newName + "_Auto.qpu");
  if (!code.empty() && loader) {
    // The copy finds its used units where the original does, not in the
    // private folder it is loaded from.
    loader->LoadQpuFileAs(code, original);
    if (TProgRun* p = loader->LoaderLastError.empty() ? loader->FindProgram(code) : nullptr) {
      p->State = 1;  // the screen's cycle runs it, not the task list
      // The screen lives as long as the program: its code is never unloaded
      // or loaded again from under it.
      ++p->Holders;
      unitName = p->Name;
    }
  }
  const std::string screen = folder.Extract(std::string(name) + ".syn", newName + ".syn");
  if (screen.empty()) return;
  TCustomForm* form = nullptr;
  if (!LoadScreenFile(newName, screen, form, name) || !form) return;
  const std::string menu = std::string(name) + ".RC";
  if (OpenMergedFile(menu)) BuildScreenMenu(menu, {}, form);
  MoveForm(form, left, top);
  CycleProc cycle;
  if (!unitName.empty())
    cycle = [unitName] {
      ScriptLoader* l = ActiveScriptLoader();
      TProgRun* p = l ? l->FindProgram(unitName) : nullptr;
      if (p && p->MainEntry) l->CallUnitCode(p->MainEntry, UnitCallKind::Routine);
    };
  RegisterScreen(newName, CopyFigureLists().emplace_back(), cycle, form);
  form->SetMonitorNumber(monitor);
  form->Show();
}

// ---- the current form --------------------------------------------------------------------

void ChangeBackgroundColor(BuiltinCall& call) {
  TWinControl* parent = CurrentFigure ? CurrentFigure->Parent() : nullptr;
  if (!parent || parent->Color == static_cast<TColor>(call.Int(0))) return;
  parent->Color = static_cast<TColor>(call.Int(0));
  parent->Invalidate();
}

void FormProgCountCall(BuiltinCall& call) { call.ReturnInt(CurrentForm ? CurrentForm->CycleCount : 0); }

// ---- the form settings file ----------------------------------------------------------------

constexpr size_t kBoundsBytes = 16;
constexpr size_t kTextSlot = 256;

void PutInt(std::string& out, int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

void PutNameAndBounds(std::string& out, std::string_view name, const TRect& r) {
  name = name.substr(0, 255);
  out += static_cast<char>(name.size());
  out += name;
  for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom}) PutInt(out, v);
}

// Puts the current figure back however the routine ends.
using KeepCurrentFigure = KeptCurrentFigure;

void SaveForm(BuiltinCall& call) {
  TCustomForm* form = CurrentForm;
  if (!form) return;
  KeepCurrentFigure keep;
  std::string out;
  PutNameAndBounds(out, form->Name(), form->BoundsRect());
  for (int i = 0; i < form->ControlCount(); ++i) {
    TControl* c = form->Controls(i);
    FigSelect(c->Name());
    PutNameAndBounds(out, c->Name(), c->BoundsRect());
    PutInt(out, figapi::GetColor());
    PutInt(out, figapi::GetFillColor());
    PutInt(out, CurrentFigure ? CurrentFigure->Font.Height() : 0);
    const std::string text = FigGetMessage().substr(0, 255);
    std::string slot(kTextSlot, '\0');
    slot[0] = static_cast<char>(text.size());
    slot.replace(1, text.size(), text);
    out += slot;
  }
  if (!SaveFileAtomic(call.Str(0), out)) throw EInOutError(kIoWriteError, "Cannot write " + std::string(call.Str(0)));
}

// Reads the records of a form settings file in order; a record cut short
// ends the reading.
class SettingsReader {
 public:
  explicit SettingsReader(std::string data) : data_(std::move(data)) {}

  bool NameAndBounds(std::string& name, TRect& r) {
    if (at_ >= data_.size()) return false;
    const size_t n = static_cast<uint8_t>(data_[at_]);
    if (data_.size() - at_ < 1 + n + kBoundsBytes) return false;
    name = data_.substr(at_ + 1, n);
    at_ += 1 + n;
    int32_t v[4];
    for (int32_t& x : v) x = Int();
    r = {v[0], v[1], v[2], v[3]};
    return true;
  }
  bool Has(size_t bytes) const { return data_.size() - at_ >= bytes; }
  int32_t Int() {
    int32_t v;
    std::memcpy(&v, data_.data() + at_, 4);
    at_ += 4;
    return v;
  }
  std::string Text() {
    const size_t n = static_cast<uint8_t>(data_[at_]);
    std::string t = data_.substr(at_ + 1, n);
    at_ += kTextSlot;
    return t;
  }

 private:
  std::string data_;
  size_t at_ = 0;
};

// Far beyond every screen, yet every sum of two edges still fits.
constexpr int32_t kFarthestEdge = 1 << 24;

// A rectangle SAVEFORM could not have written (an edge past the farthest,
// or its right or bottom before its left or top) leaves the bounds as they were.
void SetRect(TControl* c, const TRect& r) {
  for (const int32_t edge : {r.Left, r.Top, r.Right, r.Bottom}) {
    if (edge < -kFarthestEdge || edge > kFarthestEdge) return;
  }
  if (r.Right < r.Left || r.Bottom < r.Top) return;
  c->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void LoadForm(BuiltinCall& call) {
  std::string data;
  if (!CurrentForm || !FileExists(call.Str(0))) return;
  if (!LoadFileBytes(call.Str(0), data)) throw EInOutError(kIoFileNotFound, "Cannot read " + std::string(call.Str(0)));
  KeepCurrentFigure keep;
  SettingsReader in(std::move(data));
  std::string name;
  TRect r;
  if (!in.NameAndBounds(name, r)) return;
  if (FigSelect(name))
    SetRect(CurrentFigure, r);
  else
    SetRect(CurrentForm, r);
  while (in.NameAndBounds(name, r) && in.Has(12 + kTextSlot)) {
    const int32_t pen = in.Int(), fill = in.Int(), fontHeight = in.Int();
    const std::string text = in.Text();
    if (!FigSelect(name)) continue;
    SetRect(CurrentFigure, r);
    figapi::SetColor(pen);
    figapi::SetFillColor(fill);
    CurrentFigure->SetFontHeight(fontHeight);
    FigSetMessage(text);
  }
}

const FigureBuiltinBody kBodies[] = {
    {"CLOSEFORM", CloseFormB},
    {"CLOSEALLFORMS", CloseAllForms},
    {"FORMVISIBLE", FormVisible},
    {"FORMSETBOUNDS", FormSetBounds},
    {"FORMGETBOUNDS", FormGetBounds},
    {"GETFORMHANDLE", GetFormHandle},
    {"DUPLICATEFORM", DuplicateForm},
    {"CHANGEBACKGROUNDCOLOR", ChangeBackgroundColor},
    {"FORMPROGCOUNTCALL", FormProgCountCall},
    {"SAVEFORM", SaveForm},
    {"LOADFORM", LoadForm},
};

}  // namespace

std::span<const FigureBuiltinBody> FormBuiltinBodies() { return kBodies; }
