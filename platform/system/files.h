// Files and names. The system's paths are Windows-1252 texts in Windows form:
// "\" and "/" both separate, the one drive "C:" stands for "/", and existing
// names are found without regard to letter case (a name that does not exist
// yet keeps the case it was given). Host paths are UTF-8.
//
// Read-only is the file's mode without the owner's write bit, as the
// attribute faReadOnly reports it; like Windows, such a file is neither
// deleted, replaced nor opened for writing, whoever runs the program.
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/winerror.h"
#include "platform/system/wintypes.h"

// ---- names

// The host path for a system path: separators, drive, case of every existing
// component. False (and no path) for a drive other than C: or an empty name.
bool ResolvePath(std::string_view name, std::string& hostPath);
// ResolvePath, or "" when it fails.
std::string HostPath(std::string_view name);
// The same for a path in UTF-16, such as a list shows a folder's own
// letters: a part that the code page cannot hold is found under those
// letters only, never through the "?"s of its 1252 form, which would find
// any other such name.
bool ResolveWidePath(std::u16string_view name, std::string& hostPath);
// A host path in the system's form: "/a/b" -> "C:\a\b"; relative paths keep
// their form with "\" separators.
std::string SystemPath(std::string_view hostPath);
// The same in UTF-16, every letter kept.
std::u16string SystemPathWide(std::string_view hostPath);
// A system path as the host's user writes it, for messages: "C:\a\b" ->
// "/a/b", relative paths with "/"; still a 1252 text (AnsiToTerminal).
std::string ShownPath(std::string_view name);

// True for a plain name that can be put inside a folder: not empty, not "."
// or "..", no separator, no drive colon, no control character.
bool IsPlainFileName(std::string_view name);
// folder + "\" + name when name is plain; false otherwise (out unchanged).
bool JoinPlainName(std::string_view folder, std::string_view name, std::string& out);

// Windows wildcard match, letter case ignored: "*" and "?"; "*.*" matches every
// name, "*." names without a dot, "data.*" also "data".
bool MatchesMask(std::string_view name, std::string_view mask);

// Name parts; "\", "/" and the drive ":" delimit.
std::string ExtractFileName(std::string_view path);
std::string ExtractFilePath(std::string_view path);  // with the trailing delimiter
std::string ExtractFileDir(std::string_view path);   // without it, except "C:\"
std::string ExtractFileExt(std::string_view path);   // ".ext" of the name part, or ""
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// The full system form of a name relative to the current folder, "." and
// ".." folded.
std::string ExpandFileName(std::string_view name);

// The program file and its folder, in the system's form ("C:\opt\kov\dpconf",
// "C:\opt\kov\").
std::string ProgramFileName();
std::string ProgramFolder();
std::string GetCurrentDir();
std::u16string GetCurrentDirWide();
bool SetCurrentDir(std::string_view dir);

// ---- attributes and searches

inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faNormal = 0x80;
inline constexpr int faAnyFile = 0x3F;

// Attributes of an existing name, -1 when there is none. Plain files carry
// faArchive; names starting with "." faHidden; devices, pipes and sockets faSysFile.
int FileGetAttr(std::string_view name);
// Only faReadOnly changes anything (the owner's write bit).
bool FileSetAttr(std::string_view name, int attr);

struct TSearchRec {
  int Time = 0;          // DOS date and time of the last change
  int64_t Size = 0;
  int Attr = 0;
  std::string Name;      // without its folder
  int ExcludeAttr = 0;
  TDateTime TimeStamp = 0;
  // The search's own state.
  std::vector<std::string> pending;
  std::string folder;
  bool open = false;
};

// Lists the entries of a folder that match the last component's mask, in
// name order ("." and ".." first, as Windows lists them). Plain files always;
// hidden, system and folder entries only when attr asks for them.
// 0 on success, else ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_NO_MORE_FILES.
int FindFirst(std::string_view path, int attr, TSearchRec& f);
int FindNext(TSearchRec& f);
void FindClose(TSearchRec& f);
// The folders that FindFirst (path, faDirectory) finds with the folder
// attribute, without "." and "..": their names, in no order. Only links and
// entries of unknown type are looked at one by one, so a folder of many
// folders costs no file-system call per entry.
std::vector<std::string> FindFolders(std::string_view path);
// The folders of a folder named in UTF-16 (ResolveWidePath), as FindFolders
// finds them, each under its own letters.
std::vector<std::u16string> FindFoldersWide(std::u16string_view folder);

// ---- whole files and folders (Win32 style: false with GetLastError set)

bool FileExists(std::string_view name);       // a name that is not a folder
bool DirectoryExists(std::string_view name);
bool DirectoryExists(std::u16string_view name);  // named as ResolveWidePath takes it
// Replaces an existing target unless failIfExists; the copy is written to a
// temporary file and renamed, so a failed copy leaves the old target. The
// source opens through the door for reads, the target passes the door for
// writes.
bool CopyFile(std::string_view source, std::string_view target, bool failIfExists);
// The same, named by host paths.
bool CopyHostFile(const std::string& hostSource, const std::string& hostTarget, bool failIfExists);
// Moves a file or folder; fails when the target exists, and for a pipe or a
// device (ERROR_BAD_FILE_TYPE), which keeps its name.
bool MoveFile(std::string_view source, std::string_view target);
inline bool RenameFile(std::string_view s, std::string_view t) { return MoveFile(s, t); }
// A file or a link (the link goes); never a folder, a read-only file, a pipe
// or a device.
bool DeleteFile(std::string_view name);
bool CreateDir(std::string_view dir);
bool ForceDirectories(std::string_view dir);
bool RemoveDir(std::string_view dir);

// ---- the one door for named files

// Every file a program opens by name, to read it or to write in it, is
// opened here (a check of the suite keeps it so). Only a regular file, or a
// link to one, is opened: a pipe's opening waits for a writer, a device's
// reading may never end (/dev/zero), and a terminal could become the
// program's own. The open itself never waits, should the name become a
// pipe meanwhile. Opened for reading alone, a file larger than maxBytes,
// the bound of its kind, is refused too. With O_CREAT in flags a name that
// does not exist yet is made (mode 0666 less the umask).
// The descriptor comes back close-on-exec and blocking; -1 when refused,
// with GetLastError: ERROR_BAD_FILE_TYPE (a pipe, a device, a socket),
// ERROR_ACCESS_DENIED (a folder, no permission, a loop of links),
// ERROR_FILE_TOO_LARGE, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND.
inline constexpr uint64_t kMaxWholeFileBytes = 256u << 20;
inline constexpr uint64_t kNoSizeBound = ~uint64_t{0};
int OpenHostFile(const std::string& hostPath, int flags, uint64_t maxBytes = kMaxWholeFileBytes);
// The same, for a system name.
int OpenNamedFile(std::string_view name, int flags, uint64_t maxBytes = kMaxWholeFileBytes);
// For a name handed to a library that opens it itself (the dynamic loader):
// true when the door would open it for reading; else false with GetLastError.
bool IsRegularHostFile(const std::string& hostPath, uint64_t maxBytes = kMaxWholeFileBytes);

// Reads a whole file through the door: only a regular file of at most
// maxBytes. Anything else is refused (false, data empty, GetLastError as
// above).
bool LoadFileBytes(std::string_view name, std::string& data, uint64_t maxBytes = kMaxWholeFileBytes);
bool LoadFileBytes(std::string_view name, std::vector<uint8_t>& data, uint64_t maxBytes = kMaxWholeFileBytes);
// The same, named by its host path.
bool LoadHostFileBytes(const std::string& hostPath, std::string& data, uint64_t maxBytes);
bool LoadHostFileBytes(const std::string& hostPath, std::vector<uint8_t>& data, uint64_t maxBytes);
// What a refused read met, from the error code it left, for a message that
// names the file first: "is not a regular file", "is larger than 64 MB, the
// most that is read"...
std::string WholeFileError(DWORD code, uint64_t maxBytes);
// "64 MB", "3 KB", "100 bytes".
std::string ByteCountText(uint64_t bytes);
// The door for writes: the file that writing hostPath replaces or makes,
// in target. The links at the name's end are followed (the file they lead
// to is the one replaced, and they stay); what is there must be a regular
// file that is not read-only, or nothing yet. Otherwise false, with
// GetLastError: ERROR_BAD_FILE_TYPE (a pipe, a device, a socket, what a
// link leads to included), ERROR_ACCESS_DENIED (a folder, a name ending in
// a separator, a loop of links, a read-only file, a folder that may not be
// searched), ERROR_PATH_NOT_FOUND (no such folder). mode, when given, gets
// the mode the file is written with: the old file's, or 0666 less the
// umask for a new one.
bool WriteTargetOf(const std::string& hostPath, std::string& target, unsigned* mode = nullptr);
// Removes a file the system wrote: a regular file, or a link to one or to
// nothing (the link goes, what it leads to stays). A pipe, a device or a
// folder under the name or behind a link, or a loop of links, is no file of
// ours and stays (false, ERROR_BAD_FILE_TYPE or ERROR_ACCESS_DENIED); a name
// that is not there is no error.
bool RemoveHostFile(const std::string& hostPath);
// What a refused or failed write met, from the error code it left, for a
// message that names the file first: "it is not a regular file", "no such
// folder", "the disk is full", "the file-size limit was reached"...
std::string WriteFailureText(DWORD code);
// Saves a whole file safely: a temporary file in the same folder, flushed to
// disk, then renamed over the old one, which stays intact until then. Keeps
// the old file's mode; the target passes the door for writes first.
bool SaveFileAtomic(std::string_view name, std::string_view data);
// The same, named by its host path; a file made new gets newFileMode when
// one is given (else 0666 less the umask).
bool SaveHostFileAtomic(const std::string& hostPath, std::string_view data, int newFileMode = -1);
// Saves a whole new file the same way under a name nothing holds yet: false
// with ERROR_FILE_EXISTS when the name is taken (by a file, a link, or
// anything else), which stays as it is.
bool SaveHostFileNew(const std::string& hostPath, std::string_view data);
// The file a host path names once the symbolic links at its end are followed
// (relative links from the link's folder), also when the last one leads to
// nothing yet: a file saved by rename goes there, and the links stay as an
// editor keeps them. The path itself when it is no link, or the links loop.
std::string LinkedFile(const std::string& hostPath);

// ---- Pascal file records with an I/O result

// I/O result codes.
inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoPathNotFound = 3;
inline constexpr int kIoAccessDenied = 5;
inline constexpr int kIoReadError = 100;
inline constexpr int kIoWriteError = 101;
inline constexpr int kIoNotAssigned = 102;
inline constexpr int kIoNotOpen = 103;
inline constexpr int kIoNotOpenForInput = 104;
inline constexpr int kIoNotOpenForOutput = 105;

// The pending I/O error of this thread; reading it clears it.
int IOResult();
// Raises EInOutError when an I/O error is pending (and clears it), for callers
// that let errors propagate.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(int code, const std::string& msg) : std::runtime_error(msg), ErrorCode(code) {}
  int ErrorCode;
};
void InOutCheck();

// Open mode for Reset of binary files: 0 read, 1 write, 2 read and write.
extern thread_local int FileMode;

enum class FileState { Closed, Input, Output, InOut };

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
  std::string name;
  FileState state = FileState::Closed;
  FILE* fp = nullptr;
  bool assigned = false;
};

void AssignFile(TextFile& f, std::string_view name);
void Reset(TextFile& f);    // open for reading
void Rewrite(TextFile& f);  // create or empty, open for writing
void Append(TextFile& f);   // open for writing at the end
void CloseFile(TextFile& f);
// Reads one line (CR LF, LF or CR ends it); false at the end of the file.
bool ReadLn(TextFile& f, std::string& line);
void Write(TextFile& f, std::string_view text);
void WriteLn(TextFile& f, std::string_view text = {});  // ends the line with CR LF
bool Eof(TextFile& f);

struct BinaryFile {
  BinaryFile() = default;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;
  ~BinaryFile();
  std::string name;
  FileState state = FileState::Closed;
  int fd = -1;
  int recSize = 128;
  bool assigned = false;
};

void AssignFile(BinaryFile& f, std::string_view name);
// Opens an existing file in FileMode.
void Reset(BinaryFile& f, int recSize = 128);
// Creates or empties the file, open for reading and writing.
void Rewrite(BinaryFile& f, int recSize = 128);
void CloseFile(BinaryFile& f);
// Transfers count records. Without a result pointer a short transfer is an
// I/O error; with it, *result holds the records moved.
void BlockRead(BinaryFile& f, void* buf, int count, int* result = nullptr);
void BlockWrite(BinaryFile& f, const void* buf, int count, int* result = nullptr);
void Seek(BinaryFile& f, int64_t record);
int64_t FilePos(BinaryFile& f);
int64_t FileSize(BinaryFile& f);
bool Eof(BinaryFile& f);
void Truncate(BinaryFile& f);
