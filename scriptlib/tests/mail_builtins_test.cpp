// Mail and HTTP POST against small fake servers on the loopback interface.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/system/tcpclient.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/builtins/system/mail.h"
#include "scriptlib/tests/support/builtin_body_call.h"

namespace {

// A server on 127.0.0.1 that serves one session per connection on its own
// thread, with what it received kept in the transcript.
class FakeServer {
 public:
  using Session = std::function<void(FakeServer&, int fd)>;
  // Zeroing the address leaves sin_port 0, so bind gets a free port from the kernel and
  // getsockname reads it back into port. The serving thread starts only after port is set. A
  // failed EXPECT here marks the test failed but still builds the server.
  explicit FakeServer(Session session) : session_(std::move(session)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(listen_, 4), 0);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Serve checks stop_ after each 20 ms poll timeout, so join returns once any running session
  // ends. listen_ is closed only after join, so the thread never polls a closed descriptor.
  ~FakeServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }

  // A line without CR LF; false when the client closed.
  bool ReadLine(int fd, std::string& line) {
    // Reading one byte at a time never takes bytes past the newline, which the next ReadLine
    // needs. Only complete lines reach the transcript; a partial line left when the client closes
    // is dropped.
    line.clear();
    char c;
    while (recv(fd, &c, 1, 0) == 1) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Record(line);
        return true;
      }
      line += c;
    }
    return false;
  }
  // MSG_NOSIGNAL stops a send to a client that already closed from raising SIGPIPE in the test
  // process. The send result is ignored.
  void Say(int fd, const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  // The copy is taken under mu_ because the serving thread may still be appending while the test
  // reads.
  std::vector<std::string> Transcript() {
    std::lock_guard<std::mutex> g(mu_);
    return transcript_;
  }
  // Matches whole lines only, unlike the fixture's Contains, which matches any part of a line.
  bool Saw(const std::string& line) {
    for (const std::string& l : Transcript())
      if (l == line) return true;
    return false;
  }

  uint16_t port = 0;

 private:
  void Record(const std::string& line) {
    std::lock_guard<std::mutex> g(mu_);
    transcript_.push_back(line);
  }
  // Sessions run one after another on this thread, and a second connection waits in the listen
  // backlog until the current session returns.
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      session_(*this, fd);
      close(fd);
    }
  }

  Session session_;
  int listen_ = -1;
  // Written by the test thread in the destructor and read by the serving thread.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards transcript_ only.
  std::mutex mu_;
  std::vector<std::string> transcript_;
};

// An SMTP server whose replies a test may change by command word.
FakeServer::Session Smtp(std::map<std::string, std::string> replies = {}) {
  // The replies map is captured by value, so the session needs nothing from its caller. A reply of
  // "close" makes the session return without answering, and Serve then closes the socket. Any
  // other override replaces the normal text, and both get CR LF appended.
  return [replies](FakeServer& s, int fd) {
    auto reply = [&](const std::string& word, const std::string& normal) {
      auto it = replies.find(word);
      if (it != replies.end() && it->second == "close") return false;
      s.Say(fd, (it == replies.end() ? normal : it->second) + "\r\n");
      return true;
    };
    // A two-line greeting, so the client must read past the 220- continuation line.
    if (!reply("greeting", "220-fake.test ESMTP\r\n220 ready")) return;
    std::string line;
    while (s.ReadLine(fd, line)) {
      // The key is the text up to the first blank or colon. "MAIL FROM: <a@x>" gives MAIL, and
      // "RCPT TO: <b@y>" gives RCPT.
      const std::string word = line.substr(0, line.find_first_of(" :"));
      if (word == "DATA") {
        if (!reply("DATA", "354 go ahead")) return;
        // Each data line is still recorded by ReadLine. The lone "." ends the data and is the key
        // for the final reply.
        while (s.ReadLine(fd, line) && line != ".") {
        }
        if (!reply(".", "250 queued")) return;
      } else if (!reply(word, "250 ok")) {
        return;
      }
    }
  };
}

// Reads the request headers up to the blank line, leaves any body unread, sends the answer as
// given and returns, which closes the connection.
FakeServer::Session Http(std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok") {
  return [answer](FakeServer& s, int fd) {
    std::string line;
    while (s.ReadLine(fd, line) && !line.empty()) {
    }
    s.Say(fd, answer);
  };
}

class Mail : public ::testing::Test {
 protected:
  // Only names ending in ".test" resolve. Connect ignores the requested address and port: it logs
  // the port in ports_ and dials target_, which Send and Post set to the fake server just before
  // each call.
  void SetUp() override {
    ResetMail();
    TcpApiSeams().ReadTimeoutMs = 10000;
    TcpApiSeams().Resolve = [](const std::string& host, uint32_t& a) {
      a = htonl(INADDR_LOOPBACK);
      return host.ends_with(".test");
    };
    TcpApiSeams().Connect = [this](uint32_t, uint16_t port) {
      ports_.push_back(port);
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(target_);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
      }
      return fd;
    };
  }
  // Resetting the mail state keeps attachments queued by one test from reaching the next.
  void TearDown() override {
    ResetTcpSeams();
    ResetMail();
  }
  // Argument order is from, to, subject, body, host. The result text is empty on success,
  // otherwise the failure reason.
  std::string Send(FakeServer& server, const char* from, const char* to, const char* subject, const char* body,
                   const char* host = "mail.test") {
    target_ = server.port;
    return BuiltinBodyCall("XSENDEMAIL").Str(0, from).Str(1, to).Str(2, subject).Str(3, body).Str(4, host).Run()
        .result.Str();
  }
  // A zero ordinal is read as refusal.
  bool AddFile(const std::string& name) {
    return BuiltinBodyCall("XSENDEMAILADDFILE").Str(0, name.c_str()).Run().call.ordinal != 0;
  }
  // Arguments are URL, proxy, user, password, then the fixed text "cmd".
  std::string Post(FakeServer& server, const char* url, const char* proxy, const char* user, const char* password) {
    target_ = server.port;
    return BuiltinBodyCall("XEHTTPCMD").Str(0, url).Str(1, proxy).Str(2, user).Str(3, password).Str(4, "cmd").Run()
        .result.Str();
  }
  static bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // target_ is the port the Connect seam dials. ports_ holds each port a builtin asked for, in
  // order.
  uint16_t target_ = 0;
  std::vector<uint16_t> ports_;
};

TEST_F(Mail, ASentMailCarriesTheCommandsAndHeaders) {
  FakeServer server(Smtp());
  // Recipients separated by a comma or a semicolon, blanks trimmed, each get their own RCPT line
  // in the order given.
  EXPECT_EQ(Send(server, "Plant <plant@site.test>", "ops@site.test, boss@site.test;x@y.test", "Alarm",
                 "Line 1\r\nLine 2"),
            "");
  // One connection, made on the SMTP port 25 without being asked.
  EXPECT_EQ(ports_, (std::vector<uint16_t>{25}));
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::vector<std::string> t = server.Transcript();
  // Assumes at least six recorded lines: the commands sent before the data.
  const std::vector<std::string> commands(t.begin(), t.begin() + 6);
  EXPECT_EQ(commands, (std::vector<std::string>{std::string("HELO ") + host, "MAIL FROM: <plant@site.test>",
                                                "RCPT TO: <ops@site.test>", "RCPT TO: <boss@site.test>",
                                                "RCPT TO: <x@y.test>", "DATA"}));
  for (const char* line : {"From: Plant <plant@site.test>", "Subject: Alarm", "Line 1", "Line 2", "."})
    EXPECT_TRUE(server.Saw(line)) << line;
  // With no attachment queued, the mail goes as plain text without MIME headers.
  EXPECT_FALSE(Contains(t, "MIME-Version"));
}

TEST_F(Mail, FailuresAreNotedOnceAndEndTheTransfer) {
  struct Case {
    std::map<std::string, std::string> replies;
    const char* host;
    const char* trace;
  };
  // A trace is the reply text followed by its three-digit code. For a multi-line reply only the
  // last line's text is kept. The code is 000 when the connection closed or the reply had no code.
  const Case cases[] = {
      {{}, "nowhere.example", "Couldn't resolve hostname nowhere.example"},
      {{{"MAIL", "550 Sender rejected"}}, "mail.test", "SMTP Sender rejected550"},
      {{{"HELO", "501 who are you"}}, "mail.test", "SMTP who are you501"},
      {{{"RCPT", "550-No such user\r\n550 here"}}, "mail.test", "SMTP here550"},
      {{{".", "554 refused"}}, "mail.test", "SMTP refused554"},
      {{{"greeting", "close"}}, "mail.test", "SMTP connection closed000"},
      {{{"greeting", "hello there"}}, "mail.test", "SMTP hello there000"},
      {{{"MAIL", "close"}}, "mail.test", "SMTP connection closed000"},
  };
  for (const Case& c : cases) {
    FakeServer server(Smtp(c.replies));
    EXPECT_EQ(Send(server, "a@site.test", "b@site.test", "S", "body", c.host), c.trace) << c.trace;
    // After a 550 refusal the transfer must stop before DATA.
    EXPECT_FALSE(server.Saw("DATA") && std::string(c.trace).find("550") != std::string::npos) << c.trace;
  }
  // Nobody listens: the socket cannot connect.
  target_ = 1;
  // With target_ set to 1, the connect in the seam fails and returns -1, which the builtin reports
  // as this text.
  EXPECT_EQ(BuiltinBodyCall("XSENDEMAIL").Str(0, "a@b.test").Str(1, "c@d.test").Str(2, "S").Str(3, "x")
                .Str(4, "mail.test").Run().result.Str(),
            "INVALID_SOCKET");
}

TEST_F(Mail, AttachmentsGoOnceAndKeepTheMailMime) {
  TempDir dir;
  WriteWholeFile(dir / "a.txt", "attached\n");
  EXPECT_TRUE(AddFile(dir / "a.txt"));
  // A file that does not exist is refused when it is added.
  EXPECT_FALSE(AddFile(dir / "missing.txt"));
  FakeServer first(Smtp());
  EXPECT_EQ(Send(first, "a@site.test", "b@site.test", "One", "x"), "");
  const std::vector<std::string> t1 = first.Transcript();
  EXPECT_TRUE(Contains(t1, "MIME-Version: 1.0"));
  EXPECT_TRUE(Contains(t1, "Content-Disposition: attachment; filename=\"a.txt\""));
  EXPECT_TRUE(Contains(t1, "YXR0YWNoZWQK"));  // Base64 of the file
  // The second mail has no file, so the list was emptied by the first send, yet it stays
  // multipart.
  FakeServer second(Smtp());
  EXPECT_EQ(Send(second, "a@site.test", "b@site.test", "Two", "x"), "");
  const std::vector<std::string> t2 = second.Transcript();
  EXPECT_TRUE(Contains(t2, "Content-Type: multipart/mixed"));
  EXPECT_FALSE(Contains(t2, "filename="));

  // An empty name is refused, and after it the next mail is plain again.
  EXPECT_FALSE(AddFile(""));
  FakeServer third(Smtp());
  EXPECT_EQ(Send(third, "a@site.test", "b@site.test", "Three", "x"), "");
  EXPECT_FALSE(Contains(third.Transcript(), "MIME-Version"));
}

// A file that went between XSENDEMAILADDFILE and the send: the mail is not
// sent without it, the reason is the result, and the files wait for the next.
TEST_F(Mail, AnAttachmentThatCannotBeReadFailsTheMailAndStaysListed) {
  TempDir dir;
  const std::string file = dir / "report.txt";
  WriteWholeFile(file, "attached\n");
  ASSERT_TRUE(AddFile(file));
  // The file is removed after it was listed, so the failure shows up only at send time.
  std::filesystem::remove(file);
  FakeServer refused(Smtp());
  EXPECT_EQ(Send(refused, "a@site.test", "b@site.test", "Report", "x"), "Attachment " + file + " not found");
  EXPECT_TRUE(refused.Transcript().empty()) << "nothing is sent";
  // The attachment is checked before any connection is made.
  EXPECT_TRUE(ports_.empty());
  WriteWholeFile(file, "attached\n");
  FakeServer sent(Smtp());
  EXPECT_EQ(Send(sent, "a@site.test", "b@site.test", "Report", "x"), "");
  EXPECT_TRUE(Contains(sent.Transcript(), "YXR0YWNoZWQK")) << "the file goes with the next mail";
}

TEST_F(Mail, BodyLinesWithDotsAreStuffedAndHeadersCannotBreakLines) {
  FakeServer server(Smtp());
  // Lines starting with a dot get one more dot. A bare LF also ends a line, so the body is sent as
  // "..", "..x" and "x", followed by the terminating ".".
  EXPECT_EQ(Send(server, "a@site.test", "b@site.test", "Dots", ".\r\n.x\nx"), "");
  const std::vector<std::string> t = server.Transcript();
  // From the Subject header, the search moves on to the empty line that separates headers from
  // body; the next four lines are the body and the terminator.
  auto body = std::find(t.begin(), t.end(), "Subject: Dots");
  while (body != t.end() && !body->empty()) ++body;  // to the end of the headers
  ASSERT_NE(body, t.end());
  EXPECT_EQ(std::vector<std::string>(body + 1, body + 5), (std::vector<std::string>{"..", "..x", "x", "."}));

  FakeServer untouched(Smtp());
  for (auto [from, to, subject] : {std::tuple{"a@site.test", "b@site.test", "S\r\nBcc: all@site.test"},
                                   std::tuple{"a@site.test\r\nRCPT TO: <x@y.test>", "b@site.test", "S"},
                                   std::tuple{"a@site.test", "b@site.test\nX: y", "S"}})
    EXPECT_EQ(Send(untouched, from, to, subject, "x"), "SMTP line break in a header text");
  EXPECT_TRUE(untouched.Transcript().empty());
}

TEST_F(Mail, HttpPostDirectlyAndThroughAProxy) {
  {
    FakeServer web(Http());
    // The port comes from the URL, and a direct request line holds only the path and query.
    EXPECT_EQ(Post(web, "http://web.test:8081/cgi/set?x=1", "", "user", "secret"), "");
    const std::vector<std::string> t = web.Transcript();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "POST /cgi/set?x=1 HTTP/1.0");
    EXPECT_TRUE(web.Saw("Pragma: no-cache"));
    EXPECT_TRUE(web.Saw("Content-Type: application/x-www-form-urlencoded"));
    EXPECT_TRUE(web.Saw("Authorization: Basic dXNlcjpzZWNyZXQ="));
  }
  {
    FakeServer proxy(Http());
    // Through a proxy the request line holds the whole URL, and the port is 8080. An empty user
    // sends no Authorization header.
    EXPECT_EQ(Post(proxy, "http://web.test/page", "proxy.test", "", ""), "");
    const std::vector<std::string> t = proxy.Transcript();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "POST http://web.test/page HTTP/1.0");
    EXPECT_FALSE(Contains(t, "Authorization"));
  }
  EXPECT_EQ(ports_, (std::vector<uint16_t>{8081, 8080}));

  // Only its own failure, never the mail's before it, and no credentials.
  FakeServer mail(Smtp({{"MAIL", "550 Sender rejected"}}));
  EXPECT_NE(Send(mail, "a@site.test", "b@site.test", "S", "x"), "");
  FakeServer web(Http());
  // Succeeds right after the failed mail, so no failure is left over between calls.
  EXPECT_EQ(Post(web, "http://web.test/", "", "", ""), "");
  EXPECT_EQ(Post(web, "http://nohost/", "", "user", "secret"), "Couldn't resolve hostname nohost");
}

// The server's refusal is the call's result, and the request line carries
// the address in the form HTTP allows: blanks and letters beyond ASCII
// percent-encoded (as UTF-8), escapes already written kept, no fragment.
TEST_F(Mail, HttpRefusalsAreToldAndAddressesEncoded) {
  struct Case {
    std::string answer;
    const char* result;
  };
  // A status outside 2xx gives "HTTP code reason", while 204 counts as success. No status line
  // gives "HTTP no answer", followed by the line received when there is one.
  const Case cases[] = {
      {"HTTP/1.0 500 Internal Server Error\r\n\r\n", "HTTP 500 Internal Server Error"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "HTTP 404 Not Found"},
      {"HTTP/1.0 204 No Content\r\n\r\n", ""},
      {"", "HTTP no answer"},
      {"hello\r\n", "HTTP no answer: hello"},
  };
  for (const Case& c : cases) {
    FakeServer web(Http(c.answer));
    EXPECT_EQ(Post(web, "http://web.test/set", "", "", ""), c.result) << c.answer;
  }
  {
    FakeServer web(Http());
    // The blank becomes %20 and byte E9 becomes %C3%A9. The complete escape %41 is kept, the
    // incomplete %2 has its percent sign encoded as %25, and #top is dropped.
    EXPECT_EQ(Post(web, "http://web.test/a b/c?x=\xE9t\xE9&y=%41%2#top", "", "", ""), "");
    ASSERT_FALSE(web.Transcript().empty());
    EXPECT_EQ(web.Transcript()[0], "POST /a%20b/c?x=%C3%A9t%C3%A9&y=%41%252 HTTP/1.0");
  }
  FakeServer proxy(Http());
  // The full URL sent to a proxy is encoded the same way.
  EXPECT_EQ(Post(proxy, "http://web.test/a b", "proxy.test", "", ""), "");
  ASSERT_FALSE(proxy.Transcript().empty());
  EXPECT_EQ(proxy.Transcript()[0], "POST http://web.test/a%20b HTTP/1.0");
}

}  // namespace
