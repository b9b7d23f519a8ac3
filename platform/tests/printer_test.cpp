#include "platform/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/bitmap.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// One "Name: value" line of pdfinfo's output, value trimmed.
std::string Field(const std::string& info, const std::string& name) {
  const size_t at = info.find("\n" + name + ":");
  const size_t start = at == std::string::npos ? (info.rfind(name + ":", 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (start == std::string::npos) return "";
  size_t v = start + name.size() + 1;
  while (v < info.size() && info[v] == ' ') ++v;
  return info.substr(v, info.find('\n', v) - v);
}

size_t FileCount(const std::string& dir) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir)) (void)e, ++n;
  return n;
}

TEST(PrinterJobs, TwoPageJobBecomesOnePdfWithTitleAndText) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  TPrinter p(dir.path() + "/print", "pdf");
  p.Title = "Station report";
  EXPECT_EQ(p.PageWidth(), 2480);  // A4 at 300 dpi
  EXPECT_EQ(p.PageHeight(), 3508);
  p.BeginDoc();
  EXPECT_TRUE(p.Printing());
  EXPECT_EQ(p.PageNumber(), 1);
  TCanvas& c = p.Canvas();
  EXPECT_EQ(c.GetDeviceCaps(LOGPIXELSY), 300);
  EXPECT_EQ(c.GetDeviceCaps(HORZRES), 2480);
  EXPECT_EQ(c.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(c.Font.Height(), -42);  // 10 points at 300 dpi
  c.Font.Name = "Arial";
  c.Font.SetSize(12);
  c.TextOut(200, 200, "First page of the report");
  c.Rectangle(100, 100, 2380, 3400);
  c.Brush.Color = clRed;
  c.Ellipse(300, 400, 900, 800);
  c.MoveTo(100, 1000);
  c.LineTo(2000, 1000);
  TBitmap bmp(4, 4);
  bmp.Canvas().Brush.Color = clBlue;
  bmp.Canvas().FillRect({0, 0, 2, 2});
  c.StretchDraw({300, 1200, 700, 1600}, bmp);
  p.NewPage();
  EXPECT_EQ(p.PageNumber(), 2);
  c.TextOut(200, 200, std::string("Second page, temp\xE9rature"));
  TRect r{200, 400, 1200, 900};
  c.DrawText("Wrapped words on the second page", r, DT_WORDBREAK | DT_CENTER);
  p.EndDoc();
  EXPECT_FALSE(p.Printing());
  const std::string pdf = p.LastFile();
  ASSERT_EQ(pdf, dir.path() + "/print/Station report.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(FileCount(dir.path() + "/print"), 1u);  // no temporary file left

  const std::string info = Capture("pdfinfo '" + pdf + "' 2>&1");
  EXPECT_EQ(Field(info, "Pages"), "2") << info;
  EXPECT_EQ(Field(info, "Title"), "Station report") << info;
  EXPECT_NE(Field(info, "Page size").find("(A4)"), std::string::npos) << info;
  const std::string text = Capture("pdftotext '" + pdf + "' - 2>&1");
  EXPECT_NE(text.find("First page of the report"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page, temp\xC3\xA9rature"), std::string::npos) << text;
  EXPECT_NE(text.find("Wrapped"), std::string::npos) << text;
  EXPECT_LT(text.find("First page"), text.find("\f")) << "first text on page one";
}

TEST(PrinterJobs, LandscapeNamesAndAbort) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  TPrinter p(dir.path(), "pdf");
  p.SetOrientation(poLandscape);
  p.SetResolution(600);
  ASSERT_EQ(p.Printers().size(), 1u);
  p.SetPrinterIndex(-1);
  EXPECT_EQ(p.PrinterIndex(), 0);
  EXPECT_THROW(p.SetPrinterIndex(1), EPrinter);
  EXPECT_THROW(p.SetResolution(0), EPrinter);
  EXPECT_EQ(p.PageWidth(), 7016);
  EXPECT_EQ(p.PageHeight(), 4961);
  p.Title = "../../etc/passwd";  // a title never leaves the folder
  p.BeginDoc();
  EXPECT_THROW(p.SetOrientation(poPortrait), EPrinter);
  EXPECT_THROW(p.BeginDoc(), EPrinter);
  p.EndDoc();
  EXPECT_EQ(fs::path(p.LastFile()).parent_path(), fs::path(dir.path()));
  const std::string info = Capture("pdfinfo '" + p.LastFile() + "' 2>&1");
  EXPECT_EQ(Field(info, "Page size").rfind("841.89 x 595.27", 0), 0u) << info;
  EXPECT_EQ(Field(info, "Pages"), "1") << info;
  // The same title again gets a new name; an aborted job leaves nothing.
  p.BeginDoc();
  p.EndDoc();
  EXPECT_NE(p.LastFile().find("(2).pdf"), std::string::npos) << p.LastFile();
  p.Title = "Dropped";
  p.BeginDoc();
  p.Canvas().TextOut(0, 0, "never printed");
  p.Abort();
  EXPECT_TRUE(p.Aborted());
  EXPECT_EQ(FileCount(dir.path()), 2u);
  EXPECT_THROW(p.EndDoc(), EPrinter);
  EXPECT_THROW(p.NewPage(), EPrinter);
}

TEST(PrinterJobs, NoPrinterModeRefusesEveryJobWithOneError) {
  TempDir dir;
  TPrinter p(dir.path() + "/out", "none");
  EXPECT_FALSE(p.Available());
  EXPECT_TRUE(p.Printers().empty());
  EXPECT_EQ(p.PrinterIndex(), -1);
  EXPECT_THROW(p.SetPrinterIndex(-1), EPrinter);
  try {
    p.BeginDoc();
    FAIL() << "BeginDoc without a printer";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), kNoPrinterMessage);
  }
  EXPECT_THROW(p.PageWidth(), EPrinter);
  EXPECT_THROW(p.Canvas(), EPrinter);
  EXPECT_FALSE(p.Printing());
  EXPECT_FALSE(fs::exists(dir.path() + "/out"));
}

TEST(PrinterJobs, FolderComesFromTheSettingThenTheDataFolder) {
  const char* keep = std::getenv("KOV_PRINT_DIR");
  const std::string saved = keep ? keep : "";
  setenv("KOV_PRINT_DIR", "/tmp/kov-some-folder", 1);
  EXPECT_EQ(DefaultPrintFolder(), "/tmp/kov-some-folder");
  unsetenv("KOV_PRINT_DIR");
  setenv("XDG_DATA_HOME", "/tmp/kov-xdg", 1);
  EXPECT_EQ(DefaultPrintFolder(), "/tmp/kov-xdg/kovant/print");
  unsetenv("XDG_DATA_HOME");
  EXPECT_NE(DefaultPrintFolder().find("/.local/share/kovant/print"), std::string::npos);
  if (keep) setenv("KOV_PRINT_DIR", saved.c_str(), 1);
}

}  // namespace
