/*
 * Lists and makes the odd file-system names that the reader and writer tests use, and frees
 * readers stuck on a pipe. HostileNames and EveryHostileName give ordered lists of kinds with
 * labels, trimmed by whether the process is root or can make device nodes. MakeHostileName creates
 * one kind at a path, throwing on failure, and HostileNameAsGiven gives the name to pass on.
 * PipeRelease runs a thread that opens the pipe again and again until its destructor wakes it
 * through a pipe of its own.
 */
#include "hostile_names.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

std::vector<HostileName> HostileNames() {
  std::vector<HostileName> names = {{HostileKind::Pipe, "pipe"},        {HostileKind::Zero, "/dev/zero"},
                                    {HostileKind::Folder, "folder"},    {HostileKind::Loop, "link loop"},
                                    {HostileKind::Unreadable, "unreadable"}, {HostileKind::Oversize, "oversize"}};
  // Index 4 is the Unreadable entry; root reads a file whatever its mode.
  if (geteuid() == 0) names.erase(names.begin() + 4);
  return names;
}

bool CanMakeDeviceNodes(std::string& why) {
  // Worked out once per process; later calls return the kept answer and reason.
  static int can = -1;
  static std::string reason;
  if (can < 0) {
    const char* tmp = std::getenv("TMPDIR");
    std::string made = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-mknod-XXXXXX";
    if (!mkdtemp(made.data())) made.clear();
    const std::string node = made + "/null";
    // Tries a real character-device mknod in a scratch folder; errno then comes from whichever of
    // mkdtemp or mknod failed.
    can = !made.empty() && mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (!can) reason = std::string("no device node can be made here (") + std::strerror(errno) + ")";
    unlink(node.c_str());
    rmdir(made.c_str());
  }
  why = reason;
  return can == 1;
}

std::vector<HostileName> EveryHostileName(std::string* skipped) {
  std::vector<HostileName> names = {
      {HostileKind::Pipe, "pipe"},          {HostileKind::PipeLink, "link to a pipe"},
      {HostileKind::Folder, "folder"},      {HostileKind::Loop, "link loop"},
      {HostileKind::TrailingSlash, "trailing separator"},
      {HostileKind::Empty, "0-byte file"},  {HostileKind::Oversize, "oversize"},
  };
  std::string why;
  if (CanMakeDeviceNodes(why)) {
    // Device goes at index 1 and DeviceLink at 2, so the list reads pipe, device, link to a
    // device, link to a pipe, folder, and so on.
    names.insert(names.begin() + 1, {HostileKind::Device, "device"});
    names.insert(names.begin() + 2, {HostileKind::DeviceLink, "link to a device"});
  } else if (skipped) {
    *skipped += "device, link to a device: " + why + "\n";
  }
  // Unreadable is appended last, and only when not root.
  if (geteuid() != 0) names.push_back({HostileKind::Unreadable, "unreadable"});
  else if (skipped) *skipped += "unreadable: root reads every file\n";
  return names;
}

std::string HostileNameAsGiven(HostileKind kind, const std::string& path) {
  return kind == HostileKind::TrailingSlash ? path + "/" : path;
}

void MakeHostileName(HostileKind kind, const std::string& path, uint64_t oversize) {
  bool ok = true;
  // The kinds that are links point to this name beside path.
  const std::string beside = path + ".to";
  switch (kind) {
    case HostileKind::Device: ok = mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; break;
    case HostileKind::DeviceLink:
      ok = mknod(beside.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 && symlink(beside.c_str(), path.c_str()) == 0;
      break;
    case HostileKind::PipeLink: ok = mkfifo(beside.c_str(), 0600) == 0 && symlink(beside.c_str(), path.c_str()) == 0; break;
    case HostileKind::TrailingSlash:
    case HostileKind::Empty: {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // TrailingSlash gets a 3-byte regular file; Empty stays at 0 bytes.
      ok = fd >= 0 && (kind == HostileKind::Empty || write(fd, "x\r\n", 3) == 3);
      if (fd >= 0) close(fd);
      break;
    }
    case HostileKind::Pipe: ok = mkfifo(path.c_str(), 0600) == 0; break;
    case HostileKind::Zero: ok = symlink("/dev/zero", path.c_str()) == 0; break;
    case HostileKind::Folder: ok = mkdir(path.c_str(), 0700) == 0; break;
    // The link points to itself, so resolving it loops.
    case HostileKind::Loop: ok = symlink(path.c_str(), path.c_str()) == 0; break;
    case HostileKind::Unreadable:
    case HostileKind::Oversize: {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ok = fd >= 0;
      // ftruncate extends the empty file to oversize bytes without writing data.
      if (ok && kind == HostileKind::Oversize) ok = ftruncate(fd, static_cast<off_t>(oversize)) == 0;
      // The content is written first, then mode 0200 leaves write permission only, so a non-root
      // owner cannot read it back.
      if (ok && kind == HostileKind::Unreadable) ok = write(fd, "x\r\n", 3) == 3 && fchmod(fd, 0200) == 0;
      if (fd >= 0) close(fd);
      break;
    }
  }
  if (!ok) throw std::runtime_error("cannot make " + path);
}

// The thread polls the read end of wake_ with afterMs as its timeout; each timeout with no byte
// means another round of opening the pipe at path.
PipeRelease::PipeRelease(const std::string& path, int afterMs) {
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  thread_ = std::thread([this, path, afterMs] {
    pollfd p{wake_[0], POLLIN, 0};
    // Both ends at once never wait: a stuck reader opens, then reads the
    // end of the pipe once this end closes; a stuck writer opens and writes
    // into the pipe's buffer. Again and again, until the test is done.
    while (poll(&p, 1, afterMs) == 0) {
      // Opening a FIFO read-write holds both ends, so a blocked open on either side can finish
      // while the descriptor is held for 200 ms. The thread ends once path cannot be opened.
      const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return;
      usleep(200 * 1000);
      close(fd);
    }
  });
}

// One byte makes poll return nonzero and ends the loop. The join comes before the descriptors
// close, so the thread never polls a closed one.
PipeRelease::~PipeRelease() {
  const char c = 0;
  if (write(wake_[1], &c, 1) != 1) {
  }
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
}
