// Appends data files to a built program so the program finds them without the
// disk: kmxmerge PROGRAM OUTPUT FILE...
// Each file becomes an entry (size, name, zlib data) at the end of OUTPUT, a
// copy of PROGRAM; the marker's last four bytes get the first entry's offset.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool ReadAll(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// A word as a terminal may show it: control bytes come out as \xNN.
std::string Shown(const char* word) {
  std::string out;
  for (const unsigned char c : std::string(word)) {
    if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string BaseName(const std::string& p) {
  const size_t at = p.find_last_of("/\\:");
  return at == std::string::npos ? p : p.substr(at + 1);
}

void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  // Answered as every program of the system answers its command line.
  static const char kUsage[] = "usage: kmxmerge PROGRAM OUTPUT FILE...\n";
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  int first = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      first = i + 1;
      break;
    }
    if (argv[i][0] == '-' && argv[i][1] != 0) {
      std::fprintf(stderr, "kmxmerge: unknown option %s\n%s", Shown(argv[i]).c_str(), kUsage);
      return 64;
    }
  }
  if (argc - first < 3) {
    std::fprintf(stderr, "kmxmerge: takes a program, an output and at least one file, not %d operands\n%s",
                 argc - first, kUsage);
    return 64;
  }
  argv += first - 1;
  argc -= first - 1;
  std::string image;
  if (!ReadAll(argv[1], image)) {
    std::fprintf(stderr, "kmxmerge: cannot read %s\n", argv[1]);
    return 1;
  }
  // The key is spelt in two halves so this tool's own file never holds it.
  const std::string key = std::string("KMX_") + "SIZE";
  const size_t at = image.find(key);
  if (at == std::string::npos || image.find(key, at + 1) != std::string::npos) {
    std::fprintf(stderr, "kmxmerge: %s must hold the marker exactly once\n", argv[1]);
    return 1;
  }
  const size_t tail = at + key.size();
  if (tail + 4 > image.size()) return 1;
  if (image[tail] == 'X') {
    if (image.size() > INT32_MAX) {
      std::fprintf(stderr, "kmxmerge: program too large\n");
      return 1;
    }
    // An offset whose first byte reads "X" would say that nothing is
    // appended: a byte of padding before the entries moves it.
    if ((image.size() & 0xFF) == 'X') image.push_back('\0');
    const uint32_t off = static_cast<uint32_t>(image.size());
    std::memcpy(&image[tail], &off, 4);
  }
  for (int i = 3; i < argc; ++i) {
    std::string data;
    if (!ReadAll(argv[i], data)) {
      std::fprintf(stderr, "kmxmerge: cannot read %s\n", argv[i]);
      return 1;
    }
    const std::string name = BaseName(argv[i]);
    if (name.empty() || name.size() > 255) {
      std::fprintf(stderr, "kmxmerge: bad entry name %s\n", argv[i]);
      return 1;
    }
    uLongf packedLen = compressBound(static_cast<uLong>(data.size()));
    std::string packed(packedLen, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLen, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
      std::fprintf(stderr, "kmxmerge: cannot compress %s\n", argv[i]);
      return 1;
    }
    packed.resize(packedLen);
    PutLe32(image, static_cast<uint32_t>(packed.size()));
    image.push_back(static_cast<char>(name.size()));
    image += name;
    image += packed;
  }
  const std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!o) {
      std::fprintf(stderr, "kmxmerge: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  struct stat st;
  if (stat(argv[1], &st) == 0) chmod(tmp.c_str(), st.st_mode & 07777);
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "kmxmerge: cannot rename to %s\n", argv[2]);
    return 1;
  }
  return 0;
}
