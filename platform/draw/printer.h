// TPrinter: each job (BeginDoc .. EndDoc) is drawn through the ordinary
// TCanvas into one PDF document, which goes to a CUPS printer through libcups
// (a queue through the scheduler libcups finds, a URI to the printer itself)
// or, without one, into the print folder; either way the job's place is
// reported to the program (ReportToHost) and kept in LastJob(). A job the printer
// refuses, or one for a default printer that cannot be reached, is kept in
// the print folder and EndDoc throws EPrinter saying where.
//
// Settings (environment):
//   KOV_PRINT_DIR  the print folder (default $XDG_DATA_HOME/kovant/print, or
//                  ~/.local/share/kovant/print; userfolders.h)
//   KOV_PRINTER    unset or empty: the system's default CUPS destination, or
//                  the print folder when there is none. "pdf": the print
//                  folder. A CUPS destination's name, or a printer's URI
//                  (ipp://host:port/...): that printer; a name CUPS does not
//                  know fails each job with an error naming it.
//                  "none" runs without a printer: every call that needs one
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

// A job part of which could not be drawn: nothing of it was printed.
class EPrintDrawing : public EPrinter {
 public:
  using EPrinter::EPrinter;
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
  // "", "pdf", "record", "none", or a printer's name or URI (refused while
  // printing).
  void SetMode(const std::string& mode);
  bool Records() const { return recording_; }
  // The recording mode's calls of the current or last job: its title first,
  // then the canvas calls and page breaks, then the end (an aborted job has
  // none).
  const TCanvasLog& Log() const { return log_; }
  // The printers a print dialog would list (empty without a printer): every
  // CUPS destination ("name" or "name/instance", by name), the printer the
  // setting names first when CUPS does not list it; "PDF" (the print
  // folder) when there is none.
  std::vector<std::string> Printers() const;
  // The selected printer's index in Printers(): the default's until one is
  // selected (-1 when there is no default, or the selected one went away).
  int PrinterIndex() const;
  // Selects the index-th printer of the list for the jobs to come; -1
  // selects the default printer again. An index outside the list throws
  // EPrinter and keeps the selection.
  void SetPrinterIndex(int index);

  void BeginDoc();
  void NewPage();
  // Finishes the job: sends its PDF to the printer, or moves it into the
  // print folder. A printer that refuses the job, or a default printer that
  // cannot be reached, leaves the PDF in the print folder and throws
  // EPrinter saying so. A job part of which could not be drawn (a font
  // cairo cannot make at its size) is dropped, and EndDoc throws
  // EPrintDrawing saying what was lost.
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
  // The PDF of the last job that ended in the print folder ("" when it went
  // to a printer).
  std::string LastFile() const { return lastFile_; }
  // Where the last job went, as told to the user: the file, or the printer
  // and its job number.
  std::string LastJob() const { return lastJob_; }

 private:
  void NeedPrinter() const;
  void Idle(const char* what) const;
  void StartJob();
  void PrepareCanvas();
  void StartFileJob();
  double PageWidthPt() const;
  double PageHeightPt() const;
  void SendJob();
  std::string SaveJob(const std::string& bytes);

  std::string folder_;
  bool available_ = true;
  bool recording_ = false;
  bool folderOnly_ = false;
  std::string destination_;  // a printer's name or URI; "" for the default
  std::string selected_;     // the printer SetPrinterIndex chose; "" for the default
  struct Listing {
    std::vector<std::string> names;
    int defaultIndex = -1;
    bool folderEntry = false;  // the list is the print folder's entry only
  };
  Listing List() const;
  // Why a job of the default printer went to the print folder instead, for
  // its end to tell ("" when that is the machine's way).
  std::string unreached_;
  struct CupsJob;
  std::unique_ptr<CupsJob> cups_;
  TCanvasLog log_;
  TPrinterOrientation orientation_ = poPortrait;
  int dpi_ = 300;
  int paperW_ = 2100, paperH_ = 2970;
  cairo_surface_t* surface_ = nullptr;
  cairo_surface_t* measuring_ = nullptr;
  TCanvas canvas_;
  int page_ = 0;
  bool aborted_ = false;
  // A job for the print folder, made in memory and written whole at its end.
  std::string fileBytes_;
  std::string lastFile_, lastJob_;
};

// The program's printer.
TPrinter& Printer();

// Gives the canvas (a printer's) the font at its size in points: a screen
// font's pixel height would print smaller the finer the printer.
void SetFontAtPointSize(TCanvas& c, const TFont& f);
