// Compiled-unit files (.QPU): the in-memory model, the byte-exact reader and
// writer, the embedded-files trailer and the task-period rewrite.
//
// The loader, the compiler and the global-variables store read units with
// this very code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kQpuMagic[] = "QPU02";
inline constexpr size_t kQpuMagicSize = 5;
inline constexpr size_t kQpuHeaderSize = 23;  // magic, stamp, two flags, two sizes
inline constexpr int32_t kQpuAbsentEntry = -1;
// No unit comes near it; a larger file (or a device) is not read at all.
inline constexpr uint64_t kQpuMaxFileBytes = 64u << 20;
// A fix-up name's length byte of 255 ends its list, so names stay below it.
inline constexpr size_t kQpuMaxNameLength = 254;
inline constexpr uint32_t kQpuMaxFields = 100;
// A variable fix-up of this name (no script name can begin with "$") gets the
// address of the loader's byte that reads 1 where x87 faults trap.
inline constexpr char kQpuX87TrapsName[] = "$X87TRAPS";
inline constexpr uint32_t kQpuMaxParams = 100;

struct QpuTypeField {
  std::string name;
  uint8_t typeCode = 0;
  std::string typeName;
  uint32_t size = 0;
  uint8_t elementType = 18;
  int32_t lowBound = 0;
  int32_t highBound = 0;
};

struct QpuType {
  std::string name;
  uint32_t size = 0;
  std::vector<QpuTypeField> fields;
};

struct QpuVariable {
  std::string name;
  uint32_t address = 0;
  uint32_t size = 0;
  uint8_t typeCode = 0;
  uint8_t elementType = 0;
  uint32_t elementSize = 0;
  int32_t lowBound = 0;
  int32_t highBound = 0;
  uint8_t exported = 0;
  std::string objectType;
  std::string value;
  std::string typeName;

  // Bytes the entry takes in the data area (an integer constant takes none).
  uint32_t DataBytes() const { return typeCode == 1 ? 0 : size; }
};

struct QpuParam {
  uint8_t byValue = 1;
  uint8_t typeCode = 0;
  std::string name;
};

struct QpuRoutine {
  std::string name;
  uint32_t codeOffset = 0;
  uint8_t objectFlag = 0;
  uint32_t objectDataSize = 0;
  uint8_t kind = 12;
  uint8_t resultType = 18;
  uint8_t exported = 0;
  uint8_t stdcallFlag = 0;
  uint8_t externalFlag = 0;
  std::string libraryName;
  std::string entryName;
  std::vector<QpuParam> params;

  // An external flag with a blank library name binds like an own routine.
  bool IsExternal() const;
};

struct QpuEquivalence {
  std::string name;
  std::string readRoutine;
  std::string writeRoutine;
  uint8_t exported = 1;
};

struct QpuVarFixup {
  std::string name;  // always the full name here; the file shortens repeats
  uint32_t codeOffset = 0;
  uint32_t addend = 0;
};

struct QpuRoutineFixup {
  std::string name;
  uint32_t codeOffset = 0;
};

// What a unit was compiled against: per used unit, the entries of its
// interface that the unit's code relies on (the variables, constants,
// routines, types and equivalences it named), each with the digest of the
// entry as the compiler read it (QpuVariableDigest and the others below).
// Entries added to the used unit, or changed ones that the unit does not
// name, change nothing.
enum QpuEntryKind : uint8_t {
  kQpuVariableEntry = 'V',  // the variable table, constants included
  kQpuRoutineEntry = 'R',
  kQpuTypeEntry = 'T',
  kQpuEquivalenceEntry = 'E',
};

struct QpuUsedEntry {
  uint8_t kind = kQpuVariableEntry;
  std::string name;  // as the used unit's table gives it
  uint32_t digest = 0;
  bool operator==(const QpuUsedEntry&) const = default;
};

struct QpuUsedInterface {
  std::string unit;  // upper case, as in the used-unit list
  std::vector<QpuUsedEntry> entries;
};

// The tag of the optional part that lists them, after the routine fix-up
// list of a unit without embedded files, where the readers of the format
// stop: a short string "USEDENTRIES", a uint32 count of used units, then
// per unit a short string (its name) and a uint32 count of entries, then
// per entry a byte (its kind), a short string (its name) and a uint32 (the
// digest). The README gives the digests' bytes.
inline constexpr char kQpuUsedEntriesTag[] = "USEDENTRIES";

struct QpuUnit {
  double stamp = 0;
  uint8_t debugFlag = 0;
  uint8_t embeddedFlag = 0;
  uint32_t dataSize = 0;
  std::vector<QpuType> types;
  std::vector<QpuVariable> variables;
  std::vector<QpuRoutine> routines;
  std::vector<QpuEquivalence> equivalences;
  uint8_t reserved = 0;
  int32_t period = 10;
  uint8_t unitFlag = 0;
  std::vector<std::string> usedUnits;
  int32_t initEntry = kQpuAbsentEntry;
  int32_t mainEntry = kQpuAbsentEntry;
  int32_t exitEntry = kQpuAbsentEntry;
  std::vector<uint8_t> code;
  std::vector<QpuVarFixup> varFixups;
  std::vector<QpuRoutineFixup> routineFixups;
  // Everything after the routine fix-up list; kept only when embeddedFlag is set.
  std::vector<uint8_t> trailer;
  // The entries of its used units it was compiled against; written and
  // read only when embeddedFlag is clear (a trailer runs to the file's end).
  // Empty for a unit written without them.
  std::vector<QpuUsedInterface> usedInterfaces;
};

// The digests of the exported entries a unit compiled against another
// relies on: the CRC-32 (as zlib's crc32) of the entry's kind byte and name
// (a short string), then of what code compiled against it takes from it.
// A variable: its type code, size, element type and size, bounds, object
// type, value text (constants only, type codes 0 to 2) and type name, then
// the fields of that type when its own unit's type table holds it. A
// routine: its kind, result type, object flag and data size, stdcall flag
// and each parameter's passing and type code. A type: its size and fields.
// An equivalence: its two routines. Addresses, code offsets, initial values
// of variables, libraries and parameter names are left out.
uint32_t QpuVariableDigest(const QpuVariable& variable, const std::vector<QpuType>& types);
uint32_t QpuRoutineDigest(const QpuRoutine& routine);
uint32_t QpuTypeDigest(const QpuType& type);
uint32_t QpuEquivalenceDigest(const QpuEquivalence& equivalence);

// The type of that name in a unit's type table: the first one, as an
// import takes it; null when there is none.
const QpuType* QpuFindType(const std::vector<QpuType>& types, const std::string& name);

inline bool QpuHasEntry(int32_t offset) { return offset >= 0; }

// The data size a writer puts in the header: every variable's size field
// (integer constants included) plus one 4-byte slot per routine.
uint32_t QpuDataSize(const QpuUnit& unit);
// The bytes the loader's layout needs: like QpuDataSize, integer constants excluded.
uint64_t QpuLayoutSize(const QpuUnit& unit);

// How far a reader goes. Each stage includes the ones before it.
enum class QpuReadStage {
  Variables,     // header, type table, variable table
  Equivalences,  // ... routine and equivalence tables
  TaskBlock,     // ... task block
  UsedUnits,     // ... used-unit list
  Whole,         // everything, fix-up lists and trailer included
};

enum class QpuReadStatus { Ok, BadMagic, Corrupt };

struct QpuReadResult {
  QpuReadStatus status = QpuReadStatus::Ok;
  std::string error;  // empty when status is Ok
  size_t taskBlockOffset = 0;  // file offset of the task block, once reached
  bool ok() const { return status == QpuReadStatus::Ok; }
};

// Reads a unit from memory. Every count and length is bounded by the bytes at
// hand; a short or inconsistent file gives Corrupt with a text, never a read
// past the end. On Corrupt the tables keep the entries read whole before the
// fault. Negative entry offsets read as kQpuAbsentEntry.
QpuReadResult ReadQpuUnit(const uint8_t* data, size_t size, QpuUnit& unit,
                          QpuReadStage upTo = QpuReadStage::Whole);
inline QpuReadResult ReadQpuUnit(const std::vector<uint8_t>& bytes, QpuUnit& unit,
                                 QpuReadStage upTo = QpuReadStage::Whole) {
  return ReadQpuUnit(bytes.data(), bytes.size(), unit, upTo);
}

// Encodes a unit. Fix-up names equal to the one before are written empty;
// absent entries are written as -1. A variable name longer than
// kQpuMaxNameLength (a long string literal) gets a unique short name, in the
// variable table and in the fix-ups alike. Any other name or text that the
// format cannot hold, or tables that contradict each other, give false and a text.
bool EncodeQpuUnit(const QpuUnit& unit, std::vector<uint8_t>& out, std::string& error);

// Whole-file helpers. Writing goes through a temporary file in the same folder
// and a rename, so an old file stays intact until the new one is complete.
QpuReadResult ReadQpuFile(const std::string& path, QpuUnit& unit,
                          QpuReadStage upTo = QpuReadStage::Whole);
bool WriteQpuUnitFile(const std::string& path, const QpuUnit& unit, std::string& error);
// Removes the temporary files that writes of this unit file (a host path)
// left when their writer was killed, and not those of a write going on;
// how many it removed.
int RemoveAbandonedTemporaries(const std::string& path);

// The name of a file written for a source: the source's file name cut before
// its first "." with extension added (".QPU", ".REF"). Dots in folder names
// are left alone; a backslash and "/" both separate folders.
std::string UnitFileName(const std::string& sourceName, std::string_view extension);

// The task period of a compiled unit: -1 when the file does not exist or
// cannot be read up to its task block, 1 when its magic is wrong.
int32_t ReadUnitPeriod(const std::string& fileName, std::string* error = nullptr);
// Rewrites the reserved byte and the period of the task block and nothing
// else. Does nothing (true) when the file does not exist; refuses a file that
// is no compiled unit or is cut before its task block.
bool WriteUnitPeriod(const std::string& fileName, int32_t period, uint8_t reserved,
                     std::string* error = nullptr);

// The embedded-files trailer: three tagged blocks, then named files until the
// end of the data or an empty name.
struct QpuEmbeddedFile {
  std::string nameField;  // as stored; the file name is what follows its first blank
  std::vector<uint8_t> contents;
  std::string FileName() const;
};

struct QpuEmbeddedFiles {
  std::vector<uint8_t> picture;
  std::vector<uint8_t> data;
  std::vector<uint8_t> description;
  std::vector<QpuEmbeddedFile> files;
  bool emptyNameEnd = false;  // the list ends with an empty name, not the data's end
};

// False with a text when a length runs past the data. A trailer whose blocks
// are not tagged BITMAP, DATA and DESCR in turn ends at the first other tag
// and carries no files. Bytes after an ending empty name are ignored.
bool ParseQpuEmbeddedFiles(const std::vector<uint8_t>& trailer, QpuEmbeddedFiles& out,
                           std::string& error);
bool EncodeQpuEmbeddedFiles(const QpuEmbeddedFiles& files, std::vector<uint8_t>& out,
                            std::string& error);
