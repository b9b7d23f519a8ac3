// A program file with the entries merged into it, made the archive that
// pictures are looked up in first; the archive is dropped at the end.
#pragma once
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"

class MergedPictures {
 public:
  explicit MergedPictures(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string prog(64, '\xCC');
    prog.replace(8, 12, MergeMarkerKey() + Le32(64));
    for (const auto& [name, data] : entries) {
      uLongf n = compressBound(static_cast<uLong>(data.size()));
      std::string z(n, '\0');
      compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
      z.resize(n);
      prog += Le32(static_cast<uint32_t>(z.size())) + char(name.size()) + name + z;
    }
    WriteWholeFile(dir_ / "prog", prog);
    InitMergedArchive(dir_ / "prog");
  }
  ~MergedPictures() { InitMergedArchive(dir_ / "none"); }

 private:
  static std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
  TempDir dir_;
};
