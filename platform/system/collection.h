// Collections of items that know their collection and their index, as the
// class library keeps them for lists of settings (key bindings, columns).
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TCollection;

// Raised by an assignment between objects that do not fit each other.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCollectionItem {
 public:
  // Appends itself to collection (when given).
  explicit TCollectionItem(TCollection* collection);
  virtual ~TCollectionItem();
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  virtual std::string ClassName() const { return "TCollectionItem"; }
  TCollection* Collection() const { return collection_; }
  // The position in the collection; -1 when in none.
  int Index() const;
  // The class name unless an item says more.
  virtual std::string DisplayName() const { return ClassName(); }
  // The base refuses every source: EConvertError "Cannot assign a X to a Y".
  virtual void Assign(const TCollectionItem& source);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
};

class TCollection {
 public:
  using ItemFactory = std::function<TCollectionItem*(TCollection*)>;
  // makeItem creates one item of the collection's class and appends it.
  explicit TCollection(ItemFactory makeItem);
  virtual ~TCollection();
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  virtual std::string ClassName() const { return "TCollection"; }
  // The object the collection belongs to (nullptr: none).
  virtual void* Owner() const { return nullptr; }

  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr for an index out of range.
  TCollectionItem* Items(int i) const;
  TCollectionItem* Add();
  // Out-of-range indexes do nothing.
  void Delete(int i);
  void Clear();
  // Clears and appends a copy (Assign) of every item of source, in order.
  virtual void Assign(const TCollection& source);

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() {
    if (updateCount_ > 0) --updateCount_;
  }
  int UpdateCount() const { return updateCount_; }

 private:
  friend class TCollectionItem;
  ItemFactory makeItem_;
  std::vector<TCollectionItem*> items_;
  int updateCount_ = 0;
};

// Raises EConvertError for an assignment from one class to another.
[[noreturn]] void RaiseAssignError(const std::string& from, const std::string& to);
