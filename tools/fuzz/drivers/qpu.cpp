#include "runtime/stores/qpu_format.h"
#include "tools/fuzz/fuzz_driver.h"

void FuzzOne(const uint8_t* data, size_t size) {
  QpuUnit unit;
  ReadQpuUnit(data, size, unit);
}
