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
  // A type name that another unit brought in already would give this unit's
  // variables the other's layout. (Not a use of that type.)
  for (auto& t : used.types)
    if (!recIndex_.Of(t.name).empty() || !aliasIndex_.Of(t.name).empty())
      return fail("Error in " + file + ": " + t.name + " Structure Already Exist");
  // Each entry keeps its digest as read here: what the code compiled
  // against it relies on.
  auto entryOf = [&](uint8_t kind, const std::string& entry, uint32_t digest) {
    return std::vector<ImportedEntry>{{name, {kind, entry, digest}}};
  };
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
      v.digest = QpuVariableDigest(q, used.types);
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
    v.digest = QpuVariableDigest(q, used.types);
    AddGlobal(v);
  }
  for (auto& t : used.types) {
    std::vector<ImportedEntry> imported = entryOf(kQpuTypeEntry, t.name, QpuTypeDigest(t));
    // A type of one field named like itself is another name for a simple
    // type, an array type or a record.
    if (t.fields.size() == 1 && t.fields[0].name == t.name) {
      const QpuTypeField& f = t.fields[0];
      if (f.typeCode == stRecord && f.size == 0) {
        // The layout is the record's: named, the alias names that too.
        if (const NameIndex::Positions& at = recIndex_.Of(f.typeName); !at.empty()) {
          RecType copy = recs_[at.front()];
          copy.name = t.name;
          copy.relied = false;
          imported.insert(imported.end(), copy.imported.begin(), copy.imported.end());
          copy.imported = std::move(imported);
          AddRec(copy);
        }
        continue;
      }
      TypeAlias a;
      a.name = t.name;
      a.imported = imported;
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
    rec.imported = std::move(imported);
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
    if (q.exported) AddEquivalence({q.name, q.readRoutine, q.writeRoutine, name, QpuEquivalenceDigest(q)});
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
    r.digest = QpuRoutineDigest(q);
    for (auto& p : q.params) r.params.push_back({p.name, p.byValue != 0, p.typeCode, {}});
    AddImportedRoutine(r);
  }
}

// Per used unit, in the order of the used-unit list, the entries the code
// named, by kind and name.
void Compiler::UsedEntries() {
  std::vector<ImportedEntry> relied;
  for (const Var& v : globals_)
    if (v.relied) relied.push_back({v.unit, {kQpuVariableEntry, v.name, v.digest}});
  for (const Routine& r : importedRoutines_)
    if (r.relied) relied.push_back({r.unit, {kQpuRoutineEntry, r.name, r.digest}});
  for (const RecType& t : recs_)
    if (t.relied) relied.insert(relied.end(), t.imported.begin(), t.imported.end());
  for (const TypeAlias& a : typeAliases_)
    if (a.relied) relied.insert(relied.end(), a.imported.begin(), a.imported.end());
  for (const Equivalence& e : equivalences_)
    if (e.relied) relied.push_back({e.unit, {kQpuEquivalenceEntry, e.name, e.digest}});
  std::vector<QpuUsedInterface>& out = out_.unit.usedInterfaces;
  out.clear();
  for (const std::string& unit : out_.unit.usedUnits) {
    QpuUsedInterface used{unit, {}};
    for (const ImportedEntry& e : relied)
      if (e.unit == unit) used.entries.push_back(e.entry);
    std::sort(used.entries.begin(), used.entries.end(), [](const QpuUsedEntry& a, const QpuUsedEntry& b) {
      return a.kind != b.kind ? a.kind < b.kind : a.name < b.name;
    });
    used.entries.erase(std::unique(used.entries.begin(), used.entries.end()), used.entries.end());
    if (!used.entries.empty()) out.push_back(std::move(used));
  }
}

}  // namespace script_compile
