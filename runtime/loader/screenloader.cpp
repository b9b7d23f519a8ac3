#include "runtime/loader/screenloader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/controls/aligndefer.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/menus.h"
#include "platform/system/resources.h"
#include "platform/events/touch.h"
#include "runtime/stores/archive.h"
#include "runtime/screens/component.h"
#include "runtime/stores/dictionary.h"
#include "runtime/figures/figureinput.h"
#include "runtime/figures/figures.h"
#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/api/screenapimenus.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "runtime/screens/screenmenu.h"
#include "runtime/screens/figurestate.h"

const BYTE* RememberedIcon = nullptr;
void (*ActiveDveProc)() = nullptr;
bool (*TakeActiveDveProc)() = nullptr;

namespace {

TApplication* App() { return Application ? Application : kov::DefaultApplication(); }

std::map<int, FigureFactory>& Factories() {
  static std::map<int, FigureFactory> f;
  return f;
}

// Icons by window handle: a handle is never reused for another form while
// the table lives, so a freed form's entry is merely unused.
std::map<HWND, const BYTE*>& FormIcons() {
  static std::map<HWND, const BYTE*> icons;
  return icons;
}
const BYTE* g_applicationIcon = nullptr;

// Raised by ACTIVEDVE, taken by whoever serves the request.
uint8_t g_dvePending = 0;
void RaiseActiveDve() { g_dvePending = 1; }
bool TakeActiveDve() {
  const bool pending = g_dvePending != 0;
  g_dvePending = 0;
  return pending;
}
// Icons carried by screen extensions, kept for the program's life.
std::vector<std::unique_ptr<std::vector<BYTE>>>& ExtensionIcons() {
  static std::vector<std::unique_ptr<std::vector<BYTE>>> icons;
  return icons;
}

// Owns the screen objects attached to a form's figures; freed with the form.
class TRunObjectStore : public TComponent {
 public:
  explicit TRunObjectStore(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TRunObjectStore"; }
  std::vector<std::unique_ptr<Component>> Objects;
};

TRunObjectStore* ObjectStoreOf(TCustomForm* form) {
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* s = dynamic_cast<TRunObjectStore*>(form->Components(i))) return s;
  return new TRunObjectStore(form);
}

// Figures a screen reader could not place: plain controls standing in for
// the drawn figures and screen controls.
class TPlaceholderFigure : public TGraphicControl {
 public:
  explicit TPlaceholderFigure(TComponent* owner) : TGraphicControl(owner) {}
  std::string ClassName() const override { return "TPlaceholderFigure"; }
};
class TPlaceholderWindow : public TWinControl {
 public:
  explicit TPlaceholderWindow(TComponent* owner) : TWinControl(owner) {}
  std::string ClassName() const override { return "TPlaceholderWindow"; }
};

bool WindowedKind(int kind) {
  return kind == fkEdit || kind == fkListBox || kind == fkSwitch || kind == fkCombo || kind == fkWindow;
}

std::u16string Translated(std::string_view ansi) { return TranslateText(AnsiToWide(ansi)); }

std::string AfterLastBackslash(std::string_view name) {
  const auto p = name.find_last_of("\\/");
  return std::string(p == std::string_view::npos ? name : name.substr(p + 1));
}

// The screen's bytes: the program's resource of its name, else "<name>.Syn"
// from the merged archive or the disk.
bool ReadScreenBytes(std::string_view name, std::vector<uint8_t>& out) {
  if (ResourceData r = FindResourceData(RT_RCDATA, name)) {
    out.assign(r.data, r.data + r.size);
    return true;
  }
  std::unique_ptr<TStream> s = OpenMergedFile(std::string(name) + ".Syn");
  if (!s) return false;
  s->SetPosition(0);
  const std::string bytes = s->ReadRest();
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// A screen file the loader refuses: the caption is the screen whose file it
// is, the text names the file and the place.
void ReportBadScreen(std::string_view fileStem, const std::string& what) {
  MessageBox(0, what, fileStem, MB_ICONERROR);
}

template <class Next, class Prev, class Key>
void LinkChains(TCustomForm* form, Key key, Prev prev, Next next) {
  std::vector<TControl*> figs;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (TControl* c = form->Components(i)->AsControl()) figs.push_back(c);
  // Each chain grows at its last member, so linking is one pass.
  std::unordered_map<int32_t, TControl*> last;
  for (TControl* c : figs) {
    const int32_t k = key(c);
    if (k == 0) continue;
    auto [at, first] = last.try_emplace(k, c);
    if (first) continue;
    prev(c) = at->second;
    next(at->second) = c;
    at->second = c;
  }
}

void AddMenuItems(TMenuItem* parent, const std::vector<std::unique_ptr<ScreenMenuItem>>& items, TComponent* owner) {
  for (const auto& it : items) {
    auto* mi = new TMenuItem(owner);
    mi->Caption = mi->TranslatedCaption = AnsiToWide(it->Caption);
    mi->UntranslatedCaption = AnsiToWide(it->Source);
    mi->ItemNumber = it->ItemNumber;
    parent->Add(mi);
    AddMenuItems(mi, it->Items, owner);
  }
}

}  // namespace

// ---- factories -------------------------------------------------------------------------

void SetFigureFactory(int kind, FigureFactory factory) {
  if (factory)
    Factories()[kind] = std::move(factory);
  else
    Factories().erase(kind);
}

void ClearFigureFactories() { Factories().clear(); }

TControl* CreatePlaceholderFigure(const FigureRecord& rec, TCustomForm* form) {
  const AttributsFig& a = rec.Attr;
  TControl* c = WindowedKind(a.Kind) ? static_cast<TControl*>(new TPlaceholderWindow(form))
                                     : static_cast<TControl*>(new TPlaceholderFigure(form));
  // Copies first: the packed fields sit at odd addresses, and std::min takes references.
  const int ax1 = a.X1, ax2 = a.X2, ay1 = a.Y1, ay2 = a.Y2;
  const int x1 = std::min(ax1, ax2), x2 = std::max(ax1, ax2);
  const int y1 = std::min(ay1, ay2), y2 = std::max(ay1, ay2);
  c->SetBounds(x1, y1, x2 - x1, y2 - y1);
  c->Tag = a.Group;
  c->Page = a.Page;
  c->SetText(AnsiToWide(a.Text.Str()));
  return c;
}

// ---- forms ------------------------------------------------------------------------------

bool CreateScreenForm(const ScreenHeader& h, TCustomForm*& form) {
  if (form) {
    RemoveScreenMenu(form);
  } else {
    TScreenForm* f = nullptr;
    App()->CreateForm(f);
    form = f;
  }
  form->SetBounds(h.Left, h.Top, h.Right - h.Left, h.Bottom - h.Top);
  form->Color = static_cast<TColor>(h.Color);
  form->UntranslatedCaption = AnsiToWide(h.Caption.Str());
  const std::u16string caption = TranslateText(form->UntranslatedCaption);
  form->SetText(caption);
  if (form == App()->MainForm()) {
    App()->Title = WideToAnsi(caption);
    MainScreenForm = form;
  }
  form->FormStyle = h.Normal == 0 ? fsStayOnTop : fsNormal;
  if (h.Dialog) {
    form->BorderStyle = bsDialog;
    form->CycleOnlyWhenActive = 1;
  } else if (h.HasCaption == 0) {
    form->BorderStyle = bsSansCaption;
  } else {
    form->BorderStyle = h.Sizeable ? bsSizeable : bsSingle;
  }
  form->Position = h.ScreenCenter ? poScreenCenter : poDesigned;
  if (h.Flags & 1) form->BorderStyle = h.Sizeable ? bsSizeToolWin : bsToolWindow;
  CurrentForm = form;
  SetTabletPenProperty(form->Handle(), false);
  return true;
}

// ---- figures ----------------------------------------------------------------------------

TWinControl* FindParentByName(TCustomForm* form, std::string_view name) {
  if (name.empty() || form->WinControls().empty()) return form;
  std::vector<TWinControl*> stack(form->WinControls().rbegin(), form->WinControls().rend());
  while (!stack.empty()) {
    TWinControl* w = stack.back();
    stack.pop_back();
    if (AnsiSameText(w->Name(), name)) return w;
    stack.insert(stack.end(), w->WinControls().rbegin(), w->WinControls().rend());
  }
  return nullptr;
}

TControl* CreateFigure(ScreenStream& stream, const FigureRecord& rec, TCustomForm* form, std::string_view) {
  const AttributsFig& a = rec.Attr;
  // The ActiveX host is no figure of its own here: no component can be hosted.
  if (a.Kind == fkActiveX || !IsFigureKind(a.Kind)) return nullptr;
  TControl* fig = nullptr;
  auto it = Factories().find(a.Kind);
  if (it != Factories().end())
    fig = it->second(stream, rec, form);
  else
    fig = CreatePlaceholderFigure(rec, form);
  if (!fig) return nullptr;
  // The bounds as read are the figure's rest position: objects, moves and
  // drags go back to them (no component streaming marks the read here).
  fig->DesignBounds = TFigureBounds{fig->Left(), fig->Top(), fig->Width(), fig->Height()};
  fig->ObjKind = a.Kind;
  if (TWinControl* parent = FindParentByName(form, a.ParentName.Str())) {
    fig->SetParent(parent);
    fig->SetVisible(a.Page == 0 || (CurrentForm && a.Page == CurrentForm->CurrentPage));
  } else {
    // No container of that name: the figure stays off the form.
    fig->SetVisible(false);
  }
  const std::string name = UpperCaseName(a.Name.Str());
  try {
    fig->SetName(name);
  } catch (const EComponentError&) {
    // A name the form already has, or no identifier: the figure stays
    // unnamed and cannot be bound, but the rest of the screen loads.
  }
  fig->RunClassName = UpperCaseName(a.RunClassName.Str());
  // A picture in mode 2 gives its form the picture's outline.
  if (a.Kind == fkBitmap)
    if (auto* picture = dynamic_cast<FBase*>(fig); picture && picture->PictureMode == 2)
      SetWindowShape(form, WideToAnsi(picture->Text()));
  return fig;
}

void LinkFigureGroups(TCustomForm* form) {
  LinkChains(
      form, [](TControl* c) { return c->Tag; }, [](TControl* c) -> TControl*& { return c->GroupPrev; },
      [](TControl* c) -> TControl*& { return c->GroupNext; });
}

void LinkComponentGroups(TCustomForm* form) {
  LinkChains(
      form, [](TControl* c) { return c->ObjValue; }, [](TControl* c) -> TControl*& { return c->CompoPrev; },
      [](TControl* c) -> TControl*& { return c->CompoNext; });
}

// ---- menus ----------------------------------------------------------------------------

TMainMenu* ScreenMenuOf(const TCustomForm* form) {
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* m = dynamic_cast<TMainMenu*>(form->Components(i))) return m;
  return nullptr;
}

void RemoveScreenMenu(TCustomForm* form) {
  if (TMainMenu* m = ScreenMenuOf(form)) {
    // The items are owned by the form: free them with the menu.
    std::vector<TMenuItem*> all;
    std::vector<TMenuItem*> stack{m->Items()};
    while (!stack.empty()) {
      TMenuItem* it = stack.back();
      stack.pop_back();
      for (int i = 0; i < it->Count(); ++i) {
        all.push_back(it->Items(i));
        stack.push_back(it->Items(i));
      }
    }
    m->Items()->Clear();
    for (TMenuItem* it : all) delete it;
    delete m;
  }
}

void BuildScreenMenu(std::string_view fileName, const std::vector<std::string>& lines, TCustomForm* form) {
  RemoveScreenMenu(form);
  std::vector<std::string> fromFile;
  const std::vector<std::string>* script = &lines;
  if (lines.empty()) {
    if (fileName.empty() || !(FileExists(fileName) || MergedFileExists(AfterLastBackslash(fileName)))) return;
    std::unique_ptr<TStream> s = OpenMergedFile(fileName);
    if (!s) return;
    s->SetPosition(0);
    const std::string text = s->ReadRest();
    size_t at = 0;
    while (at <= text.size()) {
      size_t eol = text.find('\n', at);
      std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (eol == std::string::npos) {
        if (!line.empty()) fromFile.push_back(line);
        break;
      }
      fromFile.push_back(line);
      at = eol + 1;
    }
    script = &fromFile;
  }
  std::vector<std::string> faults;
  auto items = ParseMenuScript(*script, [](const std::string& s) { return WideToAnsi(Translated(s)); }, &faults);
  if (!faults.empty()) {
    // Told with the lines, a box per script: the menu keeps what it could read.
    const std::string source = fileName.empty() ? form->Name() + "MENU" : AfterLastBackslash(fileName);
    constexpr size_t kFaultsShown = 10;
    std::string text = source + ": the menu cannot be read whole:";
    for (size_t i = 0; i < faults.size() && i < kFaultsShown; ++i) text += "\n" + faults[i];
    if (faults.size() > kFaultsShown) text += "\n(" + std::to_string(faults.size() - kFaultsShown) + " more)";
    MessageBox(0, text, source, MB_ICONERROR);
  }
  InstallScreenMenuHooks();  // the items record their screen as they are made
  auto* menu = new TMainMenu(form);
  AddMenuItems(menu->Items(), items, form);
  form->SetMenu(menu);  // its commands and shortcut keys reach the items
}

// ---- icons -----------------------------------------------------------------------------

const BYTE* FormIcon(const TCustomForm* form) {
  auto it = FormIcons().find(form->Handle());
  return it == FormIcons().end() ? nullptr : it->second;
}

const BYTE* ApplicationIcon() { return g_applicationIcon; }

// ---- the loader -------------------------------------------------------------------------

static bool BuildScreen(std::string_view name, std::string_view fileStem, std::vector<uint8_t>&& bytes,
                        TCustomForm*& form);

bool LoadScreen(std::string_view name, int32_t, TCustomForm*& form) {
  SetLoadStatus("Load " + std::string(name) + ".syn");
  std::vector<uint8_t> bytes;
  if (!ReadScreenBytes(name, bytes)) return false;
  return BuildScreen(name, name, std::move(bytes), form);
}

bool LoadScreenFile(std::string_view name, std::string_view fileName, TCustomForm*& form, std::string_view ofScreen) {
  SetLoadStatus("Load " + std::string(fileName));
  std::vector<uint8_t> data;
  if (!LoadFileBytes(fileName, data)) return false;
  std::string stem = ExtractFileName(fileName);
  stem = stem.substr(0, stem.rfind('.'));
  return BuildScreen(name, ofScreen.empty() ? std::string_view(stem) : ofScreen, std::move(data), form);
}

static bool BuildScreen(std::string_view name, std::string_view fileStem, std::vector<uint8_t>&& bytes,
                        TCustomForm*& form) {
  const std::string n(name);
  ScreenReader reader(fileStem, std::move(bytes));
  ScreenFile file;
  try {
    reader.ReadHeader(file);
  } catch (const ScreenFileError& e) {
    ReportBadScreen(fileStem, e.what());
    return false;
  }
  const ScreenHeader& h = file.Header;
  const int version = file.Version;

  NativeControlDefaults = 0;
  CreateScreenForm(h, form);
  TCustomForm* const f = form;
  // Figures carry no tab order: Tab follows their places on the screen.
  f->TabInReadingOrder = true;

  if (HasExtension(version)) {
    {
      // The limits apply to CurrentForm, as the script's call does.
      TCustomForm* const saved = CurrentForm;
      CurrentForm = f;
      const ScreenExtension& e = file.Extension;
      RestrictWindowSize(e.MinWidth, e.MinHeight, e.MaxWidth, e.MaxHeight);
      CurrentForm = saved;
    }
    f->AutoScroll = file.Extension.AutoScroll != 0;
    // Only an icon that starts like an icon file is kept.
    const BYTE* ic = file.Extension.Icon;
    if (ic[0] == 0 && ic[1] == 0 && ic[2] == 1 && ic[3] == 0) {
      auto copy = std::make_unique<std::vector<BYTE>>(ic, ic + sizeof file.Extension.Icon);
      FormIcons()[f->Handle()] = copy->data();
      ExtensionIcons().push_back(std::move(copy));
    }
  }
  try {
    f->SetName(n);
  } catch (const EComponentError&) {
    // A second form of the same screen, or a name that is no identifier.
  }

  std::optional<std::vector<std::string>> menuScript = MenuResourceToText(n + "MENU");

  SetLoadStatus("Bad File " + n + ".syn");
  ScreenStream& stream = reader.Stream();
  {
    // Aligned figures take their places once all are read, in the order of
    // their places in the file.
    kov::AlignDeferral alignOnceRead;
    TRunObjectStore* store = nullptr;  // found or made at the first object, not looked for at each
    bool damaged = false, unknownClass = false;
    for (int i = 0; i < h.ObjectCount; ++i) {
      FigureRecord rec;
      std::string figName;
      try {
        reader.ReadFigure(i, rec);
        figName = rec.Attr.Name.Str();
        SetLoadStatus({"Load ", n, ".syn ", figName});
        TControl* fig = CreateFigure(stream, rec, f, name);
        if (fig && version > 3) {
          fig->ObjValue = rec.Attr.ObjValue;
          fig->ObjString = rec.Attr.ObjText.Str();
        }
        if (fig && !fig->RunClassName.empty()) {
          const ComponentClass* cls = FindObjectClass(fig->RunClassName);
          if (!cls) {
            MessageBox(0, fig->RunClassName + " Not Found", n, MB_ICONERROR);
            CurrentForm = f;
            unknownClass = true;
            break;
          }
          CurrentFigure = fig;
          if (!store) store = ObjectStoreOf(f);
          store->Objects.push_back(cls->Construct());
          Component* obj = store->Objects.back().get();
          fig->RunObject = obj;
          stream.SetContext("the data of object " + fig->RunClassName + " of figure", i + 1, figName);
          obj->Load(stream);
          if (obj->Active == 1) {
            AppendAnimatedFigure(fig, f);
            CurrentFigure = fig;
            CurrentForm = f;
            SetLoadStatus({"RunObj ", n, ".syn ", figName});
            obj->Cycle();
            // An object that shows a control of its own builds it in this
            // first cycle and frees the placeholder: the new control, now
            // current, takes the placeholder's place in the run-object list.
            if (CurrentFigure != fig && CurrentFigure && CurrentFigure->RunObject == obj)
              ReplaceAnimatedFigure(fig, CurrentFigure);
          }
          CurrentForm = f;
        }
        SetLoadStatus({"BadFile ", n, ".syn >", figName});
      } catch (const std::exception& e) {
        // A damaged record: the figures read so far stay, the rest is dropped,
        // and the message names the screen and the figure.
        CurrentForm = f;
        ReportBadScreen(fileStem, e.what());
        damaged = true;
        break;
      }
    }
    // A count of 0 or below reads no figures, whatever follows.
    if (!damaged && !unknownClass && h.ObjectCount > 0) {
      try {
        reader.CheckEnd();
      } catch (const ScreenFileError& e) {
        ReportBadScreen(fileStem, e.what());
      }
    }
  }

  if (f == MainScreenForm) f->CanClose = h.SystemMenu;
  if (h.MdiForm && f == MainScreenForm) {
    f->FormStyle = fsMDIForm;
  } else if (h.MdiChild && f != MainScreenForm && MainScreenForm && MainScreenForm->FormStyle == fsMDIForm) {
    f->FormStyle = fsMDIChild;
  }

  if (menuScript) BuildScreenMenu("", *menuScript, f);

  const std::string iconName = AfterLastBackslash(n) + "ICO";
  if (ResourceData icon = FindResourceData(RT_ICON, iconName)) RememberedIcon = icon.data;
  if (RememberedIcon) FormIcons()[f->Handle()] = RememberedIcon;
  if (MainScreenForm) {
    if (!FormIcon(MainScreenForm) && RememberedIcon) FormIcons()[MainScreenForm->Handle()] = RememberedIcon;
    if (const BYTE* mainIcon = FormIcon(MainScreenForm)) g_applicationIcon = mainIcon;
  }

  if (f->FormStyle == fsMDIChild) f->SetBounds(h.Left, h.Top, h.Right - h.Left, h.Bottom - h.Top);

  LinkFigureGroups(f);
  LinkComponentGroups(f);

  if (!ActiveDveProc) {
    ActiveDveProc = RaiseActiveDve;
    TakeActiveDveProc = TakeActiveDve;
  }
  // Standard controls need no subclassing here: every control of this
  // platform already takes the run time's defaults and input hooks.

  if (h.Maximized) f->SetWindowState(wsMaximized);
  NativeControlDefaults = 1;
  return true;
}

void ResetScreenLoader() {
  ActiveDveProc = nullptr;
  TakeActiveDveProc = nullptr;
  g_dvePending = 0;
  ClearFigureFactories();
  FormIcons().clear();
  ExtensionIcons().clear();
  g_applicationIcon = nullptr;
  RememberedIcon = nullptr;
}

void RegisterFigureFactories() {
  static const uint8_t kKinds[] = {fkLine, fkRectangle, fkRoundRect, fkCircle, fkEllipse, fkPolyLine, fkText,
                                   fkArc, fkPolygon, fkEdit, fkFrame, fkGroup, fkButton, fkValue, fkBarV,
                                   fkBarH, fkSupp, fkListBox, fkBitmap, fkSwitch, fkCombo, fkNoteBook,
                                   fkShade, fkWindow, fkTabSet, fkXPButton};
  for (uint8_t kind : kKinds)
    SetFigureFactory(kind, [](ScreenStream&, const FigureRecord& rec, TCustomForm* form) {
      return CreateFigureFromRecord(rec, form, form);
    });
}
