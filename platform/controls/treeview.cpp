/*
 * Keeps the nodes as owned trees under roots_, each node owning its children, and answers
 * absolute-index lookups from a cached tree-order list. Place extends that list in place when a
 * node is appended at the very end of tree order; every other edit marks it stale. Edits call
 * Changed, which repaints unless a BeginUpdate is open, so LoadFromText rebuilds the whole tree
 * under one repaint. The visible rows are recomputed from the Expanded flags on each click, key
 * and paint. A row's vertical position is its index times RowHeight in both the click handler and
 * PaintClient, so they agree on which node sits where.
 */
#include "platform/controls/treeview.h"

#include <algorithm>
#include <functional>

#include "platform/draw/canvas.h"
#include "platform/controls/borderedview.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/imagelist.h"

namespace {

// Width of one indent step in pixels. A row's button sits in the step of its own level and its
// image or text starts one step further, so a click left of (level + 1) * kIndent lands on the
// button area.
constexpr int kIndent = 19;

// A node and its descendants, in tree order.
void Flatten(TTreeNode* node, std::vector<TTreeNode*>& out) {
  // Pre-order: a node comes before its descendants, and they come before its next sibling;
  // AbsoluteIndex and Node index into this order.
  out.push_back(node);
  for (int i = 0; i < node->ChildCount(); ++i) Flatten(node->Child(i), out);
}

std::vector<TTreeNode*> AllNodes(const std::vector<std::unique_ptr<TTreeNode>>& roots) {
  std::vector<TTreeNode*> out;
  for (const auto& n : roots) Flatten(n.get(), out);
  return out;
}

}  // namespace

int TTreeNode::Level() const {
  int level = 0;
  // Counts ancestors, so a root is level 0; the parent chain is walked again on every call.
  for (const TTreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  // The starting size is 121 by 97; the position is kept.
  SetBounds(Left(), Top(), 121, 97);
}

// Unregisters from the image list's free notification before the view goes away.
TTreeView::~TTreeView() { SetImages(nullptr); }

const std::vector<TTreeNode*>& TTreeView::Order() const {
  // Rebuilt from roots_ only after a change marked it stale; order_ and orderValid_ are mutable so
  // const lookups can refill the cache.
  if (!orderValid_) {
    order_ = AllNodes(roots_);
    orderValid_ = true;
  }
  return order_;
}

int TTreeView::Count() const { return static_cast<int>(Order().size()); }

TTreeNode* TTreeView::Node(int index) const {
  const std::vector<TTreeNode*>& all = Order();
  return index >= 0 && index < static_cast<int>(all.size()) ? all[index] : nullptr;
}

int TTreeView::AbsoluteIndex(const TTreeNode* node) const {
  const std::vector<TTreeNode*>& all = Order();
  // Linear search of the cached order. Delete and SetSelected use a result of -1 to refuse nodes
  // that are not in this tree.
  const auto it = std::find(all.begin(), all.end(), node);
  return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

std::vector<std::unique_ptr<TTreeNode>>& TTreeView::SiblingsOf(TTreeNode* node) {
  // A root's siblings are the root list itself, which is also the list returned for a null node.
  return node && node->parent_ ? node->parent_->children_ : roots_;
}

// Inserts before index at in the chosen level; any at past the end, such as SIZE_MAX, appends.
TTreeNode* TTreeView::Place(TTreeNode* parent, size_t at, const std::u16string& text) {
  auto& level = parent ? parent->children_ : roots_;
  auto node = std::make_unique<TTreeNode>();
  node->Text = text;
  node->parent_ = parent;
  TTreeNode* raw = node.get();
  // A node that comes last in tree order (last of its level, under last
  // nodes only), as a fill adds them, extends the order kept; any other
  // place has it walked again when next asked.
  bool last = at >= level.size();
  // Example: roots A and B, with B holding child C. AddChild(B) is last among B's children and B
  // is the last root, so the new node is pushed onto order_. AddChild(A) stops at A, which is not
  // the last root, so the order goes stale. The check runs before the insert, while each ancestor
  // is still in its list.
  for (TTreeNode* p = parent; p && last; p = p->parent_) last = SiblingsOf(p).back().get() == p;
  level.insert(level.begin() + static_cast<std::ptrdiff_t>(std::min(at, level.size())), std::move(node));
  // A stale order stays stale; only a valid one is extended.
  if (orderValid_ && last) order_.push_back(raw);
  else orderValid_ = false;
  Changed();
  return raw;
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const std::u16string& text) {
  return Place(parent, SIZE_MAX, text);
}

TTreeNode* TTreeView::Add(TTreeNode* node, const std::u16string& text) {
  return Place(node ? node->parent_ : nullptr, SIZE_MAX, text);
}

TTreeNode* TTreeView::Insert(TTreeNode* node, const std::u16string& text) {
  if (!node) return Place(nullptr, SIZE_MAX, text);
  auto& level = SiblingsOf(node);
  const auto it = std::find_if(level.begin(), level.end(), [&](const auto& p) { return p.get() == node; });
  // The new node takes node's index among its siblings, which pushes node one place on, so the new
  // node lands just before it.
  return Place(node->parent_, static_cast<size_t>(it - level.begin()), text);
}

void TTreeView::Delete(TTreeNode* node) {
  if (!node || AbsoluteIndex(node) < 0) return;
  // Walking up from the selection clears it when it is node or any descendant of node, so it
  // cannot point into the subtree about to be freed.
  for (TTreeNode* p = selected_; p; p = p->parent_)
    if (p == node) selected_ = nullptr;
  auto& level = SiblingsOf(node);
  // Erasing the owning pointer frees the node and, through its children_, the whole subtree.
  level.erase(std::find_if(level.begin(), level.end(), [&](const auto& p) { return p.get() == node; }));
  orderValid_ = false;
  Changed();
}

void TTreeView::Clear() {
  // Every node the selection could point to is freed here, so it is dropped first.
  selected_ = nullptr;
  roots_.clear();
  orderValid_ = false;
  Changed();
}

void TTreeView::SetSelected(TTreeNode* node) {
  if (node && AbsoluteIndex(node) < 0) return;
  selected_ = node;
  // Every ancestor is expanded so the selected node is one of VisibleNodes' rows.
  for (TTreeNode* p = node ? node->parent_ : nullptr; p; p = p->parent_) p->Expanded = true;
  Invalidate();
}

void TTreeView::FullCollapse() {
  for (TTreeNode* n : AllNodes(roots_)) n->Expanded = false;
  Changed();
}

void TTreeView::FullExpand() {
  for (TTreeNode* n : AllNodes(roots_)) n->Expanded = true;
  Changed();
}

void TTreeView::AlphaSort() {
  // A std::function lets the lambda call itself for each child level. stable_sort keeps equal
  // texts in their old order; texts are compared after conversion to the ANSI form.
  std::function<void(std::vector<std::unique_ptr<TTreeNode>>&)> sortLevel = [&](auto& level) {
    std::stable_sort(level.begin(), level.end(), [](const auto& a, const auto& b) {
      return AnsiCompareText(WideToAnsi(a->Text), WideToAnsi(b->Text)) < 0;
    });
    for (auto& n : level) sortLevel(n->children_);
  };
  sortLevel(roots_);
  // Nodes changed places within their levels, so the cached order no longer matches.
  orderValid_ = false;
  Changed();
}

void TTreeView::SetImages(TImageList* images) {
  // Registration moves from the old list to the new one, so Notification hears only of the list in
  // use.
  if (images_) RemoveFreeNotification(images_);
  images_ = images;
  if (images_) FreeNotification(images_);
  Invalidate();
}

void TTreeView::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  // Forgets a list that is being destroyed, so painting and RowHeight stop using it.
  if (op == opRemove && c == images_) images_ = nullptr;
}

void TTreeView::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing; only the one that closes the
  // outermost pair repaints.
  if (updating_ > 0 && --updating_ == 0) Invalidate();
}

void TTreeView::Changed() {
  if (!updating_) Invalidate();
}

// ---- tree-text form ---------------------------------------------------------------

void TTreeView::LoadFromText(const std::string& text) {
  // The whole rebuild, Clear included, repaints once at EndUpdate.
  BeginUpdate();
  Clear();
  TTreeNode* last = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Lines may end in LF or CR LF; text after the last line end still counts as a line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tabs = line.find_first_not_of('\t');
    // tabs counts the leading TABs. A line holding only TABs and spaces is skipped, and spaces
    // after the TABs stay in the node text.
    if (tabs == std::string::npos || line.find_first_not_of(" \t") == std::string::npos) continue;
    const int level = static_cast<int>(tabs);
    // The parent: the last node's ancestor one level up, or the last node
    // itself for a deeper line.
    TTreeNode* parent = last;
    // Example: the last node is at level 2 and the line has one TAB; the loop climbs through
    // levels 2 and 1 to the level-0 ancestor, which becomes the parent, so the new node is at
    // level 1. A line deeper than the last node, by any count of TABs, becomes its child one level
    // down. The first line always becomes a root.
    if (parent) {
      const int lastLevel = parent->Level();
      if (level <= lastLevel) {
        // Climbing past a root leaves parent null, so the new node becomes a root.
        for (int l = lastLevel; l >= level && parent; --l) parent = parent->parent_;
      }
    }
    last = AddChild(parent, AnsiToWide(line.substr(tabs)));
  }
  EndUpdate();
}

std::string TTreeView::SaveToText() const {
  std::string out;
  for (const TTreeNode* n : AllNodes(roots_)) {
    // Level TABs of indent and a CR LF after every node, the last one included, which is the form
    // LoadFromText reads.
    out.append(static_cast<size_t>(n->Level()), '\t');
    out += WideToAnsi(n->Text);
    out += "\r\n";
  }
  return out;
}

bool TTreeView::LoadFromFile(const std::string& name) {
  std::string data;
  // A failed read returns before Clear, so the tree stays as it was.
  if (!LoadFileBytes(name, data)) return false;
  LoadFromText(data);
  return true;
}

bool TTreeView::SaveToFile(const std::string& name) const { return SaveFileAtomic(name, SaveToText()); }

// ---- shown rows, input and painting -------------------------------------------------

std::vector<TTreeNode*> TTreeView::VisibleNodes() const {
  std::vector<TTreeNode*> out;
  // Descends only into expanded nodes, so a collapsed subtree adds no rows whatever its inner
  // Expanded flags are.
  std::function<void(const std::vector<std::unique_ptr<TTreeNode>>&)> walk = [&](const auto& level) {
    for (const auto& n : level) {
      out.push_back(n.get());
      if (n->Expanded) walk(n->children_);
    }
  };
  walk(roots_);
  return out;
}

int TTreeView::RowHeight() const {
  // At least 16 pixels, or taller when the image list's images are.
  int h = 16;
  if (images_) h = std::max(h, images_->Height());
  return h;
}

void TTreeView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Asks for the arrow keys so they reach KeyDown.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (CanFocus() && !Focused()) SetFocus();
      const std::vector<TTreeNode*> rows = VisibleNodes();
      // Rows are stacked from y 0 at RowHeight each, as PaintClient draws them. Example: with
      // 16-pixel rows a press at y 40 hits row 2.
      const int row = m.YPos() / RowHeight();
      if (row >= 0 && row < static_cast<int>(rows.size())) {
        TTreeNode* n = rows[row];
        // The right end of the indent and button step: with kIndent 19, a level-1 node toggles on
        // a press left of x 38. A double click toggles from anywhere on the row.
        const int buttonRight = n->Level() * kIndent + kIndent;
        if ((ShowButtons && n->HasChildren() && m.XPos() < buttonRight) || m.Msg == WM_LBUTTONDBLCLK) {
          n->Expanded = !n->Expanded;
          Invalidate();
        }
        // SetSelected expands only the ancestors of n, so a collapse just made by this click
        // holds.
        SetSelected(n);
      }
      break;
    }
    default: break;
  }
  // Every message, the handled clicks included, goes on to the base class.
  TWinControl::Dispatch(m);
}

void TTreeView::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  const std::vector<TTreeNode*> rows = VisibleNodes();
  if (rows.empty()) return;
  const auto it = std::find(rows.begin(), rows.end(), selected_);
  // at is -1 when nothing is selected or the selected node is hidden, so Up and Down both pick the
  // first row: max(0, -2) and min(last, 0) are both 0.
  const int at = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
  const int last = static_cast<int>(rows.size()) - 1;
  switch (key) {
    case VK_UP: SetSelected(rows[std::max(0, at - 1)]); break;
    case VK_DOWN: SetSelected(rows[std::min(last, at + 1)]); break;
    case VK_HOME: SetSelected(rows.front()); break;
    case VK_END: SetSelected(rows.back()); break;
    case VK_RIGHT:
      // Right sets Expanded even on a node with no children.
      if (selected_) selected_->Expanded = true, Invalidate();
      break;
    case VK_LEFT:
      // Left collapses an expanded node first; only a collapsed node moves the selection to its
      // parent.
      if (selected_ && selected_->Expanded) selected_->Expanded = false, Invalidate();
      else if (selected_ && selected_->parent_) SetSelected(selected_->parent_);
      break;
    // Unhandled keys return with key unchanged; handled keys are zeroed below.
    default: return;
  }
  key = 0;
}

// Border thickness depends on whether a border is drawn and whether it is 3-D. ClientRect and
// ClientOrigin both shrink by it, so client coordinates start inside the border.
static int TTreeViewBorder(const TTreeView& v) { return kov::BorderWidth(v.BorderStyle != bsNoneBorder, v.Ctl3D); }

TRect TTreeView::ClientRect() const { return kov::InsideBorder(width_, height_, TTreeViewBorder(*this)); }

TPoint TTreeView::ClientOrigin() const { return kov::MovedInside(TWinControl::ClientOrigin(), TTreeViewBorder(*this)); }

void TTreeView::PaintWindow() {
  // Draws the border, then runs PaintClient inside it.
  kov::PaintInsideBorder(Canvas(), width_, height_, BorderStyle != bsNoneBorder, Ctl3D, [this] { PaintClient(); });
}

void TTreeView::PaintClient() {
  TCanvas* c = Canvas();
  if (!c) return;
  TRect r = ClientRect();
  c->Brush.Style = bsSolid;
  c->Brush.Color = Color;
  c->FillRect(r);
  c->Font = Font;
  const int h = RowHeight();
  int y = 0;
  for (TTreeNode* n : VisibleNodes()) {
    int x = n->Level() * kIndent;
    if (ShowButtons && n->HasChildren()) {
      c->Pen.Color = clBtnShadow;
      c->Brush.Color = clWindow;
      // A small box centred on the row's middle, to the left of the text step. The horizontal
      // stroke draws a minus, and the vertical stroke added for a collapsed node turns it into a
      // plus.
      c->Rectangle(x + 5, y + h / 2 - 4, x + 14, y + h / 2 + 5);
      c->MoveTo(x + 7, y + h / 2);
      c->LineTo(x + 12, y + h / 2);
      if (!n->Expanded) {
        c->MoveTo(x + 9, y + h / 2 - 2);
        c->LineTo(x + 9, y + h / 2 + 3);
      }
    }
    x += kIndent;
    // The selected node shows its SelectedIndex image and any other node its ImageIndex. A
    // negative index draws no image and leaves the text at the start of the step.
    const int image = n == selected_ ? n->SelectedIndex : n->ImageIndex;
    if (images_ && image >= 0) {
      images_->Draw(*c, x, y + (h - images_->Height()) / 2, image);
      x += images_->Width() + 2;
    }
    // The selection is highlighted while the view has focus, or always when HideSelection is off.
    const bool shown = n == selected_ && (Focused() || !HideSelection);
    c->Brush.Color = shown ? clHighlight : Color;
    c->Font.Color = shown ? clHighlightText : Font.Color;
    c->TextOut(x + 2, y + 1, n->Text);
    // Restores the font colour so the next row starts from the control's font.
    c->Font.Color = Font.Color;
    y += h;
    // Stops once a row has started below the client bottom; rows further down are not drawn.
    if (y > r.Bottom) break;
  }
}
