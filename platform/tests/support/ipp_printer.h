// A real IPP printer for the printing tests: CUPS's ippeveprinter on a
// loopback port, keeping every document it receives in a spool folder of
// its own. It needs a D-Bus system bus to start; a private one is started
// beside it.
#pragma once
#include <string>
#include <vector>

class IppPrinter {
 public:
  IppPrinter();
  ~IppPrinter();
  IppPrinter(const IppPrinter&) = delete;
  IppPrinter& operator=(const IppPrinter&) = delete;

  // False, with the reason, when the printer could not be started.
  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  // The printer's URI, as KOV_PRINTER takes it.
  std::string Uri() const;
  // The documents kept so far, waiting up to timeoutMs for at least count.
  std::vector<std::string> Documents(size_t count = 0, int timeoutMs = 30000) const;

 private:
  std::string dir_;
  int port_ = 0;
  int bus_ = 0, printer_ = 0;
  std::string why_;
};
