#include "tools/fuzz/drivers/serverreply.h"
#include "tools/fuzz/fuzzdriver.h"

// An HTTP POST through a proxy, with a user and password, answered by the
// input (status line, headers and body as the server would send them).
void FuzzOne(const uint8_t* data, size_t size) {
  static const BuiltinBody post = MailBody("XEHTTPCMD");
  static const char* const texts[5] = {"http://plant.test:8081/cmd?x=1", "proxy.test:3128", "user", "pass", "cmd"};
  RunAgainstServerReply(post, texts, data, size);
}
