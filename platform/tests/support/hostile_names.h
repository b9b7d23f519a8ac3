// Names that are no regular file of a sane size, as a user's disk may hold
// them where a program reads a file: a pipe, a link to /dev/zero, a folder, a
// loop of links, a file that may not be read, a file past the reader's bound.
// Every reader must refuse each at once.
#pragma once
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

enum class HostileKind { Pipe, Zero, Folder, Loop, Unreadable, Oversize };

struct HostileName {
  HostileKind kind;
  const char* label;  // "pipe", "/dev/zero", "folder", "link loop", "unreadable", "oversize"
};

// Every kind, in that order. "unreadable" is left out where the tests run
// as root, who reads every file.
std::vector<HostileName> HostileNames();

// Puts a name of that kind at path (whose folder exists); an oversize file
// is sparse, `oversize` bytes long, and takes no room.
void MakeHostileName(HostileKind kind, const std::string& path, uint64_t oversize);

// While it lives, a reader stuck opening or reading the pipe at path is let
// go after `afterMs` (a writer comes and goes), so that a reader that waits
// fails its test instead of hanging it.
class PipeRelease {
 public:
  PipeRelease(const std::string& path, int afterMs = 5000);
  ~PipeRelease();
  PipeRelease(const PipeRelease&) = delete;
  PipeRelease& operator=(const PipeRelease&) = delete;

 private:
  std::thread thread_;
  int wake_[2] = {-1, -1};
};
