#include "scriptlib/folder_builtins.h"

#include "runtime/screenapi_folders.h"

namespace {

void NextFocusB(BuiltinCall&) { NextFocus(); }

const FigureBuiltinBody kBodies[] = {
    {"NEXTFOCUS", NextFocusB},
};

}  // namespace

std::span<const FigureBuiltinBody> FolderBuiltinBodies() { return kBodies; }
