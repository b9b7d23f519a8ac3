#include "scriptlib/builtins/system/text_files.h"

#include <algorithm>
#include <string>

#include "runtime/stores/filehelpers.h"
#include "runtime/stores/globalvars.h"
#include "scriptlib/core/handle_kinds.h"

namespace {

// Script handles are numbers from a checked table, never addresses: a value
// that no opening returned, or one already closed, finds nothing.
kov::HandleTable<TextFile>& TextFiles() {
  static kov::HandleTable<TextFile> table(kTextFileHandles);
  return table;
}

TextFile* FileOf(const BuiltinCall& call) {
  const int32_t* handle = call.Var<int32_t>(0);
  return handle ? TextFiles().Get(static_cast<uint32_t>(*handle)) : nullptr;
}

// Reading or writing through a handle that no opening returned, or one
// already closed, is the error of a file that is not open.
TextFile& OpenFileOf(const BuiltinCall& call) {
  if (TextFile* f = FileOf(call)) return *f;
  throw EInOutError(kIoNotOpen, "I/O error " + std::to_string(kIoNotOpen));
}

void Open(BuiltinCall& call, void (*opener)(TextFile&, std::string_view)) {
  int32_t* handle = call.Var<int32_t>(0);
  if (!handle) return;
  auto* f = new TextFile;
  const uint32_t h = TextFiles().Add(f);
  if (h == 0) {
    delete f;
    *handle = 0;
    return;
  }
  // A failed opening keeps its record, closed, until FILETEXTCLOSE.
  opener(*f, call.Str(1));
  *handle = static_cast<int32_t>(h);
}

void FileTextOpen(BuiltinCall& call) { Open(call, OpenTextFile); }
void FileTextAppend(BuiltinCall& call) { Open(call, AppendTextFile); }

void FileTextClose(BuiltinCall& call) {
  const int32_t* handle = call.Var<int32_t>(0);
  TextFile* f = FileOf(call);
  if (!f) return;
  TextFiles().Remove(static_cast<uint32_t>(*handle));
  const int result = CloseTextFile(*f);
  delete f;
  // The last buffered lines reach the disk here: a failed flush is the same
  // error as a failed WRITELN. A record that never opened closes quietly.
  if (result != 0 && result != kIoNotOpen) throw EInOutError(result, "I/O error " + std::to_string(result));
}

void ReadLnBuiltin(BuiltinCall& call) {
  TextFile& f = OpenFileOf(call);
  std::string line;
  IOResult();
  ReadLn(f, line);
  InOutCheck();
  ScriptString* target = call.VarStr(1);
  if (!target) return;
  const uint32_t room = call.Extra(1);
  target->Set(std::string_view(line).substr(0, room == 0 || room > 255 ? 255 : room));
}

void WriteLnBuiltin(BuiltinCall& call) {
  TextFile& f = OpenFileOf(call);
  IOResult();
  WriteLn(f, call.Str(1));
  InOutCheck();
}

void WriteBuiltin(BuiltinCall& call) {
  TextFile& f = OpenFileOf(call);
  IOResult();
  Write(f, call.Str(1));
  InOutCheck();
  if (fflush(f.fp) != 0) throw EInOutError(kIoWriteError, "I/O error " + std::to_string(kIoWriteError));
}

void EofBuiltin(BuiltinCall& call) {
  TextFile& f = OpenFileOf(call);
  IOResult();
  const bool end = Eof(f);
  InOutCheck();
  call.ReturnBool(end);
}

void FileExistsBuiltin(BuiltinCall& call) { call.ReturnBool(FileExists(call.Str(0))); }
void FileRename(BuiltinCall& call) { call.ReturnBool(RenameFiles(call.Str(0), call.Str(1))); }
void FileCopy(BuiltinCall& call) { call.ReturnBool(CopyFiles(call.Str(0), call.Str(1))); }
void FileConcat(BuiltinCall& call) { call.ReturnBool(AppendFileTo(call.Str(0), call.Str(1))); }
void ClearBlank(BuiltinCall& call) { call.ReturnString(ClearBlanks(call.Str(0))); }

const FigureBuiltinBody kBodies[] = {
    {"FILETEXTOPEN", FileTextOpen}, {"FILETEXTAPPEND", FileTextAppend}, {"FILETEXTCLOSE", FileTextClose},
    {"READLN", ReadLnBuiltin},      {"WRITELN", WriteLnBuiltin},        {"WRITE", WriteBuiltin},
    {"EOF", EofBuiltin},            {"FILEEXISTS", FileExistsBuiltin},  {"FILERENAME", FileRename},
    {"FILECOPY", FileCopy},         {"FILECONCAT", FileConcat},         {"CLEARBLANK", ClearBlank},
};

}  // namespace

std::span<const FigureBuiltinBody> TextFileBuiltinBodies() { return kBodies; }
