#include "profibus/screens/varscreen.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "objects/scriptedit/colmemo.h"
#include "compiler/parser/scriptcompiler.h"
#include "objects/buttons/bmpbut.h"
#include "platform/controls/dialogs.h"
#include "platform/media/beep.h"
#include "platform/system/encoding.h"
#include "platform/system/fileidentity.h"
#include "platform/system/files.h"
#include "profibus/config/exchangescript.h"
#include "profibus/screens/printouts.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/unitlists.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/globalvars.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

namespace evarglob {

uint8_t DeclarationsChanged = 0;
uint8_t InitialisationChanged = 0;
int32_t DeclarationsLineCount = 0;

GlobalsEditorState& ScreenState() {
  static GlobalsEditorState state;
  return state;
}

namespace {

constexpr const char* kEol = "\r\n";
constexpr int32_t kLastColumn = 255;
constexpr uint16_t kEscapeKey = 27;

std::string SourcePath() { return ProjectFileSystemPath("MVARGLOB.Pas"); }

// Restores the figure current when it was built, by name: the editors
// replace their placeholders, so a pointer may be stale.
class KeepFigure {
 public:
  KeepFigure() : figure_(CurrentFigure), name_(figure_ ? figure_->Name() : std::string()) {}
  ~KeepFigure() {
    if (name_.empty() || !FigSelect(name_)) CurrentFigure = figure_;
  }
  KeepFigure(const KeepFigure&) = delete;
  KeepFigure& operator=(const KeepFigure&) = delete;

 private:
  TControl* figure_;
  std::string name_;
};

std::vector<std::string> EditorLines() {
  std::vector<std::string> lines;
  const int32_t count = ColMemoLineCount();
  for (int32_t i = 0; i < count; ++i) lines.push_back(ColMemoGetLine(i));
  return lines;
}

// The box translates its caption; the path must not go through the dictionary.
void ShowFileError(const std::string& what, const std::string& path) {
  const uint8_t saved = SystemVars.DOTRANSLATE;
  const std::u16string caption = TranslateWithMainDico(u"Erreur");
  SystemVars.DOTRANSLATE = 0;
  ShowErrorBox(caption, AnsiToWide(what + " " + path));
  SystemVars.DOTRANSLATE = saved;
}
void ShowWriteError(const std::string& path) { ShowFileError("Error WriteFile", path); }

// True when the save may replace (or remove) the source on disk.
bool MayReplaceSource(const std::string& source) {
  if (!ScreenState().SourceUnreadable || !FileExists(source)) return true;
  const uint8_t saved = SystemVars.DOTRANSLATE;
  SystemVars.DOTRANSLATE = 0;
  const bool yes = AskYesNo(u"Editeur de Variables Globales",
                            AnsiToWide("Le fichier " + source +
                                       " n'a pas pu \xEAtre lu. Le remplacer par le contenu de l'\xE9" "diteur ?")) ==
                   IDYES;
  SystemVars.DOTRANSLATE = saved;
  return yes;
}

bool Blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The source is Windows-1252: a character typed or pasted into an editor
// that it cannot hold is refused, never saved as "?". The first one is
// selected in its editor and named with its place; true when there is one.
bool RefuseUnsavableCharacter() {
  for (const char* editor : {"Window4", "Window3"}) {
    FigSelect(editor);
    const TColMemo* memo = FindColMemo();
    if (!memo) continue;
    for (int32_t i = 0; i < memo->Lines().Count(); ++i) {
      const std::u16string line = memo->Lines().Get(i);
      for (size_t j = 0; j < line.size(); ++j) {
        if (line[j] == u'?' || WideCharToAnsi(line[j]) != '?') continue;
        const int32_t row = i + 1, column = static_cast<int32_t>(j) + 1;
        MessageBeep(0);
        ColMemoSetCaretXY(column, row);
        ColMemoSetBlockStart(row, column);
        ColMemoSetBlockEnd(row, column + 1);
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(line[j]));
        const uint8_t saved = SystemVars.DOTRANSLATE;
        const std::u16string caption = TranslateWithMainDico(u"Erreur");
        SystemVars.DOTRANSLATE = 0;
        ShowErrorBox(caption, AnsiToWide(std::string("Le caract\xE8re ") + code + " (" +
                                         (editor[6] == '4' ? "d\xE9" "clarations" : "initialisation") + ", ligne " +
                                         std::to_string(row) + ", colonne " + std::to_string(column) +
                                         ") ne peut pas \xEAtre enregistr\xE9 : le fichier MVARGLOB.Pas est en "
                                         "Windows-1252."));
        SystemVars.DOTRANSLATE = saved;
        return true;
      }
    }
  }
  return false;
}

// Saves and compiles; false when the caller must stop (a compile error,
// shown, or a source that could not be written).
bool SaveAndCompile() {
  FigSelect("Window4");
  SaveGlobalsSource();
  if (ScreenState().WriteFailed) return false;
  FigSelect("Window4");
  if (!ScreenState().CompileErrors.HasError()) return true;
  ShowGlobalsCompileError();
  return false;
}

}  // namespace

void AppendToCaretLine(const std::string& text) {
  const int32_t line = ColMemoCaretLine();
  if (line < 1) return;
  const std::string joined = ColMemoGetLine(line - 1) + text;
  ColMemoSetLine(line - 1, joined);
  ColMemoSetCaretXY(static_cast<int32_t>(joined.size()) + 1, line);
}

void LoadGlobalsSource() {
  DeclarationsChanged = 0;
  InitialisationChanged = 0;
  KeepFigure keep;
  std::string text;
  ScreenState().SourceUnreadable = !LoadFileBytes(SourcePath(), text);
  if (ScreenState().SourceUnreadable) ShowFileError("Error ReadFile", SourcePath());
  const std::vector<std::string> lines = SplitLines(text);
  size_t at = 3;
  FigSelect("Window4");
  ColMemoClear();
  for (; at < lines.size() && lines[at] != "BEGIN"; ++at) ColMemoAddLine(lines[at]);
  ColMemoTakeModified();
  FigSelect("Window3");
  ColMemoClear();
  for (++at; at < lines.size() && lines[at] != "END."; ++at) ColMemoAddLine(lines[at]);
  ColMemoTakeModified();
}

bool SaveGlobalsSource() {
  GlobalsEditorState& s = ScreenState();
  s.CompileErrors.Reset();
  s.WriteFailed = false;
  const std::string source = SourcePath();
  const std::string backup = ProjectFileSystemPath("MVARGLOB.Bak");
  const std::string unit = ProjectFileSystemPath("MVARGLOB.QPU");
  if (!MayReplaceSource(source)) return false;
  KeepFigure keep;
  FigSelect("Window4");
  const std::vector<std::string> declarations = EditorLines();
  if (std::all_of(declarations.begin(), declarations.end(), Blank)) {
    if (FileExists(source)) CopyFile(source, backup, false);
    // Never a name that is no file of ours (a pipe, a folder).
    DeleteRegularFile(source);
    DeleteRegularFile(unit);
    s.SourceUnreadable = false;
    return false;
  }
  if (RefuseUnsavableCharacter()) {
    s.WriteFailed = true;  // told, nothing written
    return false;
  }
  FigSelect("Window3");
  const std::vector<std::string> initialisation = EditorLines();
  std::string text;
  for (const char* line : {"UNIT", "Interface", "VAR"}) {
    text += line;
    text += kEol;
  }
  for (const std::string& l : declarations) text += l + kEol;
  text += std::string("BEGIN") + kEol;
  for (const std::string& l : initialisation) text += l + kEol;
  text += std::string("END.") + kEol;
  DeclarationsLineCount = 2 + static_cast<int32_t>(declarations.size());
  s.InitialisationLineCount = static_cast<int32_t>(initialisation.size());

  // Compiled before anything is written: a text that does not compile
  // leaves the source, its backup and the last good unit as they were, and
  // the engine keeps running that unit.
  std::string host = HostPath(source);
  if (host.empty()) host = source;
  CompileOutput out;
  out.sharedGlobals = IsGlobalVariablesSource(host);
  const size_t slash = host.find_last_of("/\\");
  CompileScriptText(text, ScriptRegistrars(), out, slash == std::string::npos ? "." : host.substr(0, slash));
  s.CompileErrors = out.errors;
  if (!out.ok()) return false;
  if (FileExists(source)) CopyFile(source, backup, false);
  if (!SaveFileAtomic(source, text)) {
    s.WriteFailed = true;
    ShowWriteError(source);
    return false;
  }
  s.SourceUnreadable = false;
  const bool written = WriteCompiledUnit(host, out);
  s.CompileErrors = out.errors;
  if (!written) return false;
  // The main screen's variable lists read the store's table.
  LoadVarTable();
  return true;
}

void ShowGlobalsCompileError() {
  MessageBeep(0);
  KeepFigure keep;
  const GlobalsEditorState& s = ScreenState();
  // Source lines: 1-3 "UNIT", "Interface", "VAR"; 4 to 3 + n the
  // declarations; 4 + n "BEGIN"; then the initialisation and "END.". An
  // error on a fixed line marks the nearest editor line.
  const int32_t n = DeclarationsLineCount - 2;
  const int32_t e = s.CompileErrors.Line();
  const bool initialisation = e > n + 4;
  int32_t line = 1;
  if (initialisation) {
    line = std::clamp(e - 4 - n, 1, std::max(s.InitialisationLineCount, 1));
    FigSelect("Window3");
  } else {
    line = std::clamp(e - 3, 1, std::max(n, 1));
    FigSelect("Window4");
  }
  const int32_t column = std::max(s.CompileErrors.Column(), 1);
  ColMemoSetCaretXY(column, line);
  ColMemoSetBlockStart(line, column);
  ColMemoSetBlockEnd(line, kLastColumn);
  if (initialisation)
    if (TColMemo* memo = FindColMemo(); memo && memo->CanFocus()) memo->SetFocus();
  if (FigSelect("Text2")) FigSetMessage(s.CompileErrors.Text());
}

void GlobalsCloseCheck(TCloseAction& action) {
  if (!DeclarationsChanged && !InitialisationChanged) return;
  if (!SaveAndCompile()) action = caNone;
}

void PrintGlobals() {
  // Only a change is saved and compiled; once it is, the file holds what the
  // editors show, and closing has nothing left to write.
  if (DeclarationsChanged || InitialisationChanged) {
    if (!SaveAndCompile()) return;
    DeclarationsChanged = 0;
    InitialisationChanged = 0;
  }
  KeepFigure keep;
  FigSelect("Window4");
  std::string text;
  for (const std::string& l : EditorLines()) text += l + kEol;
  text += kEol + TranslateBuiltin("Initialisation") + kEol;
  FigSelect("Window3");
  for (const std::string& l : EditorLines()) text += l + kEol;
  // The copy is a working file: it lives in the temporary folder, not among
  // the project's files, and goes once printed.
  std::error_code ec;
  std::string temp = (std::filesystem::temp_directory_path(ec) / "kov-globals-XXXXXX").string();
  const int fd = ec ? -1 : ::mkstemp(temp.data());
  bool written = fd >= 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) {
    if (fd >= 0) ::unlink(temp.c_str());
    ShowWriteError(SystemPath(temp));
    return;
  }
  PrintSourceListing(SystemPath(temp), TranslateBuiltin("Variables Globales"));
  ::unlink(temp.c_str());
}

void DeclarationsMemo() {
  if (SystemVars.START_SCEN) {
    CreateColMemo();
    ScreenState().ReloadRequest = 1;
  } else if ((CurrentForm && CurrentForm->DisplayPending) || ScreenState().ReloadRequest) {
    ScreenState().ReloadRequest = 0;
    SetFormCloseProc(GlobalsCloseCheck);
    if (FileExists(SourcePath())) LoadGlobalsSource();
    ScreenState().CompileErrors.Reset();
    // An error shown when the screen was last open is no error of the text
    // loaded now.
    KeepFigure keep;
    if (FigSelect("Text2")) FigSetMessage("");
  }
  if (CurrentForm && CurrentForm->InForcedCycle) ColMemoClear();
  if (figapi::GetFocus() && SystemVars.CTRLACTIVED) {
    switch (GetVirtualKey() & 0xFF) {
      case 'A': case 'a': AppendToCaretLine(" : Array [1..10] Of Integer;"); break;
      case 'B': case 'b': AppendToCaretLine(" : Boolean;"); break;
      case 'I': case 'i': AppendToCaretLine(" : Integer;"); break;
      case 'R': case 'r': AppendToCaretLine(" : Real;"); break;
      case 'S': case 's': AppendToCaretLine(" : String;"); break;
      default: break;
    }
  }
  if (ColMemoTakeModified()) DeclarationsChanged = 1;
  // Escape closes the editor as its window's close button does: a change is
  // saved and compiled first, and a compile error keeps it open. (Shown
  // modally, the form closes once this pass is over, the other editor's
  // change taken too.)
  if (GetVirtualKey() == kEscapeKey && CurrentForm && CurrentForm->Visible() && !CurrentForm->InForcedCycle)
    CurrentForm->Close();
}

void InitialisationMemo() {
  if (SystemVars.START_SCEN) CreateColMemo();
  if (ColMemoTakeModified()) InitialisationChanged = 1;
  if (CurrentForm && CurrentForm->InForcedCycle) ColMemoClear();
}

void Splitter() {
  const int32_t top = figapi::GetYOrg();
  while (figapi::NextGroup()) figapi::SetYOrg(top);
}

void ErrorText() { FigSetMessage(""); }

void PrintButton() {
  FigSetHint("Imprimer");
  if (ButtonPressed()) PrintGlobals();
}

}  // namespace evarglob
