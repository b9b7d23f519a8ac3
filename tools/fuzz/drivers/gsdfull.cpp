/*
 * Writes the input once to a file and runs the GSD readers over it. The lines the module list
 * reports feed the module data reader. The user-parameter references found feed the
 * parameter-definition reader.
 */
#include <string>

#include "profibus/gsd/gsdreaders.h"
#include "platform/system/messagesink.h"
#include "tools/fuzz/fuzzdriver.h"

namespace {

// Keeps every line the module list reader reports, so that module data is read for names the file
// itself gives.
struct Modules : ModuleListFigure {
  std::vector<std::string> lines;
  void AddLine(std::string_view line) override { lines.emplace_back(line); }
};

}  // namespace

// Every GSD reader over the same file: the configuration readers, the
// module list and each module's data, the identity texts and the
// user-parameter definitions.
void FuzzOne(const uint8_t* data, size_t size) {
  // Drops every message, set once per process by the comma expression in a static initializer, so
  // no reader's message is shown.
  static const bool quiet = (kov::SetMessageSink([](kov::MessageIcon, std::string_view, std::string_view,
                                                    std::string_view) {}),
                             true);
  (void)quiet;
  const std::string file = FuzzInputFile(data, size, "SEED.GSD");
  ReadMinSlaveInterval(file);
  ReadIdentNumber(file);
  // This length sizes the user-parameter data read on the next line.
  const int32_t n = ReadUserPrmDataLen(file);
  ReadUserPrmData(file, n);
  ConfDp rec{};
  ReadHeadPrmDataConst(file, rec);
  Modules modules;
  GsdModuleListInfo info;
  FillModuleList(file, modules, info);
  int32_t in = 0, out = 0;
  // At most eight modules, to bound the work per input; in and out add up over every call.
  for (size_t i = 0; i < modules.lines.size() && i < 8; ++i) ReadModuleData(file, modules.lines[i], rec, in, out);
  // A fixed module name is tried as well, whether or not the file lists it.
  ReadModuleData(file, "8 in", rec, in, out);
  ReadGsdValueText(file, "Vendor_Name");
  GsdSpeedSupported(file, "9.6_supp");
  GsdTextLists items;
  ReadPrmTexts(file, items);
  GsdTextList refs;
  ReadExtUserPrmDataRefs(file, refs);
  ReadModuleExtUserPrmDataRefs(file, "8 in", refs);
  for (size_t i = 0; i < refs.size() && i < 8; ++i) {
    GsdPrmDef def;
    std::string name;
    ReadExtUserPrmData(file, refs[i].Text, def, name);
  }
  GsdPrmDef def;
  std::string name;
  // A fixed reference is tried too, whether or not the file has it.
  ReadExtUserPrmData(file, "1", def, name);
}
