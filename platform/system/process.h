// Starting other programs: always with an argument list through posix_spawn,
// never through a shell, so ";", "|", "$" or quotes in outside data stay
// plain characters of one argument. Texts are Windows-1252.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/wintypes.h"

// Splits a Windows command line: the program name runs to the first blank
// (or between quotes); then arguments are separated by blanks and tabs,
// "..." groups, 2n backslashes before a quote give n and the quote counts,
// 2n+1 give n and a literal quote, other backslashes are literal, and ""
// inside quotes is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The host path of a program: a name with a separator or drive is resolved
// as a path (letter case ignored); a bare name is looked for in the program's
// folder, then in PATH (never the current folder). A name ending in ".exe"
// that is not found is tried without it. False when no executable file is found.
bool FindProgram(std::string_view name, std::string& hostPath);

// Starts program with args (args[0] is the first argument, not the program).
// Finished programs started without waiting are reaped on each call.
bool StartProgram(std::string_view program, const std::vector<std::string>& args, int* pid = nullptr);
// Waits for a started program; exitCode gets its exit status (128 + the
// signal number when a signal ended it).
bool WaitForProgram(int pid, DWORD* exitCode);
bool RunProgramAndWait(std::string_view program, const std::vector<std::string>& args, DWORD* exitCode);

// Runs a program as StartProgram does and waits for it, its standard output
// and standard error each taken into a text of its own (at most maxBytes
// each: what comes beyond is read and dropped, and *cut is set). The
// program's own messages thus reach the user only as the caller passes them
// on. False when the program could not be started.
bool RunProgramCapturing(std::string_view program, const std::vector<std::string>& args, std::string& out,
                         std::string& err, DWORD* exitCode, size_t maxBytes, bool* cut = nullptr);

// The same from a command line (leading and trailing blanks ignored).
bool ExecuteCommandLine(std::string_view commandLine, int* pid = nullptr);
bool ExecuteCommandLineAndWait(std::string_view commandLine, DWORD* exitCode);

// Starts a program (a host path; args as they are, UTF-8) with its standard
// input and output on one end of a socket pair, for programs that take
// commands and answer on them; channel gets the other end, close-on-exec.
// The caller reaps the program (waitpid); WaitForProgram does not know it.
bool StartProgramWithChannel(const std::string& hostPath, const std::vector<std::string>& args, int& pid,
                             int& channel);
