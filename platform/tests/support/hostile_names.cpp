#include "hostile_names.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

std::vector<HostileName> HostileNames() {
  std::vector<HostileName> names = {{HostileKind::Pipe, "pipe"},        {HostileKind::Zero, "/dev/zero"},
                                    {HostileKind::Folder, "folder"},    {HostileKind::Loop, "link loop"},
                                    {HostileKind::Unreadable, "unreadable"}, {HostileKind::Oversize, "oversize"}};
  if (geteuid() == 0) names.erase(names.begin() + 4);
  return names;
}

void MakeHostileName(HostileKind kind, const std::string& path, uint64_t oversize) {
  bool ok = true;
  switch (kind) {
    case HostileKind::Pipe: ok = mkfifo(path.c_str(), 0600) == 0; break;
    case HostileKind::Zero: ok = symlink("/dev/zero", path.c_str()) == 0; break;
    case HostileKind::Folder: ok = mkdir(path.c_str(), 0700) == 0; break;
    case HostileKind::Loop: ok = symlink(path.c_str(), path.c_str()) == 0; break;
    case HostileKind::Unreadable:
    case HostileKind::Oversize: {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ok = fd >= 0;
      if (ok && kind == HostileKind::Oversize) ok = ftruncate(fd, static_cast<off_t>(oversize)) == 0;
      if (ok && kind == HostileKind::Unreadable) ok = write(fd, "x\r\n", 3) == 3 && fchmod(fd, 0200) == 0;
      if (fd >= 0) close(fd);
      break;
    }
  }
  if (!ok) throw std::runtime_error("cannot make " + path);
}

PipeRelease::PipeRelease(const std::string& path, int afterMs) {
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  thread_ = std::thread([this, path, afterMs] {
    pollfd p{wake_[0], POLLIN, 0};
    // Both ends at once never wait: a stuck reader opens, then reads the
    // end of the pipe once this end closes; a stuck writer opens and writes
    // into the pipe's buffer. Again and again, until the test is done.
    while (poll(&p, 1, afterMs) == 0) {
      const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return;
      usleep(200 * 1000);
      close(fd);
    }
  });
}

PipeRelease::~PipeRelease() {
  const char c = 0;
  if (write(wake_[1], &c, 1) != 1) {
  }
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
}
