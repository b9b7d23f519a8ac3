// Reading a configuration file without trusting it: bounded in size, and
// only a regular file.
#pragma once
#include <cstddef>
#include <string>

namespace kov::dpfile {

// Reads the regular file at a host path, at most `limit` bytes. A longer file
// reads `limit` + 1 bytes, so the caller sees that it is too long without the
// whole of it being read. False with `cause` when it cannot be read.
bool ReadFileBounded(const std::string& hostPath, size_t limit, std::string& out,
                     std::string& cause);

}  // namespace kov::dpfile
