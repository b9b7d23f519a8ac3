// The alarm history: text lines that scripts count, read and trim, saved to
// the file "HistAl" when the program ends. Nothing in the system adds lines;
// the storage and the built-ins are here for whatever fills it.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "scriptlib/core/builtin_call.h"

std::vector<std::u16string>& AlarmHistory();

// A control whose text follows the language.
struct TAlarmControl {
  std::u16string Source;
  std::u16string Text;  // what it shows
};
// Absent unless created.
std::unique_ptr<std::vector<TAlarmControl>>& AlarmControls();

// Folder of the history file; empty for the project folder.
std::string& AlarmFolder();
// The opposite of the last value given to TASK_DB_ALARM.
extern uint8_t StoreAlarmsInDb;

// Every alarm control's text translated anew (after a language change).
void RefreshAlarmTexts();

// The history file's name, and its bytes: each line in Windows-1252 and
// ended by CR LF.
std::string AlarmHistoryFileName();
std::string AlarmHistoryBytes();

// The program's end: the controls released, the history saved when it holds
// a line, then emptied. A file that cannot be written is reported on the
// error output and does not stop the end; false then.
bool EndAlarmHistory();

std::span<const FigureBuiltinBody> AlarmBuiltinBodies();
