// The configurator's six screens as the program embeds them: their files,
// read by an independent reader, and the forms the loader makes of them.
#include "profibus/screens/screenunits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "objects/buttons/bmpbut.h"
#include "objects/pages/pagecontrol.h"
#include "objects/registration.h"
#include "platform/system/encoding.h"
#include "platform/controls/pagecontrol.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/config/dpconfig.h"
#include "profibus/tests/screen_fixture.h"
#include "runtime/figures/figures.h"
#include "runtime/figures/pictures.h"
#include "runtime/screens/screenfile.h"
#include "runtime/tests/support/cycle_fixture.h"

namespace {

// The figure count of each screen, in the order the units start.
const std::vector<std::pair<std::string, int>> kFigureCounts = {
    {"DPCONF", 74}, {"EVARGLOB", 10}, {"EPROJET", 17}, {"INFOTETE", 26}, {"PARAMTETE", 4}, {"PARAMMODULE", 3},
};

std::string BuiltScreen(const std::string& name) { return std::string(KOV_BINARY_DIR) + "/profibus/screens/" + name + ".syn"; }

std::vector<uint8_t> EmbeddedScreen(const std::string& name) {
  ResourceData r = FindResourceData(RT_RCDATA, name);
  return {r.data, r.data + r.size};
}

// The lines the independent reader prints for the built screens, by screen
// (one run of the reader for all six: starting it is the slow part).
std::map<std::string, std::vector<std::string>> ReadIndependently() {
  // Every built screen goes on one command line, each path in single quotes. The 2>&1 folds the
  // reader's error output into what is read back, so the message of a failing run ends up in out.
  std::string cmd = "python3 '" KOV_SOURCE_DIR "/profibus/tests/read_screens.py'";
  for (const auto& [name, count] : kFigureCounts) cmd += " '" + BuiltScreen(name) + "'";
  cmd += " 2>&1";
  std::map<std::string, std::vector<std::string>> screens;
  FILE* p = popen(cmd.c_str(), "r");
  // Every failure comes back as a map whose only key is the empty string, holding one message. The
  // tests assert that key is absent and print the message otherwise.
  if (!p) return {{"", {"cannot run " + cmd}}};
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // A nonzero exit status counts as failure even when the reader printed lines.
  if (pclose(p) != 0) return {{"", {"the reader failed: " + out}}};
  std::istringstream in(out);
  std::vector<std::string>* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    // A line starting "screen " opens that screen's list. The name runs from the eighth character
    // to the next space, so "screen DPCONF 3 74 ..." gives DPCONF. The header line is kept as the
    // list's first entry, and any line before the first header is refused.
    if (line.rfind("screen ", 0) == 0) current = &screens[line.substr(7, line.find(' ', 7) - 7)];
    if (!current) return {{"", {"unexpected output: " + out}}};
    current->push_back(line);
  }
  return screens;
}

// The same lines from our own reader.
std::vector<std::string> ReadOurselves(const std::string& name, const ScreenFile& f) {
  // Builds one header line (name, version, figure count, the four edges, caption), then one
  // tab-separated line per figure: name, kind, parent, four space-separated coordinates, run class
  // and text. Texts pass through AnsiToUtf8 so accented captions compare with the reader's UTF-8
  // output; the run class is left as stored.
  const ScreenHeader& h = f.Header;
  std::vector<std::string> lines = {"screen " + name + " " + std::to_string(f.Version) + " " +
                                    std::to_string(h.ObjectCount) + " " + std::to_string(h.Left) + " " +
                                    std::to_string(h.Top) + " " + std::to_string(h.Right) + " " +
                                    std::to_string(h.Bottom) + " " + AnsiToUtf8(h.Caption.Str())};
  for (const FigureRecord& r : f.Figures) {
    const AttributsFig& a = r.Attr;
    lines.push_back(AnsiToUtf8(a.Name.Str()) + "\t" + std::to_string(a.Kind) + "\t" +
                    AnsiToUtf8(a.ParentName.Str()) + "\t" + std::to_string(a.X1) + " " + std::to_string(a.Y1) +
                    " " + std::to_string(a.X2) + " " + std::to_string(a.Y2) + "\t" + a.RunClassName.Str() +
                    "\t" + AnsiToUtf8(a.Text.Str()));
  }
  return lines;
}

class ConfiguratorScreenFiles : public ConfiguratorScreenFixture {
 protected:
  // Returns null when LoadScreen fails; otherwise the form comes back through its reference
  // argument.
  TCustomForm* Load(const std::string& name) {
    TCustomForm* form = nullptr;
    return LoadScreen(name, 0, form) ? form : nullptr;
  }
};

TEST_F(ConfiguratorScreenFiles, AnIndependentReaderListsWhatTheRunTimeReads) {
  std::map<std::string, std::vector<std::string>> independent = ReadIndependently();
  // On a reader failure its message is shown and the test stops before comparing anything.
  ASSERT_EQ(independent.count(""), 0u) << independent[""][0];
  for (const auto& [name, count] : kFigureCounts) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = EmbeddedScreen(name);
    const std::string built = ReadWholeFile(BuiltScreen(name));
    // The resource is compared byte for byte with the file the reader parsed, so agreement below
    // speaks for what the program embeds.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), built) << "the embedded screen is the built file";
    const ScreenFile f = ParseScreen(name, bytes);
    EXPECT_EQ(f.Version, 3);
    EXPECT_EQ(f.Header.ObjectCount, count);
    EXPECT_EQ(static_cast<int>(f.Figures.size()), count);
    // A screen the reader printed nothing for gets an empty list here, and the comparison fails.
    EXPECT_EQ(independent[name], ReadOurselves(name, f));
  }
}

TEST_F(ConfiguratorScreenFiles, TheReadersAgreeWithTheScreensDescription) {
  // A few rows checked against the description itself, so that a mistake
  // shared by the text sources and both readers still shows.
  std::map<std::string, std::vector<std::string>> lines = ReadIndependently();
  ASSERT_EQ(lines.count(""), 0u) << lines[""][0];
  // Each row is a whole line as both readers print it, tabs included. An empty field shows as two
  // adjacent tabs, as with Window4's missing parent and text.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"DPCONF", "screen DPCONF 3 74 189 109 1118 683 Configurateur Profibus PCIexpress"},
      {"DPCONF", "Window4\t145\t\t0 0 913 60\tCOOLBAR\t"},
      {"DPCONF", "Window2\t145\t\t0 60 913 536\tPAGECONTRO\t"},
      {"DPCONF", "Window3\t145\tWindow2_S0\t0 0 905 121\t\t"},
      {"DPCONF", "Switch4\t134\tWindow7\t461 8 532 25\tRADIOB\tDécimal"},
      {"DPCONF", "Value3\t122\tWindow2_S1\t490 310 497 325\t\t100"},
      {"EPROJET", "Button3\t121\t\t524 105 700 128\t\tCréer le Projet"},
      {"EVARGLOB", "Rectang1\t101\tWindow1\t0 300 642 315\tSPLITTER\t"},
      {"INFOTETE", "screen INFOTETE 3 26 270 146 753 622 Manufacturer Spécifications"},
      {"PARAMTETE", "Button2\t121\t\t6 359 172 387\tBMPBUT\t"},
      {"PARAMMODULE", "screen PARAMMODULE 3 3 270 173 753 595 Paramètres Module"},
  };
  for (const auto& [screen, row] : rows) {
    const auto& l = lines[screen];
    EXPECT_NE(std::find(l.begin(), l.end(), row), l.end()) << screen << ": " << row;
  }
}

TEST_F(ConfiguratorScreenFiles, TheSixScreensLoadWithEveryFigureAndEveryBoundName) {
  for (const ConfiguratorScreen& screen : ConfiguratorScreens()) {
    SCOPED_TRACE(screen.Name);
    TCustomForm* form = Load(screen.Name);
    ASSERT_NE(form, nullptr);
    // No class missing ("Not Found"), no damaged record.
    EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{});
    // The figures come from the embedded file itself. Each record's name must have produced a
    // figure on the form, and each name a unit binds must exist as well.
    const ScreenFile f = ParseScreen(screen.Name, EmbeddedScreen(screen.Name));
    for (const FigureRecord& r : f.Figures)
      EXPECT_NE(FindFigureByName(form, r.Attr.Name.Str()), nullptr) << r.Attr.Name.Str();
    for (const ScreenUnit::Binding& b : screen.Bindings)
      EXPECT_NE(FindFigureByName(form, b.FigureName), nullptr) << b.FigureName;
  }
}

TEST_F(ConfiguratorScreenFiles, EveryPictureTheScreensNameIsAmongTheProgramsBitmaps) {
  int buttons = 0;
  for (const ConfiguratorScreen& screen : ConfiguratorScreens()) {
    TCustomForm* form = Load(screen.Name);
    ASSERT_NE(form, nullptr);
    // Components that are not controls, or whose run object is not a BmpBut, are skipped. So
    // buttons counts the bitmap buttons over all six screens.
    for (int i = 0; i < form->ComponentCount(); ++i) {
      auto* c = dynamic_cast<TControl*>(form->Components(i));
      auto* button = c ? dynamic_cast<BmpBut*>(c->RunObject) : nullptr;
      if (!button) continue;
      ++buttons;
      EXPECT_EQ(button->Glyph.Glyph().Width(), 16) << c->Name() << " " << button->BitmapName;
    }
  }
  EXPECT_EQ(buttons, 8);
  // The folder list draws its lines with these, the grids their head
  // stations and diagnoses; the program shows its icon.
  for (const char* name : {"QPOPENFOLDER", "QPCURRENTFOLDER", "QPCLOSEDFOLDER", "PCON", "DEFAUT"})
    EXPECT_NE(LoadBitmapResource(name), nullptr) << name;
  EXPECT_TRUE(HasResource(RT_ICON, "DPCONFICO"));
}

TEST_F(ConfiguratorScreenFiles, FiguresSitInTheContainersTheirObjectsMake) {
  TCustomForm* form = Load("DPCONF");
  ASSERT_NE(form, nullptr);
  // The two rows of the cool bar, and what they hold.
  TControl* window4 = FindFigureByName(form, "Window4");
  ASSERT_NE(window4, nullptr);
  EXPECT_EQ(FindFigureByName(form, "Window5")->Parent(), window4);
  EXPECT_EQ(FindFigureByName(form, "Window1")->Parent(), window4);
  EXPECT_EQ(FindFigureByName(form, "Button5")->Parent(), FindFigureByName(form, "Window5"));
  EXPECT_EQ(FindFigureByName(form, "Combo2")->Parent(), FindFigureByName(form, "Window1"));
  TControl* window2 = FindFigureByName(form, "Window2");
  ASSERT_NE(window2, nullptr);
  auto* object = dynamic_cast<PageControl*>(window2->RunObject);
  ASSERT_NE(object, nullptr);
  TPageControl* pages = object->Pages();
  ASSERT_NE(pages, nullptr);
  // Page names come out in upper case, as WINDOW2_S0, while the file names Window3's parent
  // Window2_S0.
  ASSERT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(pages->Pages(0)->Name(), "WINDOW2_S0");
  TControl* window3 = FindFigureByName(form, "Window3");
  ASSERT_NE(window3, nullptr);
  EXPECT_EQ(window3->Parent(), pages->Pages(0));
  EXPECT_EQ(FindFigureByName(form, "Window8")->Parent(), pages->Pages(2));
  EXPECT_EQ(FindFigureByName(form, "Button3")->Parent(), pages->Pages(1));
}

TEST_F(ConfiguratorScreenFiles, EachUnitBindsItsTableInOrderAndTheMainUnitReadsTheCardSettings) {
  TempRegistry registry;
  // The settings are saved to the temporary registry and then cleared. The checks after the loop
  // can therefore pass only if starting the main unit read them back.
  DpSpeed = 500000;
  ConfigName = "LIGNE2";
  SaveCardSettings();
  DpSpeed = 0;
  ConfigName.clear();
  std::vector<std::unique_ptr<ScreenUnit>> units;
  for (const ConfiguratorScreen& screen : ConfiguratorScreens()) {
    SCOPED_TRACE(screen.Name);
    // Units are kept in the vector until the test ends, so each screen stays started while the
    // next ones start.
    auto& unit = *units.emplace_back(std::make_unique<ScreenUnit>());
    ASSERT_TRUE(unit.Start(screen.Name, screen.Bindings, screen.OwnStart));
    ASSERT_TRUE(unit.Figures && unit.Handlers);
    // The unit's figure and handler tables run parallel to the bindings. Entry i is the figure of
    // binding i, named in upper case, with that binding's handler and event kind.
    ASSERT_EQ(unit.Figures->size(), screen.Bindings.size());
    for (size_t i = 0; i < screen.Bindings.size(); ++i) {
      EXPECT_EQ((*unit.Figures)[i]->Name(), UpperCaseName(screen.Bindings[i].FigureName));
      EXPECT_EQ((*unit.Handlers)[i], screen.Bindings[i].Handler);
      EXPECT_EQ((*unit.Figures)[i]->EventKind, screen.Bindings[i].EventKind);
    }
  }
  // Starting the first unit, DPCONF, makes its form the main screen form.
  EXPECT_EQ(units[0]->Form, MainScreenForm);
  EXPECT_EQ(ConfiguratorScreens()[0].Bindings.size(), 33u);
  EXPECT_EQ(DpSpeed, 500000);
  EXPECT_EQ(ConfigName, "LIGNE2");
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{});
}

}  // namespace
