// Runs a reader's driver over every file named on the command line, in one
// process so that a batch costs one start-up.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/fuzz/fuzzdriver.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/hostreport.h"
#include "platform/system/terminal.h"

namespace {
// One folder per process (mode 0700), gone when the process ends normally.
// It is made in TMPDIR, which the fuzz runner points at a folder it removes
// itself, so a driver that crashes or is killed leaves nothing behind.
struct InputFolder {
  InputFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovfuzz.XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    if (!made) std::abort();
    path = made;
  }
  ~InputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};
}  // namespace

const std::string& FuzzFolder() {
  static const InputFolder folder;
  return folder.path;
}

std::string FuzzInputFile(const uint8_t* data, size_t size, const char* name) {
  const std::string path = FuzzFolder() + "/" + name;
  const int fd = OpenHostFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  for (size_t done = 0; fd >= 0 && done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (fd >= 0) close(fd);
  return path;
}

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  // The runner reads which input runs from this file: one line as each
  // starts, so a hang or the end of its time names the input it was on.
  const char* progressPath = std::getenv("KOV_FUZZ_PROGRESS");
  int progress = progressPath && *progressPath ? OpenHostFile(progressPath, O_WRONLY | O_APPEND) : -1;
  for (int i = 1; i < argc; ++i) {
    if (progress >= 0) {
      const std::string line = std::string(argv[i]) + "\n";
      if (write(progress, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        close(progress);  // the runner then treats this batch as one that tells nothing
        progress = -1;
      }
    }
    std::vector<uint8_t> bytes;
    if (!LoadHostFileBytes(argv[i], bytes, kNoSizeBound)) {
      WriteErrorLine(std::string("cannot read ") + Utf8ToAnsi(argv[i]) + ": " + WholeFileError(GetLastError(), 0));
      return 2;
    }
    try {
      FuzzOne(bytes.data(), bytes.size());
    } catch (...) {
    }
  }
  return 0;
}
