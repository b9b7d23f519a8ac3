/*
 * Keeps the registry of printable trends, keyed by each trend's address as an int32 handle, and
 * links such a trend to an object frame of a report screen. TrendToReport finds the form and the
 * frame, checks the handle and builds a TrendReportLink under the trend's class name. It makes
 * that link the frame's run object and gives its ownership to a holder component owned by the
 * frame, so the link is destroyed with the frame.
 */
#include "objects/common/reportlinks.h"

#include <map>
#include <memory>

#include "runtime/api/screenapiscreens.h"

namespace {

std::map<int32_t, PrintableTrend>& Trends() {
  // A function-local static, so the map exists before its first use from any file.
  static std::map<int32_t, PrintableTrend> trends;
  return trends;
}

int32_t HandleOf(void* trend) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(trend)); }

// The link's class under the trend's name; kept for the program's life, as
// links may outlive the trend.
const ComponentClass* LinkClass(const std::string& name) {
  struct Entry {
    std::string name;
    ComponentClass cls;
  };
  static std::map<std::string, std::unique_ptr<Entry>> classes;
  // operator[] makes an empty entry on the first use of a name; it is filled once and reused
  // after. The class's name points into the entry's own string, which stays put because the entry
  // sits behind a unique_ptr.
  auto& e = classes[name];
  if (!e) {
    e = std::make_unique<Entry>();
    e->name = name;
    e->cls = ComponentClass{e->name.c_str(), &NewComponent<TrendReportLink>};
  }
  return &e->cls;
}

// Owns the link of a frame and dies with it.
class TTrendLinkHolder : public TComponent {
 public:
  explicit TTrendLinkHolder(TComponent* frame) : TComponent(frame) {}
  std::string ClassName() const override { return "TTrendLinkHolder"; }
  std::unique_ptr<Component> Link;
};

TTrendLinkHolder* HolderOf(TControl* frame) {
  // The frame's existing holder is reused, so a second link replaces the first rather than adding
  // another.
  for (int i = 0; i < frame->ComponentCount(); ++i)
    if (auto* h = dynamic_cast<TTrendLinkHolder*>(frame->Components(i))) return h;
  return new TTrendLinkHolder(frame);
}

}  // namespace

TCustomForm* FindScreenForm(std::string_view name) { return FindRegisteredScreen(name); }

TComponent* FindComponentByName(const TComponent* owner, std::string_view name) {
  if (!owner) return nullptr;
  const size_t first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) return nullptr;
  const size_t last = name.find_last_not_of(" \t");
  const std::string key = UpperCaseName(name.substr(first, last - first + 1));
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (owner->Components(i)->Name() == key) return owner->Components(i);
  return nullptr;
}

int32_t RegisterPrintableTrend(void* trend, std::string_view className) {
  if (!trend) return 0;
  const int32_t handle = HandleOf(trend);
  // Registering the same trend again replaces its stored class name.
  Trends()[handle] = PrintableTrend{trend, std::string(className)};
  return handle;
}

void UnregisterPrintableTrend(void* trend) { Trends().erase(HandleOf(trend)); }

const PrintableTrend* FindPrintableTrend(int32_t handle) {
  const auto it = Trends().find(handle);
  return it == Trends().end() ? nullptr : &it->second;
}

void TrendToReport(std::string_view formName, std::string_view controlName, int32_t trendHandle) {
  TCustomForm* form = FindScreenForm(formName);
  if (!form) return;
  auto* frame = dynamic_cast<TControl*>(FindComponentByName(form, controlName));
  if (!frame || frame->ObjKind != fkWindow) return;
  const PrintableTrend* trend = FindPrintableTrend(trendHandle);
  if (!trend) return;
  std::unique_ptr<Component> link = LinkClass(trend->ClassName)->Construct();
  static_cast<TrendReportLink*>(link.get())->TrendHandle = trendHandle;
  TTrendLinkHolder* holder = HolderOf(frame);
  frame->RunObject = link.get();
  holder->Link = std::move(link);
}
