/*
 * Runs shell commands for tests and rewrites their output.
 */
#include "compiler/tests/support/shell_output.h"

#include <sys/wait.h>

#include <cstdio>

std::string ShellOutput(const std::string& cmd, int* status) {
  std::string out;
  // Redirecting 2>&1 makes standard error part of the captured text.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` containing `from` is not rewritten
  // again: ReplaceAll("aa", "a", "ab") gives "aba", then searches from 2 and gives "abab".
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}
