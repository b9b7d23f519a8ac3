// The bodies of the mail and HTTP built-in routines: a mail with the
// attachments added since, sent over SMTP, and an HTTP POST. Each call
// returns the first failure it noted, or the empty text.
#pragma once
#include <span>
#include <string>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> MailBuiltinBodies();

// Empties the attachment list and the trace (tests).
void ResetMail();
