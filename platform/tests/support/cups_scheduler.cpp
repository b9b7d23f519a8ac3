/*
 * Runs a private cupsd for one test and points libcups, and the programs this process starts, at
 * it. The constructor finds the programs, makes a temporary folder tree and writes both
 * configuration files. It then starts cupsd in the foreground and polls its socket, and only after
 * that sets CUPS_SERVER; any failure leaves a reason in why_ and returns early. AddQueue and
 * SetDefault go through Admin, which runs lpadmin against the same socket. The destructor stops
 * the daemon, puts CUPS_SERVER back if the constructor had changed it, and removes the folder.
 */
#include "cups_scheduler.h"

#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "daemon.h"

namespace fs = std::filesystem;

namespace {

// Looks only in these four fixed folders, not on the PATH, and returns the first executable found;
// an empty result is what the constructor reads as "not installed".
std::string FindProgram(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string p = std::string(dir) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// True when something accepts a connection on the Unix socket, which is the sign that cupsd
// listens. The copy stops one byte short of sun_path, so the zero from value-initialization always
// ends the path.
bool Answers(const std::string& socketPath) {
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  socketPath.copy(a.sun_path, sizeof a.sun_path - 1);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

}  // namespace

CupsScheduler::CupsScheduler() {
  const std::string cupsd = FindProgram("cupsd");
  if (cupsd.empty() || FindProgram("lpadmin").empty()) {
    why_ = "cupsd or lpadmin not installed (package cups)";
    return;
  }
  // A short folder: the socket's path must fit a socket address.
  char tmpl[] = "/tmp/kov-cups-XXXXXX";
  // mkdtemp fills in the six X's in place, which is why tmpl is a writable array.
  if (!mkdtemp(tmpl)) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = tmpl;
  // The scheduler's own user (lp, when it runs as root) reaches its spool.
  chmod(dir_.c_str(), 0755);
  // create_directories makes missing parents too, and this overload throws on failure.
  for (const char* sub : {"etc", "spool", "spool/tmp", "cache", "state", "log"}) fs::create_directories(dir_ + "/" + sub);
  socket_ = dir_ + "/cups.sock";
  log_ = dir_ + "/log/cupsd.txt";
  // As root it runs its backends as lp; otherwise as this user.
  std::string user = "lp", userGroup = "lp", systemGroup = "root";
  // Not root: cupsd is told to run as the current effective user and group, by number when the
  // user or group database has no entry for them.
  if (geteuid() != 0) {
    const passwd* pw = getpwuid(geteuid());
    const struct group* gr = getgrgid(getegid());
    user = pw ? pw->pw_name : std::to_string(geteuid());
    userGroup = systemGroup = gr ? gr->gr_name : std::to_string(getegid());
  }
  // Listens on the socket alone, with no browsing, web interface or authentication, and every
  // location and operation open, so lpadmin needs no password.
  std::ofstream(dir_ + "/etc/cupsd.conf") << "Listen " << socket_ << "\n"
                                          << "LogLevel debug\nBrowsing No\nWebInterface No\n"
                                             "DefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                             "</Policy>\n";
  // Every writable path (requests, temp, cache, state, logs) lies inside dir_, while programs and
  // data come from the system's CUPS folders.
  std::ofstream(dir_ + "/etc/cups-files.conf")
      << "FileDevice No\nServerRoot " << dir_ << "/etc\nRequestRoot " << dir_ << "/spool\nTempDir " << dir_
      << "/spool/tmp\nCacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\n"
      << "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nDocumentRoot /usr/share/cups/doc-root\n"
      << "AccessLog " << dir_ << "/log/access_log\nErrorLog " << dir_ << "/log/error_log\nPageLog " << dir_
      << "/log/page_log\nUser " << user << "\nGroup " << userGroup << "\nSystemGroup " << systemGroup << "\n";
  // -f keeps cupsd in the foreground, so pid_ is the scheduler itself and StopDaemon can end and
  // reap it; its output is appended to log_.
  pid_ = StartDaemon({cupsd, "-f", "-c", dir_ + "/etc/cupsd.conf", "-s", dir_ + "/etc/cups-files.conf"}, {}, log_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 50 ms for up to 30 s and stops early if cupsd ends; a pid of 0 from a failed spawn
  // counts as not running.
  while (DaemonRunning(pid_) && !Answers(socket_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Checked again because the loop also ends at the deadline.
  if (!DaemonRunning(pid_) || !Answers(socket_)) {
    why_ = "cupsd did not start (see " + log_ + " and " + dir_ + "/log/error_log)";
    StopDaemon(pid_);
    pid_ = 0;
    return;
  }
  // Keeps any earlier CUPS_SERVER so the destructor can restore it.
  if (const char* s = std::getenv("CUPS_SERVER")) {
    hadServer_ = true;
    oldServer_ = s;
  }
  setenv("CUPS_SERVER", socket_.c_str(), 1);
  // setenv reaches programs started later; cupsSetServer reaches libcups in this process, which
  // may already have read the old setting.
  cupsSetServer(socket_.c_str());
  pointed_ = true;
}

// Stop comes first so cupsd is gone before its folder is removed; the error_code form of
// remove_all does not throw out of the destructor.
CupsScheduler::~CupsScheduler() {
  Stop();
  if (pointed_) {
    hadServer_ ? setenv("CUPS_SERVER", oldServer_.c_str(), 1) : unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void CupsScheduler::Stop() {
  StopDaemon(pid_);
  pid_ = 0;
}

// Puts "-h socket_" before the caller's arguments, so lpadmin always talks to this scheduler. A
// nonzero exit or a failure to run sets why_, for example "lpadmin refused the queue office (see
// …)", and that makes Ready() false from then on.
bool CupsScheduler::Admin(const std::string& what, std::initializer_list<std::string> args) {
  std::vector<std::string> argv{FindProgram("lpadmin"), "-h", socket_};
  argv.insert(argv.end(), args);
  if (RunToEnd(argv, {}, log_) == 0) return true;
  why_ = "lpadmin refused " + what + " (see " + log_ + ")";
  return false;
}

bool CupsScheduler::AddQueue(const std::string& name, const std::string& uri) {
  // -E enables the queue and lets it accept jobs, and -v sets its device URI. No driver is given,
  // so the queue is raw.
  return Admin("the queue " + name, {"-p", name, "-E", "-v", uri});
}

bool CupsScheduler::SetDefault(const std::string& name) { return Admin("the default " + name, {"-d", name}); }
