/*
 * Executable copies generated bytes into anonymous readable, writable and executable pages and
 * registers them as compiled code. Its destructor unregisters the code, then unmaps the pages. Var
 * and Routine fill unit table entries, and WriteUnit writes a unit file, throwing with the
 * writer's error text.
 */
#include "scriptlib/tests/support/machine_code.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "scriptlib/core/call_gate.h"

namespace mc {

Executable::Executable(const std::vector<uint8_t>& code) {
  // Rounds up to whole 4096-byte pages: 5000 bytes give 8192, and 0 gives 0.
  size_ = (code.size() + 4095) & ~size_t{4095};
  // mmap rejects a length of 0, so at least one page is mapped.
  if (!size_) size_ = 4096;
  mem_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem_ == MAP_FAILED) throw std::runtime_error("mmap");
  std::memcpy(mem_, code.data(), code.size());
  RegisterCompiledCode(mem_, size_);
}

Executable::~Executable() {
  // Unregistered while the pages are still mapped.
  UnregisterCompiledCode(mem_);
  munmap(mem_, size_);
}

QpuVariable Var(const std::string& name, uint8_t type, uint32_t size, bool exported,
                const std::string& value) {
  QpuVariable v;
  v.name = name;
  v.typeCode = type;
  v.size = size;
  v.elementType = 18;
  v.exported = exported ? 1 : 0;
  v.value = value;
  return v;
}

QpuRoutine Routine(const std::string& name, uint32_t offset, bool exported) {
  QpuRoutine r;
  r.name = name;
  r.codeOffset = offset;
  r.exported = exported ? 1 : 0;
  return r;
}

std::string WriteUnit(const std::string& folder, const std::string& fileName, const QpuUnit& unit) {
  std::string path = folder + "/" + fileName;
  std::string error;
  if (!WriteQpuUnitFile(path, unit, error)) throw std::runtime_error(error);
  return path;
}

}  // namespace mc
