/*
 * Starts a private dbus-daemon and an ippeveprinter on a loopback port, both under a temporary
 * folder, and reads back the PDF files the printer keeps. The constructor checks for both programs
 * through the shell, starts the bus and waits for its socket file. It then tries up to three free
 * ports for the printer, and any failure leaves a reason in why_. The destructor stops the
 * printer, then the bus, then removes the folder.
 */
#include "ipp_printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "daemon.h"

namespace fs = std::filesystem;

namespace {

// A port free on both loopback addresses, which the printer listens on.
int FreePort() {
  // Binding to port 0 lets the kernel pick a free port, read back with getsockname; 0 is returned
  // when that fails.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// True when a TCP connect to loopback on port succeeds.
bool Answers(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

}  // namespace

IppPrinter::IppPrinter() {
  if (std::system("command -v ippeveprinter >/dev/null 2>&1 && command -v dbus-daemon >/dev/null 2>&1") != 0) {
    why_ = "ippeveprinter (cups-ipp-utils) or dbus-daemon not installed";
    return;
  }
  char tmpl[] = "/tmp/kov-ipp-XXXXXX";
  if (!mkdtemp(tmpl)) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = tmpl;
  fs::create_directories(dir_ + "/spool");
  const std::string log = dir_ + "/log.txt";
  const std::string bus = dir_ + "/bus";
  // dbus-daemon creates the socket file at bus once it listens, so that file is the sign of
  // readiness.
  bus_ = StartDaemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}, {}, log);
  // One 20 s deadline covers the bus and every printer attempt.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (bus_ && !fs::exists(bus) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!fs::exists(bus)) {
    why_ = "the D-Bus daemon did not start";
    return;
  }
  for (int attempt = 0; attempt < 3 && !port_; ++attempt) {
    const int port = FreePort();
    // -k keeps every received document under the spool folder given by -d; the extra variable
    // points the printer at the private bus.
    printer_ = StartDaemon({"ippeveprinter", "-p", std::to_string(port), "-n", "localhost", "-d", dir_ + "/spool", "-k",
                      "-f", "application/pdf", "-r", "off", "Kov Test Printer"},
                     {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus}, log);
    while (DaemonRunning(printer_) && !Answers(port) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A failed attempt is stopped and the loop tries a new port within the same deadline.
    if (DaemonRunning(printer_) && Answers(port)) port_ = port;
    else StopDaemon(printer_), printer_ = 0;
  }
  if (!port_) why_ = "ippeveprinter did not start (see " + log + ")";
}

IppPrinter::~IppPrinter() {
  StopDaemon(printer_);
  StopDaemon(bus_);
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

// port_ stays 0 when the printer did not start, which yields port 0 here.
std::string IppPrinter::Uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/print"; }

// Scans the spool every 50 ms for .pdf files, sorted by path, until count are found or the
// deadline passes; with count 0 the first scan is enough. It then waits until the total size stays
// the same across one 300 ms pause. For example, sizes 0, 4096, 4096 take two pauses.
std::vector<std::string> IppPrinter::Documents(size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::vector<std::string> found;
    std::error_code ec;
    // An iteration error ends the scan with whatever was found so far.
    for (auto it = fs::recursive_directory_iterator(dir_ + "/spool", ec); !ec && it != fs::end(it); it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".pdf") found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    if (found.size() >= count || std::chrono::steady_clock::now() >= deadline) {
      // A document may still be arriving: its size settles first.
      auto sizes = [&] {
        uintmax_t total = 0;
        for (const std::string& f : found) total += fs::file_size(f, ec);
        return total;
      };
      for (uintmax_t last = sizes(), now = 0;; last = now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if ((now = sizes()) == last) break;
      }
      return found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
