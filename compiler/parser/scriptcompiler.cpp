#include "compiler/parser/scriptcompiler.h"

#include <cmath>
#include <mutex>

#include "compiler/parser/compilerclass.h"
#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/system/fileidentity.h"
#include "platform/system/files.h"

namespace script_compile {

// The program: a unit or the main program, with its entry blocks.
void Compiler::Run() {
  code_.Reset();
  // A source without a header is a program.
  if (lex_.Token() == tkUnit) {
    unitFlag_ = true;
    out_.unit.unitFlag = 1;
    lex_.NextToken();
    if (lex_.Token() == tkIdentifier) {  // the name written is not used
      lex_.NextToken();
      if (!Expect(tkSemicolon, 4)) return;
    }
  } else if (lex_.Token() == tkProgram) {
    lex_.NextToken();
    if (lex_.Token() != tkIdentifier) return Error(6);
    lex_.NextToken();
    if (!Expect(tkSemicolon, 4)) return;
  }
  for (;;) {
    if (Failed()) return;
    uint8_t t = lex_.Token();
    if (t == tkProgram || t == tkUnit) {
      return Error(kErrUnknownIdentifier);
    } else if (t == tkInterface) {
      interface_ = true;
      lex_.NextToken();
    } else if (t == tkImplementation) {
      interface_ = false;
      lex_.NextToken();
    } else if (t == tkUses) {
      UsesClause();
    } else if (t == tkConst || t == tkType || t == tkVar || t == tkProcedure || t == tkFunction ||
               t == tkSobject || t == tkEquivalent) {
      Declarations(false);
    } else if (t == tkBegin || t == tkEnd || t == tkEndOfText) {
      break;
    } else {
      return Error(kErrUnknownIdentifier);
    }
  }
  if (Failed()) return;
  for (auto& r : routines_)
    if (!r.defined) return ErrorText(CompilerErrorText(46) + r.name + CompilerErrorText(47));
  if (unitFlag_ && (lex_.Token() == tkEnd || lex_.Token() == tkEndOfText)) {
    // A unit without a main block: no entry at all, unless instances need
    // their blocks.
    if (lex_.Token() == tkEnd) {
      lex_.NextToken();
      if (lex_.Token() != tkDot) return Error(15);
    }
    QpuUnit& u = out_.unit;
    if (!objects_.empty()) {
      u.initEntry = static_cast<int32_t>(code_.Position());
      EmitObjectBlocks("GETMEM");
      u.exitEntry = static_cast<int32_t>(code_.Position());
      EmitObjectBlocks("FREEMEM");
    }
    BindOwnCalls();
    u.variables = unitVars_;
    u.code = code_.Code();
    u.varFixups = code_.VariableFixups();
    u.routineFixups = code_.RoutineFixups();
    u.dataSize = QpuDataSize(u);
    UsedEntries();
    return;
  }
  if (lex_.Token() != tkBegin) return Error(33);
  if (!objects_.empty()) {
    out_.unit.initEntry = static_cast<int32_t>(code_.Position());
    EmitObjectBlocks("GETMEM");
  }
  size_t mainEntry = code_.Position();
  B({0x55, 0x89, 0xE5, 0x81, 0xC4});
  CodeBuffer::PatchId frame = code_.EmitPatchDword();
  current_ = nullptr;
  frameLow_ = 0;
  tempCursor_ = 0;
  knownReals_.clear();
  loops_.clear();
  Block();
  if (Failed()) return;
  if (lex_.Token() != tkDot) return Error(15);
  B({0xC9, 0xC3});  // LEAVE; RET
  int32_t size = frameLow_;
  if (size % 4) size &= ~15;
  code_.Patch(frame, static_cast<uint32_t>(size));
  // The run time reads the main block's frame size from DEBUTESP.
  for (auto& sv : symbols_.Vars())
    if (sv.outside && sv.name == "DEBUTESP" && sv.typeCode == stInteger && sv.address)
      *reinterpret_cast<int32_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(sv.address))) = size;
  if (!code_.Ok()) return Error(34);
  if (!objects_.empty()) {
    out_.unit.exitEntry = static_cast<int32_t>(code_.Position());
    EmitObjectBlocks("FREEMEM");
  }

  BindOwnCalls();
  QpuUnit& u = out_.unit;
  u.variables = unitVars_;
  u.mainEntry = static_cast<int32_t>(mainEntry);
  u.code = code_.Code();
  u.varFixups = code_.VariableFixups();
  u.routineFixups = code_.RoutineFixups();
  u.dataSize = QpuDataSize(u);
  UsedEntries();
}

}  // namespace script_compile

using script_compile::Compiler;

void CompileScriptText(const std::string& source, const BuiltinRegistrars& builtins, CompileOutput& out,
                       const std::string& sourceFolder) {
  out.unit = QpuUnit{};
  out.refLines.clear();
  out.errors.Reset();
  Compiler c(source, builtins, out);
  c.sourceFolder_ = sourceFolder;
  c.modulesFolder_ = out.modulesFolder;
  c.sharedGlobals_ = out.sharedGlobals;
  c.Run();
  if (!out.errors.HasError() && out.errors.Stop()) out.errors.Report(CompilerErrorText(kErrSyntax), 0, 0);
  out.refLines = c.RefLines();
}

namespace {

bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (auto& l : lines) text += l + "\r\n";
  return SaveHostFileAtomic(path, text);
}

// The stamp of a unit written now: the local date and time, and later than
// any stamp this process wrote before, so that a unit written again within
// the clock's millisecond still differs from the copy a loader holds.
double WriteStamp() {
  static std::mutex mu;
  static double last = 0;
  double now = Now();
  std::lock_guard<std::mutex> hold(mu);
  if (now <= last) now = std::nextafter(last, HUGE_VAL);
  last = now;
  return now;
}

}  // namespace

bool CompileSource(const std::string& sourcePath, const BuiltinRegistrars& builtins, CompileOutput& out) {
  std::string unitPath = UnitFileName(sourcePath, ".QPU");
  std::string refPath = UnitFileName(sourcePath, ".REF");
  RemoveHostFile(refPath);
  // Only a regular file of a source's size: a pipe would hold the compile up
  // for ever, a device or a huge file eat the memory.
  std::string text;
  if (!LoadHostFileBytes(sourcePath, text, kMaxSourceBytes)) {
    const DWORD why = GetLastError();
    out.errors.Reset();
    // The error texts are 1252 texts; the path is the host's.
    out.errors.SetTextOnly(Utf8ToAnsi(sourcePath) + (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND
                                                          ? CompilerErrorText(kErrSourceMissing)
                                                          : " " + WholeFileError(why, kMaxSourceBytes)));
    RemoveHostFile(unitPath);
    return false;
  }
  size_t slash = sourcePath.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "." : sourcePath.substr(0, slash);
  out.sharedGlobals = IsGlobalVariablesSource(sourcePath);
  CompileScriptText(text, builtins, out, folder);
  if (!out.ok()) {
    RemoveHostFile(unitPath);  // a stale unit must not run; a pipe or a device under its name stays
    return false;
  }
  return WriteCompiledUnit(sourcePath, out);
}

bool IsGlobalVariablesSource(const std::string& sourcePath) {
  const std::string unitPath = UnitFileName(sourcePath, ".QPU");
  return UpperName(unitPath.substr(unitPath.find_last_of("/\\") + 1)) == "MVARGLOB.QPU";
}

bool WriteCompiledUnit(const std::string& sourcePath, CompileOutput& out) {
  const std::string unitPath = UnitFileName(sourcePath, ".QPU");
  const std::string refPath = UnitFileName(sourcePath, ".REF");
  std::string error;
  out.unit.stamp = WriteStamp();
  if (!WriteQpuUnitFile(unitPath, out.unit, error)) {
    out.errors.Report(CompilerErrorText(kErrCompilation) + ": " + error, 0, 0);
    return false;
  }
  if (!WriteTextFile(refPath, out.refLines)) {
    out.errors.Report(CompilerErrorText(kErrCompilation) + ": " + refPath, 0, 0);
    return false;
  }
  return true;
}
