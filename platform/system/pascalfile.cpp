// Pascal-style file records: every failure is kept as this thread's I/O
// result instead of being raised.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system/files.h"

// Read only by Reset for binary files: 0 opens read-only, 1 write-only, and any other value
// read-write. Each thread starts at 2.
thread_local int FileMode = 2;

namespace {

// This thread's first unreported error code; 0 means none.
thread_local int inOutRes = 0;

void SetIo(int code) {
  if (inOutRes == 0) inOutRes = code;  // the first error is the one reported
}

// For "/data/x/f.txt", a missing file is a path error when "/data/x" cannot be stat'ed, and a file
// error when it can. A name with no '/' or only a leading one is always a file error. Every errno
// without its own case is access denied.
int IoFromErrno(int e, const std::string& host) {
  switch (e) {
    case ENOENT: {
      // A missing folder is a path error, a missing file in an existing one a file error.
      const size_t s = host.rfind('/');
      struct stat st;
      if (s != std::string::npos && s > 0 && stat(host.substr(0, s).c_str(), &st) != 0) return kIoPathNotFound;
      return kIoFileNotFound;
    }
    case ENOTDIR: return kIoPathNotFound;
    case EACCES: case EPERM: case EISDIR: case EROFS: return kIoAccessDenied;
    default: return kIoAccessDenied;
  }
}

// Resolves a record's name; refuses writing to a read-only file as Windows does.
bool HostFor(const std::string& name, bool forWrite, std::string& host) {
  // A name that cannot be resolved is a path error.
  if (!ResolvePath(name, host)) {
    SetIo(kIoPathNotFound);
    return false;
  }
  struct stat st;
  // Only an existing regular file with its owner write bit clear is refused; a missing file
  // passes, so Rewrite can create it.
  if (forWrite && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    SetIo(kIoAccessDenied);
    return false;
  }
  return true;
}

}  // namespace

int IOResult() {
  // Reading clears the code, so a second call returns 0 until the next failure.
  const int r = inOutRes;
  inOutRes = 0;
  return r;
}

void InOutCheck() {
  const int r = IOResult();
  // Throws with the code of the first failure and clears it.
  if (r != 0) throw EInOutError(r, "I/O error " + std::to_string(r));
}

// ---------------------------------------------------------------- text files

TextFile::~TextFile() {
  if (fp) fclose(fp);
}

void AssignFile(TextFile& f, std::string_view name) {
  // An open file is closed without recording any result, and the record returns to Closed.
  if (f.fp) fclose(f.fp);
  f.fp = nullptr;
  f.state = FileState::Closed;
  f.name = std::string(name);
  f.assigned = true;
}

namespace {

// The I/O result of an open the files' door refused: a pipe, a device or
// a file past its bound is as closed to the program as a forbidden one.
int IoFromRefusal(const std::string& host) {
  // Maps the error code left by an open that OpenHostFile refused.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND: return IoFromErrno(ENOENT, host);
    case ERROR_PATH_NOT_FOUND: return kIoPathNotFound;
    default: return kIoAccessDenied;
  }
}

void OpenText(TextFile& f, int flags, const char* how, FileState state, bool mustExist) {
  // Reset and Append need the file to exist, so Append on a missing file is a file-not-found error
  // instead of a creation. Rewrite creates or truncates.
  if (!f.assigned) return SetIo(kIoNotAssigned);
  // An open file is closed first, so Reset on an open record starts again from the beginning.
  if (f.fp) {
    fclose(f.fp);
    f.fp = nullptr;
    f.state = FileState::Closed;
  }
  std::string host;
  if (!HostFor(f.name, state != FileState::Input, host)) return;
  struct stat st;
  // Checking with stat before opening lets a missing file be told apart from a missing folder.
  if (mustExist && stat(host.c_str(), &st) != 0) return SetIo(IoFromErrno(errno, host));
  // A text file is read a line at a time, yet a line may be the whole file:
  // it is bounded as a whole file is.
  const int fd = OpenHostFile(host, flags, kMaxWholeFileBytes);
  if (fd < 0) return SetIo(IoFromRefusal(host));
  f.fp = fdopen(fd, how);
  // The descriptor is closed here because no stream owns it.
  if (!f.fp) {
    close(fd);
    return SetIo(kIoAccessDenied);
  }
  f.state = state;
}

bool ReadyFor(TextFile& f, FileState want) {
  if (!f.fp) {
    SetIo(kIoNotOpen);
    return false;
  }
  if (f.state != want) {
    SetIo(want == FileState::Input ? kIoNotOpenForInput : kIoNotOpenForOutput);
    return false;
  }
  return true;
}

}  // namespace

void Reset(TextFile& f) { OpenText(f, O_RDONLY, "rb", FileState::Input, true); }
void Rewrite(TextFile& f) { OpenText(f, O_WRONLY | O_CREAT | O_TRUNC, "wb", FileState::Output, false); }
void Append(TextFile& f) { OpenText(f, O_WRONLY | O_CREAT | O_APPEND, "ab", FileState::Output, true); }

void CloseFile(TextFile& f) {
  if (!f.fp) return SetIo(kIoNotOpen);
  const bool ok = fclose(f.fp) == 0;
  f.fp = nullptr;
  // A failed close is reported only for output, where buffered text is written at close.
  if (!ok && f.state == FileState::Output) SetIo(kIoWriteError);
  f.state = FileState::Closed;
}

// Returns false only when nothing is left. A line ends at LF, at CR or at CR LF, and the line end
// is not kept: "a\r\nb" reads as "a", then "b". A last line without a line end is still returned.
// A read error in mid-line sets the result but returns the partial line.
bool ReadLn(TextFile& f, std::string& line) {
  line.clear();
  if (!ReadyFor(f, FileState::Input)) return false;
  int c = getc(f.fp);
  if (c == EOF) {
    if (ferror(f.fp)) SetIo(kIoReadError);
    return false;
  }
  while (c != EOF && c != '\n' && c != '\r') {
    line += static_cast<char>(c);
    c = getc(f.fp);
  }
  if (c == '\r') {
    const int n = getc(f.fp);
    if (n != '\n' && n != EOF) ungetc(n, f.fp);
  }
  if (ferror(f.fp)) SetIo(kIoReadError);
  return true;
}

void Write(TextFile& f, std::string_view text) {
  if (!ReadyFor(f, FileState::Output)) return;
  // Empty text writes nothing, but the state is still checked.
  if (!text.empty() && fwrite(text.data(), 1, text.size(), f.fp) != text.size()) SetIo(kIoWriteError);
}

void WriteLn(TextFile& f, std::string_view text) {
  Write(f, text);
  // Lines always end in CR LF, whatever the platform.
  Write(f, "\r\n");
}

bool Eof(TextFile& f) {
  // A record not open for input counts as at its end, and its error is recorded. Otherwise one
  // byte is read and pushed back.
  if (!ReadyFor(f, FileState::Input)) return true;
  const int c = getc(f.fp);
  if (c == EOF) return true;
  ungetc(c, f.fp);
  return false;
}

// ---------------------------------------------------------------- binary files

BinaryFile::~BinaryFile() {
  if (fd >= 0) close(fd);
}

void AssignFile(BinaryFile& f, std::string_view name) {
  // Closes any open descriptor and resets the record, like the text-file version.
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
  f.state = FileState::Closed;
  f.name = std::string(name);
  f.assigned = true;
}

namespace {

void OpenBinary(BinaryFile& f, int flags, FileState state, int recSize) {
  if (!f.assigned) return SetIo(kIoNotAssigned);
  if (f.fd >= 0) {
    close(f.fd);
    f.fd = -1;
    f.state = FileState::Closed;
  }
  // A record size of zero or less is refused before the file is touched.
  if (recSize <= 0) return SetIo(kIoAccessDenied);
  std::string host;
  // Access is judged from the flags, so Reset with FileMode 0 can open a read-only file.
  if (!HostFor(f.name, (flags & O_ACCMODE) != O_RDONLY, host)) return;
  // Records are read a block at a time: no bound on the file's size.
  f.fd = OpenHostFile(host, flags, kNoSizeBound);
  if (f.fd < 0) return SetIo(IoFromRefusal(host));
  f.recSize = recSize;
  f.state = state;
}

bool Open(BinaryFile& f) {
  // Every binary operation starts here, so using a closed record records not-open.
  if (f.fd < 0) SetIo(kIoNotOpen);
  return f.fd >= 0;
}

}  // namespace

void Reset(BinaryFile& f, int recSize) {
  const int mode = FileMode;
  const int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
  const FileState s = mode == 0 ? FileState::Input : mode == 1 ? FileState::Output : FileState::InOut;
  OpenBinary(f, flags, s, recSize);
}

void Rewrite(BinaryFile& f, int recSize) {
  // Always opens read-write, creating or truncating the file, whatever FileMode says.
  OpenBinary(f, O_RDWR | O_CREAT | O_TRUNC, FileState::InOut, recSize);
}

void CloseFile(BinaryFile& f) {
  if (!Open(f)) return;
  close(f.fd);
  f.fd = -1;
  f.state = FileState::Closed;
}

void BlockRead(BinaryFile& f, void* buf, int count, int* result) {
  if (result) *result = 0;
  if (!Open(f)) return;
  if (f.state == FileState::Output) return SetIo(kIoNotOpenForInput);
  // A non-positive count reads nothing and is not an error.
  if (count <= 0) return;
  const size_t want = static_cast<size_t>(count) * static_cast<size_t>(f.recSize);
  size_t got = 0;
  auto* p = static_cast<char*>(buf);
  // Short reads and EINTR are retried until want bytes arrive or the file ends.
  while (got < want) {
    const ssize_t n = read(f.fd, p + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SetIo(kIoReadError);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // Only whole records count: with recSize 10, count 3 and 25 bytes left, *result is 2, yet 25
  // bytes were read. Without result, any shortfall is a read error.
  if (result) *result = static_cast<int>(got / static_cast<size_t>(f.recSize));
  else if (got < want) SetIo(kIoReadError);
}

void BlockWrite(BinaryFile& f, const void* buf, int count, int* result) {
  if (result) *result = 0;
  if (!Open(f)) return;
  if (f.state == FileState::Input) return SetIo(kIoNotOpenForOutput);
  if (count <= 0) return;
  const size_t want = static_cast<size_t>(count) * static_cast<size_t>(f.recSize);
  size_t done = 0;
  auto* p = static_cast<const char*>(buf);
  while (done < want) {
    const ssize_t n = write(f.fd, p + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    // A failure other than EINTR, or a write of 0 bytes, ends the loop; the shortfall shows in the
    // count.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (result) *result = static_cast<int>(done / static_cast<size_t>(f.recSize));
  else if (done < want) SetIo(kIoWriteError);
}

void Seek(BinaryFile& f, int64_t record) {
  if (!Open(f)) return;
  // Positions are in bytes, record * recSize. A negative record is a read error.
  if (record < 0 || lseek(f.fd, record * f.recSize, SEEK_SET) < 0) SetIo(kIoReadError);
}

int64_t FilePos(BinaryFile& f) {
  if (!Open(f)) return 0;
  const off_t p = lseek(f.fd, 0, SEEK_CUR);
  // Whole records before the position, rounded down; a failed lseek gives 0.
  return p < 0 ? 0 : p / f.recSize;
}

int64_t FileSize(BinaryFile& f) {
  if (!Open(f)) return 0;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return 0;
  // A partial trailing record is not counted: 25 bytes at recSize 10 give 2.
  return st.st_size / f.recSize;
}

bool Eof(BinaryFile& f) {
  if (!Open(f)) return true;
  // Compares whole records, so with 25 bytes at recSize 10, the position at byte 20 is already the
  // end, even though 5 bytes remain.
  return FilePos(f) >= FileSize(f);
}

void Truncate(BinaryFile& f) {
  if (!Open(f)) return;
  const off_t p = lseek(f.fd, 0, SEEK_CUR);
  // Cuts the file at the current byte position.
  if (p < 0 || ftruncate(f.fd, p) != 0) SetIo(kIoWriteError);
}
