// File-system helpers of the configuration file: names from the system's
// 8-bit texts, lookup without regard to case, and a save that never loses
// the previous file. Small on purpose: the platform layer's file and
// encoding services are meant to take their place.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kov::dpfile {

// Windows-1252 text to UTF-8 (the undefined bytes map to the C1 controls).
std::string AnsiToUtf8(std::string_view s);

// A folder or file text as the system writes it ("C:\Projets\Demo", or a
// plain POSIX path) as a path of this machine: UTF-8, "/" separators, the
// single drive "C:" standing for the root.
std::string NativePath(std::string_view ansiPath);

// The path of the entry of `folder` whose name equals `name` without regard
// to ASCII letter case (an exact match wins); nothing when there is none.
std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name);

enum class WriteFailure { None, Open, Write };

// Writes `data` to a new file beside `path` and renames it over `path` only
// once every byte is on disk. On failure the old file is untouched, the new
// one is removed, and `cause` says why.
WriteFailure WriteFileReplacing(const std::string& path, const void* data, size_t size,
                                std::string& cause);

// Reads a regular file of at most `limit` bytes. A longer file reads
// `limit` + 1 bytes, so the caller sees that it is too long without the
// whole of it being read. False with `cause` when it cannot be read.
bool ReadFileBounded(const std::string& path, size_t limit, std::string& out, std::string& cause);

}  // namespace kov::dpfile
