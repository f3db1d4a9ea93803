#include "platform/stop_signals.h"

#include <sys/time.h>

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t g_pending = 0;
volatile std::sig_atomic_t g_arrived = 0;

extern "C" void OnStopSignal(int signal) {
  // The first signal decides how the run ends.
  if (g_pending == 0) {
    g_pending = signal;
  }
  g_arrived = 1;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The wake-ups only interrupt the call they come in; there is nothing to do.
extern "C" void OnWakeUp(int) {}

// True once SIGALRM is caught by OnWakeUp; until then a wake-up would end
// the process.
bool g_wake_ups_caught = false;

// How soon a blocked call looks again for a stop signal that came just
// before it.
constexpr suseconds_t kWakeUpMicroseconds = 50'000;

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: an open or read that waits on a pipe, a FIFO or a
  // terminal, and a lock that waits, return with EINTR, so that the run can
  // stop instead of waiting on.
  action.sa_flags = 0;
  for (int signal : kStopSignals) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction wake_up {};
  wake_up.sa_handler = OnWakeUp;
  sigemptyset(&wake_up.sa_mask);
  // Not restarted either: the call it comes in returns with EINTR.
  wake_up.sa_flags = 0;
  g_wake_ups_caught = sigaction(SIGALRM, &wake_up, nullptr) == 0;
}

WakeUpsWhileBlocked::WakeUpsWhileBlocked() {
  if (!g_wake_ups_caught) {
    return;
  }
  struct itimerval every {};
  every.it_interval.tv_usec = kWakeUpMicroseconds;
  every.it_value.tv_usec = kWakeUpMicroseconds;
  armed_ = setitimer(ITIMER_REAL, &every, nullptr) == 0;
}

WakeUpsWhileBlocked::~WakeUpsWhileBlocked() {
  if (!armed_) {
    return;
  }
  struct itimerval never {};
  setitimer(ITIMER_REAL, &never, nullptr);
}

int PendingStopSignal() { return g_pending; }

int TakeStopSignal() {
  int signal = g_pending;
  g_pending = 0;
  return signal;
}

bool StopSignalArrived() { return g_arrived != 0; }

void ForgetStopSignals() {
  g_pending = 0;
  g_arrived = 0;
}

std::string_view StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a signal";
  }
}

}  // namespace platform
