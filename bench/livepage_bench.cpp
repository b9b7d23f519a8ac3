// One pass of the live diagnosis over 32 ready stations (2 bytes in and out
// each) on the simulated bus at 3 Mbit/s: the grid read and written, each
// station exchanged, its state shown and the 10 ms wait after it. The CPU
// time is that of one pass; "virtual_ms" the time the pass takes on the
// card's clock, most of it the waits.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "objects/grid/gridapi.h"
#include "platform/system/clock.h"
#include "bench/support/grid_figure.h"
#include "bench/support/sim_card.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "profibus/bus/card.h"
#include "profibus/config/dpconfig.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/screens/livepage.h"
#include "profibus/sim/simcard.h"
#include "runtime/stores/sysvars.h"

namespace {

void BM_LiveDiagnosisPass(benchmark::State& state) {
  const int stations = int(state.range(0));
  BenchSimCard sim;
  dpsim::SimCard& card = sim.card;
  kov::SetUiThread();
  card.Bus().SetLogLimit(1000);

  TForm form(nullptr);
  form.SetBounds(0, 0, 900, 600);
  BuildGridFigure(form, "Window8", 800, 400, 7, 10, 0, 1);
  auto page = std::make_unique<dpconf::LivePage>();
  page->SetUpDiagnosisGrid();

  std::string slaves;
  SlaveConfTable = ConfTable{};
  for (int st = 1; st <= stations; ++st) {
    slaves += "station " + std::to_string(st) + "\nident 0x0A55\ncfg 0x31\nprmlen 0\ninputs copy\n";
    ConfDp& r = SlaveConfTable[st];
    r.TeteDeBus = 1;
    r.NumEsclave = WORD(st);
    r.Ident = 0x0A55;
    r.InputByte = r.OutputByte = 2;
    r.PrmInit.SetText("$31");
  }
  std::string error;
  card.Bus().LoadSlaves(slaves, error);
  page->FillDiagnosisGrid();
  auto master = std::make_unique<DpMaster>();
  master->SetStatusArray(page->Status);
  master->SetDiagFlagArray(page->DiagFlags);
  master->SetDiagRecordArray(page->DiagRecords);
  master->OpenDpMasterEx(3000000, dpsim::kSimCardAddress, kConfigRecordCount, SlaveConfTable.Records);
  card.Clock().StepMillis(80);
  page->Pressed = 1;
  page->ExchangeAllSlaves(*master);  // every station ready

  double virtualNanos = 0;
  for (auto _ : state) {
    const uint64_t v0 = card.Clock().Now();
    page->ExchangeAllSlaves(*master);
    virtualNanos += double(card.Clock().Now() - v0);
  }
  state.counters["virtual_ms"] = virtualNanos / double(state.iterations()) / 1e6;
  int ok = 0;
  for (int st = 1; st <= stations; ++st) ok += page->Status[st] == 1;
  state.counters["ok"] = ok;

  CurrentFigure = nullptr;
  CurrentForm = nullptr;
  GridList().clear();
}
BENCHMARK(BM_LiveDiagnosisPass)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
