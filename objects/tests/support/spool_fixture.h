// The print spool on a printer of the test's own, in a folder of its own:
// the recording printer unless a test asks for another mode, so that what a
// job printed can be read back call by call.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/spool/zkprint.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "platform/tests/support/temp_dir.h"

class SpoolPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { Use("record"); }
  void TearDown() override {
    SetSpoolPrinter(nullptr);
    SpoolQueue.reset();
    TakeShownMessages();
  }
  // A fresh printer of that mode for the spool, and the spool started on it.
  void Use(const std::string& mode) {
    printer = std::make_unique<TPrinter>(dir.path(), mode);
    SetSpoolPrinter(printer.get());
    SpoolStart();
  }
  const std::vector<TCanvasCall>& Calls() const { return printer->Log().Calls; }
  // The texts of the last job, in order.
  std::vector<const TCanvasCall*> Texts() const {
    std::vector<const TCanvasCall*> out;
    for (const TCanvasCall& c : Calls())
      if (c.Op == coText) out.push_back(&c);
    return out;
  }

  TempDir dir;
  std::unique_ptr<TPrinter> printer;
};
