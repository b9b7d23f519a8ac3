#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/system/clock.h"
#include "scriptlib/builtins/services/dde_local.h"
#include "tools/fuzz/fuzzdriver.h"

namespace {

// A server that takes one connection and answers whatever it is sent with
// the input's bytes, then hangs up.
int Listen(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  unlink(path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) std::abort();
  return fd;
}

}  // namespace

// The client side of a local DDE conversation reading a server's answers:
// the connect answer, then a request, a poke and an execute, all answered by
// the same hostile bytes.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string& folder = FuzzFolder();
  std::string path;
  if (!DdeSocketPath(folder, "FUZZ", path)) std::abort();
  const int server = Listen(path);
  const std::string reply(reinterpret_cast<const char*>(data), size);
  std::thread answer([server, &reply] {
    const int c = accept(server, nullptr, nullptr);
    if (c < 0) return;
    char buf[4096];
    // Each message gets the whole input as its answer, until the client goes.
    while (read(c, buf, sizeof buf) > 0) {
      if (!reply.empty() && send(c, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
    }
    close(c);
  });
  {
    // A missing answer line times out after a short real wait: each wait
    // moves the transport's clock on by a second.
    FakeClock clock(1000000000ull);
    ScopedClock useClock(clock);
    LocalDdeTransport t(folder, [&clock](int fd, DWORD) {
      struct timeval tv {0, 20000};
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      const bool ready = select(fd + 1, &set, nullptr, nullptr, &tv) > 0;
      if (!ready) clock.AdvanceMillis(1000);
      return ready;
    });
    const std::string topic = "T";
    DdeConversationInfo info;
    if (const DWORD conv = t.Connect("FUZZ", &topic, info)) {
      std::string got;
      t.Request(conv, "ITEM", kDdeTextFormat, 50, got);
      t.Poke(conv, "ITEM", "1", kDdeTextFormat, 50);
      t.Execute(conv, "RUN", kDdeTextFormat);
      t.TakeEnded();
      t.Disconnect(conv);
    }
  }
  shutdown(server, SHUT_RDWR);
  close(server);
  answer.join();
  // The lines themselves, as either side reads them.
  std::string verb;
  std::vector<std::string> fields;
  for (size_t from = 0; from <= reply.size();) {
    size_t to = reply.find('\n', from);
    if (to == std::string::npos) to = reply.size();
    ParseDdeLine(std::string_view(reply).substr(from, to - from), verb, fields);
    from = to + 1;
  }
}
