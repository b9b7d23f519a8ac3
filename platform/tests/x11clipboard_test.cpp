// The CLIPBOARD selection between two connections to a virtual X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

// Xlib's macros (None, Bool) come after the test framework's headers.
#include "platform/display/x11clipboard.h"

extern char** environ;

namespace {

// A virtual X server of our own; no display when Xvfb is missing.
class VirtualServer {
 public:
  VirtualServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x200x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
    const bool started =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    // The server writes its display number once it accepts connections.
    while (started && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!started) pid_ = 0;
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

// Serves one connection's events on a thread while the other waits for them.
class Serving {
 public:
  Serving(Display* dpy, kov::x11::X11Clipboard& cb) : thread_([this, dpy, &cb] {
      while (!stop_) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&fd, 1, 20);
        while (XPending(dpy) > 0) {
          XEvent ev;
          XNextEvent(dpy, &ev);
          cb.HandleEvent(ev);
        }
      }
    }) {}
  ~Serving() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(X11Clipboard, TextGoesBothWaysBetweenPrograms) {
  VirtualServer server;
  if (server.Name().empty()) GTEST_SKIP() << "no Xvfb";
  Display* da = XOpenDisplay(server.Name().c_str());
  Display* db = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(da && db);
  {
    kov::x11::X11Clipboard a(da), b(db);
    EXPECT_FALSE(b.Get().has_value());  // nobody owns it yet
    a.Put(u"Ωé 日本");
    EXPECT_FALSE(a.Get().has_value());  // our own text stays ours
    std::optional<std::u16string> got;
    {
      Serving serve(da, a);
      got = b.Get();
    }
    EXPECT_EQ(got, std::optional<std::u16string>(u"Ωé 日本"));

    b.Put(u"second");
    {
      Serving serve(db, b);
      got = a.Get();
    }
    EXPECT_EQ(got, std::optional<std::u16string>(u"second"));
  }
  XCloseDisplay(da);
  XCloseDisplay(db);
}

}  // namespace
