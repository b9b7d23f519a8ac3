#include "platform/draw/printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/userfolders.h"
#include "platform/system/hostreport.h"

namespace fs = std::filesystem;

namespace {

// An lpoptions file holds a few lines.
constexpr uint64_t kMaxOptionsFileBytes = 1u << 20;

// A file name from a job title: safe characters only, never a path.
std::string SafeName(const std::string& title) {
  std::string s;
  for (unsigned char c : title) {
    if (std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '.')
      s += static_cast<char>(c);
    else
      s += '_';
    if (s.size() >= 100) break;
  }
  while (!s.empty() && (s.front() == '.' || s.front() == ' ')) s.erase(s.begin());
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "Document" : s;
}

void Tell(const std::string& text) { ReportToHost(text); }

struct DestDeleter {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

// The CUPS destination a job goes to: the named one ("name" or
// "name/instance"; a URI names a printer directly, with no scheduler in
// between), else the system's default; null when there is none.
DestPtr FindDestination(const std::string& name) {
  if (name.find("://") != std::string::npos) return DestPtr(cupsGetDestWithURI(nullptr, name.c_str()));
  if (name.empty()) return DestPtr(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
  const size_t slash = name.find('/');
  const std::string base = name.substr(0, slash);
  const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
  return DestPtr(cupsGetNamedDest(CUPS_HTTP_DEFAULT, base.c_str(), instance.empty() ? nullptr : instance.c_str()));
}

std::string ListedName(const cups_dest_t& d) {
  return d.instance ? std::string(d.name) + "/" + d.instance : std::string(d.name);
}

// Every destination of the scheduler libcups finds, in its order (by name),
// and which is the default ("" when none is).
std::vector<std::string> CupsDestinations(std::string& defaultName) {
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back(ListedName(dests[i]));
    if (dests[i].is_default) defaultName = names.back();
  }
  cupsFreeDests(n, dests);
  return names;
}

// The default printer the user named where libcups looks before it asks the
// scheduler (LPDEST or PRINTER, the lpoptions files); "" when none.
std::string LocallyNamedDefault() {
  for (const char* var : {"LPDEST", "PRINTER"})
    if (const char* v = std::getenv(var); v && *v && std::string(v) != "lp") return v;
  std::vector<std::string> files;
  if (const char* home = std::getenv("HOME"); home && *home) files.push_back(std::string(home) + "/.cups/lpoptions");
  const char* root = std::getenv("CUPS_SERVERROOT");
  files.push_back(std::string(root && *root ? root : "/etc/cups") + "/lpoptions");
  for (const std::string& file : files) {
    std::string text;
    if (!LoadHostFileBytes(file, text, kMaxOptionsFileBytes)) continue;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string key, name;
      if (words >> key >> name && (key == "Default" || key == "default")) return name;
    }
  }
  return {};
}

// Why a job for the default printer found none, when the user should be
// told; "" on a machine without CUPS, where the print folder is the printer.
std::string WhyNoDefaultPrinter() {
  const std::string named = LocallyNamedDefault();
  const std::string server = cupsServer();
  std::string down;
  if (http_t* h = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr)) {
    httpClose(h);
  } else {
    const int e = errno;
    down = e ? std::strerror(e) : cupsLastErrorString();
  }
  if (!down.empty()) {
    if (!named.empty()) return "The printer \"" + named + "\" cannot be reached: the print scheduler does not answer (" + down + ")";
    // libcups names its local socket only when one is there, and localhost otherwise.
    if (server != "localhost") return "The print scheduler " + server + " does not answer (" + down + ")";
    return {};
  }
  if (!named.empty()) return "The printer \"" + named + "\" is not known to the print scheduler";
  return {};
}

std::string DestinationName(const cups_dest_t& d, const std::string& asGiven) {
  return asGiven.find("://") != std::string::npos ? asGiven : std::string(d.name);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// A job on its way to a CUPS printer: its PDF is kept in memory until it ends.
struct TPrinter::CupsJob {
  DestPtr dest;
  std::string name;
  std::string bytes;
};

std::string DefaultPrintFolder() {
  if (const char* d = std::getenv("KOV_PRINT_DIR"); d && *d) return d;
  return UserDataHome() + "/kovant/print";
}

TPrinter::TPrinter(std::string folder, std::string mode) : folder_(std::move(folder)) {
  if (folder_.empty()) folder_ = DefaultPrintFolder();
  if (mode.empty())
    if (const char* m = std::getenv("KOV_PRINTER")) mode = m;
  SetMode(mode);
  canvas_.Font.PixelsPerInch = dpi_;
  canvas_.Font.SetSize(10);
}

void TPrinter::SetMode(const std::string& mode) {
  Idle("the printer");
  available_ = mode != "none";
  recording_ = mode == "record";
  folderOnly_ = mode == "pdf";
  destination_ = mode == "none" || mode == "record" || mode == "pdf" ? "" : mode;
  selected_.clear();
}

TPrinter::~TPrinter() {
  if (Printing()) Abort();
  canvas_.Attach(nullptr);
  if (measuring_) cairo_surface_destroy(measuring_);
}

TPrinter::Listing TPrinter::List() const {
  Listing l;
  if (!available_) return l;
  if (recording_ || folderOnly_) {
    l.names = {recording_ ? "Recorder" : "PDF"};
    l.defaultIndex = 0;
    l.folderEntry = folderOnly_;
    return l;
  }
  std::string defaultName;
  l.names = CupsDestinations(defaultName);
  // The printer the setting names is the default, listed first when CUPS
  // does not list it (a printer's URI).
  if (!destination_.empty()) {
    defaultName = destination_;
    if (std::find(l.names.begin(), l.names.end(), destination_) == l.names.end())
      l.names.insert(l.names.begin(), destination_);
  }
  if (l.names.empty()) {
    l.names = {"PDF"};
    l.folderEntry = true;
    defaultName = "PDF";
  }
  const auto it = std::find(l.names.begin(), l.names.end(), defaultName);
  l.defaultIndex = it == l.names.end() ? -1 : static_cast<int>(it - l.names.begin());
  return l;
}

std::vector<std::string> TPrinter::Printers() const { return List().names; }

int TPrinter::PrinterIndex() const {
  if (!available_) return -1;
  const Listing l = List();
  if (selected_.empty()) return l.defaultIndex;
  const auto it = std::find(l.names.begin(), l.names.end(), selected_);
  return it == l.names.end() ? -1 : static_cast<int>(it - l.names.begin());
}

void TPrinter::SetPrinterIndex(int index) {
  NeedPrinter();
  Idle("the printer");
  const Listing l = List();
  if (index < -1 || index >= static_cast<int>(l.names.size())) throw EPrinter("Printer selected is not valid");
  // The print folder's entry is the default itself.
  selected_ = index < 0 || l.folderEntry ? "" : l.names[static_cast<size_t>(index)];
}

void TPrinter::NeedPrinter() const {
  if (!available_) throw EPrinter(kNoPrinterMessage);
}

void TPrinter::Idle(const char* what) const {
  if (Printing()) throw EPrinter(std::string("Cannot change ") + what + " while printing");
}

void TPrinter::SetOrientation(TPrinterOrientation o) {
  Idle("the orientation");
  orientation_ = o;
}

void TPrinter::SetResolution(int dpi) {
  Idle("the resolution");
  if (dpi < 36 || dpi > 2400) throw EPrinter("Resolution out of range");
  dpi_ = dpi;
}

void TPrinter::SetPaperSize(int w, int h) {
  Idle("the paper size");
  if (w <= 0 || h <= 0 || w > 50000 || h > 50000) throw EPrinter("Paper size out of range");
  paperW_ = w;
  paperH_ = h;
}

int TPrinter::PageWidth() const {
  NeedPrinter();
  const int w = orientation_ == poPortrait ? paperW_ : paperH_;
  return static_cast<int>(std::lround(w / 254.0 * dpi_));
}

int TPrinter::PageHeight() const {
  NeedPrinter();
  const int h = orientation_ == poPortrait ? paperH_ : paperW_;
  return static_cast<int>(std::lround(h / 254.0 * dpi_));
}

TCanvas& TPrinter::Canvas() {
  NeedPrinter();
  if (!Printing()) {
    // Outside a job the canvas measures at the printer's resolution; what is
    // drawn there is never printed.
    if (!measuring_) measuring_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    if (canvas_.Surface() != measuring_) canvas_.Attach(measuring_);
    PrepareCanvas();
  }
  return canvas_;
}

void TPrinter::PrepareCanvas() {
  canvas_.SetDeviceSize(PageWidth(), PageHeight(), dpi_ / 72.0);
  // The font stays from job to job; only its resolution follows the printer's.
  const int points = canvas_.Font.Size();
  canvas_.Font.PixelsPerInch = dpi_;
  canvas_.Font.SetSize(points);
}

void TPrinter::BeginDoc() {
  NeedPrinter();
  if (Printing()) throw EPrinter("Printing in progress");
  if (recording_) {
    surface_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    log_ = {};
    log_.Add(coBeginDoc, AnsiToUtf8(Title));
    StartJob();
    return;
  }
  unreached_.clear();
  if (!folderOnly_) {
    const std::string target = selected_.empty() ? destination_ : selected_;
    DestPtr dest = FindDestination(target);
    if (!dest && !target.empty())
      throw EPrinter("The printer \"" + target + "\" is not known (" + cupsLastErrorString() + ")");
    // The job still goes into the print folder; its end says why.
    if (!dest) unreached_ = WhyNoDefaultPrinter();
    if (dest) {
      auto job = std::make_unique<CupsJob>();
      job->name = DestinationName(*dest, target);
      job->dest = std::move(dest);
      cairo_surface_t* s = cairo_pdf_surface_create_for_stream(AppendBytes, &job->bytes, PageWidthPt(), PageHeightPt());
      if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw EPrinter("Cannot make the print job for the printer \"" + job->name + "\"");
      }
      cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, AnsiToUtf8(Title).c_str());
      cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "Kovant");
      cups_ = std::move(job);
      surface_ = s;
      StartJob();
      return;
    }
  }
  StartFileJob();
}

double TPrinter::PageWidthPt() const { return (orientation_ == poPortrait ? paperW_ : paperH_) / 254.0 * 72.0; }
double TPrinter::PageHeightPt() const { return (orientation_ == poPortrait ? paperH_ : paperW_) / 254.0 * 72.0; }

void TPrinter::StartFileJob() {
  fileBytes_.clear();
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(AppendBytes, &fileBytes_, PageWidthPt(), PageHeightPt());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw EPrinter("Cannot make the print file for the job \"" + Title + "\"");
  }
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, AnsiToUtf8(Title).c_str());
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "Kovant");
  surface_ = s;
  StartJob();
}

void TPrinter::StartJob() {
  aborted_ = false;
  page_ = 1;
  canvas_.Attach(surface_);
  PrepareCanvas();
  canvas_.Pen = TPen{};
  canvas_.Brush = TBrush{};
  canvas_.RecordInto(recording_ ? &log_ : nullptr);
}

void TPrinter::NewPage() {
  NeedPrinter();
  if (!Printing()) throw EPrinter("Printer is not printing");
  cairo_surface_show_page(surface_);
  ++page_;
  if (recording_) {
    log_.Page = page_;
    log_.Add(coNewPage);
  }
  canvas_.SetOrigin(0, 0);
  canvas_.ResetClip();
}

void TPrinter::EndDoc() {
  NeedPrinter();
  if (!Printing()) throw EPrinter("Printer is not printing");
  // A job that lost part of its drawing is not printed as if whole.
  const std::string lost = canvas_.Failure();
  if (!lost.empty()) {
    const std::string title = AnsiToTerminal(Title);
    Abort();
    lastFile_.clear();
    lastJob_.clear();
    throw EPrintDrawing("Print job \"" + title + "\" failed: " + lost + "; nothing was printed");
  }
  canvas_.Attach(nullptr);
  canvas_.RecordInto(nullptr);
  if (recording_) {
    log_.Add(coEndDoc);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    page_ = 0;
    lastFile_.clear();
    lastJob_.clear();
    return;
  }
  if (cups_) {
    SendJob();
    return;
  }
  // The document is whole only once the surface is finished without error.
  cairo_surface_finish(surface_);
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  page_ = 0;
  lastFile_.clear();
  lastJob_.clear();
  std::string bytes = std::move(fileBytes_);
  fileBytes_.clear();
  if (status != CAIRO_STATUS_SUCCESS)
    throw EPrinter("Print job \"" + Title + "\" failed: " + cairo_status_to_string(status) + "; nothing was printed");
  const std::string saved = SaveJob(bytes);
  Tell("Print job \"" + Title + "\" saved as " + Utf8ToAnsi(saved));
  if (!unreached_.empty()) throw EPrinter(unreached_ + "; it was saved as " + saved);
}

void TPrinter::SendJob() {
  cairo_surface_finish(surface_);
  const bool drawn = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  page_ = 0;
  std::unique_ptr<CupsJob> job = std::move(cups_);
  lastFile_.clear();
  lastJob_.clear();
  if (!drawn) throw EPrinter("Cannot make the print job for the printer \"" + job->name + "\"");
  const std::string title = AnsiToUtf8(Title);
  // A URI's printer is reached itself; a destination of the scheduler goes
  // through the scheduler the way libcups finds it (its local socket, or the
  // server the settings name), never to the printer-uri it advertises.
  const bool direct = job->name.find("://") != std::string::npos;
  http_t* http = CUPS_HTTP_DEFAULT;
  std::string why;
  if (direct) {
    char resource[1024];
    http = cupsConnectDest(job->dest.get(), CUPS_DEST_FLAGS_DEVICE, 30000, nullptr, resource, sizeof resource,
                           nullptr, nullptr);
    if (!http) why = cupsLastErrorString();
  }
  int id = 0;
  if (why.empty()) {
    cups_dinfo_t* info = cupsCopyDestInfo(http, job->dest.get());
    // A printer reached directly takes one job at a time and answers busy
    // meanwhile; a scheduler would have queued the job.
    ipp_status_t created;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((created = cupsCreateDestJob(http, job->dest.get(), info, &id, title.c_str(), 0, nullptr)) ==
               IPP_STATUS_ERROR_BUSY &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (created > IPP_STATUS_OK_EVENTS_COMPLETE) {
      why = cupsLastErrorString();
    } else if (cupsStartDestDocument(http, job->dest.get(), info, id, title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
                   HTTP_STATUS_CONTINUE ||
               cupsWriteRequestData(http, job->bytes.data(), job->bytes.size()) != HTTP_STATUS_CONTINUE ||
               cupsFinishDestDocument(http, job->dest.get(), info) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      why = cupsLastErrorString();
      cupsCancelDestJob(http, job->dest.get(), id);
    }
    cupsFreeDestInfo(info);
    if (direct) httpClose(http);
  }
  if (why.empty()) {
    lastJob_ = "printer \"" + job->name + "\", job " + std::to_string(id);
    Tell("Print job \"" + Title + "\" sent to the " + Utf8ToAnsi(lastJob_));
    return;
  }
  // Nothing printed is lost: the document stays in the print folder.
  std::string saved;
  try {
    saved = SaveJob(job->bytes);
  } catch (const EPrinter& e) {
    throw EPrinter("The printer \"" + job->name + "\" did not take the job (" + why + "); " + e.what());
  }
  throw EPrinter("The printer \"" + job->name + "\" did not take the job (" + why + "); it was saved as " + saved);
}

// Writes a finished document whole into the print folder under the job's
// title, beside what is there already: a name that is taken, by a file or
// by anything else, is never replaced. A write that does not reach its end
// leaves nothing and fails.
std::string TPrinter::SaveJob(const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (!fs::is_directory(folder_)) throw EPrinter("Cannot create the print folder " + folder_);
  const std::string base = SafeName(Title);
  for (int n = 1;; ++n) {
    const std::string name = folder_ + "/" + base + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".pdf";
    if (SaveHostFileNew(name, bytes)) {
      lastFile_ = name;
      lastJob_ = name;
      return name;
    }
    const DWORD why = GetLastError();
    if (why != ERROR_FILE_EXISTS || n >= 10000)
      throw EPrinter("Print job \"" + Title + "\" failed: cannot write the print file " + name + " (" +
                     WriteFailureText(why) + "); nothing was printed");
  }
}

void TPrinter::Abort() {
  if (!Printing()) return;
  canvas_.Attach(nullptr);
  canvas_.RecordInto(nullptr);
  cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  page_ = 0;
  aborted_ = true;
  cups_.reset();
  fileBytes_.clear();
}

TPrinter& Printer() {
  static TPrinter p;
  return p;
}

void SetFontAtPointSize(TCanvas& c, const TFont& f) {
  c.Font = f;
  c.Font.PixelsPerInch = c.GetDeviceCaps(LOGPIXELSY);
  c.Font.SetSize(f.Size());
}
