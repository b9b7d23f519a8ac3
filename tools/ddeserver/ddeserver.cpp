// A small DDE server over the local transport (scriptlib/builtins/services/dde_local.h), for
// tests and for talking to the scripts' DDE built-ins by hand:
//
//   ddeserver [-s SERVICE] [-d FOLDER] [-i ITEMS] [-l LOG] [-t TOPIC]... [-n N] [-m]
//
//   -s  the service (default: this program's name without folder and
//       without everything from its first ".")
//   -d  the DDE folder (default: the user's, as clients look for it)
//   -i  items: one per line, the item's name and its value as two message
//       fields ("R1C1 12%0D%0A" answers 12, CR, LF)
//   -l  every message received is appended there as it came, one per line
//   -t  a topic served (any number of times; default: any topic)
//   -n  ends each conversation after answering N transactions
//   -m  accepts conversations but answers no transaction
//
// A poke sets the item's value. Once listening, the server writes the
// socket's path on standard output; SIGTERM or SIGINT removes the socket.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/system/cmdline.h"
#include "platform/system/encoding.h"
#include "scriptlib/builtins/services/dde_local.h"
#include "tools/ddeserver/ddeserverside.h"
#include "platform/system/hostreport.h"
#include "platform/system/terminal.h"

namespace {

using Options = DdeServerOptions;
using Client = DdeServerClient;

char socketPath[sizeof(sockaddr_un::sun_path)];

void OnSignal(int) {
  unlink(socketPath);
  _exit(0);
}

// Handles one message and sends its answer; false when the conversation is over.
bool Handle(const Options& o, std::map<std::string, std::string>& items, Client& c, const std::string& line) {
  std::string answer;
  const bool open = HandleDdeLine(o, items, c, line, answer);
  if (!answer.empty()) send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  return open;
}

int Listen(const Options& o) {
  std::string path;
  if (!CheckDdeFolder(o.folder, true)) {
    WriteErrorLine("ddeserver: " + Utf8ToAnsi(o.folder) + " is not a folder of this user closed to others");
    return -1;
  }
  if (!DdeSocketPath(o.folder, o.service, path)) {
    WriteErrorLine("ddeserver: the service name \"" + o.service + "\" cannot name a socket");
    return -1;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool live = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(probe);
  if (live) {
    WriteErrorLine("ddeserver: a server of " + o.service + " is running already");
    return -1;
  }
  unlink(path.c_str());  // left by a server that died
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    WriteErrorLine(std::string("ddeserver: ") + std::strerror(errno));
    return -1;
  }
  std::memcpy(socketPath, path.c_str(), path.size() + 1);
  WriteOutputLine(Utf8ToAnsi(path));
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  Options o;
  std::map<std::string, std::string> items;
  // Service names travel as the scripts' 8-bit texts; the command line is UTF-8.
  const std::string self = Utf8ToAnsi(argv[0]);
  o.service = self.substr(self.find_last_of('/') + 1);
  o.service = o.service.substr(0, o.service.find('.'));
  const std::string usage = "usage: ddeserver [-s SERVICE] [-d FOLDER] [-i ITEMS] [-l LOG] [-t TOPIC]... [-n N] [-m]";
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      WriteOutputLine(usage);
      return 0;
    }
  }
  // Refused as every program of the system refuses a command line.
  auto refuse = [&](const std::string& what) { return UsageError("ddeserver", what, usage.c_str()); };
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string word = Utf8ToAnsi(argv[i]);
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) return refuse("unknown option " + word.substr(0, word.find('=')));
  }
  opterr = 0;
  for (int opt; (opt = getopt(argc, argv, ":s:d:i:l:t:n:m")) != -1;) {
    switch (opt) {
      case 's': o.service = Utf8ToAnsi(optarg); break;
      case 'd': o.folder = optarg; break;
      case 'l': o.log = optarg; break;
      case 't': o.topics.push_back(Utf8ToAnsi(optarg)); break;
      case 'n': {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(optarg, &end, 10);
        if (!*optarg || *end || errno || n < 0 || n > 1000000000)
          return refuse("-n takes a number of answers (0 or more), not \"" + Utf8ToAnsi(optarg) + "\"");
        o.hangUpAfter = static_cast<int>(n);
        break;
      }
      case 'm': o.mute = true; break;
      case 'i':
        if (LoadDdeItems(optarg, items)) break;
        WriteErrorLine("ddeserver: cannot read the items of " + Utf8ToAnsi(optarg));
        return 2;
      case ':': return refuse(std::string("-") + static_cast<char>(optopt) + " needs a value");
      default: return refuse(std::string("unknown option -") + static_cast<char>(optopt));
    }
  }
  if (optind < argc) return refuse("takes no operand, not " + std::to_string(argc - optind));
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  const int listener = Listen(o);
  if (listener < 0) return 1;

  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (size_t i = clients.size(); i-- > 0;) {
      if (!fds[i + 1].revents) continue;
      Client& c = clients[i];
      char buf[4096];
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      bool open = n > 0;
      if (open) c.in.append(buf, static_cast<size_t>(n));
      for (size_t lf; open && (lf = c.in.find('\n')) != std::string::npos;) {
        const std::string line = c.in.substr(0, lf);
        c.in.erase(0, lf + 1);
        open = Handle(o, items, c, line);
      }
      if (open && c.in.size() <= kDdeMaxLine) continue;
      close(c.fd);
      clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) clients.emplace_back(fd);
    }
  }
}
