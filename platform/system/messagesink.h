// Where the boxes of code below a program's screens go (a reader that finds
// a fault, the card settings): one settable sink, which the program points at
// its message boxes, by default a line reported to the program
// (ReportToHost). Caption and text are the system's 8-bit (Windows-1252)
// texts, the keys of the translation dictionary; detail says more for the log
// (file, size, cause).
#pragma once
#include <functional>
#include <string_view>

namespace kov {

enum class MessageIcon { Info, Error };

using MessageSink = std::function<void(MessageIcon icon, std::string_view caption,
                                       std::string_view text, std::string_view detail)>;

// Installs the sink (an empty one restores the default) and returns the old one.
MessageSink SetMessageSink(MessageSink sink);
void ShowMessage(MessageIcon icon, std::string_view caption, std::string_view text,
                 std::string_view detail = {});

}  // namespace kov
