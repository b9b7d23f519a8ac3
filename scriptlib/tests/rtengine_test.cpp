// The real-time engine as a program: a project of a global-variables unit
// and a task; the task counts its runs in the shared area and asks the
// engine to stop (SIGTERM to its own process) on its third run.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/system/process.h"
#include "platform/system/sharedmem.h"
#include "compiler/registration.h"
#include "runtime/stores/globalvars.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/tests/support/machine_code.h"

namespace {

using namespace mc;

TEST(RtEngine, RunsTheProjectsTasksUntilAStopRequest) {
  auto area = SharedMemory::OpenOrCreate(kPlcVarAreaName, kPlcVarAreaSize);
  ASSERT_TRUE(area);
  TempDir tmp;
  const std::string folder = tmp.path();

  Code g;
  g.Ret();
  QpuUnit glob;
  glob.stamp = 1;
  glob.unitFlag = 1;
  glob.code = g.bytes;
  glob.variables = {Var("COUNT", stInteger, 4, true, "0"), Var("STARTS", stInteger, 4, true, "0"),
                    Var("ENDS", stInteger, 4, true, "0")};
  glob.dataSize = QpuDataSize(glob);
  WriteUnit(folder, "MVARGLOB.QPU", glob);

  Code t;
  auto fix = [&](const char* name) {
    t.varFixups.push_back({name, t.Here(), 0});
    t.D(0);
  };
  t.B({0xFF, 0x05}), fix("COUNT");              // inc dword [COUNT]
  t.B({0x0F, 0xB6, 0x05}), fix("START_PROG");   // movzx eax, byte [START_PROG]
  t.B({0x01, 0x05}), fix("STARTS");             // add [STARTS], eax
  t.B({0x0F, 0xB6, 0x05}), fix("END_PROG");
  t.B({0x01, 0x05}), fix("ENDS");
  t.B({0x83, 0x3D}), fix("COUNT");              // cmp dword [COUNT], 3
  t.B({0x03, 0x75, 0x15});                      // jne done
  t.MovImm(EAX, 20).B({0xCD, 0x80});            // getpid
  t.B({0x89, 0xC3}).MovImm(ECX, 15);            // kill(pid, SIGTERM)
  t.MovImm(EAX, 37).B({0xCD, 0x80});
  t.Ret();                                      // done:
  QpuUnit task;
  task.stamp = 1;
  task.period = 1;
  task.code = t.bytes;
  task.varFixups = t.varFixups;
  task.mainEntry = 0;
  task.usedUnits = {"MVARGLOB"};
  task.dataSize = QpuDataSize(task);
  WriteUnit(folder, "Task.QPU", task);
  {
    std::ofstream cfg(folder + "/Serveur.cfg", std::ios::binary);
    cfg << "TASK\r\nMISSING\r\n\r\n";
  }

  DWORD status = 99;
  ASSERT_TRUE(RunProgramAndWait(std::string(KOV_BINARY_DIR) + "/bin/rtengine", {folder}, &status));
  EXPECT_EQ(status, 0u);
  int32_t v[3];
  std::memcpy(v, area->data() + 1, sizeof v);
  EXPECT_EQ(v[0], 4) << "three runs, then the last one";
  EXPECT_EQ(v[1], 1) << "START_PROG on the first run only";
  EXPECT_EQ(v[2], 1) << "END_PROG on the last run only";
}

TEST(RtEngine, RefusesAProjectWithoutUnits) {
  TempDir tmp;
  const std::string folder = tmp.path();
  DWORD status = 0;
  std::string engine = std::string(KOV_BINARY_DIR) + "/bin/rtengine";
  ASSERT_TRUE(RunProgramAndWait(engine, {folder}, &status));
  EXPECT_EQ(status, 1u) << "no unit list";
  {
    std::ofstream cfg(folder + "/serveur.CFG");
    cfg << "NOTHERE\n";
  }
  ASSERT_TRUE(RunProgramAndWait(engine, {folder}, &status));
  EXPECT_EQ(status, 1u) << "no unit loaded";
}

// What the engine prints names each path with one kind of separator.
TEST(RtEngine, MessagesNamePathsOneWay) {
  TempDir tmp;
  const std::string folder = tmp.path();
  std::string engine = std::string(KOV_BINARY_DIR) + "/bin/rtengine";
  auto output = [&] {
    std::string out;
    FILE* p = popen((engine + " '" + folder + "' 2>&1").c_str(), "r");
    char buf[512];
    for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (p) pclose(p);
    return out;
  };
  EXPECT_EQ(output(), "rtengine: " + folder + "/Serveur.cfg not found\n");
  std::ofstream(folder + "/Serveur.cfg") << "NOSUCH\n";
  EXPECT_EQ(output(), "rtengine: NOSUCH: File Not Found " + folder + "/NOSUCH.QPU\n");
}

}  // namespace
