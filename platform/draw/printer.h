// TPrinter: print jobs become PDF files. Each job (BeginDoc .. EndDoc) is one
// PDF in the print folder; pages are drawn through the ordinary TCanvas.
//
// Settings (environment):
//   KOV_PRINT_DIR  the print folder (default $XDG_DATA_HOME/kovant/print, or
//                  ~/.local/share/kovant/print)
//   KOV_PRINTER    "none" runs without a printer: every call that needs one
//                  throws EPrinter with kNoPrinterMessage. "record" prints
//                  to no file: every canvas call of a job is kept in Log(),
//                  in printer pixels, so print-outs can be checked exactly.
#pragma once
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/draw/canvas.h"

typedef struct _cairo_surface cairo_surface_t;

class EPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr const char* kNoPrinterMessage = "No printer is installed";

enum TPrinterOrientation { poPortrait, poLandscape };

std::string DefaultPrintFolder();

class TPrinter {
 public:
  // folder "" means the setting / default; mode "" means the KOV_PRINTER setting.
  explicit TPrinter(std::string folder = "", std::string mode = "");
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  bool Available() const { return available_; }
  void SetAvailable(bool on) { available_ = on; }
  // "pdf", "record" or "none" (refused while printing).
  void SetMode(const std::string& mode);
  bool Records() const { return recording_; }
  // The recording mode's calls of the current or last job: its title first,
  // then the canvas calls and page breaks, then the end (an aborted job has
  // none).
  const TCanvasLog& Log() const { return log_; }
  // The printer names a print dialog would list (empty without a printer).
  std::vector<std::string> Printers() const;
  // Index into Printers(); -1 selects the default printer. An index outside
  // the list throws EPrinter and keeps the selection.
  int PrinterIndex() const { return available_ ? std::max(index_, 0) : -1; }
  void SetPrinterIndex(int index);

  void BeginDoc();
  void NewPage();
  // Finishes the job and moves its PDF into the print folder.
  void EndDoc();
  // Drops the job; no file is left.
  void Abort();
  bool Printing() const { return surface_ != nullptr; }
  bool Aborted() const { return aborted_; }
  int PageNumber() const { return page_; }

  // Outside a job the canvas measures texts as a job would; drawing there
  // prints nothing. Its font stays from one job to the next.
  TCanvas& Canvas();
  // Page size in pixels at the resolution, after orientation.
  int PageWidth() const;
  int PageHeight() const;

  std::string Title;
  // Changing orientation, resolution or paper during a job is refused.
  TPrinterOrientation Orientation() const { return orientation_; }
  void SetOrientation(TPrinterOrientation o);
  int Resolution() const { return dpi_; }
  void SetResolution(int dpi);
  // Portrait paper size in tenths of a millimetre (default A4: 2100 x 2970).
  void SetPaperSize(int widthTenthMm, int heightTenthMm);

  std::string Folder() const { return folder_; }
  // The PDF of the last job that ended.
  std::string LastFile() const { return lastFile_; }

 private:
  void NeedPrinter() const;
  void Idle(const char* what) const;
  void StartJob();
  void PrepareCanvas();

  std::string folder_;
  bool available_ = true;
  bool recording_ = false;
  TCanvasLog log_;
  TPrinterOrientation orientation_ = poPortrait;
  int dpi_ = 300;
  int index_ = 0;
  int paperW_ = 2100, paperH_ = 2970;
  cairo_surface_t* surface_ = nullptr;
  cairo_surface_t* measuring_ = nullptr;
  TCanvas canvas_;
  int page_ = 0;
  bool aborted_ = false;
  std::string tmpFile_, finalFile_, lastFile_;
};

// The program's printer.
TPrinter& Printer();

// Gives the canvas (a printer's) the font at its size in points: a screen
// font's pixel height would print smaller the finer the printer.
void SetFontAtPointSize(TCanvas& c, const TFont& f);
