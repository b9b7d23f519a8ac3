// What the compiler's tests need of a shell: a command's output and status.
#pragma once

#include <string>

// The command's standard output and error together; its exit status in
// *status (-1 when it did not exit).
std::string ShellOutput(const std::string& cmd, int* status);

// s with every from replaced by to.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to);
