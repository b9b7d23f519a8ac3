// The tree view: nodes with a text and two image indexes, shown indented
// with expand buttons. Nodes are reached by their absolute index in tree
// order (a node, its descendants, then its next sibling). The tree-text
// form is one node per line, its level given by leading TABs, lines ending
// in CR LF, texts in Windows-1252.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/stdctrls.h"

class TImageList;

class TTreeNode {
 public:
  std::u16string Text;
  int ImageIndex = -1;
  int SelectedIndex = -1;
  bool Expanded = false;

  TTreeNode* Parent() const { return parent_; }
  int Level() const;
  bool HasChildren() const { return !children_.empty(); }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TTreeNode* Child(int i) const { return children_[i].get(); }

 private:
  friend class TTreeView;
  TTreeNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TTreeNode>> children_;
};

class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;
  std::string ClassName() const override { return "TTreeView"; }

  int Count() const;
  // By absolute index from 0; null out of range.
  TTreeNode* Node(int index) const;
  int AbsoluteIndex(const TTreeNode* node) const;  // -1 when not in the tree
  // The new node as the last child of parent (null: the last root).
  TTreeNode* AddChild(TTreeNode* parent, const std::u16string& text);
  // The new node as the last sibling of node (null: the last root).
  TTreeNode* Add(TTreeNode* node, const std::u16string& text);
  // The new node just before node, as its sibling (null: the last root).
  TTreeNode* Insert(TTreeNode* node, const std::u16string& text);
  // With its descendants.
  void Delete(TTreeNode* node);
  void Clear();

  TTreeNode* Selected() const { return selected_; }
  void SetSelected(TTreeNode* node);
  void FullCollapse();
  void FullExpand();
  // Sorts every level by text, without regard to case.
  void AlphaSort();

  // Replaces the nodes by those of the tree-text form. A line indented more
  // than one level below the previous node's becomes that node's child;
  // blank lines are skipped; the last line needs no line end.
  void LoadFromText(const std::string& text);
  std::string SaveToText() const;
  // False when the file cannot be read (the tree is left as it was) or
  // written (the old file stays).
  bool LoadFromFile(const std::string& name);
  bool SaveToFile(const std::string& name) const;

  bool ShowButtons = true;
  bool ReadOnly = false;
  bool HideSelection = true;
  TImageList* Images() const { return images_; }
  // Not owned; the tree forgets a list that is destroyed.
  void SetImages(TImageList* images);
  // Changes between BeginUpdate and the last EndUpdate repaint once.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

  // The rows shown: the roots and the children of expanded nodes.
  std::vector<TTreeNode*> VisibleNodes() const;
  int RowHeight() const;
  void PaintClient();
  // The border, 3-D or flat, around the client area.
  TBorderStyle BorderStyle = bsSingleBorder;
  bool Ctl3D = true;
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  void PaintWindow() override;

 protected:
  void Notification(TComponent* c, TOperation op) override;
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;

 private:
  std::vector<std::unique_ptr<TTreeNode>>& SiblingsOf(TTreeNode* node);
  TTreeNode* Place(TTreeNode* parent, size_t at, const std::u16string& text);
  void Changed();
  // Every node in tree order, walked again only after a change that does
  // not just add a node at the end.
  const std::vector<TTreeNode*>& Order() const;

  std::vector<std::unique_ptr<TTreeNode>> roots_;
  mutable std::vector<TTreeNode*> order_;
  mutable bool orderValid_ = false;
  TTreeNode* selected_ = nullptr;
  TImageList* images_ = nullptr;
  int updating_ = 0;
};
