#include "apps/dpconf/stopsignals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/controls/timer.h"
#include "platform/display/displaydialogs.h"

namespace {

// The signals are held back in every thread and taken by the loop's timer:
// no handler runs in the middle of the program's own code (under the i386
// emulator a handler that interrupts one thread can leave another thread's
// thread pointer behind, and every later call that asks which thread it is
// on goes wrong).
// A closed terminal ends the program as Ctrl-C does, unless it was started
// to outlive its terminal (nohup: SIGHUP ignored from the start).
bool hangupEnds = true;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  if (hangupEnds) sigaddset(&set, SIGHUP);
  return set;
}

bool stopRequested = false;

// How often the loop looks for a signal held back.
constexpr int kStopLookMs = 100;
// A modal screen or box closed is given this long to go before the next look.
constexpr int kModalCloseMs = 100;

// Modal screens were told to close at the last look: one still open at the
// next refused (a close check that fails, such as a compile error's).
int closesAsked = 0;

}  // namespace

bool CancelModalForms() {
  bool any = false;
  for (int i = 0; Screen && i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f && f->Visible() && (f->FormState & fsModal)) {
      f->ModalResult = mrCancel;
      any = true;
    }
  }
  return any;
}

void CatchStopSignals() {
  struct sigaction hangup {};
  hangupEnds = sigaction(SIGHUP, nullptr, &hangup) != 0 || hangup.sa_handler != SIG_IGN;
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool TakeStopRequest() {
  const sigset_t set = StopSignals();
  const timespec now{0, 0};
  if (sigtimedwait(&set, nullptr, &now) < 0) return false;
  // Taken: the next one, of either kind, ends the program at once.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  if (hangupEnds) signal(SIGHUP, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return true;
}

bool CloseWhatWaitsUnattended() {
  SetDialogResponder(UnattendedAnswer);
  // Open boxes and modal screens are cancelled first, as a user would (a box
  // as by Escape).
  if (kov::CancelOpenMessageBoxes() > 0) return true;
  if (closesAsked == 0) {
    if (!CancelModalForms()) return false;
    closesAsked = 1;
    return true;
  }
  // One still open refused to close (its close check failed): it is hidden,
  // which ends its modal loop without asking again and saves nothing of it.
  bool any = false;
  for (int i = 0; Screen && i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f && f->Visible() && (f->FormState & fsModal)) {
      f->Hide();
      any = true;
    }
  }
  closesAsked = 0;
  return any;
}

void StartStopWatch() {
  auto* look = new TTimer(Application);
  look->SetInterval(kStopLookMs);
  look->SetOnTimer([look] {
    if (!stopRequested && !TakeStopRequest()) return;
    stopRequested = true;
    if (CloseWhatWaitsUnattended()) {
      look->SetInterval(kModalCloseMs);
      return;
    }
    delete look;
    Application->Terminate();  // the screens see their ending cycle
  });
}
