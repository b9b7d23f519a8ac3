/*
 * Keeps the alarm history lines, the optional alarm controls and the history folder in
 * function-local statics, created on first use, and offers built-ins that count, read and trim the
 * lines. EndAlarmHistory releases the controls, writes the lines through SaveFileAtomic and then
 * clears them, whether or not the write succeeded.
 */
#include "scriptlib/builtins/program/alarm_history.h"

#include <cstdio>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/globalvars.h"
#include "platform/system/hostreport.h"

uint8_t StoreAlarmsInDb = 0;

std::vector<std::u16string>& AlarmHistory() {
  static std::vector<std::u16string> lines;
  return lines;
}

std::unique_ptr<std::vector<TAlarmControl>>& AlarmControls() {
  static std::unique_ptr<std::vector<TAlarmControl>> controls;
  return controls;
}

std::string& AlarmFolder() {
  static std::string folder;
  return folder;
}

void RefreshAlarmTexts() {
  if (auto& controls = AlarmControls())
    for (TAlarmControl& c : *controls) c.Text = TranslateText(c.Source);
}

std::string AlarmHistoryFileName() {
  // Without a folder the file goes with the project rather than to the root.
  const std::string folder = AlarmFolder().empty() ? GetProjectFolder() : AlarmFolder();
  // With neither an alarm folder nor a project folder, the bare name "HistAl" is returned.
  return folder.empty() ? "HistAl" : IncludeTrailingPathDelimiter(folder) + "HistAl";
}

std::string AlarmHistoryBytes() {
  std::string bytes;
  for (const std::u16string& line : AlarmHistory()) bytes += WideToAnsi(line) + "\r\n";
  return bytes;
}

bool EndAlarmHistory() {
  AlarmControls().reset();
  bool ok = true;
  // An empty history writes no file, so ok stays true.
  if (!AlarmHistory().empty()) {
    const std::string name = AlarmHistoryFileName();
    ok = SaveFileAtomic(name, AlarmHistoryBytes());
    if (!ok) ReportToHost("alarm history not saved: cannot write " + name);
  }
  // The history is cleared even after a failed save, so a second call writes nothing and returns
  // true.
  AlarmHistory().clear();
  return ok;
}

namespace {

int32_t LineCount() { return static_cast<int32_t>(AlarmHistory().size()); }

void NbHistoAlarms(BuiltinCall& call) { call.ReturnInt(LineCount()); }

void GetHistoAla(BuiltinCall& call) {
  const int32_t i = call.Int(0);
  if (i < 0 || i >= LineCount()) {
    call.ReturnString("");
    return;
  }
  // Each line is converted to ANSI and cut to 255 bytes; a 300-character line reads back as its
  // first 255 bytes. An index outside 0 to count - 1 gives an empty text.
  call.ReturnString(std::string_view(WideToAnsi(AlarmHistory()[i])).substr(0, 255));
}

void KeepHistoAla(BuiltinCall& call) {
  const int32_t keep = call.Int(0);
  // This only ever shrinks the history. A keep at or above the size leaves it unchanged, and a
  // negative keep empties it. The result is the size afterwards; with 10 lines, keep 4 returns 4
  // and keep 20 returns 10.
  if (keep < LineCount()) AlarmHistory().resize(keep < 0 ? 0 : static_cast<size_t>(keep));
  call.ReturnInt(LineCount());
}

void DbAlarm(BuiltinCall& call) { StoreAlarmsInDb = call.Bool(0) ? 0 : 1; }

const FigureBuiltinBody kBodies[] = {
    {"TASK_NB_HISTOALARMS", NbHistoAlarms},
    {"TASK_GETHISTOALA", GetHistoAla},
    {"TASK_KEEPHISTOALA", KeepHistoAla},
    {"TASK_DB_ALARM", DbAlarm},
};

}  // namespace

std::span<const FigureBuiltinBody> AlarmBuiltinBodies() { return kBodies; }
