// A mail or HTTP built-in run against a server whose whole answer is the
// input: the answer waits in a socket pair that the TCP client's connect
// hook hands over, and the server hangs up after it.
#pragma once
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/system/tcpclient.h"
#include "scriptlib/core/builtin_call.h"
#include "scriptlib/builtins/system/mail.h"

inline BuiltinBody MailBody(std::string_view name) {
  for (const FigureBuiltinBody& b : MailBuiltinBodies())
    if (b.name == name) return b.body;
  std::abort();
}

inline void RunAgainstServerReply(BuiltinBody body, const char* const (&texts)[5], const uint8_t* data, size_t size) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
  // The answer waits in the socket before the client connects: a small input
  // always fits its buffer, and what the client sends fits the other way.
  for (size_t at = 0; at < size;) {
    const ssize_t n = send(pair[1], data + at, size - at, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  shutdown(pair[1], SHUT_WR);
  TcpApiSeams().ReadTimeoutMs = 200;
  TcpApiSeams().Resolve = [](const std::string&, uint32_t& a) {
    a = 0x0100007F;
    return true;
  };
  bool taken = false;
  TcpApiSeams().Connect = [client = pair[0], &taken](uint32_t, uint16_t) {
    if (taken) return -1;
    taken = true;
    return client;
  };
  ScriptString args[5], result;
  BuiltinCall call;
  call.stringResult = &result;
  for (int i = 0; i < 5; ++i) {
    args[i].Set(texts[i]);
    call.args[i].value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&args[i]));
  }
  body(call);  // the client closes its end
  if (!taken) close(pair[0]);
  close(pair[1]);
  ResetTcpSeams();
  ResetMail();
}
