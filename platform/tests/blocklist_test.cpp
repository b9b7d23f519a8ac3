// The list storage against a plain vector through many random changes, with
// blocks small enough that every change splits, merges or empties one.
#include "platform/controls/blocklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Random {
  unsigned seed;
  unsigned operator()(unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
};

template <class List, class Model>
void ExpectSame(const List& list, const Model& model, Random& next) {
  ASSERT_EQ(list.size(), model.size());
  // In order (the remembered block), then at random places.
  size_t i = 0;
  for (const auto& v : list) ASSERT_EQ(v, model[i++]) << i;
  for (size_t k = 0; k < model.size(); ++k) {
    const unsigned at = next(static_cast<unsigned>(model.size()));
    ASSERT_EQ(list[at], model[at]) << at;
  }
}

template <size_t kMax>
void RandomChanges(unsigned seed) {
  kov::BlockList<int, kMax> list;
  std::vector<int> model;
  Random next{seed};
  for (int step = 0; step < 4000; ++step) {
    const unsigned op = next(12), n = static_cast<unsigned>(model.size());
    // Growth and shrinking in turns, so the list is emptied and refilled.
    const bool growing = (step / 500) % 2 == 0;
    if (n == 0 || op < (growing ? 5u : 2u)) {
      const unsigned at = next(n + 1);
      list.insert(at, step);
      model.insert(model.begin() + at, step);
    } else if (op < (growing ? 7u : 9u)) {
      const unsigned at = next(n);
      list.erase(at);
      model.erase(model.begin() + at);
    } else if (op < 10) {
      const unsigned at = next(n);
      list[at] = -step;
      model[at] = -step;
    } else {
      list.push_back(step);
      model.push_back(step);
    }
    // A read between changes sets the remembered block the next change must move.
    if (!model.empty()) {
      const unsigned at = next(static_cast<unsigned>(model.size()));
      ASSERT_EQ(list[at], model[at]) << "step " << step;
    }
    if (step % 97 == 0) ExpectSame(list, model, next);
  }
  ExpectSame(list, model, next);
  list.resize(model.size() + 9, 7);
  model.resize(model.size() + 9, 7);
  ExpectSame(list, model, next);
  list.resize(3);
  model.resize(3);
  ExpectSame(list, model, next);
  list.clear();
  list.insert(0, 1);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], 1);
}

TEST(BlockList, FollowsAVectorThroughRandomChanges) {
  RandomChanges<4>(1);
  RandomChanges<5>(2);
  RandomChanges<16>(3);
  RandomChanges<512>(4);
}

// Filled in sorted order from random texts, as a sorted list box fills, with
// entries that own memory; texts repeat, so equal ones go after their like.
TEST(BlockList, KeepsTextsInPlaceThroughSortedInserts) {
  kov::BlockList<std::string, 8> list;
  std::vector<std::string> model;
  Random next{99};
  for (int k = 0; k < 2000; ++k) {
    const std::string t = "entry " + std::to_string(next(300)) + std::string(next(20), 'x');
    const size_t at = static_cast<size_t>(std::upper_bound(model.begin(), model.end(), t) - model.begin());
    ASSERT_EQ(list.upper_bound(t, std::less<>()), at) << t;
    list.insert(at, t);
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), t);
  }
  ExpectSame(list, model, next);
  const kov::BlockList<std::string, 8> copy = list;
  list.assign(5, "same");
  ExpectSame(copy, model, next);
  ExpectSame(list, std::vector<std::string>(5, "same"), next);
}

}  // namespace
