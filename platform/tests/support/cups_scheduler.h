// A CUPS scheduler of the test's own: cupsd in a folder of its own, reached
// through its local socket only (nothing on TCP), with queues the test adds.
// While it lives, libcups in this process and the programs it starts (the
// CUPS_SERVER setting) talk to it and to no other scheduler.
#pragma once
#include <initializer_list>
#include <string>

class CupsScheduler {
 public:
  CupsScheduler();
  ~CupsScheduler();
  CupsScheduler(const CupsScheduler&) = delete;
  CupsScheduler& operator=(const CupsScheduler&) = delete;

  // False, with the reason, when it could not start (cupsd not installed,
  // or refused to run here).
  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  const std::string& Socket() const { return socket_; }
  // A raw queue that sends its jobs to the printer at uri; false, with the
  // reason in Why(), when lpadmin refused it.
  bool AddQueue(const std::string& name, const std::string& uri);
  bool SetDefault(const std::string& name);
  // Stops the scheduler; it stays the one libcups is pointed at.
  void Stop();

 private:
  bool Admin(const std::string& what, std::initializer_list<std::string> args);
  std::string dir_, socket_, log_;
  int pid_ = 0;
  std::string why_;
  std::string oldServer_;
  bool hadServer_ = false;
  bool pointed_ = false;
};
