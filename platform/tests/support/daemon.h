// Programs the tests start beside themselves (printers, schedulers, buses):
// started with an argument list and extra environment, their output appended
// to a log file, stopped with SIGTERM.
#pragma once
#include <string>
#include <vector>

// The child's process id, 0 when it could not start.
int StartDaemon(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& log);
// SIGTERM, then waits for it to end.
void StopDaemon(int pid);
bool DaemonRunning(int pid);
// Runs a program to its end: its exit status, -1 when it could not run.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& log);
