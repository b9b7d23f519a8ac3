// HARDCOPY on a real display prints the form as the screen shows it: a web
// page in a browser figure, drawn by the browser program in a window of its
// own, comes out on paper as it is on the screen. Read back from the PDF.
// Run under xvfb-run; skipped without a display or the browser program.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/controls/forms.h"
#include "platform/display/x11backend.h"
#include "platform/draw/printer.h"
#include "platform/system/hostreport.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "runtime/loader/screenevents.h"
#include "scriptlib/builtins/services/web_browser.h"
#include "scriptlib/builtins/system/print_spool.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

constexpr long kPageColour = 0x20C040;
constexpr TColor kFormColour = 0x00FFFF;  // yellow, as a colour value
constexpr long kFormRgb = 0xFFFF00;

bool Near(uint32_t a, long b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
  return true;
}

TEST(HardcopyX11, AWebPageOnTheFormIsPrintedAsShown) {
  if (!kov::InstallDisplayBackend() || !x11probe::Open()) GTEST_SKIP() << "no display";
  if (WebBrowserProgram().empty()) GTEST_SKIP() << "no browser program";
  SetHostReportSink(PrintReportOnStandardError);
  TempDir dir;
  const std::string page = dir / "page.html";
  WriteWholeFile(page, "<html><body style=\"margin:0;background:#20c040\"></body></html>");

  auto* form = new TScreenForm(Application);
  form->SetBounds(20, 20, 320, 240);
  form->Color = kFormColour;
  auto* browser = new TWebBrowser(form, nullptr);
  browser->SetParent(form);
  browser->SetBounds(40, 60, 200, 120);
  form->Show();
  PumpUntil([] { return true; }, 0);
  browser->Backend().Navigate("file://" + page);
  const unsigned long ours = kov::DisplayBackend()->NativeWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return x11probe::Pixel(ours, 140, 120) == kPageColour; }, 30))
      << "the page never showed: " << std::hex << x11probe::Pixel(ours, 140, 120);

  TPrinter pdf(dir.path(), "pdf");
  SetSpoolPrinter(&pdf);
  CompiledScript script;
  std::string error;
  ASSERT_TRUE(script.Compile("BEGIN HARDCOPY; END.\n", error, "H")) << error;
  ScriptLoader loader;
  CurrentForm = form;
  const bool ran = script.Run(loader, error, "H");
  CurrentForm = nullptr;
  SetSpoolPrinter(nullptr);
  ASSERT_TRUE(ran) << error;
  ASSERT_FALSE(pdf.LastFile().empty());

  // The form goes page-wide between margins of 250 printer pixels from the
  // top: a point of the form lands at 250 + x * scale, y * scale.
  constexpr int kDpi = 50;
  const PdfPicture shot = PdfPage(pdf.LastFile(), kDpi);
  ASSERT_GT(shot.width, 0) << "pdftoppm could not draw " << pdf.LastFile();
  const double scale = (pdf.PageWidth() - 500.0) / form->Width();
  auto at = [&](int x, int y) {
    const double k = static_cast<double>(kDpi) / pdf.Resolution();
    return shot.At(static_cast<int>((250 + x * scale) * k), static_cast<int>(y * scale * k));
  };
  EXPECT_TRUE(Near(at(140, 120), kPageColour)) << std::hex << at(140, 120);
  EXPECT_TRUE(Near(at(60, 80), kPageColour)) << std::hex << at(60, 80);
  EXPECT_TRUE(Near(at(20, 20), kFormRgb)) << std::hex << at(20, 20);
  EXPECT_TRUE(Near(at(280, 200), kFormRgb)) << std::hex << at(280, 200);

  delete browser;
  delete form;
  x11probe::Close();
}

}  // namespace
