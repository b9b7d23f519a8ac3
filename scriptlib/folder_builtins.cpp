/*
 * Binds the NEXTFOCUS built-in name to a body that calls NextFocus with no arguments.
 */
#include "scriptlib/folder_builtins.h"

#include "runtime/api/screenapi_folders.h"

namespace {

void NextFocusB(BuiltinCall&) { NextFocus(); }

const FigureBuiltinBody kBodies[] = {
    {"NEXTFOCUS", NextFocusB},
};

}  // namespace

std::span<const FigureBuiltinBody> FolderBuiltinBodies() { return kBodies; }
