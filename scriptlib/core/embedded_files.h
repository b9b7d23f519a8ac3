// Files carried in the trailer of a compiled unit, written out on request.
// A stored name is cut after its first blank ("TAG name" gives "name") and
// must then be a plain file name: a name with a separator, a drive, "." or
// ".." is refused, and the whole extraction with it, before anything is
// written. A file written replaces the old one whole.
#pragma once
#include <string>
#include <vector>

#include "runtime/stores/qpuformat.h"

// True when Name + ".QPU" is found in one of the folders (in order) and its
// embedded-files flag is set.
bool QpuHasEmbeddedFiles(const std::string& name, const std::vector<std::string>& folders);

// Writes the files of a unit's trailer into targetFolder. A unit without the
// flag writes nothing and succeeds. False with a text when the trailer is
// malformed, a name is refused or a file cannot be written; the names of the
// files written go to `written`.
bool ExtractEmbeddedFiles(const QpuUnit& unit, const std::string& targetFolder, std::string& error,
                          std::vector<std::string>* written = nullptr);
// The same for a unit file.
bool ExtractEmbeddedFiles(const std::string& unitFile, const std::string& targetFolder,
                          std::string& error, std::vector<std::string>* written = nullptr);
