// The byte fixtures that tests/data/make_records.py writes at build time.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(KOV_OBJECT_FIXTURES) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The same fixture as a text of its bytes.
inline std::string FixtureText(const std::string& name) {
  const std::vector<uint8_t> b = Fixture(name);
  return std::string(b.begin(), b.end());
}
