/*
 * Checks whether a unit file carries embedded files, and writes those files out. The file-name
 * overload reads the whole unit and passes it to the unit overload. That overload parses the
 * trailer, checks every name, and only then saves each file.
 */
#include "scriptlib/core/embedded_files.h"

#include <cstring>

#include "platform/system/files.h"

bool QpuHasEmbeddedFiles(const std::string& name, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    // An empty folder entry looks the name up as given, with no folder prefix.
    std::string path = folder.empty() ? name + ".QPU" : folder + "\\" + name + ".QPU";
    if (!FileExists(path)) continue;
    QpuUnit unit;
    QpuReadResult r = ReadQpuFile(HostPath(path), unit, QpuReadStage::Variables);
    // Only the first folder that holds the file is read, and only up to its variables stage. A bad
    // magic or a clear flag there gives false without trying later folders.
    return r.status != QpuReadStatus::BadMagic && unit.embeddedFlag != 0;
  }
  return false;
}

bool ExtractEmbeddedFiles(const QpuUnit& unit, const std::string& targetFolder, std::string& error,
                          std::vector<std::string>* written) {
  error.clear();
  if (!unit.embeddedFlag) return true;
  QpuEmbeddedFiles files;
  if (!ParseQpuEmbeddedFiles(unit.trailer, files, error)) return false;
  // Every name is checked before the first file is written.
  std::vector<std::string> paths;
  for (const QpuEmbeddedFile& f : files.files) {
    std::string name = f.FileName();
    std::string path;
    if (!JoinPlainName(targetFolder.empty() ? "." : targetFolder, name, path)) {
      error = "Embedded file name refused: " + name;
      return false;
    }
    paths.push_back(path);
  }
  // Files are saved in trailer order, so index i matches paths[i]. A failed save stops the loop,
  // and the files saved before it stay written and listed in written.
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::vector<uint8_t>& c = files.files[i].contents;
    std::string_view bytes(reinterpret_cast<const char*>(c.data()), c.size());
    if (!SaveFileAtomic(paths[i], bytes)) {
      error = "Error OpenFile " + paths[i];
      return false;
    }
    if (written) written->push_back(paths[i]);
  }
  return true;
}

bool ExtractEmbeddedFiles(const std::string& unitFile, const std::string& targetFolder,
                          std::string& error, std::vector<std::string>* written) {
  QpuUnit unit;
  QpuReadResult r = ReadQpuFile(HostPath(unitFile), unit);
  if (!r.ok()) {
    error = unitFile + " " + r.error;
    return false;
  }
  return ExtractEmbeddedFiles(unit, targetFolder, error, written);
}
