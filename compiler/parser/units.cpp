// Used units: the USES clause and the import of a compiled unit's interface.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "compiler/parser/compilerclass.h"

namespace script_compile {

void Compiler::UsesClause() {
  unitNames_.qualifiers = false;
  lex_.NextToken();
  std::vector<std::string> clause;
  std::vector<std::pair<int32_t, int32_t>> places;  // where each name was written
  for (;;) {
    if (lex_.Token() != tkIdentifier) return unitNames_.qualifiers = true, Error(6);
    std::string name = Upper();
    std::pair<int32_t, int32_t> place{lex_.Line(), lex_.Column()};
    lex_.NextToken();
    if (!IsUsedUnit(name)) {
      AddUsedUnit(name);
      clause.push_back(name);
      places.push_back(place);
    }
    if (lex_.Token() != tkComma) break;
    lex_.NextToken();
  }
  unitNames_.qualifiers = true;
  if (!Expect(tkSemicolon, 4)) return;
  // Last name first; each unit's own used units come in before it, deepest
  // first, so their types and routines are known when it is read.
  for (size_t i = clause.size(); i-- > 0;) {
    importPlace_ = places[i];
    std::vector<std::string> deps;
    CollectDependencies(clause[i], deps);
    std::erase(deps, std::string("MVARGLOB"));  // only a clause that names it imports it
    for (size_t d = deps.size(); d-- > 0;) {
      ImportUnit(deps[d]);
      if (Failed()) return;
      AddUsedUnit(deps[d]);
    }
    ImportUnit(clause[i]);
    if (Failed()) return;
  }
}

std::string Compiler::UnitFile(const std::string& name) const {
  std::string file = FindUnitFile(sourceFolder_.empty() ? "." : sourceFolder_, name);
  return file.empty() ? FindUnitFile(modulesFolder_, name) : file;
}

void Compiler::CollectDependencies(const std::string& name, std::vector<std::string>& deps) {
  QpuUnit unit;
  std::string file = UnitFile(name);
  if (file.empty() || !ReadQpuFile(file, unit).ok() || unit.embeddedFlag) return;
  for (auto& used : unit.usedUnits) {
    std::string n = UpperName(used);
    bool seen = false;
    for (auto& d : deps) seen = seen || d == n;
    seen = seen || IsUsedUnit(n);
    if (seen) return;
    deps.push_back(n);
    CollectDependencies(n, deps);
  }
}

// The file of a used unit: the source folder first, then the modules
// folder; names compare without regard to case.
std::string FindUnitFile(const std::string& folder, const std::string& upperName) {
  if (folder.empty()) return {};
  std::string wanted = upperName + ".QPU";
  std::string direct = folder + "/" + wanted;
  if (access(direct.c_str(), R_OK) == 0) return direct;
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (UpperName(e->d_name) == UpperName(wanted) && std::strlen(e->d_name) == wanted.size()) {
        found = folder + "/" + e->d_name;
        break;
      }
    closedir(d);
  }
  return found;
}

void Compiler::ImportUnit(const std::string& name) {
  std::string file = UnitFile(name);
  // Reported on the name written in the clause, not past it.
  auto fail = [&](const std::string& text) {
    errors_.Report(text, importPlace_.first, importPlace_.second);
  };
  if (file.empty()) return fail(name + CompilerErrorText(48));
  QpuUnit used;
  QpuReadResult read = ReadQpuFile(file, used);
  if (!read.ok()) return fail(name + CompilerErrorText(48) + " (" + read.error + ")");
  // What this unit is compiled against: the loader refuses it beside
  // another interface of the used unit.
  std::vector<QpuUsedInterface>& against = out_.unit.usedInterfaces;
  if (std::none_of(against.begin(), against.end(), [&](const QpuUsedInterface& i) { return i.unit == name; }))
    against.push_back({name, QpuInterfaceDigest(used)});
  // A type name that another unit brought in already would give this unit's
  // variables the other's layout.
  for (auto& t : used.types)
    if (FindRec(t.name) || FindAlias(t.name))
      return fail("Error in " + file + ": " + t.name + " Structure Already Exist");
  for (auto& q : used.variables) {
    if (!q.exported) continue;
    Var v;
    v.name = q.name;
    if (q.typeCode == stIntConst || q.typeCode == stRealConst || q.typeCode == stStringConst) {
      v.isConst = true;
      v.type = v.constType = q.typeCode;
      if (q.typeCode == stIntConst) v.constValue = static_cast<int32_t>(ConstIntValue(q.value));
      else v.constText = q.value;
      v.outside = true;
      v.unit = name;
      AddGlobal(v);
      continue;
    }
    v.type = q.typeCode;
    v.size = q.size;
    v.elementType = q.elementType;
    v.elementSize = q.elementSize;
    v.low = q.lowBound;
    v.high = q.highBound;
    v.recName = q.typeCode == stObject || q.elementType == stObject ? q.objectType : q.typeName;
    v.outside = true;
    v.unit = name;
    AddGlobal(v);
  }
  for (auto& t : used.types) {
    // A type of one field named like itself is another name for a simple
    // type, an array type or a record.
    if (t.fields.size() == 1 && t.fields[0].name == t.name) {
      const QpuTypeField& f = t.fields[0];
      if (f.typeCode == stRecord && f.size == 0) {
        if (const RecType* target = FindRec(f.typeName)) {
          RecType copy = *target;
          copy.name = t.name;
          AddRec(copy);
        }
        continue;
      }
      TypeAlias a;
      a.name = t.name;
      if (f.typeCode == stArray) {
        a.elementType = f.elementType == stArray ? uint8_t(stRecord) : f.elementType;
        a.low = f.lowBound;
        a.high = f.highBound;
        a.recName = f.typeName;
        AddAlias(a);
        continue;
      }
      static const std::pair<uint8_t, uint8_t> kTokens[] = {
          {stBoolean, tkBoolean}, {stInteger, tkIntegerType}, {stReal, tkRealType}, {stByte, tkByte},
          {stChar, tkChar},       {stString, tkStringType},   {stWord, tkWord},     {stColor, tkTColor},
          {stSingle, tkSingle},   {stDouble, tkDouble},       {stIntBool, tkIntBool}};
      for (auto& [code, token] : kTokens)
        if (code == f.typeCode) a.token = token;
      if (a.token) {
        AddAlias(a);
        continue;
      }
    }
    RecType rec;
    rec.name = t.name;
    rec.size = t.size;
    uint32_t offset = 0;
    for (auto& f : t.fields) {
      Field fd;
      fd.name = f.name;
      fd.type = f.typeCode;
      fd.recName = f.typeName;
      fd.size = f.size;
      fd.offset = offset;
      fd.elementType = f.elementType;
      fd.low = f.lowBound;
      fd.high = f.highBound;
      if (f.typeCode == stArray) {
        if (fd.elementType == stArray) fd.elementType = stRecord;  // elements that are records
        int64_t count = int64_t(f.highBound) - f.lowBound + 1;
        fd.elementSize = f.size;
        int64_t total = count > 0 ? count * f.size : 0;
        fd.size = total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
      }
      offset += fd.size;
      rec.AddField(fd);
    }
    AddRec(rec);
  }
  for (auto& q : used.equivalences)
    if (q.exported) AddEquivalence({q.name, q.readRoutine, q.writeRoutine});
  for (auto& q : used.routines) {
    if (!q.exported) continue;
    Routine r;
    r.name = q.name;
    r.function = q.kind == kKindFunction;
    r.result = q.resultType;
    r.stdcall = q.stdcallFlag != 0;
    r.defined = true;
    r.object = q.objectFlag != 0;
    r.objectSize = q.objectDataSize;
    r.unit = name;
    for (auto& p : q.params) r.params.push_back({p.name, p.byValue != 0, p.typeCode, {}});
    AddImportedRoutine(r);
  }
}

}  // namespace script_compile
