// The test programs' main. CTest runs a whole suite per process: a run in
// which every case was skipped exits 77, which CTest reports as skipped; a
// run with a failure still fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  // Started by hand rather than by the test runner (which gives every test
  // this environment, cmake/KovTestEnvironment.cmake): none of the user's
  // settings, so nothing of the user's is read or written.
  if (const char* t = std::getenv("KOV_TEST"); !t || !*t) {
    std::istringstream names(KOV_USER_SETTINGS);
    for (std::string name; std::getline(names, name, ',');) unsetenv(name.c_str());
    setenv("KOV_TEST", "1", 1);
    setenv("KOV_AUDIO_SINK", KOV_TEST_AUDIO_SINK, 1);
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
