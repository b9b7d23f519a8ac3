// Hand-written x86 for tests: a few encoders, absolute addresses of the
// test's own data, and calls through routine slots recorded as fix-ups.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/stores/qpuformat.h"

namespace mc {

enum Reg : uint8_t { EAX = 0, ECX = 1, EDX = 2, EBX = 3, ESP = 4, EBP = 5, ESI = 6, EDI = 7 };

inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct Code {
  std::vector<uint8_t> bytes;
  std::vector<QpuRoutineFixup> routineFixups;
  std::vector<QpuVarFixup> varFixups;

  uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
  Code& B(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Code& D(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Code& MovImm(Reg r, uint32_t v) { return B({uint8_t(0xB8 + r)}).D(v); }
  Code& Load(Reg r, const void* p) { return B({0x8B, uint8_t(0x05 | r << 3)}).D(Addr(p)); }
  Code& Store(const void* p, Reg r) { return B({0x89, uint8_t(0x05 | r << 3)}).D(Addr(p)); }
  Code& Push(Reg r) { return B({uint8_t(0x50 + r)}); }
  Code& Pop(Reg r) { return B({uint8_t(0x58 + r)}); }
  Code& PushImm(uint32_t v) { return B({0x68}).D(v); }
  Code& FldT(const void* p) { return B({0xDB, 0x2D}).D(Addr(p)); }   // FLD tbyte [p]
  Code& FstpT(const void* p) { return B({0xDB, 0x3D}).D(Addr(p)); }  // FSTP tbyte [p]
  Code& Fld1() { return B({0xD9, 0xE8}); }
  Code& StoreSw(void* p) { return B({0xDD, 0x3D}).D(Addr(p)); }      // FNSTSW [p]
  Code& Ret() { return B({0xC3}); }
  // CALL [slot of name], linked by the loader.
  Code& Call(const std::string& name) {
    B({0xFF, 0x15});
    routineFixups.push_back({name, Here()});
    return D(0);
  }
  // CALL [cell] on a cell of the test's own.
  Code& CallCell(const void* cell) { return B({0xFF, 0x15}).D(Addr(cell)); }
  // MOV r,[variable] / MOV [variable],r / MOV r,imm32 variable address.
  Code& LoadVar(Reg r, const std::string& name) {
    B({0x8B, uint8_t(0x05 | r << 3)});
    varFixups.push_back({name, Here(), 0});
    return D(0);
  }
  Code& StoreVar(const std::string& name, Reg r) {
    B({0x89, uint8_t(0x05 | r << 3)});
    varFixups.push_back({name, Here(), 0});
    return D(0);
  }
  Code& StoreVarByte(const std::string& name) {  // MOV [variable],AL
    B({0xA2});
    varFixups.push_back({name, Here(), 0});
    return D(0);
  }
  Code& AddressOf(Reg r, const std::string& name) {
    B({uint8_t(0xB8 + r)});
    varFixups.push_back({name, Here(), 0});
    return D(0);
  }
};

// Executable copy of code for calls without a loader.
class Executable {
 public:
  explicit Executable(const std::vector<uint8_t>& code);
  ~Executable();
  Executable(const Executable&) = delete;
  Executable& operator=(const Executable&) = delete;
  const void* entry() const { return mem_; }

 private:
  void* mem_ = nullptr;
  size_t size_ = 0;
};

// A variable-table entry.
QpuVariable Var(const std::string& name, uint8_t type, uint32_t size, bool exported = true,
                const std::string& value = "");
QpuRoutine Routine(const std::string& name, uint32_t offset, bool exported = false);

// Writes the unit into a fresh temporary folder; returns the file's path.
std::string WriteUnit(const std::string& folder, const std::string& fileName, const QpuUnit& unit);

}  // namespace mc
