/*
 * Resolves a host to one IPv4 address, connects with a send time-out, and reads through a private
 * buffer that Fill tops up with one poll-bounded recv at a time. ReadLine and ReadToEnd take their
 * data from that buffer, so bytes that arrive past a line end wait there for the next call.
 * Resolving, connecting and the time-out all come from one process-wide TcpSeams object. A test
 * that replaces them therefore changes every client until ResetTcpSeams restores the defaults.
 */
#include "platform/system/tcpclient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool ResolveByName(const std::string& host, uint32_t& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // An empty host fails before any lookup. Only the first address in the returned list is used.
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(list);
  return true;
}

int ConnectTo(uint32_t address, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Bounds the connect as well as every send.
  const int ms = TcpApiSeams().ReadTimeoutMs;
  // Splits milliseconds into seconds and microseconds; for example, 2500 ms gives 2 s and 500000
  // µs.
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TcpSeams& TcpApiSeams() {
  // A function-local static is built on first use, so the seams exist before any client or test
  // touches them.
  static TcpSeams seams;
  return seams;
}

void ResetTcpSeams() { TcpApiSeams() = TcpSeams{}; }

TcpClient::Status TcpClient::Open(const std::string& host, uint16_t port) {
  // Reopening a client drops its old socket and any buffered bytes it has not read.
  Close();
  const TcpSeams& s = TcpApiSeams();
  uint32_t address = 0;
  if (!(s.Resolve ? s.Resolve(host, address) : ResolveByName(host, address))) return Status::Unresolved;
  fd_ = s.Connect ? s.Connect(address, port) : ConnectTo(address, port);
  return fd_ >= 0 ? Status::Connected : Status::NoSocket;
}

void TcpClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool TcpClient::Send(std::string_view data) {
  while (fd_ >= 0 && !data.empty()) {
    // MSG_NOSIGNAL makes a write to a peer that has closed return an error instead of raising
    // SIGPIPE.
    const ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A zero return or any error other than an interrupt ends the send as failed. The send
    // time-out set in ConnectTo is one such error.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return fd_ >= 0;
}

bool TcpClient::Fill() {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int ready;
  do ready = poll(&p, 1, TcpApiSeams().ReadTimeoutMs);
  while (ready < 0 && errno == EINTR);
  // Zero is the time-out and a negative value is an error; both count as no more data.
  if (ready <= 0) return false;
  char chunk[4096];
  const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

bool TcpClient::ReadLine(std::string& line, size_t maxLength) {
  size_t end;
  while ((end = buffer_.find('\n')) == std::string::npos) {
    // The length test comes before Fill, so a buffer with no line end can grow to maxLength plus
    // one 4096-byte chunk before the read gives up.
    if (buffer_.size() > maxLength || !Fill()) return false;
  }
  line = buffer_.substr(0, end);
  buffer_.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A line found in a buffer already longer than maxLength is still taken out of the buffer, but
  // the call reports false.
  return line.size() <= maxLength;
}

std::string TcpClient::ReadToEnd(size_t maxBytes) {
  // A close and a time-out end the loop the same way, so the caller gets whatever arrived before
  // either one.
  while (buffer_.size() < maxBytes && Fill()) {
  }
  std::string data = buffer_.substr(0, maxBytes);
  // Bytes past maxBytes from the last chunk are dropped along with the rest of the buffer.
  buffer_.clear();
  return data;
}
