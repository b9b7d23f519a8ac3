// Sends two mails through the XSENDEMAIL body to an SMTP server on
// 127.0.0.1:PORT (in place of port 25): the first with FILE attached, the
// second with accented texts and FILES... attached (names as the terminal
// gives them), and prints the traces. Usage: send_mail PORT FILE FILES...;
// exit 0 when both traces are empty.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/encoding.h"
#include "platform/system/tcpclient.h"
#include "scriptlib/core/registration.h"
#include "platform/system/hostreport.h"

namespace {

std::string Call(const char* name, std::initializer_list<const char*> texts) {
  BuiltinCall call;
  call.row = FindBuiltinRoutine(name);
  ScriptString args[8], result;
  int i = 0;
  for (const char* t : texts) {
    args[i].Set(t);
    call.args[i].value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&args[i]));
    ++i;
  }
  call.stringResult = &result;
  call.row->body(call);
  return call.ordinal ? "true" : result.Str();
}

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  if (argc < 3) return 2;
  static uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
  TcpApiSeams().Connect = [](uint32_t address, uint16_t) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    return -1;
  };
  if (Call("XSENDEMAILADDFILE", {argv[2]}) != "true") return 3;
  const std::string trace = Call("XSENDEMAIL", {"Plant <plant@site.test>", "ops@site.test; boss@site.test",
                                                "Dots", ".\r\n.x\r\nx", "127.0.0.1"});
  std::printf("trace: %s\n", trace.c_str());
  // Script texts are Windows-1252.
  for (int i = 3; i < argc; ++i)
    if (Call("XSENDEMAILADDFILE", {Utf8ToAnsi(argv[i]).c_str()}) != "true") return 3;
  const std::string accented =
      Call("XSENDEMAIL", {"Chaufferie \xC9t\xE9 <plant@site.test>", "ops@site.test",
                          "Temp\xE9rature \xE9lev\xE9" "e : 95 \xB0" "C", "Sonde n\xB0" "2 \xE0 95 \xB0" "C\r\n.\r\nfin",
                          "127.0.0.1"});
  std::printf("trace: %s\n", accented.c_str());
  return trace.empty() && accented.empty() ? 0 : 1;
}
