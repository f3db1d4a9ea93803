#include "platform/stop_signals.h"

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t g_pending = 0;

extern "C" void OnStopSignal(int signal) {
  // The first signal decides how the run ends.
  if (g_pending == 0) g_pending = signal;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int PendingStopSignal() { return g_pending; }

int TakeStopSignal() {
  int signal = g_pending;
  g_pending = 0;
  return signal;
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
