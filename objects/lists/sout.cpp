/*
 * Shows a screen object's tree as a read-only tree view built over its placeholder figure, and
 * keeps its nodes in the screen stream as lines of the tree's text form. Load parks those lines in
 * LoadedLines. The first Cycle or Start while TreePending is set builds the view through
 * BuildControl and hands the parked lines to it. The numbered operations map 1-based numbers to
 * nodes through NodeAt, and the add, insert, sort and image changes run inside Bracketed. Save
 * takes its text from the built view, or from the parked lines when no view exists yet.
 */
#include "objects/lists/sout.h"

#include <algorithm>

#include "objects/common/designtext.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/controls/imagelist.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"

// Descriptor naming the class "Sout" together with the factory that makes a new Sout.
const ComponentClass kSoutClass{"Sout", &NewComponent<Sout>};

namespace {

// The longest line the screen stream holds, line end included.
constexpr size_t kMaxLine = 255;

// The lines of the tree-text form, each with its line end; a line too long
// for the stream keeps its line end and loses the end of its text.
std::vector<std::string> StreamLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A final line with no \n runs to the end of the text; every other line keeps its \n, so
    // joining the lines gives back the text unless a line was cut.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, end - pos);
    pos = end;
    // Example: a 300-byte line ending in \r\n becomes its first 253 bytes plus \r\n, 255 bytes in
    // all, so its length fits the stream's length byte.
    if (line.size() > kMaxLine) {
      const bool crlf = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
      line = line.substr(0, kMaxLine - (crlf ? 2 : 0)) + (crlf ? "\r\n" : "");
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

// ---- building ---------------------------------------------------------------------

void Sout::Cycle() {
  // Builds only while TreePending is set; the flag is handed to BuildControl together with the
  // view.
  if (TreePending) Build();
}

void Sout::Start() {
  Component::Start();
  // When the tree is already built, Start leaves the view as it is, enabled or not.
  if (!TreePending) return;
  Build();
  // A tree built here starts disabled.
  if (view_) view_->SetEnabled(false);
}

void Sout::Build() {
  const bool designing = DesignMode != 0;
  TFont font;
  BuildControl(
      view_, TreePending,
      [&](TTreeView& tree, TControl& figure) {
        // In design mode the placeholder's fill is forced to white first, so the tree's Color and
        // FillColor below both come out white.
        if (designing) figure.FillColor = clWhite;
        tree.LineColor = figure.LineColor;
        tree.Color = figure.FillColor;
        tree.FillColor = figure.FillColor;
        tree.SetObjKind(figure.ObjKind);
        PlaceholderBorder(&figure, tree.BorderStyle, tree.Ctl3D);
        // The font is read from the figure in the first lambda and set on the tree only in the
        // second; its color follows the figure's line color, not the font's own.
        font = figure.Font;
        font.Color = figure.LineColor;
      },
      [&](TTreeView& tree) {
        tree.Font = font;
        tree.ShowButtons = ShowButtons == 1;
        tree.HideSelection = false;
        tree.ReadOnly = true;
        // The lines parked by Load go into the tree once and are then dropped, so a later Save
        // reads the tree instead.
        if (LoadedLines) {
          tree.LoadFromText(*LoadedLines);
          LoadedLines.reset();
        }
      });
}

// Numbers are 1-based, so 1 maps to Node(0); 0, a negative number or an unbuilt view gives
// nullptr.
TTreeNode* Sout::NodeAt(int32_t n) const { return view_ && n >= 1 ? view_->Node(n - 1) : nullptr; }

template <class F>
void Sout::Bracketed(F change) {
  TTreeView* tree = view_.get();
  if (!tree) return;
  // EndUpdate runs after change returns, and only when UpdateBracket is set, so it matches the
  // BeginUpdate.
  if (UpdateBracket) tree->BeginUpdate();
  change(*tree);
  if (UpdateBracket) tree->EndUpdate();
}

// ---- operations -------------------------------------------------------------------

int32_t Sout::GetCount() const { return view_ ? view_->Count() : 0; }

std::string Sout::GetItemText(int32_t n) const {
  const TTreeNode* node = NodeAt(n);
  return node ? WideToAnsi(node->Text) : std::string();
}

void Sout::SetItemText(int32_t n, const std::string& text) {
  if (TTreeNode* node = NodeAt(n)) {
    node->Text = AnsiToWide(text);
    view_->Invalidate();
  }
}

int32_t Sout::GetSelectedIndex() const {
  // The absolute index in tree order plus 1: the first node selected gives 1 and no selection
  // gives 0, matching NodeAt's numbering.
  return view_ && view_->Selected() ? view_->AbsoluteIndex(view_->Selected()) + 1 : 0;
}

void Sout::SelectItem(int32_t n) {
  if (TTreeNode* node = NodeAt(n)) view_->SetSelected(node);
}

void Sout::AddItem(int32_t n, const std::string& text) {
  // Numbers past the count are refused; 0 passes and hands Add a null node.
  if (n > GetCount()) return;
  Bracketed([&](TTreeView& tree) { tree.Add(NodeAt(n), AnsiToWide(text)); });
}

void Sout::AddChildItem(int32_t n, const std::string& text) {
  if (n > GetCount()) return;
  Bracketed([&](TTreeView& tree) { tree.AddChild(NodeAt(n), AnsiToWide(text)); });
}

void Sout::InsertItem(int32_t n, const std::string& text) {
  // Unlike the add operations, inserting needs an existing node n; 0 or a number with no node does
  // nothing.
  TTreeNode* node = NodeAt(n);
  if (!node) return;
  Bracketed([&](TTreeView& tree) { tree.Insert(node, AnsiToWide(text)); });
}

void Sout::DeleteItem(int32_t n) {
  if (TTreeNode* node = NodeAt(n)) view_->Delete(node);
}

bool Sout::HasChildren(int32_t n) const {
  const TTreeNode* node = NodeAt(n);
  return node && node->HasChildren();
}

std::string Sout::GetFullPath(int32_t n, char separator) const {
  const TTreeNode* node = NodeAt(n);
  if (!node) return std::string();
  std::string path = WideToAnsi(node->Text);
  // Walks up the parents, putting each parent's text and the separator in front; root "A", child
  // "B" and node "C" under B with '/' give "A/B/C".
  for (const TTreeNode* p = node->Parent(); p; p = p->Parent()) path = WideToAnsi(p->Text) + separator + path;
  return path;
}

void Sout::FullCollapse() {
  if (view_) view_->FullCollapse();
}

void Sout::AlphaSort() {
  Bracketed([](TTreeView& tree) { tree.AlphaSort(); });
}

bool Sout::LoadFromFile(const std::string& name) {
  TTreeView* tree = view_.get();
  if (!tree) return false;
  // A missing file or a failed load clears the tree and returns false, so the old nodes do not
  // stay.
  if (FileExists(name) && tree->LoadFromFile(name)) return true;
  tree->Clear();
  return false;
}

void Sout::SaveToFile(const std::string& name) const {
  // A tree with nodes replaces the file through a temporary one, so the old
  // file is never lost before the new one is complete.
  if (!view_ || view_->Count() == 0) {
    // With no view or no nodes, the file is deleted instead of written.
    DeleteFiles(name);
    return;
  }
  // Each node is one line, its level its leading tabs, and a blank line is
  // no node: a text that breaks that would load back as other nodes.
  for (int32_t n = 1; n <= view_->Count(); ++n) {
    // Every node is checked before anything is written, so one bad text stops the save; node 3
    // with text "\tA" gives "Cannot write <name>: node 3 starts with a tab".
    const std::u16string& text = NodeAt(n)->Text;
    // The checks run in this order; an empty text, or one holding only spaces and tabs, counts as
    // blank.
    const char* why = text.find_first_of(u"\r\n") != std::u16string::npos ? "holds a line break"
                      : text.starts_with(u'\t')                          ? "starts with a tab"
                      : text.find_first_not_of(u" \t") == std::u16string::npos ? "is blank"
                                                                                : nullptr;
    if (why) throw EInOutError(kIoWriteError, "Cannot write " + name + ": node " + std::to_string(n) + " " + why);
  }
  if (!view_->SaveToFile(name)) throw EInOutError(kIoWriteError, "Cannot write " + name);
}

bool Sout::AddImage(const TBitmap& bitmap, TColor maskColor) {
  if (!view_ || bitmap.Empty()) return false;
  bool added = false;
  Bracketed([&](TTreeView& tree) {
    TImageList* images = tree.Images();
    if (!images) {
      // The list is made at the first bitmap's size; later bitmaps go into that same list.
      images = new TImageList(&tree, bitmap.Width(), bitmap.Height());
      tree.SetImages(images);
    }
    // AddMasked gives a negative index on failure, which leaves added false.
    added = images->AddMasked(bitmap, maskColor) >= 0;
  });
  return added;
}

void Sout::SetItemImage(int32_t n, int32_t image) {
  TTreeNode* node = NodeAt(n);
  // Without an image list, the indexes are not set.
  if (!node || !view_->Images()) return;
  Bracketed([&](TTreeView& tree) {
    node->ImageIndex = image;
    // The selected index is set as well, so the node shows the same image when selected;
    // SetSelectedImage changes only the selected one.
    node->SelectedIndex = image;
    tree.Invalidate();
  });
}

void Sout::SetSelectedImage(int32_t n, int32_t image) {
  TTreeNode* node = NodeAt(n);
  if (!node || !view_->Images()) return;
  Bracketed([&](TTreeView& tree) {
    node->SelectedIndex = image;
    tree.Invalidate();
  });
}

void Sout::SetImageSize(int32_t width, int32_t height) {
  TTreeView* tree = view_.get();
  TImageList* old = tree ? tree->Images() : nullptr;
  // Only an existing list is replaced; without one nothing happens.
  if (!old) return;
  // Sizes below 1 become 1. The new list is set before the old one is deleted, so the tree does
  // not hold a deleted list; the old images are gone.
  tree->SetImages(new TImageList(tree, std::max(width, 1), std::max(height, 1)));
  delete old;
  tree->Refresh();
}

// ---- object data ------------------------------------------------------------------

void Sout::Save(ScreenStream& stream) {
  // A built view gives its own text; before a build, the lines still parked from Load are written
  // back, or else nothing.
  const std::string text = view_ ? view_->SaveToText() : LoadedLines.value_or(std::string());
  std::vector<std::string> lines = StreamLines(text);
  // The count is written as an int16, so at most 32767 lines are kept.
  if (lines.size() > INT16_MAX) lines.resize(INT16_MAX);
  stream.WriteInt16(static_cast<int16_t>(lines.size()));
  for (const std::string& line : lines) {
    // StreamLines keeps each line at 255 bytes or fewer, so its length fits in the byte.
    stream.WriteByte(static_cast<uint8_t>(line.size()));
    stream.Write(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int32_t>(line.size()));
  }
  // ShowButtons follows the lines, the order in which Load reads them.
  stream.WriteByte(ShowButtons);
}

void Sout::Load(ScreenStream& stream) {
  // A negative count reads no lines.
  const int16_t n = stream.ReadInt16();
  std::string lines;
  for (int i = 0; i < n; ++i) {
    const uint8_t length = stream.ReadByte();
    std::string line(length, '\0');
    stream.ReadBuffer(reinterpret_cast<uint8_t*>(line.data()), length);
    // Each line keeps its line end, so plain concatenation rebuilds the text form.
    lines += line;
  }
  const uint8_t showButtons = stream.ReadByte();
  // Fields are set only after all reads, so a stream that fails part way leaves LoadedLines and
  // ShowButtons as they were.
  LoadedLines = std::move(lines);
  ShowButtons = showButtons;
  // The base data comes after this object's own data.
  Component::Load(stream);
}

// ---- designer ---------------------------------------------------------------------

void Sout::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                       int32_t valueMax) {
  std::string c, v;
  switch (index) {
    // Property 1 has a caption and an empty value.
    case 1: c = "Strings.."; break;
    case 2: c = "Aspect", v = ShowButtons == 1 ? "ShowButtons" : "HideButtons"; break;
    // Unknown indexes clear the caption and leave the value untouched.
    default: caption.clear(); return;
  }
  PutDesignerText(caption, c, captionMax);
  PutDesignerText(value, v, valueMax);
}

void Sout::SetProperty(int32_t index, const std::string& value) {
  TTreeView* tree = view_.get();
  switch (index) {
    case 2:
      if (!tree) break;
      // Any value other than "ShowButtons" hides the buttons, and ShowButtons is then read back
      // from the tree; without a built tree, neither changes.
      tree->ShowButtons = value == "ShowButtons";
      tree->Invalidate();
      ShowButtons = tree->ShowButtons ? 1 : 0;
      break;
    case 201: {
      // Tree editor round trip: the tree goes out to an exchange file, the "Arbor" screen is shown
      // modally with the top-most windows normalized around it, and the file is loaded back. If
      // SaveToFile throws on a node text, the editor is not shown.
      const std::string exchange = runtime::PascalProductFolder + "/Contenu";
      SaveToFile(exchange);
      NormalizeTopMosts();
      DisplayScreenModal("Arbor");
      RestoreTopMosts();
      // A missing or unreadable exchange file clears the tree, as LoadFromFile does.
      LoadFromFile(exchange);
      break;
    }
    default: break;
  }
}

// Each "##n" starts the choices for property n: none for 1, and the two Aspect names for 2.
void Sout::Choices() { SetChoiceList({"##1", "", "##2", "ShowButtons", "HideButtons"}); }
