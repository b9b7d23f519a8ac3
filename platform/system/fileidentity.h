// What a name leads to on the disk, rather than how it is written: two
// names of one folder may differ in letters, separators, "." and "..", or
// reach it through a link.
#pragma once
#include <string>
#include <string_view>

// Whether two system names lead to one file or folder: the same device and
// inode once every link is followed. Two names of which neither exists yet
// are one when they would be made in the same place (their nearest existing
// folder the same, the rest alike without regard to case). False when one
// exists and the other does not, or when either is empty.
bool SameDiskEntry(std::string_view a, std::string_view b);

// The host path a system name leads to with every link followed and "."
// and ".." folded on the disk; for a name that does not exist (yet), the
// real path of its nearest existing folder followed by the rest as written.
// "" for an empty name or one that cannot be resolved.
std::string RealHostPath(std::string_view name);

// Whether the name is a symbolic link that leads nowhere (now).
bool IsDanglingLink(std::string_view name);

// Removes a file the system made or may replace: a regular file, or a link
// to one (or to nothing), the link itself. A folder, a pipe, a device or a
// socket is never removed: false, with ERROR_BAD_FILE_TYPE (ERROR_FILE_NOT_FOUND
// when there is no such name).
bool DeleteRegularFile(std::string_view name);
// The same, named by its host path.
bool DeleteRegularHostFile(const std::string& hostPath);
