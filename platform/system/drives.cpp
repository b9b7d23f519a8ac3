/*
 * Answers GetDriveType through the query SetDriveTypeQuery installed or, while none is, through a
 * rule that gives only drive C a root.
 */
#include "platform/system/drives.h"

namespace {

UINT SystemDriveType(std::string_view root) {
  // Accepts "c:", "c:\" and "c:/"; "c:\x" is too long to be a root.
  const bool rootForm = (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
                        root[1] == ':';
  if (!rootForm) return DRIVE_NO_ROOT_DIR;
  return root[0] == 'c' || root[0] == 'C' ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

DriveTypeQuery g_query = nullptr;

}  // namespace

UINT GetDriveType(std::string_view root) { return g_query ? g_query(root) : SystemDriveType(root); }

DriveTypeQuery SetDriveTypeQuery(DriveTypeQuery query) {
  DriveTypeQuery old = g_query;
  g_query = query;
  return old;
}
