// Reading a configuration file without trusting it: bounded in size, and
// only a regular file.
#pragma once
#include <cstddef>
#include <string>

#include "profibus/config/confdp.h"

namespace kov::dpfile {

// Reads the regular file at a host path, at most `limit` bytes. A longer file
// reads `limit` + 1 bytes, so the caller sees that it is too long without the
// whole of it being read. False with `cause` when it cannot be read.
bool ReadFileBounded(const std::string& hostPath, size_t limit, std::string& out,
                     std::string& cause);

}  // namespace kov::dpfile

// A master's table as its caller read it from a project's file.
struct MasterTableFile {
  // The host's name of the file: the master's messages name it.
  std::string path;
  // False when there is no such file.
  bool found = false;
  // Why it could not be read whole; empty when `bytes` holds the table.
  std::string failure;
  std::string bytes;
};

// Reads NAME.DP of a project folder (a system path; "" names the file alone).
MasterTableFile ReadMasterTableFile(const std::string& folder, const std::string& name);

// A table a master can serve: no two head stations with one number, and
// every module record below a head station of its own number. Empty when it
// can, else the refusal naming the lines (records counted from 1). The
// configurator's build and the exchange library both ask it.
std::string CheckStationTable(const ConfDp* records, int count);
