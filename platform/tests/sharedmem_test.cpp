#include "platform/system/sharedmem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A prefix of its own for every test, so runs in parallel never meet.
class SharedMem : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = "kovtest." + std::to_string(getpid()) + "." +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".";
    SetSharedMemoryPrefix(prefix_);
  }
  bool ObjectExists(const std::string& name) {
    const int fd = shm_open(("/" + prefix_ + name).c_str(), O_RDONLY, 0);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }
  std::string prefix_;
};

}  // namespace

TEST_F(SharedMem, CreatedZeroedPrivateAndRemovedWithItsLastUser) {
  auto a = SharedMemory::OpenOrCreate("ZOZADI32", 50000);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->created());
  EXPECT_EQ(a->size(), 50000u);
  for (size_t i = 0; i < a->size(); i += 997) ASSERT_EQ(a->data()[i], 0);
  struct stat st;
  const int fd = shm_open(("/" + prefix_ + "ZOZADI32").c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto b = SharedMemory::OpenOrCreate("ZOZADI32", 50000);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->created());
  a.reset();
  EXPECT_TRUE(ObjectExists("ZOZADI32"));  // b still uses it
  b.reset();
  EXPECT_FALSE(ObjectExists("ZOZADI32"));
  EXPECT_FALSE(SharedMemory::OpenExisting("ZOZADI32"));
  EXPECT_FALSE(SharedMemory::OpenOrCreate("", 10));
  EXPECT_FALSE(SharedMemory::OpenOrCreate("x", 0));
}

TEST_F(SharedMem, AnExistingBlockIsMappedAtItsRealSize) {
  auto small = SharedMemory::OpenOrCreate("ZAZIVURUV32", 4096);
  ASSERT_TRUE(small);
  auto big = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
  ASSERT_TRUE(big);
  EXPECT_FALSE(big->created());
  EXPECT_EQ(big->size(), 4096u);
  auto existing = SharedMemory::OpenExisting("ZAZIVURUV32");
  ASSERT_TRUE(existing);
  EXPECT_EQ(existing->size(), 4096u);
}

TEST_F(SharedMem, TwoProcessesSeeEachOthersWrites) {
  auto area = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
  ASSERT_TRUE(area);
  std::memcpy(area->data() + 1000, "parent", 6);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child maps the block by name, as another program would.
    auto mine = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
    if (!mine || mine->created() || std::memcmp(mine->data() + 1000, "parent", 6) != 0) _exit(1);
    std::memcpy(mine->data() + 399990, "child", 5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::memcmp(area->data() + 399990, "child", 5), 0);
}

// A block whose users were all killed stays behind with what they wrote;
// the next process finds it cleared, as if made now. While its writer lives,
// another process shares it as it is.
TEST_F(SharedMem, ABlockNoLivingProcessHoldsStartsCleared) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    auto mine = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
    if (!mine) _exit(1);
    std::memcpy(mine->data() + 1000, "writer", 6);
    if (write(ready[1], "w", 1) != 1) _exit(1);
    pause();  // until killed
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  {
    auto shared = SharedMemory::OpenExisting("ZAZIVURUV32");
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->created());
    EXPECT_EQ(std::memcmp(shared->data() + 1000, "writer", 6), 0);
    auto again = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->created());
    EXPECT_EQ(std::memcmp(again->data() + 1000, "writer", 6), 0) << "a second user never clears it";
  }
  kill(writer, SIGKILL);
  ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
  ASSERT_TRUE(ObjectExists("ZAZIVURUV32")) << "left behind by the killed writer";
  auto fresh = SharedMemory::OpenOrCreate("ZAZIVURUV32", 4096);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->created());
  EXPECT_EQ(fresh->size(), 4096u) << "made afresh at the size asked";
  EXPECT_EQ(fresh->data()[1000], 0);
  fresh.reset();
  EXPECT_FALSE(ObjectExists("ZAZIVURUV32"));
  // One that is only looked for is gone as well.
  {
    const pid_t killed = fork();
    if (killed == 0) {
      auto mine = SharedMemory::OpenOrCreate("ZOZADI32", 100);
      raise(SIGKILL);
    }
    ASSERT_EQ(waitpid(killed, nullptr, 0), killed);
  }
  ASSERT_TRUE(ObjectExists("ZOZADI32"));
  EXPECT_FALSE(SharedMemory::OpenExisting("ZOZADI32"));
  EXPECT_FALSE(ObjectExists("ZOZADI32"));
}

// An outside program that maps a block without taking its lock (a program
// publishing entries in the link area) keeps what it wrote: a program that
// starts meanwhile shares it as it is, and the last of ours that ends leaves
// it for the next. Once the outside program is gone, the block starts cleared.
TEST_F(SharedMem, ABlockAnOutsideProgramKeepsMappedIsShared) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string object = "/" + prefix_ + "ZOZADI32";
  const pid_t outside = fork();
  ASSERT_GE(outside, 0);
  if (outside == 0) {
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, 50000) != 0) _exit(1);
    void* p = mmap(nullptr, 50000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);  // kept mapped only
    if (p == MAP_FAILED) _exit(1);
    // One user, one entry: "Motor" with 3 data bytes.
    static const unsigned char area[] = {1, 0, 1, 0, 'M', 'o', 't', 'o', 'r', 0, 3, 0, 7, 8, 9};
    std::memcpy(p, area, sizeof area);
    if (write(ready[1], "w", 1) != 1) _exit(1);
    pause();  // until killed
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "the first program" : "a program started after the first ended");
    auto area = SharedMemory::OpenOrCreate("ZOZADI32", 50000);
    ASSERT_TRUE(area);
    EXPECT_FALSE(area->created());
    EXPECT_EQ(std::memcmp(area->data() + 4, "Motor", 6), 0);
    auto looked = SharedMemory::OpenExisting("ZOZADI32");
    ASSERT_TRUE(looked);
    EXPECT_EQ(looked->data()[12], 7);
  }
  EXPECT_TRUE(ObjectExists("ZOZADI32"));
  kill(outside, SIGKILL);
  ASSERT_EQ(waitpid(outside, nullptr, 0), outside);
  auto fresh = SharedMemory::OpenOrCreate("ZOZADI32", 50000);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->created());
  EXPECT_EQ(fresh->data()[4], 0);
  fresh.reset();
  EXPECT_FALSE(ObjectExists("ZOZADI32"));
}

// Who uses a block now: another process of ours, or an outside one that
// only maps it, counts; another opening in this process (a library's own
// copy) does not. Asking keeps this process's own hold of the block.
TEST_F(SharedMem, ItTellsWhetherAnotherProcessUsesTheBlock) {
  auto area = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
  ASSERT_TRUE(area);
  EXPECT_FALSE(area->UsedByAnotherProcess());
  auto library = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
  ASSERT_TRUE(library);
  EXPECT_FALSE(area->UsedByAnotherProcess());
  EXPECT_FALSE(library->UsedByAnotherProcess());

  const std::string object = "/" + prefix_ + "ZAZIVURUV32";
  for (bool ours : {true, false}) {
    SCOPED_TRACE(ours ? "a program of ours" : "an outside mapper");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      std::unique_ptr<SharedMemory> mine;
      if (ours) {
        mine = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
        if (!mine) _exit(1);
      } else {
        const int fd = shm_open(object.c_str(), O_RDWR, 0);
        void* p = fd < 0 ? MAP_FAILED : mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (fd >= 0) close(fd);  // kept mapped only
        if (p == MAP_FAILED) _exit(1);
      }
      if (write(ready[1], "w", 1) != 1) _exit(1);
      pause();  // until killed
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(area->UsedByAnotherProcess());
    EXPECT_TRUE(library->UsedByAnotherProcess());
    kill(other, SIGKILL);
    ASSERT_EQ(waitpid(other, nullptr, 0), other);
    EXPECT_FALSE(area->UsedByAnotherProcess());
  }
  // Still held: the block outlives the asking, and a new opening shares it.
  area->data()[7] = 42;
  library.reset();
  auto again = SharedMemory::OpenOrCreate("ZAZIVURUV32", 400000);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->created());
  EXPECT_EQ(again->data()[7], 42);
}

TEST_F(SharedMem, ThePrefixIsolatesRuns) {
  auto first = SharedMemory::OpenOrCreate("ZOZADI32", 100);
  ASSERT_TRUE(first);
  first->data()[0] = 42;
  SetSharedMemoryPrefix(prefix_ + "other.");
  auto second = SharedMemory::OpenOrCreate("ZOZADI32", 100);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->created());
  EXPECT_EQ(second->data()[0], 0);
  SetSharedMemoryPrefix(prefix_);
  auto again = SharedMemory::OpenOrCreate("ZOZADI32", 100);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->data()[0], 42);
}
