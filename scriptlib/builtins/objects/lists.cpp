/*
 * Provides the bodies for the script routines on trees (Sout), check lists and list views, and on
 * the image lists of trees, list views and page controls. Each body narrows the current figure's
 * object with dynamic_cast; when the class does not match, it does nothing or answers an empty
 * string, 0, -1 or false. The X-prefixed routines serve several classes and try them in a fixed
 * order. Images come from bitmap files found in the merged archive or on disk, and the bottom-left
 * pixel is taken as the mask colour.
 */
#include "scriptlib/builtins/objects/lists.h"

#include <exception>
#include <memory>
#include <string>

#include "objects/lists/checklist.h"
#include "objects/lists/listview.h"
#include "objects/lists/sout.h"
#include "objects/pages/pagecontrol.h"
#include "platform/system/files.h"
#include "platform/controls/imagelist.h"
#include "runtime/stores/archive.h"
#include "runtime/api/figureapi.h"

namespace {

// Every routine acts on an object of its class only.
template <class T>
T* ObjectAs() {
  return dynamic_cast<T*>(FigGetObject().object);
}

// Copies an argument into an owned string for the object methods that take std::string.
std::string Text(const BuiltinCall& call, int i) { return std::string(call.Str(i)); }

// ---- trees ------------------------------------------------------------------------

void TreeGetCountB(BuiltinCall& call) {
  // Reads 0 when the object is not a tree.
  Sout* t = ObjectAs<Sout>();
  call.ReturnInt(t ? t->GetCount() : 0);
}
void TreeGetItemB(BuiltinCall& call) {
  Sout* t = ObjectAs<Sout>();
  call.ReturnString(t ? t->GetItemText(call.Int(0)) : std::string());
}
void TreeSetItemB(BuiltinCall& call) {
  if (Sout* t = ObjectAs<Sout>()) t->SetItemText(call.Int(0), Text(call, 1));
}
void TreeGetSelectedItemB(BuiltinCall& call) {
  Sout* t = ObjectAs<Sout>();
  // Reads -1 when the object is not a tree; otherwise GetSelectedIndex's answer is passed on as
  // is.
  call.ReturnInt(t ? t->GetSelectedIndex() : -1);
}
void TreeSetSelectedItemB(BuiltinCall& call) {
  if (Sout* t = ObjectAs<Sout>()) t->SelectItem(call.Int(0));
}
void TreeAddB(BuiltinCall& call) {
  if (Sout* t = ObjectAs<Sout>()) t->AddItem(call.Int(0), Text(call, 1));
}
void TreeAddChildB(BuiltinCall& call) {
  if (Sout* t = ObjectAs<Sout>()) t->AddChildItem(call.Int(0), Text(call, 1));
}
void TreeInsertAddB(BuiltinCall& call) {
  if (Sout* t = ObjectAs<Sout>()) t->InsertItem(call.Int(0), Text(call, 1));
}
void TreeDeleteB(BuiltinCall& call) {
  if (Sout* t = ObjectAs<Sout>()) t->DeleteItem(call.Int(0));
}
void TreeIsParentB(BuiltinCall& call) {
  Sout* t = ObjectAs<Sout>();
  // Answers 1 or 0 as an integer rather than a boolean.
  call.ReturnInt(t && t->HasChildren(call.Int(0)) ? 1 : 0);
}
void TreeGetFullPathB(BuiltinCall& call) {
  // Only the first character of argument 1 is the separator, so "::" gives ':'; an empty string
  // means a backslash.
  const std::string_view sep = call.Str(1);
  Sout* t = ObjectAs<Sout>();
  call.ReturnString(t ? t->GetFullPath(call.Int(0), sep.empty() ? '\\' : sep[0]) : std::string());
}
void TreeFullCollapseB(BuiltinCall&) {
  if (Sout* t = ObjectAs<Sout>()) t->FullCollapse();
}
void TreeLoadFromFileB(BuiltinCall& call) {
  Sout* t = ObjectAs<Sout>();
  // False when the object is not a tree or loading fails.
  call.ReturnBool(t && t->LoadFromFile(Text(call, 0)));
}
void TreeSaveToFileB(BuiltinCall& call) {
  if (Sout* t = ObjectAs<Sout>()) t->SaveToFile(Text(call, 0));
}
void TreeSetImageSizeB(BuiltinCall& call) {
  if (Sout* t = ObjectAs<Sout>()) t->SetImageSize(call.Int(0), call.Int(1));
}

// ---- images -----------------------------------------------------------------------

TImageList* TreeImages(const Sout& t) { return t.View() ? t.View()->Images() : nullptr; }

// The list view's image list of its style: icons the large one, list the
// small one; none in the other styles.
TImageList* ViewImages(const ListView& v) {
  const TListView* view = v.View();
  // A list view without a view has no images.
  if (!view) return nullptr;
  if (view->ViewStyle() == vsIcon) return view->LargeImages();
  if (view->ViewStyle() == vsList) return view->SmallImages();
  return nullptr;
}

// -1 takes the image away; any other number must name an image of the list.
bool ImageInRange(const TImageList* images, int32_t image) {
  // For a list of 3 images, -1, 0, 1 and 2 pass and 3 fails; with no list, every value fails.
  return images && image >= -1 && image < images->Count();
}

void TreeSetSelectedImageB(BuiltinCall& call) {
  Sout* t = ObjectAs<Sout>();
  // Argument 0 is the item and argument 1 the image; an image out of range leaves the item
  // untouched.
  if (t && ImageInRange(TreeImages(*t), call.Int(1))) t->SetSelectedImage(call.Int(0), call.Int(1));
}

void XSetImageB(BuiltinCall& call) {
  const int32_t n = call.Int(0), image = call.Int(1);
  // A tree is tried before a list view, and each checks the image against its own list.
  if (Sout* t = ObjectAs<Sout>()) {
    if (ImageInRange(TreeImages(*t), image)) t->SetItemImage(n, image);
  } else if (ListView* v = ObjectAs<ListView>()) {
    if (ImageInRange(ViewImages(*v), image)) v->SetItemImage(n, image);
  }
}

// The base name of the image (no folder, nothing from its first dot) with
// ".Bmp", from the archive when it holds it, else from the disk.
std::unique_ptr<TBitmap> LoadImageBitmap(std::string_view imageName) {
  // The folder part ends at the last backslash, slash or colon. For example, C:\img\pump.on.png
  // gives the base pump and the file pump.Bmp.
  const size_t folderEnd = imageName.find_last_of("\\/:");
  std::string_view base = folderEnd == std::string_view::npos ? imageName : imageName.substr(folderEnd + 1);
  base = base.substr(0, base.find('.'));
  const std::string file = std::string(base) + ".Bmp";
  // The file must exist in the archive or on disk before it is opened.
  if (!MergedFileExists(file) && !FileExists(file)) return nullptr;
  // A bitmap of an image list is small: 64 MB is far beyond any.
  std::unique_ptr<TStream> s = OpenMergedFile(file, uint64_t{64} << 20);
  if (!s) return nullptr;
  // Rewinds the stream before reading it whole into memory.
  s->SetPosition(0);
  const std::string bytes = s->ReadRest();
  auto bitmap = std::make_unique<TBitmap>();
  // A decoding exception and an empty bitmap both give nullptr, so callers see one failure value.
  try {
    bitmap->LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } catch (const std::exception&) {
    return nullptr;
  }
  if (bitmap->Empty()) return nullptr;
  return bitmap;
}

void XAddImageB(BuiltinCall& call) {
  auto* pages = ObjectAs<PageControl>();
  auto* tree = ObjectAs<Sout>();
  auto* view = ObjectAs<ListView>();
  // With none of the three classes, no file is loaded at all.
  if (!pages && !tree && !view) return call.ReturnBool(false);
  std::unique_ptr<TBitmap> bitmap = LoadImageBitmap(call.Str(0));
  if (!bitmap) return call.ReturnBool(false);
  // The mask colour is the pixel at x 0, y Height-1, the bottom-left corner.
  const TColor mask = bitmap->Canvas().GetPixel(0, bitmap->Height() - 1);
  // A page control is preferred to a tree, and a tree to a list view.
  if (pages) return call.ReturnBool(pages->AddTabImage(*bitmap, mask));
  if (tree) return call.ReturnBool(tree->AddImage(*bitmap, mask));
  call.ReturnBool(view->AddImage(*bitmap, mask));
}

// Only a list the handle table still holds is handed out.
int32_t HandleOf(const TImageList* images) {
  if (!images || ImageListFromHandle(images->Handle()) != images) return 0;
  // The handle is narrowed to 32 bits for the script.
  return static_cast<int32_t>(images->Handle());
}

void XGetHImageListB(BuiltinCall& call) {
  const TImageList* images = nullptr;
  // Tries a page control, then a tree, then a list view; a page control without pages, or any
  // other object, reads 0.
  if (auto* p = ObjectAs<PageControl>()) images = p->Pages() ? p->Pages()->Images() : nullptr;
  else if (auto* t = ObjectAs<Sout>()) images = TreeImages(*t);
  else if (auto* v = ObjectAs<ListView>()) images = ViewImages(*v);
  call.ReturnInt(HandleOf(images));
}

void XAlphaSortB(BuiltinCall&) {
  // A tree is sorted in preference to a list view.
  if (Sout* t = ObjectAs<Sout>()) t->AlphaSort();
  else if (ListView* v = ObjectAs<ListView>()) v->AlphaSort();
}

// ---- check lists ------------------------------------------------------------------

void CheckListSetStateB(BuiltinCall& call) {
  // Argument 0 is the item index and argument 1 the checked state.
  if (auto* c = ObjectAs<CheckListBox>()) c->SetChecked(call.Int(0), call.Bool(1));
}
void CheckListGetStateB(BuiltinCall& call) {
  auto* c = ObjectAs<CheckListBox>();
  // An object that is not a check list reads false.
  call.ReturnBool(c && c->GetChecked(call.Int(0), false));
}
void CheckListSaveToFileB(BuiltinCall& call) {
  if (auto* c = ObjectAs<CheckListBox>()) c->SaveToFile(Text(call, 0));
}
void CheckListLoadFromFileB(BuiltinCall& call) {
  auto* c = ObjectAs<CheckListBox>();
  call.ReturnBool(c && c->LoadFromFile(Text(call, 0)));
}

// ---- list views -------------------------------------------------------------------

void LvGetItemB(BuiltinCall& call) {
  ListView* v = ObjectAs<ListView>();
  // Scripts give the column first; GetCell and SetCell take the row first, so the arguments are
  // swapped.
  call.ReturnString(v ? v->GetCell(call.Int(1), call.Int(0)) : std::string());
}
void LvAddItemB(BuiltinCall& call) {
  // Writes the text of argument 2 into the cell at column argument 0 and row argument 1.
  if (ListView* v = ObjectAs<ListView>()) v->SetCell(call.Int(1), call.Int(0), Text(call, 2));
}
void LvSetColAutoSizeB(BuiltinCall& call) {
  if (ListView* v = ObjectAs<ListView>()) v->SetColumnsAutoSize(call.Bool(0));
}

const FigureBuiltinBody kBodies[] = {
    {"TREEGETCOUNT", TreeGetCountB},
    {"TREEGETITEM", TreeGetItemB},
    {"TREESETITEM", TreeSetItemB},
    {"TREEGETSELECTEDITEM", TreeGetSelectedItemB},
    {"TREESETSELECTEDITEM", TreeSetSelectedItemB},
    {"TREEADD", TreeAddB},
    {"TREEADDCHILD", TreeAddChildB},
    {"TREEINSERTADD", TreeInsertAddB},
    {"TREEDELETE", TreeDeleteB},
    {"TREEISPARENT", TreeIsParentB},
    {"TREEGETFULLPATH", TreeGetFullPathB},
    {"TREEFULLCOLLAPSE", TreeFullCollapseB},
    {"TREELOADFROMFILE", TreeLoadFromFileB},
    {"TREESAVETOFILE", TreeSaveToFileB},
    {"TREESETIMAGESIZE", TreeSetImageSizeB},
    {"TREESETSELECTEDIMAGE", TreeSetSelectedImageB},
    {"XSETIMAGE", XSetImageB},
    {"XADDIMAGE", XAddImageB},
    {"XGETHIMAGELIST", XGetHImageListB},
    {"XALPHASORT", XAlphaSortB},
    {"CHECKLISTSETSTATE", CheckListSetStateB},
    {"CHECKLISTGETSTATE", CheckListGetStateB},
    {"CHECKLISTSAVETOFILE", CheckListSaveToFileB},
    {"CHECKLISTLOADFROMFILE", CheckListLoadFromFileB},
    {"LVGETITEM", LvGetItemB},
    {"LVADDITEM", LvAddItemB},
    {"LVSETCOLAUTOSIZE", LvSetColAutoSizeB},
};

}  // namespace

std::span<const FigureBuiltinBody> ListBuiltinBodies() { return kBodies; }
