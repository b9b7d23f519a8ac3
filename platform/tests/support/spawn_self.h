// Runs one test of the current test program in a separate process (a real
// second user of shared areas, not a fork sharing our descriptors).
#pragma once
#include <string>
#include <vector>

// Exit code of the child, -1 when it could not start or did not exit.
int RunSelfTest(const std::string& testName, const std::vector<std::string>& extraEnv);
