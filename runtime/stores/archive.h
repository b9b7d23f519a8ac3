// Files merged into the program file. A merge step appends compressed files
// to the program and writes their start offset over the marker's last four
// bytes; every loader of data files looks here first, then on disk.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/streams.h"

// The offset of the appended entries of a program file, 0 when nothing is
// appended (marker still "XXXX", no marker, offset outside the file).
int32_t FindMergeOffset(std::string_view file);

// Start-up: remembers the program file (the running program when empty) and
// searches it once.
void InitMergedArchive(std::string_view programFile = {});
const std::string& MergedProgramFile();
int32_t MergedOffset();

// The named file (folders dropped, letter case ignored) inflated from the
// archive, else the disk file under the name as given, opened through the
// files' door (a regular file of at most maxBytes), else nullptr.
std::unique_ptr<TStream> OpenMergedFile(std::string_view name, uint64_t maxBytes = kMaxWholeFileBytes);
// The named file's bytes, from the archive or the disk as OpenMergedFile
// finds it, the disk's only from a regular file (LoadFileBytes); either
// refused past maxBytes. False with GetLastError: ERROR_FILE_NOT_FOUND when
// neither holds it.
bool LoadMergedFile(std::string_view name, std::string& data, uint64_t maxBytes);
// True when the archive holds an entry of that name. Does not run the start-up search.
bool MergedFileExists(std::string_view name);
// Copies the named file, from the archive or the disk, to the destination.
bool ExtractMergedFile(std::string_view name, std::string_view destination);

// The last problem met while walking the archive ("" when none).
std::string MergedArchiveLastError();

// The marker's search key as stored in the program ("KMX_SIZE"), built at run
// time so the program file holds the text only once.
std::string MergeMarkerKey();
