// The tree screen object: a read-only tree view in place of its
// placeholder, with the nodes the screen file keeps as lines of the
// tree-text form. Nodes are numbered from 1 in tree order; a number that
// names no node makes an operation do nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "objects/common/objectcontrol.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/treeview.h"
#include "runtime/screens/component.h"

class Sout : public Component {
 public:
  Sout() { Kind = fkWindow; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void Save(ScreenStream& stream) override;
  // A node count beyond the stream is refused with the loader's error.
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // The operations of a built tree; without one they do nothing and give
  // their neutral value.
  int32_t GetCount() const;
  std::string GetItemText(int32_t n) const;
  void SetItemText(int32_t n, const std::string& text);
  int32_t GetSelectedIndex() const;
  void SelectItem(int32_t n);
  // When n <= count: the last sibling of node n, else the last root.
  void AddItem(int32_t n, const std::string& text);
  // When n <= count: the last child of node n, else the last root.
  void AddChildItem(int32_t n, const std::string& text);
  void InsertItem(int32_t n, const std::string& text);
  void DeleteItem(int32_t n);
  bool HasChildren(int32_t n) const;
  // The texts from the root down to node n, joined by the separator.
  std::string GetFullPath(int32_t n, char separator) const;
  void FullCollapse();
  void AlphaSort();
  bool LoadFromFile(const std::string& name);
  // Writes the tree when it has nodes, else deletes the file. A node the
  // file cannot hold as it is (a line break, a leading tab, a blank text)
  // or a file that cannot be written raises EInOutError with the reason,
  // and the old file stays.
  void SaveToFile(const std::string& name) const;
  // Into the tree's image list, made at the bitmap's size when missing.
  bool AddImage(const TBitmap& bitmap, TColor maskColor);
  void SetItemImage(int32_t n, int32_t image);
  void SetSelectedImage(int32_t n, int32_t image);
  // A new, empty image list of that size.
  void SetImageSize(int32_t width, int32_t height);

  TTreeView* View() const { return view_.get(); }

  uint8_t TreePending = 1;
  // The node lines of the screen file until the tree is built.
  std::optional<std::string> LoadedLines;
  uint8_t ShowButtons = 1;
  uint8_t UpdateBracket = 1;

 private:
  void Build();
  TTreeNode* NodeAt(int32_t n) const;
  // A change of the add, insert and image operations, in the tree's update
  // bracket when UpdateBracket is set.
  template <class F>
  void Bracketed(F change);

  ObjectControl<TTreeView> view_{this};
};

extern const ComponentClass kSoutClass;
