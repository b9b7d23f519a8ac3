// A small DDE server over the local transport (scriptlib/builtins/dde_local.h), for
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
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/system/encoding.h"
#include "scriptlib/builtins/dde_local.h"

namespace {

struct Options {
  std::string service, folder = DefaultDdeFolder(), log;
  std::vector<std::string> topics;
  int hangUpAfter = 0;
  bool mute = false;
};

struct Client {
  explicit Client(int f) : fd(f) {}
  int fd;
  std::string in;
  bool connected = false;
  int answered = 0;
};

char socketPath[sizeof(sockaddr_un::sun_path)];

void OnSignal(int) {
  unlink(socketPath);
  _exit(0);
}

bool LoadItems(const char* file, std::map<std::string, std::string>& items) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line, name, verb;
  std::vector<std::string> fields;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!ParseDdeLine(line, verb, fields) || fields.size() != 1 || !DecodeDdeField(verb, name)) return false;
    items[name] = fields[0];
  }
  return true;
}

// Handles one message; false when the conversation is over.
bool Handle(const Options& o, std::map<std::string, std::string>& items, Client& c, const std::string& line) {
  if (!o.log.empty()) std::ofstream(o.log, std::ios::binary | std::ios::app) << line << '\n';
  std::string verb, answer;
  std::vector<std::string> f;
  if (!ParseDdeLine(line, verb, f)) return false;
  if (verb == "CONNECT" && !c.connected && f.size() <= 1) {
    c.connected = f.empty() || o.topics.empty() || std::count(o.topics.begin(), o.topics.end(), f[0]) > 0;
    answer = DdeLine(c.connected ? "OK" : "NO");
  } else if (!c.connected) {
    return false;
  } else if (verb == "EXECUTE" && f.size() == 1) {
    return true;
  } else if (verb == "REQUEST" && f.size() == 1) {
    auto it = items.find(f[0]);
    answer = it == items.end() ? DdeLine("NO") : DdeLine("DATA", {it->second + '\0'});
  } else if (verb == "POKE" && f.size() == 2) {
    items[f[0]] = f[1].substr(0, f[1].find('\0'));
    answer = DdeLine("OK");
  } else {
    return false;  // DISCONNECT, or a message this server does not know
  }
  if (o.mute && verb != "CONNECT") return true;
  const bool last = verb != "CONNECT" && o.hangUpAfter > 0 && ++c.answered >= o.hangUpAfter;
  // One write, so the client reads the end together with the answer.
  if (last) answer += DdeLine("DISCONNECT");
  send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  return c.connected && !last;
}

int Listen(const Options& o) {
  std::string path;
  if (!CheckDdeFolder(o.folder, true)) {
    std::fprintf(stderr, "ddeserver: %s is not a folder of this user closed to others\n", o.folder.c_str());
    return -1;
  }
  if (!DdeSocketPath(o.folder, o.service, path)) {
    std::fprintf(stderr, "ddeserver: the service name \"%s\" cannot name a socket\n", o.service.c_str());
    return -1;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool live = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(probe);
  if (live) {
    std::fprintf(stderr, "ddeserver: a server of %s is running already\n", o.service.c_str());
    return -1;
  }
  unlink(path.c_str());  // left by a server that died
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    std::perror("ddeserver");
    return -1;
  }
  std::memcpy(socketPath, path.c_str(), path.size() + 1);
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::map<std::string, std::string> items;
  // Service names travel as the scripts' 8-bit texts; the command line is UTF-8.
  const std::string self = Utf8ToAnsi(argv[0]);
  o.service = self.substr(self.find_last_of('/') + 1);
  o.service = o.service.substr(0, o.service.find('.'));
  for (int opt; (opt = getopt(argc, argv, "s:d:i:l:t:n:m")) != -1;) {
    switch (opt) {
      case 's': o.service = Utf8ToAnsi(optarg); break;
      case 'd': o.folder = optarg; break;
      case 'l': o.log = optarg; break;
      case 't': o.topics.push_back(Utf8ToAnsi(optarg)); break;
      case 'n': o.hangUpAfter = std::atoi(optarg); break;
      case 'm': o.mute = true; break;
      case 'i':
        if (LoadItems(optarg, items)) break;
        std::fprintf(stderr, "ddeserver: cannot read the items of %s\n", optarg);
        return 2;
      default:
        std::fprintf(stderr, "usage: %s [-s SERVICE] [-d FOLDER] [-i ITEMS] [-l LOG] [-t TOPIC]... [-n N] [-m]\n",
                     argv[0]);
        return 2;
    }
  }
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
