// mkscreen: compiles the text form of a screen into a screen file, or shows
// a screen file in the text form.
//   mkscreen SOURCE OUTPUT.syn
//   mkscreen --dump SCREEN.syn
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tools/screenwriter/screentext.h"
#include "platform/system/hostreport.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The output appears whole or not at all.
void WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      throw std::runtime_error("cannot write " + tmp);
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("cannot rename " + tmp + " to " + path);
  }
}

// Object data has no length of its own: only the last figure's data (the
// rest of the file) can be told apart without the object's class.
ScreenFile ReadForDump(const std::string& path) {
  std::string raw = ReadAll(path);
  std::vector<uint8_t> bytes(raw.begin(), raw.end());
  std::string name = std::filesystem::path(path).stem().string();
  ScreenReader r(name, bytes);
  ScreenFile f;
  r.ReadHeader(f);
  for (int i = 0; i < f.Header.ObjectCount; ++i) {
    FigureRecord& rec = f.Figures.emplace_back();
    r.ReadFigure(i, rec);
    if (rec.Attr.RunClassName.Len == 0 || !KindCarriesObject(rec.Attr.Kind)) continue;
    if (i + 1 < f.Header.ObjectCount)
      throw std::runtime_error(path + ": figure " + std::to_string(i + 1) + " (" +
                               rec.Attr.Name.Str() + ") carries data of object " +
                               rec.Attr.RunClassName.Str() +
                               ", whose length only its class knows");
    ScreenStream& s = r.Stream();
    rec.ObjectData.assign(s.Data().begin() + s.Position(), s.Data().end());
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  try {
    if (argc == 3 && std::string(argv[1]) == "--dump") {
      std::cout << ScreenToText(ReadForDump(argv[2]));
      return 0;
    }
    if (argc != 3) {
      std::cerr << "usage: mkscreen SOURCE OUTPUT.syn\n       mkscreen --dump SCREEN.syn\n";
      return 2;
    }
    std::string source = argv[1];
    std::string base = std::filesystem::path(source).parent_path().string();
    ScreenFile f = ScreenFromText(ReadAll(source), source, base.empty() ? "." : base);
    WriteAll(argv[2], WriteScreen(f));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mkscreen: " << e.what() << '\n';
    return 1;
  }
}
