// Named shared-memory blocks (shm_open + mmap, mode 0600), the way named file
// mappings on the paging file behave: the first user creates a block, later
// users open it whatever its size, and it disappears when its last user closes
// it, or, when its users were killed, as soon as another process opens it
// (which finds it made afresh). A process that has a block open or mapped
// is its user, whether it takes the users' lock or not (an outside program
// sharing an area). Object names get a settable prefix (KOV_SHM_PREFIX, or
// SetSharedMemoryPrefix) so parallel test runs never meet.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The prefix put before every block name: KOV_SHM_PREFIX, else "kov."; under
// the test runner (KOV_TEST set) "kovtest.<run>.<pid>." of the test program,
// passed on to the programs it starts, where <run> is the test run's tag
// (KOV_TEST_RUN) by which the run removes what killed programs left.
void SetSharedMemoryPrefix(std::string_view prefix);
std::string SharedMemoryPrefix();
// The system's name of the object that holds a block: "/", the prefix, the name.
std::string SharedMemoryObjectName(std::string_view name);

class SharedMemory {
 public:
  // Opens the block when a living process has it open, mapping the size it
  // really has; else creates it, zero-filled, with `size` bytes. nullptr when
  // neither works (the reason is in GetLastError).
  static std::unique_ptr<SharedMemory> OpenOrCreate(std::string_view name, size_t size);
  // Opens a block that a living process has open, only.
  static std::unique_ptr<SharedMemory> OpenExisting(std::string_view name);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  unsigned char* data() const { return data_; }
  // The bytes this process mapped: every access must stay below it.
  size_t size() const { return size_; }
  // True when this call made the block afresh (zero-filled).
  bool created() const { return created_; }
  // Whether another process has the block open or mapped now, whether it
  // takes the users' lock or not; another opening in this process (a
  // library's own) does not count.
  bool UsedByAnotherProcess() const;
  const std::string& name() const { return name_; }

 private:
  SharedMemory() = default;
  static std::unique_ptr<SharedMemory> Open(std::string_view name, size_t size, bool create);
  std::string name_;
  std::string objectName_;
  int fd_ = -1;
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  bool created_ = false;
};
