/*
 * Items join their collection's list when constructed and leave it when destroyed, so deleting an
 * item is how it is taken out. The collection creates items through its factory, deletes them all
 * on Clear and on its own destruction, and copies another collection item by item through Assign.
 */
#include "platform/system/collection.h"

#include <algorithm>

void RaiseAssignError(const std::string& from, const std::string& to) {
  throw EConvertError("Cannot assign a " + from + " to a " + to);
}

TCollectionItem::TCollectionItem(TCollection* collection) : collection_(collection) {
  // An item made with no collection stays unattached and has Index -1.
  if (collection_) collection_->items_.push_back(this);
}

TCollectionItem::~TCollectionItem() {
  if (!collection_) return;
  auto& v = collection_->items_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  const auto& v = collection_->items_;
  const auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The base class refuses every source, naming both classes in the error.
void TCollectionItem::Assign(const TCollectionItem& source) { RaiseAssignError(source.ClassName(), ClassName()); }

TCollection::TCollection(ItemFactory makeItem) : makeItem_(std::move(makeItem)) {}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Items(int i) const {
  return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)] : nullptr;
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = makeItem_(this);
  // A factory that did not hand the item this collection gets it attached here; one that did has
  // already listed it in the item's constructor.
  if (item->collection_ != this) {
    item->collection_ = this;
    items_.push_back(item);
  }
  return item;
}

// An index out of range gives nullptr, and deleting that does nothing.
void TCollection::Delete(int i) { delete Items(i); }

void TCollection::Clear() {
  while (!items_.empty()) delete items_.back();
}

void TCollection::Assign(const TCollection& source) {
  // Without this guard, Clear would empty the source before anything was copied.
  if (&source == this) return;
  Clear();
  // Each new item copies its source through Assign, so items whose class keeps the base Assign
  // make this throw.
  for (const TCollectionItem* item : source.items_) Add()->Assign(*item);
}
