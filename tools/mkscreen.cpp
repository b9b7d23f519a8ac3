// mkscreen: compiles the text form of a screen into a screen file, or shows
// a screen file in the text form.
//   mkscreen SOURCE OUTPUT.syn
//   mkscreen --dump SCREEN.syn
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/screenwriter/screentext.h"
#include "platform/system/cmdline.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/hostreport.h"
#include "platform/system/signals.h"
#include "platform/system/terminal.h"

namespace {

constexpr const char kUsage[] =
    "usage: mkscreen SOURCE OUTPUT.syn\n"
    "       mkscreen --dump SCREEN.syn";

// A screen's text or file is a few hundred kilobytes at most.
constexpr uint64_t kMaxScreenFileBytes = 16u << 20;

std::string ReadAll(const std::string& path) {
  std::string text;
  if (!LoadHostFileBytes(path, text, kMaxScreenFileBytes))
    throw std::runtime_error(path + " " + WholeFileError(GetLastError(), kMaxScreenFileBytes));
  return text;
}

// The output appears whole or not at all: a full disk or the file-size
// limit leaves no part of it, nor a temporary file.
void WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
  if (!SaveHostFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
    throw std::runtime_error("cannot write " + path + " (" + WholeFileError(GetLastError(), 0) + ")");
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
  FailWritesPastFileSizeLimit();
  try {
    CommandLine cl;
    const CommandLineRules rules{{"mkscreen", kUsage}, {{"--dump", false}}, 1, 2, "file"};
    if (const std::optional<int> end = ReadCommandLine(argc, argv, rules, cl)) return *end;
    if (cl.Has("--dump")) {
      if (cl.operands.size() != 1)
        return UsageError("mkscreen", "--dump takes one screen file, not " + std::to_string(cl.operands.size()), kUsage);
      // The source form (UTF-8, its control characters already written as
      // escapes), to be read back: data, not a message.
      const std::string text = ScreenToText(ReadForDump(AnsiToUtf8(cl.operands[0])));
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    if (cl.operands.size() != 2) return UsageError("mkscreen", "takes a source and an output file, not 1", kUsage);
    // The files are the host's names, as typed.
    std::string source = AnsiToUtf8(cl.operands[0]);
    std::string base = std::filesystem::path(source).parent_path().string();
    ScreenFile f = ScreenFromText(ReadAll(source), source, base.empty() ? "." : base);
    WriteAll(AnsiToUtf8(cl.operands[1]), WriteScreen(f));
    return 0;
  } catch (const std::exception& e) {
    WriteErrorLine(std::string("mkscreen: ") + e.what());
    return 1;
  }
}
