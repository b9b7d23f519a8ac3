// File and name helpers behind the file built-ins, the compiler and loader,
// and the configurator's screens. Paths are Windows-1252 texts in Windows form.
// Failures of the opening helpers show the platform's simple message dialog.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/files.h"

// Folders.
bool ForceFolder(std::string_view path);  // raises EInOutError for an empty path
bool RemoveFolder(std::string_view path);
bool FolderExists(std::string_view path);

// Plain files (no hidden, system or folder entries) matching a pattern,
// without their folder, in search order.
void ListMatchingFiles(std::vector<std::string>& list, std::string_view pattern);

// One file; "name.*" to "other.*" each match under the new base name; "*.*"
// to "*.*" the whole folder, its sub-folders made in the target as needed.
// False when any file could not be copied, or the folder copied is not there.
bool CopyFiles(std::string_view source, std::string_view target);
// False for every failure, and then the target is as it was: a source that
// cannot be read makes no target, and a target that takes less than the
// whole source (a full disk) is put back. Both names pass the doors.
bool AppendFileTo(std::string_view source, std::string_view target);
bool DeleteFiles(std::string_view pattern);
// One plain file, or with "name.*" each match under the new base name, in
// the source's folder; never a folder, a pipe or a device.
bool RenameFiles(std::string_view source, std::string_view target);

void OpenTextFile(TextFile& f, std::string_view name);
void AppendTextFile(TextFile& f, std::string_view name);
int CloseTextFile(TextFile& f);
void OpenBinaryFile(BinaryFile& f, std::string_view name);
int CloseBinaryFile(BinaryFile& f);

// Names and strings.
std::string GetFileDir(std::string_view fileName);
std::string ExtractFileBaseName(std::string_view fileName);
std::string GetFileExt(std::string_view fileName);
std::string TrimBlanks(std::string_view text);
bool AssignIfChanged(std::string_view value, std::string& target);
// The whole text as a real number with "." as separator, else 0.
double StrToFloatOrZero(std::string_view text);
// True when the whole text reads as a real number with "." as separator.
bool TryStrToFloatDot(std::string_view text, double& value);
