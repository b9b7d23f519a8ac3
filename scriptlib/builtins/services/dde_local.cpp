/*
 * Runs the local DDE transport: it encodes and decodes message lines, checks the per-user socket
 * folder and a service's socket path, and makes each conversation one Unix-domain stream
 * connection. Connect opens the socket and sends CONNECT; Request and Poke go through Transact,
 * which sends with Send and then waits with WaitReadable, reads with Drain and cuts lines with
 * TakeLine. Each Link keeps its unread input, the head of a line too long to keep, a count of
 * answers still owed to abandoned transactions, and whether it ended. TakeEnded reports each ended
 * link once; Disconnect closes it and forgets it.
 */
#include "scriptlib/builtins/services/dde_local.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system/clock.h"
#include "platform/system/encoding.h"

// ---- Message lines ----

namespace {

// The bytes that are written as %XX; decoding refuses them when they come raw, so a field never
// holds a raw blank or LF.
bool Escaped(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Each byte is kept or becomes three characters: a blank (0x20) gives "%20", "%" gives "%25".
std::string EncodeDdeField(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (Escaped(u)) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// A "%" needs two hex digits after it, so "%4" at the end fails. Both cases of hex are accepted,
// and a raw byte that Escaped would encode is refused.
bool DecodeDdeField(std::string_view field, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    const auto u = static_cast<unsigned char>(field[i]);
    if (u != '%') {
      if (Escaped(u)) return false;
      bytes += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return false;
    const int hi = HexValue(field[i + 1]), lo = HexValue(field[i + 2]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::string DdeLine(std::string_view verb, const std::vector<std::string>& fields) {
  std::string line(verb);
  for (auto& f : fields) line += ' ' + EncodeDdeField(f);
  return line + '\n';
}

// The verb is everything up to the first blank and is not checked. Each further blank starts a
// field, so "DATA " gives one empty field. The first field that fails to decode stops the parse
// and leaves the fields before it in place.
bool ParseDdeLine(std::string_view line, std::string& verb, std::vector<std::string>& fields) {
  fields.clear();
  size_t blank = line.find(' ');
  verb = std::string(line.substr(0, blank));
  while (blank != std::string_view::npos) {
    const size_t start = blank + 1;
    blank = line.find(' ', start);
    std::string f;
    if (!DecodeDdeField(line.substr(start, blank == std::string_view::npos ? blank : blank - start), f))
      return false;
    fields.push_back(std::move(f));
  }
  return true;
}

// ---- The DDE folder ----

std::string DefaultDdeFolder() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute XDG_RUNTIME_DIR is used; otherwise the folder is named with the effective
  // uid.
  if (run && run[0] == '/') return std::string(run) + "/kovdde";
  return "/tmp/kovdde-" + std::to_string(geteuid());
}

bool CheckDdeFolder(const std::string& folder, bool create) {
  if (folder.empty() || folder[0] != '/') return false;
  // EEXIST counts as success, so an existing folder goes on to the same checks as a new one.
  if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat: a link planted in place of the folder is refused, not followed.
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

bool DdeSocketPath(const std::string& folder, const std::string& service, std::string& path) {
  // The length 3 is needed to put the zero byte into the set; without it the literal would end
  // before the zero. The name is checked before it is converted to UTF-8.
  if (service.empty() || service == "." || service == ".." ||
      service.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    return false;
  path = folder + "/" + AnsiToUtf8(service);
  // Strictly less leaves room in sun_path for its terminating zero; Connect zeroes the address
  // before copying the path in.
  return path.size() < sizeof(sockaddr_un::sun_path);
}

// ---- The transport ----

namespace {

// The head of a line cut short: an escape it cuts in two goes too, so its
// fields still decode.
std::string CutLongLine(std::string head) {
  const size_t percent = head.rfind('%');
  // A raw "%" always starts an escape, so a "%" in the last two characters is cut: a head ending
  // "ab%4" gives "ab".
  if (percent != std::string::npos && head.size() - percent < 3) head.resize(percent);
  return head;
}

}  // namespace

LocalDdeTransport::LocalDdeTransport(std::string folder, Wait wait)
    : folder_(std::move(folder)), wait_(std::move(wait)) {}

LocalDdeTransport::~LocalDdeTransport() {
  // Closes the sockets without sending DISCONNECT.
  for (auto& [conv, l] : links_) close(l.fd);
}

LocalDdeTransport::Link* LocalDdeTransport::Find(DWORD conv) {
  auto it = links_.find(conv);
  return it == links_.end() ? nullptr : &it->second;
}

bool LocalDdeTransport::WaitReadable(int fd, DWORD timeoutMs) {
  if (wait_) return wait_(fd, timeoutMs);
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeoutMs)) > 0;
}

bool LocalDdeTransport::Send(Link& l, const std::string& message, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  size_t done = 0;
  while (done < message.size()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a signal; MSG_DONTWAIT makes each
    // try return at once. With a time-out of 0, a full socket fails on its first wait.
    const ssize_t n = ::send(l.fd, message.data() + done, message.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // A server that reads nothing fills the socket: bounded by the time-out
    // in real time too, so a fake clock cannot make this wait for ever.
    const DWORD elapsed = TickDiff(GetTickCount(), start);
    pollfd p{l.fd, POLLOUT, 0};
    if (elapsed >= timeoutMs || ::poll(&p, 1, static_cast<int>(timeoutMs - elapsed)) <= 0) return false;
  }
  return true;
}

bool LocalDdeTransport::Drain(Link& l) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(l.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      l.in.append(buf, static_cast<size_t>(n));
      // Stops reading at twice kDdeMaxLine so the buffer stays bounded; the socket still counts as
      // open.
      if (l.in.size() > 2 * kDdeMaxLine) return true;  // TakeLine judges it
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // True only when the socket has nothing more for now; a zero read (end) or any other error
    // gives false.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

bool LocalDdeTransport::TakeLine(Link& l, std::string& line) {
  const size_t lf = l.in.find('\n');
  if (l.inLongLine) {
    // The rest of a long line goes unread into nothing, up to its end.
    if (lf == std::string::npos) {
      l.in.clear();
      return false;
    }
    l.in.erase(0, lf + 1);
    l.inLongLine = false;
    line = CutLongLine(std::move(l.longHead));
    return true;
  }
  if (lf == std::string::npos && l.in.size() <= kDdeMaxLine) return false;
  // Example: 70000 bytes and then LF: lf is 70000, the head is the first 65536 bytes, and the
  // erase leaves only the LF. The recursive call then sees inLongLine, drops up to that LF and
  // returns the cut head.
  if (lf == std::string::npos || lf > kDdeMaxLine) {
    // An answer of any length is taken by its head: the conversation goes on.
    l.longHead = l.in.substr(0, kDdeMaxLine);
    l.inLongLine = true;
    l.in.erase(0, lf == std::string::npos ? l.in.size() : lf);
    return TakeLine(l, line);
  }
  line = l.in.substr(0, lf);
  l.in.erase(0, lf + 1);
  return true;
}

bool LocalDdeTransport::Transact(Link& l, const std::string& message, DWORD timeoutMs, std::string& verb,
                                 std::vector<std::string>& fields) {
  // An ended link fails without sending anything. The time-out counts only from the end of the
  // send, so one call can take up to twice timeoutMs.
  if (l.ended) return false;
  if (!Send(l, message, timeoutMs)) {
    l.ended = true;
    return false;
  }
  const DWORD start = GetTickCount();
  bool open = true;
  for (;;) {
    std::string line;
    while (TakeLine(l, line)) {
      const bool wellFormed = ParseDdeLine(line, verb, fields);
      if (wellFormed && verb == "DISCONNECT") {
        l.ended = true;
        return false;
      }
      // Servers answer in order, so the first lines to come belong to abandoned transactions and
      // are skipped one by one.
      if (l.lateAnswers > 0) {
        --l.lateAnswers;
        continue;
      }
      // A malformed line ends the link, since later answers can no longer be matched to their
      // messages.
      if (!wellFormed) l.ended = true;
      return wellFormed;
    }
    if (l.ended || !open) {
      l.ended = true;
      return false;
    }
    const DWORD elapsed = TickDiff(GetTickCount(), start);
    if (elapsed >= timeoutMs) {
      // Abandoned: its answer, should it come, is not taken for the next one's.
      ++l.lateAnswers;
      return false;
    }
    // When the wait times out, the loop comes round to the time check and returns.
    if (WaitReadable(l.fd, timeoutMs - elapsed)) open = Drain(l);
  }
}

DWORD LocalDdeTransport::Connect(const std::string& service, const std::string* topic, DdeConversationInfo& info) {
  std::string path;
  // The folder is checked but never created here.
  if (!CheckDdeFolder(folder_, false) || !DdeSocketPath(folder_, service, path)) return 0;
  Link l;
  l.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (l.fd < 0) return 0;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  std::string verb;
  std::vector<std::string> fields;
  const std::vector<std::string> topicField = topic ? std::vector<std::string>{*topic} : std::vector<std::string>{};
  if (::connect(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      !Transact(l, DdeLine("CONNECT", topicField), kDdeTransactionTimeoutMs, verb, fields) || verb != "OK") {
    close(l.fd);
    return 0;
  }
  // Handles skip 0 when the counter wraps, because 0 means a failed connect.
  if (next_ == 0) ++next_;
  const DWORD conv = next_++;
  links_.emplace(conv, std::move(l));
  // Resetting info leaves its format at 0.
  info = DdeConversationInfo{};
  info.service = service;
  if (topic) info.topic = *topic;
  return conv;
}

bool LocalDdeTransport::Request(DWORD conv, const std::string& item, UINT format, DWORD timeoutMs,
                                std::string& data) {
  Link* l = Find(conv);
  std::string verb;
  std::vector<std::string> fields;
  // Only the text format is served, and the answer must be DATA with exactly one field; NO gives
  // false.
  if (!l || format != kDdeTextFormat || !Transact(*l, DdeLine("REQUEST", {item}), timeoutMs, verb, fields) ||
      verb != "DATA" || fields.size() != 1)
    return false;
  data = std::move(fields[0]);
  return true;
}

bool LocalDdeTransport::Poke(DWORD conv, const std::string& item, const std::string& data, UINT format,
                             DWORD timeoutMs) {
  Link* l = Find(conv);
  std::string verb;
  std::vector<std::string> fields;
  return l && format == kDdeTextFormat && Transact(*l, DdeLine("POKE", {item, data}), timeoutMs, verb, fields) &&
         verb == "OK";
}

// No answer is waited for, so an Execute adds nothing to lateAnswers; a send that fails ends the
// link.
bool LocalDdeTransport::Execute(DWORD conv, const std::string& data, UINT) {
  Link* l = Find(conv);
  if (!l || l->ended) return false;
  if (Send(*l, DdeLine("EXECUTE", {data}), kDdeTransactionTimeoutMs)) return true;
  l->ended = true;
  return false;
}

void LocalDdeTransport::Disconnect(DWORD conv) {
  Link* l = Find(conv);
  if (!l) return;
  // With a time-out of 0, this is a single try that never waits on a full socket; its result is
  // ignored.
  if (!l->ended) Send(*l, DdeLine("DISCONNECT"), 0);
  close(l->fd);
  links_.erase(conv);
}

// Drains each live link. DISCONNECT ends it; any other line is dropped and counted off lateAnswers
// while answers are owed. told reports each link once, and the link stays in links_ until
// Disconnect.
std::vector<DWORD> LocalDdeTransport::TakeEnded() {
  std::vector<DWORD> ended;
  for (auto& [conv, l] : links_) {
    if (!l.ended) {
      const bool open = Drain(l);
      std::string line, verb;
      std::vector<std::string> fields;
      while (!l.ended && TakeLine(l, line)) {
        if (ParseDdeLine(line, verb, fields) && verb == "DISCONNECT") l.ended = true;
        else if (l.lateAnswers > 0) --l.lateAnswers;
      }
      if (!open) l.ended = true;
    }
    if (l.ended && !l.told) {
      l.told = true;
      ended.push_back(conv);
    }
  }
  return ended;
}
