// The test programs' main. CTest runs a whole suite per process: a run in
// which every case was skipped exits 77, which CTest reports as skipped; a
// run with a failure still fails.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // No test prints on the machine's own printers: the program's printer
  // writes into the print folder unless a test names another.
  setenv("KOV_PRINTER", "pdf", 0);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const ::testing::UnitTest& u = *::testing::UnitTest::GetInstance();
  if (result == 0 && u.successful_test_count() == 0 && u.skipped_test_count() > 0) return 77;
  return result;
}
