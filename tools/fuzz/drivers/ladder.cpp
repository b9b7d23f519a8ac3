#include <string_view>

#include "objects/ladder/laddercells.h"
#include "objects/ladder/mnemonics.h"
#include "tools/fuzz/fuzzdriver.h"

void FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LadderMnemonics mnemonics;
  mnemonics.Parse(bytes);
  LadderCells cells;
  ReadLadder(bytes, cells, LadderZoomTable[kLadderStartLevel], 10, mnemonics);
  // Emptying every block part walks the links the file made.
  for (auto& c : cells.Cells) c->Reset();
}
