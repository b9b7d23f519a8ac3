// Names that are no regular file of a sane size, as a user's disk may hold
// them where a program reads or writes a file: a pipe, a link to /dev/zero, a
// folder, a loop of links, a file that may not be read, a file past the
// reader's bound; and, for the door for writes, a device node of the test's
// own, links to it and to a pipe, and a name ending in a separator. Every
// reader must refuse each at once, and no writer replace or remove one.
#pragma once
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

enum class HostileKind {
  Pipe, Zero, Folder, Loop, Unreadable, Oversize,
  // Made by MakeHostileName too, listed by EveryHostileName only.
  Device,         // a character device of the test's own, with /dev/null's numbers
  DeviceLink,     // a link to such a device
  PipeLink,       // a link to a pipe beside it
  TrailingSlash,  // a regular file, named with a separator at its end
  Empty,          // a regular file of 0 bytes
};

struct HostileName {
  HostileKind kind;
  const char* label;  // "pipe", "/dev/zero", "folder", "link loop", "unreadable", "oversize"...
};

// The readers' six kinds, in that order. "unreadable" is left out where the
// tests run as root, who reads every file.
std::vector<HostileName> HostileNames();

// Every kind but the link to the machine's /dev/zero (a write that followed
// it would reach a device of the machine): the device kinds only where a
// device node can be made (why not, in skipped), "unreadable" only where the
// test does not run as root.
std::vector<HostileName> EveryHostileName(std::string* skipped = nullptr);

// Puts a name of that kind at path (whose folder exists); an oversize file
// is sparse, `oversize` bytes long, and takes no room. What a kind puts
// beside the name (the device or pipe a link leads to) is named path + ".to".
void MakeHostileName(HostileKind kind, const std::string& path, uint64_t oversize);
// The name to hand over for the kind: path, or path + "/" for TrailingSlash.
std::string HostileNameAsGiven(HostileKind kind, const std::string& path);

// True when this process may make device nodes (as root, outside a
// container that forbids it); else false with the reason.
bool CanMakeDeviceNodes(std::string& why);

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
