// A benchmark's own folder for the files it writes: made in TMPDIR (else
// /tmp) and removed with everything in it when the object goes, however the
// benchmark ends, so a run leaves nothing behind.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

class BenchDir {
 public:
  explicit BenchDir(const std::string& stem = "kovbench") {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / (stem + ".XXXXXX")).string();
    if (!ec && mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;

  // False when no folder could be made; path() is then empty.
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
