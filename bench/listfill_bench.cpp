// Filling list-like controls item by item, as a screen script or a dialog
// does, at sizes ten times apart: each iteration clears the control, adds n
// items, then asks what the first paint needs (the scroll range of the
// widest item, or the node count). A fill that costs the same per item
// shows the same items per second at every size.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/controls/checklistbox.h"
#include "platform/controls/forms.h"
#include "platform/controls/listview.h"
#include "platform/controls/stdctrls.h"
#include "platform/controls/treeview.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/system/resources.h"
#include "platform/events/messages.h"
#include "runtime/figures/screencontrols.h"

KOV_DECLARE_RESOURCES(dpconf);

namespace {

std::u16string ItemText(int i) {
  const std::string s = "Station " + std::to_string(i * 7919 % 100000) + " slave diagnosis";
  return std::u16string(s.begin(), s.end());
}

// A form of its own for each benchmark, the control on it.
template <class T>
struct OnForm {
  TForm* form;
  T* control;
  OnForm() {
    kov::SetUiThread();
    // The configurator's pictures, as it installs them at its start.
    InstallResources(kov_resources_dpconf);
    form = new TForm(Application);
    control = new T(form);
    control->SetParent(form);
    control->SetBounds(0, 0, 200, 300);
    // The font library's first start is no part of a fill.
    kov::MeasureCanvas(control->Font).TextExtent(u"Wg");
  }
  ~OnForm() { delete form; }
};

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

template <class T>
void FillItems(benchmark::State& state, T* lb) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    lb->Items.Clear();
    for (int i = 0; i < n; ++i) lb->Items.Add(ItemText(i));
    benchmark::DoNotOptimize(lb->Items.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ListBoxFill(benchmark::State& state) {
  OnForm<TListBox> f;
  const int n = int(state.range(0));
  for (auto _ : state) {
    f.control->Items.Clear();
    for (int i = 0; i < n; ++i) f.control->Items.Add(ItemText(i));
    benchmark::DoNotOptimize(f.control->ContentWidth());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListBoxFill)->Apply(Sizes);

// A sorted list box puts each item in its place among the others.
void BM_SortedListBoxFill(benchmark::State& state) {
  OnForm<TListBox> f;
  f.control->SetSorted(true);
  const int n = int(state.range(0));
  for (auto _ : state) {
    f.control->Items.Clear();
    for (int i = 0; i < n; ++i) f.control->Items.Add(ItemText(i));
    benchmark::DoNotOptimize(f.control->ContentWidth());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortedListBoxFill)->Apply(Sizes);

void BM_CheckListFill(benchmark::State& state) {
  OnForm<TCheckListBox> f;
  const int n = int(state.range(0));
  for (auto _ : state) {
    f.control->Items.Clear();
    for (int i = 0; i < n; ++i) f.control->SetChecked(f.control->Items.Add(ItemText(i)), i % 2);
    benchmark::DoNotOptimize(f.control->ContentWidth());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CheckListFill)->Apply(Sizes);

// Sorted, each check goes in beside its item among the others.
void BM_SortedCheckListFill(benchmark::State& state) {
  OnForm<TCheckListBox> f;
  f.control->SetSorted(true);
  const int n = int(state.range(0));
  for (auto _ : state) {
    f.control->Items.Clear();
    for (int i = 0; i < n; ++i) f.control->SetChecked(f.control->Items.Add(ItemText(i)), i % 2);
    benchmark::DoNotOptimize(f.control->ContentWidth());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortedCheckListFill)->Apply(Sizes);

// The screens' owner-drawn list box with attributed items (picture, text,
// colour, indent), as the folder list fills it.
void BM_ScreenListBoxFill(benchmark::State& state) {
  OnForm<TQListBox> f;
  f.control->Style = lbOwnerDrawVariable;
  const int n = int(state.range(0));
  for (auto _ : state) {
    f.control->Items.Clear();
    for (int i = 0; i < n; ++i) f.control->Items.Add(u"QPCLOSEDFOLDER\x01" + ItemText(i) + u"\x01" u"0\x01" u"5");
    benchmark::DoNotOptimize(f.control->ContentWidth());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ScreenListBoxFill)->Apply(Sizes);

// Sorted, each item's picture line goes in beside it among the others.
void BM_SortedScreenListBoxFill(benchmark::State& state) {
  OnForm<TQListBox> f;
  f.control->Style = lbOwnerDrawVariable;
  f.control->SetSorted(true);
  const int n = int(state.range(0));
  for (auto _ : state) {
    f.control->Items.Clear();
    for (int i = 0; i < n; ++i) f.control->Items.Add(u"QPCLOSEDFOLDER\x01" + ItemText(i) + u"\x01" u"0\x01" u"5");
    benchmark::DoNotOptimize(f.control->ContentWidth());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortedScreenListBoxFill)->Apply(Sizes);

void BM_ComboBoxFill(benchmark::State& state) {
  OnForm<TComboBox> f;
  FillItems(state, f.control);
}
BENCHMARK(BM_ComboBoxFill)->Apply(Sizes);

void BM_ScreenComboBoxFill(benchmark::State& state) {
  OnForm<TQComboBox> f;
  f.control->SetStyle(csOwnerDrawVariable);
  const int n = int(state.range(0));
  for (auto _ : state) {
    f.control->Items.Clear();
    for (int i = 0; i < n; ++i) f.control->Items.Add(u"QPHARD\x01" + ItemText(i) + u"\x01" u"0");
    benchmark::DoNotOptimize(f.control->Items.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ScreenComboBoxFill)->Apply(Sizes);

// A report with columns that fit their widest text.
void BM_ListViewFill(benchmark::State& state) {
  OnForm<TListView> f;
  f.control->SetViewStyle(vsReport);
  f.control->AddColumn(u"Station");
  const int n = int(state.range(0));
  for (auto _ : state) {
    f.control->ClearItems();
    for (int i = 0; i < n; ++i) f.control->AddItem(ItemText(i));
    f.control->SetColumnsAutoSize(true);
    benchmark::DoNotOptimize(f.control->Column(0)->Width);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListViewFill)->Apply(Sizes);

// Nodes added as the tree object's script operations add them: each add
// checks the node number against the count and finds the node by number.
void BM_TreeFill(benchmark::State& state) {
  OnForm<TTreeView> f;
  TTreeView& tree = *f.control;
  const int n = int(state.range(0));
  for (auto _ : state) {
    tree.Clear();
    int rootNumber = 0;
    for (int i = 0; i < n; ++i) {
      if (i % 10 == 0) {
        if (0 > tree.Count()) break;
        tree.Add(nullptr, ItemText(i));
        rootNumber = i + 1;
      } else {
        if (rootNumber > tree.Count()) break;
        tree.AddChild(tree.Node(rootNumber - 1), ItemText(i));
      }
    }
    benchmark::DoNotOptimize(tree.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TreeFill)->Apply(Sizes);

}  // namespace
