// A small TCP client over POSIX sockets: name resolution and connecting go
// through replaceable functions (tests point them at servers of their own),
// and every read waits at most the read time-out, so a silent or closing
// peer never hangs the caller.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct TcpSeams {
  // The IPv4 address of a host name or dotted address (network byte order);
  // false when it cannot be resolved.
  std::function<bool(const std::string& host, uint32_t& address)> Resolve;
  // A connected socket to address:port, or -1.
  std::function<int(uint32_t address, uint16_t port)> Connect;
  int ReadTimeoutMs = 30000;
};
TcpSeams& TcpApiSeams();
void ResetTcpSeams();

class TcpClient {
 public:
  enum class Status { Connected, Unresolved, NoSocket };

  TcpClient() = default;
  ~TcpClient() { Close(); }
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  Status Open(const std::string& host, uint16_t port);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  bool Send(std::string_view data);
  // One line without its line end (CR LF or LF); false when the peer closed,
  // the time-out passed or the line grew past maxLength.
  bool ReadLine(std::string& line, size_t maxLength = 4096);
  // What arrives until the peer closes or the time-out passes (at most maxBytes).
  std::string ReadToEnd(size_t maxBytes = 1 << 20);

 private:
  // More bytes into the buffer; false on close, error or time-out.
  bool Fill();

  int fd_ = -1;
  std::string buffer_;
};
