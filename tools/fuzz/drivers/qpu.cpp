/*
 * Parses the raw input as a QPU-format unit into a fresh record.
 */
#include "runtime/stores/qpuformat.h"
#include "tools/fuzz/fuzzdriver.h"

void FuzzOne(const uint8_t* data, size_t size) {
  QpuUnit unit;
  ReadQpuUnit(data, size, unit);
}
