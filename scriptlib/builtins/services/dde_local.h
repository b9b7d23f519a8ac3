// DDE between local programs over Unix-domain sockets. A server listens on a
// socket named after its service in the user's DDE folder; one connection is
// one conversation. Each message is one line ending in LF: a verb, then
// fields each after one blank. A field's bytes below 0x21, 0x7F and "%" are
// written %XX, so fields carry any bytes (CR, LF, zeros, blanks).
//
//   client                        server
//   CONNECT [topic]               OK | NO          (no topic: any topic)
//   REQUEST item                  DATA value | NO
//   POKE item value               OK | NO
//   EXECUTE command               -                (asynchronous, no answer)
//   DISCONNECT                    -                (then the client closes)
//                                 DISCONNECT       (the server ends it, closes)
//
// Servers answer a conversation's messages in order.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scriptlib/builtins/services/dde_transport.h"

// Longest message line either side keeps; a longer one is taken as its
// first kDdeMaxLine bytes (an answer is cut to far less anyway).
inline constexpr size_t kDdeMaxLine = 64 * 1024;

std::string EncodeDdeField(std::string_view bytes);
bool DecodeDdeField(std::string_view field, std::string& bytes);
// A verb and its fields as one line, LF included.
std::string DdeLine(std::string_view verb, const std::vector<std::string>& fields = {});
// A line (without its LF) as verb and decoded fields; false when a field is
// not well encoded.
bool ParseDdeLine(std::string_view line, std::string& verb, std::vector<std::string>& fields);

// The user's DDE folder: "kovdde" in $XDG_RUNTIME_DIR, or /tmp/kovdde-UID
// when that is not set.
std::string DefaultDdeFolder();
// True when folder is a real folder of this user that nobody else may enter;
// create makes it (mode 0700) when it does not exist.
bool CheckDdeFolder(const std::string& folder, bool create);
// The socket of a service in folder. False for a name that could leave the
// folder or name a special entry (empty, ".", "..", "/", "\", zero bytes) or
// that does not fit a socket address.
bool DdeSocketPath(const std::string& folder, const std::string& service, std::string& path);

class LocalDdeTransport final : public DdeTransport {
 public:
  // Waits until fd is readable or timeoutMs pass; true when readable. The
  // default polls; tests move a fake clock instead of waiting.
  using Wait = std::function<bool(int fd, DWORD timeoutMs)>;
  explicit LocalDdeTransport(std::string folder = DefaultDdeFolder(), Wait wait = {});
  ~LocalDdeTransport() override;
  LocalDdeTransport(const LocalDdeTransport&) = delete;
  LocalDdeTransport& operator=(const LocalDdeTransport&) = delete;

  DWORD Connect(const std::string& service, const std::string* topic, DdeConversationInfo& info) override;
  bool Request(DWORD conv, const std::string& item, UINT format, DWORD timeoutMs, std::string& data) override;
  bool Poke(DWORD conv, const std::string& item, const std::string& data, UINT format, DWORD timeoutMs) override;
  bool Execute(DWORD conv, const std::string& data, UINT format) override;
  void Disconnect(DWORD conv) override;
  std::vector<DWORD> TakeEnded() override;

 private:
  struct Link {
    int fd = -1;
    std::string in;        // received bytes not yet taken as lines
    // A line longer than kDdeMaxLine: its head, kept while the rest of it
    // is read and dropped up to its end.
    std::string longHead;
    bool inLongLine = false;
    int lateAnswers = 0;   // answers of abandoned transactions, still to come
    bool ended = false;    // the server ended it or it broke
    bool told = false;     // reported by TakeEnded
  };
  // Sends a message and reads its answer line; false on a time-out or a
  // broken conversation.
  bool Transact(Link& l, const std::string& message, DWORD timeoutMs, std::string& verb,
                std::vector<std::string>& fields);
  bool Send(Link& l, const std::string& message, DWORD timeoutMs);
  // The next line in l.in, taken out; false when there is no whole line.
  bool TakeLine(Link& l, std::string& line);
  // Reads what the socket has without waiting; false at its end or on an error.
  bool Drain(Link& l);
  bool WaitReadable(int fd, DWORD timeoutMs);
  Link* Find(DWORD conv);

  std::string folder_;
  Wait wait_;
  std::map<DWORD, Link> links_;
  DWORD next_ = 1;
};
