#include "tools/fuzz/drivers/serverreply.h"
#include "tools/fuzz/fuzzdriver.h"

// A mail sent to a server whose every reply line (greeting, HELO, MAIL, RCPT,
// DATA, the final dot) comes from the input, read in turn as the client reads
// them.
void FuzzOne(const uint8_t* data, size_t size) {
  static const BuiltinBody sendMail = MailBody("XSENDEMAIL");
  static const char* const texts[5] = {"Plant <plant@site.test>", "ops@site.test, boss@site.test", "Alarm",
                                       "Line 1\r\n.Line 2", "mail.test"};
  RunAgainstServerReply(sendMail, texts, data, size);
}
