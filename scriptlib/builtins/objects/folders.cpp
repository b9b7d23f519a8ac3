/*
 * Registers the single routine NEXTFOCUS, which ignores its arguments and calls NextFocus.
 */
#include "scriptlib/builtins/objects/folders.h"

#include "runtime/api/screenapifolders.h"

namespace {

void NextFocusB(BuiltinCall&) { NextFocus(); }

const FigureBuiltinBody kBodies[] = {
    {"NEXTFOCUS", NextFocusB},
};

}  // namespace

std::span<const FigureBuiltinBody> FolderBuiltinBodies() { return kBodies; }
