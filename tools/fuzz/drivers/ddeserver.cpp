#include <map>
#include <string>

#include "tools/ddeserver/ddeserverside.h"
#include "tools/fuzz/fuzzdriver.h"

// The DDE server's side: the bytes as an items file, and as what a client
// sends, cut into message lines as the server cuts them, each handled with
// its answer, over items read from the server's seed list.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> items;
  ReadDdeItems(input, items);
  items.clear();
  ReadDdeItems("R1C1 12%0D%0A\nITEM 1\n", items);
  for (int variant = 0; variant < 2; ++variant) {
    DdeServerOptions o;
    o.folder = FuzzFolder();
    if (variant) {
      o.topics = {"T"};
      o.hangUpAfter = 3;
    }
    DdeServerClient c(-1);
    c.in = input;
    std::string answer;
    bool open = true;
    for (size_t lf; open && (lf = c.in.find('\n')) != std::string::npos;) {
      const std::string line = c.in.substr(0, lf);
      c.in.erase(0, lf + 1);
      open = HandleDdeLine(o, items, c, line, answer);
    }
  }
}
