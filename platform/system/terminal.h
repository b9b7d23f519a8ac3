// The one writer of terminal text: every line a program of ours puts on its
// standard output or standard error goes through here (a check of the suite
// keeps it so). A line is a system text (Windows-1252); its control
// characters are written "\xNN", for a name read from a file or a setting
// may hold ESC (which starts a terminal sequence), BEL, or CR and LF (which
// would forge a line of the program's own); it reaches the terminal in the
// terminal's encoding (AnsiToSafeTerminal), ended by a line feed, at once.
#pragma once
#include <string_view>

void WriteOutputLine(std::string_view text);
void WriteErrorLine(std::string_view text);
// A line in UTF-8 that may hold letters Windows-1252 lacks (a word of the
// command line the system cannot take): its control characters escaped, it
// reaches a UTF-8 terminal as it is, another with "?" for what it lacks.
void WriteErrorLineUtf8(std::string_view text);
// A text of the program's own that holds several lines (a usage text): each
// of its lines as WriteOutputLine writes one.
void WriteOutputLines(std::string_view text);
