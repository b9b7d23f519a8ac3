/*
 * Builds a ready-to-run demo project folder for the simulated default bus. It installs the default
 * GSD file and parses the default bus text into station configurations. For each station it
 * matches the configuration bytes against the modules' identifier bytes read from the GSD file,
 * filling records of SlaveConfTable and collecting one storage-variable declaration per module
 * direction. The table is then written raw into DPCONF.DP, and the declarations go into
 * MVarGlob.pas, which is compiled. TableKeeper copies the configurator's table before this work
 * and puts it back on each return after that point. PrepareFirstRun chooses between leaving a
 * known project alone, reusing an existing folder, or building a new one.
 */
#include "profibus/screens/demoproject.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/system/userfolders.h"
#include "profibus/config/cardaddress.h"
#include "profibus/config/dpconfig.h"
#include "profibus/config/exchangescript.h"
#include "profibus/gsd/gsdreaders.h"
#include "runtime/stores/numconv.h"
#include "profibus/config/projectfolder.h"
#include "profibus/sim/simcard.h"

namespace {

constexpr int32_t kDemoSpeed = 500000;

// A module of the GSD file with the identifier bytes it puts on the bus.
struct GsdModule {
  std::string name;
  std::vector<uint8_t> ids;
};

struct ModuleNames : ModuleListFigure {
  std::vector<std::string> names;
  // Module lines start with the separator; head-station lines with "Pcon".
  void AddLine(std::string_view line) override {
    // Lines without the leading separator are skipped. The name is the text between the first
    // separator and the next one, or the rest of the line when there is no second separator:
    // "\x01Mod A\x01..." gives "Mod A".
    if (line.empty() || line[0] != '\x01') return;
    const size_t end = line.find('\x01', 1);
    names.emplace_back(line.substr(1, end == std::string_view::npos ? line.npos : end - 1));
  }
};

// Splits on commas and truncates each number to a byte: "12,34" gives {12, 34}, "12," gives {12},
// and an empty string gives no bytes.
std::vector<uint8_t> ListBytes(const std::string& list) {
  std::vector<uint8_t> out;
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(uint8_t(kov::TolerantStrToInt(std::string_view(list).substr(start, comma - start))));
    start = comma + 1;
  }
  return out;
}

// The .DP file is written from the configurator's table; the demo builds its
// own table there and puts the configurator's back when done.
struct TableKeeper {
  // Copied when the keeper is made; the destructor copies it back, so every return from
  // BuildDemoProject after the keeper exists restores the configurator's table.
  std::unique_ptr<ConfTable> saved = std::make_unique<ConfTable>(SlaveConfTable);
  ~TableKeeper() { SlaveConfTable = *saved; }
};

std::vector<GsdModule> ReadModules(const std::string& gsd, GsdModuleListInfo& info) {
  ModuleNames list;
  FillModuleList(gsd, list, info);
  std::vector<GsdModule> modules;
  for (const std::string& name : list.names) {
    ConfDp rec{};
    int32_t inputs = 0, outputs = 0;
    ReadModuleData(gsd, name, rec, inputs, outputs);
    // The identifier bytes come from the comma list that ReadModuleData puts in PrmInit.
    modules.push_back({name, ListBytes(rec.PrmInit.Text())});
  }
  return modules;
}

// Fills the records of one station from `row` on; the row after them, or 0
// when a configuration byte matches no module of the file.
int AddStation(const dpsim::SlaveConfig& slave, const std::string& gsd, const GsdModuleListInfo& info,
               const std::vector<GsdModule>& modules, int row, std::string& variables) {
  const int st = slave.station;
  // Clears the record and stamps the station's number, ident, GSD path and vendor; used for the
  // head record and for every module record.
  auto common = [&](ConfDp& r) {
    r = ConfDp{};
    r.NumEsclave = WORD(st);
    r.Ident = WORD(ReadIdentNumber(gsd));
    r.GsdName.SetText(gsd);
    r.Commentaire.SetText(info.VendorName);
  };
  auto storage = [&](ConfDp& r, const std::string& name, int bytes) {
    r.PLCStockage.SetText(name);
    // For example, name "In3_1" with 4 bytes adds "  In3_1 : Array [0..3] Of Byte;".
    variables += "  " + name + " : Array [0.." + std::to_string(bytes - 1) + "] Of Byte;\r\n";
  };

  ConfDp& head = SlaveConfTable[row];
  common(head);
  head.TeteDeBus = 1;
  head.Model_name.SetText(ReadGsdValueText(gsd, "Model_Name"));
  head.PrmDataLen = WORD(ReadUserPrmDataLen(gsd));
  head.PrmData.SetText(ReadUserPrmData(gsd, head.PrmDataLen));
  // When the GSD file gives no user parameter length or data, the head record's parameters come
  // from ReadHeadPrmDataConst instead.
  if (head.PrmDataLen == 0 || head.PrmData.Empty()) ReadHeadPrmDataConst(gsd, head);
  head.MinSInterval = WORD(ReadMinSlaveInterval(gsd));
  ++row;

  int inputs = 0, outputs = 0;
  for (size_t at = 0; at < slave.cfg.size();) {
    const GsdModule* found = nullptr;
    // Longest match wins; on a tie the first module in file order stays. With configuration bytes
    // {16, 32} and modules A {16} and B {16, 32}, B is taken and `at` moves on by 2.
    for (const GsdModule& m : modules)
      if (!m.ids.empty() && at + m.ids.size() <= slave.cfg.size() &&
          std::equal(m.ids.begin(), m.ids.end(), slave.cfg.begin() + long(at)) &&
          (!found || m.ids.size() > found->ids.size()))
        found = &m;
    // row + 1 is checked so that a possible second output record still fits. An unmatched byte or
    // a full table returns 0, which the caller reports as no matching module.
    if (!found || !ConfTable::ValidRow(row + 1)) return 0;
    at += found->ids.size();
    ConfDp& r = SlaveConfTable[row];
    common(r);
    r.Model_name.SetText(found->name);
    int32_t in = 0, out = 0;
    ReadModuleData(gsd, found->name, r, in, out);
    if (in > 0) {
      r.InputByte = WORD(in);
      storage(r, DemoInputVariable(st, ++inputs), in);
    }
    if (out > 0) {
      // A module with both directions takes a second record for its outputs,
      // as the configuration grid makes it.
      ConfDp& o = in > 0 ? SlaveConfTable[++row] : r;
      if (in > 0) {
        common(o);
        o.Model_name = r.Model_name;
      }
      o.OutputByte = WORD(out);
      storage(o, DemoOutputVariable(st, ++outputs), out);
    }
    // row now points past this module's last record, which is where the next module or station
    // starts.
    ++row;
  }
  return row;
}

bool WriteDpFile(const std::string& path, int32_t speed, uint32_t address) {
  // File layout: the table's first kDpRecordsBytes bytes, one zero byte, then the speed and the
  // card address, 4 bytes each in memory order.
  std::string bytes(reinterpret_cast<const char*>(&SlaveConfTable), kDpRecordsBytes);
  bytes += '\0';  // not chained
  bytes.append(reinterpret_cast<const char*>(&speed), 4);
  bytes.append(reinterpret_cast<const char*>(&address), 4);
  return SaveFileAtomic(path, bytes);
}

bool MakeCurrentProject(const std::string& folder, std::string& error) {
  const std::string system = ExpandFileName(folder);
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  try {
    // A key that will not open is routed into the same catch, so both failures give one error
    // message.
    if (!reg.OpenKey(kProjectsKey, true)) throw ERegistryException("");
    // The project path goes under the key's default value and also under a value named after the
    // folder.
    reg.WriteString("", system);
    reg.WriteString(ExtractFileName(ExcludeTrailingPathDelimiter(system)), system);
  } catch (const ERegistryException&) {
    error = "the project could not be registered";
    return false;
  }
  return true;
}

}  // namespace

std::string DemoInputVariable(int station, int k) {
  return "In" + std::to_string(station) + "_" + std::to_string(k);
}
std::string DemoOutputVariable(int station, int k) {
  return "Out" + std::to_string(station) + "_" + std::to_string(k);
}

bool BuildDemoProject(const std::string& where, bool makeCurrent, std::string& error) {
  // FileGetAttr returns -1 only when nothing is there, so an existing file or folder with that
  // name is refused.
  if (where.empty() || FileGetAttr(where) != -1) {
    error = ShownPath(where) + " exists already";
    return false;
  }
  // The records name their GSD file by its whole path, in the system's form.
  const std::string folder = ExpandFileName(where);
  if (!ForceDirectories(folder)) {
    error = "cannot make " + ShownPath(folder);
    return false;
  }
  const std::string gsd = folder + "\\" + dpsim::kDefaultGsdFileName;
  if (!dpsim::InstallDefaultGsd(HostPath(folder), error)) {
    error = "cannot write " + ShownPath(gsd);
    return false;
  }
  std::vector<dpsim::SlaveConfig> slaves;
  if (!dpsim::ParseSlaveConfigs(dpsim::DefaultBusText(), slaves, error)) return false;

  TableKeeper keeper;
  GsdModuleListInfo info;
  const std::vector<GsdModule> modules = ReadModules(gsd, info);
  // The table is cleared only after the keeper has copied it.
  std::memset(&SlaveConfTable, 0, sizeof SlaveConfTable);
  std::string variables;
  // Records start at row 1. Each station's call returns the next free row.
  int row = 1;
  for (const dpsim::SlaveConfig& slave : slaves) {
    row = AddStation(slave, gsd, info, modules, row, variables);
    if (row == 0) {
      error = "station " + std::to_string(slave.station) + ": no module of " + dpsim::kDefaultGsdFileName +
              " matches its configuration";
      return false;
    }
  }
  if (!WriteDpFile(folder + "/DPCONF.DP", kDemoSpeed, dpsim::kSimCardAddress)) {
    error = "cannot write DPCONF.DP";
    return false;
  }

  const std::string source = folder + "/MVarGlob.pas";
  const std::string text =
      // The layout the global-variables editor reads and writes.
      "UNIT\r\nInterface\r\nVAR\r\n"
      "  ApSlaves : Array [0..128] Of Boolean;\r\n"
      "  ApDiag : Array [0..128] Of Boolean;\r\n" +
      variables + "BEGIN\r\nEND.\r\n";
  CompileOutput out;
  // A failed save and a failed compilation both end here. The compiler's errors are shown when
  // there are any; otherwise the text is "cannot be written".
  if (!SaveFileAtomic(source, text) || !CompileSource(HostPath(source), ScriptRegistrars(), out)) {
    error = "MVarGlob.pas: " + (out.errors.HasError() ? out.errors.Text() : std::string("cannot be written"));
    return false;
  }

  // Without makeCurrent the registry is left untouched.
  return !makeCurrent || MakeCurrentProject(folder, error);
}

std::string DefaultDemoFolder() {
  return SystemPath(UserDataHome() + "/kovant/demo");
}

FirstRun PrepareFirstRun(const std::string& folder, std::string& error) {
  // Read as the configurator will read it; its own copy stays as it was.
  const std::string folderWas = ProjectFolder, nameWas = ProjectName;
  ReadProjectFolder();
  const bool known = !ProjectFolder.empty();
  ProjectFolder = folderWas;
  ProjectName = nameWas;
  if (known) return FirstRun::ProjectKnown;
  if (FileGetAttr(folder) != -1) {
    // An existing path is reused only when it is a folder that holds DPCONF.DP; anything else
    // fails without being touched.
    if (!DirectoryExists(folder) || !FileExists(folder + "/DPCONF.DP")) {
      error = ShownPath(folder) + " exists already and holds no configuration";
      return FirstRun::Failed;
    }
    return MakeCurrentProject(folder, error) ? FirstRun::Reused : FirstRun::Failed;
  }
  return BuildDemoProject(folder, true, error) ? FirstRun::Built : FirstRun::Failed;
}
