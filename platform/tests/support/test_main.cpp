// The test programs' main. CTest runs a whole suite per process: a run in
// which every case was skipped exits 77, which CTest reports as skipped; a
// run with a failure still fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/hostreport.h"

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  // Started by hand rather than by the test runner (which gives every test
  // this environment, cmake/KovTestEnvironment.cmake): none of the user's
  // settings, so nothing of the user's is read or written.
  if (const char* t = std::getenv("KOV_TEST"); !t || !*t) {
    std::istringstream names(KOV_USER_SETTINGS);
    for (std::string name; std::getline(names, name, ',');) unsetenv(name.c_str());
    setenv("KOV_TEST", "1", 1);
    setenv("KOV_AUDIO_SINK", KOV_TEST_AUDIO_SINK, 1);
  }
  // Not started through the test launcher (as CTest starts every test): run
  // again through it, so that the program and what it starts get folders of
  // their own and leave nothing behind. Where it cannot start, run as is.
  if (const char* run = std::getenv("KOV_TEST_RUN"); !run || !*run) {
    std::vector<char*> args{const_cast<char*>("python3"), const_cast<char*>(KOV_TEST_LAUNCHER),
                            const_cast<char*>("--gst-registry"), const_cast<char*>(KOV_TEST_GST_REGISTRY)};
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    args.push_back(n > 0 ? self : argv[0]);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("python3", args.data());
  }
  // No test prints on the machine's own printers: the program's printer
  // writes into the print folder unless a test names another.
  setenv("KOV_PRINTER", "pdf", 0);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const ::testing::UnitTest& u = *::testing::UnitTest::GetInstance();
  if (result == 0 && u.successful_test_count() == 0 && u.skipped_test_count() > 0) return 77;
  return result;
}
